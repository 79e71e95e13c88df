// The one list of the feature codes the server knows, held to the codes its sources test, and the
// codes of a settings text that it does not know.
#include "model/feature_codes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/text.hpp"

namespace trv {
namespace {

std::string ReadSource(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The text between the parenthesis that opens at open and the one that closes it.
std::string_view Arguments(std::string_view text, std::size_t open) {
    int depth = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
        if (text[i] == '(') ++depth;
        if (text[i] == ')' && --depth == 0) return text.substr(open + 1, i - open - 1);
    }
    return {};
}

std::vector<std::string> StringLiterals(std::string_view args) {
    std::vector<std::string> found;
    for (std::size_t at = args.find('"'); at != std::string_view::npos; at = args.find('"', at + 1)) {
        const std::size_t end = args.find('"', at + 1);
        if (end == std::string_view::npos) break;
        found.emplace_back(args.substr(at + 1, end - at - 1));
        at = end;
    }
    return found;
}

std::string Lower(std::string_view s) { return LowerCase(s); }

// Every test of a code in the sources: the store's whole-word test (and the stage preparation's
// shorthand for it), the settings dump's own whole-word test and the engines' plain text tests of
// the code string. A call that names no code is one that passes a code on; only the shorthand may.
TEST(FeatureCodes, TheListHoldsExactlyTheCodesTheSourcesTest) {
    struct TForm {
        std::string call;    // up to its opening parenthesis
        bool withinWords;    // a plain text search
        std::string onlyIn;  // the form counts in this file only; "" everywhere
    };
    const TForm forms[] = {
        {"IsFeatureCode(", false, ""},
        {"HasFeatureWord(", false, ""},
        {"ContainsText(FeatureCode,", true, ""},
        {"ContainsAnyText(FeatureCode,", true, ""},
        {" is(", false, "src/formats/stage_preparation_features.cpp"},
    };
    const std::filesystem::path root = TRV_SOURCE_DIR;
    std::map<std::string, bool> tested;  // code in lower case -> tested within words somewhere
    std::vector<std::string> passedOn;   // file: calls that name no code
    std::size_t calls = 0;
    for (const char* folder : {"src", "app"}) {
        for (const auto& e : std::filesystem::recursive_directory_iterator(root / folder)) {
            const std::string ext = e.path().extension().string();
            if (!e.is_regular_file() || (ext != ".cpp" && ext != ".hpp")) continue;
            const std::string rel = std::filesystem::relative(e.path(), root).generic_string();
            // The store's own tests and the list itself.
            if (rel.starts_with("src/model/static_data.") || rel.starts_with("src/model/feature_codes."))
                continue;
            const std::string text = ReadSource(e.path());
            for (const TForm& f : forms) {
                if (!f.onlyIn.empty() && rel != f.onlyIn) continue;
                for (std::size_t at = text.find(f.call); at != std::string::npos;
                     at = text.find(f.call, at + 1)) {
                    // A declaration or definition of the test itself.
                    if (at >= 5 && text.compare(at - 5, 5, "bool ") == 0) continue;
                    const std::size_t open = text.find('(', at);
                    const std::vector<std::string> codes = StringLiterals(Arguments(text, open));
                    ++calls;
                    if (codes.empty()) passedOn.push_back(rel);
                    for (const std::string& c : codes) {
                        bool& within = tested.try_emplace(Lower(c), false).first->second;
                        within = within || f.withinWords;
                    }
                }
            }
        }
    }
    ASSERT_GT(calls, 100u) << "the sources were not found under " << root;
    EXPECT_EQ(passedOn, std::vector<std::string>{"src/formats/stage_preparation_features.cpp"});

    std::map<std::string, bool> listed;
    for (const TFeatureCodeInfo& k : KnownFeatureCodes())
        EXPECT_TRUE(listed.emplace(Lower(k.code), k.withinWords).second) << k.code << " is listed twice";
    for (const auto& [code, within] : tested) {
        const auto it = listed.find(code);
        if (it == listed.end()) {
            ADD_FAILURE() << code << " is tested in the sources but not in the list of known codes";
            continue;
        }
        EXPECT_EQ(it->second, within)
            << code << ": listed as tested within words or not, as the sources test it";
    }
    for (const auto& [code, within] : listed)
        EXPECT_TRUE(tested.count(code)) << code << " is listed, but no source tests it";
}

TEST(FeatureCodes, TheCodesNoPartTestsAreNamedOnceAsWritten) {
    struct TCase {
        const char* text;
        std::vector<std::string> unknown;
    };
    const TCase cases[] = {
        {"", {}},
        {"022 NOSUCHCODE", {"NOSUCHCODE"}},
        {"mpe, SimpleCSV;023", {}},
        // Codes of other characters stand as whole words; the rest of such a word is its own.
        {"D&Q D&QNEW", {}},
        {"D&QX", {"D", "QX"}},
        // Tested inside longer words by the engines, so known there.
        {"VOSKELTL_2 xHZVx", {}},
        {"MPE2 mpe2 Brenn BrennX", {"MPE2", "BrennX"}},
    };
    for (const TCase& c : cases) EXPECT_EQ(UnknownFeatureCodes(c.text), c.unknown) << c.text;
}

}  // namespace
}  // namespace trv
