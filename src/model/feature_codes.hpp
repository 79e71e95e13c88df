// The feature codes this server knows: every code that some part of it tests, in one list, so
// that the configured codes can be checked at the start. The codes are tested by name where they
// act (IStaticData::IsFeatureCode and a few plain text tests); a test of the sources holds this
// list to exactly the codes they test.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trv {

struct TFeatureCodeInfo {
    std::string_view code;     // as it is tested; ASCII case is ignored
    bool withinWords = false;  // also tested inside a longer word (a plain text search)
};

std::span<const TFeatureCodeInfo> KnownFeatureCodes();

// A character of a code's words: an ASCII letter, digit or underscore.
bool IsFeatureWordChar(char c) noexcept;
// A whole-word boundary lies at pos when exactly one of the characters either side is a word
// character; the ends of the text count as others.
bool IsFeatureWordBoundary(std::string_view text, std::size_t pos) noexcept;
// Calls word(offset, length) for each word of the text (a longest run of word characters), in order.
template <class F>
void ForEachFeatureWord(std::string_view text, F&& word) {
    for (std::size_t i = 0; i < text.size();) {
        if (!IsFeatureWordChar(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && IsFeatureWordChar(text[end])) ++end;
        word(i, end - i);
        i = end;
    }
}

// The codes of a feature-code text that switch nothing here, each once (case ignored) in the
// order given, as written. Codes are the text's words (runs of letters, digits and underscores);
// a known code of other characters ("D&Q") counts where it stands as a whole word.
std::vector<std::string> UnknownFeatureCodes(std::string_view text);

}  // namespace trv
