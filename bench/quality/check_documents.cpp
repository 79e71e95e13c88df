/*
 * Parses a job, its master data or a result from text and fills plain structures with the values,
 * on one reading path for XML and JSON. The first significant character of the text picks the
 * document class; that class loads the text and hands out the items of a named section as small
 * attribute readers, which the Read templates query by name with a default for what is absent.
 * Those readers point into the loaded document, so they are used up while it still exists. Only a
 * text that cannot be loaded gives false and an error message; a single value that does not read
 * falls back silently. ReadCheckJob must run before AddCheckMasterData, because it replaces the
 * whole job.
 */
#include "quality/check_documents.hpp"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace trv {
namespace {

// The result is a view into the caller's characters, not a copy, so it lives no longer than they
// do. A text of blanks alone becomes empty, which the number readers below turn into their
// default.
std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Visits the elements below top in document order (depth first) until f answers false. Iterative,
// so a deeply nested document cannot exhaust the stack.
template <class F>
void ForEachBelow(pugi::xml_node top, F&& f) {
    // Starting at the first child keeps top itself out of the visit; when top has no children the
    // node is null and the loop never runs.
    pugi::xml_node n = top.first_child();
    while (n) {
        // Nodes that are not elements, such as text, are stepped over without asking f. One false
        // from f ends the whole walk, not just the current branch.
        if (n.type() == pugi::node_element && !f(n)) return;
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n != top && !n.next_sibling()) n = n.parent();
        // The climb stops at top even if top has siblings of its own; without this test the walk
        // would leave the subtree and visit the rest of the document.
        if (n == top) return;
        n = n.next_sibling();
    }
}

// The items of a section: every element named item anywhere inside the first element named list
// below the root.
std::vector<pugi::xml_node> SectionItems(pugi::xml_node root, const char* list, const char* item) {
    // Only the first list with that name counts, as the visitor returns false once it has one. In
    // the second walk the visitor keeps returning true, so an item nested inside another item is
    // collected too.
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
    // The node is a light handle that owns nothing, so a reader must not outlive the
    // pugi::xml_document it came from.
    explicit TAttrs(pugi::xml_node node) : FNode(node) {}

    // The default stands for a missing attribute only. An attribute that is present but empty
    // returns the empty text, and callers that want another name in that case test for it
    // themselves.
    std::string Text(const char* name, const char* alt = nullptr, std::string def = {}) const {
        if (const auto a = Find(name, alt)) return a.value();
        return def;
    }
    // A value that is present under the main name but does not read gives the default; the
    // alternative name is not tried then.
    double Number(const char* name, const char* alt, double def) const {
        const auto a = Find(name, alt);
        if (!a) return def;
        const std::string_view s = Trimmed(a.value());
        double v = 0;
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        // The whole trimmed text must be consumed, so "12 cm" gives the default, while "1e3" reads
        // as 1000. from_chars also accepts "inf" and "nan", which the isfinite test keeps out of
        // later arithmetic.
        if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return def;
        return v;
    }
    int64_t Integer(const char* name, const char* alt, int64_t def) const {
        std::string_view s;
        if (const auto a = FNode.attribute(name)) {
            s = a.value();
            // "12.9" is cut to "12" and reads as 12, while ".5" is cut to nothing and gives the
            // default. Without a point, find returns npos and substr keeps the whole text.
            s = s.substr(0, s.find('.'));
        } else if (const auto b = alt ? FNode.attribute(alt) : pugi::xml_attribute()) {
            // No cut here: "12.0" under the alternative name leaves ".0" unread and therefore
            // gives the default.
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
    // The default is passed twice, once for text that does not read and once for a number outside
    // the 32-bit range, which is replaced rather than wrapped.
    int32_t Int(const char* name, const char* alt, int32_t def) const { return ToInt32(Integer(name, alt, def), def); }
    // The first character alone decides, without trimming. A present value that starts with
    // anything else, or is empty, is false even when the default is true; the default covers only
    // a missing attribute.
    bool Bool(const char* name, const char* alt, bool def) const {
        const auto a = Find(name, alt);
        if (!a) return def;
        const char c = a.value()[0];
        return c == 't' || c == 'T' || c == 'y' || c == 'Y' || c == '1';
    }

    // Public and static so that TJsonAttrs applies the same range rule.
    static int32_t ToInt32(int64_t v, int32_t def) {
        if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return def;
        return static_cast<int32_t>(v);
    }

private:
    // Presence decides, not content: an empty attribute under the main name still hides the
    // alternative.
    pugi::xml_attribute Find(const char* name, const char* alt) const {
        if (const auto a = FNode.attribute(name)) return a;
        return alt ? FNode.attribute(alt) : pugi::xml_attribute();
    }
    pugi::xml_node FNode;
};

// The same for a member of a JSON item, with the JSON documents' value syntax: a number or a
// string holding one; an integer is a whole number (12.0 is none); a Boolean true, false, a string
// "true"/"false" in any case or a number (0 false).
class TJsonAttrs {
public:
    // Keeps a reference to the item, so the parsed JSON must stay alive and unchanged while the
    // reader is in use.
    explicit TJsonAttrs(const nlohmann::json& item) : FItem(item) {}

    // Numbers and Booleans are returned as their JSON text, so an id written as 12 equals one
    // written as "12". A member that is present as null, an object or an array gives an empty text
    // instead of the default.
    std::string Text(const char* name, const char* alt = nullptr, std::string def = {}) const {
        const nlohmann::json* v = Find(name, alt);
        if (!v) return def;
        if (v->is_string()) return v->get<std::string>();
        if (v->is_object() || v->is_array() || v->is_null()) return {};
        return v->dump();
    }
    // Strings are not trimmed here, unlike XML values, so " 5" gives the default. A Boolean counts
    // as 1 or 0.
    double Number(const char* name, const char* alt, double def) const {
        const nlohmann::json* v = Find(name, alt);
        if (!v) return def;
        if (v->is_number()) return v->get<double>();
        if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
        if (!v->is_string()) return def;
        const std::string s = v->get<std::string>();
        double d = 0;
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
        if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(d)) return def;
        return d;
    }
    int64_t Integer(const char* name, const char* alt, int64_t def) const {
        const nlohmann::json* v = Find(name, alt);
        if (!v) return def;
        // A literal such as 12.0 is stored by the parser as a floating-point number, fails this
        // test and the string test below, and so ends at the default.
        if (v->is_number_integer()) return v->get<int64_t>();
        if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
        if (!v->is_string()) return def;
        std::string s = v->get<std::string>();
        // from_chars rejects a leading plus sign, so it is removed first and "+5" reads as 5.
        // Number makes no such allowance and answers "+5" with its default.
        if (!s.empty() && s.front() == '+') s.erase(0, 1);
        int64_t i = 0;
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), i);
        if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return def;
        return i;
    }
    int32_t Int(const char* name, const char* alt, int32_t def) const {
        return TAttrs::ToInt32(Integer(name, alt, def), def);
    }
    // Differs from the XML reader for free text: "yes" is no known word and no number, so it gives
    // the default, while "2" is true and "0" is false.
    bool Bool(const char* name, const char* alt, bool def) const {
        const nlohmann::json* v = Find(name, alt);
        if (!v) return def;
        if (v->is_boolean()) return v->get<bool>();
        if (v->is_number()) return v->get<double>() != 0;
        if (!v->is_string()) return def;
        std::string s = v->get<std::string>();
        // The unsigned char parameter matters: std::tolower is undefined for negative values,
        // which a plain char can hold for bytes above 127.
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (s == "true") return true;
        if (s == "false") return false;
        double d = 0;
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
        if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return def;
        return d != 0;
    }

private:
    // A member that is present with the value null is still found, so it hides the alternative
    // name and the caller handles the null.
    const nlohmann::json* Find(const char* name, const char* alt) const {
        if (const auto it = FItem.find(name); it != FItem.end()) return &*it;
        if (alt == nullptr) return nullptr;
        const auto it = FItem.find(alt);
        return it != FItem.end() ? &*it : nullptr;
    }
    const nlohmann::json& FItem;
};

// Climbs from the parent of n up to root. The root itself is not compared, so its own name never
// makes a node count as listed.
bool InsideList(pugi::xml_node n, pugi::xml_node root, std::string_view list) {
    for (pugi::xml_node p = n.parent(); p && p != root; p = p.parent())
        if (list == p.name()) return true;
    return false;
}

// A document of either format, read as the server reads it: each format with its own defaults
// where they differ (kJson).
class TXmlCheckDocument {
public:
    // Known at compile time, so the Read templates can pick names and defaults per format from the
    // document class alone.
    static constexpr bool kJson = false;
    using TItem = TAttrs;

    bool Load(std::string_view text, std::string& error) {
        // load_buffer works on its own copy of the text, so the caller's buffer need not outlive
        // this call.
        const pugi::xml_parse_result r = FDoc.load_buffer(text.data(), text.size());
        if (!r) {
            error = std::string("not well-formed XML: ") + r.description() + " at offset " + std::to_string(r.offset);
            return false;
        }
        FRoot = FDoc.document_element();
        if (!FRoot) {
            error = "no root element";
            return false;
        }
        return true;
    }
    std::vector<TAttrs> Items(const char* list, const char* item) const {
        std::vector<TAttrs> items;
        for (pugi::xml_node n : SectionItems(FRoot, list, item)) items.emplace_back(n);
        return items;
    }
    // Blocks stand in one top-level list or, nested, in one list after each loaded container; the
    // writer puts each block in exactly one of them, so every list counts.
    std::vector<TAttrs> Blocks() const {
        // SectionItems would stop at the first list, so the whole tree is walked here; a block
        // element without a "blocks" ancestor below the root is left out.
        std::vector<TAttrs> blocks;
        ForEachBelow(FRoot, [&](pugi::xml_node n) {
            if (std::string_view(n.name()) == "block" && InsideList(n, FRoot, "blocks")) blocks.emplace_back(n);
            return true;
        });
        return blocks;
    }

private:
    // Owns the tree that FRoot and the handed-out attribute readers point into.
    pugi::xml_document FDoc;
    pugi::xml_node FRoot;
};

// A collection is "vexlo"."plural"."singular" (or "vexlo"."plural" given as the array itself); a
// root that is an array stands for its first element.
class TJsonCheckDocument {
public:
    static constexpr bool kJson = true;
    using TItem = TJsonAttrs;

    bool Load(std::string_view text, std::string& error) {
        // With the last argument false the parser does not throw on bad input but returns a
        // discarded value, which the next test turns into an error message.
        FDoc = nlohmann::json::parse(text, nullptr, false);
        if (FDoc.is_discarded()) {
            error = "not JSON";
            return false;
        }
        const nlohmann::json* root = &FDoc;
        // An empty array is left as it is and then fails the object test below, so front is never
        // called on it.
        if (root->is_array() && !root->empty()) root = &root->front();
        if (!root->is_object() || !root->contains("vexlo") || !(*root)["vexlo"].is_object()) {
            error = "no \"vexlo\" object";
            return false;
        }
        // Points into FDoc, so it holds only as long as FDoc is neither reassigned nor changed. A
        // copy of this object would still point at the original's data.
        FVexlo = &(*root)["vexlo"];
        return true;
    }
    std::vector<TJsonAttrs> Items(const char* plural, const char* singular) const {
        return ItemsOf(*FVexlo, plural, singular);
    }
    // Top-level blocks, then those embedded in each loaded container.
    std::vector<TJsonAttrs> Blocks() const {
        // Both places are read and joined, with no check whether the same block stands in both.
        std::vector<TJsonAttrs> blocks = Items("blocks", "block");
        for (const nlohmann::json* c : Arrays(*FVexlo, "loadedcontainers", "loadedcontainer"))
            for (const nlohmann::json& lc : *c)
                if (lc.is_object())
                    for (TJsonAttrs& b : ItemsOf(lc, "blocks", "block")) blocks.push_back(b);
        return blocks;
    }

private:
    // Gives at most one array; the vector lets callers loop without a null test.
    // {"products":[...]} and {"products":{"product":[...]}} both work, but a single object in
    // place of the inner array yields nothing.
    static std::vector<const nlohmann::json*> Arrays(const nlohmann::json& in, const char* plural, const char* singular) {
        const auto list = in.find(plural);
        if (list == in.end()) return {};
        if (list->is_array()) return {&*list};
        if (!list->is_object()) return {};
        const auto items = list->find(singular);
        if (items == list->end() || !items->is_array()) return {};
        return {&*items};
    }
    // Array elements that are not objects are skipped, so the attribute readers can look up
    // members by name in each item.
    static std::vector<TJsonAttrs> ItemsOf(const nlohmann::json& in, const char* plural, const char* singular) {
        std::vector<TJsonAttrs> items;
        for (const nlohmann::json* array : Arrays(in, plural, singular))
            for (const nlohmann::json& item : *array)
                if (item.is_object()) items.emplace_back(item);
        return items;
    }
    nlohmann::json FDoc;
    const nlohmann::json* FVexlo = nullptr;
};

// A JSON document begins with "{" or "[" (after blanks); anything else is read as XML.
bool IsJsonText(std::string_view text) {
    // The set also holds the three bytes of a UTF-8 byte order mark, so a JSON text that starts
    // with one is still recognised. An empty or blank text counts as XML and fails in that loader.
    const std::size_t first = text.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    return first != std::string_view::npos && (text[first] == '{' || text[first] == '[');
}

// The server's rule: "Cylinder/Roll/Tube", or any type starting with "cylinder" (ASCII case aside);
// a plain "roll" is no roll.
bool IsRollType(std::string_view type) {
    std::string low(type);
    for (char& ch : low) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // rfind with start position 0 can match only at the very beginning, so "Cylinder 40" is a roll
    // and "Half cylinder" is not.
    return low == "cylinder/roll/tube" || low.rfind("cylinder", 0) == 0;
}

// Returns the first match, so among duplicate ids the later products receive no configurations or
// orientations. The pointer goes into the vector and becomes invalid when job.products grows;
// callers use it only after the products have been read.
TCheckProduct* ProductById(TCheckJob& job, const std::string& id) {
    for (TCheckProduct& p : job.products)
        if (p.productid == id) return &p;
    return nullptr;
}

// The same rules as for ProductById: first match, null for an unknown id, valid until
// job.containers grows.
TCheckContainer* ContainerById(TCheckJob& job, const std::string& id) {
    for (TCheckContainer& c : job.containers)
        if (c.containerid == id) return &c;
    return nullptr;
}

// Containers are read first because the ceiling and floor heights and the lost spaces are stored
// inside them and looked up by id. Axles and zones stay in lists of their own and only carry the
// container's id.
template <class Doc>
void ReadContainers(const Doc& doc, TCheckJob& job) {
    for (const auto& a : doc.Items("containers", "container")) {
        TCheckContainer& c = job.containers.emplace_back();
        c.containerid = a.Text("containerid");
        // The default differs by format: a JSON container without settings refers to the id
        // "Default", an XML one to the empty id.
        c.settingsid = a.Text("settingsid", nullptr, Doc::kJson ? "Default" : "");
        c.depth = a.Number("depth", nullptr, 0);
        c.width = a.Number("width", nullptr, 0);
        c.height = a.Number("height", nullptr, 0);
        c.maxweight = a.Number("maxweight", nullptr, 9999999);
        c.frontView = a.Bool("irregularinfrontview", nullptr, false);
        c.type = a.Text("containertype");
        // Tested by hand because the alternative name in Text would help only if "containertype"
        // were missing; here an empty one falls back to "type" as well.
        if (c.type.empty()) c.type = a.Text("type");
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
    for (const auto& a : doc.Items("axles", "axle")) {
        job.axles.push_back({a.Text("containerid"), a.Number("depthcrd", nullptr, 0), a.Number("maxweight", nullptr, 0)});
    }
    // The old names call zones load spaces.
    for (const char* list : {"zones", "loadspaces"})
        for (const auto& a : doc.Items(list, list[0] == 'z' ? "zone" : "loadspace")) {
            TCheckZone& z = job.zones.emplace_back();
            z.containerid = a.Text("containerid");
            z.sequence = a.Int("sequence", nullptr, Doc::kJson ? 0 : 1);
            // JSON zones numbered 999 take their place in their container's run of zones.
            if (Doc::kJson && z.sequence == 999) {
                // The new zone is already in the list, so the backward count includes it: the
                // first zone of a container gets 1, and one that follows two zones of the same
                // container gets 3. The count ends at the first zone of another container, so
                // zones listed apart start a new run.
                int32_t position = 0;
                for (auto k = job.zones.rbegin(); k != job.zones.rend() && k->containerid == z.containerid; ++k) ++position;
                z.sequence = position;
            }
            z.space = {a.Number("depth", "length", 0), a.Number("width", nullptr, 0), a.Number("height", nullptr, 0),
                       a.Number("depthcrd", nullptr, 0), a.Number("widthcrd", nullptr, 0), a.Number("heightcrd", nullptr, 0)};
            z.pckmatchingcode = a.Text("pckmatchingcode");
            z.flexible = a.Bool("flexible", nullptr, false);
            z.loadstart = a.Int("loadstart", nullptr, 0);
        }
    // The member pointer selects which profile of the container receives the points, so ceiling
    // and floor share one reader. Points for an unknown container are dropped.
    const auto points = [&](const char* list, const char* item, std::vector<TCheckProfilePoint> TCheckContainer::*to) {
        for (const auto& a : doc.Items(list, item)) {
            if (TCheckContainer* c = ContainerById(job, a.Text("container", "containerid")))
                (c->*to).push_back({a.Number("coord", nullptr, 0), a.Number("height", nullptr, 0)});
        }
    };
    points("ceilingheights", "ceilingheight", &TCheckContainer::ceiling);
    points("floorheights", "floorheight", &TCheckContainer::floor);
    // The two formats prefer different names for the first size. That matters only when an item
    // gives both "length" and "depth"; with one of them the result is the same.
    for (const auto& a : doc.Items("lostspaces", "lostspace")) {
        if (TCheckContainer* c = ContainerById(job, a.Text("containerid")))
            c->lostSpaces.push_back({Doc::kJson ? a.Number("length", "depth", 0)
                                                : a.Number("depth", "length", 0), a.Number("width", nullptr, 0),
                                     a.Number("height", nullptr, 0), a.Number("depthcrd", nullptr, 0),
                                     a.Number("widthcrd", nullptr, 0), a.Number("heightcrd", nullptr, 0)});
    }
    for (const auto& a : doc.Items("settings", "setting")) {
        TCheckSettings& s = job.settings.emplace_back();
        s.settingsid = a.Text("settingsid");
        // The division below repeats until the value is at most 1: 75 becomes 0.75, and 7500 goes
        // through 75 to 0.75. A value of exactly 1 stays 1, so it means full support and not one
        // percent.
        s.minsupportrequired = a.Number("minsupportrequired", nullptr, 0.75);
        // Given as a percentage by some sites; the engines read it as a fraction either way.
        while (s.minsupportrequired > 1.0) s.minsupportrequired /= 100.0;
        s.maxsupportheightdiff = a.Number("maxsupportheightdiff", nullptr, 0);
        // Without a value of its own the top takes the general difference, so that one has to be
        // read first.
        s.maxsupportheightdiffattop = a.Number("maxsupportheightdiffattop", nullptr, s.maxsupportheightdiff);
        s.absmaxunitoverhang = a.Number("absmaxunitoverhang", nullptr, 9999999);
        s.productsuprightonly = a.Bool("productsuprightonly", nullptr, false);
        s.rollloadingrule = a.Int("rollloadingrule", nullptr, 0);
        s.stacksamecodeonly = a.Bool("stacksamecodeonly", nullptr, false);
        s.straightstackonly = a.Bool("straightstackonly", nullptr, false);
        s.combinesamecodeonly = a.Bool("combinesamecodeonly", nullptr, false);
        // The margins are percentages in the documents and fractions here. The defaults 0 and 100
        // become 0 and 1, the full range from end to end.
        s.cogback = a.Number("lengthcogbackmargin", nullptr, 0) / 100;
        s.cogfront = a.Number("lengthcogfrontmargin", nullptr, 100) / 100;
        s.cogleft = a.Number("widthcogleftmargin", nullptr, 0) / 100;
        s.cogright = a.Number("widthcogrightmargin", nullptr, 100) / 100;
    }
}

// Products come first, since configurations and orientations are attached to them by id; those
// that name an unknown product are skipped.
template <class Doc>
void ReadProducts(const Doc& doc, TCheckJob& job) {
    for (const auto& a : doc.Items("products", "product")) {
        TCheckProduct& p = job.products.emplace_back();
        p.productid = a.Text("productid", "packageid");
        p.length = a.Number("length", nullptr, 1);
        p.width = a.Number("width", nullptr, 1);
        p.height = a.Number("height", nullptr, 1);
        p.weight = a.Number("weight", nullptr, 1);
        p.stackheight = a.Number("stackheight", nullptr, 0);
        p.minimumsupportfactor = a.Number("minimumsupportfactor", nullptr, 0);
        // One "minimumpaddingspace" serves all three directions, each only where its own padding
        // is missing.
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
        // A stated 0 becomes 99999, while a missing value keeps 999999. This has to happen before
        // the orientations below copy maxstack.
        if (p.maxstack == 0) p.maxstack = 99999;
        p.maxsupportedweight = a.Number("maxsupportedweight", "maxsupportweight", kCheckNoWeightLimit);
        p.stackcode = a.Text("stackcode");
        p.combinecode = a.Text("combinecode");
        // A JSON product's "orientations" number: six orientations, allowed where its digits say.
        const int32_t digits = Doc::kJson ? a.Int("orientations", nullptr, -1) : -1;
        // A missing number is -1 and adds nothing. Any other adds all six orientations and marks
        // the unnamed ones as not allowed: 126 allows 1, 2 and 6, and 0 allows none.
        if (digits >= 0) {
            const std::string allowed = std::to_string(digits);
            const double L = p.length, W = p.width, H = p.height;
            // Row k - 1 holds length, width and height of orientation k. A product of 60 x 40 x 30
            // stands in orientation 3 as 30 x 40 x 60. The original height is upright in 1 and 2,
            // the length in 3 and 4, the width in 5 and 6.
            const double sizes[6][3] = {{L, W, H}, {W, L, H}, {H, W, L}, {W, H, L}, {L, H, W}, {H, L, W}};
            for (int32_t k = 1; k <= 6; ++k)
                p.orientations.push_back({k, sizes[k - 1][0], sizes[k - 1][1], sizes[k - 1][2],
                                          allowed.find(static_cast<char>('0' + k)) != std::string::npos, p.bottomonly,
                                          p.toponly, p.maxstack});
        }
    }
    // JSON configurations have defaults of their own.
    const double configSize = Doc::kJson ? 0 : 1;
    for (const auto& a : doc.Items("configs", "config")) {
        TCheckProduct* p = ProductById(job, a.Text("productid", "packageid"));
        if (!p) continue;
        TCheckConfig& c = p->configs.emplace_back();
        c.configindex = a.Int("configindex", nullptr, Doc::kJson ? 1 : 0);
        c.numunits = a.Int("numunits", nullptr, 1);
        c.length = a.Number("length", nullptr, configSize);
        c.width = a.Number("width", nullptr, configSize);
        c.height = a.Number("height", nullptr, configSize);
        c.weight = a.Number("weight", nullptr, configSize);
        c.turnable = a.Bool("turnable", nullptr, true);
        c.flatok = a.Bool("flatok", nullptr, true);
        // Configurations must allow side and end positions explicitly, whereas products allow them
        // by default. The main and the alternative name are also swapped compared with products.
        c.onsideok = a.Bool("onsideok", "sideupok", false);
        c.onendok = a.Bool("onendok", "endupok", false);
        c.bottomonly = a.Bool("bottomonly", nullptr, false);
        // JSON member names are case-sensitive, so both spellings are asked for, "topOnly" first.
        c.toponly = Doc::kJson ? a.Bool("topOnly", "toponly", false) : a.Bool("toponly", nullptr, false);
        c.maxstack = a.Int("maxstack", "maxinlayer", Doc::kJson ? 99999 : 999999);
        c.maxsupportedweight = a.Number("maxsupportedweight", "maxsupportweight", kCheckNoWeightLimit);
        c.stackcode = a.Text("stackcode");
    }
    for (const auto& a : doc.Items("orientations", "orientation")) {
        // A missing or unreadable number gives 0, which the range test below rejects together with
        // anything above 6.
        const int32_t num = a.Int("orientationnum", nullptr, 0);
        TCheckProduct* p = ProductById(job, a.Text("productid", "packageid"));
        if (!p || num < 1 || num > 6) continue;
        // An orientation carries no weight limit of its own: the documents give it none.
        p->orientations.push_back({num, a.Number("length", nullptr, 1), a.Number("width", nullptr, 1),
                                   a.Number("height", nullptr, 1), a.Bool("allowed", nullptr, Doc::kJson),
                                   a.Bool("bottomonly", nullptr, false), a.Bool("toponly", nullptr, false),
                                   a.Int("maxstack", "maxinlayer", 999999)});
    }
}

// The stack and combine codes with the matrix and the combinations.
template <class Doc>
void ReadCodes(const Doc& doc, TCheckJob& job) {
    for (const auto& a : doc.Items("stackcodes", "stackcode")) job.stackCodes.push_back({a.Text("code"), a.Int("seq", nullptr, 0)});
    // The order within the pair carries meaning: A on B and B on A are two separate rules.
    for (const auto& a : doc.Items("stackmatrix", "stack")) job.stackRules.push_back({a.Text("topcode"), a.Text("bottomcode")});
    for (const auto& a : doc.Items("combinecodes", "combinecode"))
        job.combineCodes.push_back({a.Text("code"), a.Int("seq", nullptr, 0)});
    for (const auto& a : doc.Items("combinations", "combination"))
        job.combinations.push_back({a.Text("firstcode"), a.Text("secondcode")});
}

template <class Doc>
void ReadOrder(const Doc& doc, TCheckJob& job) {
    // Only the first load counts. Without one, the two fields keep the values the job structure
    // starts with.
    if (const auto loads = doc.Items("loads", "load"); !loads.empty()) {
        job.loadOverrideSettings = loads.front().Text("overridesettings");
        job.numstages = loads.front().Int("numstages", nullptr, 1);
    }
    for (const auto& a : doc.Items("fixedboxes", "fixedbox")) {
        // Besides the defaults, the formats differ in the older names of the coordinates,
        // "lengthcoord" in JSON and "depthcrd" in XML for example; "lcoord", "wcoord" and "hcoord"
        // win in both.
        TCheckFixedBox b{a.Text("productid", "packageid"), a.Int("containerseqno", "containerseqnr", Doc::kJson ? 0 : 1),
                         a.Number("length", nullptr, 0), a.Number("width", nullptr, 0), a.Number("height", nullptr, 0),
                         a.Number("lcoord", Doc::kJson ? "lengthcoord" : "depthcrd", 0),
                         a.Number("wcoord", Doc::kJson ? "widthcoord" : "widthcrd", 0),
                         a.Number("hcoord", Doc::kJson ? "heightcoord" : "heightcrd", 0)};
        // A JSON box's length coordinate of 0 gives way to "depthcoord".
        if (Doc::kJson && b.lcoord == 0) b.lcoord = a.Number("depthcoord", nullptr, 0);
        job.fixedBoxes.push_back(b);
    }
    if (const auto stages = doc.Items("stages", "stage"); !stages.empty())
        job.stageOverrideSettings = stages.front().Text("overridesettings");
    for (const auto& a : doc.Items("containerstoload", "containertoload")) {
        job.containersToLoad.push_back(
            {a.Text("containerid"), a.Int("stage", nullptr, 1), a.Number("overrideheight", nullptr, 0)});
    }
    // XML lines without an autoid take the reader's automatic numbers; here they are counted over
    // the lines alone. JSON lines have none: they stay -1.
    int32_t nextAuto = 2504;
    for (const auto& a : doc.Items("productstoload", "producttoload")) {
        TCheckLine& l = job.lines.emplace_back();
        l.autoid = a.Int("autoid", "auto", -1);
        // A written -1 is treated like a missing number. Only unnumbered lines advance the
        // counter: lines with none, 7 and none get 2504, 7 and 2505.
        if (l.autoid == -1 && !Doc::kJson) l.autoid = nextAuto++;
        l.productid = a.Text("productid", "packageid");
        // Reached when "productid" is present but empty, or when neither name was given; "id" is
        // then tried before "packageid".
        if (l.productid.empty()) l.productid = a.Text("id", "packageid");
        l.stage = a.Int("stage", nullptr, 1);
        // Read as 64 bits, so a large quantity is kept where the 32-bit reader would replace it
        // with the default.
        l.quantity = a.Integer("quantity", nullptr, 0);
        l.maxquantity = a.Integer("maxquantity", nullptr, 0);
        l.batch = a.Int("batch", "stopnumber", 1);
        l.overridelength = a.Number("overridelength", "length", 0);
        l.overridewidth = a.Number("overridewidth", "width", 0);
        l.overrideheight = a.Number("overrideheight", "height", 0);
        l.overrideweight = a.Number("overrideweight", nullptr, 0);
        // Independent of the orientation mask filled next, in which digit d sets bit d - 1: "126"
        // sets bits 0, 1 and 5, together 35. Other characters, such as commas, are ignored.
        l.maxstack = a.Int("maxstack", nullptr, 0);
        // Every digit 1 to 6 in the text allows that orientation.
        for (const char c : a.Text("orientations"))
            if (c >= '1' && c <= '6') l.orientations = static_cast<uint8_t>(l.orientations | (1u << (c - '1')));
    }
}

// Loading comes before the reset, so a text that cannot be loaded leaves the caller's job as it
// was. After that, nothing of the old job remains.
template <class Doc>
bool ReadJob(std::string_view text, TCheckJob& job, std::string& error) {
    Doc doc;
    if (!doc.Load(text, error)) return false;
    job = {};
    ReadContainers(doc, job);
    ReadProducts(doc, job);
    ReadCodes(doc, job);
    ReadOrder(doc, job);
    return true;
}

// The master data goes into a job of its own first and is then merged, so a failed load changes
// nothing. ReadOrder is not called: lines to load or stages in a master data document have no
// effect.
template <class Doc>
bool AddMasterData(std::string_view text, TCheckJob& job, std::string& error) {
    Doc doc;
    if (!doc.Load(text, error)) return false;
    TCheckJob master;
    ReadContainers(doc, master);
    ReadProducts(doc, master);
    ReadCodes(doc, master);
    // As the server reads them: the job's own definitions stand, the master data fills in the rest.
    const auto add = [](auto& to, auto& from, auto id) {
        // Items are taken or left whole. A product the job defines itself gains no configurations
        // from the master's product with the same id. As the search covers items just added, the
        // first of several equal master entries wins.
        for (auto& item : from)
            if (std::none_of(to.begin(), to.end(), [&](const auto& x) { return id(x) == id(item); }))
                to.push_back(std::move(item));
    };
    add(job.containers, master.containers, [](const TCheckContainer& c) { return c.containerid; });
    add(job.settings, master.settings, [](const TCheckSettings& c) { return c.settingsid; });
    add(job.products, master.products, [](const TCheckProduct& c) { return c.productid; });
    add(job.stackCodes, master.stackCodes, [](const TCheckCode& c) { return c.code; });
    add(job.combineCodes, master.combineCodes, [](const TCheckCode& c) { return c.code; });
    // The line break keeps the two codes apart in the key; without it "AB" with "C" and "A" with
    // "BC" would look the same. Order counts, so A with B does not stand for B with A.
    const auto pair = [](const TCheckCodePair& r) { return r.first + '\n' + r.second; };
    add(job.stackRules, master.stackRules, pair);
    add(job.combinations, master.combinations, pair);
    return true;
}

// As with jobs, the old result is dropped only once the text has loaded.
template <class Doc>
bool ReadResult(std::string_view text, TCheckResult& result, std::string& error) {
    Doc doc;
    if (!doc.Load(text, error)) return false;
    result = {};
    for (const auto& a : doc.Items("loadedcontainers", "loadedcontainer")) {
        result.containers.push_back({a.Int("stage", nullptr, 1), a.Int("seqno", "containerseqnr", 1), a.Text("containerid"),
                                     a.Int("frequency", nullptr, 1), a.Int("numfixed", "noffixed", -1)});
    }
    for (const auto& a : doc.Blocks()) {
        TCheckBlock& b = result.blocks.emplace_back();
        b.stage = a.Int("stage", nullptr, 1);
        // Defaults to 0, while a loaded container's number defaults to 1, so a block without a
        // number is not silently assigned to the first container.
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
        // The default -1 keeps a missing weight distinct from a stated weight of 0.
        b.weight = a.Number("weight", nullptr, -1);
        // The old names leave the unit size out: it follows from the block's size, counts and
        // spreads.
        const auto unit = [](double size, int32_t n, double spread) {
            // A row of n units has n - 1 gaps. A block 320 long, 3 deep, with a spread of 10 gives
            // (320 - 20) / 3 = 100 per unit. A count below 1 gives 0 and avoids the division by
            // zero.
            return n >= 1 ? (size - (n - 1) * spread) / n : 0;
        };
        // The fallbacks use the block's size, counts and spreads, so those have to be read above.
        // Stacked units have no spread, hence the 0 for the height.
        b.unitlength = a.Number("unitlength", nullptr, unit(b.length, b.numdeep, b.lengthspread));
        b.unitwidth = a.Number("unitwidth", nullptr, unit(b.width, b.numwide, b.widthspread));
        b.unitheight = a.Number("unitheight", nullptr, unit(b.height, b.numhigh, 0));
    }
    for (const auto& a : doc.Items("unloadedproducts", "unloadedproduct")) {
        result.unloaded.push_back({a.Int("autoid", nullptr, -1), a.Text("id", "productid"),
                                   a.Integer("quantity", nullptr, 0)});
    }
    for (const auto& a : doc.Items("stages", "stage")) {
        // Unit totals that are not given stay -1, apart from a genuine 0.
        result.stages.push_back({a.Int("stage", nullptr, 1), a.Integer("totalunits", nullptr, -1),
                                 a.Integer("loadedunits", nullptr, -1)});
    }
    for (const auto& a : doc.Items("warnings", "warning")) result.warnings.push_back(a.Text("reason"));
    return true;
}

}  // namespace

bool ReadCheckJob(std::string_view text, TCheckJob& job, std::string& error) {
    return IsJsonText(text) ? ReadJob<TJsonCheckDocument>(text, job, error) : ReadJob<TXmlCheckDocument>(text, job, error);
}

// The format is determined from this text alone, so XML master data can complete a JSON job and
// the other way round.
bool AddCheckMasterData(std::string_view text, TCheckJob& job, std::string& error) {
    return IsJsonText(text) ? AddMasterData<TJsonCheckDocument>(text, job, error)
                            : AddMasterData<TXmlCheckDocument>(text, job, error);
}

bool ReadCheckResult(std::string_view text, TCheckResult& result, std::string& error) {
    if (!IsJsonText(text)) return ReadResult<TXmlCheckDocument>(text, result, error);
    if (!ReadResult<TJsonCheckDocument>(text, result, error)) return false;
    // Set after reading, because ReadResult resets the whole structure and would wipe an earlier
    // value. XML results keep the structure's own default.
    result.writtenRounding = 0.00005;
    return true;
}

}  // namespace trv
