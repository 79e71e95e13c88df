#include "quality/check_documents.hpp"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace trv {
namespace {

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Visits the elements below top in document order (depth first) until f answers false. Iterative,
// so a deeply nested document cannot exhaust the stack.
template <class F>
void ForEachBelow(pugi::xml_node top, F&& f) {
    pugi::xml_node n = top.first_child();
    while (n) {
        if (n.type() == pugi::node_element && !f(n)) return;
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n != top && !n.next_sibling()) n = n.parent();
        if (n == top) return;
        n = n.next_sibling();
    }
}

// The items of a section: every element named item anywhere inside the first element named list
// below the root.
std::vector<pugi::xml_node> SectionItems(pugi::xml_node root, const char* list, const char* item) {
    pugi::xml_node found;
    ForEachBelow(root, [&](pugi::xml_node n) {
        if (std::string_view(n.name()) != list) return true;
        found = n;
        return false;
    });
    std::vector<pugi::xml_node> items;
    if (!found) return items;
    ForEachBelow(found, [&](pugi::xml_node n) {
        if (std::string_view(n.name()) == item) items.push_back(n);
        return true;
    });
    return items;
}

// Attribute values under a main name and an optional alternative, with the documents' value
// syntax: an integer under its main name is cut before its first "."; text that does not read
// gives the default.
class TAttrs {
public:
    explicit TAttrs(pugi::xml_node node) : FNode(node) {}

    std::string Text(const char* name, const char* alt = nullptr, std::string def = {}) const {
        if (const auto a = Find(name, alt)) return a.value();
        return def;
    }
    double Number(const char* name, const char* alt, double def) const {
        const auto a = Find(name, alt);
        if (!a) return def;
        const std::string_view s = Trimmed(a.value());
        double v = 0;
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return def;
        return v;
    }
    int64_t Integer(const char* name, const char* alt, int64_t def) const {
        std::string_view s;
        if (const auto a = FNode.attribute(name)) {
            s = a.value();
            s = s.substr(0, s.find('.'));
        } else if (const auto b = alt ? FNode.attribute(alt) : pugi::xml_attribute()) {
            s = b.value();
        } else {
            return def;
        }
        s = Trimmed(s);
        int64_t v = 0;
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return def;
        return v;
    }
    int32_t Int(const char* name, const char* alt, int32_t def) const {
        const int64_t v = Integer(name, alt, def);
        if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return def;
        return static_cast<int32_t>(v);
    }
    bool Bool(const char* name, const char* alt, bool def) const {
        const auto a = Find(name, alt);
        if (!a) return def;
        const char c = a.value()[0];
        return c == 't' || c == 'T' || c == 'y' || c == 'Y' || c == '1';
    }

private:
    pugi::xml_attribute Find(const char* name, const char* alt) const {
        if (const auto a = FNode.attribute(name)) return a;
        return alt ? FNode.attribute(alt) : pugi::xml_attribute();
    }
    pugi::xml_node FNode;
};

bool InsideList(pugi::xml_node n, pugi::xml_node root, std::string_view list) {
    for (pugi::xml_node p = n.parent(); p && p != root; p = p.parent())
        if (list == p.name()) return true;
    return false;
}

bool Load(std::string_view text, pugi::xml_document& doc, pugi::xml_node& root, std::string& error) {
    const pugi::xml_parse_result r = doc.load_buffer(text.data(), text.size());
    if (!r) {
        error = std::string("not well-formed XML: ") + r.description() + " at offset " + std::to_string(r.offset);
        return false;
    }
    root = doc.document_element();
    if (!root) {
        error = "no root element";
        return false;
    }
    return true;
}

// The server's rule: "Cylinder/Roll/Tube", or any type starting with "cylinder" (ASCII case aside);
// a plain "roll" is no roll.
bool IsRollType(std::string_view type) {
    std::string low(type);
    for (char& ch : low) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return low == "cylinder/roll/tube" || low.rfind("cylinder", 0) == 0;
}

TCheckProduct* ProductById(TCheckJob& job, const std::string& id) {
    for (TCheckProduct& p : job.products)
        if (p.productid == id) return &p;
    return nullptr;
}

TCheckContainer* ContainerById(TCheckJob& job, const std::string& id) {
    for (TCheckContainer& c : job.containers)
        if (c.containerid == id) return &c;
    return nullptr;
}

void ReadContainers(pugi::xml_node root, TCheckJob& job) {
    for (pugi::xml_node n : SectionItems(root, "containers", "container")) {
        const TAttrs a(n);
        TCheckContainer& c = job.containers.emplace_back();
        c.containerid = a.Text("containerid");
        c.settingsid = a.Text("settingsid");
        c.depth = a.Number("depth", nullptr, 0);
        c.width = a.Number("width", nullptr, 0);
        c.height = a.Number("height", nullptr, 0);
        c.maxweight = a.Number("maxweight", nullptr, 9999999);
        c.frontView = a.Bool("irregularinfrontview", nullptr, false);
        c.type = a.Text("type");
        c.tareweight = a.Number("tareweight", nullptr, 0);
        c.flexible = a.Bool("flexibledims", nullptr, false);
        c.minlength = a.Number("minlength", nullptr, 0);
        c.minwidth = a.Number("minwidth", nullptr, 0);
        c.minheight = a.Number("minheight", nullptr, 0);
        c.maxlength = a.Number("maxlength", nullptr, 9999999);
        c.maxwidth = a.Number("maxwidth", nullptr, 9999999);
        c.maxheight = a.Number("maxheight", nullptr, 9999999);
        c.nextstagestackcode = a.Text("nextstagestackcode");
    }
    for (pugi::xml_node n : SectionItems(root, "axles", "axle")) {
        const TAttrs a(n);
        job.axles.push_back({a.Text("containerid"), a.Number("depthcrd", nullptr, 0), a.Number("maxweight", nullptr, 0)});
    }
    // The old names call zones load spaces.
    for (const char* list : {"zones", "loadspaces"})
        for (pugi::xml_node n : SectionItems(root, list, list[0] == 'z' ? "zone" : "loadspace")) {
            const TAttrs a(n);
            TCheckZone& z = job.zones.emplace_back();
            z.containerid = a.Text("containerid");
            z.sequence = a.Int("sequence", nullptr, 1);
            z.space = {a.Number("depth", "length", 0), a.Number("width", nullptr, 0), a.Number("height", nullptr, 0),
                       a.Number("depthcrd", nullptr, 0), a.Number("widthcrd", nullptr, 0), a.Number("heightcrd", nullptr, 0)};
            z.pckmatchingcode = a.Text("pckmatchingcode");
            z.flexible = a.Bool("flexible", nullptr, false);
        }
    const auto points = [&](const char* list, const char* item, std::vector<TCheckProfilePoint> TCheckContainer::*to) {
        for (pugi::xml_node n : SectionItems(root, list, item)) {
            const TAttrs a(n);
            if (TCheckContainer* c = ContainerById(job, a.Text("container", "containerid")))
                (c->*to).push_back({a.Number("coord", nullptr, 0), a.Number("height", nullptr, 0)});
        }
    };
    points("ceilingheights", "ceilingheight", &TCheckContainer::ceiling);
    points("floorheights", "floorheight", &TCheckContainer::floor);
    for (pugi::xml_node n : SectionItems(root, "lostspaces", "lostspace")) {
        const TAttrs a(n);
        if (TCheckContainer* c = ContainerById(job, a.Text("containerid")))
            c->lostSpaces.push_back({a.Number("depth", "length", 0), a.Number("width", nullptr, 0),
                                     a.Number("height", nullptr, 0), a.Number("depthcrd", nullptr, 0),
                                     a.Number("widthcrd", nullptr, 0), a.Number("heightcrd", nullptr, 0)});
    }
    for (pugi::xml_node n : SectionItems(root, "settings", "setting")) {
        const TAttrs a(n);
        TCheckSettings& s = job.settings.emplace_back();
        s.settingsid = a.Text("settingsid");
        s.minsupportrequired = a.Number("minsupportrequired", nullptr, 0.75);
        // Given as a percentage by some sites; the engines read it as a fraction either way.
        while (s.minsupportrequired > 1.0) s.minsupportrequired /= 100.0;
        s.maxsupportheightdiff = a.Number("maxsupportheightdiff", nullptr, 0);
        s.maxsupportheightdiffattop = a.Number("maxsupportheightdiffattop", nullptr, s.maxsupportheightdiff);
        s.absmaxunitoverhang = a.Number("absmaxunitoverhang", nullptr, 9999999);
        s.productsuprightonly = a.Bool("productsuprightonly", nullptr, false);
        s.rollloadingrule = a.Int("rollloadingrule", nullptr, 0);
        s.stacksamecodeonly = a.Bool("stacksamecodeonly", nullptr, false);
        s.combinesamecodeonly = a.Bool("combinesamecodeonly", nullptr, false);
    }
}

void ReadProducts(pugi::xml_node root, TCheckJob& job) {
    for (pugi::xml_node n : SectionItems(root, "products", "product")) {
        const TAttrs a(n);
        TCheckProduct& p = job.products.emplace_back();
        p.productid = a.Text("productid", "packageid");
        p.length = a.Number("length", nullptr, 1);
        p.width = a.Number("width", nullptr, 1);
        p.height = a.Number("height", nullptr, 1);
        p.weight = a.Number("weight", nullptr, 1);
        p.stackheight = a.Number("stackheight", nullptr, 0);
        p.minimumsupportfactor = a.Number("minimumsupportfactor", nullptr, 0);
        p.lengthextrapadding = a.Number("lengthextrapadding", "minimumpaddingspace", 0);
        p.widthextrapadding = a.Number("widthextrapadding", "minimumpaddingspace", 0);
        p.heightextrapadding = a.Number("heightextrapadding", "minimumpaddingspace", 0);
        p.compressionlength = a.Number("compressionlength", nullptr, 0);
        p.compressionwidth = a.Number("compressionwidth", nullptr, 0);
        p.compressionheight = a.Number("compressionheight", nullptr, 0);
        p.turnable = a.Bool("turnable", nullptr, true);
        p.flatok = a.Bool("flatok", nullptr, true);
        p.sideupok = a.Bool("sideupok", "onsideok", true);
        p.endupok = a.Bool("endupok", "onendok", true);
        p.useconfigs = a.Bool("useconfigs", nullptr, false);
        p.roll = IsRollType(a.Text("prdtype", "type"));
        p.cntnrmatchingcode = a.Text("cntnrmatchingcode");
        p.bottomonly = a.Bool("bottomonly", nullptr, false);
        p.toponly = a.Bool("toponly", nullptr, false);
        p.maxstack = a.Int("maxstack", "maxinlayer", 999999);
        if (p.maxstack == 0) p.maxstack = 99999;
        p.maxsupportedweight = a.Number("maxsupportedweight", "maxsupportweight", kCheckNoWeightLimit);
        p.stackcode = a.Text("stackcode");
        p.combinecode = a.Text("combinecode");
    }
    for (pugi::xml_node n : SectionItems(root, "configs", "config")) {
        const TAttrs a(n);
        TCheckProduct* p = ProductById(job, a.Text("productid", "packageid"));
        if (!p) continue;
        TCheckConfig& c = p->configs.emplace_back();
        c.configindex = a.Int("configindex", nullptr, 0);
        c.numunits = a.Int("numunits", nullptr, 1);
        c.length = a.Number("length", nullptr, 1);
        c.width = a.Number("width", nullptr, 1);
        c.height = a.Number("height", nullptr, 1);
        c.weight = a.Number("weight", nullptr, 1);
        c.turnable = a.Bool("turnable", nullptr, true);
        c.flatok = a.Bool("flatok", nullptr, true);
        c.onsideok = a.Bool("onsideok", "sideupok", false);
        c.onendok = a.Bool("onendok", "endupok", false);
        c.bottomonly = a.Bool("bottomonly", nullptr, false);
        c.toponly = a.Bool("toponly", nullptr, false);
        c.maxstack = a.Int("maxstack", "maxinlayer", 999999);
        c.maxsupportedweight = a.Number("maxsupportedweight", "maxsupportweight", kCheckNoWeightLimit);
        c.stackcode = a.Text("stackcode");
    }
    for (pugi::xml_node n : SectionItems(root, "orientations", "orientation")) {
        const TAttrs a(n);
        const int32_t num = a.Int("orientationnum", nullptr, 0);
        TCheckProduct* p = ProductById(job, a.Text("productid", "packageid"));
        if (!p || num < 1 || num > 6) continue;
        // An orientation carries no weight limit of its own: the documents give it none.
        p->orientations.push_back({num, a.Number("length", nullptr, 1), a.Number("width", nullptr, 1),
                                   a.Number("height", nullptr, 1), a.Bool("allowed", nullptr, false),
                                   a.Bool("bottomonly", nullptr, false), a.Bool("toponly", nullptr, false),
                                   a.Int("maxstack", "maxinlayer", 999999)});
    }
}

// The stack and combine codes with the matrix and the combinations.
void ReadCodes(pugi::xml_node root, TCheckJob& job) {
    for (pugi::xml_node n : SectionItems(root, "stackcodes", "stackcode"))
        job.stackCodes.push_back({TAttrs(n).Text("code"), TAttrs(n).Int("seq", nullptr, 0)});
    for (pugi::xml_node n : SectionItems(root, "stackmatrix", "stack"))
        job.stackRules.push_back({TAttrs(n).Text("topcode"), TAttrs(n).Text("bottomcode")});
    for (pugi::xml_node n : SectionItems(root, "combinecodes", "combinecode"))
        job.combineCodes.push_back({TAttrs(n).Text("code"), TAttrs(n).Int("seq", nullptr, 0)});
    for (pugi::xml_node n : SectionItems(root, "combinations", "combination"))
        job.combinations.push_back({TAttrs(n).Text("firstcode"), TAttrs(n).Text("secondcode")});
}

void ReadOrder(pugi::xml_node root, TCheckJob& job) {
    if (const auto loads = SectionItems(root, "loads", "load"); !loads.empty()) {
        job.loadOverrideSettings = TAttrs(loads.front()).Text("overridesettings");
        job.numstages = TAttrs(loads.front()).Int("numstages", nullptr, 1);
    }
    for (pugi::xml_node n : SectionItems(root, "fixedboxes", "fixedbox")) {
        const TAttrs a(n);
        job.fixedBoxes.push_back({a.Text("productid", "packageid"), a.Int("containerseqno", "containerseqnr", 1),
                                  a.Number("length", nullptr, 0), a.Number("width", nullptr, 0),
                                  a.Number("height", nullptr, 0), a.Number("lcoord", "depthcrd", 0),
                                  a.Number("wcoord", "widthcrd", 0), a.Number("hcoord", "heightcrd", 0)});
    }
    if (const auto stages = SectionItems(root, "stages", "stage"); !stages.empty())
        job.stageOverrideSettings = TAttrs(stages.front()).Text("overridesettings");
    for (pugi::xml_node n : SectionItems(root, "containerstoload", "containertoload")) {
        const TAttrs a(n);
        job.containersToLoad.push_back(
            {a.Text("containerid"), a.Int("stage", nullptr, 1), a.Number("overrideheight", nullptr, 0)});
    }
    // Lines without an autoid take the reader's automatic numbers; here they are counted over the
    // lines alone.
    int32_t nextAuto = 2504;
    for (pugi::xml_node n : SectionItems(root, "productstoload", "producttoload")) {
        const TAttrs a(n);
        TCheckLine& l = job.lines.emplace_back();
        l.autoid = a.Int("autoid", "auto", -1);
        if (l.autoid == -1) l.autoid = nextAuto++;
        l.productid = a.Text("productid", "packageid");
        if (l.productid.empty()) l.productid = a.Text("id", "packageid");
        l.stage = a.Int("stage", nullptr, 1);
        l.quantity = a.Integer("quantity", nullptr, 0);
        l.maxquantity = a.Integer("maxquantity", nullptr, 0);
        l.batch = a.Int("batch", "stopnumber", 1);
        l.overridelength = a.Number("overridelength", "length", 0);
        l.overridewidth = a.Number("overridewidth", "width", 0);
        l.overrideheight = a.Number("overrideheight", "height", 0);
        l.overrideweight = a.Number("overrideweight", nullptr, 0);
        // Every digit 1 to 6 in the text allows that orientation.
        for (const char c : a.Text("orientations"))
            if (c >= '1' && c <= '6') l.orientations = static_cast<uint8_t>(l.orientations | (1u << (c - '1')));
    }
}

}  // namespace

bool ReadCheckJob(std::string_view text, TCheckJob& job, std::string& error) {
    pugi::xml_document doc;
    pugi::xml_node root;
    if (!Load(text, doc, root, error)) return false;
    job = {};
    ReadContainers(root, job);
    ReadProducts(root, job);
    ReadCodes(root, job);
    ReadOrder(root, job);
    return true;
}

bool AddCheckMasterData(std::string_view text, TCheckJob& job, std::string& error) {
    pugi::xml_document doc;
    pugi::xml_node root;
    if (!Load(text, doc, root, error)) return false;
    TCheckJob master;
    ReadContainers(root, master);
    ReadProducts(root, master);
    ReadCodes(root, master);
    // As the server reads them: the job's own definitions stand, the master data fills in the rest.
    const auto add = [](auto& to, auto& from, auto id) {
        for (auto& item : from)
            if (std::none_of(to.begin(), to.end(), [&](const auto& x) { return id(x) == id(item); }))
                to.push_back(std::move(item));
    };
    add(job.containers, master.containers, [](const TCheckContainer& c) { return c.containerid; });
    add(job.settings, master.settings, [](const TCheckSettings& c) { return c.settingsid; });
    add(job.products, master.products, [](const TCheckProduct& c) { return c.productid; });
    add(job.stackCodes, master.stackCodes, [](const TCheckCode& c) { return c.code; });
    add(job.combineCodes, master.combineCodes, [](const TCheckCode& c) { return c.code; });
    const auto pair = [](const TCheckCodePair& r) { return r.first + '\n' + r.second; };
    add(job.stackRules, master.stackRules, pair);
    add(job.combinations, master.combinations, pair);
    return true;
}

bool ReadCheckResult(std::string_view text, TCheckResult& result, std::string& error) {
    pugi::xml_document doc;
    pugi::xml_node root;
    if (!Load(text, doc, root, error)) return false;
    result = {};
    for (pugi::xml_node n : SectionItems(root, "loadedcontainers", "loadedcontainer")) {
        const TAttrs a(n);
        result.containers.push_back({a.Int("stage", nullptr, 1), a.Int("seqno", "containerseqnr", 1), a.Text("containerid"),
                                     a.Int("frequency", nullptr, 1)});
    }
    // Blocks stand in one top-level list or, nested, in one list after each loaded container; the
    // writer puts each block in exactly one of them, so every list counts.
    ForEachBelow(root, [&](pugi::xml_node n) {
        if (std::string_view(n.name()) != "block" || !InsideList(n, root, "blocks")) return true;
        const TAttrs a(n);
        TCheckBlock& b = result.blocks.emplace_back();
        b.stage = a.Int("stage", nullptr, 1);
        b.containerseqno = a.Int("containerseqno", "containerseqnr", 0);
        b.block = a.Int("block", nullptr, 0);
        b.productid = a.Text("productid", "packageid");
        b.autoid = a.Int("autoid", "auto", -1);
        b.configindex = a.Int("configindex", nullptr, -1);
        b.orientationindex = a.Int("orientationindex", nullptr, 1);
        b.numdeep = a.Int("numdeep", nullptr, 1);
        b.numwide = a.Int("numwide", nullptr, 1);
        b.numhigh = a.Int("numhigh", nullptr, 1);
        b.quantity = a.Number("quantity", "numunits", 0);
        b.length = a.Number("length", nullptr, 0);
        b.width = a.Number("width", nullptr, 0);
        b.height = a.Number("height", nullptr, 0);
        b.depthcoord = a.Number("depthcoord", nullptr, 0);
        b.widthcoord = a.Number("widthcoord", nullptr, 0);
        b.heightcoord = a.Number("heightcoord", nullptr, 0);
        b.lengthspread = a.Number("lengthspread", nullptr, 0);
        b.widthspread = a.Number("widthspread", nullptr, 0);
        b.weight = a.Number("weight", nullptr, -1);
        // The old names leave the unit size out: it follows from the block's size, counts and
        // spreads.
        const auto unit = [](double size, int32_t n, double spread) {
            return n >= 1 ? (size - (n - 1) * spread) / n : 0;
        };
        b.unitlength = a.Number("unitlength", nullptr, unit(b.length, b.numdeep, b.lengthspread));
        b.unitwidth = a.Number("unitwidth", nullptr, unit(b.width, b.numwide, b.widthspread));
        b.unitheight = a.Number("unitheight", nullptr, unit(b.height, b.numhigh, 0));
        return true;
    });
    for (pugi::xml_node n : SectionItems(root, "unloadedproducts", "unloadedproduct")) {
        const TAttrs a(n);
        result.unloaded.push_back({a.Int("autoid", nullptr, -1), a.Text("id", "productid"),
                                   a.Integer("quantity", nullptr, 0)});
    }
    for (pugi::xml_node n : SectionItems(root, "stages", "stage")) {
        const TAttrs a(n);
        result.stages.push_back({a.Int("stage", nullptr, 1), a.Integer("totalunits", nullptr, -1),
                                 a.Integer("loadedunits", nullptr, -1)});
    }
    for (pugi::xml_node n : SectionItems(root, "warnings", "warning")) result.warnings.push_back(TAttrs(n).Text("reason"));
    return true;
}

}  // namespace trv
