/*
 * Holds the fixed table of feature codes and finds the words of a configured text that match none
 * of them. UnknownFeatureCodes works on a copy of the text in two passes: first it blanks the
 * codes that contain a character such as "&", then it splits what is left into words and looks
 * each up through KnownWord. The order matters, since the split alone would break "D&Q" into "D"
 * and "Q" and report both.
 */
#include "model/feature_codes.hpp"

#include <algorithm>
#include <iterator>

#include "foundation/helpers.hpp"
#include "foundation/text.hpp"

namespace trv {

namespace {

constexpr TFeatureCodeInfo kCodes[] = {
    {"002"},
    {"003"},
    {"005"},
    {"007"},
    {"009"},
    {"013"},
    {"015"},
    {"019"},
    {"020"},
    {"021"},
    {"022"},
    {"023"},
    {"1CperP"},
    {"3XML"},
    {"707"},
    {"ACCESSORYBOX"},
    {"BELKANO"},
    {"BRAMVEL"},
    {"Brenn"},
    {"BrennFeed"},
    {"BrennMasterId", true},
    {"CORRITH"},
    {"Crandivel"},
    {"D&Q"},
    {"D&QNEW"},
    {"DEWNA"},
    {"Diagonal"},
    {"DORVANEMFG"},
    {"DUVEK"},
    {"EmbeddedBlocks"},
    {"FFF"},
    {"FREXO"},
    {"GLINDOR"},
    {"GORVATH"},
    {"Gravimor"},
    {"Hulvane"},
    {"HZV", true},
    {"ImageURLs"},
    {"JZN"},
    {"KETTEROW"},
    {"locus"},
    {"manifest"},
    {"MARNOVI"},
    {"Mirtal"},
    {"MORQUELL"},
    {"MPE"},
    {"NEGCOMB"},
    {"noblocks"},
    {"NUPRI"},
    {"PARTIALLAYERS"},
    {"Pelloran"},
    {"PF"},
    {"Q47"},
    {"Quandrell"},
    {"Rebalance"},
    {"SIMPLECSV"},
    {"SPLITPOS"},
    {"SQLServer"},
    {"TAVRI"},
    {"TCPLEN"},
    {"TEPSO"},
    {"TressunCars"},
    {"TUMRAK"},
    {"USE_MASTERID", true},
    {"USERSTRINGS"},
    {"VOSKELTL", true},
    {"VOSKENONLTL", true},
    {"XML3"},
    {"ZBD"},
    {"Zolt"},
    {"ZOLTUP"},
};

bool KnownWord(std::string_view word) {
    return std::any_of(std::begin(kCodes), std::end(kCodes), [word](const TFeatureCodeInfo& k) {
        // The flagged search runs one way, for the code inside the word: "HZV2" is known through
        // HZV, while "Brenn2" is unknown, as Brenn must match whole.
        return SameText(k.code, word) || (k.withinWords && ContainsText(word, k.code));
    });
}

}  // namespace

// The span views a static array, so it stays valid for the whole run.
std::span<const TFeatureCodeInfo> KnownFeatureCodes() { return kCodes; }

// Explicit ranges keep the locale out; bytes of non-ASCII UTF-8 characters separate words.
bool IsFeatureWordChar(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// pos may be at most text.size(); beyond that, text[pos - 1] would read past the end.
bool IsFeatureWordBoundary(std::string_view text, std::size_t pos) noexcept {
    const bool before = pos > 0 && IsFeatureWordChar(text[pos - 1]);
    const bool after = pos < text.size() && IsFeatureWordChar(text[pos]);
    return before != after;
}

std::vector<std::string> UnknownFeatureCodes(std::string_view text) {
    // The known codes of other characters are blanked out first, where they stand as whole words.
    std::string rest(text);
    for (const TFeatureCodeInfo& k : kCodes) {
        if (std::all_of(k.code.begin(), k.code.end(), IsFeatureWordChar)) continue;
        for (std::size_t at = FindText(rest, k.code); at != std::string::npos;
             at = FindText(rest, k.code, at + 1)) {
            // In "D&QNEW" the code "D&Q" ends between "Q" and "N", which is no boundary, so it
            // stays for its own entry. Spaces of equal length keep later offsets valid.
            if (IsFeatureWordBoundary(rest, at) && IsFeatureWordBoundary(rest, at + k.code.size()))
                std::fill_n(rest.begin() + static_cast<std::ptrdiff_t>(at), k.code.size(), ' ');
        }
    }
    std::vector<std::string> unknown;
    ForEachFeatureWord(rest, [&](std::size_t offset, std::size_t length) {
        const std::string_view word = std::string_view(rest).substr(offset, length);
        // The first spelling met is the one kept.
        if (!KnownWord(word) && std::none_of(unknown.begin(), unknown.end(),
                                             [word](const std::string& u) { return SameText(u, word); }))
            unknown.emplace_back(word);
    });
    return unknown;
}

}  // namespace trv
