#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "model/ini_properties.hpp"
#include "model/ini_reader.hpp"

namespace trv {
namespace {

const std::string kFixture = std::string(TRV_TEST_DATA_DIR) + "/settings.ini";

std::map<std::string, std::string> Listed(const TTrevaloIniProperties& p) {
    std::map<std::string, std::string> m;
    for (auto& [name, value] : p.ListProperties()) m[name] = value;
    return m;
}

// A scratch folder of its own per test, removed afterwards.
class TScratch {
public:
    TScratch() {
        FDir = std::filesystem::temp_directory_path() /
               ("trv_settings_" + std::to_string(::getpid()) + "_" + std::to_string(FCounter++));
        std::filesystem::create_directories(FDir);
    }
    ~TScratch() {
        std::error_code ec;
        std::filesystem::remove_all(FDir, ec);
    }
    std::string Write(const std::string& name, const std::string& text) const {
        const std::string path = (FDir / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string Path(const std::string& name) const { return (FDir / name).string(); }
    const std::filesystem::path& Dir() const { return FDir; }

private:
    static inline std::atomic<int> FCounter{0};
    std::filesystem::path FDir;
};

TEST(Settings, DefaultsWithoutAFile) {
    const TTrevaloIniProperties p("/nonexistent/trevalo.ini");
    const std::map<std::string, std::string> expected = {
        {"Delay", "1000"},
        {"InputFolder", "Input/"},
        {"OriginalDataFolder", "Input/"},
        {"OutputFolder", "Output/"},
        {"OutputFormat", "3"},
        {"StaticDataFile", ""},
        {"TempProductTimeout", "30"},
        {"UseFlagFileOnInput", "0"},
        {"FeatureCode", ""},
        {"LogFolder", "Input/"},
        {"LoggingLevel", "15"},
        {"LogToFile", "1"},
        {"LogOptimizer", "0"},
        {"NumberOfThreads", "1"},
        {"UseEventLogging", "0"},
        {"Address", "127.0.0.1"},
        {"Port", "10101"},
        {"RFCCodes", "0"},
        {"createImage", "0"},
        {"diffBoxCountForImage", "0"},
        {"minUtilForImage", "0"},
        {"WebServerEnabled", "0"},
        {"WebServerPort", "10100"},
        {"WebServerRefreshTime", "5"},
        {"appendCustomOutputFile", "0"},
        {"MSSQLServerDatabase", "VexloTRV"},
        {"MSSQLServerPort", "0"},
        {"MSSQLServerPassword", ""},
        {"BrennVoicePickClientSecret", ""},
        {"IniFileName", "/nonexistent/trevalo.ini"},
        {"StaticDataFileDateTime", "0"},
        {"currentFilename", ""},
    };
    const auto listed = Listed(p);
    for (const auto& [name, value] : expected) {
        ASSERT_TRUE(listed.count(name)) << name;
        EXPECT_EQ(listed.at(name), value) << name;
    }
    EXPECT_FALSE(listed.count("customSearchTokens"));
    EXPECT_FALSE(listed.count("LocusEndpoints"));

    const TGraphicsSettings& g = p.graphicsSettings();
    EXPECT_EQ(g.folder, "Output/");
    EXPECT_EQ(g.secondaryFolder, "/");
    EXPECT_EQ(g.width, 640);
    EXPECT_EQ(g.height, 480);
    EXPECT_EQ(g.labelsize, 7);
    EXPECT_EQ(g.format, TGraphicsFormat::jpg);
    EXPECT_FALSE(g.usePDF);
    EXPECT_EQ(g.maxIdLength, 99);
    EXPECT_TRUE(g.ShowRulers);
    EXPECT_TRUE(g.showDefaultView);
    EXPECT_FALSE(g.showTopView);
    EXPECT_DOUBLE_EQ(g.zoomFactor, 0.85);
    EXPECT_EQ(g.idField, "");

    EXPECT_TRUE(p.customSearchTokens().empty());
    ASSERT_EQ(p.LocusEndpoints().size(), 10u);
    for (const char* key : {"VORQ", "TOLK", "PEMR", "4GUL", "ZUBB", "GRYP", "HOBE", "YORL", "GWEQ", "QAJ"}) {
        const TLocusEndpoint* ep = p.FindLocusEndpoint(key);
        ASSERT_NE(ep, nullptr) << key;
        EXPECT_EQ(ep->LoginURL + ep->PayloadURL + ep->Username + ep->Password + ep->Token(), "") << key;
    }
    EXPECT_FALSE(p.HasSecrets());
}

TEST(Settings, FixtureReadsEveryRule) {
    const TTrevaloIniProperties p(kFixture);
    // Property -> expected text, as the listing writes it.
    const std::map<std::string, std::string> expected = {
        {"Delay", "16"},                            // hexadecimal; the repeated key loses
        {"InputFolder", "/srv/in/"},                // delimiter added
        {"OutputFolder", "/srv/out/"},              // not doubled
        {"OriginalDataFolder", "/srv/in/"},         // default: the input folder
        {"OutputFormat", "1"},                      // JSON in capitals, key in capitals
        {"StaticDataFile", "static.xml"},           // section name in lower case
        {"TempProductTimeout", "5"},                // 2 is raised to 5
        {"UseFlagFileOnInput", "1"},                // any integer but 0 is true
        {"UseFlagFileOnOutput", "0"},               // empty value keeps the default
        {"UseFrequency", "0"},                      // the word true keeps the default false
        {"StaticDataHasPrecedence", "1"},           // 0x1
        {"FeatureCode", "MPE, Locus ;009"},         // " ;" is no comment
        {"LogFolder", "/srv/in/"},                  // default: the original-data folder
        {"LoggingLevel", "3"},                      // LoggingLevel wins over Verbosity
        {"LogToFile", "1"},                         // the word true keeps the default true
        {"LogOptimizer", "1"},                      // -1
        {"NumberOfThreads", "1"},                   // abc
        {"OutputSOAPIncludeString", "<?xml version=\"1.0\"?>"},  // indented line is its own key
        {"UseEventLogging", "1"},
        {"Port", "4464"},                           // 70000 kept in 16 bits
        {"Address", "10.0.0.5"},                    // blanks around the value go
        {"createImage", "1"},                       // either image key
        {"diffBoxCountForImage", "3"},
        {"minUtilForImage", "75"},
        {"DoLoadPlanReport", "1"},
        {"DoManifestReport", "0"},
        {"WebServerEnabled", "1"},
        {"WebServerRefreshTime", "5"},
        {"appendCustomOutputFile", "1"},
        {"MSSQLServerServer", "db.local"},
        {"MSSQLServerPort", "1433"},
        {"MSSQLServerPassword", "********"},
        {"BrennVoicePickEndpoint", "https://mule.example/voice"},
        {"BrennVoicePickClientId", "client-7"},
        {"BrennVoicePickClientSecret", "********"},
    };
    const auto listed = Listed(p);
    for (const auto& [name, value] : expected) {
        ASSERT_TRUE(listed.count(name)) << name;
        EXPECT_EQ(listed.at(name), value) << name;
    }

    const TGraphicsSettings& g = p.graphicsSettings();
    EXPECT_EQ(g.format, TGraphicsFormat::jpg);  // BMP in capitals
    EXPECT_FALSE(g.usePDF);
    EXPECT_FALSE(g.greyscale);                  // "== 1" key with 2
    EXPECT_TRUE(g.blackandwhite);
    EXPECT_FALSE(g.ShowRulers);
    EXPECT_TRUE(g.showTopView);
    EXPECT_TRUE(g.showPrismView);
    EXPECT_FALSE(g.showDefaultView);
    EXPECT_FALSE(g.showLeftView);
    EXPECT_DOUBLE_EQ(g.zoomFactor, 1.25);
    EXPECT_EQ(g.idField, "productid");
    EXPECT_EQ(g.maxIdLength, 32);
    EXPECT_EQ(g.width, 640);                    // 800.5 is no integer
    EXPECT_EQ(g.height, -600);
    EXPECT_EQ(g.folder, "/srv/out/");           // default: the output folder
    EXPECT_EQ(g.secondaryFolder, "/");

    EXPECT_EQ(p.customSearchTokens(),
              (std::vector<std::string>{"FileAction=append", "Search1=a;b", "Replace1=c ; d"}));

    const TLocusEndpoint* durb = p.FindLocusEndpoint("4GUL");
    ASSERT_NE(durb, nullptr);
    EXPECT_EQ(durb->LoginURL, "https://durb.example/login?x=1&y=2");
    EXPECT_EQ(durb->Username, "robot");
    EXPECT_EQ(durb->Password, "locus-pw");
    EXPECT_EQ(p.FindLocusEndpoint("DURB"), nullptr);
    const TLocusEndpoint* jepz = p.FindLocusEndpoint("YORL");
    ASSERT_NE(jepz, nullptr);
    EXPECT_EQ(jepz->PayloadURL.rfind("https://jepz.example/api/v2/orders/submit?param0=value0", 0), 0u);
    EXPECT_EQ(jepz->PayloadURL.substr(jepz->PayloadURL.size() - 16), "&param19=value19");
    EXPECT_TRUE(p.HasSecrets());

    // No listed value shows any secret of the file.
    for (const auto& [name, value] : listed) {
        for (const char* secret : {"s3cr", "vp-secret", "locus-pw"})
            EXPECT_EQ(value.find(secret), std::string::npos) << name;
    }
}

struct TRuleCase {
    const char* ini;
    const char* property;
    const char* expected;
};

TEST(Settings, ReadingRules) {
    const TRuleCase cases[] = {
        {"[Options]\nVerbosity=9\n", "LoggingLevel", "15"},
        {"[Options]\nVerbosity=9\nLoggingLevel=3\n", "LoggingLevel", "3"},
        {"[Options]\nVerbosity=7\n", "LoggingLevel", "7"},
        {"[Options]\nLoggingLevel=9\n", "LoggingLevel", "9"},
        {"[Data]\nTempProductTimeout=0\n", "TempProductTimeout", "5"},
        {"[Data]\nTempProductTimeout=-3\n", "TempProductTimeout", "5"},
        {"[Data]\nTempProductTimeout=6\n", "TempProductTimeout", "6"},
        {"[Data]\nOutputFormat=spider\n", "OutputFormat", "5"},
        {"[Data]\nOutputFormat=CustomCSV\n", "OutputFormat", "6"},
        {"[Data]\nOutputFormat=excel\n", "OutputFormat", "3"},
        {"[Data]\nDelay=$10\n", "Delay", "1000"},
        {"[Data]\nDelay=0xFFFFFFFF\n", "Delay", "-1"},
        {"[Data]\nDelay=99999999999\n", "Delay", "1000"},
        {"[Data]\nDelay=+7\n", "Delay", "7"},
        {"[TCP]\nPort=-1\n", "Port", "65535"},
        {"[Data]\nInputFolder=\n", "InputFolder", "/"},
        {"[Data]\nInputFolder=in\n[Options]\n", "LogFolder", "in/"},
        {"[CustomOutput]\nFileAction=APPEND\n", "appendCustomOutputFile", "0"},
        {"[Graphics]\nContainerUtilizationPerc=12.5\n", "minUtilForImage", "0"},
        {"[Graphics]\nCreateLoadImage=1\nCreateLoadImageFromTCP=0\n", "createImage", "1"},
        {"[SQLServer]\nDatabase=\n", "MSSQLServerDatabase", ""},
        {"[Data]\r\nDelay=12\r\n", "Delay", "12"},
        {"[ Data ]\nDelay=12\n", "Delay", "12"},
    };
    TScratch dir;
    for (const TRuleCase& c : cases) {
        const TTrevaloIniProperties p(dir.Write("rule.ini", c.ini));
        EXPECT_EQ(Listed(p).at(c.property), c.expected) << c.ini;
    }

    struct TGraphicsCase {
        const char* ini;
        TGraphicsFormat format;
        bool usePDF;
        double zoom;
    };
    const TGraphicsCase graphics[] = {
        {"[Graphics]\nFormat=pdf\n", TGraphicsFormat::jpg, true, 0.85},
        {"[Graphics]\nFormat=png\n", TGraphicsFormat::jpg, false, 0.85},
        {"[Graphics]\nFormat=bmp\n", TGraphicsFormat::bmp, false, 0.85},
        {"[Graphics]\nFormat=bmp8\nZoomFactor=2\n", TGraphicsFormat::bmp8, false, 2.0},
        {"[Graphics]\nZoomFactor=1,5\n", TGraphicsFormat::jpg, false, 0.85},
        {"[Graphics]\nZoomFactor=nan\n", TGraphicsFormat::jpg, false, 0.85},
    };
    for (const TGraphicsCase& c : graphics) {
        const TTrevaloIniProperties p(dir.Write("graphics.ini", c.ini));
        EXPECT_EQ(p.graphicsSettings().format, c.format) << c.ini;
        EXPECT_EQ(p.graphicsSettings().usePDF, c.usePDF) << c.ini;
        EXPECT_DOUBLE_EQ(p.graphicsSettings().zoomFactor, c.zoom) << c.ini;
    }
}

TEST(IniReader, KeepsWhatWindowsIniFilesKeep) {
    const std::string longValue(1500, 'v');
    const TIniReader ini = TIniReader::FromText(
        "[A]\n"
        "k1=v1 ;not a comment\n"
        "   k2 = v2\n"
        "long=" + longValue + "\n"
        "a:b=colon key\n"
        "no equals sign\n"
        "=no name\n"
        "K1=second\n"
        "[" + std::string(60, 's') + "]\n"
        "k3=lost in an unnamed section\n"
        "[a]\n"
        "k4=same section again\n");
    EXPECT_EQ(ini.ReadString("a", "K1", "?"), "v1 ;not a comment");
    EXPECT_EQ(ini.ReadString("A", "k2", "?"), "v2");
    EXPECT_EQ(ini.ReadString("A", "long", "?"), longValue);
    EXPECT_EQ(ini.ReadString("A", "a:b", "?"), "colon key");
    EXPECT_EQ(ini.ReadString("A", "k3", "?"), "?");
    EXPECT_EQ(ini.ReadString("A", "k4", "?"), "same section again");
    EXPECT_EQ(ini.ReadSectionValues("A"),
              (std::vector<std::string>{"k1=v1 ;not a comment", "k2=v2", "long=" + longValue, "a:b=colon key",
                                        "K1=v1 ;not a comment", "k4=same section again"}));
}

TEST(Settings, RunTimePropertiesAreSafeAcrossThreads) {
    TTrevaloIniProperties p(kFixture);
    TLocusEndpoint* ep = p.FindLocusEndpoint("4GUL");
    ASSERT_NE(ep, nullptr);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            p.SetcurrentFilename("job" + std::to_string(i) + ".xml");
            p.SetcurrentImageName("img" + std::to_string(i));
            p.SetStaticDataFileDateTime(45000.0 + i);
            ep->SetToken("token" + std::to_string(i));
        }
        stop = true;
    });
    std::size_t seen = 0;
    while (!stop) {
        seen += p.currentFilename().size() + p.currentImageName().size() + ep->Token().size();
        EXPECT_GE(p.StaticDataFileDateTime(), 0.0);
        seen += p.ListProperties().size();
    }
    writer.join();
    EXPECT_EQ(p.currentFilename(), "job1999.xml");
    EXPECT_EQ(ep->Token(), "token1999");
    EXPECT_DOUBLE_EQ(p.StaticDataFileDateTime(), 46999.0);
    (void)seen;
}

}  // namespace
}  // namespace trv
