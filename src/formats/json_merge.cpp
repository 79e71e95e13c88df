// TJsonNewParser::MergeJson: an update document merged into the full master-data document. The
// merge edits a mutable tree (nlohmann's ordered JSON keeps the members in document order);
// the text is first checked by the value layer, which refuses nesting too deep to walk safely.
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "formats/json_new_parser.hpp"
#include "formats/json_value.hpp"

namespace trv {

namespace {

using TJson = nlohmann::ordered_json;

// The first parse is a check alone and its result is dropped; the second builds the tree that can
// be edited. The argument which is put before the message, so a bad update reads "update: not
// JSON: ..." and a bad stored document starts with "document".
TJson ParseObject(std::string_view text, const char* which) {
    std::string error;
    if (!TJsonDocument::Parse(text, &error)) throw EJsonTypeError(std::string(which) + ": not JSON: " + error);
    TJson j = TJson::parse(text.begin(), text.end());
    if (!j.is_object()) throw EJsonTypeError(std::string(which) + ": not a JSON object");
    return j;
}

// The array at a dotted path, made (as an empty array) where a part is missing or null; a part
// on the way that is no object, or an end that is no array, raises.
TJson& ArrayAt(TJson& root, std::string_view path) {
    // A pointer, not a reference, because the walk moves it one level down per part and a
    // reference cannot be bound anew.
    TJson* v = &root;
    while (true) {
        const std::size_t dot = path.find('.');
        const std::string part(path.substr(0, dot));
        if (!v->is_object()) throw EJsonTypeError("'" + part + "': parent is not an object");
        // On a non-const object operator[] adds a missing member as null, so missing and null
        // become one case that the tests below turn into an array or object. Walking
        // "vexlo.zones.zone" on {} leaves {"vexlo":{"zones":{"zone":[]}}}.
        TJson& next = (*v)[part];
        if (dot == std::string_view::npos) {
            if (next.is_null()) next = TJson::array();
            if (!next.is_array()) throw EJsonTypeError("'" + part + "' is not an array");
            return next;
        }
        if (next.is_null()) next = TJson::object();
        v = &next;
        path.remove_prefix(dot + 1);
    }
}

// A null counts as not held, so a null in an update does not wipe out a stored value.
bool Holds(const TJson& o, const char* key) {
    const auto it = o.find(key);
    return it != o.end() && !it->is_null();
}

// A key's value as text: a string as it is, any other value as its JSON text, missing or null empty.
std::string KeyText(const TJson& o, const char* key) {
    // A number and a text with the same digits give the same key: 17 and "17" both become "17" and
    // match.
    const auto it = o.find(key);
    if (it == o.end() || it->is_null()) return {};
    return it->is_string() ? it->get<std::string>() : it->dump();
}

// A number given as text, such as "12", is no JSON number and counts as 0 here, as does a missing
// or null member.
double Num(const TJson& o, const char* key) {
    const auto it = o.find(key);
    if (it == o.end() || !it->is_number()) return 0;
    return it->get<double>();
}

// The Holds test also guards from[key]: operator[] on a const object must not be called for a key
// that is missing.
void CopyHeld(TJson& to, const TJson& from, std::initializer_list<const char*> keys) {
    for (const char* key : keys)
        if (Holds(from, key)) to[key] = from[key];
}

// Gives the item back so that the check and the binding of a reference fit in one expression. The
// throw ends the collection being merged; items handled before it stay changed.
const TJson& ObjectItem(const TJson& item, const char* what) {
    if (!item.is_object()) throw EJsonTypeError(std::string(what) + " is not an object");
    return item;
}

// Replaces the stored zones of one container with one zone per bay of the update. Bays are taken
// in pairs that share a depth: the first of a pair gets widthcrd 0 and loadstart -1, the second
// gets its own bayWidth and loadstart 1. The caller has made sure that "bays" is an array with
// elements, which the const access below needs.
void RebuildBayZones(TJson& oldRoot, const TJson& c, const std::string& containerId) {
    TJson& zones = ArrayAt(oldRoot, "vexlo.zones.zone");
    // Runs from the back, since an erase shifts the items behind it and a forward loop would skip
    // the next one.
    for (std::size_t i = zones.size(); i-- > 0;)
        if (zones[i].is_object() && KeyText(zones[i], "containerid") == containerId) zones.erase(zones.begin() + static_cast<std::ptrdiff_t>(i));
    const TJson& bays = c["bays"];
    double depth = 0.0;
    for (std::size_t i = 0; i < bays.size(); ++i) {
        const TJson& bay = ObjectItem(bays[i], "bay");
        const bool odd = i % 2 == 1;
        TJson z = TJson::object();
        // Copied as the update has it, so a numeric id stays a number in the zone and is not
        // turned into the text used for comparing.
        z["containerid"] = c.contains("containerid") ? c.at("containerid") : TJson(containerId);
        z["sequence"] = static_cast<int64_t>(i + 1);
        z["depthcrd"] = depth;
        z["widthcrd"] = odd ? Num(bay, "bayWidth") : 0.0;
        z["loadstart"] = odd ? 1 : -1;
        // Added after depthcrd is set and at the second bay of a pair, so the next pair starts
        // behind this one. With four bays of length 10 the depths are 0, 0, 10, 10.
        if (odd) depth += Num(bay, "bayLength");
        // Measured down from the container's height: height 9 and bayHeight 5 put the zone at 4.
        z["heightcrd"] = Num(c, "height") - Num(bay, "bayHeight");
        z["depth"] = Num(bay, "bayLength");
        z["width"] = Num(bay, "bayWidth");
        z["height"] = Num(bay, "bayHeight");
        z["pckmatchingcode"] = "";
        z["maxnumunits"] = 999999;
        z["flexible"] = false;
        z["maxstacknum"] = 999999;
        zones.push_back(std::move(z));
    }
}

// The first stored item of each key, built once per merge session: the container and product
// merges only edit items in place or append, so the positions stay.
struct TKeyIndex {
    std::unordered_map<std::string, std::size_t> firstOf;
    // Stays true for later merges of the session; the merges themselves add the items they append
    // to firstOf.
    bool built = false;
    void Build(const TJson& old, const char* key) {
        if (built) return;
        // emplace leaves an existing key alone, so of stored duplicates the first one is kept in
        // the index.
        for (std::size_t i = 0; i < old.size(); ++i)
            if (old[i].is_object()) firstOf.emplace(KeyText(old[i], key), i);
        built = true;
    }
};

void MergeContainers(TJson& oldRoot, const TJson& updates, TJson& old, TKeyIndex& index) {
    index.Build(old, "containerid");
    std::unordered_map<std::string, std::size_t>& firstOf = index.firstOf;
    for (const TJson& item : updates) {
        const TJson& c = ObjectItem(item, "container");
        const std::string id = KeyText(c, "containerid");
        const auto found = firstOf.find(id);
        if (found != firstOf.end()) {
            // A known container takes over these five members and no others; further members of
            // the update item are dropped. A new container is copied whole below.
            CopyHeld(old[found->second], c, {"depth", "width", "height", "maxweight", "tareweight"});
        } else {
            TJson copy = c;
            // The default depends on whether the key "bays" is there at all, even if null or
            // empty. A settingsid that the update names, even as null, is left as it is.
            if (!c.contains("settingsid")) copy["settingsid"] = c.contains("bays") ? "BayTruck" : "Trailer";
            // The size before push_back is the position the new item will get, so this must come
            // first. Registering it lets a second item with the same id in one update merge into
            // this one.
            firstOf.emplace(id, old.size());
            old.push_back(std::move(copy));
        }
        // An empty or missing bay list leaves the stored zones of the container alone.
        const auto bays = c.find("bays");
        if (bays != c.end() && bays->is_array() && !bays->empty()) RebuildBayZones(oldRoot, c, id);
    }
}

// Entries of an update's nested array merged into the stored one by a key member.
void MergeEntries(TJson& o, const TJson& p, const char* array, const char* key,
                  std::initializer_list<const char*> members) {
    // Callers test with Holds that the update has this array member, as the const p[array] below
    // needs. The stored side may lack it and then gets an empty array.
    TJson& mine = o[array];
    if (!mine.is_array()) mine = TJson::array();
    const TJson& theirs = p[array];
    if (!theirs.is_array() || theirs.empty()) return;
    // With nothing stored the list is taken whole, with members outside the given list and with
    // duplicates.
    if (mine.empty()) {
        mine = theirs;
        return;
    }
    for (const TJson& e : theirs) {
        const std::string k = KeyText(ObjectItem(e, array), key);
        bool matched = false;
        for (TJson& m : mine) {
            if (m.is_object() && KeyText(m, key) == k) {
                CopyHeld(m, e, members);
                matched = true;
                break;
            }
        }
        // Later entries of the same update are compared with this one too, so a repeated key
        // updates it and adds no second entry.
        if (!matched) mine.push_back(e);
    }
}

// A product not yet stored is added whole; a known one takes five plain members and has its two
// nested lists merged entry by entry.
void MergeProducts(const TJson& updates, TJson& old, TKeyIndex& index) {
    index.Build(old, "productid");
    std::unordered_map<std::string, std::size_t>& firstOf = index.firstOf;
    for (const TJson& item : updates) {
        const TJson& p = ObjectItem(item, "product");
        const std::string id = KeyText(p, "productid");
        const auto found = firstOf.find(id);
        if (found == firstOf.end()) {
            firstOf.emplace(id, old.size());
            old.push_back(p);
            continue;
        }
        TJson& o = old[found->second];
        CopyHeld(o, p, {"prdtype", "length", "width", "height", "weight"});
        if (Holds(p, "palleteq_types")) {
            // A stored value of another type is replaced by an empty array even if the update's
            // list turns out to be empty.
            if (!o["palleteq_types"].is_array()) o["palleteq_types"] = TJson::array();
            // An empty list of pallet types ends this product's merge.
            if (p["palleteq_types"].is_array() && p["palleteq_types"].empty()) continue;
            MergeEntries(o, p, "palleteq_types", "palletmaterial",
                         {"casesperlayer", "layersperpallet", "fullpalletcases", "overhanglength", "overhangwidth"});
        }
        if (Holds(p, "material_plants"))
            MergeEntries(o, p, "material_plants", "plants", {"status", "storagelocation", "warehouse"});
    }
}

// Each update replaces the first stored item with its key (which moves to the end) or is added.
void ReplaceByKey(const TJson& updates, TJson& old, std::initializer_list<const char*> keys, const char* what) {
    // The byte after each part keeps the borders apart: without it the pairs "1","23" and "12","3"
    // would both read "123".
    const auto keyOf = [&](const TJson& item) {
        std::string k;
        for (const char* key : keys) {
            k += KeyText(item, key);
            k += '\x1f';
        }
        return k;
    };
    for (const TJson& item : updates) {
        const std::string k = keyOf(ObjectItem(item, what));
        // Searched anew for each update, because an erase shifts positions and would spoil an
        // index like TKeyIndex. If the key is not stored twice, two updates with one key leave the
        // later.
        for (std::size_t i = 0; i < old.size(); ++i) {
            if (old[i].is_object() && keyOf(old[i]) == k) {
                old.erase(old.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
        old.push_back(item);
    }
}

}  // namespace

// Cuts an update into up to four smaller updates, each again an object under "vexlo". The parts
// are emptied first, so after a false return they hold no texts; a group without members keeps an
// empty text.
bool SplitUpdateDocument(std::string_view text, TUpdateParts& parts) {
    parts = {};
    TJson doc;
    try {
        doc = ParseObject(text, "update");
    } catch (const std::exception&) {
        return false;
    }
    const auto root = doc.find("vexlo");
    if (root == doc.end() || !root->is_object()) return false;
    struct TPart {
        TJson collections = TJson::object();
        std::string* text;
    };
    TPart containers{TJson::object(), &parts.containers}, customers{TJson::object(), &parts.customers},
        products{TJson::object(), &parts.products}, depots{TJson::object(), &parts.depots};
    for (auto it = root->begin(); it != root->end(); ++it) {
        const std::string& key = it.key();
        TPart* part = nullptr;
        // Collections that belong together go into one part: zones and cdrawboxes with containers,
        // configs with products. Keys not named here are dropped.
        if (key == "containers" || key == "zones" || key == "cdrawboxes") part = &containers;
        else if (key == "brenncustomers") part = &customers;
        else if (key == "products" || key == "configs") part = &products;
        else if (key == "depots") part = &depots;
        if (part != nullptr) part->collections[key] = it.value();
    }
    for (TPart* part : {&containers, &customers, &products, &depots}) {
        if (part->collections.empty()) continue;
        TJson one = TJson::object();
        one["vexlo"] = std::move(part->collections);
        *part->text = one.dump();
    }
    return true;
}

// The indexes hold positions in this very tree and must not be used with another. Configs, depots
// and customers have none, since ReplaceByKey moves their items.
struct TJsonMergeSession::TState {
    TJson full;
    TKeyIndex containers, products;
};

namespace {

void MergeInto(TJsonMergeSession::TState& st, TJson& update, std::string& status) {
    TJson& full = st.full;
    struct TCount {
        long before = 0;
        long after = 0;
    };
    // The slot number fixes the place in the status line: containers, products, configs,
    // customers, depots.
    TCount counts[5];
    std::vector<std::string> failures;
    // Runs one collection's merge and keeps its failure from stopping the others. Changes made
    // before the throw stay in the tree, though after is set to 0: with 12 items stored the status
    // shows "0 (-12)".
    const auto merge = [&](int slot, const char* path, auto&& how) {
        try {
            // A collection the update lacks becomes an empty array here, so its merge changes no
            // items. This is why the update is passed as non-const.
            TJson& theirs = ArrayAt(update, path);
            TJson& mine = ArrayAt(full, path);
            counts[slot].before = static_cast<long>(mine.size());
            how(theirs, mine);
            counts[slot].after = static_cast<long>(mine.size());
        } catch (const std::exception& e) {
            counts[slot].after = 0;
            failures.emplace_back(e.what());
        }
    };
    merge(0, "vexlo.containers.container", [&](const TJson& u, TJson& o) { MergeContainers(full, u, o, st.containers); });
    merge(1, "vexlo.products.product", [&](const TJson& u, TJson& o) { MergeProducts(u, o, st.products); });
    merge(2, "vexlo.configs.config",
          [&](const TJson& u, TJson& o) { ReplaceByKey(u, o, {"productid", "configindex"}, "config"); });
    // Runs before slot 3, so a depot failure stands before a customer failure in the status, while
    // the counts keep slot order.
    merge(4, "vexlo.depots.depot", [&](const TJson& u, TJson& o) { ReplaceByKey(u, o, {"depotid"}, "depot"); });
    merge(3, "vexlo.brenncustomers.brenncustomer",
          [&](const TJson& u, TJson& o) { ReplaceByKey(u, o, {"customernumber"}, "brenncustomer"); });
    char line[256];
    const auto pair = [&](int slot) { return counts[slot].after - counts[slot].before; };
    // snprintf stops at the end of the buffer; the failure messages, whose length is open, are
    // added to the string instead.
    std::snprintf(line, sizeof line,
                  "after merge: %ld (%ld) containers, %ld (%ld) products, %ld (%ld) configs, %ld (%ld) customers, "
                  "%ld (%ld) depots",
                  counts[0].after, pair(0), counts[1].after, pair(1), counts[2].after, pair(2), counts[3].after,
                  pair(3), counts[4].after, pair(4));
    status = line;
    // A collection whose merge failed says so after the counts.
    for (const std::string& f : failures) status += "; " + f;
}

}  // namespace

TJsonMergeSession::TJsonMergeSession(std::string_view oldJson) : FState(std::make_unique<TState>()) {
    FState->full = ParseObject(oldJson, "document");
}

// Defined here, where TState is complete, since deleting it through the pointer needs the full
// type.
TJsonMergeSession::~TJsonMergeSession() = default;

// May be called repeatedly; each update works on the result of the one before. If the update does
// not parse, the exception leaves the held document unchanged and status at "start".
void TJsonMergeSession::Merge(std::string_view newJson, std::string& status) {
    status = "start";
    TJson update = ParseObject(newJson, "update");
    MergeInto(*FState, update, status);
}

std::string TJsonMergeSession::Text() const { return FState->full.dump(); }

// The one-shot form of the session. resultJson is written last, so it keeps its old content when
// either text fails to parse.
void TJsonNewParser::MergeJson(std::string_view newJson, std::string_view oldJson, std::string& resultJson,
                               std::string& status) {
    status = "start";
    TJson update = ParseObject(newJson, "update");
    TJsonMergeSession::TState st;
    st.full = ParseObject(oldJson, "document");
    MergeInto(st, update, status);
    resultJson = st.full.dump();
}

}  // namespace trv
