#include "formats/job_caps.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <iterator>
#include <unordered_map>

#include "foundation/payload.hpp"
#include "foundation/text.hpp"
#include "model/volatile_data.hpp"

namespace trv {

namespace {

bool EndsWithId(std::string_view name) noexcept {
    return name.size() >= 2 && ToLowerAscii(name[name.size() - 2]) == 'i' && ToLowerAscii(name.back()) == 'd';
}

// Texts the answer copies into every block or loaded container, besides the ids.
constexpr std::string_view kRepeatedTexts[] = {
    "ponumber",     "puserstring1", "puserstring2", "puserstring3", "puserstring4",   "puserstring5",
    "puserstring6", "cuserstring1", "cuserstring2", "cuserstring3", "groupsplitting", "accessorybox",
};

std::size_t Utf8Length(uint32_t cp) noexcept { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

bool IsBlank(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The bytes of an attribute value as the XML reader hands it over: the five entities and
// character references are one character, a line break CR LF one blank. What the reader keeps
// as it stands (an unknown entity) counts as it stands.
std::size_t XmlValueLength(std::string_view v) noexcept {
    std::size_t n = 0;
    for (std::size_t i = 0; i < v.size();) {
        if (v[i] == '\r' && i + 1 < v.size() && v[i + 1] == '\n') {
            n += 1;
            i += 2;
            continue;
        }
        if (v[i] != '&') {
            n += 1;
            i += 1;
            continue;
        }
        const std::size_t semi = v.find(';', i + 1);
        const std::string_view ref = semi == std::string_view::npos || semi - i > 12
                                         ? std::string_view()
                                         : v.substr(i + 1, semi - i - 1);
        std::size_t one = 0;  // bytes of the character the reference stands for; 0: kept as it stands
        if (ref == "lt" || ref == "gt" || ref == "amp" || ref == "apos" || ref == "quot") {
            one = 1;
        } else if (ref.size() >= 2 && ref[0] == '#') {
            const bool hex = ref[1] == 'x';
            const std::string_view digits = ref.substr(hex ? 2 : 1);
            uint32_t cp = 0;
            const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
            if (!digits.empty() && r.ec == std::errc() && r.ptr == digits.data() + digits.size())
                one = Utf8Length(cp);
        }
        if (one == 0) {
            n += 1;
            i += 1;
        } else {
            n += one;
            i = semi + 1;
        }
    }
    return n;
}

// A character XML 1.0 cannot carry, not even as a reference: the controls but tab, line feed and
// carriage return, the surrogates, U+FFFE and U+FFFF.
bool NotXmlChar(uint32_t cp) noexcept {
    return (cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE ||
           cp == 0xFFFF || cp > 0x10FFFF;
}

// The first character of an XML attribute value, raw or a character reference, that XML cannot
// carry (a reference to U+0000 cuts the value where the reader meets it); false when there is none.
bool XmlValueForbids(std::string_view v, uint32_t& found) noexcept {
    for (std::size_t i = 0; i < v.size(); ++i) {
        const auto b = static_cast<unsigned char>(v[i]);
        if (b < 0x20 && NotXmlChar(b)) {
            found = b;
            return true;
        }
        if (b != '&' || i + 2 >= v.size() || v[i + 1] != '#') continue;
        const bool hex = v[i + 2] == 'x';
        const std::size_t from = i + (hex ? 3 : 2);
        const std::size_t semi = v.find(';', from);
        if (semi == std::string_view::npos) continue;
        uint64_t cp = 0;
        const auto r = std::from_chars(v.data() + from, v.data() + semi, cp, hex ? 16 : 10);
        if (semi > from && r.ec != std::errc::invalid_argument && r.ptr == v.data() + semi &&
            (r.ec == std::errc::result_out_of_range || cp > 0x10FFFF || NotXmlChar(static_cast<uint32_t>(cp)))) {
            found = r.ec == std::errc::result_out_of_range || cp > 0x10FFFF ? 0x110000 : static_cast<uint32_t>(cp);
            return true;
        }
    }
    return false;
}

std::string CodePointText(uint32_t cp) {
    char text[16];
    std::snprintf(text, sizeof text, cp > 0x10FFFF ? "beyond U+10FFFF" : "U+%04X", cp);
    return text;
}

std::string ForbiddenCharReason(std::string_view name, uint32_t cp) {
    return std::string(EndsWithId(name) ? "id" : "text") + " holds a character that XML cannot carry (" +
           CodePointText(cp) + "): " + LogExcerpt(name, 100);
}

uint32_t Hex4(std::string_view s, std::size_t at, bool& ok) noexcept {
    uint32_t v = 0;
    ok = at + 4 <= s.size() &&
         std::from_chars(s.data() + at, s.data() + at + 4, v, 16).ptr == s.data() + at + 4;
    return v;
}

// The bytes of a JSON string's content once unescaped; the text itself into out when given.
std::size_t JsonUnescape(std::string_view s, std::string* out) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size();) {
        if (s[i] != '\\' || i + 1 >= s.size()) {
            if (out != nullptr) *out += s[i];
            n += 1;
            i += 1;
            continue;
        }
        if (s[i + 1] != 'u') {
            static constexpr std::string_view from = "\"\\/bfnrt", to = "\"\\/\b\f\n\r\t";
            const std::size_t k = from.find(s[i + 1]);
            if (out != nullptr) *out += k == std::string_view::npos ? s[i + 1] : to[k];
            n += 1;
            i += 2;
            continue;
        }
        bool ok = false;
        uint32_t cp = Hex4(s, i + 2, ok);
        if (!ok) {
            if (out != nullptr) *out += s[i];
            n += 1;
            i += 1;
            continue;
        }
        i += 6;
        // A surrogate pair is one character of four bytes.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 6 <= s.size() && s[i] == '\\' && s[i + 1] == 'u') {
            const uint32_t low = Hex4(s, i + 2, ok);
            if (ok && low >= 0xDC00 && low < 0xE000) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                i += 6;
            }
        }
        if (out != nullptr) AppendUtf8(cp, *out);
        n += Utf8Length(cp);
    }
    return n;
}

// The reason an XML job is refused: a capped value over the cap, or any attribute value holding
// a character XML cannot carry; empty when none is.
std::string XmlTextRefusal(std::string_view t) {
    std::size_t i = 0;
    const auto skipTo = [&](std::string_view end) {
        const std::size_t at = t.find(end, i);
        i = at == std::string_view::npos ? t.size() : at + end.size();
    };
    while (i < t.size()) {
        i = t.find('<', i);
        if (i == std::string_view::npos) break;
        if (t.compare(i, 4, "<!--") == 0) {
            skipTo("-->");
        } else if (t.compare(i, 9, "<![CDATA[") == 0) {
            skipTo("]]>");
        } else if (t.compare(i, 2, "<?") == 0 || t.compare(i, 2, "<!") == 0) {
            skipTo(">");
        } else {
            // A tag: names, "=", and quoted values until its ">".
            ++i;
            std::string_view name;
            while (i < t.size() && t[i] != '>') {
                const char c = t[i];
                if (c == '"' || c == '\'') {
                    const std::size_t close = t.find(c, i + 1);
                    const std::size_t end = close == std::string_view::npos ? t.size() : close;
                    const std::string_view value = t.substr(i + 1, end - (i + 1));
                    // Unescaping only shortens a value: most need no count.
                    if (value.size() > kMaxRepeatedText && IsCappedTextName(name) &&
                        XmlValueLength(value) > kMaxRepeatedText)
                        return OverlongTextReason(name);
                    // The reader would take it (a reference to U+0000 even cutting the value
                    // short), and the answer could not carry it.
                    uint32_t cp = 0;
                    if (XmlValueForbids(value, cp)) return ForbiddenCharReason(name, cp);
                    name = {};
                    i = end + 1;
                } else if (c == '=' || IsBlank(c) || c == '/') {
                    ++i;
                } else {
                    const std::size_t start = i;
                    while (i < t.size() && t[i] != '=' && t[i] != '>' && t[i] != '/' && !IsBlank(t[i]) &&
                           t[i] != '"' && t[i] != '\'')
                        ++i;
                    name = t.substr(start, i - start);
                }
            }
            ++i;
        }
    }
    return {};
}

std::string OverlongJsonText(std::string_view t) {
    std::string decoded;   // a key that holds escapes, unescaped
    std::string_view key;  // the key of the value that follows
    for (std::size_t i = 0; i < t.size();) {
        if (t[i] != '"') {
            if (t[i] == ',' || t[i] == '{' || t[i] == '[') key = {};
            ++i;
            continue;
        }
        // The closing quote: the next one not escaped by an odd run of backslashes.
        std::size_t end = i + 1;
        for (;;) {
            const void* quote = std::memchr(t.data() + end, '"', t.size() - end);
            if (quote == nullptr) {
                end = t.size();
                break;
            }
            end = static_cast<std::size_t>(static_cast<const char*>(quote) - t.data());
            std::size_t run = end;
            while (run > i + 1 && t[run - 1] == '\\') --run;
            if ((end - run) % 2 == 0) break;
            ++end;
        }
        const std::string_view text = t.substr(i + 1, end - (i + 1));
        const bool escaped = text.find('\\') != std::string_view::npos;
        std::size_t next = end + 1;
        while (next < t.size() && IsBlank(t[next])) ++next;
        if (next < t.size() && t[next] == ':') {
            if (escaped) {
                decoded.clear();
                JsonUnescape(text, &decoded);
                key = decoded;
            } else {
                key = text;
            }
            next += 1;
        } else {
            if (text.size() > kMaxRepeatedText && IsCappedTextName(key) &&
                (!escaped || JsonUnescape(text, nullptr) > kMaxRepeatedText))
                return std::string(key);
            key = {};
        }
        i = next;
    }
    return {};
}

}  // namespace

bool IsCappedTextName(std::string_view name) noexcept {
    if (EndsWithId(name)) return true;
    return std::any_of(std::begin(kRepeatedTexts), std::end(kRepeatedTexts),
                       [&](std::string_view n) { return SameText(n, name); });
}

std::string OverlongTextReason(std::string_view name) {
    return std::string(EndsWithId(name) ? "id" : "text") + " longer than " +
           std::to_string(kMaxRepeatedText) + " bytes: " + LogExcerpt(name, 100);
}

std::string OverlongDocumentText(std::string_view document, TPayloadType kind) {
    if (kind == JP_XML) return XmlTextRefusal(document);
    if (kind == JP_JSON || kind == JP_LOCUS) {
        const std::string name = OverlongJsonText(document);
        return name.empty() ? std::string() : OverlongTextReason(name);
    }
    return {};
}

std::string OverlongJobText(const TVolatileData& vd) {
    std::string reason;
    const auto check = [&reason](std::string_view name, const std::string& value) {
        if (!reason.empty()) return;
        if (value.size() > kMaxRepeatedText) {
            reason = OverlongTextReason(name);
            return;
        }
        // Whatever the source, no answer in XML could carry it.
        for (const char ch : value) {
            const auto b = static_cast<unsigned char>(ch);
            if (b < 0x20 && NotXmlChar(b)) {
                reason = ForbiddenCharReason(name, b);
                return;
            }
        }
    };
    if (vd.Solution) {
        const TXMLLoad& l = *vd.Solution;
        check("loadid", l.loadid);
        check("customerid", l.customerid);
        check("groupsplitting", l.groupsplitting);
    }
    for (const auto& s : vd.StageList) {
        if (!s) continue;
        check("loadid", s->loadid);
        check("groupsplitting", s->groupsplitting);
    }
    for (const auto& c : vd.containersToLoadList) {
        if (!c) continue;
        check("loadid", c->loadid);
        check("containerid", c->containerid);
        check("accessorybox", c->accessorybox);
        check("cuserstring1", c->cuserstring1);
        check("cuserstring2", c->cuserstring2);
        check("cuserstring3", c->cuserstring3);
    }
    for (const auto& p : vd.productsToLoadList) {
        if (!p) continue;
        check("loadid", p->loadid);
        check("productid", p->productid);
        check("orderid", p->orderid);
        check("ponumber", p->ponumber);
        check("puserstring1", p->puserstring1);
        check("puserstring2", p->puserstring2);
        check("puserstring3", p->puserstring3);
        check("puserstring4", p->puserstring4);
        check("puserstring5", p->puserstring5);
        check("puserstring6", p->puserstring6);
    }
    for (const auto& [key, f] : vd.fixedBoxList)
        if (f) check("productid", f->productid);
    for (const auto& lc : vd.loadedContainersList) {
        if (!lc) continue;
        check("loadid", lc->loadid);
        check("containerid", lc->containerid);
        check("physicalid", lc->physicalid);
        check("cuserstring1", lc->cuserstring1);
        check("cuserstring2", lc->cuserstring2);
        check("cuserstring3", lc->cuserstring3);
    }
    for (const auto& b : vd.loadedPackagesList) {
        if (!b) continue;
        check("loadid", b->loadid);
        check("orderid", b->orderid);
        check("productid", b->productid);
        check("palletid", b->palletid);
    }
    return reason;
}

namespace {

// What a record of the answer writes besides its texts, at most: its numbers and names, measured
// on both writers' output (XML about 700 bytes a loaded container, 560 a block) with room to spare.
constexpr std::size_t kContainerBytes = 1536;
constexpr std::size_t kBlockBytes = 1024;
constexpr std::size_t kLineBytes = 768;

// The texts of a line that its blocks repeat (its user strings only under some feature codes:
// counted all the same, the estimate is never below the answer).
std::size_t RepeatedLineTexts(const TXMLPtL& p) {
    return p.ponumber.size() + p.puserstring1.size() + p.puserstring2.size() + p.puserstring3.size() +
           p.puserstring4.size() + p.puserstring5.size() + p.puserstring6.size();
}

}  // namespace

std::string AnswerSizeRefusal(const TVolatileData& vd) {
    // A block repeats its line's texts: taken once per line, by its autoid.
    std::unordered_map<int32_t, std::size_t> lineTexts;
    std::size_t bytes = 0;
    for (const auto& p : vd.productsToLoadList) {
        if (!p) continue;
        const std::size_t repeated = RepeatedLineTexts(*p);
        lineTexts.try_emplace(p->autoid, repeated);
        // Echoed, or listed unloaded.
        bytes += kLineBytes + p->loadid.size() + p->productid.size() + p->orderid.size() + p->descr.size() + repeated;
    }
    std::size_t containers = 0;
    for (const auto& lc : vd.loadedContainersList) {
        if (!lc) continue;
        ++containers;
        // The container id twice (as "id" too).
        bytes += kContainerBytes + lc->loadid.size() + 2 * lc->containerid.size() + lc->physicalid.size() +
                 lc->warningcode.size() + lc->cuserstring1.size() + lc->cuserstring2.size() + lc->cuserstring3.size();
    }
    std::size_t blocks = 0;
    for (const auto& b : vd.loadedPackagesList) {
        if (!b) continue;
        ++blocks;
        const auto line = lineTexts.find(b->autoid);
        // The product id twice (as "id" too).
        bytes += kBlockBytes + b->loadid.size() + b->orderid.size() + 2 * b->productid.size() + b->palletid.size() +
                 (line == lineTexts.end() ? 0 : line->second);
    }
    if (bytes <= kMaxAnswerBytes) return {};
    return "the answer would hold " + std::to_string(containers) + " loaded containers and " + std::to_string(blocks) +
           " blocks, about " + std::to_string(bytes >> 20) + " MB, more than the " +
           std::to_string(kMaxAnswerBytes >> 20) + " MB an answer may hold";
}

std::string UnitCountRefusal(const TVolatileData& vd) {
    int64_t units = 0;
    for (const auto& p : vd.productsToLoadList)
        if (p && !p->refused && p->quantity > 0) units += p->quantity;
    if (units <= INT32_MAX) return {};
    return "the quantities of the job's lines sum to " + std::to_string(units) +
           " units, more than the 2147483647 a plan counts";
}

}  // namespace trv
