/*
 * Checks how settings are listed as "name=value" lines and how XML names are translated. A
 * TTRVConfig is built from the path of an ini file, and its lines are compared whole or by name,
 * with secrets masked according to their setting names. The listing is also used to compare two
 * example sites with each other. The remapper works in steps: lines are added first, then the
 * mapping is generated from them, and only then are names looked up.
 */
#include "model/trv_config.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "foundation/text.hpp"
#include "model/xml_remapper.hpp"

namespace trv {
namespace {

const std::string kSettingsFixture = std::string(TRV_TEST_DATA_DIR) + "/settings.ini";

// Compares whole lines, so the name, its spelling and the value all have to agree.
bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The "=" belongs to the search text, so a name that is only the beginning of a longer one does
// not match.
bool HasName(const std::vector<std::string>& lines, const std::string& name) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return StartsText(name + "=", l); });
}

TEST(SettingsListing, DefaultsSortedByName) {
    // No file exists at this path, so the values listed are the program's defaults.
    const TTRVConfig config("/nonexistent/trevalo.ini");
    const auto& lines = config.GetVLE();
    EXPECT_TRUE(HasLine(lines, "Port=10101"));
    EXPECT_TRUE(HasLine(lines, "LogToFile=1"));
    EXPECT_TRUE(HasLine(lines, "OutputFormat=3"));
    EXPECT_TRUE(HasLine(lines, "MSSQLServerPassword="));  // an empty secret stays empty
    // These two names are left out of the listing.
    EXPECT_FALSE(HasName(lines, "customSearchTokens"));
    EXPECT_FALSE(HasName(lines, "LocusEndpoints"));
    EXPECT_EQ(lines.size(), config.GetProperties().ListProperties().size());
    EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end(),
                               [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; }));
    // Case is ignored: "appendCustomOutputFile" comes before "BrennPlantDataFile".
    const auto pos = [&](const std::string& name) {
        return std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return StartsText(name + "=", l); });
    };
    // By plain byte order "B" (66) would come before "a" (97), so this pair tells the two orders
    // apart.
    EXPECT_LT(pos("appendCustomOutputFile"), pos("BrennPlantDataFile"));
}

TEST(SettingsListing, SecretsNeverShowInClearText) {
    const TTRVConfig config(kSettingsFixture);
    const auto& lines = config.GetVLE();
    // The mask has eight asterisks for both secrets, so it does not give their lengths away.
    EXPECT_TRUE(HasLine(lines, "MSSQLServerPassword=********"));
    EXPECT_TRUE(HasLine(lines, "BrennVoicePickClientSecret=********"));
    // The client id is listed openly: masking goes by the setting's name, and an id is not counted
    // as a secret.
    EXPECT_TRUE(HasLine(lines, "BrennVoicePickClientId=client-7"));
    EXPECT_TRUE(HasLine(lines, "MSSQLServerServer=db.local"));
    for (const std::string& line : lines) {
        // Pieces of the secrets are searched for in every line, so one that leaked in part or
        // under another name would be caught too.
        for (const char* secret : {"s3cr", "et pass", "vp-secret", "locus-pw"}) {
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
        }
    }
}

// The pallet site's example draws its pictures as the truck site's does: the program's own defaults
// would leave out the legend, the labels and the top view.
TEST(SettingsListing, ExampleSitesDrawAlike) {
    const std::string examples = std::string(TRV_TEST_DATA_DIR) + "/../../examples/";
    // Keeps the drawing settings and drops the two image folders, which may differ from site to
    // site.
    const auto drawing = [](const std::string& ini) {
        std::vector<std::string> out;
        for (const std::string& line : AllSettingLines(TTRVConfig(ini)))
            if (StartsText("Graphics.", line) && !StartsText("Graphics.ImageFolder=", line) &&
                !StartsText("Graphics.SecondaryImageFolder=", line))
                out.push_back(line);
        return out;
    };
    const std::vector<std::string> truck = drawing(examples + "trevalo.ini");
    // Shows that the first list really holds the drawing settings; two empty lists would also be
    // equal.
    EXPECT_TRUE(HasLine(truck, "Graphics.ShowLegend=1"));
    EXPECT_TRUE(HasLine(truck, "Graphics.ShowIDs=1"));
    EXPECT_EQ(drawing(examples + "trevalo-mpe.ini"), truck);
}

TEST(SettingsListing, SecretNames) {
    struct Case {
        const char* name;
        bool secret;
    };
    // Names with Password, Secret, Token or Key count as secret; a user name or a client id does
    // not.
    for (const Case& c : {Case{"MSSQLServerPassword", true}, Case{"BrennVoicePickClientSecret", true},
                          Case{"LocusToken", true}, Case{"ApiKey", true}, Case{"MSSQLServerUsername", false},
                          Case{"BrennVoicePickClientId", false}, Case{"Port", false}}) {
        EXPECT_EQ(IsSecretSettingName(c.name), c.secret) << c.name;
    }
}

TEST(XMLReMapper, TranslatesNamesFromItsLines) {
    TXMLReMapper mapper;
    // A line maps "element:attribute" or a bare element to a new name, split at the first "=", so
    // "a=b=c" gives "b=c" for "a". A line without "=" adds no mapping, and "product=" maps to an
    // empty name.
    for (const char* line : {"load:loadid=LoadNumber", "container=Truck", "load:loadid=JobNumber", "no separator",
                             "product=", "a=b=c"}) {
        mapper.Add(line);
    }
    // The added lines take effect for the lookups below through this call, so it comes after the
    // last Add.
    mapper.GenerateMappingStructure();
    struct Case {
        const char* element;
        const char* attribute;  // nullptr: the element alone
        const char* result;
    };
    // Lookups respect case, so "Container" stays unchanged, and an attribute without an entry does
    // not borrow its element's new name.
    for (const Case& c : {Case{"load", "loadid", "JobNumber"},    // the later line wins
                          Case{"load", "date", "date"},           // no entry: unchanged
                          Case{"container", "seqno", "seqno"},    // only an element entry exists
                          Case{"container", nullptr, "Truck"}, Case{"Container", nullptr, "Container"},
                          Case{"product", nullptr, ""}, Case{"a", nullptr, "b=c"},
                          Case{"no separator", nullptr, "no separator"}}) {
        const std::string got = c.attribute ? mapper.ReMap(c.element, c.attribute) : mapper.ReMap(c.element);
        EXPECT_EQ(got, c.result) << c.element << ":" << (c.attribute ? c.attribute : "");
    }
}

}  // namespace
}  // namespace trv
