/*
 * Supplies what reading a load document takes: which generation a text belongs to, what its
 * sections are called, how an attribute text becomes a value, and one attribute table per record
 * type. The generation picks the element names through XMLSectionNames and XMLVocabulary, while
 * the tables serve both generations and carry differing attribute names as alternatives. Rows of a
 * table are ordered, because a later row may take its default from an earlier one or write the
 * same field again. Some tables end in a finishing function that computes fields from the values
 * already read, so it has to run after the rows. Vocabularies and tables are built on first use
 * and stay constant afterwards.
 */
#include "formats/xml_vocabulary.hpp"

#include <chrono>
#include <cmath>
#include <limits>

#include "foundation/format.hpp"
#include "foundation/payload.hpp"
#include "foundation/text.hpp"

namespace trv {

// ---- Generations ----------------------------------------------------------------------------

TXMLGeneration DetectXMLGeneration(std::string_view text) noexcept {
    // A plain substring search over the whole text, so one marker anywhere is enough and no
    // parsing is needed beforehand. "<solution" also matches "<solutions", and "<containersetting"
    // also matches "<containersettings". The blank in "<package " limits that marker to a package
    // element with something behind its name: "<packages>" and "<packagestoload>" do not match it.
    // The search is case-sensitive.
    for (std::string_view marker : {"<solution", "<package ", "<containersetting"})
        if (text.find(marker) != std::string_view::npos) return TXMLGeneration::xgOld;
    // A text without any marker counts as new, and so does an empty one. An old document that
    // holds, say, only containers and axles therefore also reads as new, which changes nothing for
    // those two sections because their names are the same in both generations.
    return TXMLGeneration::xgNew;
}

namespace {

// One section with its list and item element names in both generations. The section member is not
// needed for the lookup, which goes by position; it lets the compiler check that the row stands in
// the right place.
struct TSectionNameRow {
    TXMLSection section;
    TXMLSectionNames newNames;
    TXMLSectionNames oldNames;
};

// The row position is the enum value, so a new section needs its row at the matching place. Six
// sections change names between generations: parameters, settings, zones, products, loads and
// products to load. The list name "settings" occurs in both columns with different meanings: the
// settings section in a new document, the parameters section in an old one. An element name
// therefore identifies a section only together with the generation.
constexpr TSectionNameRow kSectionNames[] = {
    {TXMLSection::xsParameters, {"parameters", "parameter"}, {"settings", "setting"}},
    {TXMLSection::xsSettings, {"settings", "setting"}, {"containersettings", "containersetting"}},
    {TXMLSection::xsContainers, {"containers", "container"}, {"containers", "container"}},
    {TXMLSection::xsAxles, {"axles", "axle"}, {"axles", "axle"}},
    {TXMLSection::xsCeilingPoints, {"ceilingheights", "ceilingheight"}, {"ceilingheights", "ceilingheight"}},
    {TXMLSection::xsFloorPoints, {"floorheights", "floorheight"}, {"floorheights", "floorheight"}},
    {TXMLSection::xsLostSpaces, {"lostspaces", "lostspace"}, {"lostspaces", "lostspace"}},
    {TXMLSection::xsZones, {"zones", "zone"}, {"loadspaces", "loadspace"}},
    {TXMLSection::xsProducts, {"products", "product"}, {"packages", "package"}},
    {TXMLSection::xsConfigs, {"configs", "config"}, {"configs", "config"}},
    {TXMLSection::xsOrientations, {"orientations", "orientation"}, {"orientations", "orientation"}},
    {TXMLSection::xsPDraws, {"pdrawboxes", "pdrawbox"}, {"pdrawboxes", "pdrawbox"}},
    {TXMLSection::xsStackCodes, {"stackcodes", "stackcode"}, {"stackcodes", "stackcode"}},
    {TXMLSection::xsStackRules, {"stackmatrix", "stack"}, {"stackmatrix", "stack"}},
    {TXMLSection::xsCombineCodes, {"combinecodes", "combinecode"}, {"combinecodes", "combinecode"}},
    {TXMLSection::xsCombinations, {"combinations", "combination"}, {"combinations", "combination"}},
    {TXMLSection::xsLoads, {"loads", "load"}, {"solutions", "solution"}},
    {TXMLSection::xsStages, {"stages", "stage"}, {"stages", "stage"}},
    {TXMLSection::xsContainersToLoad, {"containerstoload", "containertoload"}, {"containerstoload", "containertoload"}},
    {TXMLSection::xsProductsToLoad, {"productstoload", "producttoload"}, {"packagestoload", "packagetoload"}},
    {TXMLSection::xsFixedBoxes, {"fixedboxes", "fixedbox"}, {"fixedboxes", "fixedbox"}},
    {TXMLSection::xsLoadedContainers, {"loadedcontainers", "loadedcontainer"}, {"loadedcontainers", "loadedcontainer"}},
    {TXMLSection::xsBlocks, {"blocks", "block"}, {"blocks", "block"}},
    {TXMLSection::xsCDraws, {"cdrawboxes", "cdrawbox"}, {"cdrawboxes", "cdrawbox"}},
    {TXMLSection::xsProductModels, {"productmodels", "productmodel"}, {"productmodels", "productmodel"}},
    {TXMLSection::xsItems, {"items", "item"}, {"items", "item"}},
    {TXMLSection::xsCustomers, {"customers", "customer"}, {"customers", "customer"}},
};
// Catches a section added to the enum without a row here, or a row without a section. It has to
// hold before the order check below, which indexes the array up to kXMLSectionCount.
static_assert(std::size(kSectionNames) == kXMLSectionCount);

// Compares each row's section with its index and stops at the first mismatch. It is constexpr so
// that the assertion below can run it during the build; at run time nothing checks the order
// again.
constexpr bool SectionRowsInEnumOrder() {
    for (int i = 0; i < kXMLSectionCount; ++i)
        if (static_cast<int>(kSectionNames[i].section) != i) return false;
    return true;
}
// XMLSectionNames relies on this. With two rows exchanged, for example axles and containers, each
// of the two sections would be looked up under the other's element names.
static_assert(SectionRowsInEnumOrder());

// Collects the thirteen names that depend on the generation in one record. Twelve are list and
// item names taken from kSectionNames, so they cannot drift apart from what XMLSectionNames
// returns.
TXMLVocabulary MakeVocabulary(TXMLGeneration g) {
    const auto names = [g](TXMLSection s) { return XMLSectionNames(s, g); };
    TXMLVocabulary v;
    v.xLoadsName = names(TXMLSection::xsLoads).list;
    v.xLoadName = names(TXMLSection::xsLoads).item;
    // The identifier attribute of a load belongs to no section row, so it is chosen here directly.
    // The tables further down cope with the same difference by giving "solutionid" as the
    // alternative of "loadid".
    v.xLoadIdName = g == TXMLGeneration::xgOld ? "solutionid" : "loadid";
    v.xPtLsName = names(TXMLSection::xsProductsToLoad).list;
    v.xPtLName = names(TXMLSection::xsProductsToLoad).item;
    v.xProductsName = names(TXMLSection::xsProducts).list;
    v.xProductName = names(TXMLSection::xsProducts).item;
    v.xZonesName = names(TXMLSection::xsZones).list;
    v.xZoneName = names(TXMLSection::xsZones).item;
    v.xParametersName = names(TXMLSection::xsParameters).list;
    v.xParameterName = names(TXMLSection::xsParameters).item;
    v.xSettingsName = names(TXMLSection::xsSettings).list;
    v.xSettingName = names(TXMLSection::xsSettings).item;
    return v;
}

}  // namespace

// Returns the list and item names by value.
TXMLSectionNames XMLSectionNames(TXMLSection section, TXMLGeneration generation) noexcept {
    // Direct indexing without a range check: the argument must be a real section, not a count or a
    // cast number outside the enum. The static assertions above guarantee that the row found
    // belongs to it.
    const auto& row = kSectionNames[static_cast<int>(section)];
    return generation == TXMLGeneration::xgOld ? row.oldNames : row.newNames;
}

// Returns a reference that stays valid until the program ends, so callers may keep it. Both
// generations are built at the first call, whichever one is asked for.
const TXMLVocabulary& XMLVocabulary(TXMLGeneration generation) noexcept {
    // Initialisation of function-local statics is synchronised by the language, so concurrent
    // first calls still build each record once. Building on demand also means that no other static
    // object has to be initialised before it.
    static const TXMLVocabulary kNew = MakeVocabulary(TXMLGeneration::xgNew);
    static const TXMLVocabulary kOld = MakeVocabulary(TXMLGeneration::xgOld);
    return generation == TXMLGeneration::xgOld ? kOld : kNew;
}

// ---- Value syntax ---------------------------------------------------------------------------

bool TryXMLIntValue(std::string_view text, bool mainName, int32_t& out) noexcept {
    // Under the main name the fraction is cut off, not rounded: "12.9" becomes "12" and "-3.7"
    // becomes "-3". Under the alternative name the text goes to the integer parser uncut, so the
    // same "12.9" may give a different outcome there. Callers must pass the flag for the name that
    // really supplied the text.
    if (mainName) {
        const auto dot = text.find('.');
        // Everything behind the first dot is dropped unseen, including an exponent or stray
        // characters: "1.5e3" is read as 1. A text such as ".5" leaves an empty string for the
        // parser.
        if (dot != std::string_view::npos) text = text.substr(0, dot);
    }
    // The answer tells a missing or malformed number apart from a real one, which XMLIntValue
    // cannot do because it replaces the failure by a default.
    return TryParseInt32(text, out);
}

// The version for callers that need a number in any case. A text that does not parse gives def, so
// the result alone does not show whether the document held that number or something unreadable.
int32_t XMLIntValue(std::string_view text, bool mainName, int32_t def) noexcept {
    int32_t v = 0;
    // Parsing goes into a local variable, and its content is used only after success; whatever a
    // failed parse may have left there never reaches the caller.
    return TryXMLIntValue(text, mainName, v) ? v : def;
}

// Reads a floating-point value and falls back to def for text that does not parse or is not
// finite. Unlike the integer reading it makes no difference between main and alternative name,
// since there is no fraction to cut.
double XMLNumberValue(std::string_view text, double def) noexcept {
    double v = 0;
    // The number parser takes "nan" and "inf"; a document value never means them.
    if (!TryParseDouble(text, v) || !std::isfinite(v)) return def;
    // Any finite value passes, negative ones included; limits on a single attribute are a matter
    // of its row's rule.
    return v;
}

// Decides by the first character alone, so "true", "Yes" and "1" are true, and so are "10" and
// "typo". Anything else is false, including "on", "01" and a text with a leading blank. There is
// no failure answer and no default here: a caller that wants an attribute's default for an absent
// value has to apply it before calling.
bool XMLBoolValue(std::string_view text) noexcept {
    // Must come first, because front() on an empty view is undefined behaviour.
    if (text.empty()) return false;
    switch (text.front()) {
        case 't':
        case 'T':
        case 'y':
        case 'Y':
        case '1': return true;
        default: return false;
    }
}

// Writes a text value into its field under the row's rule. The rules are applied while storing, so
// the text in the document and the text in the record can differ. ruleLimit matters for xrMaxChars
// only.
void StoreText(std::string& field, TXMLRule rule, double ruleLimit, std::string_view text) {
    switch (rule) {
        // Lets later comparisons use plain lower-case words: an action of "Overwrite" is stored as
        // "overwrite".
        case TXMLRule::xrLowerCase: field = LowerCase(text); break;
        // The limit travels as a double because a row has one number type for all its rule values;
        // it must not be negative, as converting a negative double to size_t is undefined.
        // Utf8Left does the shortening, so the length is not simply cut in bytes here.
        case TXMLRule::xrMaxChars: field.assign(Utf8Left(text, static_cast<size_t>(ruleLimit))); break;
        // Leaves the field as it is when the text is empty. This lets a second row override a
        // field filled by an earlier row without wiping it when the override is absent.
        case TXMLRule::xrIfNotEmpty:
            if (!text.empty()) field.assign(text);
            break;
        // Brings the differently written forms of this one word to the spelling "Pallet" and
        // stores every other type name unchanged.
        case TXMLRule::xrPalletCase:
            if (SameText(text, "pallet"))
                field = "Pallet";
            else
                field.assign(text);
            break;
        // Rules without a case of their own store the text as it is, so a rule meant for numbers
        // has no effect on a text row.
        default: field.assign(text); break;
    }
}

// ---- Tables ---------------------------------------------------------------------------------

namespace {

using enum TXMLKind;
using enum TXMLWhen;
using enum TXMLRule;

constexpr double kNoLimit = 9999999;  // the documents' "no limit" for sizes and weights

// The common start of all row builders. It sets names, kind and field, and leaves default, rule
// and condition at the initial values of TXMLAttr; the builders below add the default, and
// WithRule and ReadWhen are chained on where a row needs them.
template <class T>
constexpr TXMLAttr<T> Row(std::string_view name, std::string_view alt, TXMLKind kind, TXMLField<T> f) {
    TXMLAttr<T> a;
    a.name = name;
    a.alt = alt;
    a.kind = kind;
    a.field = f;
    return a;
}
// An integer default shares defNumber with the floating-point rows. Nothing is lost by that: a
// double holds every int32_t exactly, even the 2147483647 used for maxoverallruntime.
template <class T>
constexpr TXMLAttr<T> Int(std::string_view name, std::string_view alt, int32_t def, TXMLField<T> f) {
    TXMLAttr<T> a = Row(name, alt, xkInteger, f);
    a.defNumber = def;
    return a;
}
// Same as Int with the kind xkNumber. The kind decides how the text is read, so a field of a
// floating-point type needs Num even when its default is a whole number such as 0.
template <class T>
constexpr TXMLAttr<T> Num(std::string_view name, std::string_view alt, double def, TXMLField<T> f) {
    TXMLAttr<T> a = Row(name, alt, xkNumber, f);
    a.defNumber = def;
    return a;
}
// The default counts for an absent attribute only. One that is present goes through XMLBoolValue,
// where an unknown word means false even if the default is true.
template <class T>
constexpr TXMLAttr<T> Bool(std::string_view name, std::string_view alt, bool def, TXMLField<T> f) {
    TXMLAttr<T> a = Row(name, alt, xkBoolean, f);
    a.defBoolean = def;
    return a;
}
// The default text is held as a view, so it has to be a literal or other text that outlives the
// table.
template <class T>
constexpr TXMLAttr<T> Text(std::string_view name, std::string_view alt, std::string_view def, TXMLField<T> f) {
    TXMLAttr<T> a = Row(name, alt, xkText, f);
    a.defText = def;
    return a;
}
// The default is an earlier row's value as read.
template <class T>
constexpr TXMLAttr<T> From(TXMLAttr<T> a, std::string_view row) {
    // The name must be the main name of a row standing above this one. Example: with
    // maxsupportheightdiff="5" and no maxsupportheightdiffattop, the second field also gets 5; its
    // own default of 0 is only a placeholder.
    a.defFrom = row;
    return a;
}
// Describes a field that no attribute fills. It has neither an alternative name nor a default,
// because the table's finishing function assigns the value; the entry makes the field known by
// name and kind.
template <class T>
constexpr TXMLAttr<T> Derived(std::string_view name, TXMLKind kind, TXMLField<T> f) {
    return Row(name, {}, kind, f);
}

// Index of an earlier row by main name, for derived values; checked at compile time.
template <class T>
constexpr size_t RowOf(std::span<const TXMLAttr<T>> rows, std::string_view name) {
    // Names are compared exactly, including case, so "DeliveryDate" and "deliverydate" are two
    // different rows. The first match wins.
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].name == name) return i;
    // Reaching a throw is not allowed in a constant expression. Since the callers store the result
    // in constexpr variables, a misspelt or removed row name stops the build instead of giving a
    // wrong index at run time.
    throw "no such row";
}

// The field accessor of member m of the record type Rec in scope.
#define F(m) TXMLField<Rec>(+[](Rec& o) -> auto& { return o.m; })
// A row that fills no field of its own.
#define NOFIELD TXMLField<Rec>()

// Global parameters.
TXMLSectionTable<TXMLParameters> MakeParameters() {
    using Rec = TXMLParameters;
    // None of these rows has an alternative name, a rule or a condition. The defaults double as
    // markers for "not given": the two user floats get the largest double and the two debug
    // numbers get -1, so code that tests for absence has to compare with exactly these values.
    static constexpr TXMLAttr<Rec> rows[] = {
        Int("maxnumdecimals", "", 2, F(maxnumdecimals)),
        Text("featurescode", "", "", F(featurescode)),
        Text("runtimeunit", "", "sec", F(runtimeunit)),
        Num("minbottomonlyweight", "", 0, F(minbottomonlyweight)),
        Bool("palletsalwaysstraightup", "", false, F(palletsalwaysstraightup)),
        Text("standarddoorwaypallet", "", "", F(standarddoorwaypallet)),
        Bool("sequencemeansdrop", "", false, F(sequencemeansdrop)),
        Bool("usesequencewithingroups", "", false, F(usesequencewithingroups)),
        Bool("configpriorityisstage", "", false, F(configpriorityisstage)),
        Bool("combineposonlyinlaststage", "", false, F(combineposonlyinlaststage)),
        Bool("useonlylargestpossibleconfig", "", false, F(useonlylargestpossibleconfig)),
        Bool("groupnumberisprimarysequence", "", false, F(groupnumberisprimarysequence)),
        Num("userfloat1", "", std::numeric_limits<double>::max(), F(userfloat1)),
        Num("userfloat2", "", std::numeric_limits<double>::max(), F(userfloat2)),
        Int("debugiter", "", -1, F(debugiter)),
        Int("debuglc", "", -1, F(debuglc)),
    };
    // The three parts of a table are the rows, the list of derived fields and the finishing
    // function. Empty braces and nullptr mean that a record is complete once its rows have been
    // read.
    return TXMLSectionTable<Rec>{rows, {}, nullptr};
}

// Optimizer settings sets.
TXMLSectionTable<TXMLSettings> MakeSettings() {
    using Rec = TXMLSettings;
    // Margins, limits and switches of a settings set. One attribute can feed two fields:
    // "maxreach" is the main name of maxreach and the alternative name of
    // maxblocklengthinloadplans. A document with maxreach="120" alone gives 120 for both, while
    // one that also has maxblocklengthinloadplans="80" gives 120 and 80. Renaming or removing
    // either name changes both fields. Absent sizes mostly mean kNoLimit, absent counts 999999, so
    // the two kinds of "no limit" are different numbers.
    static constexpr TXMLAttr<Rec> rows[] = {
        Text("settingsid", "", "", F(settingsid)),
        Text("action", "", "overwrite", F(action)).WithRule(xrLowerCase),
        Text("dblengthunit", "", "", F(dblengthunit)),
        Int("maxruntime", "", 30, F(maxruntime)),
        Int("maxnonimproveiters", "", 100, F(maxnonimproveiters)),
        Num("loadingmargin", "", 0, F(loadingmargin)),
        Num("unitlengthmargin", "packagelengthmargin", 0, F(unitlengthmargin)),
        Num("unitwidthmargin", "packagewidthmargin", 0, F(unitwidthmargin)),
        Num("unitheightmargin", "packageheightmargin", 0, F(unitheightmargin)),
        Num("minsupportrequired", "", 0.75, F(minsupportrequired)),
        Num("maxsupportheightdiff", "", 0, F(maxsupportheightdiff)),
        From(Num("maxsupportheightdiffattop", "", 0, F(maxsupportheightdiffattop)), "maxsupportheightdiff"),
        Int("targetnumdiffboxes", "", 0, F(targetnumdiffboxes)),
        Int("minutildiffboxtarget", "", 70, F(minutildiffboxtarget)).WithRule(xrZeroBecomes, 0, 70),
        Bool("usetargetinfinalcontainer", "", true, F(usetargetinfinalcontainer)),
        Int("maxnumpospercontainer", "", 1, F(maxnumpospercontainer)),
        Num("lengthcogbackmargin", "", 0, F(lengthcogbackmargin)),
        Num("lengthcogfrontmargin", "", 100, F(lengthcogfrontmargin)),
        Num("widthcogleftmargin", "", 0, F(widthcogleftmargin)),
        Num("widthcogrightmargin", "", 100, F(widthcogrightmargin)),
        Int("minunitsperblock", "minimumblocknum", 1, F(minunitsperblock)),
        Int("minunitspercontainer", "minpackagespercontainer", 0, F(minunitspercontainer)),
        Int("estimatepercentage", "", 80, F(estimatepercentage)),
        Bool("unloadedunitstonextstage", "unloadedpackagetostage2", false, F(unloadedunitstonextstage)),
        Bool("sequencemixok", "", true, F(sequencemixok)),
        Num("seqseparatorthickness", "", 0, F(seqseparatorthickness)),
        Bool("checkfeasibilityonly", "", false, F(checkfeasibilityonly)),
        Bool("loadproducttogether", "loadskutogether", false, F(loadproducttogether)),
        Bool("keepitemsinonecontainer", "", false, F(keepitemsinonecontainer)),
        Bool("neversplitboxes", "", false, F(neversplitboxes)),
        Bool("loadproductsconsecutively", "loadskusconsecutively", false, F(loadproductsconsecutively)),
        Bool("straightstackonly", "", false, F(straightstackonly)),
        Int("overallmaxstack", "", 999999, F(overallmaxstack)),
        Bool("stacksamecodeonly", "", false, F(stacksamecodeonly)),
        Bool("stacksamesequenceonly", "", false, F(stacksamesequenceonly)),
        Bool("nocrossstacking", "", false, F(nocrossstacking)),
        Num("maxreach", "maxblockdim", kNoLimit, F(maxreach)),
        Bool("singleunitblocks", "", false, F(singleunitblocks)),
        Bool("loadbynetweight", "", false, F(loadbynetweight)),
        Bool("productsuprightonly", "", false, F(productsuprightonly)),
        Int("rollloadingrule", "", 0, F(rollloadingrule)),
        Num("absmaxunitoverhang", "", kNoLimit, F(absmaxunitoverhang)),
        Num("absmaxunitunderhangontop", "", kNoLimit, F(absmaxunitunderhangontop)),
        Bool("onesetpercontainer", "", false, F(onesetpercontainer)),
        Num("maxblocklengthinloadplans", "maxreach", kNoLimit, F(maxblocklengthinloadplans)),
        Bool("pinwheelspreferred", "", false, F(pinwheelspreferred)),
        Bool("pinwheelsnotallowed", "", false, F(pinwheelsnotallowed)),
        Bool("braceunitsatback", "", false, F(braceunitsatback)),
        Bool("combinesamecodeonly", "", false, F(combinesamecodeonly)),
        Int("maxnumblocksperlc", "", 999999, F(maxnumblocksperlc)),
        Num("maxpalletoverhang", "", kNoLimit, F(maxpalletoverhang)),
        Num("defaultclampspace", "", 8, F(defaultclampspace)),
        Num("minwidthgap", "", 0, F(minwidthgap)),
        Num("maxwidthgap", "", kNoLimit, F(maxwidthgap)).WithRule(xrZeroBecomes, 0, kNoLimit),
        Num("minlengthgap", "", 0, F(minlengthgap)),
        Num("maxlengthgap", "", kNoLimit, F(maxlengthgap)),
    };
    // No finishing step: the settings are not checked against each other here, so a minimum gap
    // above the maximum gap passes through as given.
    return TXMLSectionTable<Rec>{rows, {}, nullptr};
}

// Containers with their pallet options and flexible dimensions.
TXMLSectionTable<TXMLContainer> MakeContainers() {
    using Rec = TXMLContainer;
    // The field containertype has two rows. "containertype" comes first, and "type" follows under
    // xwFieldEmpty, so it can only step in behind it; its default "Rectangular" then gives the
    // container a type when neither attribute is there. The two must keep this order. Only the
    // second one normalises the word for pallets. Door sizes carry a rule with the limit 1 and the
    // replacement kNoLimit. Pallet options and flexible dimensions are attributes of the same
    // element, but land in the nested records pallet and flexiDims.
    static constexpr TXMLAttr<Rec> rows[] = {
        Text("containerid", "", "", F(containerid)),
        Text("action", "", "overwrite", F(action)).WithRule(xrLowerCase),
        Text("dblengthunit", "", "", F(dblengthunit)),
        Text("dbvolumeunit", "", "", F(dbvolumeunit)),
        Text("dbweightunit", "", "", F(dbweightunit)),
        Text("containertype", "", "", F(containertype)),
        Text("type", "", "Rectangular", F(containertype)).ReadWhen(xwFieldEmpty).WithRule(xrPalletCase),
        Text("settingsid", "", "", F(settingsid)),
        Num("depth", "", 0, F(depth)),
        Num("width", "", 0, F(width)),
        Num("height", "", 0, F(height)),
        Num("maxweight", "", kNoLimit, F(maxweight)),
        Num("tareweight", "", 0, F(tareweight)),
        Num("maxtotalcost", "", kNoLimit, F(maxtotalcost)),
        Bool("irregularinfrontview", "", false, F(irregularinfrontview)),
        Bool("bottomtotoploading", "bottomtotop", false, F(bottomtotoploading)),
        Bool("partialloadonfloor", "loadbottomfirst", true, F(partialloadonfloor)),
        Num("outsidelength", "", 0, F(outsidelength)),
        Num("outsidewidth", "", 0, F(outsidewidth)),
        Num("outsideheight", "", 0, F(outsideheight)),
        Num("outsideextraheight", "", 0, F(outsideextraheight)),
        Num("minfillpercentage", "", 0, F(minfillpercentage)),
        Bool("hardminfillpercentage", "", false, F(hardminfillpercentage)),
        Num("volumecapperc", "", 100, F(volumecapperc)),
        Num("volumecapperciffinal", "", 100, F(volumecapperciffinal)),
        Num("doorlength", "", kNoLimit, F(doorlength)).WithRule(xrBelowBecomes, 1, kNoLimit),
        Num("doorwidth", "", kNoLimit, F(doorwidth)).WithRule(xrBelowBecomes, 1, kNoLimit),
        Num("doorheight", "", kNoLimit, F(doorheight)).WithRule(xrBelowBecomes, 1, kNoLimit),
        Num("topspace", "", 0, F(topspace)),
        Text("pckmatchingcode", "", "", F(pckmatchingcode)),
        Bool("treatblankasmatchingcode", "", false, F(treatblankasmatchingcode)),
        Int("defaultnum", "", 999999, F(defaultnum)),
        Num("shippingcost", "", 1, F(shippingcost)),
        Text("nextstagestackcode", "", "", F(nextstagestackcode)),
        Num("maxbulkheadaligndiff", "maxbracingdistance", 0, F(maxbulkheadaligndiff)),
        Num("flexzonevariationfactor", "", 0, F(flexzonevariationfactor)),
        Bool("flexibledims", "", false, F(flexiDims.flexibledims)),
        Num("minlength", "", 0, F(flexiDims.minlength)),
        Num("maxlength", "", kNoLimit, F(flexiDims.maxlength)),
        Num("minwidth", "", 0, F(flexiDims.minwidth)),
        Num("maxwidth", "", kNoLimit, F(flexiDims.maxwidth)),
        Num("minheight", "", 0, F(flexiDims.minheight)),
        Num("maxheight", "", kNoLimit, F(flexiDims.maxheight)),
        Text("scac", "", "", F(scac)),
        Num("minvolumetoload", "", 0, F(minvolumetoload)),
        Num("maxvolumetoload", "", 0, F(maxvolumetoload)),
        Num("minweighttoload", "", 0, F(minweighttoload)),
        Bool("showcentergravity", "", false, F(showcentergravity)),
        Bool("useonlyifrequired", "", false, F(useonlyifrequired)),
        Bool("preferred", "", false, F(preferred)),
        Num("minfrontaxleweightperc", "userfloat1", 0, F(minfrontaxleweightperc)),
        Text("palletloadingmode", "", "Manual", F(pallet.palletloadingmode)),
        Num("maxlengthoverhang", "", 0, F(pallet.maxlengthoverhang)),
        Num("maxwidthoverhang", "", 0, F(pallet.maxwidthoverhang)),
        Bool("loadinlayers", "", false, F(pallet.loadinlayers)),
        Bool("spreadblocks", "", false, F(pallet.spreadblocks)),
        Bool("mixedlayers", "", false, F(pallet.mixedlayers)),
        Bool("fulllayersonly", "", false, F(pallet.fulllayersonly)),
        Num("minutilforlayers", "", 0, F(pallet.minutilforlayers)),
        Bool("fliplayers", "", false, F(pallet.fliplayers)),
        Bool("centerload", "", false, F(pallet.centerload)),
        Num("palletmaxspreadgap", "", kNoLimit, F(pallet.palletmaxspreadgap)),
        Num("palletminbridgingsupport", "", 0, F(pallet.palletminbridgingsupport)),
        Bool("palletstackingwithinlayersok", "", false, F(pallet.palletstackingwithinlayersok)),
        Bool("palletsequenceonlyfordepalletizing", "", false, F(pallet.palletsequenceonlyfordepalletizing)),
        Num("maxlayerheightdiff", "", kNoLimit, F(pallet.maxlayerheightdiff)),
        Num("maxlayerheightdiffattop", "", kNoLimit, F(pallet.maxlayerheightdiffattop)),
        Int("maxLayerHeightCoordFactor", "", 1, F(pallet.maxLayerHeightCoordFactor)),
        Num("robotmaxrelativeheightcoord", "", kNoLimit, F(robotmaxrelativeheightcoord)),
    };
    // Neither value is taken from the document: a volume attribute on a container has no row and
    // therefore no effect.
    static constexpr TXMLAttr<Rec> derived[] = {
        Derived("volume", xkNumber, F(volume)),
        Derived("typeindex", xkInteger, F(typeindex)),
    };
    // Needs the finished rows, as the type code depends on the outcome of both type rows.
    return TXMLSectionTable<Rec>{rows, derived, [](Rec& c, std::span<const TXMLValue>) {
                                     // Uses the inner dimensions, not the outside ones: depth 10,
                                     // width 2 and height 3 give 60. As the sizes default to 0, a
                                     // container lacking any one of them has volume 0.
                                     c.volume = c.depth * c.width * c.height;
                                     c.typeindex = ContainerTypeCode(c.containertype);
                                     return true;
                                 }};
}

TXMLSectionTable<TXMLAxle> MakeAxles() {
    using Rec = TXMLAxle;
    // An axle names its container by containerid; several axles can name the same one, since
    // nothing here asks for uniqueness. An axle without maxweight gets kNoLimit and so sets no
    // practical bound.
    static constexpr TXMLAttr<Rec> rows[] = {
        Text("containerid", "", "", F(containerid)),
        Num("depthcrd", "", 0, F(depthcrd)),
        Num("maxweight", "", kNoLimit, F(maxweight)),
    };
    return TXMLSectionTable<Rec>{rows, {}, nullptr};
}

TXMLSectionTable<TXMLCDraw> MakeCDraws() {
    using Rec = TXMLCDraw;
    // The attribute "length" fills the field depth, and "depth" itself is not read here. Keep the
    // two apart when adding rows, because the coordinate attributes do use the depth, width and
    // height names of the fields.
    static constexpr TXMLAttr<Rec> rows[] = {
        Text("containerid", "", "", F(containerid)),
        Num("length", "", 0, F(depth)),
        Num("width", "", 0, F(width)),
        Num("height", "", 0, F(height)),
        Num("depthcrd", "", 0, F(depthcrd)),
        Num("widthcrd", "", 0, F(widthcrd)),
        Num("heightcrd", "", 0, F(heightcrd)),
        Text("color", "colour", "", F(color)),
        Text("description", "", "", F(description)),
    };
    return TXMLSectionTable<Rec>{rows, {}, nullptr};
}

// Ceiling and floor height points.
TXMLSectionTable<TXMLCeilingFloor> MakeCeilingFloor() {
    using Rec = TXMLCeilingFloor;
    // One table serves two sections, as ceiling and floor points share a record type; which of the
    // two a point belongs to is known only from the section it was read from. The names stand the
    // other way round from the neighbouring tables: "container" is the main name and "containerid"
    // the alternative.
    static constexpr TXMLAttr<Rec> rows[] = {
        Text("container", "containerid", "", F(container)),
        Num("coord", "", 0, F(coord)),
        Num("height", "", 0, F(height)),
    };
    return TXMLSectionTable<Rec>{rows, {}, nullptr};
}

TXMLSectionTable<TXMLLostSpace> MakeLostSpaces() {
    using Rec = TXMLLostSpace;
    // Here "depth" is the main name and "length" the alternative, so an element carrying both
    // takes depth. Sizes default to 0, so a lost space without dimensions takes up no room.
    static constexpr TXMLAttr<Rec> rows[] = {
        Text("containerid", "", "", F(containerid)),
        Num("depth", "length", 0, F(depth)),
        Num("width", "", 0, F(width)),
        Num("height", "", 0, F(height)),
        Num("depthcrd", "", 0, F(depthcrd)),
        Num("widthcrd", "", 0, F(widthcrd)),
        Num("heightcrd", "", 0, F(heightcrd)),
        Bool("nostacking", "", false, F(nostacking)),
    };
    return TXMLSectionTable<Rec>{rows, {}, nullptr};
}

TXMLSectionTable<TXMLZone> MakeZones() {
    using Rec = TXMLZone;
    // The meaning of an absent limit differs from row to row: maxnumunits becomes 999999 and
    // weightlimit kNoLimit, but maxnumproducts and maxstacknum become 0. Code that uses these
    // fields cannot apply one common test for "no limit". An absent sequence is 1, not 0.
    static constexpr TXMLAttr<Rec> rows[] = {
        Text("containerid", "", "", F(containerid)),
        Int("sequence", "", 1, F(sequence)),
        Num("depth", "", 0, F(depth)),
        Num("width", "", 0, F(width)),
        Num("height", "", 0, F(height)),
        Num("depthcrd", "", 0, F(depthcrd)),
        Num("widthcrd", "", 0, F(widthcrd)),
        Num("heightcrd", "", 0, F(heightcrd)),
        Int("loadstart", "", 0, F(loadstart)),
        Text("description", "", "", F(description)),
        Num("weightlimit", "", kNoLimit, F(weightlimit)),
        Text("pckmatchingcode", "", "", F(pckmatchingcode)),
        Int("maxnumproducts", "maxnumdiffboxes", 0, F(maxnumproducts)),
        Int("minnumunits", "minnumboxes", 0, F(minnumunits)),
        Int("maxnumunits", "", 999999, F(maxnumunits)),
        Bool("flexible", "", false, F(flexible)),
        Int("maxstacknum", "", 0, F(maxstacknum)),
        Num("minimumfillperc", "", 0, F(minimumfillperc)),
    };
    return TXMLSectionTable<Rec>{rows, {}, nullptr};
}

// Products (box types).
TXMLSectionTable<TXMLProduct> MakeProducts() {
    using Rec = TXMLProduct;
    // Sizes and weights default to 1, not 0, so a product without dimensions still has a volume.
    // Three padding fields share the alternative "minimumpaddingspace": a value of 2 there sets
    // all three to 2, and lengthextrapadding="5" beside it changes the length only. Top length and
    // top width start from length and width, so these rows have to stay below those. In one case
    // attribute and field names differ in word order: "supportsonlysamefootprint" fills
    // supportssamefootprintonly.
    static constexpr TXMLAttr<Rec> rows[] = {
        Text("productid", "packageid", "", F(productid)),
        Text("masterid", "", "", F(masterid)),
        Text("action", "", "overwrite", F(action)).WithRule(xrLowerCase),
        Text("dblengthunit", "", "", F(dblengthunit)),
        Text("dbvolumeunit", "", "", F(dbvolumeunit)),
        Text("dbweightunit", "", "", F(dbweightunit)),
        Text("type", "packagetype", "Box", F(type)),
        Num("length", "", 1, F(length)),
        Num("width", "", 1, F(width)),
        Num("height", "", 1, F(height)),
        Num("backdepth", "", 0, F(backdepth)),
        Num("seatheight", "", 0, F(seatheight)),
        Num("weight", "", 1, F(weight)),
        Num("netweight", "", 1, F(netweight)),
        Num("cost", "", 1, F(cost)),
        Bool("turnable", "", true, F(turnable)),
        Bool("flatok", "", true, F(flatok)),
        Bool("sideupok", "onsideok", true, F(sideupok)),
        Bool("endupok", "onendok", true, F(endupok)),
        Bool("upsidedown", "", false, F(upsidedown)),
        Bool("onright", "", false, F(onright)),
        Bool("onfront", "", false, F(onfront)),
        Bool("bottomonly", "", false, F(bottomonly)),
        Bool("toponly", "", false, F(toponly)),
        Int("maxstack", "maxinlayer", 999999, F(maxstack)).WithRule(xrZeroBecomes, 0, 99999),
        Text("color", "colour", "", F(color)),
        Text("displaystring", "", "", F(displaystring)),
        Text("description", "", "", F(description)),
        Text("attribute1", "", "", F(attribute1)),
        Text("attribute2", "", "", F(attribute2)),
        Text("attribute3", "", "", F(attribute3)),
        Text("attribute4", "", "", F(attribute4)),
        Text("attribute5", "", "", F(attribute5)),
        Bool("deletewithload", "deletewithsolution", false, F(deletewithload)),
        Int("numitems", "nofitems", 1, F(numitems)),
        Bool("nooverhangontop", "nostickingout", false, F(nooverhangontop)),
        Text("stackcode", "", "", F(stackcode)),
        Int("stackindex", "", -1, F(stackindex)),
        Num("stackheight", "", 0, F(stackheight)),
        Num("maxsupportedweight", "maxsupportweight", kNoLimit, F(maxsupportedweight)),
        Int("bundlequantity", "", 1, F(bundlequantity)),
        Bool("loadonoutside", "", false, F(loadonoutside)),
        Bool("loadableinownbox", "loadseparately", false, F(loadableinownbox)),
        Text("picklocation", "", "", F(picklocation)),
        Text("cntnrmatchingcode", "", "", F(cntnrmatchingcode)),
        Text("category", "prdtype", "", F(category)),
        Bool("useconfigs", "", false, F(useconfigs)),
        Bool("configunitisperc", "", false, F(configunitisperc)),
        Text("combinecode", "", "", F(combinecode)),
        Bool("passthroughonly", "donotload", false, F(passthroughonly)),
        Num("compressionlength", "", 0, F(compressionlength)),
        Num("compressionwidth", "", 0, F(compressionwidth)),
        Num("compressionheight", "", 0, F(compressionheight)),
        Num("lengthextrapadding", "minimumpaddingspace", 0, F(lengthextrapadding)),
        Num("widthextrapadding", "minimumpaddingspace", 0, F(widthextrapadding)),
        Num("heightextrapadding", "minimumpaddingspace", 0, F(heightextrapadding)),
        Bool("specialmarking", "", false, F(specialmarking)),
        Int("defaultgroup", "", -1, F(defaultgroup)),
        Bool("drawaspallet", "", false, F(drawaspallet)),
        Int("maxnumpercontainer", "", 0, F(maxnumpercontainer)),
        Bool("itemsareset", "", false, F(itemsareset)),
        Num("minimumsupportfactor", "", 0, F(minimumsupportfactor)),
        Int("numlayers", "", 0, F(numlayers)),
        Text("pallet", "", "", F(pallet)),
        Bool("supportsonlysamefootprint", "", false, F(supportssamefootprintonly)),
        Int("defaultBatch", "", -1, F(defaultbatch)),
        Text("toptype", "", "Full", F(toptype)),
        From(Num("toplength", "", 0, F(toplength)), "length"),
        From(Num("topwidth", "", 0, F(topwidth)), "width"),
        Num("toplengthedgethickness", "", -1, F(toplengthedgethickness)),
        Num("topwidthedgethickness", "", -1, F(topwidthedgethickness)),
        Num("handlingedge", "", 0, F(handlingedge)),
        Int("pickquantity", "", 0, F(pickquantity)),
        Num("qvalue", "", 0, F(qvalue)),
        Num("foundationheight", "", 0, F(foundationheight)),
        Bool("neverindoorway", "", false, F(neverindoorway)),
        Num("volume", "", 0, F(volume)),
        Bool("useorientations", "useorientationdata", false, F(useorientations)),
        Bool("userboolean1", "", false, F(userboolean1)),
    };
    return TXMLSectionTable<Rec>{rows, {}, [](Rec& p, std::span<const TXMLValue>) {
                                     // A foundation makes configuration sizes relative.
                                     if (p.foundationheight > 0.1) p.configunitisperc = true;
                                     // A given volume wins; one that is absent, zero, negative or
                                     // below 0.001 is replaced by the product of the sizes. Sizes
                                     // of 2, 3 and 4 give 24, while volume="30" stays 30 even
                                     // though it disagrees with them. A real volume under 0.001 is
                                     // recomputed too.
                                     if (p.volume < 0.001) p.volume = p.length * p.width * p.height;
                                     // The moment of reading, not a value from the document, so
                                     // the products of one document get slightly different, rising
                                     // times as long as the system clock is not set back.
                                     p.lastused = std::chrono::system_clock::now();
                                     return true;
                                 }};
}

// Unit configurations. Side and end permissions default to false here and their main and
// alternative names are those of the product swapped.
TXMLSectionTable<TXMLConfig> MakeConfigs() {
    using Rec = TXMLConfig;
    // An absent numunitsmax takes the value of numunits, which must therefore be read first. The
    // defaults are not those of the product throughout: numlayers is 10 here and 0 there, and
    // color has no "colour" alternative. Copying a row from one table to the other can change what
    // an absent attribute means.
    static constexpr TXMLAttr<Rec> rows[] = {
        Text("productid", "packageid", "", F(productid)),
        Int("configindex", "", 0, F(configindex)),
        Text("name", "", "", F(name)),
        Int("numunits", "", 1, F(numunits)),
        From(Int("numunitsmax", "", 0, F(numunitsmax)), "numunits"),
        Int("priority", "", 1, F(priority)),
        Num("length", "", 1, F(length)),
        Num("width", "", 1, F(width)),
        Num("height", "", 1, F(height)),
        Num("weight", "", 1, F(weight)),
        Bool("turnable", "", true, F(turnable)),
        Bool("flatok", "", true, F(flatok)),
        Bool("onsideok", "sideupok", false, F(onsideok)),
        Bool("onendok", "endupok", false, F(onendok)),
        Bool("bottomonly", "", false, F(bottomonly)),
        Bool("toponly", "", false, F(toponly)),
        Bool("notonfloor", "", false, F(notonfloor)),
        Int("maxstack", "maxinlayer", 999999, F(maxstack)),
        Text("cntnrmatchingcode", "", "", F(cntnrmatchingcode)),
        Num("maxsupportedweight", "maxsupportweight", kNoLimit, F(maxsupportedweight)),
        Text("stackcode", "", "", F(stackcode)),
        Int("stackqty", "", 1, F(stackqty)),
        Bool("splitafterloading", "", false, F(splitafterloading)),
        Bool("singlestageuse", "", false, F(singlestageuse)),
        Text("color", "", "", F(color)),
        Int("mirroring", "mirroringlm", 0, F(mirroring)),
        Num("clampspace", "", 0, F(clampspace)),
        Bool("palletized", "", false, F(palletized)),
        Int("numlayers", "", 10, F(numlayers)),
        Bool("passthroughonly", "", false, F(passthroughonly)),
        Bool("lengthandwidthswapped", "", false, F(lengthandwidthswapped)),
    };
    return TXMLSectionTable<Rec>{rows, {}, [](Rec& c, std::span<const TXMLValue>) {
                                     // Keeps the rule that the maximum is never below the number
                                     // of units. The row default covers an absent attribute; this
                                     // covers one that is present but too small, so numunits="12"
                                     // with numunitsmax="6" ends up with 12 for both.
                                     if (c.numunitsmax < c.numunits) c.numunitsmax = c.numunits;
                                     return true;
                                 }};
}

TXMLSectionTable<TXMLOrientation> MakeOrientations() {
    using Rec = TXMLOrientation;
    // The default of allowed is false, so describing an orientation does not permit it: the
    // element has to say so itself. That is the opposite of turnable and flatok in the product
    // table, which are true when absent.
    static constexpr TXMLAttr<Rec> rows[] = {
        Text("productid", "packageid", "", F(productid)),
        Int("orientationnum", "", 0, F(orientationnum)),
        Num("length", "", 1, F(length)),
        Num("width", "", 1, F(width)),
        Num("height", "", 1, F(height)),
        Bool("allowed", "", false, F(allowed)),
        Bool("bottomonly", "", false, F(bottomonly)),
        Bool("toponly", "", false, F(toponly)),
        Int("maxstack", "maxinlayer", 999999, F(maxstack)),
        Int("stackindex", "", -1, F(stackindex)),
        Text("cntnrmatchingcode", "", "", F(cntnrmatchingcode)),
    };
    // The orientation section has no attribute for this limit, but the record has the field, so it
    // is filled by the finishing function and listed here.
    static constexpr TXMLAttr<Rec> derived[] = {
        Derived("maxsupportedweight", xkNumber, F(maxsupportedweight)),
    };
    return TXMLSectionTable<Rec>{rows, derived, [](Rec& o, std::span<const TXMLValue>) {
                                     // The one finishing function here that can answer false.
                                     // Valid numbers run from 1 to 6; 0 and 7 fail, and so does an
                                     // element without orientationnum, as its default is 0. The
                                     // check comes before the limit is set, so a failing record is
                                     // left incomplete.
                                     if (o.orientationnum < 1 || o.orientationnum > 6) return false;
                                     o.maxsupportedweight = kNoLimit;
                                     return true;
                                 }};
}

TXMLSectionTable<TXMLPDraw> MakePDraws() {
    using Rec = TXMLPDraw;
    // The field is called auto_ because auto is a C++ keyword; the attribute keeps the plain name.
    // An absent description takes the product id as read, also when that came from "packageid", so
    // its row must stay below the first one. The attribute "length" fills depth, and the sizes
    // default to 1 where those of the container drawing boxes default to 0.
    static constexpr TXMLAttr<Rec> rows[] = {
        Text("productid", "packageid", "", F(productid)),
        Int("auto", "", -1, F(auto_)).WithRule(xrAutoNumber),
        Bool("turned", "", false, F(turned)),
        Num("length", "", 1, F(depth)),
        Num("width", "", 1, F(width)),
        Num("height", "", 1, F(height)),
        Num("depthcrd", "", 0, F(depthcrd)),
        Num("widthcrd", "", 0, F(widthcrd)),
        Num("heightcrd", "", 0, F(heightcrd)),
        From(Text("description", "", "", F(description)), "productid"),
        Text("color", "colour", "", F(color)),
        Int("configindex", "", -1, F(configindex)),
        Bool("isroll", "", false, F(isroll)),
    };
    return TXMLSectionTable<Rec>{rows, {}, nullptr};
}

TXMLSectionTable<TXMLItem> MakeItems() {
    using Rec = TXMLItem;
    // Links a product to one of its items with a quantity. An absent quantity is 0, so an entry
    // that only names product and item adds nothing to a sum.
    static constexpr TXMLAttr<Rec> rows[] = {
        Text("productid", "", "", F(productid)),
        Text("itemid", "", "", F(itemid)),
        Int("quantity", "", 0, F(quantity)),
    };
    return TXMLSectionTable<Rec>{rows, {}, nullptr};
}

TXMLSectionTable<TXMLProductModel> MakeProductModels() {
    using Rec = TXMLProductModel;
    // The three turning values default to 0, so a model given by product and file name alone is
    // left unturned.
    static constexpr TXMLAttr<Rec> rows[] = {
        Text("productid", "", "", F(productid)),
        Text("filename", "", "", F(filename)),
        Num("pitch", "", 0, F(pitch)),
        Num("roll", "", 0, F(roll)),
        Num("turn", "", 0, F(turn)),
    };
    return TXMLSectionTable<Rec>{rows, {}, nullptr};
}

TXMLSectionTable<TXMLCustomer> MakeCustomers() {
    using Rec = TXMLCustomer;
    // Fourteen plain texts, all empty when absent and none required: even an element without
    // attributes yields a record, with an empty name. Here the order has no meaning, since no row
    // refers to another and no two share a field.
    static constexpr TXMLAttr<Rec> rows[] = {
        Text("name", "", "", F(name)),         Text("address1", "", "", F(address1)),
        Text("address2", "", "", F(address2)), Text("address3", "", "", F(address3)),
        Text("city", "", "", F(city)),         Text("state", "", "", F(state)),
        Text("country", "", "", F(country)),   Text("zip", "", "", F(zip)),
        Text("phone", "", "", F(phone)),       Text("fax", "", "", F(fax)),
        Text("contact", "", "", F(contact)),   Text("notes", "", "", F(notes)),
        Text("email", "", "", F(email)),       Text("www", "", "", F(www)),
    };
    return TXMLSectionTable<Rec>{rows, {}, nullptr};
}

// Combine codes and stack codes: a sequence number and a code each.
template <class Rec>
TXMLSectionTable<Rec> MakeSeqCodes() {
    // Works for any record type with the members seq and code. Each type the template is used with
    // gets its own static array, because the field accessors are bound to the type. An absent seq
    // is -1, which keeps it apart from a given 0.
    static constexpr TXMLAttr<Rec> rows[] = {
        Int("seq", "", -1, F(seq)),
        Text("code", "", "", F(code)),
    };
    return TXMLSectionTable<Rec>{rows, {}, nullptr};
}

TXMLSectionTable<TXMLCombination> MakeCombinations() {
    using Rec = TXMLCombination;
    // A pair of codes without a number or an identifier. Pairs are stored as they come: no order
    // is imposed on the two codes, and a repeated pair gives a second record.
    static constexpr TXMLAttr<Rec> rows[] = {
        Text("firstcode", "", "", F(firstcode)),
        Text("secondcode", "", "", F(secondcode)),
    };
    return TXMLSectionTable<Rec>{rows, {}, nullptr};
}

TXMLSectionTable<TXMLStacking> MakeStackRules() {
    using Rec = TXMLStacking;
    // The pair has a direction, since each code has its own role. A rule for A on B says nothing
    // about B on A; that takes a second element with topcode and bottomcode exchanged.
    static constexpr TXMLAttr<Rec> rows[] = {
        Text("topcode", "", "", F(topcode)),
        Text("bottomcode", "", "", F(bottomcode)),
    };
    return TXMLSectionTable<Rec>{rows, {}, nullptr};
}

// The load header. Absent texts are stored empty: a read load never keeps the notes and dates
// of a load made without a document.
TXMLSectionTable<TXMLLoad> MakeLoads() {
    using Rec = TXMLLoad;
    // notes and linkcode have alternatives under the condition xwBrennAltOnly, while userstring1
    // has its alternative without a condition. What userstring1 receives matters beyond the text
    // itself, because the finishing function derives a flag and possibly userint1 from it.
    // groupsplitting is empty when absent, whereas a stage gets "alwaysallowed", so the two
    // records differ even if neither element mentions it.
    static constexpr TXMLAttr<Rec> rows[] = {
        Text("loadid", "solutionid", "", F(loadid)),
        Int("numstages", "", 1, F(numstages)),
        Text("notes", "ShippingPoint", "", F(notes)).ReadWhen(xwBrennAltOnly),
        Text("linkcode", "RouteName", "", F(linkcode)).ReadWhen(xwBrennAltOnly),
        Text("date", "", "", F(date)),
        Text("shipdate", "", "", F(shipdate)),
        Text("customerid", "", "", F(customerid)),
        Text("overridesettings", "", "", F(overridesettings)),
        Bool("onecontainerperseqno", "", false, F(onecontainerperseqno)),
        Bool("onecontainerperproduct", "", false, F(onecontainerperproduct)),
        Bool("sequenceiscontainertype", "", false, F(sequenceiscontainertype)),
        Bool("stablemixedpalletload", "", false, F(stablemixedpalletload)),
        Int("numstagingpositions", "", 0, F(numstagingpositions)),
        Int("containerselectionrule", "", 3, F(containerselectionrule)),
        Bool("usesequenceovercontainers", "", false, F(usesequenceovercontainers)),
        Text("groupsplitting", "", "", F(groupsplitting)),
        Bool("treatgroupsassets", "", false, F(treatgroupsassets)),
        Bool("optimizeloadedvalue", "", false, F(optimizeloadedvalue)),
        Bool("loadfullstacksonly", "", false, F(loadfullstacksonly)),
        Bool("loadproportionally", "", false, F(loadproportionally)),
        Int("sequencemaxlookahead", "", 0, F(sequencemaxlookahead)),
        Bool("sequencemeanspriority", "", false, F(sequencemeanspriority)),
        Text("userstring1", "ScheduleKeyStatus", "", F(userstring1)),
        Text("userstring2", "", "", F(userstring2)),
        Num("uservalue1", "", 0, F(uservalue1)),
        Num("uservalue2", "", 0, F(uservalue2)),
        Int("userint1", "", 0, F(userint1)),
        Int("threadmask", "", 1, F(threadmask)),
        Int("maxoverallruntime", "", std::numeric_limits<int32_t>::max(), F(maxoverallruntime)),
    };
    static constexpr TXMLAttr<Rec> derived[] = {
        Derived("dispatch", xkBoolean, F(dispatch)),
    };
    return TXMLSectionTable<Rec>{rows, derived, [](Rec& l, std::span<const TXMLValue>) {
                                     // The comparison uses a lower-case copy, so "Run7_Dispatch"
                                     // and "run7_dispatch" count alike while the stored
                                     // userstring1 keeps its original spelling.
                                     const std::string tag = LowerCase(l.userstring1);
                                     // Assigned in either case, so the flag is false for every
                                     // other text, the empty one included. Only the end of the
                                     // text counts: "x_dispatch_2" does not set it.
                                     l.dispatch = tag.ends_with("_dispatch");
                                     // Overrides a userint1 given in the document, which is why it
                                     // has to happen after the rows are read. Without this ending
                                     // the value read, or its default 0, stays. A text cannot have
                                     // both endings, so this and the dispatch flag exclude each
                                     // other.
                                     if (tag.ends_with("_review")) l.userint1 = 1;
                                     return true;
                                 }};
}

TXMLSectionTable<TXMLStage> MakeStages() {
    using Rec = TXMLStage;
    // Many rows repeat those of the load, but each stage is read on its own: an absent attribute
    // takes the default given here, not the value of its load. Passing a load's setting on to its
    // stages cannot be done by this table, as a row default can only come from the same element.
    // No row has an alternative name.
    static constexpr TXMLAttr<Rec> rows[] = {
        Text("loadid", "", "", F(loadid)),
        Int("stage", "", 1, F(stage)),
        Text("customloadedcontainersequence", "", "", F(customloadedcontainersequence)),
        Num("totalvolume", "", 0, F(totalvolume)),
        Num("totalweight", "", 0, F(totalweight)),
        Int("totalunits", "", 0, F(totalunits)),
        Int("loadedunits", "", 0, F(loadedunits)),
        Text("overridefeaturescode", "", "", F(overridefeaturescode)),
        Text("overridesettings", "", "", F(overridesettings)),
        Bool("onecontainerperseqno", "", false, F(onecontainerperseqno)),
        Bool("sequenceiscontainertype", "", false, F(sequenceiscontainertype)),
        Bool("stablemixedpalletload", "", false, F(stablemixedpalletload)),
        Int("numstagingpositions", "", 0, F(numstagingpositions)),
        Int("containerselectionrule", "", 3, F(containerselectionrule)),
        Bool("usesequenceovercontainers", "", false, F(usesequenceovercontainers)),
        Int("sequencemaxlookahead", "", 0, F(sequencemaxlookahead)),
        Text("groupsplitting", "", "alwaysallowed", F(groupsplitting)),
        Bool("treatgroupsassets", "", false, F(treatgroupsassets)),
        Bool("optimizeloadedvalue", "", false, F(optimizeloadedvalue)),
        Bool("loadfullstacksonly", "", false, F(loadfullstacksonly)),
        Bool("loadproportionally", "", false, F(loadproportionally)),
        Bool("sequencemeanspriority", "", false, F(sequencemeanspriority)),
        Int("runtime", "", 0, F(runtime)),
    };
    return TXMLSectionTable<Rec>{rows, {}, nullptr};
}

// Containers to load; an absent autoid stays -1.
TXMLSectionTable<TXMLCtL> MakeContainersToLoad() {
    using Rec = TXMLCtL;
    // containernum falls back to "quantity", so quantity="4" alone gives 4 and neither gives 1.
    // Because containernum is the main name, a fraction is cut there but not under "quantity" (see
    // TryXMLIntValue).
    static constexpr TXMLAttr<Rec> rows[] = {
        Text("loadid", "solutionid", "", F(loadid)),
        Int("stage", "", 1, F(stage)),
        Text("containerid", "", "", F(containerid)),
        Int("autoid", "", -1, F(autoid)),
        Int("containernum", "quantity", 1, F(containernum)),
        Int("sequence", "", 1, F(sequence)),
        Int("numused", "", 0, F(numused)),
        Num("shippingcost", "", 1, F(shippingcost)),
        Num("overrideheight", "", 0, F(overrideheight)),
        Text("accessorybox", "", "", F(accessorybox)),
    };
    return TXMLSectionTable<Rec>{rows, {}, nullptr};
}

// The parts of a delivery address in the order in which they are joined. The array names the rows
// in the table and finds the first of them again in the finishing function, so a changed spelling
// stays consistent between the two.
constexpr std::string_view kPtLAddressParts[] = {"Address", "City", "State_Province", "ZipCode"};

// Products to load.
TXMLSectionTable<TXMLPtL> MakeProductsToLoad() {
    using Rec = TXMLPtL;
    // Several fields are written by more than one row, so the order is part of the meaning. batch
    // is read first and then written again by "stopnumber", whose default is the batch just read:
    // batch="3" with stopnumber="7" gives 7, and without stopnumber it stays 3. PalletOverride
    // replaces cntnrmatchingcode only if it is not empty. puserstring3 and puserstring4 can be
    // filled by their own attribute, then by CustomerName or DeliveryDate under xwFieldEmpty, then
    // by the xwZoltup rows. Moving a row can change which value survives.
    static constexpr TXMLAttr<Rec> rows[] = {
        Text("loadid", "solutionid", "", F(loadid)),
        Int("stage", "", 1, F(stage)),
        Int("autoid", "auto", -1, F(autoid)).WithRule(xrAutoNumber),
        Int("iulcseqno", "", -1, F(iulcseqno)),
        Bool("frompreviousstage", "", false, F(frompreviousstage)),
        Text("productid", "packageid", "", F(productid)),
        Text("id", "packageid", "", F(productid)).ReadWhen(xwFieldEmpty),
        Int("batch", "", 1, F(batch)),
        Int("groupindex", "", 0, F(groupindex)),
        Int("quantity", "", 0, F(quantity)),
        From(Int("originalqty", "", 0, F(originalqty)), "quantity"),
        Int("maxquantity", "", 0, F(maxquantity)),
        Int("numloaded", "", 0, F(numloaded)).ReadWhen(xwNumLoaded),
        Text("ponumber", "orderid", "", F(ponumber)),
        Text("descr", "description", "", F(descr)),
        Num("totweight", "", 0, F(totweight)),
        Num("totvolume", "", 0, F(totvolume)),
        Int("totitems", "", 0, F(totitems)),
        Num("overrideweight", "", 0, F(overrideweight)),
        Text("PtLrgb", "", "", F(ptlrgb)),
        Int("maxstack", "", 0, F(maxstack)),
        Text("cntnrmatchingcode", "", "", F(cntnrmatchingcode)),
        Text("PalletOverride", "", "", F(cntnrmatchingcode)).WithRule(xrIfNotEmpty),
        Text("puserstring1", "", "", F(puserstring1)),
        Text("puserstring2", "", "", F(puserstring2)),
        Text("puserstring3", "", "", F(puserstring3)),
        Text("puserstring4", "", "", F(puserstring4)),
        Text("puserstring5", "", "", F(puserstring5)),
        Text("puserstring6", "", "", F(puserstring6)),
        Text(kPtLAddressParts[0], "", "", NOFIELD),
        Text(kPtLAddressParts[1], "", "", NOFIELD),
        Text(kPtLAddressParts[2], "", "", NOFIELD),
        Text(kPtLAddressParts[3], "", "", NOFIELD),
        Num("overridelength", "length", 0, F(overridelength)),
        Num("overridewidth", "width", 0, F(overridewidth)),
        Num("overrideheight", "height", 0, F(overrideheight)),
        Text("CustomerNumber", "", "", F(CustomerNumber)).WithRule(xrMaxChars, 255),
        From(Int("stopnumber", "", 0, F(batch)), "batch"),
        Text("CustomerName", "", "No customer", F(puserstring3)).ReadWhen(xwFieldEmpty),
        Text("DeliveryDate", "", "2000-01-01", F(puserstring4)).ReadWhen(xwFieldEmpty),
        Text("site", "", "", F(puserstring1)).ReadWhen(xwZoltup),
        Text("deliverydate", "", "", F(puserstring2)).ReadWhen(xwZoltup),
        Text("route", "", "", F(puserstring3)).ReadWhen(xwZoltup),
        Text("shift", "", "", F(puserstring4)).ReadWhen(xwZoltup),
        Text("area", "", "", F(puserstring5)).ReadWhen(xwZoltup),
        Text("store", "", "", F(puserstring6)).ReadWhen(xwZoltup),
        // The line's own orientations, read as the JSON reader reads them: a line's rule holds
        // whichever document brings it.
        Text("orientations", "", "", NOFIELD),
    };
    // "orientations" appears twice on purpose: as a text row without a field above, which only
    // captures the digits, and here as the integer that the finishing function builds from them.
    // The name lookups in that function search the rows, not this list.
    static constexpr TXMLAttr<Rec> derived[] = {
        Derived("deliveryaddress", xkText, F(address)),
        Derived("savedquantity", xkInteger, F(savedquantity)),
        Derived("orientations", xkInteger, F(orientations.bits)),
    };
    // Uses the raw values besides the record, because the address parts and the orientation text
    // have no field of their own. values runs parallel to rows, so a row's index is also the index
    // of its value.
    return TXMLSectionTable<Rec>{rows, derived, [](Rec& p, std::span<const TXMLValue> values) {
                                     // Worked out during the build, so a missing row is a compile
                                     // error. Only the first address row is looked up; the other
                                     // three are reached by counting on, which means the four have
                                     // to stay adjacent and in the order of kPtLAddressParts.
                                     constexpr size_t first = RowOf(std::span<const TXMLAttr<Rec>>(rows), kPtLAddressParts[0]);
                                     // Empty parts keep their separators.
                                     p.address.clear();
                                     // With City "Ghent" as the only part the result is ", Ghent,
                                     // , ". Four absent parts still give ", , , ", so an address
                                     // is never empty after reading, and a test for "no address"
                                     // must not look for an empty string.
                                     for (int i = 0; i < 4; ++i) {
                                         if (i > 0) p.address += ", ";
                                         p.address += values[first + static_cast<size_t>(i)].text;
                                     }
                                     // A separate lookup, so this row may stand anywhere in the
                                     // table, independently of the address rows.
                                     constexpr size_t row = RowOf(std::span<const TXMLAttr<Rec>>(rows), "orientations");
                                     // Every digit 1 to 6 that occurs allows that orientation.
                                     p.orientations = TOrientationSet{};
                                     // Each character is judged alone: "1,3" and "13" both allow
                                     // orientations 1 and 3, and "12" means 1 and 2, not twelve.
                                     // Separators, 0, 7 and letters are passed over without an
                                     // error. An absent or empty text leaves the set empty, which
                                     // is then the only sign that the line brought no rule of its
                                     // own.
                                     for (const char c : values[row].text)
                                         if (c >= '1' && c <= '6') p.orientations.Include(c - '0');
                                     // Keeps the quantity as it was read, apart from later changes
                                     // to quantity. It is taken from quantity and not from
                                     // originalqty, which may hold another number if the document
                                     // gives both.
                                     p.savedquantity = p.quantity;
                                     return true;
                                 }};
}

// Pre-placed boxes: length is the depth, the three coordinates the corner.
TXMLSectionTable<TXMLFixedBox> MakeFixedBoxes() {
    using Rec = TXMLFixedBox;
    // Coordinates use short attribute names: lcoord="120" ends up in depthcrd. index accepts
    // "auto" as its alternative, but it has no automatic-number rule: without either attribute it
    // is 0, and several boxes can share that 0.
    static constexpr TXMLAttr<Rec> rows[] = {
        Text("productid", "", "", F(productid)),
        Int("containerseqno", "", 0, F(containerseqno)),
        Int("index", "auto", 0, F(index)),
        Num("length", "", 0, F(depth)),
        Num("width", "", 0, F(width)),
        Num("height", "", 0, F(height)),
        Num("lcoord", "", 0, F(depthcrd)),
        Num("wcoord", "", 0, F(widthcrd)),
        Num("hcoord", "", 0, F(heightcrd)),
        Int("orientation", "", 0, F(orientation)),
        Int("rotation", "", 0, F(rotation)),
    };
    return TXMLSectionTable<Rec>{rows, {}, nullptr};
}

TXMLSectionTable<TXMLLoadedContainer> MakeLoadedContainers() {
    using Rec = TXMLLoadedContainer;
    // Mostly results of an earlier calculation, taken over as written: no total is recomputed or
    // compared with the blocks. Older names such as "nofpackages" and "containerseqnr" are
    // alternatives. An absent seqno is 1, but an absent containerseqno of a block or a fixed box
    // is 0, so leaving the number out on both sides does not make them match.
    static constexpr TXMLAttr<Rec> rows[] = {
        Text("loadid", "solutionid", "", F(loadid)),
        Int("stage", "", 1, F(stage)),
        Int("seqno", "containerseqnr", 1, F(seqno)),
        Int("frequency", "", 1, F(frequency)),
        Text("containerid", "", "", F(containerid)),
        Bool("locked", "", false, F(locked)),
        Int("numunits", "nofpackages", 0, F(numunits)),
        Int("numblocks", "nofblocks", 0, F(numblocks)),
        Int("numproducts", "nofdiffpackages", 0, F(numproducts)),
        Int("numfixed", "noffixed", 0, F(numfixed)),
        Num("loadedvolume", "", 0, F(loadedvolume)),
        Num("loadedweight", "", 0, F(loadedweight)),
        Num("loadedvalue", "loadedcost", 0, F(loadedvalue)),
        Int("loadeditems", "", 0, F(loadeditems)),
        Num("volumeutilization", "", 0, F(volumeutilization)),
        Num("weightutilization", "", 0, F(weightutilization)),
        Num("lengthgravitycentreperc", "", 0, F(lengthgravitycentreperc)),
        Num("widthgravitycentreperc", "", 0, F(widthgravitycentreperc)),
        Num("heightgravitycentreperc", "", 0, F(heightgravitycentreperc)),
        Num("axle1weightperc", "", 0, F(axle1weightperc)),
        Num("axle2weightperc", "", 0, F(axle2weightperc)),
        Num("axle3weightperc", "", 0, F(axle3weightperc)),
        Num("maxlength", "", 0, F(maxlength)),
        Num("maxwidth", "", 0, F(maxwidth)),
        Num("maxheight", "", 0, F(maxheight)),
        Num("overalllength", "", 0, F(overalllength)),
        Num("overallwidth", "", 0, F(overallwidth)),
        Num("overallheight", "", 0, F(overallheight)),
        Text("physicalid", "", "", F(physicalid)),
        Text("warningcode", "", "", F(warningcode)),
        Text("cuserstring1", "", "", F(cuserstring1)),
        Text("cuserstring2", "", "", F(cuserstring2)),
        Num("volumetricweight", "", 0, F(volumetricweight)),
        Num("stabilityindex", "", 0, F(stabilityindex)),
    };
    return TXMLSectionTable<Rec>{rows, {}, nullptr};
}

// Blocks; an absent autoid stays -1 (no automatic number).
TXMLSectionTable<TXMLBlock> MakeBlocks() {
    using Rec = TXMLBlock;
    // quantity is not derived from the counts: a block with numdeep 2, numwide 3 and numhigh 4 but
    // no quantity or "numunits" has quantity 0, not 24. -1 stands for an absent configindex or
    // zoneindex, as 0 may be a real index. Here "length" goes to a field of the same name, unlike
    // in the drawing and fixed box tables.
    static constexpr TXMLAttr<Rec> rows[] = {
        Text("loadid", "solutionid", "", F(loadid)),
        Int("stage", "", 1, F(stage)),
        Int("containerseqno", "containerseqnr", 0, F(containerseqno)),
        Int("block", "", 0, F(block)),
        Text("productid", "packageid", "", F(productid)),
        Int("orientationindex", "", 1, F(orientationindex)),
        Int("rotation", "", 0, F(rotation)),
        Int("configindex", "", -1, F(configindex)),
        Int("autoid", "auto", -1, F(autoid)),
        Int("zoneindex", "loadspaceindex", -1, F(zoneindex)),
        Int("numdeep", "", 1, F(numdeep)),
        Int("numwide", "", 1, F(numwide)),
        Int("numhigh", "", 1, F(numhigh)),
        Int("quantity", "numunits", 0, F(quantity)),
        Num("length", "", 0, F(length)),
        Num("width", "", 0, F(width)),
        Num("height", "", 0, F(height)),
        Num("depthcoord", "", 0, F(depthcoord)),
        Num("widthcoord", "", 0, F(widthcoord)),
        Num("heightcoord", "", 0, F(heightcoord)),
        Num("unitlength", "", 0, F(unitlength)),
        Num("unitwidth", "", 0, F(unitwidth)),
        Num("unitheight", "", 0, F(unitheight)),
        Int("layer", "", 0, F(layer)),
        Num("lowestheightcrdleft", "", 0, F(lowestheightcrdleft)),
    };
    return TXMLSectionTable<Rec>{rows, {}, nullptr};
}

TXMLSectionTable<TXMLBrennTypeException> MakeBrennTypeExceptions() {
    using Rec = TXMLBrennTypeException;
    // An absent config becomes "Pallet", while an absent type, plant or pallet stays empty. The
    // quantity is 0 when absent.
    static constexpr TXMLAttr<Rec> rows[] = {
        Text("type", "", "", F(type)),
        Text("plant", "", "", F(plant)),
        Text("pallet", "", "", F(pallet)),
        Text("config", "", "Pallet", F(config)),
        Int("quantity", "", 0, F(quantity)),
    };
    return TXMLSectionTable<Rec>{rows, {}, nullptr};
}

TXMLSectionTable<TXMLBrennMaterialException> MakeBrennMaterialExceptions() {
    using Rec = TXMLBrennMaterialException;
    // Same shape as the type exceptions with material as the key. The rows are written out again
    // because the accessors belong to a different record type; a changed default has to be made in
    // both tables.
    static constexpr TXMLAttr<Rec> rows[] = {
        Text("material", "", "", F(material)),
        Text("plant", "", "", F(plant)),
        Text("pallet", "", "", F(pallet)),
        Text("config", "", "Pallet", F(config)),
        Int("quantity", "", 0, F(quantity)),
    };
    return TXMLSectionTable<Rec>{rows, {}, nullptr};
}

TXMLSectionTable<TXMLBrennRouteException> MakeBrennRouteExceptions() {
    using Rec = TXMLBrennRouteException;
    // The route id is the whole record; the presence of the element carries the information.
    static constexpr TXMLAttr<Rec> rows[] = {
        Text("routeid", "", "", F(routeid)),
    };
    return TXMLSectionTable<Rec>{rows, {}, nullptr};
}

#undef F
#undef NOFIELD

}  // namespace

// One specialisation per record type, chosen by the template argument. The generation plays no
// part, since alternative names cover both vocabularies. A new record type needs a Make function
// and a specialisation here.
template <>
const TXMLSectionTable<TXMLParameters>& XMLTable() noexcept {
    // Built once at the first call and shared from then on, also between threads. The functions
    // are noexcept, so an exception during this first build would end the program.
    static const TXMLSectionTable<TXMLParameters> table = MakeParameters();
    return table;
}
template <>
const TXMLSectionTable<TXMLSettings>& XMLTable() noexcept {
    static const TXMLSectionTable<TXMLSettings> table = MakeSettings();
    return table;
}
template <>
const TXMLSectionTable<TXMLContainer>& XMLTable() noexcept {
    static const TXMLSectionTable<TXMLContainer> table = MakeContainers();
    return table;
}
template <>
const TXMLSectionTable<TXMLAxle>& XMLTable() noexcept {
    static const TXMLSectionTable<TXMLAxle> table = MakeAxles();
    return table;
}
template <>
const TXMLSectionTable<TXMLCDraw>& XMLTable() noexcept {
    static const TXMLSectionTable<TXMLCDraw> table = MakeCDraws();
    return table;
}
// The table is found by record type and not by section, so ceiling and floor points necessarily
// read the same attributes. Different rows for one of them would need a record type of its own.
template <>
const TXMLSectionTable<TXMLCeilingFloor>& XMLTable() noexcept {
    static const TXMLSectionTable<TXMLCeilingFloor> table = MakeCeilingFloor();
    return table;
}
template <>
const TXMLSectionTable<TXMLLostSpace>& XMLTable() noexcept {
    static const TXMLSectionTable<TXMLLostSpace> table = MakeLostSpaces();
    return table;
}
template <>
const TXMLSectionTable<TXMLZone>& XMLTable() noexcept {
    static const TXMLSectionTable<TXMLZone> table = MakeZones();
    return table;
}
template <>
const TXMLSectionTable<TXMLProduct>& XMLTable() noexcept {
    static const TXMLSectionTable<TXMLProduct> table = MakeProducts();
    return table;
}
template <>
const TXMLSectionTable<TXMLConfig>& XMLTable() noexcept {
    static const TXMLSectionTable<TXMLConfig> table = MakeConfigs();
    return table;
}
template <>
const TXMLSectionTable<TXMLOrientation>& XMLTable() noexcept {
    static const TXMLSectionTable<TXMLOrientation> table = MakeOrientations();
    return table;
}
template <>
const TXMLSectionTable<TXMLPDraw>& XMLTable() noexcept {
    static const TXMLSectionTable<TXMLPDraw> table = MakePDraws();
    return table;
}
template <>
const TXMLSectionTable<TXMLItem>& XMLTable() noexcept {
    static const TXMLSectionTable<TXMLItem> table = MakeItems();
    return table;
}
template <>
const TXMLSectionTable<TXMLProductModel>& XMLTable() noexcept {
    static const TXMLSectionTable<TXMLProductModel> table = MakeProductModels();
    return table;
}
template <>
const TXMLSectionTable<TXMLCustomer>& XMLTable() noexcept {
    static const TXMLSectionTable<TXMLCustomer> table = MakeCustomers();
    return table;
}
// Combine codes and stack codes come from the same template but are separate record types, so each
// has its own table object; a row added to MakeSeqCodes appears in both.
template <>
const TXMLSectionTable<TXMLCombiCode>& XMLTable() noexcept {
    static const TXMLSectionTable<TXMLCombiCode> table = MakeSeqCodes<TXMLCombiCode>();
    return table;
}
template <>
const TXMLSectionTable<TXMLCombination>& XMLTable() noexcept {
    static const TXMLSectionTable<TXMLCombination> table = MakeCombinations();
    return table;
}
template <>
const TXMLSectionTable<TXMLStackCode>& XMLTable() noexcept {
    static const TXMLSectionTable<TXMLStackCode> table = MakeSeqCodes<TXMLStackCode>();
    return table;
}
template <>
const TXMLSectionTable<TXMLStacking>& XMLTable() noexcept {
    static const TXMLSectionTable<TXMLStacking> table = MakeStackRules();
    return table;
}
template <>
const TXMLSectionTable<TXMLLoad>& XMLTable() noexcept {
    static const TXMLSectionTable<TXMLLoad> table = MakeLoads();
    return table;
}
template <>
const TXMLSectionTable<TXMLStage>& XMLTable() noexcept {
    static const TXMLSectionTable<TXMLStage> table = MakeStages();
    return table;
}
template <>
const TXMLSectionTable<TXMLCtL>& XMLTable() noexcept {
    static const TXMLSectionTable<TXMLCtL> table = MakeContainersToLoad();
    return table;
}
template <>
const TXMLSectionTable<TXMLPtL>& XMLTable() noexcept {
    static const TXMLSectionTable<TXMLPtL> table = MakeProductsToLoad();
    return table;
}
template <>
const TXMLSectionTable<TXMLFixedBox>& XMLTable() noexcept {
    static const TXMLSectionTable<TXMLFixedBox> table = MakeFixedBoxes();
    return table;
}
template <>
const TXMLSectionTable<TXMLLoadedContainer>& XMLTable() noexcept {
    static const TXMLSectionTable<TXMLLoadedContainer> table = MakeLoadedContainers();
    return table;
}
template <>
const TXMLSectionTable<TXMLBlock>& XMLTable() noexcept {
    static const TXMLSectionTable<TXMLBlock> table = MakeBlocks();
    return table;
}
// The three exception types have tables but no row in kSectionNames: their element names do not
// come from the section vocabulary and do not vary with the generation.
template <>
const TXMLSectionTable<TXMLBrennTypeException>& XMLTable() noexcept {
    static const TXMLSectionTable<TXMLBrennTypeException> table = MakeBrennTypeExceptions();
    return table;
}
template <>
const TXMLSectionTable<TXMLBrennMaterialException>& XMLTable() noexcept {
    static const TXMLSectionTable<TXMLBrennMaterialException> table = MakeBrennMaterialExceptions();
    return table;
}
template <>
const TXMLSectionTable<TXMLBrennRouteException>& XMLTable() noexcept {
    static const TXMLSectionTable<TXMLBrennRouteException> table = MakeBrennRouteExceptions();
    return table;
}

std::span<const TXMLPlantPalletElement> XMLPlantPalletElements() noexcept {
    using Rec = TXMLBrennPlantPallet;
    // Has to be static, because the function returns a span that refers to the array without
    // owning it. Each entry ties an element name and a code to the text member that receives the
    // value. The code is the element name without its "BrennBrenn" prefix, so the two have to be
    // changed together. The member numbers do not follow the codes in ascending order: palletCode2
    // goes with 75000043 and palletCode3 with 75000039, so sorting the rows or renumbering the
    // members by code would mix up the pallets.
    static constexpr TXMLPlantPalletElement rows[] = {
        {"BrennBrenn75000038", "75000038", +[](Rec& r) -> std::string& { return r.palletCode1; }},
        {"BrennBrenn75000043", "75000043", +[](Rec& r) -> std::string& { return r.palletCode2; }},
        {"BrennBrenn75000039", "75000039", +[](Rec& r) -> std::string& { return r.palletCode3; }},
        {"BrennBrenn75000860", "75000860", +[](Rec& r) -> std::string& { return r.palletCode4; }},
        {"BrennBrenn75001479", "75001479", +[](Rec& r) -> std::string& { return r.palletCode5; }},
        {"BrennBrenn75001490", "75001490", +[](Rec& r) -> std::string& { return r.palletCode6; }},
    };
    return rows;
}

}  // namespace trv
