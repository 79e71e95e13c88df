/*
 * Loads an XML text into a pugi tree, checks that it is one complete document and hands out typed
 * records section by section. Parse picks the vocabulary, loads the tree and has BuildIndex number
 * the elements; the getters then find items by name and number range, ReadItem fills a record from
 * its attributes, and KeepChecked decides whether a record of a checked section stays. ReadItem
 * leaves the raw attribute texts in members that KeepChecked reads, so the two must run back to
 * back on the same item. When Parse fails, tree and index are emptied, so the getters find nothing
 * and return false.
 */
#include "formats/xml_reader.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "formats/checked_keys.hpp"
#include "foundation/buffered_logger.hpp"
#include "foundation/format.hpp"
#include "foundation/payload.hpp"
#include "foundation/text.hpp"
#include "model/static_data.hpp"

namespace trv {

namespace {

// Standard entities and character references expanded, attribute white space normalised, line
// ends unified; no document type processing, so no entity of the document is ever expanded.
constexpr unsigned kParseOptions = pugi::parse_default;

// A string_view must not be built from a null pointer, so null becomes an empty view.
std::string_view Value(const char* s) noexcept { return s == nullptr ? std::string_view() : std::string_view(s); }

pugi::xml_attribute FindAttr(pugi::xml_node item, std::string_view name) noexcept {
    // An empty name means that there is no alternative name. The empty handle returned here tests
    // false, as it does when nothing matches.
    if (name.empty()) return {};
    for (pugi::xml_attribute a = item.first_attribute(); a; a = a.next_attribute())
        if (name == a.name()) return a;
    return {};
}

// End (one past) of the first root element of the text, npos when it does not close.
size_t FirstRootEnd(std::string_view t) {
    const size_t n = t.size();
    size_t i = 0;
    // Number of elements open at i. In "<a><b/></a><c/>" it is 1 after <a>, <b/> leaves it alone,
    // and </a> brings it back to 0, so the result is 11, the offset of <c/>.
    size_t depth = 0;
    // Moves i behind the next occurrence of term; when there is none, i stays where it is.
    const auto skipPast = [&](std::string_view term) {
        const size_t p = t.find(term, i);
        if (p == std::string_view::npos) return false;
        i = p + term.size();
        return true;
    };
    for (;;) {
        i = t.find('<', i);
        if (i == std::string_view::npos) return i;
        const std::string_view rest = t.substr(i);
        // Comments and CDATA must be tested before the general "<!" branch, which would match them
        // as well.
        if (rest.starts_with("<!--")) {
            // The opener is stepped over first; otherwise the dashes of "<!-->" would be taken for
            // the end of the comment.
            i += 4;
            if (!skipPast("-->")) return std::string_view::npos;
        } else if (rest.starts_with("<![CDATA[")) {
            i += 9;
            if (!skipPast("]]>")) return std::string_view::npos;
        } else if (rest.starts_with("<?")) {
            i += 2;
            if (!skipPast("?>")) return std::string_view::npos;
        } else if (rest.starts_with("<!")) {
            // A declaration: its internal subset may hold brackets, quotes and comments.
            int brackets = 0;
            char quote = 0;
            // Only a '>' outside quotes and brackets ends the declaration. In "<!DOCTYPE a
            // [<!ELEMENT a ANY>]>" the first '>' is met with one bracket open and passed over; the
            // second one ends it.
            for (i += 2; i < n; ++i) {
                const char c = t[i];
                if (quote != 0) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '[') {
                    ++brackets;
                } else if (c == ']') {
                    --brackets;
                } else if (c == '<' && t.substr(i).starts_with("<!--")) {
                    const size_t p = t.find("-->", i + 4);
                    if (p == std::string_view::npos) return p;
                    // Lands on the '>' of the comment's end, which the loop's own increment then
                    // passes, so neither that '>' nor a quote inside the comment is interpreted.
                    i = p + 2;
                } else if (c == '>' && brackets <= 0) {
                    break;
                }
            }
            if (i >= n) return std::string_view::npos;
            ++i;
        } else if (rest.starts_with("</")) {
            const size_t p = t.find('>', i);
            // An end tag with nothing open cannot close a root. Tag names are not compared here:
            // callers run this after pugi has loaded the text, which fails on mismatched tags.
            if (p == std::string_view::npos || depth == 0) return std::string_view::npos;
            i = p + 1;
            if (--depth == 0) return i;
        } else {
            // A start tag; quoted attribute values may hold '>'.
            char quote = 0;
            for (++i; i < n; ++i) {
                const char c = t[i];
                if (quote != 0) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            if (i >= n) return std::string_view::npos;
            // The character before the closing '>' tells an empty element from a start tag. In <a
            // x="/"> that character is the quote, so the slash in the value does not count.
            const bool empty = t[i - 1] == '/';
            ++i;
            if (!empty)
                ++depth;
            else if (depth == 0)
                return i;
        }
    }
}

// FNV-1a of a C string, with its length from the same pass.
uint64_t NameHash(const char* s, size_t& length) noexcept {
    uint64_t h = 1469598103934665603ull;
    const char* p = s;
    // The cast keeps bytes above 127 from being sign-extended where char is signed, so a name
    // hashes alike on every platform.
    for (; *p != 0; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 1099511628211ull;
    length = static_cast<size_t>(p - s);
    return h;
}

// Lookup of a table's rows by attribute name, built once per record type. Open addressing on a
// hash taken while the name is scanned: attribute names arrive as C strings, so this costs one
// pass over the name and, on a hit, one compare.
struct TNameIndex {
    // One use of a name: the row it feeds, and whether it is that row's alternative name. A name
    // may feed several rows, so a slot holds a list of these.
    struct THit {
        uint16_t row;
        bool alt;
    };
    struct TSlot {
        uint64_t hash = 0;
        // The view points at the table's own text, so the table must live as long as the index.
        std::string_view name;  // empty: free
        std::vector<THit> hits;
    };
    std::vector<TSlot> slots;  // a power of two, at most half full
    std::vector<int> fromRow;  // per row: the row its default comes from, -1 for a literal

    const TSlot* Find(const char* name) const noexcept {
        size_t length = 0;
        const uint64_t h = NameHash(name, length);
        const size_t mask = slots.size() - 1;
        // The loop has no limit of its own; it ends because free slots always remain. The mask
        // wraps the probe round: with 16 slots, 15 is followed by 0. Rows are not removed, so a
        // free slot proves that the name is absent.
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            const TSlot& slot = slots[i];
            if (slot.name.empty()) return nullptr;
            // The lengths are compared before memcmp so that it does not read past the shorter
            // name.
            if (slot.hash == h && slot.name.size() == length && std::memcmp(slot.name.data(), name, length) == 0)
                return &slot;
        }
    }
    void Add(std::string_view name, THit hit) {
        // NameHash runs to a terminating zero, which a string_view need not have, hence the copy.
        const std::string text(name);
        size_t length = 0;
        const uint64_t h = NameHash(text.c_str(), length);
        const size_t mask = slots.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            TSlot& slot = slots[i];
            // A free slot is claimed and then falls through to the comparison below, which now
            // matches, so new and known names share one push.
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

template <class T>
const TNameIndex& NameIndexOf(const TXMLSectionTable<T>& table) {
    // Built on the first call for each T and kept; the table argument of later calls is not looked
    // at, so a T must always come with the same table. When the build throws, the next call tries
    // again.
    static const TNameIndex index = [&table] {
        TNameIndex ix;
        const auto rows = table.attrs;
        // Each row brings at most two names, so four slots per row keep half of them free. Three
        // rows ask for 12 and get 16 slots for up to 6 names. The minimum of 8 keeps the mask
        // valid for an empty table.
        size_t size = 8;
        while (size < 4 * rows.size()) size *= 2;  // main and alternative names, half full
        ix.slots.resize(size);
        ix.fromRow.assign(rows.size(), -1);
        for (size_t r = 0; r < rows.size(); ++r) {
            ix.Add(rows[r].name, {static_cast<uint16_t>(r), false});
            if (!rows[r].alt.empty()) ix.Add(rows[r].alt, {static_cast<uint16_t>(r), true});
            if (!rows[r].defFrom.empty()) {
                // Only earlier rows qualify, because ReadItem fills the values in row order and a
                // later row would still be blank when its value is taken.
                for (size_t e = 0; e < r; ++e)
                    if (rows[e].name == rows[r].defFrom) ix.fromRow[r] = static_cast<int>(e);
                if (ix.fromRow[r] < 0) throw std::logic_error("XML table: default from an unknown or later row");
            }
        }
        return ix;
    }();
    return index;
}

// A row's default, literal or from an earlier row as read.
template <class T>
TXMLValue DefaultOf(const TXMLAttr<T>& row, int fromRow, std::span<const TXMLValue> values) {
    // The earlier row's value is taken after its numeric rules. If a 0 there was replaced, this
    // row inherits the replacement.
    if (fromRow >= 0) return values[static_cast<size_t>(fromRow)];
    TXMLValue v;
    // Every member is filled, whatever the row's kind; the kind later decides which one is used.
    v.integer = static_cast<int32_t>(row.defNumber);
    v.number = row.defNumber;
    v.boolean = row.defBoolean;
    v.text = row.defText;
    return v;
}

template <class T>
void Store(const TXMLAttr<T>& row, const TXMLValue& v, T& rec) {
    // The row's storage selects the field to write, while its kind tells which member of v was
    // parsed. The two can differ, as in an integer attribute kept in a floating-point field.
    const auto& f = row.field;
    switch (f.storage) {
        case TXMLField<T>::fsNone: break;
        case TXMLField<T>::fsText: {
            StoreText(f.text(rec), row.rule, row.ruleLimit, v.text);
            break;
        }
        case TXMLField<T>::fsNumber:
            // An integer row parses into v.integer and leaves v.number at the default. For "12"
            // with a default of 0, v.number is still 0, so the integer must be converted.
            f.number(rec) = row.kind == TXMLKind::xkInteger ? static_cast<double>(v.integer) : v.number;
            break;
        case TXMLField<T>::fsInteger: f.integer(rec) = v.integer; break;
        // One byte, as the record keeps it: larger values wrap.
        case TXMLField<T>::fsByte: f.byte(rec) = static_cast<uint8_t>(v.integer); break;
        case TXMLField<T>::fsBoolean: f.boolean(rec) = v.boolean; break;
    }
}

}  // namespace

TOXMLParser::TOXMLParser() : TOXMLParser(GetStaticData()) {}

TOXMLParser::TOXMLParser(std::shared_ptr<IStaticData> staticData) : StaticData(std::move(staticData)) {
    // ReadSection calls StaticData without a null check, so a null argument is replaced here.
    if (!StaticData) StaticData = GetStaticData();
    // Numbers are parsed without regard to any locale, so no process-wide separator is set here.
    SetVocabulary(TXMLGeneration::xgNew);
    FStatus.description = "No document";
}

TOXMLParser::~TOXMLParser() = default;

// FGeneration serves the lookups through XMLSectionNames and FNames serves GetParameters, so both
// have to change together.
void TOXMLParser::SetVocabulary(TXMLGeneration generation) noexcept {
    FGeneration = generation;
    FNames = XMLVocabulary(generation);
}

// The index holds node handles into the tree, which would dangle if the tree were reset alone.
// FStatus is left to the caller.
void TOXMLParser::ClearDocument() noexcept {
    XMLDoc.reset();
    FByName.clear();
    FSubtreeEnd.clear();
}

namespace {

// Whether nothing but blanks, comments and processing instructions stands behind the document
// element. Most documents end with the root's closing tag and keep nothing behind it: that is
// looked at from the end; any other walks the text.
bool NothingBehindRoot(std::string_view text, pugi::xml_node root) {
    // A second element beside the root settles the matter without looking at the text.
    for (pugi::xml_node n = root.next_sibling(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element) return false;
    // For a text of blanks alone find_last_not_of gives npos, and adding 1 wraps it to 0, so the
    // view is empty.
    std::string_view t = text.substr(0, text.find_last_not_of(" \t\r\n") + 1);
    if (!root.next_sibling() && !t.empty() && t.back() == '>') {
        t.remove_suffix(1);
        while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r' || t.back() == '\n'))
            t.remove_suffix(1);
        const std::string_view name = root.name();
        // For a root named job this accepts an ending such as "</job >", whose '>' and blanks were
        // removed above. The size test demands that something stands before the closing tag.
        if (t.size() > name.size() + 2 && t.ends_with(name) && t.substr(0, t.size() - name.size()).ends_with("</"))
            return true;
    }
    // Reached by an empty root such as "<job/>", which has no closing tag, and by texts with
    // something behind the root.
    const size_t end = FirstRootEnd(text);
    return end != std::string_view::npos && OnlyXmlMiscFrom(text, end);
}

}  // namespace

void TOXMLParser::Parse(std::string_view XMLString, int32_t AutoInc) {
    // Each document brings its own starting point for automatic numbers, so they do not run on
    // from the previous one.
    FAutoInc = AutoInc;
    SetVocabulary(DetectXMLGeneration(XMLString));
    ClearDocument();

    // data() of an empty view may be null; the literal gives pugi a valid pointer.
    const char* text = XMLString.empty() ? "" : XMLString.data();
    // load_buffer works on its own copy, so the caller may release the text after Parse. The
    // encoding is fixed to UTF-8 and not guessed from the content.
    pugi::xml_parse_result result = XMLDoc.load_buffer(text, XMLString.size(), kParseOptions, pugi::encoding_utf8);
    if (!result) {
        // The tree holds what stood before the fault: never read, also when the fault lies behind
        // the first root (a second document cut short).
        ClearDocument();
        FStatus = {false, result.description(), result.offset};
        return;
    }
    pugi::xml_node root = XMLDoc.first_child();
    while (root && root.type() != pugi::node_element) root = root.next_sibling();
    if (!root) {
        ClearDocument();
        FStatus = {false, "No document element found", 0};
        return;
    }
    // One document: a second root, or text behind the first (which the parser passes over), is
    // not read as half of it.
    if (!NothingBehindRoot(XMLString, root)) {
        // Reports where the surplus begins: 4 for "<a/><b/>". If the end of the root cannot be
        // located, the offset is 0.
        const size_t rootEnd = FirstRootEnd(XMLString);
        ClearDocument();
        FStatus = {false, "Text after the document element",
                   rootEnd == std::string_view::npos ? 0 : static_cast<ptrdiff_t>(rootEnd)};
        return;
    }
    // BuildIndex has already set FStatus with the duplicate's name and offset, so it is not
    // overwritten here.
    if (!BuildIndex(root)) {
        ClearDocument();
        return;
    }
    FStatus = {true, "No error", 0};
}

namespace {

// An attribute name with its hash, for the duplicate check.
struct TAttrName {
    // Points into the document tree and is valid only while that tree is loaded.
    const char* name = nullptr;
    size_t length = 0;
    uint64_t hash = 0;
};

// The name of an attribute that stands twice on element, or null. Hashes compared pairwise for
// the usual handful of attributes; sorted when there are many, so no element costs quadratic time.
const char* DuplicateAttribute(pugi::xml_node element, std::vector<TAttrName>& names) {
    // The vector belongs to the caller, so its memory is reused from element to element.
    names.clear();
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
        TAttrName n;
        n.name = a.name();
        n.hash = NameHash(n.name, n.length);
        names.push_back(n);
    }
    // Equal hashes alone do not prove a duplicate; the names are compared too, so a collision
    // cannot reject a valid document.
    const auto same = [](const TAttrName& x, const TAttrName& y) {
        return x.hash == y.hash && x.length == y.length && std::memcmp(x.name, y.name, x.length) == 0;
    };
    // At the limit of 64 attributes this takes 64 * 63 / 2 = 2016 comparisons at most.
    if (names.size() <= 64) {
        for (size_t i = 1; i < names.size(); ++i)
            for (size_t j = 0; j < i; ++j)
                if (same(names[i], names[j])) return names[i].name;
        return nullptr;
    }
    // Ordering by hash and then by name puts equal names side by side even when other names share
    // their hash, so comparing neighbours is enough.
    std::sort(names.begin(), names.end(), [](const TAttrName& x, const TAttrName& y) {
        if (x.hash != y.hash) return x.hash < y.hash;
        return std::string_view(x.name, x.length) < std::string_view(y.name, y.length);
    });
    for (size_t i = 1; i < names.size(); ++i)
        if (same(names[i], names[i - 1])) return names[i].name;
    return nullptr;
}

}  // namespace

// One iterative walk in document order below the root: preorder numbers, subtree ends and the
// elements by name. XML forbids an attribute twice on one element; such a text is not read.
bool TOXMLParser::BuildIndex(pugi::xml_node root) {
    // For <r><a><b/></a><c/></r> the numbers are a = 0, b = 1, c = 2 and the subtree ends 1, 1, 2.
    // The root gets no number and no entry, so a lookup by its name does not find it.
    std::vector<uint32_t> open;  // preorder numbers of the elements being walked
    std::vector<TAttrName> names;
    const auto duplicated = [&](pugi::xml_node element) {
        const char* dup = DuplicateAttribute(element, names);
        // The name is copied into the status, because Parse empties the tree it points into right
        // after the failure. The offset is that of the element, not of the attribute.
        if (dup != nullptr) FStatus = {false, "Duplicate attribute " + std::string(dup), element.offset_debug()};
        return dup != nullptr;
    };
    // The walk starts with the root's children, so the root's own attributes are checked
    // separately.
    if (duplicated(root)) return false;
    pugi::xml_node node = root.first_child();
    while (node && node != root) {
        const bool element = node.type() == pugi::node_element;
        if (element) {
            const auto pre = static_cast<uint32_t>(FSubtreeEnd.size());
            // An element ends at itself until descendants are known, which is already right for a
            // leaf.
            FSubtreeEnd.push_back(pre);
            auto& named = FByName[std::string_view(node.name())];
            // Numbers are appended in ascending order and in step with the nodes; Inside relies on
            // both for its binary search.
            named.pre.push_back(pre);
            named.nodes.push_back(node);

            if (duplicated(node)) return false;
            if (node.first_child()) {
                open.push_back(pre);
                node = node.first_child();
                continue;
            }
        }
        // Leave node, and every ancestor whose children are done.
        for (;;) {
            if (pugi::xml_node next = node.next_sibling()) {
                node = next;
                break;
            }
            node = node.parent();
            if (node == root) break;
            // The last number handed out belongs to the last descendant, or to the element itself
            // when it held nothing but text.
            FSubtreeEnd[open.back()] = static_cast<uint32_t>(FSubtreeEnd.size() - 1);
            open.pop_back();
        }
    }
    return true;
}

// An entry is created together with its first element, so a non-null result has at least one node
// and front() on it is valid.
const TOXMLParser::TNamedElements* TOXMLParser::Named(std::string_view name) const {
    const auto it = FByName.find(name);
    return it == FByName.end() ? nullptr : &it->second;
}

std::span<const pugi::xml_node> TOXMLParser::Inside(uint32_t pre, std::string_view name) const {
    const TNamedElements* named = Named(name);
    if (named == nullptr) return {};
    // Selects the numbers above pre up to its subtree end, so the element itself is left out and
    // descendants at any depth count. In the tree of BuildIndex's example, a = 0 ends at 1:
    // looking for b takes number 1, and looking for c, number 2, takes nothing. The span points
    // into the index and is void after the next Parse.
    const auto first = std::upper_bound(named->pre.begin(), named->pre.end(), pre);
    const auto last = std::upper_bound(first, named->pre.end(), FSubtreeEnd[pre]);
    const auto from = static_cast<size_t>(first - named->pre.begin());
    return std::span<const pugi::xml_node>(named->nodes).subspan(from, static_cast<size_t>(last - first));
}

bool TOXMLParser::GetItemNodes(std::string_view listName, std::string_view itemName,
                               std::span<const pugi::xml_node>& items) const {
    const TNamedElements* lists = Named(listName);
    if (lists == nullptr) return false;
    // Only the first list element counts.
    const std::span<const pugi::xml_node> found = Inside(lists->pre.front(), itemName);
    // A list element without items counts as absent, even if a second list of that name has some.
    // The caller's items are then left unchanged.
    if (found.empty()) return false;
    items = found;
    return true;
}

int32_t TOXMLParser::GetIntAttr(pugi::xml_node item, std::string_view name, int32_t def, std::string_view alt) {
    // The main name wins whenever it is present: if its text cannot be read the result is def, and
    // the alternative name is not tried.
    if (const pugi::xml_attribute a = FindAttr(item, name)) return XMLIntValue(a.value(), true, def);
    if (const pugi::xml_attribute a = FindAttr(item, alt)) return XMLIntValue(a.value(), false, def);
    return def;
}

bool TOXMLParser::GetBoolAttr(pugi::xml_node item, std::string_view name, bool def, std::string_view alt) {
    // An attribute that is present decides the result whatever its text; def applies only when
    // neither name is there.
    if (const pugi::xml_attribute a = FindAttr(item, name)) return XMLBoolValue(a.value());
    if (const pugi::xml_attribute a = FindAttr(item, alt)) return XMLBoolValue(a.value());
    return def;
}

double TOXMLParser::GetFloatAttr(pugi::xml_node item, std::string_view name, double def, std::string_view alt) {
    if (const pugi::xml_attribute a = FindAttr(item, name)) return XMLNumberValue(a.value(), def);
    if (const pugi::xml_attribute a = FindAttr(item, alt)) return XMLNumberValue(a.value(), def);
    return def;
}

std::string TOXMLParser::GetStrAttr(pugi::xml_node item, std::string_view name, std::string_view def,
                                    std::string_view alt) {
    // An attribute that is present but empty yields an empty string, not def.
    if (const pugi::xml_attribute a = FindAttr(item, name)) return a.value();
    if (const pugi::xml_attribute a = FindAttr(item, alt)) return a.value();
    return std::string(def);
}

std::string TOXMLParser::FirstNonEmpty(std::initializer_list<std::string_view> texts) {
    for (std::string_view t : texts)
        if (!t.empty()) return std::string(t);
    return {};
}

// The attributes of one item into rec, row by row in table order.
template <class T>
bool TOXMLParser::ReadItem(pugi::xml_node item, T& rec, const TItemFlags& flags) {
    const TXMLSectionTable<T>& table = XMLTable<T>();
    const TNameIndex& index = NameIndexOf(table);
    const auto rows = table.attrs;
    // These members are reset for each item so that no text of the previous one remains. They hold
    // pointers into the tree and stay filled after the return, for KeepChecked.
    FMainValue.assign(rows.size(), nullptr);
    FAltValue.assign(rows.size(), nullptr);
    FValues.assign(rows.size(), TXMLValue{});

    for (pugi::xml_attribute a = item.first_attribute(); a; a = a.next_attribute()) {
        const TNameIndex::TSlot* slot = index.Find(a.name());
        // Attributes the table does not know are ignored.
        if (slot == nullptr) continue;
        for (const TNameIndex::THit& hit : slot->hits) {
            const char*& value = hit.alt ? FAltValue[hit.row] : FMainValue[hit.row];
            if (value == nullptr) value = a.value();
        }
    }

    for (size_t r = 0; r < rows.size(); ++r) {
        const TXMLAttr<T>& row = rows[r];
        const char* main = FMainValue[r];
        const char* alt = FAltValue[r];
        // Starting from the default lets the parsing calls below pass it on as the fallback for
        // unreadable text.
        TXMLValue v = DefaultOf(row, index.fromRow[r], FValues);
        bool read = true;
        switch (row.when) {
            case TXMLWhen::xwAlways: break;
            // Looks at the record as filled so far, so the row depends on earlier rows that store
            // into the same field. Fields other than text are read regardless.
            case TXMLWhen::xwFieldEmpty: read = row.field.storage != TXMLField<T>::fsText || row.field.text(rec).empty(); break;
            case TXMLWhen::xwZoltup: read = flags.zoltup; break;
            case TXMLWhen::xwNumLoaded: read = flags.numLoaded; break;
            case TXMLWhen::xwBrennAltOnly:
                // Drops the main name's text for this row, so the alternative name or the default
                // decides.
                if (flags.brenn) main = nullptr;
                break;
        }
        if (!read) {
            // The record's field stays as it was, but the default is noted so that later rows and
            // the finish step find a value here.
            FValues[r] = v;
            continue;
        }
        switch (row.kind) {
            case TXMLKind::xkInteger:
                if (main != nullptr)
                    v.integer = XMLIntValue(main, true, v.integer);
                else if (alt != nullptr)
                    v.integer = XMLIntValue(alt, false, v.integer);
                break;
            case TXMLKind::xkNumber:
                if (main != nullptr)
                    v.number = XMLNumberValue(main, v.number);
                else if (alt != nullptr)
                    v.number = XMLNumberValue(alt, v.number);
                break;
            case TXMLKind::xkBoolean:
                if (main != nullptr)
                    v.boolean = XMLBoolValue(main);
                else if (alt != nullptr)
                    v.boolean = XMLBoolValue(alt);
                break;
            case TXMLKind::xkText:
                if (main != nullptr)
                    v.text = Value(main);
                else if (alt != nullptr)
                    v.text = Value(alt);
                break;
        }
        switch (row.rule) {
            // Rules run after the default is applied, so a missing attribute with default 0 is
            // replaced just like a written "0".
            case TXMLRule::xrZeroBecomes:
                if (row.kind == TXMLKind::xkInteger && v.integer == 0) v.integer = static_cast<int32_t>(row.ruleValue);
                if (row.kind == TXMLKind::xkNumber && v.number == 0) v.number = row.ruleValue;
                break;
            case TXMLRule::xrBelowBecomes:
                // With a limit of 1 and a rule value of 5, 0 becomes 5 and 1 stays.
                if (row.kind == TXMLKind::xkInteger && v.integer < row.ruleLimit)
                    v.integer = static_cast<int32_t>(row.ruleValue);
                if (row.kind == TXMLKind::xkNumber && v.number < row.ruleLimit) v.number = row.ruleValue;
                break;
            case TXMLRule::xrAutoNumber:
                // A value of -1, written or from the default, asks for the next automatic number.
                // The numbers therefore depend on the order in which sections and items are read.
                if (v.integer == -1) v.integer = NextAutoInc();
                break;
            default: break;
        }
        // Noted before storing, so a row that takes its default from this one gets the text as
        // read, not as StoreText leaves it in the record.
        FValues[r] = v;
        Store(row, v, rec);
    }
    // The table's finish step sees the complete record and may still refuse it by returning false.
    return table.finish == nullptr || table.finish(rec, FValues);
}

namespace {

// Whether an attribute's text is of the checked key's kind: a count, a 32-bit integer as the reader
// takes one, or a finite number (no "NaN", "Infinity", "1e400" or "x"). Texts always are.
bool XMLConverts(TXMLKind kind, const TCheckedKey& key, std::string_view text, bool mainName) noexcept {
    switch (kind) {
        case TXMLKind::xkInteger: {
            int32_t i = 0;
            // Keys marked as counts go through their own conversion, not the reader's integer
            // rule.
            return key.count ? TryParseCount(text, i) : TryXMLIntValue(text, mainName, i);
        }
        case TXMLKind::xkNumber: {
            double d = 0;
            return TryParseDouble(text, d) && std::isfinite(d);
        }
        default: return true;
    }
}

}  // namespace

template <class T>
bool TOXMLParser::KeepChecked(T& rec, std::string_view singular, std::size_t index) {
    // ReadItem has already put a default in place of an unreadable number, so the check goes back
    // to the raw texts it left behind.
    const auto keys = CheckedKeys<T>();
    if (keys.empty()) return true;
    const TXMLSectionTable<T>& table = XMLTable<T>();
    // Row numbers are looked up once per record type and stand in the order of the keys; a
    // negative entry marks a key without a row in the XML table and is skipped below.
    static const std::vector<int> rows = [&table, keys] {
        std::vector<int> r;
        for (const TCheckedKey& k : keys) r.push_back(XMLRowIndex(table, k.name));
        return r;
    }();
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (rows[k] < 0) continue;
        const auto r = static_cast<std::size_t>(rows[k]);
        const TXMLAttr<T>& row = table.attrs[r];
        // The same precedence as in ReadItem, so that the text examined is normally the one that
        // was read.
        const bool main = FMainValue[r] != nullptr;
        const char* value = main ? FMainValue[r] : FAltValue[r];
        // A missing attribute is no fault; only text that is present and does not convert goes on.
        if (value == nullptr || XMLConverts(row.kind, keys[k], value, main)) continue;
        const std::string_view key = main ? row.name : row.alt;
        if constexpr (std::is_same_v<T, TXMLLoad>) {
            // Only the first load is planned; it stays, read with the key's default.
            if (index != 0) continue;
            // At this point the field holds what ReadItem put in place of the unreadable text, and
            // that is the value the message names.
            const std::string text = DefaultedLoadKeyText(key, "\"" + std::string(value) + "\"", row.field.integer(rec));
            GetBufferedLogger()->Log("XML " + text, 0, LL_WARNING);
            FLoadWarnings.push_back(text);
            // Going on with the next key reports every unreadable key of the first load, whereas a
            // refusal below stops at the first one.
            continue;
        }
        const std::string why = "\"" + std::string(key) + "\" is \"" + LogExcerpt(value, 100) + "\", not " +
                                CheckedKindText(keys[k], row.kind == TXMLKind::xkInteger);
        GetBufferedLogger()->Log("XML " + RefusedItemName(singular, index, rec) + " refused: " + why, 0, LL_WARNING);
        if constexpr (std::is_same_v<T, TXMLContainer>) FRefusedContainers.push_back(RefusedContainerText(rec, why));
        // Lines to load stay in the list, marked as refused, and so return true. Containers,
        // products and the other checked types return false, and ReadSection drops them.
        if constexpr (std::is_same_v<T, TXMLCtL>) {
            RefuseCheckedLine(rec, why);
            return true;
        } else if constexpr (std::is_same_v<T, TXMLPtL>) {
            rec.Refuse(keys[k].name);
            return true;
        } else {
            if constexpr (std::is_same_v<T, TXMLProduct>) FRefusedProducts.emplace(rec.productid, keys[k].name);
            return false;
        }
    }
    return true;
}

template <class T>
bool TOXMLParser::ReadSection(TXMLSection section, std::optional<TXMLOwnedList<T>>& out, bool numLoaded) {
    const TXMLSectionNames names = XMLSectionNames(section, FGeneration);
    std::span<const pugi::xml_node> items;
    // On failure out is not touched, so an optional that was unset stays unset.
    if (!GetItemNodes(names.list, names.item, items)) return false;
    TXMLOwnedList<T> list;
    list.reserve(items.size());
    TItemFlags flags;
    flags.numLoaded = numLoaded;
    for (const pugi::xml_node& item : items) {
        // The customer rules are asked once per item.
        if (section == TXMLSection::xsLoads) flags.brenn = StaticData->IsFeatureCode("Brenn");
        if (section == TXMLSection::xsProductsToLoad) flags.zoltup = StaticData->IsFeatureCode("ZOLTUP");
        auto rec = std::make_unique<T>();
        // The position among the document's items, counting those dropped, so that a message
        // points to the right element.
        const std::size_t index = static_cast<std::size_t>(&item - items.data());
        // The order matters: KeepChecked reads the texts ReadItem has just left. A record refused
        // by its finish step is not checked at all.
        if (ReadItem(item, *rec, flags) && KeepChecked(*rec, names.item, index)) list.push_back(std::move(rec));
    }
    // Set even when every record was dropped, so true means that the section has items, not that
    // the list has any. Callers must test for empty before front().
    out = std::move(list);
    return true;
}

// Every element of one name below the root, without a list element.
template <class T>
bool TOXMLParser::ReadElements(std::string_view name, std::optional<TXMLOwnedList<T>>& out) {
    // Finds the elements at any depth below the root. The records do not pass through KeepChecked.
    const TNamedElements* named = Named(name);
    if (named == nullptr) return false;
    TXMLOwnedList<T> list;
    list.reserve(named->nodes.size());
    for (const pugi::xml_node& item : named->nodes) {
        auto rec = std::make_unique<T>();
        if (ReadItem(item, *rec, TItemFlags{})) list.push_back(std::move(rec));
    }
    out = std::move(list);
    return true;
}

bool TOXMLParser::GetParameters(std::unique_ptr<TXMLParameters>& Parameters) {
    std::span<const pugi::xml_node> items;
    if (!GetItemNodes(FNames.xParametersName, FNames.xParameterName, items)) return false;
    auto rec = std::make_unique<TXMLParameters>();
    // Only the first element is read. The result of ReadItem is not looked at, so the record is
    // returned whenever the element exists.
    ReadItem(items.front(), *rec, TItemFlags{});
    Parameters = std::move(rec);
    return true;
}

bool TOXMLParser::GetSettings(std::optional<TXMLOwnedList<TXMLSettings>>& Settings) {
    return ReadSection(TXMLSection::xsSettings, Settings);
}
bool TOXMLParser::GetContainers(std::optional<TXMLOwnedList<TXMLContainer>>& Containers) {
    // The refusals describe the latest call only; without this they would pile up over repeated
    // calls and documents.
    FRefusedContainers.clear();
    return ReadSection(TXMLSection::xsContainers, Containers);
}
bool TOXMLParser::GetAxles(std::optional<TXMLOwnedList<TXMLAxle>>& Axles) {
    return ReadSection(TXMLSection::xsAxles, Axles);
}
bool TOXMLParser::GetCDraws(std::optional<TXMLOwnedList<TXMLCDraw>>& CDraws) {
    return ReadSection(TXMLSection::xsCDraws, CDraws);
}
bool TOXMLParser::GetCeilingPoints(std::optional<TXMLOwnedList<TXMLCeilingFloor>>& CeilingPoints) {
    return ReadSection(TXMLSection::xsCeilingPoints, CeilingPoints);
}
bool TOXMLParser::GetFloorPoints(std::optional<TXMLOwnedList<TXMLCeilingFloor>>& FloorPoints) {
    return ReadSection(TXMLSection::xsFloorPoints, FloorPoints);
}
bool TOXMLParser::GetLostSpaces(std::optional<TXMLOwnedList<TXMLLostSpace>>& LostSpaces) {
    return ReadSection(TXMLSection::xsLostSpaces, LostSpaces);
}
bool TOXMLParser::GetZones(std::optional<TXMLOwnedList<TXMLZone>>& Zones) {
    return ReadSection(TXMLSection::xsZones, Zones);
}
bool TOXMLParser::GetProducts(std::optional<TXMLOwnedList<TXMLProduct>>& Products) {
    FRefusedProducts.clear();  // the parser serves one document after another
    return ReadSection(TXMLSection::xsProducts, Products);
}
bool TOXMLParser::GetProductModels(std::optional<TXMLOwnedList<TXMLProductModel>>& ProductModels) {
    return ReadSection(TXMLSection::xsProductModels, ProductModels);
}
bool TOXMLParser::GetConfigs(std::optional<TXMLOwnedList<TXMLConfig>>& Configs) {
    return ReadSection(TXMLSection::xsConfigs, Configs);
}
bool TOXMLParser::GetItems(std::optional<TXMLOwnedList<TXMLItem>>& Items) {
    return ReadSection(TXMLSection::xsItems, Items);
}
bool TOXMLParser::GetOrientations(std::optional<TXMLOwnedList<TXMLOrientation>>& Orientations) {
    return ReadSection(TXMLSection::xsOrientations, Orientations);
}
bool TOXMLParser::GetPDraws(std::optional<TXMLOwnedList<TXMLPDraw>>& PDraws) {
    return ReadSection(TXMLSection::xsPDraws, PDraws);
}
bool TOXMLParser::GetCustomers(std::optional<TXMLOwnedList<TXMLCustomer>>& Customers) {
    return ReadSection(TXMLSection::xsCustomers, Customers);
}
bool TOXMLParser::GetCombineCodes(std::optional<TXMLOwnedList<TXMLCombiCode>>& CombineCodes) {
    return ReadSection(TXMLSection::xsCombineCodes, CombineCodes);
}
bool TOXMLParser::GetCombinations(std::optional<TXMLOwnedList<TXMLCombination>>& Combinations) {
    return ReadSection(TXMLSection::xsCombinations, Combinations);
}
bool TOXMLParser::GetStackCodes(std::optional<TXMLOwnedList<TXMLStackCode>>& StackCodes) {
    return ReadSection(TXMLSection::xsStackCodes, StackCodes);
}
bool TOXMLParser::GetStackRules(std::optional<TXMLOwnedList<TXMLStacking>>& StackRules) {
    return ReadSection(TXMLSection::xsStackRules, StackRules);
}
bool TOXMLParser::GetLoads(std::optional<TXMLOwnedList<TXMLLoad>>& Loads) {
    // KeepChecked appends to this list, so it starts afresh with each reading of the loads.
    FLoadWarnings.clear();
    return ReadSection(TXMLSection::xsLoads, Loads);
}
bool TOXMLParser::GetStages(std::optional<TXMLOwnedList<TXMLStage>>& Stages) {
    return ReadSection(TXMLSection::xsStages, Stages);
}
bool TOXMLParser::GetContainersToLoad(std::optional<TXMLOwnedList<TXMLCtL>>& CtLs) {
    return ReadSection(TXMLSection::xsContainersToLoad, CtLs);
}
bool TOXMLParser::GetProductsToLoad(std::optional<TXMLOwnedList<TXMLPtL>>& PtLs, bool includeNumLoaded) {
    // The flag opens the rows that carry loaded numbers; callers learn its value from the loads,
    // so they read those first.
    return ReadSection(TXMLSection::xsProductsToLoad, PtLs, includeNumLoaded);
}
bool TOXMLParser::GetLoadedContainers(std::optional<TXMLOwnedList<TXMLLoadedContainer>>& LoadedContainers) {
    return ReadSection(TXMLSection::xsLoadedContainers, LoadedContainers);
}
bool TOXMLParser::GetFixedBoxes(std::optional<TXMLOwnedList<TXMLFixedBox>>& FixedBoxes) {
    return ReadSection(TXMLSection::xsFixedBoxes, FixedBoxes);
}
bool TOXMLParser::GetBlocks(std::optional<TXMLOwnedList<TXMLBlock>>& Blocks) {
    return ReadSection(TXMLSection::xsBlocks, Blocks);
}

bool TOXMLParser::GetBrennExceptions(std::optional<TXMLOwnedList<TXMLBrennTypeException>>& typeExceptions,
                                     std::optional<TXMLOwnedList<TXMLBrennMaterialException>>& materialExceptions,
                                     std::optional<TXMLOwnedList<TXMLBrennRouteException>>& routeExceptions) {
    // The results are kept in variables so that all three readings take place; chaining the calls
    // with || would stop at the first success.
    const bool types = ReadElements(kXMLBrennTypeException, typeExceptions);
    const bool materials = ReadElements(kXMLBrennMaterialException, materialExceptions);
    const bool routes = ReadElements(kXMLBrennRouteException, routeExceptions);
    return types || materials || routes;
}

namespace {

// An element's own text (its text and CDATA children), without surrounding white space.
std::string ElementText(pugi::xml_node element) {
    std::string text;
    // Text inside nested elements is left out: <x>A<y>B</y>C</x> gives "AC". Trimming after the
    // join keeps blanks between the pieces.
    for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) text += c.value();
    return Trim(text);
}

}  // namespace

bool TOXMLParser::GetBrennPlantPallets(std::optional<TXMLOwnedList<TXMLBrennPlantPallet>>& plantPallets) {
    const TNamedElements* records = Named(kXMLBrennRecord);
    // False means that there is no record element at all; if there are records but each lacks a
    // plant, the result is true with an empty list.
    if (records == nullptr) return false;
    TXMLOwnedList<TXMLBrennPlantPallet> list;
    for (size_t r = 0; r < records->pre.size(); ++r) {
        const uint32_t pre = records->pre[r];
        // Restricting the search to the record's own range keeps a neighbouring record's elements
        // out.
        const std::span<const pugi::xml_node> plants = Inside(pre, kXMLBrennPlant);
        if (plants.empty()) {
            // Without a plant the record has no entry of its own; another record's stays as it is.
            GetBufferedLogger()->Log("Brenn plant pallet record " + std::to_string(r + 1) + " has no " +
                                         std::string(kXMLBrennPlant) + " element; skipped",
                                     0, LL_WARNING);
            continue;
        }
        auto entry = std::make_unique<TXMLBrennPlantPallet>();
        entry->plant = ElementText(plants.back());  // the last one counts
        // If a material element occurs repeatedly, the last one stands. An empty one gives "STD",
        // while an absent one leaves the field as the new entry had it.
        for (const TXMLPlantPalletElement& material : XMLPlantPalletElements())
            for (const pugi::xml_node& e : Inside(pre, material.element))
                material.code(*entry) = FirstNonEmpty({ElementText(e), "STD"});
        list.push_back(std::move(entry));
    }
    plantPallets = std::move(list);
    return true;
}

int32_t TOXMLParser::CountItems(TXMLSection section) const {
    const TXMLSectionNames names = XMLSectionNames(section, FGeneration);
    std::span<const pugi::xml_node> items;
    // Counts the elements in the document without building records, so no automatic number is
    // used. The count can exceed the length of the list a getter returns, since that leaves out
    // dropped records.
    return GetItemNodes(names.list, names.item, items) ? static_cast<int32_t>(items.size()) : 0;
}

int32_t TOXMLParser::GetNumLoads() const { return CountItems(TXMLSection::xsLoads); }
int32_t TOXMLParser::GetNumStages() const { return CountItems(TXMLSection::xsStages); }
int32_t TOXMLParser::GetNumLoadedContainers() const { return CountItems(TXMLSection::xsLoadedContainers); }
int32_t TOXMLParser::GetNumFixedBoxes() const { return CountItems(TXMLSection::xsFixedBoxes); }

}  // namespace trv
