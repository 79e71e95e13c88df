/*
 * Turns what the parser reads into text by calling its getters in turn and passing each list
 * through DumpList to DumpXMLRecord, which walks the record type's XML table. A single string is
 * handed down by reference and grows in call order, so the sequence in DumpXMLSections is also the
 * layout of the listing. Reading can draw automatic numbers from the parser, so moving a call may
 * change values as well as line order. The loads come before the products to load because the
 * first load decides how those are read.
 */
#include "formats/xml_dump.hpp"

#include <optional>
#include <vector>

#include "foundation/format.hpp"

namespace trv {

void AppendDumpText(std::string& out, std::string_view s) {
    for (const char c : s) {
        switch (c) {
            // The backslash is escaped too, so a value holding a backslash and an n comes out as
            // \\n and stays distinct from a line feed, written as \n.
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: out += c; break;
        }
    }
}

namespace {

template <class T>
void DumpList(std::string& out, std::string_view section, const std::optional<TXMLOwnedList<T>>& list) {
    // An unset list and an empty one both leave the listing unchanged.
    if (!list) return;
    // The index is the position in the returned list; a record the reader dropped takes no number.
    for (size_t i = 0; i < list->size(); ++i) DumpXMLRecord(out, section, i, *(*list)[i]);
}

std::string_view SectionName(TXMLSection s) { return XMLSectionNames(s, TXMLGeneration::xgNew).list; }

template <class T>
void DumpSection(std::string& out, TOXMLParser& parser, bool (TOXMLParser::*get)(std::optional<TXMLOwnedList<T>>&),
                 TXMLSection section) {
    // The getter's result can be ignored: on failure it leaves the optional unset, and DumpList
    // then writes nothing.
    std::optional<TXMLOwnedList<T>> list;
    (parser.*get)(list);
    DumpList(out, SectionName(section), list);
}

}  // namespace

template <class T>
void DumpXMLRecord(std::string& out, std::string_view section, size_t i, T& rec) {
    DumpTableRecord(out, section, i, XMLTable<T>(), rec);
}

// The template body stands in this file, so another source file can link only against the types
// instantiated here; a further type needs its own line.
template void DumpXMLRecord(std::string&, std::string_view, size_t, TXMLContainer&);
template void DumpXMLRecord(std::string&, std::string_view, size_t, TXMLProduct&);
template void DumpXMLRecord(std::string&, std::string_view, size_t, TXMLPtL&);

std::string DumpXMLSections(TOXMLParser& parser) {
    using enum TXMLSection;
    std::string out;

    std::unique_ptr<TXMLParameters> parameters;
    // There is one parameters record at most, hence the fixed index 0.
    if (parser.GetParameters(parameters)) DumpXMLRecord(out, SectionName(xsParameters), 0, *parameters);
    DumpSection(out, parser, &TOXMLParser::GetSettings, xsSettings);
    DumpSection(out, parser, &TOXMLParser::GetContainers, xsContainers);
    DumpSection(out, parser, &TOXMLParser::GetAxles, xsAxles);
    DumpSection(out, parser, &TOXMLParser::GetCeilingPoints, xsCeilingPoints);
    DumpSection(out, parser, &TOXMLParser::GetFloorPoints, xsFloorPoints);
    DumpSection(out, parser, &TOXMLParser::GetLostSpaces, xsLostSpaces);
    DumpSection(out, parser, &TOXMLParser::GetZones, xsZones);
    DumpSection(out, parser, &TOXMLParser::GetProducts, xsProducts);
    DumpSection(out, parser, &TOXMLParser::GetConfigs, xsConfigs);
    DumpSection(out, parser, &TOXMLParser::GetOrientations, xsOrientations);
    DumpSection(out, parser, &TOXMLParser::GetPDraws, xsPDraws);
    DumpSection(out, parser, &TOXMLParser::GetStackCodes, xsStackCodes);
    DumpSection(out, parser, &TOXMLParser::GetStackRules, xsStackRules);
    DumpSection(out, parser, &TOXMLParser::GetCombineCodes, xsCombineCodes);
    DumpSection(out, parser, &TOXMLParser::GetCombinations, xsCombinations);
    // A manual plan carries its loaded numbers, as the job parser reads it.
    bool manual = false;
    {
        std::optional<TXMLOwnedList<TXMLLoad>> l;
        // The first load alone decides. The list can be set and still be empty when its records
        // were dropped, so it is tested before front().
        if (parser.GetLoads(l) && !l->empty()) manual = l->front()->userstring2 == "Manual";
        DumpList(out, SectionName(xsLoads), l);
    }
    DumpSection(out, parser, &TOXMLParser::GetStages, xsStages);
    DumpSection(out, parser, &TOXMLParser::GetContainersToLoad, xsContainersToLoad);
    {
        std::optional<TXMLOwnedList<TXMLPtL>> l;
        // Without the flag, the rows that depend on loaded numbers are not stored in the record.
        parser.GetProductsToLoad(l, manual);
        DumpList(out, SectionName(xsProductsToLoad), l);
    }
    DumpSection(out, parser, &TOXMLParser::GetFixedBoxes, xsFixedBoxes);
    DumpSection(out, parser, &TOXMLParser::GetLoadedContainers, xsLoadedContainers);
    DumpSection(out, parser, &TOXMLParser::GetBlocks, xsBlocks);
    DumpSection(out, parser, &TOXMLParser::GetCDraws, xsCDraws);
    DumpSection(out, parser, &TOXMLParser::GetProductModels, xsProductModels);
    DumpSection(out, parser, &TOXMLParser::GetItems, xsItems);
    DumpSection(out, parser, &TOXMLParser::GetCustomers, xsCustomers);
    {
        // One call fills all three lists, and each stays unset when its element does not occur.
        std::optional<TXMLOwnedList<TXMLBrennTypeException>> types;
        std::optional<TXMLOwnedList<TXMLBrennMaterialException>> materials;
        std::optional<TXMLOwnedList<TXMLBrennRouteException>> routes;
        parser.GetBrennExceptions(types, materials, routes);
        DumpList(out, kXMLBrennTypeException, types);
        DumpList(out, kXMLBrennMaterialException, materials);
        DumpList(out, kXMLBrennRouteException, routes);
    }
    {
        std::optional<TXMLOwnedList<TXMLBrennPlantPallet>> l;
        if (parser.GetBrennPlantPallets(l)) {
            for (size_t i = 0; i < l->size(); ++i) {
                TXMLBrennPlantPallet& p = *(*l)[i];
                // These values come from child elements, not attributes, so the lines are built by
                // hand. Records without a plant were skipped by the reader: if the second of three
                // has none, the third is listed as [1].
                const std::string prefix = std::string(kXMLBrennRecord) + "[" + std::to_string(i) + "].";
                out += prefix + std::string(kXMLBrennPlant) + "=";
                AppendDumpText(out, p.plant);
                out += '\n';
                for (const TXMLPlantPalletElement& e : XMLPlantPalletElements()) {
                    out += prefix + std::string(e.element) + "=";
                    AppendDumpText(out, e.code(p));
                    out += '\n';
                }
            }
        }
    }
    return out;
}

}  // namespace trv
