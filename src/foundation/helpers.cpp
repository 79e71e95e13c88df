/*
 * Implements the shared helpers in layers: file-local parsers, a random generator and a status
 * reader sit in the unnamed namespace, and the public functions are built on them. Colour texts
 * pass through NextHashValue, which walks the "#" separated parts by moving a caller-held
 * position, or through HexByte and ValPartial, and are packed into one integer with red lowest.
 * The random generator and the tracing facade are process-wide state, each with its own lock. The
 * remaining routines keep no state between calls apart from one compiled pattern. Bad input mostly
 * yields a default, while integer parsing in colour texts throws and leaves the caller to decide.
 */
#include "foundation/helpers.hpp"

#include <malloc.h>
#include <sys/stat.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <limits>
#include <shared_mutex>
#include <stdexcept>

#include "foundation/format.hpp"
#include "foundation/numbers.hpp"
#include "foundation/pcre_regex.hpp"
#include "foundation/text.hpp"

namespace trv {

namespace {

// Days from 1899-12-30 to 1970-01-01.
constexpr double kUnixEpochDays = 25569.0;

std::string_view FileNamePart(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The text's characters as 16-bit code units, as the original counted them. A byte that is not
// valid UTF-8 counts as one character of its own value.
std::vector<uint16_t> Utf16Units(std::string_view s) {
    std::vector<uint16_t> units;
    units.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        uint32_t cp = b0;
        std::size_t len = 1;
        // The lead byte ranges leave out 0xC0, 0xC1 and everything above 0xF4, which cannot start
        // a valid sequence; such bytes keep len 1 and stand for themselves.
        if (b0 >= 0xC2 && b0 <= 0xDF) len = 2, cp = b0 & 0x1F;
        else if (b0 >= 0xE0 && b0 <= 0xEF) len = 3, cp = b0 & 0x0F;
        else if (b0 >= 0xF0 && b0 <= 0xF4) len = 4, cp = b0 & 0x07;
        bool ok = len == 1 || i + len <= s.size();
        for (std::size_t k = 1; ok && k < len; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (b & 0x3F);
        }
        // Rejects encodings longer than needed, values above U+10FFFF and encoded surrogates, so
        // the surrogate pairs produced below come only from real four-byte characters.
        if (ok && len > 1 && ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
                              (cp >= 0xD800 && cp <= 0xDFFF)))
            ok = false;
        // Only the lead byte is consumed after a failure, so the bytes behind it are decoded
        // afresh on the next round.
        if (!ok) {
            cp = b0;
            len = 1;
        }
        // Characters beyond 16 bits become a surrogate pair: U+1F600 less 0x10000 is 0xF600, which
        // gives 0xD83D and 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            units.push_back(static_cast<uint16_t>(0xD800 + (cp >> 10)));
            units.push_back(static_cast<uint16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            units.push_back(static_cast<uint16_t>(cp));
        }
        i += len;
    }
    return units;
}

int32_t StrToIntOrThrow(std::string_view s) {
    int32_t v = 0;
    if (!TryParseInt32(s, v)) throw std::invalid_argument("'" + std::string(s) + "' is not a valid integer value");
    return v;
}

// The runtime's integer reader: decimal, or hexadecimal after "$"; on a bad character the value
// read so far stands.
int32_t ValPartial(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    if (i < s.size() && s[i] == '$') {
        uint32_t v = 0;
        int digits = 0;
        // Stopping after eight digits keeps the value within 32 bits. "$FFFFFFFF" fills them all
        // and comes out as -1.
        for (++i; i < s.size() && digits < 8; ++i, ++digits) {
            unsigned d = 0;
            const char c = s[i];
            if (c >= '0' && c <= '9') d = unsigned(c - '0');
            else if (c >= 'a' && c <= 'f') d = unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') d = unsigned(c - 'A' + 10);
            else break;
            v = v * 16 + d;
        }
        const auto r = static_cast<int32_t>(v);
        // The negation is done unsigned because negating the smallest int32_t as a signed value
        // would overflow.
        return neg ? static_cast<int32_t>(0u - v) : r;
    }
    int64_t v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        const int64_t next = v * 10 + (s[i] - '0');
        // Checked before the digit is accepted, so an oversized number keeps its leading part:
        // "2147483648" gives 214748364, while "-2147483648" fits and is read whole.
        if (next > int64_t(std::numeric_limits<int32_t>::max()) + (neg ? 1 : 0)) break;
        v = next;
    }
    return static_cast<int32_t>(neg ? -v : v);
}

bool HexByte(std::string_view s, int& out) {
    if (s.size() != 2) return false;
    unsigned v = 0;
    const auto res = std::from_chars(s.data(), s.data() + 2, v, 16);
    // from_chars succeeds on a valid prefix, so the end pointer must be compared too; otherwise
    // "1G" would pass as 1. out is written only on success.
    if (res.ec != std::errc() || res.ptr != s.data() + 2) return false;
    out = int(v);
    return true;
}

// The original runtime's generator, so that a seed gives the same colours it gave there.
struct TRandom {
    std::mutex lock;
    uint32_t seed = 0;
    // Takes no lock itself: the caller must hold lock across the draws that belong together. The
    // seed wraps modulo 2^32, and the result lies from 0 up to but not including 1.
    double Next() {
        seed = seed * 134775813u + 1u;
        return double(seed) * (1.0 / 4294967296.0);
    }
};

TRandom& Random() {
    static TRandom r;
    return r;
}

// A "Key:   1234 kB" line of /proc/self/status, in kB; 0 when absent.
int64_t StatusKb(std::string_view status, std::string_view key) {
    std::size_t at = 0;
    while ((at = status.find(key, at)) != std::string_view::npos) {
        // The key counts only at the start of a line and directly before a colon, so a longer name
        // containing it, or a mention inside another line, is passed over.
        const bool lineStart = at == 0 || status[at - 1] == '\n';
        if (lineStart && at + key.size() < status.size() && status[at + key.size()] == ':') break;
        at += key.size();
    }
    if (at == std::string_view::npos) return 0;
    std::string_view rest = status.substr(at + key.size() + 1);
    rest = TrimView(rest.substr(0, rest.find('\n')));
    if (EndsText("kB", rest)) rest = TrimView(rest.substr(0, rest.size() - 2));
    return StrToInt64Def(rest, 0);
}

}  // namespace

bool ContainsText(std::string_view s, std::string_view sub) {
    return !sub.empty() && FindText(s, sub) != std::string_view::npos;
}

bool ContainsAnyText(std::string_view s, const std::vector<std::string>& subs) {
    for (const std::string& sub : subs) {
        if (ContainsText(s, sub)) return true;
    }
    return false;
}

std::string TextBetween(std::string_view s, std::string_view startMarker, std::string_view endMarker) {
    if (startMarker.empty() || endMarker.empty()) return {};
    const std::size_t from = s.find(startMarker);
    const std::size_t to = s.find(endMarker);
    if (from == std::string_view::npos || to == std::string_view::npos) return {};
    // The end is exclusive and includes the marker: in "xx[ab]y" with "[" and "]", from is 2, to
    // is 5 and end is 6, giving "[ab]".
    const std::size_t end = to + endMarker.size();
    if (end <= from) return {};
    return std::string(s.substr(from, end - from));
}

std::string CompanionFileName(std::string_view path, std::string_view suffix) {
    const std::string_view name = FileNamePart(path);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return std::string(name) + "_" + std::string(suffix);
    const std::string_view ext = name.substr(dot);
    // Cuts at the first place the extension's text occurs, not at the last dot: "a.json.json" with
    // ".lock" becomes "a_json.lock".
    const std::size_t first = name.find(ext);
    return std::string(name.substr(0, first)) + "_" + std::string(ext.substr(1)) + std::string(suffix);
}

bool GetLoadIdFromPayload(std::string_view text, std::string& loadId) {
    // Compiled once, on the first call, and reused after that. Group 1 is lazy, so
    // loadid="L12_3_4" yields L12.
    static const TPcreRegex re("loadid=\"(.*?)_.*?\"", true);
    std::vector<TPcreRegex::TSpan> spans;
    // loadId is left as it was when nothing matches.
    if (!re.Search(text, &spans) || spans.size() < 2 || !spans[1].matched) return false;
    loadId.assign(text.substr(spans[1].start, spans[1].length));
    return true;
}

int64_t CeilValue(double x) { return RoundHalfEven(x + 0.499999999999); }

std::string MemoryUsageText() {
    std::string status;
    // When the file cannot be opened, status stays empty and each StatusKb figure below is 0.
    // VmRSS is printed in kB, but the other StatusKb figures are multiplied by 1024 and so are
    // bytes.
    if (std::ifstream in("/proc/self/status"); in) {
        status.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const struct mallinfo2 mi = mallinfo2();
    // glibc counts no allocated blocks by size class: the heap's chunk count stands in for the
    // medium blocks and the separately mapped blocks are the large ones. Page-table and locked
    // memory stand in for the paged and non-paged pool quotas.
    return "Working Set: " + FormatFixed(double(StatusKb(status, "VmRSS")), 0) +
           "kb / Alloc Medium Count " + std::to_string(mi.ordblks) + " / Alloc Large Count " +
           std::to_string(mi.hblks) + " Peak WS: " + std::to_string(StatusKb(status, "VmHWM") * 1024) +
           " / Paged Pool: " + std::to_string(StatusKb(status, "VmPTE") * 1024) +
           " / Non-Paged Pool: " + std::to_string(StatusKb(status, "VmLck") * 1024);
}

TDateTime FileDateUtc(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return 0.0;
    const double seconds = double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9;
    // Converts seconds to days on the 1899-12-30 scale: noon on 1970-01-01 is 43200 seconds,
    // giving 25569.5.
    return kUnixEpochDays + seconds / 86400.0;
}

std::string WithTrailingBackslash(std::string_view s) {
    std::string r = Trim(s);
    // An empty text stays empty, since adding the delimiter would turn it into the root folder.
    if (!r.empty() && r.back() != '/') r += '/';
    return r;
}

std::string TempDirectory() {
    // With an error code passed in, a missing temporary folder is reported through ec instead of
    // an exception, and "/tmp" is used.
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::temp_directory_path(ec);
    return WithTrailingBackslash(ec ? std::string("/tmp") : p.string());
}

std::string SafeFileName(std::string_view name, std::string_view def) {
    const std::string fallback = def.empty() ? std::string("file") : std::string(def);
    const std::string_view t = TrimView(name);
    if (t.empty() || t.front() == '.' || t.back() == '.') return fallback;
    // Only a backslash or colon cuts off what precedes it; a forward slash is replaced in the
    // loop. "C:\x\y.txt" gives "y.txt", but "a/b.txt" gives "a_b.txt".
    const std::size_t sep = t.find_last_of("\\:");
    const std::string_view part = sep == std::string_view::npos ? t : t.substr(sep + 1);
    std::string r;
    bool inRun = false;
    for (const char c : part) {
        const bool bad = static_cast<unsigned char>(c) < 32 || std::string_view("\\/:\"*?<>|").find(c) != std::string_view::npos;
        if (bad) {
            // A run of bad characters leaves a single underscore: "a<>b" becomes "a_b".
            if (!inRun) r += '_';
            inRun = true;
        } else {
            r += c;
            inRun = false;
        }
    }
    // A name ending in a separator leaves nothing to use.
    if (r.empty()) return fallback;
    // Cut long names (a load id of any length) so that the name and a few characters added by the
    // caller stay below the file systems' 255 bytes; a short extension is kept, and no UTF-8
    // character is split.
    if (r.size() > kSafeFileNameMaxBytes) {
        const std::size_t dot = r.rfind('.');
        // An extension is kept when it has at most 16 bytes including its dot. A 250-byte name
        // ending in ".json" keeps up to 195 bytes of its front plus those 5.
        const std::size_t extLength = dot != std::string::npos && dot > 0 && r.size() - dot <= 16 ? r.size() - dot : 0;
        r = std::string(Utf8LeftBytes(r, kSafeFileNameMaxBytes - extLength)) + r.substr(r.size() - extLength);
    }
    return r;
}

TColour ColourFromName(std::string_view name, std::string_view colourText) {
    if (colourText.find('#') != std::string_view::npos) {
        std::size_t pos = 0;
        int32_t rgb[3];
        for (int32_t& c : rgb) {
            c = NextHashValue(colourText, pos);
            // Clamping stops a component from spilling into its neighbour: unclamped, 300 would
            // add 1 to green and leave 44 in red. "#300#0#7" gives red 255, green 0, blue 7.
            if (c < 0) c = 0;
            if (c > 255) c = 255;
        }
        return rgb[0] + rgb[1] * 256 + rgb[2] * 65536;
    }
    // Each remainder stays below its modulus, so the product with a 16-bit unit is at most 65535 *
    // 1100 and fits an int32_t. For "A" (65) the hashes become 800, 383 and 275, which give red
    // 32, green 208 and blue 192.
    int32_t h1 = 97, h2 = 37, h3 = 113;
    for (const uint16_t c : Utf16Units(name)) {
        h1 = c * h1 % 1101;
        h2 = c * h2 % 1011;
        h3 = c * h3 % 1010;
    }
    return (h1 % 256) + ((h2 + 81) % 256) * 256 + ((h3 + 173) % 256) * 65536;
}

TColour RandomColour(int32_t seed, bool light) {
    TRandom& rnd = Random();
    // Held over the reseeding and all draws, so another thread cannot take numbers out of a seeded
    // sequence.
    std::lock_guard lock(rnd.lock);
    if (seed != -1) rnd.seed = static_cast<uint32_t>(seed);
    for (;;) {
        const auto r = static_cast<int32_t>(RoundHalfEven(rnd.Next() * 255));
        const auto g = static_cast<int32_t>(RoundHalfEven(rnd.Next() * 255));
        const auto b = static_cast<int32_t>(RoundHalfEven(rnd.Next() * 255));
        // A light colour needs all three components high enough; otherwise one component above 100
        // suffices. A rejected triple is followed by the next three numbers, so the outcome for a
        // given seed stays repeatable.
        const bool done = light ? (r > 140 && g > 101 && b >= 128) : (r > 100 || g > 100 || b > 100);
        if (done) return r + g * 256 + b * 65536;
    }
}

int32_t NextHashValue(std::string_view s, std::size_t& pos) {
    // The character at pos is skipped as the separator. For "#10#20#30", starting at pos 0,
    // successive calls return 10, 20 and 30 and leave pos at 3, 6 and 9; a further call returns
    // 127.
    const std::size_t from = pos + 1;
    if (from >= s.size()) {
        pos = s.size();
        return 127;
    }
    std::size_t to = s.find('#', from);
    if (to == std::string_view::npos) to = s.size();
    pos = to;
    if (to == from) return 127;
    return StrToIntOrThrow(s.substr(from, to - from));
}

TColour ColourFromText(std::string_view s) {
    // Drawn before the text is looked at, so each call advances the shared generator even when the
    // text holds a usable colour. Moving this would change the numbers later callers get.
    const TColour random = RandomColour(-1, false);
    if (s.empty()) return random;
    try {
        if (s.find('#') != std::string_view::npos) {
            // Seven characters are read as hex pairs, red first: "#FF8000" gives 255 + 128 * 256 =
            // 33023.
            if (s.size() == 7) {
                int r = 0, g = 0, b = 0;
                if (!HexByte(s.substr(1, 2), r) || !HexByte(s.substr(3, 2), g) || !HexByte(s.substr(5, 2), b))
                    return random;
                return r + g * 256 + b * 65536;
            }
            std::size_t pos = 0;
            // Masking wraps a component where ColourFromName clamps it: 300 becomes 44 here, not
            // 255.
            const int32_t r = NextHashValue(s, pos) & 0xFF;
            const int32_t g = NextHashValue(s, pos) & 0xFF;
            const int32_t b = NextHashValue(s, pos) & 0xFF;
            const TColour c = r + g * 256 + b * 65536;
            return c == 0 ? random : c;
        }
        // Does not throw on a bad character: "12x" gives 12, and text without leading digits gives
        // 0.
        return ValPartial(s);
    } catch (const std::exception&) {
        return random;
    }
}

void AppendBase64(std::string_view bytes, std::string& out) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // The casts through uint8_t matter where char is signed: a byte from 0x80 up would
        // otherwise extend its sign over the other bits.
        const uint32_t v = (uint32_t(uint8_t(bytes[i])) << 16) | (uint32_t(uint8_t(bytes[i + 1])) << 8) |
                           uint32_t(uint8_t(bytes[i + 2]));
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // One or two bytes can remain, and they are padded to a full group of four characters: the
    // single byte "M" (0x4D) gives "TQ==".
    const std::size_t rest = bytes.size() - i;
    if (rest == 0) return;
    uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
    if (rest == 2) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
}

std::string EncodeBase64(std::string_view bytes) {
    if (bytes.empty()) return "A===";
    std::string out;
    // Rounds up to whole groups, which is the exact output size: 4 bytes need 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    AppendBase64(bytes, out);
    return out;
}

void TMyCodeSite::StartBuffering() {
    std::lock_guard lock(FLock);
    cslist.clear();
    Fbuffering = true;
}

void TMyCodeSite::EndBuffering() {
    std::lock_guard lock(FLock);
    // Without a running buffer this changes nothing, so an unpaired call is harmless.
    if (Fbuffering) {
        Fbuffering = false;
        cslist.clear();
    }
}

void TMyCodeSite::PrintBuffer() {
    std::lock_guard lock(FLock);
    // Ends buffering whether or not it was on, and drops the lines without output.
    Fbuffering = false;
    cslist.clear();
}

void TMyCodeSite::SetOnOff(bool go) {
    std::lock_guard lock(FLock);
    // Only stored for useCS to report; the buffering methods do not consult it.
    FuseCS = go;
}

bool TMyCodeSite::buffering() const {
    std::lock_guard lock(FLock);
    return Fbuffering;
}

bool TMyCodeSite::useCS() const {
    std::lock_guard lock(FLock);
    return FuseCS;
}

std::size_t TMyCodeSite::bufferedLines() const {
    std::lock_guard lock(FLock);
    return cslist.size();
}

std::shared_ptr<IMyCodesite> GetMyCodesite() {
    static std::shared_mutex lock;
    static std::shared_ptr<IMyCodesite> instance;
    {
        // Once the instance exists, callers share this lock and do not block each other. The inner
        // scope releases it before the exclusive lock is requested; the same thread must not hold
        // both.
        std::shared_lock read(lock);
        if (instance) return instance;
    }
    std::unique_lock write(lock);
    // Tested again because another thread may have created the instance between the two locks.
    if (!instance) instance = std::make_shared<TMyCodeSite>();
    return instance;
}

}  // namespace trv
