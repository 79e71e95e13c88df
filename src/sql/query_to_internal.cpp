/*
 * Turns the current row of an open SQL result into the planner's records: settings, containers,
 * zones, products, orientations, configs, loads, stages, lines to load and fixed boxes. The
 * converters do not call Next, so the caller must already stand on a row. Column readers supply a
 * default for an absent or NULL column, which means an incomplete row still yields a record.
 * Master records are built privately and then moved into ListHandler, whereas loads, stages,
 * containers to load, packages to load and fixed boxes are filled into an object the caller passes
 * in. An exception while reading is logged, and the converter answers false.
 */
#include "sql/query_to_internal.hpp"

#include <chrono>
#include <cmath>
#include <ctime>
#include <exception>
#include <limits>

#include "foundation/format.hpp"
#include "foundation/numbers.hpp"
#include "foundation/text.hpp"

namespace trv {

namespace {

// Folds two cases into one null answer: the result has no such column, or the row holds NULL in
// it. The readers below therefore cannot tell a misspelt column name from a NULL; both silently
// give the default.
const TSqlField* Present(const TSqlQuery& q, std::string_view column) {
    const TSqlField* f = q.Field(column);
    return (f == nullptr || f->isNull) ? nullptr : f;
}

// The store's lock around one record, released on every path.
struct TStoreLock {
    // Keeps a reference, so the store must outlive the guard. Hold it as one named local: a copy
    // would call Unlock a second time, and an unnamed temporary would release the lock at the end
    // of its own statement.
    explicit TStoreLock(IStaticData& s) : store(s) { store.Lock(); }
    ~TStoreLock() { store.Unlock(); }
    IStaticData& store;
};

// Now as the original's day number: days since 1899-12-30, the time of day as the fraction.
double NowAsDayNumber() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&t, &local);
    // The C library counts years from 1900 and months from 0, hence the two corrections before the
    // calendar date is built.
    const std::chrono::year_month_day ymd{std::chrono::year(local.tm_year + 1900),
                                          std::chrono::month(static_cast<unsigned>(local.tm_mon + 1)),
                                          std::chrono::day(static_cast<unsigned>(local.tm_mday))};
    // Both sides are plain calendar dates, so a daylight saving change cannot shift the day count.
    // 1900-01-01 gives 2, and at 18:00 the seconds add 64800 / 86400 = 0.75, for 2.75 in all.
    const auto days = std::chrono::sys_days(ymd) - std::chrono::sys_days(std::chrono::year(1899) / 12 / 30);
    return static_cast<double>(days.count()) + (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) / 86400.0;
}

}  // namespace

// The count goes up before the column is looked at, here and in the other readers, so after an
// exception count - 1 is the zero-based position of the read that failed. Numbers and booleans are
// turned into text; the default branch covers text, decimals and dates, whose text the query has
// already filled in. A decimal thus keeps the digits it came with instead of passing through a
// double.
std::string SqlReadText(const TSqlQuery& q, std::string_view column, std::string_view def, int32_t& count) {
    ++count;
    const TSqlField* f = Present(q, column);
    if (f == nullptr) return std::string(def);
    switch (f->kind) {
        case TSqlKind::skInt32:
        case TSqlKind::skInt64:
            return std::to_string(f->i);
        case TSqlKind::skBool:
            return f->i != 0 ? "True" : "False";
        case TSqlKind::skDouble:
            return FormatGeneral(f->d);
        default:
            return f->text;
    }
}

// Accepts only the 32-bit kind (int, smallint, tinyint), which is why the narrowing cast loses
// nothing. A bigint, decimal or text column gives the default even when its value would fit: a
// bigint 5 read with default 60 answers 60. Keep this in mind when changing a column type or an
// expression in a SELECT.
int32_t SqlReadInteger(const TSqlQuery& q, std::string_view column, int32_t def, int32_t& count) {
    ++count;
    const TSqlField* f = Present(q, column);
    if (f == nullptr || f->kind != TSqlKind::skInt32) return def;
    return static_cast<int32_t>(f->i);
}

// Only a bit or boolean column counts. An int column holding 0 does not mean false here: read with
// default true, it still answers true.
bool SqlReadBoolean(const TSqlQuery& q, std::string_view column, bool def, int32_t& count) {
    ++count;
    const TSqlField* f = Present(q, column);
    if (f == nullptr || f->kind != TSqlKind::skBool) return def;
    return f->i != 0;
}

// The most tolerant of the numeric readers: integers of both sizes, floats and decimals are taken.
// Text, boolean and date columns give the default, without an error. A bigint beyond 2^53 may lose
// its last digits in the double.
double SqlReadReal(const TSqlQuery& q, std::string_view column, double def, int32_t& count) {
    ++count;
    const TSqlField* f = Present(q, column);
    if (f == nullptr) return def;
    switch (f->kind) {
        case TSqlKind::skInt32:
        case TSqlKind::skInt64:
            return static_cast<double>(f->i);
        case TSqlKind::skDouble:
        case TSqlKind::skDecimal:
            return f->d;
        default:
            return def;
    }
}

namespace {

// A column that must hold a count when given: its value, or false for a negative, fractional,
// out-of-range or non-numeric one. Absent or NULL gives def.
bool SqlReadCount(const TSqlQuery& q, std::string_view column, int32_t def, int32_t& count, int32_t& out) {
    // The answer and the value are separate: true with out = def means nothing was given, while
    // false means something unusable was given. Callers must test the answer, because out may
    // still hold the harmless-looking default after a refusal.
    ++count;
    out = def;
    const TSqlField* f = Present(q, column);
    if (f == nullptr) return true;
    double v = 0;
    switch (f->kind) {
        case TSqlKind::skInt32:
        case TSqlKind::skInt64: v = static_cast<double>(f->i); break;
        case TSqlKind::skDouble:
        case TSqlKind::skDecimal: v = f->d; break;
        case TSqlKind::skText: return TryParseCount(f->text, out);
        default: return false;
    }
    // The range is tested before the cast, since converting an out-of-range double to int32_t is
    // undefined. 3.0 passes as 3; 2.5, -1 and 2147483648 are refused.
    if (!std::isfinite(v) || v < 0 || v > std::numeric_limits<int32_t>::max() || v != std::trunc(v)) return false;
    out = static_cast<int32_t>(v);
    return true;
}

// The value of a checked column as a warning quotes it.
std::string SqlValueText(const TSqlQuery& q, std::string_view column) {
    // Uses a throwaway counter so that quoting a value in a message does not move the caller's
    // column position.
    int32_t ignored = 0;
    return LogExcerpt(SqlReadText(q, column, "", ignored), 100);
}

}  // namespace

// Takes the shared logger, list handler and store from their Get functions; the other constructor
// lets a caller supply its own.
TQueryToInternal::TQueryToInternal() : TQueryToInternal(GetBufferedLogger(), GetListHandler(), GetStaticData()) {}

// The object shares ownership of all three. The methods use them without a null test, so none may
// be null.
TQueryToInternal::TQueryToInternal(std::shared_ptr<IBufferedLogger> logger, std::shared_ptr<IListHandler> listHandler,
                                   std::shared_ptr<IStaticData> staticData)
    : Logger(std::move(logger)), ListHandler(std::move(listHandler)), StaticData(std::move(staticData)) {}

// Used for rows whose reading threw. Refused values, such as a product size that is not finite, go
// to Logger directly as warnings instead.
void TQueryToInternal::Error(const std::string& line) const { Logger->Log(line, 0, LL_ERROR); }

// The id is read first so that the catch block can name the record when a later column fails.
// Until the hand-over the record belongs to this method alone, so a failure drops it and the list
// handler sees nothing of it.
bool TQueryToInternal::ToSettings(const TSqlQuery& Qry) {
    auto s = std::make_unique<TXMLSettings>();
    int32_t n = 0;
    try {
        s->settingsid = SqlReadText(Qry, "settingsid", "Default", n);
        s->loadingmargin = SqlReadReal(Qry, "loadingmargin", 0, n);
        s->maxruntime = SqlReadInteger(Qry, "maxruntime", 60, n);
        s->maxnonimproveiters = SqlReadInteger(Qry, "maxnonimproveiters", 100, n);
        s->minsupportrequired = SqlReadReal(Qry, "minsupportrequired", 0.7, n);
        s->maxsupportheightdiff = SqlReadReal(Qry, "maxsupportheightdiff", 0, n);
        s->targetnumdiffboxes = SqlReadInteger(Qry, "targetnumdiffboxes", 0, n);
        s->minutildiffboxtarget = SqlReadInteger(Qry, "minutildiffboxtarget", 70, n);
        s->sequencemixok = SqlReadBoolean(Qry, "sequencemixok", true, n);
        s->estimatepercentage = SqlReadInteger(Qry, "estimatepercentage", 80, n);
        s->seqseparatorthickness = SqlReadReal(Qry, "seqseparatorthickness", 0, n);
        s->neversplitboxes = SqlReadBoolean(Qry, "neversplitboxes", false, n);
        // Read as a real and then rounded, so float and decimal columns are accepted as well;
        // SqlReadInteger would answer the default for those.
        s->overallmaxstack = RoundHalfEven32(SqlReadReal(Qry, "overallmaxstack", 9999999, n));
        s->straightstackonly = SqlReadBoolean(Qry, "straightstackonly", false, n);
        s->checkfeasibilityonly = SqlReadBoolean(Qry, "checkfeasibilityonly", false, n);
        s->keepitemsinonecontainer = SqlReadBoolean(Qry, "keepitemsinonecontainer", false, n);
        s->nocrossstacking = SqlReadBoolean(Qry, "nocrossstacking", false, n);
        s->loadproducttogether = SqlReadBoolean(Qry, "loadproducttogether", false, n);
        s->loadproductsconsecutively = SqlReadBoolean(Qry, "loadproductsconsecutively", false, n);
        s->stacksamecodeonly = SqlReadBoolean(Qry, "stacksamecodeonly", false, n);
        s->stacksamesequenceonly = SqlReadBoolean(Qry, "stacksamesequenceonly", false, n);
        s->singleunitblocks = SqlReadBoolean(Qry, "singleunitblocks", false, n);
        s->absmaxunitoverhang = SqlReadReal(Qry, "absmaxunitoverhang", 9999999, n);
        s->horizontalapproachdist = SqlReadReal(Qry, "horizontalapproachdist", 2, n);
        s->verticalapproachdist = SqlReadReal(Qry, "verticalapproachdist", 2, n);
    } catch (const std::exception& e) {
        Error("ERROR: Container Settings \"" + s->settingsid + "\" reports " + e.what());
        return false;
    }
    // Taken only after all columns are read and any error is logged, which keeps the locked
    // stretch down to the hand-over. The guard lives until the return, so addContainerSettings
    // runs entirely under the lock.
    TStoreLock lock(*StaticData);
    ListHandler->addContainerSettings(std::move(s));
    return true;
}

// Depth, width and height must be read before the rest, because the volume and several later
// defaults are taken from them. With depth 10, width 2 and height 3 the volume is 60, and an
// absent outsidelength becomes 10.
bool TQueryToInternal::ToContainer(const TSqlQuery& Qry) {
    auto c = std::make_unique<TXMLContainer>();
    int32_t n = 0;
    try {
        c->containerid = SqlReadText(Qry, "containerid", "Default", n);
        c->containertype = SqlReadText(Qry, "type", "Rectangular", n);
        c->depth = SqlReadReal(Qry, "depth", 1, n);
        c->width = SqlReadReal(Qry, "width", 1, n);
        c->height = SqlReadReal(Qry, "height", 1, n);
        c->volume = c->depth * c->width * c->height;
        c->maxweight = SqlReadReal(Qry, "maxweight", 9999999, n);
        // The same default text as the id in ToSettings, so a container without a settings id
        // names the settings row that has none either.
        c->settingsid = SqlReadText(Qry, "settingsid", "Default", n);
        c->tareweight = SqlReadReal(Qry, "tareweight", 0, n);
        c->bottomtotoploading = SqlReadBoolean(Qry, "bottomtotoploading", false, n);
        c->partialloadonfloor = SqlReadBoolean(Qry, "partialloadonfloor", false, n);
        c->outsidelength = SqlReadReal(Qry, "outsidelength", c->depth, n);
        c->outsidewidth = SqlReadReal(Qry, "outsidewidth", c->width, n);
        c->outsideheight = SqlReadReal(Qry, "outsideheight", c->height, n);
        c->outsideextraheight = SqlReadReal(Qry, "outsideextraheight", 0, n);
        c->pallet.loadinlayers = SqlReadBoolean(Qry, "loadinlayers", false, n);
        c->pallet.spreadblocks = SqlReadBoolean(Qry, "spreadblocks", false, n);
        c->pallet.mixedlayers = SqlReadBoolean(Qry, "mixedlayers", true, n);
        c->pallet.minutilforlayers = SqlReadInteger(Qry, "minutilforlayers", 75, n);
        c->pallet.fliplayers = SqlReadBoolean(Qry, "fliplayers", false, n);
        c->pallet.maxlengthoverhang = SqlReadReal(Qry, "maxlengthoverhang", 0, n);
        c->pallet.maxwidthoverhang = SqlReadReal(Qry, "maxwidthoverhang", 0, n);
        c->useonlyifrequired = SqlReadBoolean(Qry, "useonlyifrequired", false, n);
        c->pallet.palletmaxspreadgap = SqlReadReal(Qry, "maxspreadgap", 0, n);
        c->maxtotalcost = SqlReadReal(Qry, "maxtotalcost", 9999999, n);
        // A door size below 1 is treated as no limit: 0 and 0.5 become 9999999, the same as an
        // absent column, while 2 stays 2. The lambda captures n by reference, so these reads are
        // counted like the others.
        const auto door = [&](std::string_view column) {
            const double v = SqlReadReal(Qry, column, 9999999, n);
            return v < 1 ? 9999999.0 : v;
        };
        c->doorlength = door("doorlength");
        c->doorwidth = door("doorwidth");
        c->doorheight = door("doorheight");
        c->volumecapperc = SqlReadReal(Qry, "volumecapperc", 100, n);
        c->volumecapperciffinal = SqlReadReal(Qry, "volumecapperciffinal", 100, n);
        c->topspace = SqlReadReal(Qry, "topspace", 0, n);
        c->minfillpercentage = SqlReadReal(Qry, "minfillpercentage", 0, n);
        // A numeric column reduced to a flag: any value other than 0 switches it on, and an absent
        // or NULL one leaves it off.
        c->hardminfillpercentage = SqlReadReal(Qry, "hardminfillpercentage", 0, n) != 0;
        c->defaultnum = SqlReadInteger(Qry, "defaultnum", 999, n);
        // The capital in the column name does no harm, as Field ignores case; the same holds for
        // the mixed-case names further down.
        c->pckmatchingcode = SqlReadText(Qry, "pckmatchingCode", "", n);
        c->treatblankasmatchingcode = SqlReadBoolean(Qry, "treatblankasmatchingcode", false, n);
        c->shippingcost = SqlReadReal(Qry, "shippingcost", 0, n);
        // An id containing "custom" in any case makes the container flexible even when the column
        // says false: "Custom Box 1" is enough. Renaming a container can therefore change this
        // flag.
        c->flexiDims.flexibledims = SqlReadBoolean(Qry, "flexibledims", false, n) ||
                                    LowerCase(c->containerid).find("custom") != std::string::npos;
        c->flexiDims.minlength = SqlReadReal(Qry, "minlength", 0, n);
        c->flexiDims.minwidth = SqlReadReal(Qry, "minwidth", 0, n);
        c->flexiDims.minheight = SqlReadReal(Qry, "minheight", 0, n);
        // Without explicit maximums the container's own sizes are the upper limits, while the
        // minimums above fall back to 0.
        c->flexiDims.maxlength = SqlReadReal(Qry, "maxlength", c->depth, n);
        c->flexiDims.maxwidth = SqlReadReal(Qry, "maxwidth", c->width, n);
        c->flexiDims.maxheight = SqlReadReal(Qry, "maxheight", c->height, n);
    } catch (const std::exception& e) {
        Error("ERROR: Container \"" + c->containerid + "\" reports " + e.what());
        return false;
    }
    TStoreLock lock(*StaticData);
    ListHandler->addContainer(std::move(c));
    return true;
}

// A zone refers to its container by the containerid text alone. Nothing here checks that such a
// container exists, and a row without an id is still added, with an empty one.
bool TQueryToInternal::ToZone(const TSqlQuery& Qry) {
    auto z = std::make_unique<TXMLZone>();
    int32_t n = 0;
    try {
        z->containerid = SqlReadText(Qry, "containerid", "", n);
        z->sequence = SqlReadInteger(Qry, "sequence", 1, n);
        z->description = SqlReadText(Qry, "description", "", n);
        z->loadstart = RoundHalfEven32(SqlReadReal(Qry, "loadstart", 0, n));
        z->depthcrd = SqlReadReal(Qry, "depthcrd", 0, n);
        z->widthcrd = SqlReadReal(Qry, "widthcrd", 0, n);
        z->heightcrd = SqlReadReal(Qry, "heightcrd", 0, n);
        z->depth = SqlReadReal(Qry, "depth", 0, n);
        z->width = SqlReadReal(Qry, "width", 0, n);
        z->height = SqlReadReal(Qry, "height", 0, n);
        z->weightlimit = SqlReadReal(Qry, "weightlimit", 9999999, n);
        z->pckmatchingcode = SqlReadText(Qry, "pckMatchingCode", "", n);
        z->maxnumproducts = SqlReadInteger(Qry, "maxnumproducts", 99999, n);
        z->minnumunits = SqlReadInteger(Qry, "minnumunits", 0, n);
        z->maxnumunits = SqlReadInteger(Qry, "maxnumunits", 99999, n);
        z->flexible = SqlReadBoolean(Qry, "flexible", false, n);
        z->maxstacknum = SqlReadInteger(Qry, "maxstacknum", 99999, n);
    } catch (const std::exception&) {
        Error("ERROR: Zone \"" + z->containerid + "\" has invalid data - NULL field suspected");
        return false;
    }
    ListHandler->addZone(std::move(z));
    return true;
}

// Does not catch anything itself: exceptions go to ToProduct, which uses n, passed by reference,
// to report how far the reading got. Moving or inserting reads changes the positions shown in
// those messages.
std::unique_ptr<TXMLProduct> TQueryToInternal::ReadProduct(const TSqlQuery& Qry, int32_t& n) const {
    auto p = std::make_unique<TXMLProduct>();
    p->productid = SqlReadText(Qry, "productid", "Default", n);
    p->length = SqlReadReal(Qry, "length", 1, n);
    p->width = SqlReadReal(Qry, "width", 1, n);
    p->height = SqlReadReal(Qry, "height", 1, n);
    p->volume = p->length * p->width * p->height;
    p->weight = SqlReadReal(Qry, "weight", 1, n);
    p->turnable = SqlReadBoolean(Qry, "turnable", true, n);
    p->flatok = SqlReadBoolean(Qry, "flatok", true, n);
    p->sideupok = SqlReadBoolean(Qry, "sideupok", true, n);
    p->endupok = SqlReadBoolean(Qry, "endupok", true, n);
    p->bottomonly = SqlReadBoolean(Qry, "bottomonly", false, n);
    p->toponly = SqlReadBoolean(Qry, "toponly", false, n);
    p->maxstack = SqlReadInteger(Qry, "maxinlayer", 99999, n);
    // The column maxinlayer feeds maxstack, and a stored 0 means no limit here, the same as a
    // missing value.
    if (p->maxstack == 0) p->maxstack = 99999;
    // Kept as decimal text though the column is an integer; a colour stored as text in the
    // database would give the default number.
    p->color = std::to_string(SqlReadInteger(Qry, "color", 16711680, n));
    p->numitems = SqlReadInteger(Qry, "nofitems", 1, n);
    p->attribute1 = SqlReadText(Qry, "attribute1", "", n);
    p->attribute2 = SqlReadText(Qry, "attribute2", "", n);
    p->attribute3 = SqlReadText(Qry, "attribute3", "", n);
    p->attribute4 = SqlReadText(Qry, "attribute4", "", n);
    p->attribute5 = SqlReadText(Qry, "attribute5", "", n);
    p->stackcode = SqlReadText(Qry, "stackcode", "", n);
    p->backdepth = SqlReadReal(Qry, "backdepth", 0.5, n);
    p->seatheight = SqlReadReal(Qry, "seatheight", 0.5, n);
    p->cost = SqlReadReal(Qry, "cost", 0, n);
    p->loadableinownbox = SqlReadBoolean(Qry, "loadableinownbox", false, n);
    // A second column name for the same flag, read only when the first is false or missing; either
    // one set to true is enough. The extra read raises n by one, so the positions of later columns
    // in an error message depend on the row.
    if (!p->loadableinownbox) p->loadableinownbox = SqlReadBoolean(Qry, "loadseparately", false, n);
    p->stackheight = SqlReadReal(Qry, "stackheight", 0, n);
    p->useorientations = SqlReadBoolean(Qry, "useorientations", false, n);
    p->description = SqlReadText(Qry, "description", "", n);
    p->picklocation = SqlReadText(Qry, "picklocation", "", n);
    p->netweight = SqlReadReal(Qry, "netweight", 1, n);
    p->maxsupportedweight = SqlReadReal(Qry, "maxsupportedweight", 9999999, n);
    p->type = SqlReadText(Qry, "productType", "", n);
    p->cntnrmatchingcode = SqlReadText(Qry, "cntnrMatchingCode", "", n);
    p->stackindex = SqlReadInteger(Qry, "stackindex", -1, n);
    p->bundlequantity = SqlReadInteger(Qry, "bundlequantity", 1, n);
    p->displaystring = SqlReadText(Qry, "displaystring", "", n);
    p->passthroughonly = SqlReadBoolean(Qry, "passthroughonly", false, n);
    // Must follow both reads of loadableinownbox, as it overrules them: a product marked
    // passthroughonly never keeps that flag.
    if (p->passthroughonly) p->loadableinownbox = false;
    p->lengthextrapadding = SqlReadReal(Qry, "lengthextrapadding", 0, n);
    p->widthextrapadding = SqlReadReal(Qry, "widthextrapadding", 0, n);
    p->heightextrapadding = SqlReadReal(Qry, "heightextrapadding", 0, n);
    // The padding flag is a shorthand that works only when no explicit padding is given. With all
    // three at 0 each becomes 1; with lengthextrapadding 2 and the others 0, the values stay 2, 0,
    // 0. The three paddings must be read before this test.
    if (SqlReadBoolean(Qry, "padding", false, n) && p->lengthextrapadding == 0 && p->widthextrapadding == 0 &&
        p->heightextrapadding == 0) {
        p->lengthextrapadding = p->widthextrapadding = p->heightextrapadding = 1;
    }
    p->useconfigs = SqlReadBoolean(Qry, "useconfigs", false, n);
    p->configunitisperc = SqlReadBoolean(Qry, "configunitisperc", false, n);
    p->combinecode = SqlReadText(Qry, "combinecode", "", n);
    p->upsidedown = SqlReadBoolean(Qry, "upsidedown", false, n);
    p->onright = SqlReadBoolean(Qry, "onright", false, n);
    p->onfront = SqlReadBoolean(Qry, "onfront", false, n);
    p->numlayers = SqlReadInteger(Qry, "numlayers", 0, n);
    // The compressions are rounded to whole numbers although the fields are doubles, so a
    // fractional value from the database does not survive.
    p->compressionlength = static_cast<double>(RoundHalfEven(SqlReadReal(Qry, "compressionlength", 0, n)));
    p->compressionwidth = static_cast<double>(RoundHalfEven(SqlReadReal(Qry, "compressionwidth", 0, n)));
    p->compressionheight = static_cast<double>(RoundHalfEven(SqlReadReal(Qry, "compressionheight", 0, n)));
    p->specialmarking = SqlReadBoolean(Qry, "specialmarking", false, n);
    p->defaultgroup = SqlReadInteger(Qry, "defaultgroup", -1, n);
    // Under this feature code some columns get another meaning, so the block has to stay after the
    // normal reads it overrules.
    if (StaticData->IsFeatureCode("Zolt")) {
        // Replaces the numlayers read above, whatever it was. This is the same column as
        // productType, compared as text: an int 1 or the text "1" gives one layer, while a decimal
        // whose digits are "1.00" gives 0.
        p->numlayers = SqlReadText(Qry, "producttype", "0", n) == "1" ? 1 : 0;
        if (SqlReadBoolean(Qry, "squish", false, n)) p->compressionlength = p->compressionwidth = p->compressionheight = 10;
        // Only ever sets the flag; a false or missing heavy leaves bottomonly as its own column
        // gave it.
        if (SqlReadBoolean(Qry, "heavy", false, n)) p->bottomonly = true;
    }
    return p;
}

bool TQueryToInternal::ToProduct(const TSqlQuery& Qry) {
    int32_t n = 0;
    std::unique_ptr<TXMLProduct> p;
    try {
        p = ReadProduct(Qry, n);
    } catch (const std::exception& e) {
        // When ReadProduct throws, p is still null, so the id is read again from the row. The
        // separate counter leaves n intact for the message: if the height read fails, the fourth
        // one, n is 4 and the text ends in 3.
        int32_t ignored = 0;
        Error("ERROR: Product \"" + SqlReadText(Qry, "productid", "Default", ignored) + "\" has invalid data - " +
              e.what() + " " + std::to_string(n - 1));
        return false;
    }
    // A size that is no number (NaN, infinity) is refused, as the document readers refuse it.
    for (const auto& [column, value] : {std::pair<const char*, double>{"length", p->length}, {"width", p->width},
                                        {"height", p->height}}) {
        // Sizes are tested in the order length, width, height, and the first bad one refuses the
        // whole row, so one warning is logged even if several are bad. A missing size has already
        // become 1 and passes.
        if (std::isfinite(value)) continue;
        Logger->Log("SQL product (productid \"" + LogExcerpt(p->productid, 100) + "\") refused: \"" + column + "\" is " +
                        SqlValueText(Qry, column) + ", not a number",
                    0, LL_WARNING);
        return false;
    }
    TStoreLock lock(*StaticData);
    ListHandler->addProduct(std::move(p));
    return true;
}

// Product id and orientation number are read first because together they identify the row in the
// error text. An orientation is tied to its product by productid, and that product's presence is
// not checked here.
bool TQueryToInternal::ToOrientation(const TSqlQuery& Qry) {
    auto o = std::make_unique<TXMLOrientation>();
    int32_t n = 0;
    try {
        o->productid = SqlReadText(Qry, "productid", "Default", n);
        o->orientationnum = SqlReadInteger(Qry, "OrientationNum", 1, n);
        o->length = SqlReadReal(Qry, "Length", 1, n);
        o->width = SqlReadReal(Qry, "Width", 2, n);
        o->height = SqlReadReal(Qry, "Height", 3, n);
        o->allowed = SqlReadBoolean(Qry, "Allowed", false, n);
        o->bottomonly = SqlReadBoolean(Qry, "BottomOnly", false, n);
        o->toponly = SqlReadBoolean(Qry, "TopOnly", false, n);
        o->maxstack = SqlReadInteger(Qry, "MaxInLayer", 999, n);
        o->maxsupportedweight = SqlReadInteger(Qry, "maxSupportedWeight", 999999, n);
        o->stackindex = SqlReadInteger(Qry, "stackIndex", -1, n);
    } catch (const std::exception& e) {
        Error("ERROR: Orientation \"" + o->productid + " / " + std::to_string(o->orientationnum) +
              "\" has invalid data - " + e.what() + " " + std::to_string(n - 1));
        return false;
    }
    TStoreLock lock(*StaticData);
    ListHandler->addOrientation(std::move(o));
    return true;
}

bool TQueryToInternal::ToConfig(const TSqlQuery& Qry) {
    auto c = std::make_unique<TXMLConfig>();
    int32_t n = 0;
    try {
        c->productid = SqlReadText(Qry, "productid", "Default", n);
        c->configindex = SqlReadInteger(Qry, "configIndex", 1, n);
        // The default is the index just read, so configindex has to come first: index 4 without a
        // name is called "4". An empty text that is not NULL stays empty.
        c->name = SqlReadText(Qry, "name", std::to_string(c->configindex), n);
        c->numunits = SqlReadInteger(Qry, "numUnits", 1, n);
        c->priority = SqlReadInteger(Qry, "priority", 1, n);
        c->length = SqlReadReal(Qry, "length", 1, n);
        c->width = SqlReadReal(Qry, "width", 1, n);
        c->height = SqlReadReal(Qry, "height", 1, n);
        c->weight = SqlReadReal(Qry, "weight", 1, n);
        c->turnable = SqlReadBoolean(Qry, "turnable", true, n);
        c->flatok = SqlReadBoolean(Qry, "flatOk", true, n);
        c->onsideok = SqlReadBoolean(Qry, "onSideOk", true, n);
        c->onendok = SqlReadBoolean(Qry, "onEndOk", true, n);
        c->bottomonly = SqlReadBoolean(Qry, "bottomOnly", false, n);
        c->toponly = SqlReadBoolean(Qry, "topOnly", false, n);
        c->notonfloor = SqlReadBoolean(Qry, "notOnFloor", false, n);
        c->cntnrmatchingcode = SqlReadText(Qry, "cntnrMatchingCode", "", n);
        c->maxsupportedweight = SqlReadReal(Qry, "maxSupportedWeight", 999999.9, n);
        c->stackcode = SqlReadText(Qry, "stackCode", "", n);
        c->stackqty = SqlReadInteger(Qry, "stackQty", 1, n);
        c->splitafterloading = SqlReadBoolean(Qry, "splitAfterLoading", false, n);
    } catch (const std::exception& e) {
        Error("ERROR: Config \"" + c->productid + " / " + std::to_string(c->configindex) + "\" has invalid data - " +
              e.what() + " " + std::to_string(n - 1));
        return false;
    }
    TStoreLock lock(*StaticData);
    ListHandler->addConfig(std::move(c));
    return true;
}

namespace {

// The values a Loads row gives a load and each of its stages alike.
template <class T>
void ReadStageValues(const TSqlQuery& Qry, T& rec, int32_t& n) {
    // Both record types must have these members under the same names. n carries on from the
    // caller; ToLoad and ToStage each read two columns beforehand, so a failure here reports the
    // same position in either.
    rec.sequenceiscontainertype = SqlReadBoolean(Qry, "SequenceIsContainerType", false, n);
    rec.loadproportionally = SqlReadBoolean(Qry, "LoadProportionally", false, n);
    rec.numstagingpositions = SqlReadInteger(Qry, "NumStagingPositions", 0, n);
    rec.containerselectionrule = SqlReadInteger(Qry, "ContainerSelectionRule", 3, n);
    rec.usesequenceovercontainers = SqlReadBoolean(Qry, "UseSequenceOverContainers", false, n);
    rec.sequencemaxlookahead = SqlReadInteger(Qry, "SequenceMaxLookAhead", 0, n);
}

}  // namespace

// Fills the caller's object and leaves storing it to the caller; no lock is taken. SetDefaults
// comes first to clear what an earlier use left behind, and numstages is set after it so that the
// reset cannot undo it. On false the object may be partly filled and should not be used.
bool TQueryToInternal::ToLoad(const TSqlQuery& Qry, TXMLLoad& Load) {
    Load.SetDefaults();
    Load.numstages = 1;
    int32_t n = 0;
    try {
        Load.loadid = SqlReadText(Qry, "LoadId", "", n);
        // The date is kept as the text of a day number. The default is worked out on every call,
        // even when the row has a Date, and a load without one gets the current local time.
        Load.date = FormatGeneral(SqlReadReal(Qry, "Date", NowAsDayNumber(), n));
        ReadStageValues(Qry, Load, n);
    } catch (const std::exception& e) {
        Error("ERROR: Load \"" + Load.loadid + "\" has invalid data - " + e.what() + " " + std::to_string(n - 1));
        return false;
    }
    return true;
}

// Unlike ToLoad this does not reset the object first: members not read here keep what the caller
// had in them, so pass a fresh one if that matters.
bool TQueryToInternal::ToStage(const TSqlQuery& Qry, TXMLStage& Stage) {
    int32_t n = 0;
    try {
        Stage.loadid = SqlReadText(Qry, "LoadId", "", n);
        Stage.stage = SqlReadInteger(Qry, "Stage", 1, n);
        ReadStageValues(Qry, Stage, n);
    } catch (const std::exception& e) {
        Error("ERROR: Load \"" + Stage.loadid + "\" has invalid data - " + e.what() + " " + std::to_string(n - 1));
        return false;
    }
    return true;
}

bool TQueryToInternal::ToContainerToLoad(const TSqlQuery& Qry, TXMLCtL& c) {
    int32_t n = 0;
    try {
        c.loadid = SqlReadText(Qry, "LoadId", "", n);
        c.containerid = SqlReadText(Qry, "containerid", "", n);
        c.stage = SqlReadInteger(Qry, "stage", 1, n);
        c.containernum = SqlReadInteger(Qry, "containernum", 1, n);
        c.sequence = SqlReadInteger(Qry, "sequence", 1, n);
        // Set to zero rather than read, so a shippingcost column in the row has no effect here.
        c.shippingcost = 0;
    } catch (const std::exception&) {
        Error("ERROR: ContainerToLoad \"" + c.containerid + "\" has invalid data - NULL field suspected");
        return false;
    }
    return true;
}

bool TQueryToInternal::ToPackageToLoad(const TSqlQuery& Qry, TXMLPtL& p) {
    int32_t n = 0;
    // Taken and counted at once: workers convert rows at the same time, and no two rows without
    // an autoid may get the same one.
    const int32_t autoInc = AutoInc.fetch_add(1);
    try {
        p.loadid = SqlReadText(Qry, "LoadId", "", n);
        // A number is used up even when the row brings its own autoid, so generated ids may have
        // gaps. With the counter at 7, a row with autoid 50 keeps 50, and the next row without one
        // gets 8.
        p.autoid = SqlReadInteger(Qry, "autoid", autoInc, n);
        p.stage = SqlReadInteger(Qry, "stage", 1, n);
        p.productid = SqlReadText(Qry, "productid", "", n);
        // A bad quantity does not stop the reading: the answer is kept until the end, so that the
        // refused line still carries its ids and other values.
        const bool count = SqlReadCount(Qry, "quantity", 1, n, p.quantity);
        p.savedquantity = p.quantity;
        p.batch = SqlReadInteger(Qry, "batch", 1, n);
        p.ponumber = SqlReadText(Qry, "PONumber", "", n);
        p.descr = SqlReadText(Qry, "descr", "", n);
        p.groupindex = SqlReadInteger(Qry, "groupindex", 0, n);
        p.totweight = SqlReadReal(Qry, "totweight", 1, n);
        p.totvolume = SqlReadReal(Qry, "totvolume", 1, n);
        p.overrideheight = SqlReadReal(Qry, "overrideheight", 0, n);
        p.overrideweight = SqlReadReal(Qry, "overrideweight", 0, n);
        // Defaults to the quantity, which must therefore be read earlier: quantity 12 without a
        // maxquantity gives 12.
        p.maxquantity = SqlReadInteger(Qry, "maxquantity", p.quantity, n);
        p.totitems = SqlReadInteger(Qry, "totitems", 1, n);
        p.originalqty = SqlReadInteger(Qry, "originalqty", 1, n);
        p.ptlrgb = std::to_string(SqlReadInteger(Qry, "ptlrgb", 16711680, n));
        p.maxstack = SqlReadInteger(Qry, "maxstack", 0, n);
        p.cntnrmatchingcode = SqlReadText(Qry, "cntnrmatchingcode", "", n);
        p.iulcseqno = -1;  // no loaded container yet, as the document readers leave it
        // A value that is not of its kind refuses the line, as the document readers do: it
        // stays, counts nothing and is never planned.
        const char* bad = !count                             ? "quantity"
                          : !std::isfinite(p.overrideheight) ? "overrideheight"
                          : !std::isfinite(p.overrideweight) ? "overrideweight"
                                                             : nullptr;
        // One reason is reported, with quantity taking precedence over the two overrides. A
        // quantity of 2.5 makes count false, so the warning quotes it as not a whole number of
        // zero or more; an infinite overrideheight is reported as not a number.
        if (bad != nullptr) {
            Logger->Log("SQL producttoload (productid \"" + LogExcerpt(p.productid, 100) + "\", autoid " +
                            std::to_string(p.autoid) + ") refused: \"" + bad + "\" is " + SqlValueText(Qry, bad) +
                            ", not " + (count ? "a number" : "a whole number of zero or more"),
                        0, LL_WARNING);
            // Comes after all the reads, so none of them can overwrite what the refusal sets. The
            // method still answers true: the caller gets the line marked as refused, whereas
            // ToProduct drops a refused row and answers false.
            p.Refuse(bad);
        }
    } catch (const std::exception& e) {
        Error("ERROR: ProductToLoad \"" + p.productid + "\" reports " + e.what());
        return false;
    }
    return true;
}

// The columns name the axes differently from the record: lcoord and length go to depthcrd and
// depth, wcoord to widthcrd, hcoord to heightcrd. Swapping a pair would compile and quietly
// misplace the box.
bool TQueryToInternal::ToFixedBox(const TSqlQuery& Qry, TXMLFixedBox& b) {
    int32_t n = 0;
    try {
        b.productid = SqlReadText(Qry, "productid", "", n);
        b.containerseqno = SqlReadInteger(Qry, "containerseqno", 1, n);
        b.index = SqlReadInteger(Qry, "auto", -1, n);
        b.orientation = SqlReadInteger(Qry, "orientation", 1, n);
        b.rotation = SqlReadInteger(Qry, "rotation", 1, n);
        b.depthcrd = SqlReadReal(Qry, "lcoord", 0, n);
        b.widthcrd = SqlReadReal(Qry, "wcoord", 0, n);
        b.heightcrd = SqlReadReal(Qry, "hcoord", 0, n);
        b.depth = SqlReadReal(Qry, "length", 0, n);
        b.width = SqlReadReal(Qry, "width", 0, n);
        b.height = SqlReadReal(Qry, "height", 0, n);
    } catch (const std::exception& e) {
        Error("ERROR: FixedBox \"" + b.productid + "\" reports " + e.what());
        return false;
    }
    return true;
}

}  // namespace trv
