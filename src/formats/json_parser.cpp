// The readers of TJsonParser: collection lookup, typed getters, and one generic walk of a
// collection's items over its table.
#include "formats/json_parser.hpp"

#include <cstring>
#include <set>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "formats/checked_keys.hpp"
#include "foundation/buffered_logger.hpp"
#include "foundation/text.hpp"

namespace trv {

namespace {

// Each byte is XORed in and then multiplied, so case and byte order both matter. The cast to
// unsigned char stops bytes above 127 from being sign-extended, which would give a different hash
// where plain char is signed. Find and Add must both use this function, or stored names are never
// met.
uint64_t NameHash(std::string_view s) noexcept {
    uint64_t h = 1469598103934665603ull;
    for (const char c : s) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return h;
}

// Rows of a table by key (main and alternative names), built once per record type, so that an
// item's members are walked once and each is looked up in one probe.
struct TJsonNameIndex {
    // One place a JSON key feeds: a row of the table, and whether the key is that row's main name
    // or a further one.
    struct THit {
        uint16_t row;
        bool alt;
    };
    struct TSlot {
        uint64_t hash = 0;
        // A view, not a copy: the table and alias texts it points into must live as long as the
        // index, which is static.
        std::string_view name;  // empty: free
        // A list, because one JSON key may feed several rows, as the main name of one and the
        // alternative of another.
        std::vector<THit> hits;
    };
    std::vector<TSlot> slots;  // a power of two, at most half full
    std::vector<int> fromRow;  // per row: the row its default comes from, -1 for a literal

    const TSlot* Find(std::string_view name) const noexcept {
        // An empty name marks a free slot, so an empty JSON key has to be turned away before the
        // probe.
        if (name.empty()) return nullptr;
        const uint64_t h = NameHash(name);
        const size_t mask = slots.size() - 1;
        // Linear probing with wrap-around: the mask works as a modulo because the slot count is a
        // power of two. The loop has no other bound than a match or a free slot, so the slots must
        // never all be taken.
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            const TSlot& slot = slots[i];
            if (slot.name.empty()) return nullptr;
            // The hash comparison is a cheap first test; the name comparison decides, since two
            // names can share a hash.
            if (slot.hash == h && slot.name == name) return &slot;
        }
    }
    void Add(std::string_view name, THit hit) {
        const uint64_t h = NameHash(name);
        const size_t mask = slots.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            TSlot& slot = slots[i];
            // Claims the free slot and falls through to the next test, which then matches and
            // stores the hit, so new and known names share one path.
            if (slot.name.empty()) {
                slot.hash = h;
                slot.name = name;
            }
            if (slot.name == name) {
                slot.hits.push_back(hit);
                return;
            }
        }
    }
};

// Built on first use for each record type and shared from then on. A faulty table raises
// std::logic_error here, at the first read of that type; as the static is then not initialized,
// the next call tries again.
template <class T>
const TJsonNameIndex& NameIndexOf() {
    static const TJsonNameIndex index = [] {
        const auto rows = JsonTable<T>().attrs;
        TJsonNameIndex ix;
        // Room for a main and an alternative name per row at half load: 5 rows give at most 10
        // such names, and the size doubles 8, 16, 32 until it reaches at least 20, so 32 slots.
        size_t size = 8;
        while (size < 4 * rows.size()) size *= 2;
        ix.slots.resize(size);
        ix.fromRow.assign(rows.size(), -1);
        for (size_t r = 0; r < rows.size(); ++r) {
            ix.Add(rows[r].name, {static_cast<uint16_t>(r), false});
            if (!rows[r].alt.empty()) ix.Add(rows[r].alt, {static_cast<uint16_t>(r), true});
            // A default taken from another row must name an earlier one, because ReadItem fills
            // the values in table order and a later row would not have been read yet.
            if (!rows[r].defFrom.empty()) {
                for (size_t e = 0; e < r; ++e)
                    if (rows[e].name == rows[r].defFrom) ix.fromRow[r] = static_cast<int>(e);
                if (ix.fromRow[r] < 0) throw std::logic_error("JSON table: default from an unknown or later row");
            }
        }
        // Further names are marked as alternatives, so they share one place per row with the
        // alternative name; whichever of them stands first in the item counts.
        for (const TJsonAlias& alias : JsonAliases<T>()) {
            const int r = XMLRowIndex(JsonTable<T>(), alias.row);
            if (r < 0) throw std::logic_error("JSON table: a further name of an unknown key");
            ix.Add(alias.name, {static_cast<uint16_t>(r), true});
        }
        return ix;
    }();
    return index;
}

// Scratch of one collection walk, reused from item to item.
struct TReadScratch {
    // Handles into the parsed document, not copies; they are replaced at the start of the next
    // item.
    std::vector<TJsonValue> main;  // per row: the first member under the main name
    std::vector<TJsonValue> alt;   // per row: the first member under the alternative name
    std::vector<TXMLValue> values; // per row: the value as read (or its default)
};

// With a source row, the default is that row's final value for this item, after its conversion and
// its rule, and its given mark is copied along. Otherwise it is the literal from the table, with
// the integer form cut toward zero.
template <class T>
TXMLValue DefaultOf(const TXMLAttr<T>& row, int fromRow, std::span<const TXMLValue> values) {
    if (fromRow >= 0) return values[static_cast<size_t>(fromRow)];
    TXMLValue v;
    v.integer = static_cast<int32_t>(row.defNumber);
    v.number = row.defNumber;
    v.boolean = row.defBoolean;
    v.text = row.defText;
    return v;
}

// Converts a present value by the row's kind, a count as XML reads a count ("12.0" is 12); a value
// that does not convert keeps the default, except a text kind, which then becomes empty.
void Convert(TXMLKind kind, bool count, TJsonValue src, TXMLValue& v) {
    switch (kind) {
        case TXMLKind::xkInteger: {
            int32_t i = 0;
            // Integer and number are kept in step, so that a number field, the rules and later
            // steps can use either form.
            if (count ? JsonCountValue(src, i) : JsonIntValue(src, i)) {
                v.integer = i;
                v.number = i;
            }
            break;
        }
        // Sets the number form alone; the integer form keeps the default. A row that stores into
        // an integer or byte field therefore has to be of integer kind.
        case TXMLKind::xkNumber: JsonNumberValue(src, v.number); break;
        case TXMLKind::xkBoolean: JsonBoolValue(src, v.boolean); break;
        case TXMLKind::xkText: {
            std::string_view t;
            v.text = JsonTextValue(src, t) ? t : std::string_view();
            break;
        }
    }
}

// Runs on defaults as well as on read values. Both tests compare with the row's limit: with
// xrBelowBecomes, limit 1 and value 5, a 0 becomes 5 and a 1 stays. Text rows leave at once, as
// their rule is applied by StoreText when the value is stored.
void ApplyRule(TXMLRule rule, double limit, double value, TXMLKind kind, TXMLValue& v) {
    if (kind != TXMLKind::xkInteger && kind != TXMLKind::xkNumber) return;
    const double x = kind == TXMLKind::xkInteger ? static_cast<double>(v.integer) : v.number;
    bool replace = false;
    if (rule == TXMLRule::xrZeroBecomes) replace = x == limit;
    if (rule == TXMLRule::xrBelowBecomes) replace = x < limit;
    if (!replace) return;
    // Both forms are replaced, so Store writes the same result whichever one it picks.
    v.number = value;
    v.integer = static_cast<int32_t>(value);
}

// Lets several rows share one text field: a later row marked xwFieldEmpty fills it when the
// earlier ones left it empty. Fields that are not text never count as empty, so such a row would
// never be stored in one.
template <class T>
bool FieldEmpty(const TXMLField<T>& f, T& rec) {
    return f.storage == TXMLField<T>::fsText && f.text(rec).empty();
}

template <class T>
void Store(const TXMLAttr<T>& row, const TXMLValue& v, T& rec) {
    const auto& f = row.field;
    switch (f.storage) {
        // No field in the record: the value is still kept in the scratch values, where the finish
        // step and the after hook can read it.
        case TXMLField<T>::fsNone: break;
        case TXMLField<T>::fsText: {
            StoreText(f.text(rec), row.rule, row.ruleLimit, v.text);
            break;
        }
        case TXMLField<T>::fsNumber:
            // The kind picks the form, since a value of integer kind is authoritative in its
            // integer form.
            f.number(rec) = row.kind == TXMLKind::xkInteger ? static_cast<double>(v.integer) : v.number;
            break;
        case TXMLField<T>::fsInteger: f.integer(rec) = v.integer; break;
        // One byte, as the record keeps it: only the low 8 bits remain.
        case TXMLField<T>::fsByte: f.byte(rec) = static_cast<uint8_t>(v.integer); break;
        case TXMLField<T>::fsBoolean: f.boolean(rec) = v.boolean; break;
    }
}

template <class T>
size_t RowIndex(std::string_view name);

// Which rows of the table hold a count (a checked key): read as XML reads a count.
template <class T>
const std::vector<bool>& CountRows() {
    static const std::vector<bool> rows = [] {
        std::vector<bool> r(JsonTable<T>().attrs.size(), false);
        for (const TCheckedKey& k : CheckedKeys<T>())
            if (k.count) r[RowIndex<T>(k.name)] = true;
        return r;
    }();
    return rows;
}

// Reads one item over its table: every row, in table order, its default written also when the
// key is absent. False when the table's derived step drops the item.
template <class T>
bool ReadItem(TJsonValue item, T& rec, TReadScratch& s) {
    item.CheckObject("collection item");
    const TXMLSectionTable<T>& table = JsonTable<T>();
    const TJsonNameIndex& ix = NameIndexOf<T>();
    const size_t n = table.attrs.size();
    // The handles of the previous item must be cleared, or a key missing here would be read from
    // there. The values need a resize alone, because each row writes its value before a later row
    // can take it as default.
    s.main.assign(n, TJsonValue());
    s.alt.assign(n, TJsonValue());
    s.values.resize(n);
    for (TJsonValue m = item.FirstChild(); m; m = m.NextSibling()) {
        // Keys the table does not know are skipped without a message.
        const TJsonNameIndex::TSlot* slot = ix.Find(m.Key());
        if (slot == nullptr) continue;
        for (const TJsonNameIndex::THit& hit : slot->hits) {
            TJsonValue& first = hit.alt ? s.alt[hit.row] : s.main[hit.row];
            if (!first) first = m;  // a repeated key: the first occurrence counts
        }
    }
    for (size_t r = 0; r < n; ++r) {
        const TXMLAttr<T>& row = table.attrs[r];
        // Reads values of this same item, which is why the rows must be walked in table order.
        TXMLValue v = DefaultOf(row, ix.fromRow[r], s.values);
        // The row is passed over even if its key is present, but its default is still recorded, so
        // that rows taking their default from it and the finish step find a value of this item and
        // not of the one before.
        if (row.when == TXMLWhen::xwFieldEmpty && !FieldEmpty(row.field, rec)) {
            s.values[r] = v;
            continue;
        }
        // The main name wins wherever it stands in the item, even when its value is null; the
        // alternative counts only when the main name is absent.
        const TJsonValue src = s.main[r] ? s.main[r] : s.alt[r];
        if (src) {
            Convert(row.kind, CountRows<T>()[r], src, v);
            // Marks that the key was there, not that its value converted: a text in a number row
            // keeps the default and is still given.
            v.given = true;
        }
        // The rule comes before both the store and the record in values, so the field, the
        // dependent defaults and the finish step see the same corrected value.
        ApplyRule(row.rule, row.ruleLimit, row.ruleValue, row.kind, v);
        Store(row, v, rec);
        s.values[r] = v;
    }
    return table.finish == nullptr || table.finish(rec, s.values);
}

// Raises instead of returning a failure, because an unknown name here is a mistake in the
// program's tables and not in the document.
template <class T>
size_t RowIndex(std::string_view name) {
    const int i = XMLRowIndex(JsonTable<T>(), name);
    if (i < 0) throw std::logic_error("JSON table: no row " + std::string(name));
    return static_cast<size_t>(i);
}

// The hook for collections that need no step after an item is read.
struct TNoAfter {
    template <class T>
    void operator()(T&, std::span<const TXMLValue>) const {}
};

// Asks the same converters as Convert, but keeps only whether they succeed. ReadItem has already
// put a default in place of a bad value, so the check has to go back to the document's value.
bool Converts(TXMLKind kind, bool count, TJsonValue v) {
    // A checked number is never true or false: "quantity": true is no quantity of 1.
    if ((kind == TXMLKind::xkInteger || kind == TXMLKind::xkNumber) && v &&
        (v.Kind() == TJsonKind::jkTrue || v.Kind() == TJsonKind::jkFalse))
        return false;
    switch (kind) {
        case TXMLKind::xkInteger: {
            int32_t i = 0;
            return count ? JsonCountValue(v, i) : JsonIntValue(v, i);
        }
        case TXMLKind::xkNumber: {
            double d = 0;
            return JsonNumberValue(v, d);
        }
        case TXMLKind::xkBoolean: {
            bool b = false;
            return JsonBoolValue(v, b);
        }
        case TXMLKind::xkText: {
            std::string_view t;
            return JsonTextValue(v, t);
        }
    }
    return false;
}

const char* KindText(const TCheckedKey& key, TXMLKind kind) {
    switch (kind) {
        case TXMLKind::xkInteger: return CheckedKindText(key, true);
        case TXMLKind::xkNumber: return CheckedKindText(key, false);
        case TXMLKind::xkBoolean: return "true or false";
        case TXMLKind::xkText: return "a text";
    }
    return "";
}

// Why the item just read is refused, and the checked key that refuses it; an empty reason when
// it is not.
struct TRefusal {
    std::string reason;
    // The name from the checked keys, also when the document used the alternative; the reason
    // quotes the name as written.
    std::string_view key;
};
// Calls f(row, key as written, value, refusal) for each checked key of the item just read whose
// value does not convert, in the table's order, until f returns false. nullsAbsent: a null is
// taken as a key not given, whatever the key's rule.
template <class T, class F>
void ForEachUnconverted(const TReadScratch& s, bool nullsAbsent, F f) {
    // The table positions of the checked keys, looked up once. Entry k here belongs to entry k of
    // CheckedKeys, so both must be walked in the same order.
    static const std::vector<size_t> rows = [] {
        std::vector<size_t> r;
        for (const TCheckedKey& k : CheckedKeys<T>()) r.push_back(RowIndex<T>(k.name));
        return r;
    }();
    const auto keys = CheckedKeys<T>();
    for (size_t k = 0; k < rows.size(); ++k) {
        const size_t r = rows[k];
        // The same choice as in ReadItem, so the value judged is the one that was read.
        const TJsonValue v = s.main[r] ? s.main[r] : s.alt[r];
        // An absent key is no fault here. A null is one only if the key says so and the caller has
        // not asked for nulls to count as absent.
        if (!v || (v.IsNull() && (nullsAbsent || !keys[k].nullIsBad))) continue;
        const TXMLAttr<T>& row = JsonTable<T>().attrs[r];
        if (Converts(row.kind, keys[k].count, v)) continue;
        const std::string_view key = s.main[r] ? row.name : row.alt;
        // Builds a text such as: "quantity" is true, not ..., ending in the kind expected. The
        // value is its JSON text, passed through LogExcerpt with 100 so that a large one does not
        // flood the message.
        TRefusal why{std::string(1, '"'), keys[k].name};
        why.reason.append(key).append("\" is ").append(LogExcerpt(v.Dump(), 100)).append(", not ");
        why.reason.append(KindText(keys[k], row.kind));
        if (!f(row, key, v, why)) return;
    }
}

// Stops at the first checked key that fails, in the order of the checked keys; an empty reason
// means the item is accepted. It must follow ReadItem on the same scratch, whose handles it reads.
template <class T>
TRefusal Refusal(const TReadScratch& s, bool nullsAbsent = false) {
    TRefusal first;
    ForEachUnconverted<T>(s, nullsAbsent, [&](const TXMLAttr<T>&, std::string_view, TJsonValue, const TRefusal& why) {
        first = why;
        return false;
    });
    return first;
}

// The collection walk. testArray: a value that is not an array counts as absent (else it
// raises); needItems: true only for a non-empty array; maxItems: items read at most;
// answerWarnings: what the job's answer says of a refused container or of a key of the first
// load read with its default.
template <class T, class After = TNoAfter>
bool ReadCollectionOf(const TJsonDocument* json, TJsonCollectionNames names, bool testArray, bool needItems,
                      size_t maxItems, std::optional<TJsonList<T>>& out, std::string& status, After after = {},
                      TRefusedProducts* refusedProducts = nullptr,
                      std::vector<std::string>* answerWarnings = nullptr) {
    // Sets status itself when an element is missing; out is then left untouched.
    const TJsonValue items = TJsonParser::FindCollection(json, names.plural, status, names.singular);
    if (!items) return false;
    if (testArray && !items.IsArray()) return false;
    // Reached with a non-array only when testArray is false: the document is then refused by an
    // exception.
    items.CheckArray(names.singular);
    // Made before the first item is read, so an empty array gives an empty list and not an absent
    // one, and an exception halfway leaves the items read so far in out.
    out.emplace();
    TReadScratch scratch;
    size_t count = 0;
    // The count goes up for dropped and refused items too. It is therefore the item's position in
    // the array, as used in the log text, and maxItems limits positions looked at, not records
    // returned.
    for (TJsonValue item = items.FirstChild(); item && count < maxItems; item = item.NextSibling(), ++count) {
        auto rec = std::make_unique<T>();
        if (!ReadItem(item, *rec, scratch)) continue;
        // Declared outside the branches because a refused product line needs its reason again
        // after the hook has run.
        TRefusal why;
        if constexpr (std::is_same_v<T, TXMLLoad>) {
            // Only the first load is planned; it stays, read with each such key's default.
            if (count == 0)
                ForEachUnconverted<T>(scratch, false, [&](const TXMLAttr<T>& row, std::string_view key, TJsonValue v,
                                                          const TRefusal&) {
                    // Requires that the checked keys of a load are rows stored in an integer
                    // field; another storage would have no integer accessor to call.
                    int32_t& field = row.field.integer(*rec);
                    field = static_cast<int32_t>(row.defNumber);  // true and false read as 1 and 0
                    const std::string text = DefaultedLoadKeyText(key, v.Dump(), field);
                    GetBufferedLogger()->Log("JSON " + text, 0, LL_WARNING);
                    if (answerWarnings != nullptr) answerWarnings->push_back(text);
                    // Goes on to the next checked key, so that each bad key of the load gets its
                    // default and its own warning.
                    return true;
                });
        } else if (!CheckedKeys<T>().empty()) {
            // Judged on the scratch that ReadItem has just filled; the next item overwrites it.
            why = Refusal<T>(scratch);
            if (!why.reason.empty()) {
                GetBufferedLogger()->Log("JSON " + RefusedItemName(names.singular, count, *rec) + " refused: " + why.reason, 0,
                                         LL_WARNING);
                // Remembers which key refused the product, by product id, for callers that pass a
                // map.
                if constexpr (std::is_same_v<T, TXMLProduct>)
                    if (refusedProducts != nullptr) refusedProducts->emplace(rec->productid, why.key);
                if constexpr (std::is_same_v<T, TXMLContainer>)
                    if (answerWarnings != nullptr) answerWarnings->push_back(RefusedContainerText(*rec, why.reason));
                // A line stays: a product line to be listed unloaded with its reason, a container
                // line offering no container; any other item goes.
                if constexpr (std::is_same_v<T, TXMLCtL>) RefuseCheckedLine(*rec, why.reason);
                // A refused item of another type leaves here, before the hook and the list: a
                // refused product, for instance, yields no derived orientations either.
                if (!std::is_same_v<T, TXMLPtL> && !std::is_same_v<T, TXMLCtL>) continue;
            }
        }
        // The hook sees the record and the raw row values, including those without a field. The
        // span is valid only until the next item is read, so a hook must not keep it.
        after(*rec, std::span<const TXMLValue>(scratch.values));
        if constexpr (std::is_same_v<T, TXMLPtL>) {
            if (!why.reason.empty()) rec->Refuse(why.key);
        }
        out->push_back(std::move(rec));
    }
    // Judged by the array in the document, not by the list: an array of one item that was refused
    // gives true with an empty list.
    return !needItems || items.Size() > 0;
}

// Checks a single item with the reader's own steps, so that its verdict agrees with a later read,
// except that nulls are taken as absent. The result of ReadItem is ignored: an item the finish
// step drops is judged all the same.
template <class T>
std::string CheckedRefusalOf(TJsonValue item) {
    if (!item.IsObject()) return {};
    T rec;
    TReadScratch scratch;
    try {
        ReadItem(item, rec, scratch);
    } catch (const EJsonTypeError& e) {
        return e.what();  // the reader would refuse the document for it
    }
    return Refusal<T>(scratch, true).reason;
}

// The largest size_t, so the limit on the item count never takes effect.
constexpr size_t kAll = static_cast<size_t>(-1);

std::string ElementMissing(std::string_view name) { return "{\"" + std::string(name) + "\"} element missing"; }

}  // namespace

// Products and containers are the collections checked here, named by their plural; another name
// gives an empty reason, which reads as accepted.
std::string CheckedItemRefusal(std::string_view plural, TJsonValue item) {
    if (plural == "products") return CheckedRefusalOf<TXMLProduct>(item);
    if (plural == "containers") return CheckedRefusalOf<TXMLContainer>(item);
    return {};
}

TJsonParser::TJsonParser() : TJsonParser(GetListHandler(), GetStaticData()) {}

TJsonParser::TJsonParser(std::shared_ptr<IListHandler> listHandler_, std::shared_ptr<IStaticData> staticData_,
                         std::shared_ptr<IIO> io_)
    : listHandler(std::move(listHandler_)), staticData(std::move(staticData_)), io(std::move(io_)) {
    // A null handler or static data is replaced by the shared one; io stays as given, null
    // included.
    if (!listHandler) listHandler = GetListHandler();
    if (!staticData) staticData = GetStaticData();
}

TJsonParser::~TJsonParser() = default;

// ---- Getters --------------------------------------------------------------------------------

namespace {

// The second name is tried only when the first is absent. A first name holding null is present and
// hides the second.
TJsonValue Lookup(std::string_view name, TJsonValue attribute, std::string_view altname) {
    TJsonValue v = attribute.Member(name);
    if (!v && !altname.empty()) v = attribute.Member(altname);
    return v;
}

}  // namespace

int32_t TJsonParser::get(std::string_view name, TJsonValue attribute, int32_t def, std::string_view altname) {
    // The parameter def doubles as the result: the converter overwrites it, or leaves it as the
    // answer.
    JsonIntValue(Lookup(name, attribute, altname), def);
    return def;
}

double TJsonParser::get(std::string_view name, TJsonValue attribute, double def, std::string_view altname) {
    JsonNumberValue(Lookup(name, attribute, altname), def);
    return def;
}

bool TJsonParser::get(std::string_view name, TJsonValue attribute, bool def, std::string_view altname) {
    JsonBoolValue(Lookup(name, attribute, altname), def);
    return def;
}

std::string TJsonParser::get(std::string_view name, TJsonValue attribute, std::string_view def,
                             std::string_view altname) {
    const TJsonValue v = Lookup(name, attribute, altname);
    // Only an absent key gives def; a value with no text form gives an empty text. The result is a
    // copy, so it does not depend on the document's lifetime.
    if (!v) return std::string(def);
    std::string_view t;
    return JsonTextValue(v, t) ? std::string(t) : std::string();
}

// ---- Collections ----------------------------------------------------------------------------

TJsonValue TJsonParser::FindCollection(const TJsonDocument* json, std::string_view plural, std::string& status,
                                       std::string_view singular) {
    // A document that could not be parsed arrives as null and is reported through status, whereas
    // a document of the wrong shape raises.
    if (json == nullptr) {
        status = "Invalid JSON string";
        return {};
    }
    TJsonValue root = json->Root();
    if (root.IsArray()) {
        root = root.FirstChild();  // the other elements are ignored
        if (!root) throw EJsonTypeError("document: root array without elements");
    }
    root.CheckObject("document root");
    const TJsonValue vexlo = root.Member(kJsonRoot);
    if (!vexlo) {
        status = ElementMissing(kJsonRoot);
        return {};
    }
    vexlo.CheckObject(kJsonRoot);
    // The collection may be the array itself, as in {"vexlo":{"products":[...]}}, or an object
    // holding it under the singular name, as in {"vexlo":{"products":{"product":[...]}}}. Both
    // lead to the same array.
    const TJsonValue list = vexlo.Member(plural);
    if (!list) {
        status = ElementMissing(plural);
        return {};
    }
    if (list.IsArray()) return list;
    // A null collection counts as absent but leaves status as it was, unlike a missing one. The
    // test must come before CheckObject, which would raise for it.
    if (list.IsNull()) return {};
    list.CheckObject(plural);
    const TJsonValue items = list.Member(singular);
    if (!items) {
        status = ElementMissing(singular);
        return {};
    }
    // May be of any kind here; the caller decides whether a value that is no array is an error.
    return items;
}

bool TJsonParser::GetLoads(const TJsonDocument* json, std::optional<TJsonList<TXMLLoad>>& loads, std::string& status) {
    loadWarnings.clear();  // the parser serves one document after another
    // Reads the first two loads at most. Warnings can come from the first one alone; the second is
    // returned as it was read.
    return ReadCollectionOf(json, kJsonLoads, false, false, 2, loads, status, TNoAfter{}, nullptr, &loadWarnings);
}

bool TJsonParser::GetStages(const TJsonDocument* json, std::optional<TJsonList<TXMLStage>>& stages,
                            std::string& status) {
    // A value that is no array counts as absent, and an empty array returns false although stages
    // then holds an empty list.
    return ReadCollectionOf(json, kJsonStages, true, true, kAll, stages, status);
}

bool TJsonParser::GetContainersToLoad(const TJsonDocument* json, std::optional<TJsonList<TXMLCtL>>& CtLs,
                                      std::string& status) {
    // Strict form: a value that is no array raises, and an empty array returns true. Refused lines
    // stay in the list, marked by RefuseCheckedLine.
    return ReadCollectionOf(json, kJsonContainersToLoad, false, false, kAll, CtLs, status);
}

bool TJsonParser::GetProductsToLoad(const TJsonDocument* json, std::optional<TJsonList<TXMLPtL>>& PtLs,
                                    std::string& status) {
    // Refused lines stay in the list here too, marked with the key that refused them, so a caller
    // must look at the mark before using a line.
    return ReadCollectionOf(json, kJsonProductsToLoad, false, false, kAll, PtLs, status);
}

bool TJsonParser::GetFixedBoxes(const TJsonDocument* json, std::optional<TJsonList<TXMLFixedBox>>& fixedBoxes,
                                std::string& status) {
    return ReadCollectionOf(json, kJsonFixedBoxes, false, false, kAll, fixedBoxes, status);
}

bool TJsonParser::GetLoadedContainers(const TJsonDocument* json, std::optional<TJsonList<TXMLLoadedContainer>>& LCs,
                                      std::string& status) {
    return ReadCollectionOf(json, kJsonLoadedContainers, false, false, kAll, LCs, status);
}

bool TJsonParser::GetBlocks(const TJsonDocument* json, std::optional<TJsonList<TXMLBlock>>& Blocks,
                            std::string& status) {
    return ReadCollectionOf(json, kJsonBlocks, false, false, kAll, Blocks, status);
}

bool TJsonParser::GetParameters(const TJsonDocument* json, std::unique_ptr<TXMLParameters>& Parameters,
                                std::string& status) {
    // Takes the first element alone. The list is tested instead of the return value, because that
    // is true for an empty array as well; without a record, Parameters keeps what it held.
    std::optional<TJsonList<TXMLParameters>> list;
    ReadCollectionOf(json, kJsonParameters, false, false, 1, list, status);
    if (!list || list->empty()) return false;
    Parameters = std::move(list->front());
    return true;
}

bool TJsonParser::GetSettings(const TJsonDocument* json, std::optional<TJsonList<TXMLSettings>>& settings,
                              std::string& status) {
    // Lenient form: a value that is no array counts as absent, but an empty array is a found,
    // empty collection.
    return ReadCollectionOf(json, kJsonSettings, true, false, kAll, settings, status);
}

bool TJsonParser::GetContainers(const TJsonDocument* json, std::optional<TJsonList<TXMLContainer>>& containers,
                                std::string& status) {
    refusedContainers.clear();  // the parser serves one document after another
    // The texts about refused containers are gathered in refusedContainers, while the containers
    // themselves are left out of the list.
    return ReadCollectionOf(json, kJsonContainers, false, false, kAll, containers, status, TNoAfter{}, nullptr,
                            &refusedContainers);
}

bool TJsonParser::GetAxles(const TJsonDocument* json, std::optional<TJsonList<TXMLAxle>>& axles,
                           std::string& status) {
    return ReadCollectionOf(json, kJsonAxles, true, false, kAll, axles, status);
}

bool TJsonParser::GetCeilingPoints(const TJsonDocument* json, std::optional<TJsonList<TXMLCeilingFloor>>& points,
                                   std::string& status) {
    // Ceiling and floor points share one record type, and so one table; only the collection names
    // differ.
    return ReadCollectionOf(json, kJsonCeilingPoints, true, false, kAll, points, status);
}

bool TJsonParser::GetFloorPoints(const TJsonDocument* json, std::optional<TJsonList<TXMLCeilingFloor>>& points,
                                 std::string& status) {
    return ReadCollectionOf(json, kJsonFloorPoints, true, false, kAll, points, status);
}

bool TJsonParser::GetPDraws(const TJsonDocument* json, std::optional<TJsonList<TXMLPDraw>>& pdraws,
                            std::string& status) {
    return ReadCollectionOf(json, kJsonPDraws, true, false, kAll, pdraws, status);
}

bool TJsonParser::GetLostSpaces(const TJsonDocument* json, std::optional<TJsonList<TXMLLostSpace>>& lostSpaces,
                                std::string& status) {
    return ReadCollectionOf(json, kJsonLostSpaces, true, true, kAll, lostSpaces, status);
}

bool TJsonParser::GetZones(const TJsonDocument* json, std::optional<TJsonList<TXMLZone>>& zones, std::string& status) {
    // Zone 999 of a container takes the zone's position among that container's zones in a row.
    std::string lastId;
    int32_t position = 1;
    const auto renumber = [&](TXMLZone& z, std::span<const TXMLValue>) {
        // The count starts again when the container changes, so zones of one container that do not
        // stand together are numbered per run.
        if (z.containerid != lastId) {
            position = 1;
            lastId = z.containerid;
        } else {
            ++position;
        }
        // Position counts the zones with a number of their own too: sequences 999, 5, 999 of one
        // container become 1, 5, 3.
        if (z.sequence == 999) z.sequence = position;
    };
    return ReadCollectionOf(json, kJsonZones, true, true, kAll, zones, status, renumber);
}

bool TJsonParser::GetCombineCodes(const TJsonDocument* json, std::optional<TJsonList<TXMLCombiCode>>& combineCodes,
                                  std::string& status) {
    return ReadCollectionOf(json, kJsonCombineCodes, false, false, kAll, combineCodes, status);
}

bool TJsonParser::GetCombinations(const TJsonDocument* json, std::optional<TJsonList<TXMLCombination>>& combinations,
                                  std::string& status) {
    return ReadCollectionOf(json, kJsonCombinations, false, false, kAll, combinations, status);
}

bool TJsonParser::GetStackCodes(const TJsonDocument* json, std::optional<TJsonList<TXMLStackCode>>& stackCodes,
                                std::string& status) {
    return ReadCollectionOf(json, kJsonStackCodes, true, false, kAll, stackCodes, status);
}

bool TJsonParser::GetStackMatrix(const TJsonDocument* json, std::optional<TJsonList<TXMLStacking>>& stackMatrix,
                                 std::string& status) {
    return ReadCollectionOf(json, kJsonStackMatrix, true, false, kAll, stackMatrix, status);
}

void AddDerivedOrientations(TXMLProduct& p, int32_t number, TJsonList<TXMLOrientation>& out) {
    // A negative number means no derived orientations, and useorientations keeps the value it was
    // read with.
    if (number < 0) return;
    p.useorientations = true;
    // The number is a set of digits: 16 allows orientations 1 and 6, and 0 allows none, though six
    // are still added. Order and repeated digits make no difference.
    const std::string digits = std::to_string(number);
    const double L = p.length, W = p.width, H = p.height;
    // Entry k - 1 is orientation k as length, width, height. For a product of 10 x 20 x 30,
    // orientation 2 is 20 x 10 x 30 and orientation 3 is 30 x 20 x 10.
    const double sizes[6][3] = {{L, W, H}, {W, L, H}, {H, W, L}, {W, H, L}, {L, H, W}, {H, L, W}};
    for (int k = 1; k <= 6; ++k) {
        auto o = ProductOrientation(p, k, sizes[k - 1][0], sizes[k - 1][1], sizes[k - 1][2]);
        o->allowed = digits.find(static_cast<char>('0' + k)) != std::string::npos;
        o->cntnrmatchingcode = p.cntnrmatchingcode;
        out.push_back(std::move(o));
    }
}

// Copies the product's stacking limits as they are at this moment; a later change to the product
// does not reach the orientation. The caller owns the result.
std::unique_ptr<TXMLOrientation> ProductOrientation(const TXMLProduct& p, int32_t n, double l, double w, double h) {
    auto o = std::make_unique<TXMLOrientation>();
    o->productid = p.productid;
    o->orientationnum = n;
    o->length = l;
    o->width = w;
    o->height = h;
    // Starts as not allowed: the caller has to allow it, as AddDerivedOrientations does from the
    // digits.
    o->allowed = false;
    o->bottomonly = p.bottomonly;
    o->toponly = p.toponly;
    o->notonfloor = false;
    o->maxstack = p.maxstack;
    o->maxsupportedweight = p.maxsupportedweight;
    o->stackindex = p.stackindex;
    return o;
}

bool TJsonParser::GetProducts(const TJsonDocument* json, std::optional<TJsonList<TXMLProduct>>& products,
                              std::optional<TJsonList<TXMLOrientation>>& orientations, std::string& status) {
    // Cleared first, so products is empty when the collection is not found; orientations is left
    // untouched in that case.
    products.reset();
    refusedProducts.clear();  // the parser serves one document after another
    TJsonList<TXMLOrientation> derived;
    static const size_t orientationsRow = RowIndex<TXMLProduct>("orientations");
    // "orientations" 0 or above: six orientations, allowed where the number's decimal text
    // holds their digit, sized by permuting the product's length, width and height.
    const auto derive = [&](TXMLProduct& p, std::span<const TXMLValue> values) {
        // Takes the number from the row values, not from the record, so a default or a rule of
        // that row is already applied.
        AddDerivedOrientations(p, values[orientationsRow].integer, derived);
    };
    std::optional<TJsonList<TXMLProduct>> list;
    bool found = false;
    try {
        // Reads into a local list and hands over at the end, so that products and orientations are
        // set together. The hook runs for accepted products only, which keeps refused ones out of
        // both.
        found = ReadCollectionOf(json, kJsonProducts, true, false, kAll, list, status, derive, &refusedProducts);
    } catch (...) {
        // What was read so far, as the other readers leave it.
        products = std::move(list);
        orientations.emplace(std::move(derived));
        throw;
    }
    if (!found) return false;
    products = std::move(list);
    // Set even when no product had derived orientations: the caller then gets an empty list, not
    // an absent one.
    orientations.emplace(std::move(derived));
    return true;
}

bool TJsonParser::GetConfigs(const TJsonDocument* json, std::optional<TJsonList<TXMLConfig>>& configs,
                             std::string& status) {
    return ReadCollectionOf(json, kJsonConfigs, false, false, kAll, configs, status);
}

bool TJsonParser::GetOrientations(const TJsonDocument* json, bool inferOrientations,
                                  std::optional<TJsonList<TXMLOrientation>>& orientations, std::string& status) {
    const auto infer = [inferOrientations](TXMLOrientation& o, std::span<const TXMLValue>) {
        // Exchanges length and width of orientation 2 alone: 10 x 20 becomes 20 x 10, the same
        // turn that AddDerivedOrientations gives that number.
        if (inferOrientations && o.orientationnum == 2) std::swap(o.length, o.width);
    };
    return ReadCollectionOf(json, kJsonOrientations, false, false, kAll, orientations, status, infer);
}

// ---- Customer records -----------------------------------------------------------------------

int32_t TJsonParser::DedupeJson(std::string_view oldJson, std::string& resultJson, std::string& status) {
    // With false, a record without customernumber ends the pass instead of counting as the empty
    // number.
    return DedupeCustomers(oldJson, resultJson, status, false);
}

int32_t DedupeCustomers(std::string_view oldJson, std::string& resultJson, std::string& status,
                        bool missingNumberIsEmpty) {
    std::string error;
    std::unique_ptr<TJsonDocument> doc = TJsonDocument::Parse(oldJson, &error);
    // An unreadable text does not raise: the result is empty, status holds the parser's message
    // and nothing counts as removed.
    if (!doc) {
        resultJson.clear();
        status = error;
        return 0;
    }
    int32_t removed = 0;
    const TJsonValue records =
        doc->Root().Member(kJsonRoot).Member("brenncustomers").Member("brenncustomer");
    if (records.IsArray()) {
        // Set only when the records are an array; otherwise status keeps the caller's text.
        status = "k1";
        // The handles are collected first because the pass runs backwards, while the walk over
        // siblings goes forward, and because records are removed on the way.
        std::vector<TJsonValue> items;
        items.reserve(records.Size());
        for (TJsonValue r = records.FirstChild(); r; r = r.NextSibling()) items.push_back(r);
        // Numbers that differ only in case count as the same customer.
        std::set<std::string, CaseInsensitiveLess> seen;
        try {
            // Going from the end, the first record met of a number is the last in the document,
            // and it stays. For 7, 8, 7 the last 7 and the 8 are kept, the first 7 is removed, and
            // 1 is returned.
            for (auto it = items.rbegin(); it != items.rend(); ++it) {
                const TJsonValue number = it->CheckObject("brenncustomer").Member("customernumber");
                if (!number && !missingNumberIsEmpty) throw std::runtime_error("Value 'customernumber' not found");
                std::string_view text;
                // A number that is absent or has no text form becomes the empty text, so such
                // records are repeats of one another.
                if (!JsonTextValue(number, text)) text = {};
                if (!seen.emplace(text).second) {
                    doc->Remove(*it);
                    ++removed;
                }
            }
        } catch (const std::exception& e) {
            // Ends the pass but not the call: records removed so far stay removed and counted, the
            // ones further to the front are not looked at, and the document is still written
            // below.
            status = e.what();
        }
    }
    // Written also when nothing was removed, so the result is the parsed document dumped anew and
    // may differ from the input in layout.
    resultJson = doc->Root().Dump();
    return removed;
}

}  // namespace trv
