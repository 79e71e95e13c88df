/*
 * Turns JSON values into typed record fields: one set of functions reads a single value as an
 * integer, a count, a number, a boolean or a text, and a set of tables says which key fills which
 * field, with its default and rules. A table pairs the rows read by key with derived rows and an
 * optional finishing function, which gets the record and the row values and works out what no key
 * gives. JsonTable hands out the table of a record type, built on the first call and shared
 * afterwards; three types borrow their XML table instead. Row order matters where several rows
 * write one field, since a later row can depend on what an earlier one left there.
 */
#include "formats/json_vocabulary.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>

#include "foundation/format.hpp"
#include "foundation/payload.hpp"
#include "foundation/text.hpp"

namespace trv {

// ---- Value syntax ---------------------------------------------------------------------------

namespace {

// Compares the character itself instead of calling std::isdigit, so the locale plays no part and a
// char with a negative value is no special case.
bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// Digits with an optional sign, nothing else, within 32 bits.
bool WholeNumber(std::string_view s, bool plusAllowed, int32_t& out) noexcept {
    // std::from_chars takes a leading "-" but no "+", so a permitted plus has to go first. When
    // plusAllowed is false the "+" stays and fails the digit check below.
    if (!s.empty() && s.front() == '+' && plusAllowed) s.remove_prefix(1);
    if (s.empty()) return false;
    // Skips the minus sign for the digit check but leaves it in s for the conversion. A lone "-"
    // ends here, and a lone "+" already became empty above.
    const size_t first = s.front() == '-' ? 1 : 0;
    if (first == s.size()) return false;
    // Demands digits to the very end, so a number that is whole in value but not in form is
    // refused: "7" passes, "7.0" and "7e2" do not.
    for (size_t i = first; i < s.size(); ++i)
        if (!IsDigit(s[i])) return false;
    // Converts through 64 bits so that the 32-bit limits can be tested on the true value:
    // 3000000000 converts and then fails the range test, while a text of 20 nines already fails in
    // from_chars.
    int64_t v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;  // beyond 64 bits too
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
    // Written only once every test has passed, so a caller's preset value survives a refusal.
    out = static_cast<int32_t>(v);
    return true;
}

// A decimal number with "." and an optional exponent; no "nan", "inf" or hexadecimal forms.
bool DecimalText(std::string_view s, double& out) noexcept {
    // from_chars refuses a leading "+", so it is removed before the form is checked.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    // The first character after the sign has to be a digit or a point. That keeps out "inf" and
    // "nan", which from_chars would otherwise accept, and it refuses an empty text or a lone sign.
    // "-.5" passes: lead is 1 and s[1] is the point.
    const size_t lead = !s.empty() && s.front() == '-' ? 1 : 0;
    if (s.size() <= lead || !(IsDigit(s[lead]) || s[lead] == '.')) return false;
    // Limits the characters only, not their order; "1-2" or "1.2.3" gets through here and is
    // stopped after the conversion.
    for (const char c : s)
        if (!(IsDigit(c) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return false;
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // Requires the whole text to be used up: for "1-2" from_chars stops behind the "1", so r.ptr
    // falls short of the end. A value such as "1e400" comes back as out of range and is refused as
    // well.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

}  // namespace

// Reads from the literal text and not from the stored double, so the form counts: 12 is accepted,
// while 12.0 and 1.2e1 are refused. Null, arrays, objects and the empty handle give false and
// leave out untouched.
bool JsonIntValue(TJsonValue v, int32_t& out) noexcept {
    if (!v) return false;
    switch (v.Kind()) {
        // JSON grammar has no leading plus, so a number literal is held to that. A string is
        // freer: "+5" reads as 5.
        case TJsonKind::jkNumber: return WholeNumber(v.Text(), false, out);
        case TJsonKind::jkString: return WholeNumber(v.Text(), true, out);
        case TJsonKind::jkTrue: out = 1; return true;
        case TJsonKind::jkFalse: out = 0; return true;
        default: return false;
    }
}

// Differs from JsonIntValue in passing the text of numbers and strings alike to TryParseCount,
// which decides what forms count; here only booleans get a fixed value. Null, arrays, objects and
// the empty handle are refused before any parsing.
bool JsonCountValue(TJsonValue v, int32_t& out) noexcept {
    if (!v) return false;
    switch (v.Kind()) {
        case TJsonKind::jkNumber:
        case TJsonKind::jkString: return TryParseCount(v.Text(), out);
        case TJsonKind::jkTrue: out = 1; return true;
        case TJsonKind::jkFalse: out = 0; return true;
        default: return false;
    }
}

// Takes a number's stored value directly, whereas a string has to pass DecimalText first, so "2.5"
// and 2.5 give the same result. Null is a refusal and not 0, which lets a caller tell it from a
// number.
bool JsonNumberValue(TJsonValue v, double& out) noexcept {
    if (!v) return false;
    switch (v.Kind()) {
        // A literal past a double's range is no number of its kind, as the same text in a string is not.
        case TJsonKind::jkNumber:
            // The document holds plus or minus HUGE_VAL for a literal such as 1e400. Without this
            // test the infinity would reach the field and every sum or volume made from it.
            if (!std::isfinite(v.Number())) return false;
            out = v.Number();
            return true;
        case TJsonKind::jkString: return DecimalText(v.Text(), out);
        case TJsonKind::jkTrue: out = 1; return true;
        case TJsonKind::jkFalse: out = 0; return true;
        default: return false;
    }
}

// Accepts more spellings than the JSON type: booleans, numbers, the two words, and numbers written
// as strings. Null, arrays and objects are refused, so a null does not read as false.
bool JsonBoolValue(TJsonValue v, bool& out) noexcept {
    if (!v) return false;
    switch (v.Kind()) {
        case TJsonKind::jkTrue: out = true; return true;
        case TJsonKind::jkFalse: out = false; return true;
        // Any value other than zero counts as true, including 0.5 and -1; 0 and 0.0 count as
        // false.
        case TJsonKind::jkNumber: out = v.Number() != 0; return true;
        case TJsonKind::jkString: {
            const std::string_view s = v.Text();
            // The words are tried before the number form, because DecimalText would refuse both of
            // them.
            if (SameText(s, "true")) {
                out = true;
                return true;
            }
            if (SameText(s, "false")) {
                out = false;
                return true;
            }
            double d = 0;
            // Reached by strings that are neither word: "1" gives true and "0.0" false, while
            // "yes" or an empty string is refused and leaves out as it was.
            if (!DecimalText(s, d)) return false;
            out = d != 0;
            return true;
        }
        default: return false;
    }
}

// Hands out a view and copies nothing: for strings and numbers it points into the document's text,
// so it must not outlive the document, nor be held across changes to it. Arrays and objects have
// no text form here and give false.
bool JsonTextValue(TJsonValue v, std::string_view& out) noexcept {
    if (!v) return false;
    switch (v.Kind()) {
        case TJsonKind::jkString:
        // Gives the literal as the document keeps it, so 7.10 arrives as "7.10" and does not lose
        // its last digit through a double.
        case TJsonKind::jkNumber: out = v.Text(); return true;
        // Views of string literals, which live for the whole run and do not depend on the
        // document.
        case TJsonKind::jkTrue: out = "true"; return true;
        case TJsonKind::jkFalse: out = "false"; return true;
        // Null succeeds with an empty text, unlike in the integer, count, number and boolean
        // readers, where it is a refusal. A text field can therefore be emptied on purpose with
        // null.
        case TJsonKind::jkNull: out = {}; return true;
        default: return false;
    }
}

// ---- Tables ---------------------------------------------------------------------------------

namespace {

using enum TXMLKind;
using enum TXMLWhen;
using enum TXMLRule;

constexpr double kNoLimit = 9999999;  // the documents' "no limit" for sizes and weights

// The common base of the row builders below. It sets the key, the second key, the kind and the
// field; everything else keeps the initial value TXMLAttr gives it until a builder, WithRule or
// ReadWhen changes it. An empty alt stands for no second key. Being constexpr, it lets whole
// tables be made at compile time.
template <class T>
constexpr TXMLAttr<T> Row(std::string_view name, std::string_view alt, TXMLKind kind, TXMLField<T> f) {
    TXMLAttr<T> a;
    a.name = name;
    a.alt = alt;
    a.kind = kind;
    a.field = f;
    return a;
}
// Integer rows store their default in defNumber, the same member number rows use; the kind tells
// the two apart.
template <class T>
constexpr TXMLAttr<T> Int(std::string_view name, std::string_view alt, int32_t def, TXMLField<T> f) {
    TXMLAttr<T> a = Row(name, alt, xkInteger, f);
    a.defNumber = def;
    return a;
}
template <class T>
constexpr TXMLAttr<T> Num(std::string_view name, std::string_view alt, double def, TXMLField<T> f) {
    TXMLAttr<T> a = Row(name, alt, xkNumber, f);
    a.defNumber = def;
    return a;
}
template <class T>
constexpr TXMLAttr<T> Bool(std::string_view name, std::string_view alt, bool def, TXMLField<T> f) {
    TXMLAttr<T> a = Row(name, alt, xkBoolean, f);
    a.defBoolean = def;
    return a;
}
// The default has to be text that lives as long as the table. The rows are constant objects of
// static storage and cannot own heap memory, so literals are what to pass here.
template <class T>
constexpr TXMLAttr<T> Text(std::string_view name, std::string_view alt, std::string_view def, TXMLField<T> f) {
    TXMLAttr<T> a = Row(name, alt, xkText, f);
    a.defText = def;
    return a;
}
// Names another row of the same table as the source of this row's default, by that row's main key.
// For instance "numunitsmax" names "numunits". In the uses below the named row stands earlier in
// the table than the one that refers to it; keep to that order when adding another.
template <class T>
constexpr TXMLAttr<T> From(TXMLAttr<T> a, std::string_view row) {
    a.defFrom = row;
    return a;
}
// A row for a field that no key of its own fills: it has neither second key nor default. Such rows
// go into the second part of a section table, apart from the rows that are read, and a finishing
// function supplies the value.
template <class T>
constexpr TXMLAttr<T> Derived(std::string_view name, TXMLKind kind, TXMLField<T> f) {
    return Row(name, {}, kind, f);
}

// Turns a main key into its position, which is also the position of its value in the span a
// finishing function receives. Looking the row up by name means rows can be inserted or moved
// without counting them again. Second keys are not searched.
template <class T>
constexpr size_t RowOf(std::span<const TXMLAttr<T>> rows, std::string_view name) {
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].name == name) return i;
    // The calls below initialise constexpr variables, where a throw is not allowed. A renamed or
    // misspelled row therefore stops the build and cannot pick a wrong value at run time.
    throw "no such row";
}

// Makes an accessor for a member of Rec, so each function that uses it has to declare that alias
// first. The lambda captures nothing, and the "+" turns it into a plain function pointer whose
// return type carries the type of the member. The reference result makes the member writable, and
// a nested path such as flexiDims.maxheight works as well as a direct member.
#define F(m) TXMLField<Rec>(+[](Rec& o) -> auto& { return o.m; })
// For a row whose value is read but stored in no member. The value is still in the span given to
// the finishing function, or is there for the reader to use.
#define NOFIELD TXMLField<Rec>()

// The pattern of the functions below: a constant array of rows, then a section table made of the
// rows, the derived rows and the finishing function. The empty braces and nullptr say that
// parameters have nothing to derive or to finish.
TXMLSectionTable<TXMLParameters> MakeParameters() {
    using Rec = TXMLParameters;
    // Static storage keeps the rows alive after the function has returned, and constexpr makes a
    // mistake in a row show up when building. The same holds for the arrays in the other tables.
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
    return TXMLSectionTable<Rec>{rows, {}, nullptr};
}

// Settings need no finishing: what one row owes to another is said in the rows, through From for
// "maxsupportheightdiffattop" and through a shared second key elsewhere.
TXMLSectionTable<TXMLSettings> MakeSettings() {
    using Rec = TXMLSettings;
    // "maxreach" is the main key of one row and the second key of "maxblocklengthinloadplans", so
    // one entry in a document can serve both fields; renaming it touches both. Two rows turn a
    // given 0 into their default: "minutildiffboxtarget" 0 becomes 70, and "maxwidthgap" 0 becomes
    // kNoLimit. Length, width and height margins each accept an older-style "package" key beside
    // the "unit" one.
    static constexpr TXMLAttr<Rec> rows[] = {
        Text("settingsid", "", "", F(settingsid)),
        Text("action", "", "", F(action)).WithRule(xrLowerCase),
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
        Int("maxnumpospercontainer", "", 0, F(maxnumpospercontainer)),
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
        Int("maxnumblocksperlc", "", 999999, F(maxnumblocksperlc)),
        Int("rollloadingrule", "", 0, F(rollloadingrule)),
        Num("absmaxunitoverhang", "", kNoLimit, F(absmaxunitoverhang)),
        Num("absmaxunitunderhangontop", "", kNoLimit, F(absmaxunitunderhangontop)),
        Bool("onesetpercontainer", "", false, F(onesetpercontainer)),
        Num("maxblocklengthinloadplans", "maxreach", kNoLimit, F(maxblocklengthinloadplans)),
        Bool("pinwheelspreferred", "", false, F(pinwheelspreferred)),
        Bool("pinwheelsnotallowed", "", false, F(pinwheelsnotallowed)),
        Bool("braceunitsatback", "", false, F(braceunitsatback)),
        Bool("combinesamecodeonly", "", false, F(combinesamecodeonly)),
        Num("maxpalletoverhang", "", kNoLimit, F(maxpalletoverhang)),
        Num("defaultclampspace", "", 8, F(defaultclampspace)),
        // Fractions of a gap are kept, as XML jobs keep them.
        Num("minwidthgap", "", 0, F(minwidthgap)),
        Num("maxwidthgap", "", kNoLimit, F(maxwidthgap)).WithRule(xrZeroBecomes, 0, kNoLimit),
        Num("minlengthgap", "", 0, F(minlengthgap)),
        Num("maxlengthgap", "", kNoLimit, F(maxlengthgap)),
    };
    return TXMLSectionTable<Rec>{rows, {}, nullptr};
}

bool IsTube(std::string_view type) { return SameText(type, "tube"); }

// Keys are flat although the record is not: the minimum and maximum sizes go into flexiDims and
// the layer and overhang rows into pallet. A document writes "maxheight" beside "height", with no
// nested object for either group.
TXMLSectionTable<TXMLContainer> MakeContainers() {
    using Rec = TXMLContainer;
    // "type" has to stay behind "containertype": both write the same field, and "type" with its
    // default "Rectangular" counts only while that field is still empty. Door sizes below 1 become
    // kNoLimit, so a door height given as 0 ends as 9999999 and does not shut the container. The
    // finishing function depends on the final containertype.
    static constexpr TXMLAttr<Rec> rows[] = {
        Text("containerid", "", "", F(containerid)),
        Text("action", "", "", F(action)).WithRule(xrLowerCase),
        Bool("bottomtotoploading", "bottomtotop", false, F(bottomtotoploading)),
        Text("color", "", "#FF0000", F(color)),
        Text("containertype", "", "", F(containertype)),
        Text("type", "", "Rectangular", F(containertype)).ReadWhen(xwFieldEmpty).WithRule(xrPalletCase),
        Text("dblengthunit", "", "", F(dblengthunit)),
        Text("dbvolumeunit", "", "", F(dbvolumeunit)),
        Text("dbweightunit", "", "", F(dbweightunit)),
        Int("defaultnum", "", 999999, F(defaultnum)),
        Num("depth", "", 0, F(depth)),
        Num("doorheight", "", kNoLimit, F(doorheight)).WithRule(xrBelowBecomes, 1, kNoLimit),
        Num("doorlength", "", kNoLimit, F(doorlength)).WithRule(xrBelowBecomes, 1, kNoLimit),
        Num("doorwidth", "", kNoLimit, F(doorwidth)).WithRule(xrBelowBecomes, 1, kNoLimit),
        Bool("flexibledims", "", false, F(flexiDims.flexibledims)),
        Num("maxheight", "", kNoLimit, F(flexiDims.maxheight)),
        Num("maxlength", "", kNoLimit, F(flexiDims.maxlength)),
        Num("maxwidth", "", kNoLimit, F(flexiDims.maxwidth)),
        Num("minheight", "", 0, F(flexiDims.minheight)),
        Num("minlength", "", 0, F(flexiDims.minlength)),
        Num("minwidth", "", 0, F(flexiDims.minwidth)),
        Num("flexzonevariationfactor", "", 0, F(flexzonevariationfactor)),
        Bool("hardminfillpercentage", "", false, F(hardminfillpercentage)),
        Num("height", "", 0, F(height)),
        Bool("irregularinfrontview", "", false, F(irregularinfrontview)),
        Num("maxbulkheadaligndiff", "maxbracingdistance", 0, F(maxbulkheadaligndiff)),
        Num("maxtotalcost", "", 9999999999.0, F(maxtotalcost)),
        Num("maxweight", "", kNoLimit, F(maxweight)),
        Num("minfillpercentage", "", 0, F(minfillpercentage)),
        Num("minfrontaxleweightperc", "userfloat1", 0, F(minfrontaxleweightperc)),
        Num("minvolumetoload", "", 0, F(minvolumetoload)),
        Num("maxvolumetoload", "", 0, F(maxvolumetoload)),
        Num("minweighttoload", "", 0, F(minweighttoload)),
        Text("nextstagestackcode", "", "", F(nextstagestackcode)),
        Num("outsideextraheight", "", 0, F(outsideextraheight)),
        Num("outsideheight", "", 0, F(outsideheight)),
        Num("outsidelength", "", 0, F(outsidelength)),
        Num("outsidewidth", "", 0, F(outsidewidth)),
        Bool("centerload", "", false, F(pallet.centerload)),
        Bool("fliplayers", "", false, F(pallet.fliplayers)),
        Bool("fulllayersonly", "", false, F(pallet.fulllayersonly)),
        Bool("loadinlayers", "", false, F(pallet.loadinlayers)),
        Text("palletloadingmode", "", "Manual", F(pallet.palletloadingmode)),
        Num("maxLayerHeightCoordFactor", "", 1, F(pallet.maxLayerHeightCoordFactor)),
        Num("maxlayerheightdiff", "", kNoLimit, F(pallet.maxlayerheightdiff)),
        Num("maxlayerheightdiffattop", "", kNoLimit, F(pallet.maxlayerheightdiffattop)),
        Num("maxlengthoverhang", "", 0, F(pallet.maxlengthoverhang)),
        Num("palletmaxspreadgap", "", kNoLimit, F(pallet.palletmaxspreadgap)),
        Num("maxwidthoverhang", "", 0, F(pallet.maxwidthoverhang)),
        Num("palletminbridgingsupport", "", 0, F(pallet.palletminbridgingsupport)),
        Num("minutilforlayers", "", 0, F(pallet.minutilforlayers)),
        Bool("mixedlayers", "", false, F(pallet.mixedlayers)),
        Bool("palletsequenceonlyfordepalletizing", "", false, F(pallet.palletsequenceonlyfordepalletizing)),
        Bool("spreadblocks", "", false, F(pallet.spreadblocks)),
        Bool("palletstackingwithinlayersok", "", false, F(pallet.palletstackingwithinlayersok)),
        Bool("partialloadonfloor", "loadbottomfirst", false, F(partialloadonfloor)),
        Text("pckmatchingcode", "", "", F(pckmatchingcode)),
        Num("robotmaxrelativeheightcoord", "", kNoLimit, F(robotmaxrelativeheightcoord)),
        Text("scac", "", "", F(scac)),
        Text("settingsid", "", "Default", F(settingsid)),
        Num("shippingcost", "", 1, F(shippingcost)),
        Bool("showcentergravity", "", false, F(showcentergravity)),
        Num("tareweight", "", 0, F(tareweight)),
        Num("topspace", "", 0, F(topspace)),
        Bool("treatblankasmatchingcode", "", false, F(treatblankasmatchingcode)),
        Bool("useonlyifrequired", "", false, F(useonlyifrequired)),
        Bool("preferred", "", false, F(preferred)),
        Num("volumecapperc", "", 100, F(volumecapperc)),
        Num("volumecapperciffinal", "", 100, F(volumecapperciffinal)),
        Num("width", "", 0, F(width)),
    };
    // Both values follow from the type and the sizes above. They are listed apart because the
    // document has no key for them.
    static constexpr TXMLAttr<Rec> derived[] = {
        Derived("volume", xkNumber, F(volume)),
        Derived("typeindex", xkInteger, F(typeindex)),
    };
    // Runs on the filled record, since the formula needs the type and the sizes. With depth 4 and
    // height 10 a tube gets 10 x pi x 2 x 2, about 125.7, and its width plays no part; any other
    // type with width 5 gets 4 x 5 x 10 = 200.
    return TXMLSectionTable<Rec>{rows, derived, [](Rec& c, std::span<const TXMLValue>) {
                                     // A tube is a cylinder whose diameter is the depth.
                                     if (IsTube(c.containertype))
                                         c.volume = c.height * std::numbers::pi * (c.depth / 2) * (c.depth / 2);
                                     else
                                         c.volume = c.depth * c.width * c.height;
                                     // Set as the XML reader does, so that JSON trucks get their
                                     // loading metres in results.
                                     c.typeindex = ContainerTypeCode(c.containertype);
                                     // No container is turned down here: one without sizes passes
                                     // with a volume of 0, as its depth, width and height default
                                     // to 0.
                                     return true;
                                 }};
}

// The record calls the first dimension depth, while the document calls it "length" and takes
// "depth" as the second key.
TXMLSectionTable<TXMLLostSpace> MakeLostSpaces() {
    using Rec = TXMLLostSpace;
    // Position and size default to 0, so an entry that gives no measurements is a space of no
    // extent at the origin.
    static constexpr TXMLAttr<Rec> rows[] = {
        Text("containerid", "", "", F(containerid)),
        Bool("nostacking", "", false, F(nostacking)),
        Num("depthcrd", "", 0, F(depthcrd)),
        Num("widthcrd", "", 0, F(widthcrd)),
        Num("heightcrd", "", 0, F(heightcrd)),
        Num("length", "depth", 0, F(depth)),
        Num("width", "", 0, F(width)),
        Num("height", "", 0, F(height)),
    };
    return TXMLSectionTable<Rec>{rows, {}, nullptr};
}

// Zones; the renumbering of sequence 999 needs the zones before, so the reader does it.
TXMLSectionTable<TXMLZone> MakeZones() {
    using Rec = TXMLZone;
    // Unlike in the lost spaces, the key "depth" is the only one for that size; "length" is not
    // read here. The weight, unit and stack limits default to very large numbers, so leaving them
    // out restricts nothing, whereas "maxnumproducts" defaults to 0.
    static constexpr TXMLAttr<Rec> rows[] = {
        Text("containerid", "", "", F(containerid)),
        Int("sequence", "", 0, F(sequence)),
        Text("description", "", "", F(description)),
        Int("loadstart", "", 1, F(loadstart)),
        Num("weightlimit", "", kNoLimit, F(weightlimit)),
        Text("pckmatchingcode", "prdmatchingcode", "", F(pckmatchingcode)),
        Int("maxnumproducts", "", 0, F(maxnumproducts)),
        Int("maxnumunits", "", 999999, F(maxnumunits)),
        Bool("flexible", "", false, F(flexible)),
        Int("maxstacknum", "", 999999, F(maxstacknum)),
        Num("depthcrd", "", 0, F(depthcrd)),
        Num("widthcrd", "", 0, F(widthcrd)),
        Num("heightcrd", "", 0, F(heightcrd)),
        Num("depth", "", 0, F(depth)),
        Num("width", "", 0, F(width)),
        Num("height", "", 0, F(height)),
    };
    return TXMLSectionTable<Rec>{rows, {}, nullptr};
}

// Codes and their pairs come from separate tables: this one lists single codes with a number, and
// MakeCombinations lists two codes per row.
TXMLSectionTable<TXMLCombiCode> MakeCombiCodes() {
    using Rec = TXMLCombiCode;
    // Numbers below 1 are lifted to 1, so 0 and -3 both end as 1, the same as when the key is left
    // out.
    static constexpr TXMLAttr<Rec> rows[] = {
        Int("seq", "", 1, F(seq)).WithRule(xrBelowBecomes, 1, 1),
        Text("code", "", "", F(code)),
    };
    return TXMLSectionTable<Rec>{rows, {}, nullptr};
}

// Both codes default to empty text, and no rule here demands that either be present or appear in
// the list of codes.
TXMLSectionTable<TXMLCombination> MakeCombinations() {
    using Rec = TXMLCombination;
    static constexpr TXMLAttr<Rec> rows[] = {
        Text("firstcode", "", "", F(firstcode)),
        Text("secondcode", "", "", F(secondcode)),
    };
    return TXMLSectionTable<Rec>{rows, {}, nullptr};
}

TXMLSectionTable<TXMLStackCode> MakeStackCodes() {
    using Rec = TXMLStackCode;
    // The default of -1 tells a left-out number from a given 0. There is no lower bound as in the
    // combination codes, so negative numbers stay as they are.
    static constexpr TXMLAttr<Rec> rows[] = {
        Int("seq", "", -1, F(seq)),
        Text("code", "", "", F(code)),
    };
    return TXMLSectionTable<Rec>{rows, {}, nullptr};
}

// The two keys are not interchangeable: each row names which code lies on top and which lies
// below, so a pair allowed both ways takes two rows.
TXMLSectionTable<TXMLStacking> MakeStackMatrix() {
    using Rec = TXMLStacking;
    static constexpr TXMLAttr<Rec> rows[] = {
        Text("topcode", "", "", F(topcode)),
        Text("bottomcode", "", "", F(bottomcode)),
    };
    return TXMLSectionTable<Rec>{rows, {}, nullptr};
}

// Products. The derived orientations of "orientations" go to a list of their own, so the reader
// makes them from this row's value.
TXMLSectionTable<TXMLProduct> MakeProducts() {
    using Rec = TXMLProduct;
    // Several keys feed more than one row. "prdtype" is the main key of the type and the second
    // key of "category", and "minimumpaddingspace" can fill the length, width and height paddings
    // together. The member attribute4 is filled from "attribute5", so follow the field and not the
    // key when searching. Length, width, height and weight default to 1, which gives a product
    // without sizes a volume of 1 and not 0. "orientations" has no field.
    static constexpr TXMLAttr<Rec> rows[] = {
        Text("productid", "packageid", "", F(productid)),
        Text("action", "", "", F(action)).WithRule(xrLowerCase),
        Text("attribute1", "", "", F(attribute1)),
        Text("attribute2", "superbrand", "", F(attribute2)),
        Text("attribute3", "", "", F(attribute3)),
        Text("attribute5", "warehouse", "   ", F(attribute4)),
        Num("backdepth", "", 0, F(backdepth)),
        Int("bundlequantity", "", 1, F(bundlequantity)),
        Text("category", "prdtype", "", F(category)),
        Text("cntnrmatchingcode", "", "", F(cntnrmatchingcode)),
        Text("color", "colour", "255", F(color)),
        Text("combinecode", "", "", F(combinecode)),
        Num("compressionlength", "", 0, F(compressionlength)),
        Num("compressionwidth", "", 0, F(compressionwidth)),
        Num("compressionheight", "", 0, F(compressionheight)),
        Bool("configunitisperc", "", false, F(configunitisperc)),
        Num("cost", "", 1, F(cost)),
        Text("dblengthunit", "", "", F(dblengthunit)),
        Text("dbvolumeunit", "", "", F(dbvolumeunit)),
        Text("dbweightunit", "", "", F(dbweightunit)),
        Int("defaultbatch", "defaultBatch", -1, F(defaultbatch)),
        Int("defaultgroup", "", -1, F(defaultgroup)),
        Bool("deletewithload", "deletewithsolution", false, F(deletewithload)),
        Text("description", "", "", F(description)),
        Text("displaystring", "", "", F(displaystring)),
        Bool("drawaspallet", "", false, F(drawaspallet)),
        Num("foundationheight", "", 0, F(foundationheight)),
        Num("handlingedge", "", 0, F(handlingedge)),
        Num("height", "", 1, F(height)),
        Num("heightextrapadding", "minimumpaddingspace", 0, F(heightextrapadding)),
        Bool("itemsareset", "", false, F(itemsareset)),
        Num("length", "", 1, F(length)),
        Num("lengthextrapadding", "minimumpaddingspace", 0, F(lengthextrapadding)),
        Bool("loadableinownbox", "loadseparately", false, F(loadableinownbox)),
        Bool("loadonoutside", "", false, F(loadonoutside)),
        Text("masterid", "", "", F(masterid)),
        Int("maxnumpercontainer", "", 0, F(maxnumpercontainer)),
        Num("minimumsupportfactor", "", 0, F(minimumsupportfactor)),
        Num("netweight", "", 1, F(netweight)),
        Bool("neverindoorway", "", false, F(neverindoorway)),
        Bool("nooverhangontop", "nostickingout", false, F(nooverhangontop)),
        Int("numitems", "nofitems", 1, F(numitems)),
        Int("numlayers", "", 0, F(numlayers)),
        Bool("turnable", "", true, F(turnable)),
        Bool("mustturn", "", false, F(mustturn)),
        Bool("flatok", "", true, F(flatok)),
        Bool("sideupok", "onsideok", true, F(sideupok)),
        Bool("endupok", "onendok", true, F(endupok)),
        Bool("upsidedown", "", true, F(upsidedown)),
        Bool("onright", "", true, F(onright)),
        Bool("onfront", "", true, F(onfront)),
        Bool("bottomonly", "", false, F(bottomonly)),
        Bool("toponly", "", false, F(toponly)),
        Int("maxstack", "maxinlayer", 999999, F(maxstack)),
        Num("maxsupportedweight", "maxsupportweight", kNoLimit, F(maxsupportedweight)),
        Int("stackindex", "", -1, F(stackindex)),
        Text("pallet", "", "", F(pallet)),
        Bool("passthroughonly", "donotload", false, F(passthroughonly)),
        Text("picklocation", "", "", F(picklocation)),
        Int("pickquantity", "", 0, F(pickquantity)),
        Text("prdtype", "type", "Box", F(type)),
        Num("qvalue", "", 0, F(qvalue)),
        Bool("samefootprintbelow", "", false, F(samefootprintbelow)),
        Num("seatheight", "", 0, F(seatheight)),
        Bool("specialmarking", "", false, F(specialmarking)),
        Text("stackcode", "", "", F(stackcode)),
        Num("stackheight", "", 0, F(stackheight)),
        Bool("supportssamefootprintonly", "supportsonlysamefootprint", false, F(supportssamefootprintonly)),
        Text("toptype", "", "Full", F(toptype)),
        Bool("useconfigs", "", false, F(useconfigs)),
        Bool("useorientations", "useorientationdata", false, F(useorientations)),
        Bool("userboolean1", "", false, F(userboolean1)),
        Num("weight", "", 1, F(weight)),
        Num("width", "", 1, F(width)),
        Num("widthextrapadding", "minimumpaddingspace", 0, F(widthextrapadding)),
        From(Num("toplength", "", 0, F(toplength)), "length"),
        Num("toplengthedgethickness", "", -1, F(toplengthedgethickness)),
        From(Num("topwidth", "", 0, F(topwidth)), "width"),
        Num("topwidthedgethickness", "", -1, F(topwidthedgethickness)),
        Int("orientations", "", -1, NOFIELD),
        Num("volume", "", 0, F(volume)),
    };
    // The volume row defaults to 0, so a value under 0.001 is taken as not given: a 2 x 3 x 4
    // product then gets 24. A given volume of 0.001 or more is kept even where it differs from the
    // sizes.
    return TXMLSectionTable<Rec>{rows, {}, [](Rec& p, std::span<const TXMLValue>) {
                                     // A volume left out is the product's size, as in XML jobs.
                                     if (p.volume < 0.001) p.volume = p.length * p.width * p.height;
                                     // Stamped with the time of reading, not with anything from
                                     // the document, so reading the same text twice gives records
                                     // that differ in this member.
                                     p.lastused = std::chrono::system_clock::now();
                                     return true;
                                 }};
}

// One product can have several of these records, told apart by "configindex"; a missing index
// reads as 1.
TXMLSectionTable<TXMLConfig> MakeConfigs() {
    using Rec = TXMLConfig;
    // Some main keys have capitals, such as "topOnly", "stackCode" and "stackQty", with the
    // lower-case spelling as second key, so both are listed on purpose. "onsideok" and "onendok"
    // default to false here, while the matching product rows default to true: standing a
    // configuration on its side or end has to be allowed explicitly.
    static constexpr TXMLAttr<Rec> rows[] = {
        Text("productid", "packageid", "", F(productid)),
        Int("configindex", "", 1, F(configindex)),
        Text("name", "", "", F(name)),
        Int("numunits", "", 1, F(numunits)),
        From(Int("numunitsmax", "", 0, F(numunitsmax)), "numunits"),
        Int("priority", "", 1, F(priority)),
        Num("length", "", 0, F(length)),
        Num("width", "", 0, F(width)),
        Num("height", "", 0, F(height)),
        Num("weight", "", 0, F(weight)),
        Bool("turnable", "", true, F(turnable)),
        Bool("flatok", "", true, F(flatok)),
        Bool("onsideok", "sideupok", false, F(onsideok)),
        Bool("onendok", "endupok", false, F(onendok)),
        Bool("bottomonly", "", false, F(bottomonly)),
        Bool("topOnly", "toponly", false, F(toponly)),
        Bool("notonfloor", "", false, F(notonfloor)),
        Int("maxstack", "maxinlayer", 99999, F(maxstack)),
        Text("cntnrmatchingcode", "", "", F(cntnrmatchingcode)),
        Num("maxsupportedweight", "maxsupportweight", kNoLimit, F(maxsupportedweight)),
        Text("stackCode", "stackcode", "", F(stackcode)),
        Int("stackQty", "stackqty", 1, F(stackqty)),
        Bool("splitafterloading", "", false, F(splitafterloading)),
        Bool("passthroughonly", "", false, F(passthroughonly)),
        Bool("ispredefinedlayer", "", false, F(ispredefinedlayer)),
        Bool("singlestageuse", "", false, F(singlestageuse)),
        Text("color", "", "", F(color)),
        Int("mirroring", "mirroringlm", 0, F(mirroring)),
        Num("clampspace", "", 0, F(clampspace)),
        Bool("palletized", "", false, F(palletized)),
        Int("numlayers", "", 0, F(numlayers)),
        Bool("lengthandwidthswapped", "", false, F(lengthandwidthswapped)),
    };
    return TXMLSectionTable<Rec>{rows, {}, [](Rec& c, std::span<const TXMLValue>) {
                                     // Keeps numunitsmax from lying below numunits: 12 units with
                                     // a maximum of 5 end with a maximum of 12. With the maximum
                                     // left out the two are equal, which its From row already
                                     // provides for.
                                     if (c.numunitsmax < c.numunits) c.numunitsmax = c.numunits;
                                     return true;
                                 }};
}

TXMLSectionTable<TXMLOrientation> MakeOrientations() {
    using Rec = TXMLOrientation;
    // "orientationnum" defaults to 0, outside the range the finishing function accepts, so an
    // entry without this key is turned down and does not land on some orientation by chance.
    static constexpr TXMLAttr<Rec> rows[] = {
        Text("productid", "packageid", "", F(productid)),
        Int("orientationnum", "", 0, F(orientationnum)),
        Num("length", "", 1, F(length)),
        Num("width", "", 1, F(width)),
        Num("height", "", 1, F(height)),
        Bool("allowed", "", true, F(allowed)),
        Bool("bottomonly", "", false, F(bottomonly)),
        Bool("toponly", "", false, F(toponly)),
        Bool("notonfloor", "", false, F(notonfloor)),
        Int("maxstack", "maxinlayer", 999999, F(maxstack)),
        Int("stackindex", "", -1, F(stackindex)),
        Text("cntnrmatchingcode", "", "", F(cntnrmatchingcode)),
    };
    // This weight has no key in the orientation rows, so a value written in the document does not
    // reach the field; the finishing function sets it to the same figure for all.
    static constexpr TXMLAttr<Rec> derived[] = {
        Derived("maxsupportedweight", xkNumber, F(maxsupportedweight)),
    };
    return TXMLSectionTable<Rec>{rows, derived, [](Rec& o, std::span<const TXMLValue>) {
                                     // Orientations are numbered 1 to 6, the same digits the
                                     // products to load use in "orientations". False tells the
                                     // caller that the record is not acceptable, before the rest
                                     // is filled in.
                                     if (o.orientationnum < 1 || o.orientationnum > 6) return false;
                                     o.maxsupportedweight = kNoLimit;
                                     return true;
                                 }};
}

TXMLSectionTable<TXMLLoad> MakeLoads() {
    using Rec = TXMLLoad;
    // "maxoverallruntime" defaults to the largest 32-bit integer, the highest value an integer row
    // can hold, so leaving it out sets no practical limit. "userstring1" and "uservalue1" can also
    // arrive under "ScheduleKeyStatus" and "flowtype". The finishing function taken from the XML
    // table works on userstring1, so that row has to keep its field.
    static constexpr TXMLAttr<Rec> rows[] = {
        Text("loadid", "solutionid", "", F(loadid)),
        Bool("diagnostics", "", false, F(diagnostics)),
        Int("containerselectionrule", "", 3, F(containerselectionrule)),
        Text("customerid", "", "", F(customerid)),
        Text("date", "", "", F(date)),
        Text("groupsplitting", "", "", F(groupsplitting)),
        Text("linkcode", "", "", F(linkcode)),
        Bool("loadfullstacksonly", "", false, F(loadfullstacksonly)),
        Bool("loadproportionally", "", false, F(loadproportionally)),
        Int("maxoverallruntime", "", std::numeric_limits<int32_t>::max(), F(maxoverallruntime)),
        Text("notes", "", "", F(notes)),
        Int("numstages", "", 1, F(numstages)),
        Int("numstagingpositions", "", 0, F(numstagingpositions)),
        Bool("onecontainerperproduct", "", false, F(onecontainerperproduct)),
        Bool("onecontainerperseqno", "", false, F(onecontainerperseqno)),
        Bool("optimizeloadedvalue", "", false, F(optimizeloadedvalue)),
        Text("overridesettings", "", "", F(overridesettings)),
        Bool("sequenceiscontainertype", "", false, F(sequenceiscontainertype)),
        Int("sequencemaxlookahead", "", 0, F(sequencemaxlookahead)),
        Bool("sequencemeanspriority", "", false, F(sequencemeanspriority)),
        Text("shipdate", "", "", F(shipdate)),
        Bool("stablemixedpalletload", "", false, F(stablemixedpalletload)),
        Int("threadmask", "", 1, F(threadmask)),
        Bool("treatgroupsassets", "", false, F(treatgroupsassets)),
        Text("userstring1", "ScheduleKeyStatus", "", F(userstring1)),
        Text("userstring2", "", "", F(userstring2)),
        Num("uservalue1", "flowtype", 0, F(uservalue1)),
        Num("uservalue2", "", 0, F(uservalue2)),
        Bool("usesequenceovercontainers", "", false, F(usesequenceovercontainers)),
        Int("userint1", "", 0, F(userint1)),
    };
    // There is no "dispatch" key to read: the member is listed as derived, beside the finishing
    // function shared with the XML table. A change to that function reaches JSON loads too.
    static constexpr TXMLAttr<Rec> derived[] = {
        Derived("dispatch", xkBoolean, F(dispatch)),
    };
    // The load's tag in userstring1, read as the XML reader reads it.
    return TXMLSectionTable<Rec>{rows, derived, XMLTable<TXMLLoad>().finish};
}

TXMLSectionTable<TXMLStage> MakeStages() {
    using Rec = TXMLStage;
    // Many keys repeat those of the load, but defaults do not always match: "groupsplitting" is
    // "alwaysallowed" here and empty for a load. No row takes its default from the load, so a
    // setting given there is not copied into a stage by this table.
    static constexpr TXMLAttr<Rec> rows[] = {
        Text("loadid", "", "", F(loadid)),
        Int("containerselectionrule", "", 3, F(containerselectionrule)),
        Text("groupsplitting", "", "alwaysallowed", F(groupsplitting)),
        Bool("loadfullstacksonly", "", false, F(loadfullstacksonly)),
        Bool("loadproportionally", "", false, F(loadproportionally)),
        Int("numstagingpositions", "", 0, F(numstagingpositions)),
        Bool("onecontainerperseqno", "", false, F(onecontainerperseqno)),
        Bool("optimizeloadedvalue", "", false, F(optimizeloadedvalue)),
        Text("overridefeaturescode", "", "", F(overridefeaturescode)),
        Text("overridesettings", "", "", F(overridesettings)),
        Int("runtime", "", 0, F(runtime)),
        Bool("sequenceiscontainertype", "", false, F(sequenceiscontainertype)),
        Int("sequencemaxlookahead", "", 0, F(sequencemaxlookahead)),
        Bool("sequencemeanspriority", "", false, F(sequencemeanspriority)),
        Bool("stablemixedpalletload", "", false, F(stablemixedpalletload)),
        Int("stage", "", 1, F(stage)),
        Int("loadedunits", "", 0, F(loadedunits)),
        Int("totalunits", "", 0, F(totalunits)),
        Num("totalvolume", "", 0, F(totalvolume)),
        Num("totalweight", "", 0, F(totalweight)),
        Bool("treatgroupsassets", "", false, F(treatgroupsassets)),
        Bool("usesequenceovercontainers", "", false, F(usesequenceovercontainers)),
        Text("customloadedcontainersequence", "", "", F(customloadedcontainersequence)),
    };
    return TXMLSectionTable<Rec>{rows, {}, nullptr};
}

TXMLSectionTable<TXMLCtL> MakeContainersToLoad() {
    using Rec = TXMLCtL;
    // The number of containers may come as "containernum" or "quantity", and leaving out both
    // gives 999999, in effect as many as needed. The cost goes to the member shippingcost,
    // although its main key is "ctlshippingcost".
    static constexpr TXMLAttr<Rec> rows[] = {
        Text("accessorybox", "", "", F(accessorybox)),
        Int("autoid", "", 0, F(autoid)),
        Text("containerid", "", "", F(containerid)),
        Int("containernum", "quantity", 999999, F(containernum)),
        Num("ctlshippingcost", "shippingcost", 0, F(shippingcost)),
        Text("cuserstring1", "", "", F(cuserstring1)),
        Text("cuserstring2", "", "", F(cuserstring2)),
        Text("cuserstring3", "", "", F(cuserstring3)),
        Text("loadid", "solutionid", "", F(loadid)),
        Int("numused", "", 0, F(numused)),
        Num("overrideheight", "", 0, F(overrideheight)),
        Int("sequence", "", 1, F(sequence)),
        Int("stage", "", 1, F(stage)),
    };
    return TXMLSectionTable<Rec>{rows, {}, nullptr};
}

// Serves both as the keys of four rows and as the way to find the first of them. The order here is
// the order of the parts in the finished address.
constexpr std::string_view kPtLAddressParts[] = {"Address", "City", "State_Province", "ZipCode"};

TXMLSectionTable<TXMLPtL> MakeProductsToLoad() {
    using Rec = TXMLPtL;
    // Order decides here, since several rows share a field. "PalletOverride" replaces the matching
    // code only when it is not empty, "id" is used only when "productid" left the field empty, and
    // "stopnumber" comes after "batch": batch 2 with stop number 5 ends as 5, and without a stop
    // number the 2 is kept. "CustomerName" and "DeliveryDate" likewise have to follow the user
    // strings they fill. The four address rows must stay together.
    static constexpr TXMLAttr<Rec> rows[] = {
        Int("autoid", "auto", -1, F(autoid)),
        Int("batch", "", 1, F(batch)),
        Text("cntnrmatchingcode", "", "", F(cntnrmatchingcode)),
        Text("PalletOverride", "", "", F(cntnrmatchingcode)).WithRule(xrIfNotEmpty),
        Text("descr", "description", "", F(descr)),
        Bool("frompreviousstage", "", false, F(frompreviousstage)),
        Int("groupindex", "", 0, F(groupindex)),
        Text("loadid", "solutionid", "", F(loadid)),
        Int("maxquantity", "", 0, F(maxquantity)),
        Int("maxstack", "", 0, F(maxstack)),
        Int("numloaded", "", 0, F(numloaded)),
        Text("orderid", "", "", F(orderid)),
        Int("originalqty", "", 0, F(originalqty)),
        Num("overridecost", "", 0, F(overridecost)),
        Num("overridelength", "length", 0, F(overridelength)),
        Num("overridewidth", "width", 0, F(overridewidth)),
        Num("overrideheight", "height", 0, F(overrideheight)),
        Num("overrideweight", "weight", 0, F(overrideweight)),
        Text("ponumber", "", "", F(ponumber)),
        Text("productid", "packageid", "", F(productid)),
        Text("id", "packageid", "", F(productid)).ReadWhen(xwFieldEmpty),
        Text("ptlrgb", "PtLrgb", "", F(ptlrgb)),
        Text("puserstring1", "", "", F(puserstring1)),
        Text("puserstring2", "", "", F(puserstring2)),
        Text("puserstring3", "", "", F(puserstring3)),
        Text("puserstring4", "", "", F(puserstring4)),
        Text("puserstring5", "", "", F(puserstring5)),
        Int("quantity", "", 0, F(quantity)),
        Int("stage", "", 1, F(stage)),
        Int("totitems", "", 0, F(totitems)),
        Num("totvolume", "", 0, F(totvolume)),
        Num("totweight", "", 0, F(totweight)),
        Text("orientations", "", "", NOFIELD),
        Int("iulcseqno", "", -1, F(iulcseqno)),
        Text("puserstring6", "", "", F(puserstring6)),
        Text(kPtLAddressParts[0], "", "", NOFIELD),
        Text(kPtLAddressParts[1], "", "", NOFIELD),
        Text(kPtLAddressParts[2], "", "", NOFIELD),
        Text(kPtLAddressParts[3], "", "", NOFIELD),
        Text("CustomerNumber", "", "", F(CustomerNumber)).WithRule(xrMaxChars, 255),
        From(Int("stopnumber", "", 0, F(batch)), "batch"),
        // Filled only where the user strings are empty; left out, they stay empty.
        Text("CustomerName", "", "", F(puserstring3)).ReadWhen(xwFieldEmpty),
        Text("DeliveryDate", "", "", F(puserstring4)).ReadWhen(xwFieldEmpty),
    };
    // "orientations" occurs twice on purpose: the text row above is what the document gives, and
    // this one is the set made from it. RowOf searches the read rows only, so the two do not get
    // mixed up.
    static constexpr TXMLAttr<Rec> derived[] = {
        Derived("orientations", xkInteger, F(orientations.bits)),
        Derived("deliveryaddress", xkText, F(address)),
        Derived("savedquantity", xkInteger, F(savedquantity)),
    };
    // The values come in the order of the rows, one for each. The function captures nothing, as it
    // has to convert to a plain function pointer; it can still name rows because that array is
    // static.
    return TXMLSectionTable<Rec>{rows, derived, [](Rec& p, std::span<const TXMLValue> values) {
                                     constexpr auto all = std::span<const TXMLAttr<Rec>>(rows);
                                     // Constant, so the search is done while building and a
                                     // missing row is found there.
                                     constexpr size_t row = RowOf(all, "orientations");
                                     // Every digit 1 to 6 that occurs allows that orientation.
                                     p.orientations = TOrientationSet{};
                                     // Each character is judged alone, so "135", "1,3,5" and "5 3
                                     // 1" all give the set of 1, 3 and 5. Separators, 0 and 7 to 9
                                     // are skipped, and a missing or empty text leaves the set
                                     // empty. Note that "16" means 1 and 6, not sixteen.
                                     for (const char c : values[row].text)
                                         if (c >= '1' && c <= '6') p.orientations.Include(c - '0');
                                     // The delivery address as XML lines make it (empty parts keep
                                     // their separators), when the line has any of its keys.
                                     constexpr size_t first = RowOf(all, kPtLAddressParts[0]);
                                     // Takes the four values that follow each other from "Address"
                                     // on. Only the first position is looked up, so a row placed
                                     // between the address rows would shift a foreign value into
                                     // the address.
                                     const auto parts = values.subspan(first, 4);
                                     // Asks whether a key was present, not whether it has text: a
                                     // line with only an empty "City" gets an address of bare
                                     // separators, while a line with none of the four keys keeps
                                     // the address it had.
                                     if (std::any_of(parts.begin(), parts.end(), [](const TXMLValue& v) { return v.given; })) {
                                         p.address.clear();
                                         for (size_t i = 0; i < 4; ++i) {
                                             // The separator goes before every part but the first,
                                             // also before an empty one, so the position tells
                                             // which part is which. With "A", "B", nothing and "9"
                                             // the result is "A, B, , 9".
                                             if (i > 0) p.address += ", ";
                                             p.address += parts[i].text;
                                         }
                                     }
                                     // Copies the quantity as read from the document, so the
                                     // starting figure is still known if quantity is changed later
                                     // on.
                                     p.savedquantity = p.quantity;
                                     return true;
                                 }};
}

// Fixed boxes: "lcoord" (or "lengthcoord") that reads 0 gives way to "depthcoord".
TXMLSectionTable<TXMLFixedBox> MakeFixedBoxes() {
    using Rec = TXMLFixedBox;
    // The lengthwise values go under other names in the record: "length" fills depth and "lcoord"
    // fills depthcrd. "depthcoord" has no field, because writing it directly would overwrite a
    // position "lcoord" has already given; the finishing function decides between them.
    static constexpr TXMLAttr<Rec> rows[] = {
        Text("productid", "", "", F(productid)),
        Int("containerseqno", "", 0, F(containerseqno)),
        Int("index", "autoid", -1, F(index)),
        Num("length", "", 0, F(depth)),
        Num("width", "", 0, F(width)),
        Num("height", "", 0, F(height)),
        Num("lcoord", "lengthcoord", 0, F(depthcrd)),
        Num("depthcoord", "", 0, NOFIELD),
        Num("wcoord", "widthcoord", 0, F(widthcrd)),
        Num("hcoord", "heightcoord", 0, F(heightcrd)),
        Int("orientation", "", 0, F(orientation)),
        Int("rotation", "", 0, F(rotation)),
    };
    return TXMLSectionTable<Rec>{rows, {}, [](Rec& b, std::span<const TXMLValue> values) {
                                     constexpr size_t row = RowOf(std::span<const TXMLAttr<Rec>>(rows), "depthcoord");
                                     // A left-out "lcoord" also reads 0, so both cases look alike
                                     // here: 0 with a "depthcoord" of 35 gives 35, while 12 with
                                     // 35 stays 12. If neither is given the result is 0.
                                     if (b.depthcrd == 0) b.depthcrd = values[row].number;
                                     return true;
                                 }};
}

TXMLSectionTable<TXMLLoadedContainer> MakeLoadedContainers() {
    using Rec = TXMLLoadedContainer;
    // The totals, percentages and centres of gravity are taken as the document states them: there
    // is no finishing function, so none is worked out again from the blocks. What is left out
    // reads as 0, false or empty text.
    static constexpr TXMLAttr<Rec> rows[] = {
        Num("axle1weightperc", "", 0, F(axle1weightperc)),
        Num("axle2weightperc", "", 0, F(axle2weightperc)),
        Num("axle3weightperc", "", 0, F(axle3weightperc)),
        Text("containerid", "", "", F(containerid)),
        Text("cuserstring1", "", "", F(cuserstring1)),
        Text("cuserstring2", "", "", F(cuserstring2)),
        Text("cuserstring3", "", "", F(cuserstring3)),
        Num("footprint", "", 0, F(footprint)),
        Int("frequency", "", 0, F(frequency)),
        Num("heightgravitycentreperc", "", 0, F(heightgravitycentreperc)),
        Num("lengthgravitycentreperc", "", 0, F(lengthgravitycentreperc)),
        Int("loadeditems", "", 0, F(loadeditems)),
        Num("loadedvalue", "", 0, F(loadedvalue)),
        Num("loadedvolume", "", 0, F(loadedvolume)),
        Num("loadedweight", "", 0, F(loadedweight)),
        Text("loadid", "", "", F(loadid)),
        Bool("locked", "", false, F(locked)),
        Num("maxheight", "", 0, F(maxheight)),
        Num("maxlength", "", 0, F(maxlength)),
        Num("maxwidth", "", 0, F(maxwidth)),
        Int("numblocks", "", 0, F(numblocks)),
        Int("numfixed", "", 0, F(numfixed)),
        Int("numproducts", "", 0, F(numproducts)),
        Int("numunits", "", 0, F(numunits)),
        Num("overallheight", "", 0, F(overallheight)),
        Num("overalllength", "", 0, F(overalllength)),
        Num("overallwidth", "", 0, F(overallwidth)),
        Text("physicalid", "", "", F(physicalid)),
        Int("seqno", "", 0, F(seqno)),
        Num("stabilityindex", "", 0, F(stabilityindex)),
        Int("stage", "", 0, F(stage)),
        Num("totalweight", "", 0, F(totalweight)),
        Num("volumetricweight", "", 0, F(volumetricweight)),
        Num("volumeutilization", "", 0, F(volumeutilization)),
        Text("warningcode", "", "", F(warningcode)),
        Num("weightutilization", "", 0, F(weightutilization)),
        Num("widthgravitycentreperc", "", 0, F(widthgravitycentreperc)),
    };
    return TXMLSectionTable<Rec>{rows, {}, nullptr};
}

TXMLSectionTable<TXMLBlock> MakeBlocks() {
    using Rec = TXMLBlock;
    // "quantity" is a number row and keeps fractions, while the counts "numdeep", "numwide" and
    // "numhigh" have to be whole. Block size, unit size and counts are stored separately as given,
    // and nothing here derives one from the others. "autoid" defaults to -1, which sets a missing
    // number apart from 0.
    static constexpr TXMLAttr<Rec> rows[] = {
        Int("autoid", "", -1, F(autoid)),
        Int("block", "", 0, F(block)),
        Int("configindex", "", 0, F(configindex)),
        Int("containerseqno", "", 0, F(containerseqno)),
        Num("depthcoord", "", 0, F(depthcoord)),
        Bool("fixed", "", false, F(fixed)),
        Num("height", "", 0, F(height)),
        Num("heightcoord", "", 0, F(heightcoord)),
        Int("layer", "", 0, F(layer)),
        Num("length", "", 0, F(length)),
        Num("lengthspread", "", 0, F(lengthspread)),
        Text("loadid", "", "", F(loadid)),
        Num("lowestheightcrdleft", "", 0, F(lowestheightcrdleft)),
        Int("numdeep", "", 0, F(numdeep)),
        Int("numhigh", "", 0, F(numhigh)),
        Int("numwide", "", 0, F(numwide)),
        Text("orderid", "", "", F(orderid)),
        Int("orientationindex", "", 0, F(orientationindex)),
        Text("palletid", "", "", F(palletid)),
        Text("productid", "", "", F(productid)),
        Num("quantity", "", 0, F(quantity)),
        Int("rotation", "", 0, F(rotation)),
        Int("stage", "", 0, F(stage)),
        Num("unitheight", "", 0, F(unitheight)),
        Num("unitlength", "", 0, F(unitlength)),
        Num("unitwidth", "", 0, F(unitwidth)),
        Num("weight", "", 0, F(weight)),
        Num("width", "", 0, F(width)),
        Num("widthcoord", "", 0, F(widthcoord)),
        Num("widthspread", "", 0, F(widthspread)),
        Int("zoneindex", "", 0, F(zoneindex)),
    };
    return TXMLSectionTable<Rec>{rows, {}, nullptr};
}

#undef F
#undef NOFIELD

// Each entry gives an extra key and the main key of the row it stands for. A row has room for one
// second key only, and these are already taken: "prdtype" also goes by "type", and "attribute5" by
// "warehouse". The right-hand name has to match a row of MakeProducts exactly.
constexpr TJsonAlias kProductAliases[] = {
    {"packagetype", "prdtype"},
    // The fourth attribute: JSON documents give it as "attribute5" (or "warehouse").
    {"attribute4", "attribute5"},
};
// Needed for the same reason: the "index" row already has "autoid" as its second key.
constexpr TJsonAlias kFixedBoxAliases[] = {
    {"auto", "index"},
};

}  // namespace

// The span refers to a constant array of static storage, so callers may keep it for the whole run.
template <>
std::span<const TJsonAlias> JsonAliases<TXMLProduct>() noexcept {
    return kProductAliases;
}
template <>
std::span<const TJsonAlias> JsonAliases<TXMLFixedBox>() noexcept {
    return kFixedBoxAliases;
}

// Defines JsonTable for one record type, which the compiler deduces from the return type. The
// table is a local static: the first call builds it, once even if threads arrive together, and
// later calls return the same object. As the function is noexcept, an exception while building
// would end the program.
#define TRV_JSON_TABLE(T, make)                               \
    template <>                                               \
    const TXMLSectionTable<T>& JsonTable() noexcept {         \
        static const TXMLSectionTable<T> table = make();      \
        return table;                                         \
    }

// A new record type needs a function above and one line here. Listing a type twice does not
// compile, as it would define the same specialisation again.
TRV_JSON_TABLE(TXMLParameters, MakeParameters)
TRV_JSON_TABLE(TXMLSettings, MakeSettings)
TRV_JSON_TABLE(TXMLContainer, MakeContainers)
TRV_JSON_TABLE(TXMLLostSpace, MakeLostSpaces)
TRV_JSON_TABLE(TXMLZone, MakeZones)
TRV_JSON_TABLE(TXMLCombiCode, MakeCombiCodes)
TRV_JSON_TABLE(TXMLCombination, MakeCombinations)
TRV_JSON_TABLE(TXMLStackCode, MakeStackCodes)
TRV_JSON_TABLE(TXMLStacking, MakeStackMatrix)
TRV_JSON_TABLE(TXMLProduct, MakeProducts)
TRV_JSON_TABLE(TXMLConfig, MakeConfigs)
TRV_JSON_TABLE(TXMLOrientation, MakeOrientations)
TRV_JSON_TABLE(TXMLLoad, MakeLoads)
TRV_JSON_TABLE(TXMLStage, MakeStages)
TRV_JSON_TABLE(TXMLCtL, MakeContainersToLoad)
TRV_JSON_TABLE(TXMLPtL, MakeProductsToLoad)
TRV_JSON_TABLE(TXMLFixedBox, MakeFixedBoxes)
TRV_JSON_TABLE(TXMLLoadedContainer, MakeLoadedContainers)
TRV_JSON_TABLE(TXMLBlock, MakeBlocks)

#undef TRV_JSON_TABLE

// Axle limits, ceiling and floor points and product drawing elements read as in XML jobs: one
// table, the same keys and defaults (no JSON reading came before). A drawing element's "auto"
// gets no automatic number here: JSON documents number nothing.
template <>
const TXMLSectionTable<TXMLAxle>& JsonTable() noexcept {
    // Returns the XML table itself and not a copy, so a key or default changed there changes the
    // reading of JSON as well. A type that has to differ between the two needs a table of its own
    // above.
    return XMLTable<TXMLAxle>();
}
template <>
const TXMLSectionTable<TXMLCeilingFloor>& JsonTable() noexcept {
    return XMLTable<TXMLCeilingFloor>();
}
template <>
const TXMLSectionTable<TXMLPDraw>& JsonTable() noexcept {
    return XMLTable<TXMLPDraw>();
}

}  // namespace trv
