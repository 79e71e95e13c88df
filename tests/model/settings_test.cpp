#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "foundation/buffered_logger.hpp"
#include "model/ini_properties.hpp"
#include "model/ini_reader.hpp"
#include "model/io.hpp"
#include "model/io_fixture.hpp"
#include "model/xml_remapper.hpp"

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
        {"ControlHosts", "127.0.0.1,::1"},
        {"LogHosts", ""},
        {"UpdateHosts", ""},
        {"MaxQueuedPerPeer", "32"},
        {"MaxConnections", "256"},
        {"LineTimeout", "300"},
        {"SendTimeout", "300"},
        {"UnfetchedJobHours", "24"},
        {"StopGrace", "30"},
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
        {"Port", "10101"},                          // 70000 is no port: the default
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
    EXPECT_EQ(g.height, 1);                     // -600 is no image height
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
        {"[SQLServer]\nPort=0xFFFFFFFF\n", "MSSQLServerPort", "0"},
        {"[Data]\nDelay=99999999999\n", "Delay", "1000"},
        {"[Data]\nDelay=+7\n", "Delay", "7"},
        {"[TCP]\nPort=-1\n", "Port", "10101"},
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
        test::TLogCapture capture;
        const TTrevaloIniProperties p(dir.Write("graphics.ini", c.ini));
        // A word that is no format is said to be written as jpg.
        const std::vector<TLogMessage> logged = capture.Drain();
        const bool warned = std::any_of(logged.begin(), logged.end(), [](const TLogMessage& m) {
            return m.msg == "WARNING: setting [Graphics] Format=png is not a picture format of this server (jpg, bmp, "
                            "bmp8, pdf): pictures are written as jpg";
        });
        EXPECT_EQ(warned, std::string(c.ini).find("png") != std::string::npos) << c.ini;
        EXPECT_EQ(p.graphicsSettings().format, c.format) << c.ini;
        EXPECT_EQ(p.graphicsSettings().usePDF, c.usePDF) << c.ini;
        EXPECT_DOUBLE_EQ(p.graphicsSettings().zoomFactor, c.zoom) << c.ini;
    }

    // View: the views named are drawn; a word naming none is said, and a setting naming no view
    // at all says that no picture is drawn.
    struct TViewCase {
        const char* view;
        const char* warning;  // nullptr: none
        bool drawsDefault;
        bool drawsTop;
    };
    const TViewCase views[] = {
        {"DEFAULT,TOP", nullptr, true, true},
        {"top; left", nullptr, false, true},
        {"TOPVIEW", nullptr, false, true},
        {"DEFAULT,SIDE,Front", "View=DEFAULT,SIDE,FRONT: SIDE, FRONT is no view of this server", true, false},
        {"SIDE", "View=SIDE names no view of this server", false, false},
        {"", "View= names no view of this server", false, false},
    };
    for (const TViewCase& c : views) {
        test::TLogCapture capture;
        const TTrevaloIniProperties p(dir.Write("view.ini", std::string("[Graphics]\nView=") + c.view + "\n"));
        std::string said;
        for (const TLogMessage& m : capture.Drain())
            if (m.msg.find("[Graphics] View=") != std::string::npos) said += m.msg;
        if (c.warning == nullptr)
            EXPECT_EQ(said, "") << c.view;
        else
            EXPECT_NE(said.find(std::string("WARNING: setting [Graphics] ") + c.warning), std::string::npos) << said;
        EXPECT_EQ(p.graphicsSettings().showDefaultView, c.drawsDefault) << c.view;
        EXPECT_EQ(p.graphicsSettings().showTopView, c.drawsTop) << c.view;
    }
}

// A feature code no part of the server tests is named at the start, with the setting; the codes
// stay as given (a settings file may carry codes of other sites).
TEST(Settings, UnknownFeatureCodesAreNamedAtTheStart) {
    TScratch dir;
    struct TCase {
        const char* codes;
        const char* warning;  // nullptr: none
    };
    const TCase cases[] = {
        {"022 NOSUCHCODE",
         "WARNING: setting [Options] FeatureCode=022 NOSUCHCODE: NOSUCHCODE is no feature code of this server: it "
         "switches nothing"},
        {"MPE,nosuch D&Q other",
         "WARNING: setting [Options] FeatureCode=MPE,nosuch D&Q other: nosuch, other are no feature codes of this "
         "server: they switch nothing"},
        {"mpe SIMPLECSV 023 D&QNEW", nullptr},
    };
    for (const TCase& c : cases) {
        test::TLogCapture capture;
        const TTrevaloIniProperties p(dir.Write("codes.ini", std::string("[Options]\nFeatureCode=") + c.codes + "\n"));
        std::vector<std::string> said;
        for (const TLogMessage& m : capture.Drain())
            if (m.msg.find("FeatureCode=") != std::string::npos) said.push_back(m.msg);
        if (c.warning == nullptr)
            EXPECT_TRUE(said.empty()) << said.front();
        else
            EXPECT_EQ(said, std::vector<std::string>{c.warning});
        EXPECT_EQ(p.FeatureCode(), c.codes);
    }
}

// An empty folder setting is the folder's default, never the root folder: each default follows
// the folder it comes from, and a note says so.
TEST(Settings, EmptyFolderSettingsMeanTheirDefaults) {
    using TGet = std::string (*)(const TTrevaloIniProperties&);
    const TGet input = [](const TTrevaloIniProperties& p) { return p.InputFolder(); };
    const TGet original = [](const TTrevaloIniProperties& p) { return p.OriginalDataFolder(); };
    const TGet output = [](const TTrevaloIniProperties& p) { return p.OutputFolder(); };
    const TGet logs = [](const TTrevaloIniProperties& p) { return p.LogFolder(); };
    const TGet images = [](const TTrevaloIniProperties& p) { return p.graphicsSettings().folder; };
    const TGet secondary = [](const TTrevaloIniProperties& p) { return p.graphicsSettings().secondaryFolder; };
    struct TCase {
        const char* ini;
        TGet get;
        const char* expected;
        const char* note;  // the information line, null: none
    };
    const TCase cases[] = {
        {"[Data]\nInputFolder=\n", input, "Input/", "Setting [Data] InputFolder is empty: the default Input/ is used"},
        {"[Data]\nInputFolder=  \n", input, "Input/", "Setting [Data] InputFolder is empty"},
        {"[Data]\nInputFolder=\n", original, "Input/", nullptr},
        {"[Data]\nInputFolder=/srv/in\nOriginalDataFolder=\n", original, "/srv/in/",
         "Setting [Data] OriginalDataFolder is empty: the default /srv/in/ is used"},
        {"[Data]\nOutputFolder=\n", output, "Output/", "Setting [Data] OutputFolder is empty"},
        {"[Data]\nOriginalDataFolder=/srv/done\n[Options]\nLogFolder=\n", logs, "/srv/done/",
         "Setting [Options] LogFolder is empty: the default /srv/done/ is used"},
        {"[Data]\nOutputFolder=/srv/out\n[Graphics]\nImageFolder=\n", images, "/srv/out/",
         "Setting [Graphics] ImageFolder is empty: the default /srv/out/ is used"},
        {"[Data]\nOutputFolder=\n[Graphics]\nImageFolder=\n", images, "Output/", "Setting [Data] OutputFolder"},
        {"[Graphics]\nSecondaryImageFolder=\n", secondary, "/", nullptr},  // "/": no secondary folder
        {"[Graphics]\nImageFolder=/\n", images, "/", nullptr},              // the root when asked for by name
    };
    TScratch dir;
    for (const TCase& c : cases) {
        test::TLogCapture capture;
        const TTrevaloIniProperties p(dir.Write("folders.ini", c.ini));
        EXPECT_EQ(c.get(p), c.expected) << c.ini;
        const std::vector<TLogMessage> logged = capture.Drain();
        if (c.note == nullptr) continue;
        ASSERT_FALSE(logged.empty()) << c.ini;
        EXPECT_EQ(logged[0].msg.rfind(c.note, 0), 0u) << logged[0].msg;
        EXPECT_EQ(logged[0].level, LL_INFO);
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


using test::TLogCapture;

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A numeric setting that is no number of its kind or lies outside its range is named with its value
// (the start refuses such a file); absent and empty keys, hexadecimal and the range's ends are fine.
TEST(Settings, NumbersThatAreNotOfTheirKindOrOutOfRangeAreNamed) {
    struct TCase {
        const char* ini;
        const char* problem;  // null: none
    };
    const TCase cases[] = {
        {"[TCP]\nPort=99999\n", "TCP.Port=99999 is not a port from 1 to 65535"},
        {"[TCP]\nPort=-1\n", "TCP.Port=-1 is not a port from 1 to 65535"},
        {"[TCP]\nPort=65536\n", "TCP.Port=65536 is not a port from 1 to 65535"},
        {"[TCP]\nPort=abc\n", "TCP.Port=abc is not a port from 1 to 65535"},
        {"[TCP]\nPort=0\n", "TCP.Port=0 is not a port from 1 to 65535"},
        {"[TCP]\nPort=65535\n", nullptr},
        {"[TCP]\nPort=0x2775\n", nullptr},
        {"[TCP]\nPort=\n", nullptr},
        {"[WebServer]\nPort=10100x\n", "WebServer.Port=10100x is not a port from 1 to 65535"},
        {"[WebServer]\nRefresh=-1\n", "WebServer.Refresh=-1 is not a whole number from 0 to 86400"},
        {"[SQLServer]\nPort=70000\n", "SQLServer.Port=70000 is not a whole number from 0 to 65535"},
        {"[Options]\nNumberOfThreads=abc\n", "Options.NumberOfThreads=abc is not a whole number from 1 to 256"},
        {"[Options]\nNumberOfThreads=0\n", "Options.NumberOfThreads=0 is not a whole number from 1 to 256"},
        {"[Options]\nLoggingLevel=-1\n", "Options.LoggingLevel=-1 is not a whole number from 0 to 2147483647"},
        {"[Options]\nStopGrace=2.5\n", "Options.StopGrace=2.5 is not a whole number from 0 to 86400"},
        {"[Data]\nDelay=99999999999\n", "Data.Delay=99999999999 is not a whole number from 0 to 3600000"},
        {"[Data]\nUseFrequency=true\n", "Data.UseFrequency=true is not a whole number (0 off, any other on)"},
        {"[Data]\nUseFrequency=-1\n", nullptr},
        {"[Graphics]\nShowLegend=2\n", "Graphics.ShowLegend=2 is not 0 or 1"},
        {"[Graphics]\nShowLegend=1\n", nullptr},
        {"[Graphics]\nZoomFactor=0\n", "Graphics.ZoomFactor=0 is not a number from 0.01 to 100"},
        {"[Graphics]\nZoomFactor=1.5\n", nullptr},
        {"[Graphics]\nContainerUtilizationPerc=12.5\n",
         "Graphics.ContainerUtilizationPerc=12.5 is not a whole number from 0 to 100"},
        {"[Graphics]\nMinBoxCount=-1\n", nullptr},
    };
    TScratch dir;
    for (const TCase& c : cases) {
        TLogCapture capture;  // the bounded ones also warn
        const TTrevaloIniProperties p(dir.Write("problems.ini", c.ini));
        if (c.problem == nullptr)
            EXPECT_TRUE(p.SettingProblems().empty()) << c.ini << p.SettingProblems().front();
        else
            EXPECT_EQ(p.SettingProblems(), std::vector<std::string>{c.problem}) << c.ini;
    }
    // The fixture's odd values, each named once, in reading order.
    const TTrevaloIniProperties fixture(kFixture);
    EXPECT_EQ(fixture.SettingProblems(),
              (std::vector<std::string>{"Data.TempProductTimeout=2 is not a whole number from 5 to 5256000",
                                        "Data.UseFrequency=true is not a whole number (0 off, any other on)",
                                        "Options.LogToFile=true is not a whole number (0 off, any other on)",
                                        "Options.NumberOfThreads=abc is not a whole number from 1 to 256",
                                        "TCP.Port=70000 is not a port from 1 to 65535",
                                        "Graphics.Width=800.5 is not a whole number from 1 to 16384",
                                        "Graphics.Height=-600 is not a whole number from 1 to 16384",
                                        "Graphics.Greyscale=2 is not 0 or 1"}));
}

TEST(Settings, NumbersOutsideTheirRangeAreBoundedWithAWarning) {
    using TGet = int32_t (*)(const TTrevaloIniProperties&);
    const TGet timeout = [](const TTrevaloIniProperties& p) { return p.TempProductTimeout(); };
    const TGet delay = [](const TTrevaloIniProperties& p) { return p.Delay(); };
    const TGet threads = [](const TTrevaloIniProperties& p) { return p.NumberOfThreads(); };
    const TGet width = [](const TTrevaloIniProperties& p) { return p.graphicsSettings().width; };
    const TGet height = [](const TTrevaloIniProperties& p) { return p.graphicsSettings().height; };
    const TGet idLength = [](const TTrevaloIniProperties& p) { return p.graphicsSettings().maxIdLength; };
    const TGet labelSize = [](const TTrevaloIniProperties& p) { return p.graphicsSettings().labelsize; };
    struct TCase {
        const char* ini;
        TGet get;
        int32_t expected;
        const char* warning;  // the start of the warning, null: none
    };
    const TCase cases[] = {
        {"[Data]\nTempProductTimeout=2147483647\n", timeout, 5256000,
         "WARNING: setting [Data] TempProductTimeout=2147483647 is outside 5 to 5256000; 5256000 is used"},
        {"[Data]\nTempProductTimeout=2\n", timeout, 5, "WARNING: setting [Data] TempProductTimeout=2 "},
        {"[Data]\nTempProductTimeout=525600\n", timeout, 525600, nullptr},
        {"[Data]\nDelay=0xFFFFFFFF\n", delay, 0, "WARNING: setting [Data] Delay=-1 "},
        {"[Data]\nDelay=0\n", delay, 0, nullptr},
        {"[Options]\nNumberOfThreads=0\n", threads, 1, "WARNING: setting [Options] NumberOfThreads=0 "},
        {"[Options]\nNumberOfThreads=2000000\n", threads, 256, "WARNING: setting [Options] NumberOfThreads="},
        {"[Options]\nNumberOfThreads=8\n", threads, 8, nullptr},
        {"[Graphics]\nWidth=-640\n", width, 1, "WARNING: setting [Graphics] Width=-640 "},
        {"[Graphics]\nHeight=99999\n", height, 16384, "WARNING: setting [Graphics] Height=99999 "},
        {"[Graphics]\nMaxIDLength=-1\n", idLength, 0, "WARNING: setting [Graphics] MaxIDLength=-1 "},
        {"[Graphics]\nLabelSize=100000\n", labelSize, 72,
         "WARNING: setting [Graphics] LabelSize=100000 is outside 1 to 72; 72 is used"},
        {"[Graphics]\nLabelSize=0\n", labelSize, 1, "WARNING: setting [Graphics] LabelSize=0 "},
        {"[Graphics]\nLabelSize=12\n", labelSize, 12, nullptr},
    };
    TScratch dir;
    for (const TCase& c : cases) {
        TLogCapture capture;
        const TTrevaloIniProperties p(dir.Write("bounds.ini", c.ini));
        EXPECT_EQ(c.get(p), c.expected) << c.ini;
        const std::vector<TLogMessage> logged = capture.Drain();
        if (c.warning == nullptr) {
            EXPECT_TRUE(logged.empty()) << c.ini;
            continue;
        }
        ASSERT_EQ(logged.size(), 1u) << c.ini;
        EXPECT_EQ(logged[0].msg.rfind(c.warning, 0), 0u) << logged[0].msg;
        EXPECT_EQ(logged[0].level, LL_WARNING);
    }
}

TEST(IniFile, FoundBesideTheProgramOrAsGiven) {
    TScratch dir;
    const std::string existing = dir.Write("given.ini", "[Data]\n");
    const std::string exe = "/opt/trevalo/bin/trevalo";
    struct TCase {
        std::string name;
        std::string exe;
        std::string expected;
    };
    const TCase cases[] = {
        {"", exe, "/opt/trevalo/bin/trevalo.ini"},
        {"", "/opt/trevalo/bin/trevalo.bin", "/opt/trevalo/bin/trevalo.ini"},
        {existing, exe, existing},
        {"site.ini", exe, "/opt/trevalo/bin/site.ini"},
        {"/nowhere/conf/site.ini", exe, "/opt/trevalo/bin/site.ini"},
        {"../../etc/site.ini", exe, "/opt/trevalo/bin/site.ini"},
        {dir.Dir().string(), exe, "/opt/trevalo/bin/" + dir.Dir().filename().string()},
    };
    for (const TCase& c : cases) EXPECT_EQ(FindIniFile(c.name, c.exe), c.expected) << c.name;

    const std::string self = ExecutablePath();
    EXPECT_TRUE(std::filesystem::exists(self)) << self;
    EXPECT_EQ(FindIniFile(""), std::filesystem::path(self).replace_extension(".ini").string());
}

TEST(IniFile, MissingFileIsLoggedAndDefaultsApply) {
    TLogCapture capture;
    TScratch dir;
    const std::string missing = dir.Path("missing.ini");
    // A name that names no file is looked for beside the program, where it is not either.
    TIO io(missing);
    const std::vector<TLogMessage> logged = capture.Drain();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].msg, "ERROR: inifile does not exist - using all default values");
    EXPECT_EQ(logged[0].level, LL_ERROR);
    EXPECT_EQ(logged[0].verbosity, 0);
    const TTrevaloIniProperties& p = io.GetProperties();
    EXPECT_EQ(p.IniFileName(), FindIniFile(missing));
    EXPECT_EQ(p.Port(), 10101);
}

TEST(IniFile, ReadableSecretsAreWarnedAbout) {
    TScratch dir;
    std::ifstream in(kFixture, std::ios::binary);
    const std::string withSecrets((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    struct TCase {
        const char* text;
        mode_t mode;
        bool warned;
    };
    const TCase cases[] = {
        {withSecrets.c_str(), 0644, true},
        {withSecrets.c_str(), 0640, true},
        {withSecrets.c_str(), 0600, false},
        {"[SQLServer]\nServer=db\n", 0644, false},
        {"[LocusQAJ]\nPassword=x\n", 0604, true},
    };
    for (const TCase& c : cases) {
        const std::string path = dir.Write("secrets.ini", c.text);
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        TLogCapture capture;
        const TIO io(path);
        const std::vector<TLogMessage> logged = capture.Drain();
        const bool warned = std::any_of(logged.begin(), logged.end(), [](const TLogMessage& m) {
            return m.level == LL_WARNING && m.msg.find("readable by group or others") != std::string::npos;
        });
        EXPECT_EQ(warned, c.warned) << c.text << " mode " << c.mode;
        for (const TLogMessage& m : logged) EXPECT_EQ(m.msg.find("s3cr"), std::string::npos);
    }
}

TEST(IniFile, SettingsReachTheMasterDataServices) {
    ClearSettingsHandOversForTests();
    ResetIOForTests();
    TLogCapture capture;
    std::vector<std::pair<std::string, int>> received;
    AddSettingsHandOver([&](const TTrevaloIniProperties& p) {
        received.emplace_back(p.FeatureCode(), p.TempProductTimeout());
    });
    EXPECT_TRUE(received.empty());  // nothing to hand over yet

    const std::shared_ptr<IIO> io = GetIO(kFixture);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], (std::pair<std::string, int>{"MPE, Locus ;009", 5}));

    // The first name counts; later ones are ignored.
    EXPECT_EQ(GetIO("/elsewhere/other.ini"), io);
    EXPECT_EQ(GetIO(), io);
    EXPECT_EQ(&io->GetProperties(), &GetIO()->GetProperties());
    EXPECT_EQ(io->GetProperties().IniFileName(), kFixture);

    // A service that subscribes late is served at once.
    std::string lateCodes;
    AddSettingsHandOver([&](const TTrevaloIniProperties& p) { lateCodes = p.FeatureCode(); });
    EXPECT_EQ(lateCodes, "MPE, Locus ;009");
    EXPECT_EQ(received.size(), 1u);

    ClearSettingsHandOversForTests();
    ResetIOForTests();
}

TEST(IniFile, LogThreadWritesIntoTheConfiguredFolder) {
    TScratch dir;
    const std::string logs = dir.Path("logs");
    std::filesystem::create_directories(logs);
    const std::string ini = dir.Write("trevalo.ini", "[Options]\nLogFolder=" + logs + "\nLoggingLevel=3\n");
    ResetIOForTests();
    TLogCapture capture;
    const std::shared_ptr<IIO> io = GetIO(ini);
    {
        TLogThread thread;
        thread.Start();
        GetBufferedLogger()->Log("kept", 3, LL_WARNING);
        GetBufferedLogger()->Log("too detailed", 4, LL_INFO);
        ASSERT_TRUE(thread.WaitUntilWritten(std::chrono::seconds(20)));
    }
    const auto file = LogFileName(logs + "/", TLogClock::now());
    std::ifstream in(file);
    ASSERT_TRUE(in) << file;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("-W-kept\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("too detailed"), std::string::npos) << text;
    ResetIOForTests();
}

class TRecordingReMapper final : public TXMLReMapper {
public:
    void Clear() override { lines.clear(); }
    void Add(const std::string& line) override { lines.push_back(line); }
    void GenerateMappingStructure() override { generatedFrom = lines; }
    std::vector<std::string> lines{"stale=1"};
    std::vector<std::string> generatedFrom;
};

TEST(IniFile, XmlReMappingLinesComeFromTheSettingsFile) {
    TLogCapture capture;
    TIO io(kFixture);
    capture.Drain();
    TRecordingReMapper mapper;
    io.LoadXMLReMapping(kFixture, mapper);
    EXPECT_EQ(mapper.generatedFrom, (std::vector<std::string>{"load:loadid=LoadNumber", "container=Truck",
                                                              "load:loadid=LoadNumber"}));
    EXPECT_TRUE(Contains(capture.Texts(), "Reading XML Re-Mapping from " + kFixture));

    TScratch dir;
    TRecordingReMapper none;
    io.LoadXMLReMapping(dir.Path("absent.ini"), none);
    EXPECT_TRUE(none.generatedFrom.empty());
    const std::vector<std::string> texts = capture.Texts();
    EXPECT_TRUE(Contains(texts, "ERROR: inifile does not exist - using all default values"));
}

TEST(IniFile, OptionsDumpShowsNoSecret) {
    TLogCapture capture;
    TIO io(kFixture);
    capture.Drain();
    io.dumpOptions();
    const std::vector<std::string> lines = capture.Texts();
    for (const char* expected : {
             "Program options:",
             "  Feature code: MPE, Locus ;009",
             "  Output file format: JSON",
             "  Locus site: 4GUL",
             "    Login URL: https://durb.example/login?x=1&y=2 [robot]",
             "  Brenn VoicePick/Mule client id: client-7 [********]",
             "  Logging verbosity level: 3",
             "  Temp. product timeout: 5",
             "  Packages included with load are deleted from the Trevalo after optimization",
             "  Create graphics: -1",
             "    Minimum container utilisation required: 75%",
             "    BlackAndWhite (overrides Greyscale): -1",
             "    Image format: jpg",
             "      TOP",
             "      PRISM",
         })
        EXPECT_TRUE(Contains(lines, expected)) << expected;
    EXPECT_FALSE(Contains(lines, "      DEFAULT"));
    EXPECT_FALSE(Contains(lines, "  Locus site: DURB"));
    for (const std::string& line : lines) {
        for (const char* secret : {"s3cr", "vp-secret", "locus-pw"})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
}

TEST(Settings, UrlUserInfoIsMasked) {
    struct TCase {
        const char* text;
        const char* shown;
    };
    const TCase cases[] = {
        {"https://user:secret@host/path?q=a@b", "https://********@host/path?q=a@b"},
        {"ftp://token@h", "ftp://********@h"},
        {"https://a:b@c@host:8080/x", "https://********@host:8080/x"},
        {"http://a:b@h1/ and https://c:d@h2", "http://********@h1/ and https://********@h2"},
        {"https://host/path", "https://host/path"},
        {"https://@host", "https://@host"},
        {"/srv/in/", "/srv/in/"},
        {"", ""},
    };
    for (const TCase& c : cases) EXPECT_EQ(MaskUrlUserInfo(c.text), c.shown) << c.text;
}

TEST(IniFile, UrlPasswordsStayOutOfListingAndStartLines) {
    TScratch dir;
    const std::string ini = dir.Write("urls.ini",
                                      "[LocusVORQ]\nLoginURL=https://robot:pw-in-url@vorq.example/login\n"
                                      "PayloadURL=https://robot:pw-in-url@vorq.example/pay\n"
                                      "[VoicePick]\nEndPoint=https://mule:vp-in-url@mule.example/voice\n"
                                      "[Graphics]\nImageBaseURL=https://img:img-in-url@cdn.example/\n");
    TLogCapture capture;
    TIO io(ini);
    io.dumpOptions();
    std::vector<std::string> shown = capture.Texts();
    for (const auto& [name, value] : io.GetProperties().ListProperties()) shown.push_back(name + "=" + value);
    EXPECT_TRUE(Contains(shown, "    Login URL: https://********@vorq.example/login []"));
    EXPECT_TRUE(Contains(shown, "ImageBaseURL=https://********@cdn.example/"));
    for (const std::string& line : shown) {
        for (const char* secret : {"pw-in-url", "vp-in-url", "img-in-url"})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
}

TEST(IniFile, SettingsWritableByOthersAreWarnedAbout) {
    TScratch dir;
    struct TCase {
        mode_t mode;
        bool warned;
    };
    for (const TCase& c : {TCase{0664, true}, TCase{0602, true}, TCase{0644, false}, TCase{0600, false}}) {
        const std::string path = dir.Write("writable.ini", "[Data]\nInputFolder=/srv/in\n");
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        TLogCapture capture;
        const TIO io(path);
        const std::vector<std::string> texts = capture.Texts();
        const bool warned = std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
            return t.find("is writable by group or others") != std::string::npos;
        });
        EXPECT_EQ(warned, c.warned) << std::oct << c.mode;
    }
}

}  // namespace
}  // namespace trv
