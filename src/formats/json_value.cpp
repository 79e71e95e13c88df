#include "formats/json_value.hpp"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "foundation/text.hpp"

namespace trv {

// Builds the node array from the events of nlohmann's SAX parser, which reads iteratively (no
// recursion however deep the text) and hands over each number's literal text with its value.
class TJsonBuilder {
public:
    using json = nlohmann::json;

    // A number literal past the range of a double: its place among the document's number literals
    // and its own text.
    struct TOverflow {
        std::size_t ordinal;
        std::string literal;
    };

    TJsonBuilder(TJsonDocument& doc, std::vector<TOverflow> overflows) : FDoc(doc), FOverflows(std::move(overflows)) {}

    bool null() { return Add(TJsonKind::jkNull); }
    bool boolean(bool val) { return Add(val ? TJsonKind::jkTrue : TJsonKind::jkFalse); }
    bool number_integer(json::number_integer_t val) { return IntegerLiteral(val); }
    bool number_unsigned(json::number_unsigned_t val) { return IntegerLiteral(val); }
    bool number_float(json::number_float_t val, const json::string_t& s) {
        if (!Add(TJsonKind::jkNumber)) return false;
        TJsonDocument::TNode& n = FDoc.FNodes.back();
        // The literal parsed in an overflowing one's place gets back the text it stands for: the
        // readers refuse that value where they read it, as they refuse "1e400" written as a string.
        if (FNextOverflow < FOverflows.size() && FOverflows[FNextOverflow].ordinal == FNumbers) {
            const std::string& literal = FOverflows[FNextOverflow++].literal;
            n.number = literal.front() == '-' ? -HUGE_VAL : HUGE_VAL;
            SetText(n, literal);
        } else {
            n.number = val;
            SetText(n, s);
        }
        ++FNumbers;
        return true;
    }
    bool string(json::string_t& val) {
        if (!Add(TJsonKind::jkString)) return false;
        SetText(FDoc.FNodes.back(), val);
        return true;
    }
    bool binary(json::binary_t&) { return false; }  // never produced for JSON text
    bool start_object(std::size_t) { return Open(TJsonKind::jkObject); }
    bool key(json::string_t& val) {
        FKeyOff = static_cast<uint32_t>(FDoc.FText.size());
        FKeyLen = static_cast<uint32_t>(val.size());
        FDoc.FText += val;
        return true;
    }
    bool end_object() {
        FOpen.pop_back();
        return true;
    }
    bool start_array(std::size_t) { return Open(TJsonKind::jkArray); }
    bool end_array() {
        FOpen.pop_back();
        return true;
    }
    // The library's message names the line and column where reading stopped.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
        FError = ex.what();
        return false;
    }

    std::string Error() const {
        if (!FError.empty()) return FError;
        if (FTooDeep) return "nesting deeper than " + std::to_string(kJsonMaxDepth) + " levels";
        return "text too large";
    }

private:
    template <class I>
    bool IntegerLiteral(I val) {
        ++FNumbers;
        if (!Add(TJsonKind::jkNumber)) return false;
        TJsonDocument::TNode& n = FDoc.FNodes.back();
        n.number = static_cast<double>(val);
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, val);
        SetText(n, std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
        return true;
    }

    void SetText(TJsonDocument::TNode& n, std::string_view s) {
        n.textOff = static_cast<uint32_t>(FDoc.FText.size());
        n.textLen = static_cast<uint32_t>(s.size());
        FDoc.FText += s;
    }

    bool Open(TJsonKind kind) {
        if (FOpen.size() >= static_cast<std::size_t>(kJsonMaxDepth)) {
            FTooDeep = true;
            return false;
        }
        if (!Add(kind)) return false;
        FOpen.push_back(static_cast<uint32_t>(FDoc.FNodes.size() - 1));
        return true;
    }

    bool Add(TJsonKind kind) {
        // Offsets are 32 bits: a text of 4 GB or more is refused rather than wrapped.
        if (FDoc.FNodes.size() >= std::numeric_limits<uint32_t>::max() ||
            FDoc.FText.size() >= std::numeric_limits<uint32_t>::max() / 2)
            return false;
        const auto index = static_cast<uint32_t>(FDoc.FNodes.size());
        TJsonDocument::TNode& n = FDoc.FNodes.emplace_back();
        n.kind = kind;
        if (!FOpen.empty()) {
            const uint32_t parent = FOpen.back();
            TJsonDocument::TNode& p = FDoc.FNodes[parent];
            n.parent = parent;
            if (p.kind == TJsonKind::jkObject) {
                n.keyOff = FKeyOff;
                n.keyLen = FKeyLen;
            }
            if (p.lastChild == TJsonDocument::kNone)
                p.firstChild = index;
            else
                FDoc.FNodes[p.lastChild].next = index;
            p.lastChild = index;
            ++p.count;
        }
        return true;
    }

    TJsonDocument& FDoc;
    std::vector<uint32_t> FOpen;  // the arrays and objects not yet closed, innermost last
    uint32_t FKeyOff = 0;         // the key of the member that comes next
    uint32_t FKeyLen = 0;
    bool FTooDeep = false;
    std::string FError;
    std::vector<TOverflow> FOverflows;  // in document order
    std::size_t FNextOverflow = 0;
    std::size_t FNumbers = 0;  // number literals read so far
};

namespace {

bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// Whether a number literal lies past the range of a double (1e400, or 400 digits). Only such a
// literal can: it has an exponent or more digits than a double's range.
bool OverflowingLiteral(std::string_view literal) {
    if (literal.size() < 300 && literal.find_first_of("eE") == std::string_view::npos) return false;
    // Most such literals are in range; only one out of range (either way) is looked at closer.
    double inRange = 0;
    if (std::from_chars(literal.data(), literal.data() + literal.size(), inRange).ec != std::errc::result_out_of_range)
        return false;
    const std::string text(literal);
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && errno == ERANGE && std::isinf(v);
}

}  // namespace

std::unique_ptr<TJsonDocument> TJsonDocument::Parse(std::string_view text, std::string* error) {
    std::unique_ptr<TJsonDocument> doc(new TJsonDocument());
    // Every value but the root follows a "[", ":" or ","; counting them bounds the nodes, so
    // the array is never copied while it grows. Texts never outgrow the document's text.
    // The same pass finds number literals past a double's range: the library ends the whole parse
    // at one ("number overflow"), where a reader refuses only the value. Each is parsed as a
    // literal of its length in range ("1e000") and keeps its own text in the document.
    size_t bound = 1;
    bool inString = false;
    std::size_t numbers = 0;
    std::vector<TJsonBuilder::TOverflow> overflows;
    std::string patched;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '-' || IsDigit(c)) {
            std::size_t end = i + 1;
            while (end < text.size() && (IsDigit(text[end]) || text[end] == '.' || text[end] == 'e' ||
                                         text[end] == 'E' || text[end] == '+' || text[end] == '-'))
                ++end;
            const std::string_view literal = text.substr(i, end - i);
            if (OverflowingLiteral(literal)) {
                if (patched.empty()) patched.assign(text);
                const std::size_t lead = literal.front() == '-' ? 1 : 0;
                patched.replace(i + lead, literal.size() - lead, "1e" + std::string(literal.size() - lead - 2, '0'));
                overflows.push_back({numbers, std::string(literal)});
            }
            ++numbers;
            i = end - 1;
        } else {
            bound += (c == ',') | (c == ':') | (c == '[');
        }
    }
    doc->FNodes.reserve(bound);
    doc->FText.reserve(text.size());
    const std::string_view parsed = overflows.empty() ? text : std::string_view(patched);
    TJsonBuilder builder(*doc, std::move(overflows));
    bool ok = false;
    try {
        ok = nlohmann::json::sax_parse(parsed.begin(), parsed.end(), &builder, nlohmann::json::input_format_t::json,
                                       /*strict=*/true, /*ignore_comments=*/false);
    } catch (const std::exception& e) {
        // Only a failure of memory can come here; the parser reports text faults as events.
        if (error != nullptr) *error = e.what();
        return nullptr;
    }
    if (!ok || doc->FNodes.empty()) {
        if (error != nullptr) *error = builder.Error();
        return nullptr;
    }
    return doc;
}

void TJsonDocument::Remove(TJsonValue child) {
    if (child.FDoc != this || child.FIndex == kNone) return;
    TNode& c = FNodes[child.FIndex];
    TNode& p = FNodes[c.parent];
    uint32_t prev = kNone;
    for (uint32_t i = p.firstChild; i != kNone; prev = i, i = FNodes[i].next) {
        if (i != child.FIndex) continue;
        if (prev == kNone)
            p.firstChild = c.next;
        else
            FNodes[prev].next = c.next;
        if (p.lastChild == i) p.lastChild = prev;
        --p.count;
        c.next = kNone;
        return;
    }
}

// ---- TJsonValue -----------------------------------------------------------------------------

std::string_view TJsonValue::Text() const noexcept {
    const auto& n = FDoc->FNodes[FIndex];
    if (n.kind != TJsonKind::jkString && n.kind != TJsonKind::jkNumber) return {};
    return std::string_view(FDoc->FText).substr(n.textOff, n.textLen);
}

double TJsonValue::Number() const noexcept {
    const auto& n = FDoc->FNodes[FIndex];
    return n.kind == TJsonKind::jkNumber ? n.number : 0.0;
}

std::string_view TJsonValue::Key() const noexcept {
    const auto& n = FDoc->FNodes[FIndex];
    return std::string_view(FDoc->FText).substr(n.keyOff, n.keyLen);
}

TJsonValue TJsonValue::FirstChild() const noexcept {
    const uint32_t c = FDoc->FNodes[FIndex].firstChild;
    return c == TJsonDocument::kNone ? TJsonValue() : TJsonValue(FDoc, c);
}

TJsonValue TJsonValue::NextSibling() const noexcept {
    const uint32_t s = FDoc->FNodes[FIndex].next;
    return s == TJsonDocument::kNone ? TJsonValue() : TJsonValue(FDoc, s);
}

std::size_t TJsonValue::Size() const noexcept { return FDoc->FNodes[FIndex].count; }

TJsonValue TJsonValue::Member(std::string_view key) const noexcept {
    if (!IsObject()) return {};
    const auto& nodes = FDoc->FNodes;
    const std::string_view text(FDoc->FText);
    for (uint32_t i = nodes[FIndex].firstChild; i != TJsonDocument::kNone; i = nodes[i].next)
        if (nodes[i].keyLen == key.size() && text.substr(nodes[i].keyOff, nodes[i].keyLen) == key)
            return TJsonValue(FDoc, i);
    return {};
}

namespace {

std::string_view KindName(const TJsonValue& v) {
    if (!v) return "nothing";
    switch (v.Kind()) {
        case TJsonKind::jkNull: return "null";
        case TJsonKind::jkFalse:
        case TJsonKind::jkTrue: return "boolean";
        case TJsonKind::jkNumber: return "number";
        case TJsonKind::jkString: return "string";
        case TJsonKind::jkArray: return "array";
        case TJsonKind::jkObject: return "object";
    }
    return "value";
}

[[noreturn]] void TypeError(std::string_view need, const TJsonValue& v, std::string_view what) {
    throw EJsonTypeError(std::string(what) + ": " + std::string(need) + " expected, " + std::string(KindName(v)) +
                         " found");
}

}  // namespace

const TJsonValue& TJsonValue::CheckObject(std::string_view what) const {
    if (!IsObject()) TypeError("object", *this, what);
    return *this;
}

const TJsonValue& TJsonValue::CheckArray(std::string_view what) const {
    if (!IsArray()) TypeError("array", *this, what);
    return *this;
}

std::string TJsonValue::Dump() const {
    std::string out;
    AppendDump(out);
    return out;
}

void TJsonValue::AppendDump(std::string& out) const {
    if (FDoc == nullptr) return;
    const auto& nodes = FDoc->FNodes;
    const std::string_view text(FDoc->FText);
    const auto close = [&](uint32_t i) { out += nodes[i].kind == TJsonKind::jkObject ? '}' : ']'; };
    // Walks down by first child, across by next sibling and up by parent: no stack.
    uint32_t cur = FIndex;
    for (;;) {
        const auto& n = nodes[cur];
        if (cur != FIndex && nodes[n.parent].kind == TJsonKind::jkObject) {
            out += '"';
            AppendJsonEscaped(text.substr(n.keyOff, n.keyLen), out);
            out += "\":";
        }
        switch (n.kind) {
            case TJsonKind::jkNull: out += "null"; break;
            case TJsonKind::jkFalse: out += "false"; break;
            case TJsonKind::jkTrue: out += "true"; break;
            case TJsonKind::jkNumber: out += text.substr(n.textOff, n.textLen); break;
            case TJsonKind::jkString:
                out += '"';
                AppendJsonEscaped(text.substr(n.textOff, n.textLen), out);
                out += '"';
                break;
            case TJsonKind::jkArray: out += '['; break;
            case TJsonKind::jkObject: out += '{'; break;
        }
        const bool container = n.kind == TJsonKind::jkArray || n.kind == TJsonKind::jkObject;
        if (container && n.firstChild != TJsonDocument::kNone) {
            cur = n.firstChild;
            continue;
        }
        if (container) close(cur);
        for (;;) {
            if (cur == FIndex) return;
            if (nodes[cur].next != TJsonDocument::kNone) {
                out += ',';
                cur = nodes[cur].next;
                break;
            }
            cur = nodes[cur].parent;
            close(cur);
        }
    }
}

}  // namespace trv
