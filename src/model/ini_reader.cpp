#include "model/ini_reader.hpp"

#include <ini.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "foundation/format.hpp"
#include "foundation/text.hpp"

namespace trv {

namespace {

// inih cuts lines at a few hundred bytes and names at 50, ends a value at " ;" and joins indented
// lines to the key before them; a Windows INI file knows none of that. So inih classifies the lines
// and follows the sections, while it sees every key line as "k=<line number>": name and value are
// then taken from the raw line.
constexpr std::size_t kMaxSectionName = 49;

struct TFeed {
    std::vector<std::string> lines;  // leading blanks and line ends removed
    std::size_t next = 0;
};

std::string PrepareLine(const std::string& raw, std::size_t index) {
    if (raw.empty() || raw[0] == ';' || raw[0] == '#') return {};
    if (raw[0] == '[') {
        const std::size_t close = raw.find(']');
        if (close == std::string::npos) return {};
        const std::string name = Trim(std::string_view(raw).substr(1, close - 1));
        if (name.size() > kMaxSectionName || name.find('\0') != std::string::npos ||
            name.find(';') != std::string::npos)
            return "[\x01]";  // a section no lookup can name, so its keys land nowhere
        return "[" + name + "]";
    }
    const std::size_t eq = raw.find('=');
    if (eq == std::string::npos || TrimView(std::string_view(raw).substr(0, eq)).empty()) return {};
    return "k=" + std::to_string(index);
}

char* FeedReader(char* str, int num, void* stream) {
    auto* feed = static_cast<TFeed*>(stream);
    if (feed->next >= feed->lines.size()) return nullptr;
    const std::size_t index = feed->next++;
    std::string line = PrepareLine(feed->lines[index], index);
    // Room for the text, the line feed and the terminating zero; inih's buffer holds far more
    // than any prepared line.
    if (num < 3 || line.size() > std::size_t(num) - 2) line.clear();
    std::memcpy(str, line.data(), line.size());
    str[line.size()] = '\n';
    str[line.size() + 1] = '\0';
    return str;
}

struct TCollect {
    const TFeed* feed;
    std::vector<std::string>* sections;
    std::vector<std::string>* names;
    std::vector<std::string>* values;
};

int Collect(void* user, const char* section, const char* name, const char* value) {
    auto* c = static_cast<TCollect*>(user);
    if (section == nullptr || name == nullptr || value == nullptr) return 1;
    std::size_t index = 0;
    const std::string_view v(value);
    const auto res = std::from_chars(v.data(), v.data() + v.size(), index);
    if (res.ec != std::errc() || index >= c->feed->lines.size()) return 1;
    const std::string_view raw = c->feed->lines[index];
    const std::size_t eq = raw.find('=');
    c->sections->emplace_back(section);
    c->names->push_back(Trim(raw.substr(0, eq)));
    c->values->push_back(Trim(raw.substr(eq + 1)));
    return 1;
}

bool IsDecimal(std::string_view s) {
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

TIniReader::TIniReader(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) return;
    std::ostringstream buf;
    buf << in.rdbuf();
    Parse(buf.str());
}

TIniReader TIniReader::FromText(std::string_view text) {
    TIniReader r;
    r.Parse(text);
    return r;
}

void TIniReader::Parse(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    TFeed feed;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos) eol = text.size();
        std::string_view line = text.substr(pos, eol - pos);
        while (!line.empty() && static_cast<unsigned char>(line.front()) <= ' ' && line.front() != '\0')
            line.remove_prefix(1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        feed.lines.emplace_back(line);
        pos = eol + 1;
    }
    std::vector<std::string> sections, names, values;
    TCollect collect{&feed, &sections, &names, &values};
    // Lines inih cannot parse are skipped, as Windows skips them; the error result is not needed.
    (void)ini_parse_stream(&FeedReader, &feed, &Collect, &collect);
    FEntries.clear();
    FFirst.clear();
    FEntries.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The first occurrence wins, as with the Windows profile functions.
        FFirst.try_emplace(IndexKey(sections[i], names[i]), i);
        FEntries.push_back(TEntry{std::move(sections[i]), std::move(names[i]), std::move(values[i])});
    }
}

std::string TIniReader::IndexKey(std::string_view section, std::string_view key) {
    std::string k = LowerCase(section);
    k += '\0';  // no section name holds it
    k += LowerCase(key);
    return k;
}

const TIniReader::TEntry* TIniReader::Find(std::string_view section, std::string_view key) const {
    const auto it = FFirst.find(IndexKey(section, key));
    return it == FFirst.end() ? nullptr : &FEntries[it->second];
}

bool TIniReader::ValueExists(std::string_view section, std::string_view key) const {
    return Find(section, key) != nullptr;
}

std::string TIniReader::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
    const TEntry* e = Find(section, key);
    return e ? e->value : std::string(def);
}

int32_t TIniReader::ReadInteger(std::string_view section, std::string_view key, int32_t def) const {
    const TEntry* e = Find(section, key);
    if (e == nullptr) return def;
    const std::string_view s = e->value;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        // Hexadecimal is read as 32 bits, so 0xFFFFFFFF is -1.
        uint32_t v = 0;
        const auto res = std::from_chars(s.data() + 2, s.data() + s.size(), v, 16);
        if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return def;
        return static_cast<int32_t>(v);
    }
    if (!IsDecimal(s)) return def;
    int32_t v = 0;
    return TryParseInt32(s, v) ? v : def;
}

bool TIniReader::ReadBool(std::string_view section, std::string_view key, bool def) const {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double TIniReader::ReadFloat(std::string_view section, std::string_view key, double def) const {
    const TEntry* e = Find(section, key);
    if (e == nullptr) return def;
    double v = 0.0;
    if (!TryParseDouble(e->value, v) || !std::isfinite(v)) return def;
    return v;
}

std::vector<std::string> TIniReader::ReadSectionValues(std::string_view section) const {
    std::vector<std::string> lines;
    for (const TEntry& e : FEntries) {
        // A repeated key reads with its first value, as every other lookup does.
        if (SameText(e.section, section)) lines.push_back(e.name + "=" + Find(section, e.name)->value);
    }
    return lines;
}

}  // namespace trv
