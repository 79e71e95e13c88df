// Small routines shared across the server: text tests, file names, colours, a memory line for
// the log, Base64, and the tracing facade whose output is switched off in this build.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace trv {

// Days since 1899-12-30 with the time of day as the fraction; 0 means "no date".
using TDateTime = double;

// 24-bit colour, red in the lowest byte, green in the middle one, blue in the highest.
using TColour = int32_t;

// --- text ---

// sub occurs in s, ignoring ASCII case. An empty sub is never found.
bool ContainsText(std::string_view s, std::string_view sub);
// ContainsText for each entry in order, stopping at the first hit.
bool ContainsAnyText(std::string_view s, const std::vector<std::string>& subs);
// From the first start marker through the end of the first end marker, markers included (both
// searched from the start of s); empty when either is missing or the end marker ends first.
std::string TextBetween(std::string_view s, std::string_view startMarker, std::string_view endMarker);
// The companion of a job file: dir/job.json with ".lock" gives job_json.lock, order with ".done"
// gives order_.done. Never holds a folder.
std::string CompanionFileName(std::string_view path, std::string_view suffix);
// The value attribute of loadid="..." up to its first underscore that a closing quote follows on
// the same line (ASCII case ignored); false when there is none.
bool GetLoadIdFromPayload(std::string_view text, std::string& loadId);

// --- numbers ---

// The smallest integer not below x, where an excess below about 1e-12 is dropped.
int64_t CeilValue(double x);
// The half-tolerance compares of single-precision coordinates. Their tolerance is 0, so they are
// the plain comparisons.
inline bool HalfTolLess(float x, float y) { return x < y; }
inline bool HalfTolGreater(float x, float y) { return x > y; }
inline bool HalfTolLessEqual(float x, float y) { return x <= y; }
inline bool HalfTolGreaterEqual(float x, float y) { return x >= y; }

// --- files and memory ---

// "Working Set: ...kb / Alloc Medium Count ... / Alloc Large Count ... Peak WS: ... / Paged
// Pool: ... / Non-Paged Pool: ..." for the log.
std::string MemoryUsageText();
// The file's last-write time in UTC; 0 when the file does not exist or cannot be read.
TDateTime FileDateUtc(const std::string& path);
// s trimmed of blanks and control characters, with the path delimiter "/" appended unless it is
// empty or ends with one already.
std::string WithTrailingBackslash(std::string_view s);
// The system's folder for temporary files, ending with "/".
std::string TempDirectory();
// A name from outside reduced to a plain file name: no folder, no characters a file name cannot
// hold, never "." or ".." or empty (def, or "file" when def is empty, instead); at most
// kSafeFileNameMaxBytes bytes, cut on a UTF-8 character boundary, a short extension kept.
constexpr std::size_t kSafeFileNameMaxBytes = 200;
std::string SafeFileName(std::string_view name, std::string_view def);

// --- colours ---

// A colour hashed from name, or read from a "#r#g#b" colour text. A component that is no
// integer throws std::invalid_argument.
TColour ColourFromName(std::string_view name, std::string_view colourText);
// A random colour that is not too dark (light: a pale one). A seed other than -1 reseeds the
// process-wide generator first, so the colours repeat.
TColour RandomColour(int32_t seed, bool light);
// The decimal integer between pos + 1 and the next "#" (or the end), leaving pos on that "#";
// 127 when nothing is there. pos counts from 0. Throws std::invalid_argument for other text.
int32_t NextHashValue(std::string_view s, std::size_t& pos);
// "#rrggbb", "#r#g#b" or an integer colour; a random colour for an empty, black or bad text.
TColour ColourFromText(std::string_view s);

// Standard Base64 without line breaks, appended to out; the empty input adds nothing. Whole groups
// of three bytes give text that joins with the next piece's, so a stream can be encoded piece by piece.
void AppendBase64(std::string_view bytes, std::string& out);
// The same as one string, except that the empty input gives "A===" (as the original wrote it).
std::string EncodeBase64(std::string_view bytes);

// --- tracing facade ---

class IMyCodesite {
public:
    virtual ~IMyCodesite() = default;
    virtual void StartBuffering() = 0;
    virtual void EndBuffering() = 0;
    virtual void PrintBuffer() = 0;
    virtual void Pr(std::string_view s) = 0;
    virtual void Pr(std::string_view s, int i) = 0;
    virtual void Pr(std::string_view s, double d) = 0;
    virtual void Pr(std::string_view s, const std::vector<std::string>& args) = 0;
    virtual void AddSeparator(bool doCS) = 0;
    virtual void Disable() = 0;
    virtual void Enable() = 0;
    virtual void ClearLog() = 0;
    virtual void SetOnOff(bool go) = 0;
};

// Tracing is switched off: nothing is ever printed, only the buffering state is kept.
class TMyCodeSite final : public IMyCodesite {
public:
    void StartBuffering() override;
    void EndBuffering() override;
    void PrintBuffer() override;
    void Pr(std::string_view) override {}
    void Pr(std::string_view, int) override {}
    void Pr(std::string_view, double) override {}
    void Pr(std::string_view, const std::vector<std::string>&) override {}
    void AddSeparator(bool) override {}
    void Disable() override {}
    void Enable() override {}
    void ClearLog() override {}
    void SetOnOff(bool go) override;

    bool buffering() const;
    bool useCS() const;
    std::size_t bufferedLines() const;

private:
    mutable std::mutex FLock;
    std::vector<std::string> cslist;
    bool Fbuffering = false;
    bool FuseCS = true;
};

// The one process-wide tracing facade, created on first use.
std::shared_ptr<IMyCodesite> GetMyCodesite();

}  // namespace trv
