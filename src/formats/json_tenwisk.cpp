// The Tenwisk saved-search export: product-to-load lines from a NetSuite search of sales orders
// or transfer orders.
#include <string>
#include <vector>

#include "formats/json_parser.hpp"
#include "foundation/buffered_logger.hpp"
#include "foundation/format.hpp"
#include "foundation/numbers.hpp"
#include "foundation/text.hpp"

namespace trv {

namespace {

// A member's value as text: a string's value, a number's or Boolean's literal, "null" for null,
// empty for an object or an array. Names with dots are member names, not paths. A member that
// must be there and is not raises.
std::string FieldText(TJsonValue record, std::string_view name, bool required = true) {
    const TJsonValue v = record.Member(name);
    if (!v) {
        // Optional only covers absence: a member that is present but null still gives the text
        // "null", even with required false.
        if (required) throw EJsonTypeError("Value '" + std::string(name) + "' not found");
        return {};
    }
    switch (v.Kind()) {
        case TJsonKind::jkNull: return "null";
        case TJsonKind::jkTrue: return "true";
        case TJsonKind::jkFalse: return "false";
        case TJsonKind::jkString:
        case TJsonKind::jkNumber: return std::string(v.Text());
        default: return {};
    }
}

// A field given as an array of objects: the "text" of its first element; a plain value as
// FieldText reads it.
std::string FirstText(TJsonValue record, std::string_view name) {
    const TJsonValue v = record.Member(name);
    if (!v) throw EJsonTypeError("Value '" + std::string(name) + "' not found");
    // A plain object comes this way too and gives empty text, where a missing member has already
    // raised above.
    if (!v.IsArray()) return FieldText(record, name);
    const TJsonValue first = v.FirstChild();
    // An empty array raises rather than giving empty text, so a caller that accepts one has to
    // test for a first element beforehand.
    if (!first) throw EJsonTypeError("Value '" + std::string(name) + "' has no element");
    first.CheckObject(name);
    return FieldText(first, "text");
}

// Blank text counts as 0, but other text has to parse as a number; the exception otherwise raised
// ends the whole import, not just this record.
int32_t TruncatedQuantity(const std::string& text) {
    if (TrimView(text).empty()) return 0;
    double d = 0;
    if (!TryParseDouble(text, d)) throw EJsonTypeError("quantity is no number: " + text);
    return Trunc32(d);
}

}  // namespace

bool TJsonParser::GetTenwiskPayload(std::string_view jsonString, bool isSalesOrder,
                                    const std::vector<std::string>& locations, TJsonList<TXMLPtL>& ptls,
                                    TJsonList<TXMLProduct>& products, TJsonList<TXMLConfig>& configs,
                                    TJsonList<TXMLLoad>& orders, TJsonList<TXMLCustomer>& customers,
                                    int32_t& recordCount) {
    // Declared outside the try so that the handler can log which step was under way; it is
    // advanced at the start of each record.
    std::string progress = "Parsing saved search";
    ptls.clear();
    products.clear();
    configs.clear();
    orders.clear();
    customers.clear();
    try {
        std::string error;
        const auto doc = TJsonDocument::Parse(jsonString, &error);
        if (!doc) throw EJsonTypeError("not JSON: " + error);
        TJsonValue root = doc->Root();
        // Of an export wrapped in an array only the first element is read; further elements are
        // ignored.
        if (root.IsArray()) {
            root = root.FirstChild();
            if (!root) throw EJsonTypeError("export: empty array");
        }
        root.CheckObject("export");
        const TJsonValue results = root.Member("results");
        if (!results) throw EJsonTypeError("Value 'results' not found");
        results.CheckArray("results");
        // Counts unwanted records as well. A failure before this point leaves the caller's value
        // untouched.
        recordCount = static_cast<int32_t>(results.Size());
        const TJsonValue firstRecord = results.FirstChild();
        // Taken from the first record even if the location filter later drops it, since every line
        // carries this id. With no records it stays empty, the loop is skipped and the call
        // succeeds with a count of 0.
        const std::string firstId = firstRecord ? FieldText(firstRecord.CheckObject("record"), "id") : std::string();
        int32_t n = 0;
        // n starts at 0 and also advances past skipped records, so the logged number is the
        // position in "results".
        for (TJsonValue record = firstRecord; record; record = record.NextSibling(), ++n) {
            progress = "Processing record number " + std::to_string(n);
            record.CheckObject("record");
            const TJsonValue values = record.Member("values");
            if (!values) throw EJsonTypeError("Value 'values' not found");
            values.CheckObject("values");
            // Read before the filter, so a record without its location member ends the import even
            // when "All" is asked for.
            const std::string location = FirstText(values, isSalesOrder ? "location" : "locationnohierarchy");
            bool wanted = false;
            for (const std::string& l : locations) {
                // The prefix test is case-sensitive: "East" accepts "East 2" but not "east 2". An
                // empty entry accepts every location, while an empty list accepts none and still
                // returns true.
                if (l == "All" || location.starts_with(l)) {
                    wanted = true;
                    break;
                }
            }
            if (!wanted) continue;
            auto line = std::make_unique<TXMLPtL>();
            line->loadid = "Unassigned";
            line->stage = 1;
            line->batch = 1;
            line->groupindex = 0;
            line->productid = Trim(FirstText(values, "item"));
            line->descr = FieldText(values, "item.displayname");
            line->quantity = TruncatedQuantity(FieldText(values, isSalesOrder ? "custcol_custom_quantity" : "quantity"));
            line->savedquantity = line->quantity;
            line->ponumber = Trim(FieldText(values, "formulatext_3"));
            const std::string formula = FieldText(values, "formulatext");
            // Completes the member names below: "shipcity" for a sales order, "toLocation.city"
            // for a transfer order.
            const std::string place = isSalesOrder ? "ship" : "toLocation.";
            // Missing address parts keep their slashes, so the positions stay fixed: formula
            // "SO123" with only the city "Reno" gives "SO123/Reno//".
            line->puserstring4 = std::string(Utf8Left(formula, 16)) + "/" + FieldText(values, place + "city", false) +
                                 "/" + FieldText(values, place + "state", false) + "/" +
                                 FieldText(values, place + "zip", false);
            if (isSalesOrder) {
                line->puserstring1 = FieldText(values, "formulatext_1");
                line->puserstring2 = FieldText(values, "otherrefnum");
                const TJsonValue uom = values.Member("custcol_custom_uom");
                // Tested first because FirstText raises on a missing member or an empty array; in
                // those cases, and for a plain value, puserstring3 is left as it was created.
                if (uom.IsArray() && uom.FirstChild()) line->puserstring3 = FirstText(values, "custcol_custom_uom");
            } else {
                line->puserstring1 = formula;
                const TJsonValue unit = values.Member("unit");
                const std::string unitText = unit ? FirstText(values, "unit") : std::string();
                // A missing unit counts as a pallet, but a unit that is present with empty text
                // does not. The comparison is exact, so "pallet" gives "CTN / BDL".
                line->puserstring3 = !unit || unitText == "Pallet" ? "PLT" : "CTN / BDL";
            }
            line->puserstring5 = firstId;
            // Added only once complete, so a member that raises midway leaves no half-filled line
            // in ptls.
            ptls.push_back(std::move(line));
        }
        return true;
    } catch (const std::exception&) {
        GetBufferedLogger()->Log("Processing NetSuite data failed: " + progress, 0, LL_ERROR);
        return false;
    }
}

std::string TJsonParser::EncodeTenwiskPayload(const TXMLLoad*, const TJsonList<TXMLPtL>&,
                                              const TJsonList<TXMLLoadedContainer>&, const TJsonList<TXMLBlock>&,
                                              const TJsonList<TXMLCustomer>&) {
    return {};
}

}  // namespace trv
