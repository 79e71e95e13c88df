/*
 * Runs the parser's section readers over one document, one after another, and appends the records
 * each yields to a single string, so the order of the calls is the order of the listing. Most
 * sections go through DumpSection, which reads a list and passes it to DumpList and from there
 * record by record to DumpRecord. Parameters, products and orientations have readers of another
 * shape and are handled by hand at their place in the sequence. The status texts the readers fill
 * are dropped.
 */
#include "formats/json_dump.hpp"

#include <vector>

#include "formats/xml_dump.hpp"
#include "foundation/format.hpp"

namespace trv {

namespace {

template <class T>
void DumpRecord(std::string& out, std::string_view section, size_t i, T& rec) {
    DumpTableRecord(out, section, i, JsonTable<T>(), rec);
}

// An unset list and an empty one both add no lines. The index starts again at 0 for each list.
template <class T>
void DumpList(std::string& out, std::string_view section, const std::optional<TJsonList<T>>& list) {
    if (!list) return;
    for (size_t i = 0; i < list->size(); ++i) DumpRecord(out, section, i, *(*list)[i]);
}

// T is deduced from the reader's signature, so a call names just the reader and its section. The
// reader's bool is ignored: what it put into the list decides what is listed.
template <class T>
void DumpSection(std::string& out, TJsonParser& parser, const TJsonDocument* json,
                 bool (TJsonParser::*get)(const TJsonDocument*, std::optional<TJsonList<T>>&, std::string&),
                 TJsonCollectionNames names) {
    std::optional<TJsonList<T>> list;
    std::string status;
    (parser.*get)(json, list, status);
    DumpList(out, names.plural, list);
}

}  // namespace

std::string DumpJsonSections(TJsonParser& parser, const TJsonDocument* json, bool inferOrientations) {
    using P = TJsonParser;
    std::string out;
    std::string status;
    std::unique_ptr<TXMLParameters> parameters;
    // Parameters are a single record, not a list, hence the fixed index 0.
    if (parser.GetParameters(json, parameters, status)) DumpRecord(out, kJsonParameters.plural, 0, *parameters);
    DumpSection(out, parser, json, &P::GetSettings, kJsonSettings);
    DumpSection(out, parser, json, &P::GetContainers, kJsonContainers);
    DumpSection(out, parser, json, &P::GetAxles, kJsonAxles);
    DumpSection(out, parser, json, &P::GetCeilingPoints, kJsonCeilingPoints);
    DumpSection(out, parser, json, &P::GetFloorPoints, kJsonFloorPoints);
    DumpSection(out, parser, json, &P::GetLostSpaces, kJsonLostSpaces);
    DumpSection(out, parser, json, &P::GetCombineCodes, kJsonCombineCodes);
    DumpSection(out, parser, json, &P::GetCombinations, kJsonCombinations);
    DumpSection(out, parser, json, &P::GetStackCodes, kJsonStackCodes);
    DumpSection(out, parser, json, &P::GetStackMatrix, kJsonStackMatrix);
    {
        // One call fills both lists, and the derived orientations get a section name of their own
        // so that they do not mix with the document's orientations read further down.
        std::optional<TJsonList<TXMLProduct>> products;
        std::optional<TJsonList<TXMLOrientation>> derived;
        parser.GetProducts(json, products, derived, status);
        DumpList(out, kJsonProducts.plural, products);
        DumpList(out, "productorientations", derived);
    }
    DumpSection(out, parser, json, &P::GetConfigs, kJsonConfigs);
    {
        // This reader takes the extra inferOrientations flag, so it does not fit DumpSection.
        std::optional<TJsonList<TXMLOrientation>> orientations;
        parser.GetOrientations(json, inferOrientations, orientations, status);
        DumpList(out, kJsonOrientations.plural, orientations);
    }
    DumpSection(out, parser, json, &P::GetPDraws, kJsonPDraws);
    DumpSection(out, parser, json, &P::GetZones, kJsonZones);
    DumpSection(out, parser, json, &P::GetLoads, kJsonLoads);
    DumpSection(out, parser, json, &P::GetStages, kJsonStages);
    DumpSection(out, parser, json, &P::GetContainersToLoad, kJsonContainersToLoad);
    DumpSection(out, parser, json, &P::GetProductsToLoad, kJsonProductsToLoad);
    DumpSection(out, parser, json, &P::GetFixedBoxes, kJsonFixedBoxes);
    DumpSection(out, parser, json, &P::GetLoadedContainers, kJsonLoadedContainers);
    DumpSection(out, parser, json, &P::GetBlocks, kJsonBlocks);
    return out;
}

}  // namespace trv
