// A job says the same in JSON as in XML: every XML job fixture, turned into JSON with every
// attribute the XML reader reads written out under its XML name (the values as XML read them,
// defaults included), reaches the engines as the XML job does: the same master data in the store,
// the same job state and the same prepared stages.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "data_files.hpp"
#include "formats/cle_data_dump.hpp"
#include "formats/job_parser.hpp"
#include "formats/json_handler.hpp"
#include "formats/json_vocabulary.hpp"
#include "formats/xml_dump.hpp"
#include "formats/xml_reader.hpp"
#include "formats/xml_vocabulary.hpp"
#include "foundation/buffered_logger.hpp"
#include "foundation/text.hpp"
#include "model/list_handler.hpp"
#include "model/static_data.hpp"
#include "model/volatile_data.hpp"

namespace trv::json_xml_parity {
namespace {

namespace fs = std::filesystem;

// ---- XML job to JSON ---------------------------------------------------------------------------

// The job parser's first automatic number.
constexpr int32_t kJobAutoIncStart = 2504;

void AppendNumber(std::string& out, double v) {
    char buffer[64];
    // A whole number is written whole, so that integer keys read it.
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 9e15) {
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<int64_t>(v));
        out.append(buffer, r.ptr);
        return;
    }
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    out.append(buffer, r.ptr);
}

void AppendKey(std::string& out, std::string_view name) {
    out += '"';
    AppendJsonEscaped(name, out);
    out += "\":";
}

template <class T>
void AppendField(std::string& out, const TXMLField<T>& f, T& rec) {
    using F = TXMLField<T>;
    switch (f.storage) {
        case F::fsText:
            out += '"';
            AppendJsonEscaped(f.text(rec), out);
            out += '"';
            break;
        case F::fsNumber: AppendNumber(out, f.number(rec)); break;
        case F::fsInteger: out += std::to_string(f.integer(rec)); break;
        case F::fsByte: out += std::to_string(f.byte(rec)); break;
        case F::fsBoolean: out += f.boolean(rec) ? "true" : "false"; break;
        case F::fsNone: out += "null"; break;
    }
}

// One item: every row the XML reader reads for a job, its value as read (a row without a field
// of its own, by the element's own text when it has the attribute).
template <class T>
void AppendItem(std::string& out, T& rec, pugi::xml_node node) {
    out += '{';
    bool first = true;
    for (const TXMLAttr<T>& row : XMLTable<T>().attrs) {
        // Rows read only under a customer's feature code or for a manual plan.
        if (row.when == TXMLWhen::xwZoltup || row.when == TXMLWhen::xwNumLoaded) continue;
        std::string value;
        if (row.field.storage != TXMLField<T>::fsNone) {
            AppendField(value, row.field, rec);
        } else {
            const pugi::xml_attribute a = node ? node.attribute(std::string(row.name).c_str()) : pugi::xml_attribute();
            value += '"';
            AppendJsonEscaped(a ? std::string_view(a.value()) : row.defText, value);
            value += '"';
        }
        if (!first) out += ',';
        first = false;
        AppendKey(out, row.name);
        out += value;
    }
    out += '}';
}

template <class T>
void AppendSection(std::string& out, TOXMLParser& parser, TXMLSection section,
                   const std::optional<TXMLOwnedList<T>>& list) {
    if (!list) return;
    const TXMLSectionNames names = XMLSectionNames(section, TXMLGeneration::xgNew);
    const TXMLSectionNames asRead = XMLSectionNames(section, parser.Generation());
    std::span<const pugi::xml_node> nodes;
    parser.GetItemNodes(asRead.list, asRead.item, nodes);
    if (out.back() != '{') out += ',';
    AppendKey(out, names.list);
    out += '{';
    AppendKey(out, names.item);
    out += '[';
    for (std::size_t i = 0; i < list->size(); ++i) {
        if (i > 0) out += ',';
        // Items line up with their elements unless the reader left one out.
        const pugi::xml_node node = list->size() == nodes.size() ? nodes[i] : pugi::xml_node();
        AppendItem(out, *(*list)[i], node);
    }
    out += "]}";
}

// The job as JSON, its sections in the order the XML job parser reads them (so that automatic
// numbers come out as in the job, and are written out).
std::string XmlJobAsJson(std::string_view xml) {
    TOXMLParser parser(GetStaticData());
    parser.Parse(xml, kJobAutoIncStart);
    std::string out = "{\"vexlo\":{";
    std::unique_ptr<TXMLParameters> parameters;
    if (parser.GetParameters(parameters)) {
        std::optional<TXMLOwnedList<TXMLParameters>> one{TXMLOwnedList<TXMLParameters>{}};
        one->push_back(std::move(parameters));
        AppendSection(out, parser, TXMLSection::xsParameters, one);
    }
    const auto section = [&]<class T>(TXMLSection s, bool (TOXMLParser::*get)(std::optional<TXMLOwnedList<T>>&)) {
        std::optional<TXMLOwnedList<T>> list;
        (parser.*get)(list);
        AppendSection(out, parser, s, list);
    };
    using P = TOXMLParser;
    section(TXMLSection::xsSettings, &P::GetSettings);
    section(TXMLSection::xsContainers, &P::GetContainers);
    section(TXMLSection::xsAxles, &P::GetAxles);
    section(TXMLSection::xsCeilingPoints, &P::GetCeilingPoints);
    section(TXMLSection::xsFloorPoints, &P::GetFloorPoints);
    section(TXMLSection::xsLostSpaces, &P::GetLostSpaces);
    section(TXMLSection::xsZones, &P::GetZones);
    section(TXMLSection::xsProducts, &P::GetProducts);
    section(TXMLSection::xsConfigs, &P::GetConfigs);
    section(TXMLSection::xsOrientations, &P::GetOrientations);
    section(TXMLSection::xsPDraws, &P::GetPDraws);
    section(TXMLSection::xsStackCodes, &P::GetStackCodes);
    section(TXMLSection::xsStackRules, &P::GetStackRules);
    section(TXMLSection::xsCombineCodes, &P::GetCombineCodes);
    section(TXMLSection::xsCombinations, &P::GetCombinations);
    section(TXMLSection::xsLoads, &P::GetLoads);
    section(TXMLSection::xsStages, &P::GetStages);
    section(TXMLSection::xsContainersToLoad, &P::GetContainersToLoad);
    {
        std::optional<TXMLOwnedList<TXMLPtL>> lines;
        parser.GetProductsToLoad(lines, false);
        AppendSection(out, parser, TXMLSection::xsProductsToLoad, lines);
    }
    section(TXMLSection::xsFixedBoxes, &P::GetFixedBoxes);
    out += "}}";
    return out;
}

// ---- What the engines receive ------------------------------------------------------------------

template <class T>
void DumpRecords(std::string& out, std::string_view name, const std::vector<std::unique_ptr<T>>& list) {
    for (std::size_t i = 0; i < list.size(); ++i) DumpTableRecord(out, name, i, XMLTable<T>(), *list[i]);
}

template <class T, class Get>
void DumpStored(std::string& out, std::string_view name, const std::string& id, Get&& get) {
    TRecordRef<T> r;
    for (int32_t k = 0; get(id, k, r) && r; ++k) {
        T copy = *r;
        DumpTableRecord(out, std::string(name) + "(" + id + ")", static_cast<std::size_t>(k), XMLTable<T>(), copy);
    }
}

struct TEngineInput {
    bool parsed = false;
    std::string text;
};

// The store's parameters, the job state and every stage as prepared, then each container's and
// product's stored parts.
std::string EngineInputText(IStaticData& store, IListHandler& lh, TTRV5Parser& parser, TVolatileData& vd) {
    std::string out;
    TXMLParameters parameters = *store.Parameters();
    DumpTableRecord(out, "parameters", 0, XMLTable<TXMLParameters>(), parameters);
    TXMLLoad load = *vd.Solution;
    DumpTableRecord(out, "load", 0, XMLTable<TXMLLoad>(), load);
    DumpRecords(out, "stage", vd.StageList);
    DumpRecords(out, "containertoload", vd.containersToLoadList);
    DumpRecords(out, "producttoload", vd.productsToLoadList);
    std::size_t i = 0;
    for (const auto& [key, box] : vd.fixedBoxList) DumpTableRecord(out, "fixedbox", i++, XMLTable<TXMLFixedBox>(), *box);
    std::set<std::string> containers, products;
    for (const auto& c : vd.containersToLoadList) containers.insert(c->containerid);
    for (const auto& p : vd.productsToLoadList) products.insert(p->productid);
    const int32_t stages = std::min<int32_t>(vd.Solution->numstages, static_cast<int32_t>(vd.StageList.size()));
    for (int32_t s = 1; s <= stages; ++s) {
        TCLEData stage;
        parser.Lock();
        const bool ok = parser.prepareData(vd, s, stage);
        parser.Unlock();
        out += "# stage " + std::to_string(s) + (ok ? "\n" : " (not prepared)\n");
        out += DumpCLEData(stage);
    }
    TFacadeLock lock(lh);
    for (const std::string& id : containers) {
        TRecordRef<TXMLContainer> c;
        if (!lh.GetContainer(id, c) || !c) continue;
        TRecordRef<TXMLSettings> s;
        if (lh.extractContainerSettings(c->settingsid, s) && s) {
            TXMLSettings copy = *s;
            DumpTableRecord(out, "settings(" + id + ")", 0, XMLTable<TXMLSettings>(), copy);
        }
        const auto by = [&](auto member) {
            return [&lh, member](const std::string& cid, int32_t k, auto& r) { return (lh.*member)(cid, k, r); };
        };
        DumpStored<TXMLAxle>(out, "axle", id, by(&IListHandler::ExtractAxleLimit));
        DumpStored<TXMLCeilingFloor>(out, "ceilingheight", id, by(&IListHandler::ExtractHighPoint));
        DumpStored<TXMLCeilingFloor>(out, "floorheight", id, by(&IListHandler::ExtractLowPoint));
        DumpStored<TXMLLostSpace>(out, "lostspace", id, by(&IListHandler::ExtractLostSpace));
        DumpStored<TXMLZone>(out, "zone", id, by(&IListHandler::GetLoadSpace));
    }
    for (const std::string& id : products) {
        const auto by = [&](auto member) {
            return [&lh, member](const std::string& pid, int32_t k, auto& r) { return (lh.*member)(pid, k, r); };
        };
        // Configurations are numbered from 1.
        DumpStored<TXMLConfig>(out, "config", id, [&lh](const std::string& pid, int32_t k, TRecordRef<TXMLConfig>& r) {
            return lh.extractConfig(pid, k + 1, r);
        });
        DumpStored<TXMLOrientation>(out, "orientation", id, by(&IListHandler::extractOrientation));
        DumpStored<TXMLPDraw>(out, "pdraw", id, by(&IListHandler::extractPDraw));
    }
    return out;
}

class JsonXmlParity : public ::testing::Test {
protected:
    void TearDown() override { ResetStaticDataForTesting(); }

    // A fresh store with the master data given, then the job through the reader of its format.
    TEngineInput Run(const std::string& job, bool json, const std::string& master) {
        ResetStaticDataForTesting();
        const std::shared_ptr<IStaticData> store = GetStaticData();
        const std::shared_ptr<IListHandler> lh = CreateListHandler(store);
        TTRV5Parser parser(logger, lh, store, nullptr);
        if (!master.empty()) parser.ParseStaticData(master, false);
        TVolatileData vd(logger, lh, store);
        TEngineInput in;
        if (json) {
            TJsonHandler handler(logger, lh, store, nullptr);
            in.parsed = handler.ParseVolatileData(job, vd);
        } else {
            parser.Lock();
            in.parsed = parser.ParseVolatileData(job, vd);
            parser.Unlock();
        }
        if (in.parsed) in.text = EngineInputText(*store, *lh, parser, vd);
        while (logger->Dequeue()) {
        }
        return in;
    }

    std::shared_ptr<TBufferedLogger> logger = std::make_shared<TBufferedLogger>();
};

// The lines of a and b that differ, as a short listing.
std::string Differences(const std::string& a, const std::string& b) {
    std::istringstream x(a), y(b);
    std::string l, r, diff;
    int shown = 0;
    for (int n = 1; (std::getline(x, l) ? 1 : 0) | (std::getline(y, r) ? 1 : 0); ++n, l.clear(), r.clear()) {
        if (l == r) continue;
        diff += "line " + std::to_string(n) + ": XML  " + l + "\n         JSON " + r + "\n";
        if (++shown == 12) break;
    }
    return diff;
}

// Names the XML reader takes that a JSON document reads otherwise or not at all, with the reason.
struct TNameException {
    std::string_view section, name;
};
constexpr TNameException kNameExceptions[] = {
    // JSON documents give the fourth attribute as "attribute5"; they have no fifth.
    {"product", "attribute5"},
    // JSON lines carry the order id in a field of its own.
    {"producttoload", "orderid"},
    // Read in XML jobs under one customer's feature code only.
    {"producttoload", "site"}, {"producttoload", "deliverydate"}, {"producttoload", "route"},
    {"producttoload", "shift"}, {"producttoload", "area"}, {"producttoload", "store"},
    {"load", "ShippingPoint"}, {"load", "RouteName"},
};

// Every name under which the XML reader reads a row (main and alternative) is a JSON key that
// fills the same field.
template <class T>
void ExpectEveryXmlNameIsAJsonKey(std::string_view section) {
    T rec{};
    const auto excepted = [&](std::string_view name) {
        for (const TNameException& e : kNameExceptions)
            if (e.section == section && e.name == name) return true;
        return false;
    };
    const auto jsonRowsOf = [&](std::string_view name) {
        std::vector<const TXMLAttr<T>*> rows;
        for (const TXMLAttr<T>& j : JsonTable<T>().attrs)
            if (j.name == name || j.alt == name) rows.push_back(&j);
        for (const TJsonAlias& alias : JsonAliases<T>())
            if (alias.name == name) rows.push_back(&JsonTable<T>().attrs[XMLRowIndex(JsonTable<T>(), alias.row)]);
        return rows;
    };
    for (const TXMLAttr<T>& x : XMLTable<T>().attrs) {
        for (const std::string_view name : {x.name, x.alt}) {
            if (name.empty() || excepted(name)) continue;
            const auto rows = jsonRowsOf(name);
            const bool sameField = std::any_of(rows.begin(), rows.end(), [&](const TXMLAttr<T>* j) {
                return j->field.Address(rec) == x.field.Address(rec);
            });
            EXPECT_TRUE(sameField) << section << " \"" << name << "\" (XML key " << x.name << ")";
        }
    }
}

TEST(JsonXmlNames, EveryNameTheXmlReaderTakesIsAJsonKeyOfTheSameField) {
    ExpectEveryXmlNameIsAJsonKey<TXMLParameters>("parameter");
    ExpectEveryXmlNameIsAJsonKey<TXMLSettings>("setting");
    ExpectEveryXmlNameIsAJsonKey<TXMLContainer>("container");
    ExpectEveryXmlNameIsAJsonKey<TXMLAxle>("axle");
    ExpectEveryXmlNameIsAJsonKey<TXMLCeilingFloor>("ceilingheight");
    ExpectEveryXmlNameIsAJsonKey<TXMLLostSpace>("lostspace");
    ExpectEveryXmlNameIsAJsonKey<TXMLProduct>("product");
    ExpectEveryXmlNameIsAJsonKey<TXMLConfig>("config");
    ExpectEveryXmlNameIsAJsonKey<TXMLOrientation>("orientation");
    ExpectEveryXmlNameIsAJsonKey<TXMLPDraw>("pdrawbox");
    ExpectEveryXmlNameIsAJsonKey<TXMLStackCode>("stackcode");
    ExpectEveryXmlNameIsAJsonKey<TXMLStacking>("stack");
    ExpectEveryXmlNameIsAJsonKey<TXMLCombiCode>("combinecode");
    ExpectEveryXmlNameIsAJsonKey<TXMLCombination>("combination");
    ExpectEveryXmlNameIsAJsonKey<TXMLLoad>("load");
    ExpectEveryXmlNameIsAJsonKey<TXMLStage>("stage");
    ExpectEveryXmlNameIsAJsonKey<TXMLCtL>("containertoload");
    ExpectEveryXmlNameIsAJsonKey<TXMLPtL>("producttoload");
    ExpectEveryXmlNameIsAJsonKey<TXMLFixedBox>("fixedbox");
}

TEST_F(JsonXmlParity, EveryXmlJobFixtureReachesTheEnginesTheSameAsJson) {
    const fs::path data(TRV_TEST_DATA_DIR);
    const fs::path examples = data / ".." / ".." / "examples";
    struct TJob {
        fs::path file;
        fs::path master;
    };
    std::vector<TJob> jobs = {
        {examples / "jobs" / "small_job.xml", examples / "data" / "master.xml"},
        {data / "formats" / "prepare_job.xml", data / "formats" / "prepare_master.xml"},
    };
    for (const char* folder : {"plans", "mpe", "formats", "checker"})
        for (const auto& e : fs::directory_iterator(data / folder)) {
            const std::string name = e.path().filename().string();
            if (e.path().extension() != ".xml" || name.ends_with(".answer.xml") || name == "prepare_job.xml") continue;
            jobs.push_back({e.path(), {}});
        }
    for (const auto& e : fs::directory_iterator(examples / "jobs"))
        if (e.path().extension() == ".xml" && e.path().filename() != "small_job.xml") jobs.push_back({e.path(), {}});

    int compared = 0;
    for (const TJob& job : jobs) {
        SCOPED_TRACE(job.file.string());
        const std::string xml = testing_files::ReadFile(job.file.string());
        const std::string master = job.master.empty() ? std::string() : testing_files::ReadFile(job.master.string());
        const TEngineInput fromXml = Run(xml, false, master);
        if (!fromXml.parsed) continue;  // master data, or no job
        const std::string json = XmlJobAsJson(xml);
        const TEngineInput fromJson = Run(json, true, master);
        ASSERT_TRUE(fromJson.parsed) << json;
        EXPECT_TRUE(fromXml.text == fromJson.text) << Differences(fromXml.text, fromJson.text) << "\n" << json;
        ++compared;
    }
    EXPECT_GE(compared, 30);
}

}  // namespace
}  // namespace trv::json_xml_parity
