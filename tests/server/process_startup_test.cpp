/*
 * Checks the decisions taken from the command line and the parent process at startup: which
 * settings file is used, whether to run as a service, and what version is reported. The first two
 * tests are tables run row by row. Settings parsing leaves its result in the shared IO object, so
 * that test resets it around its rows; the service decision gets its parent name from a callback
 * and needs no real parent.
 */
#include "server/process_startup.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>

#include "model/io.hpp"
#include "model/io_fixture.hpp"

namespace trv::test {
namespace {

TEST(ProcessStartup, OnlyTheFirstExactSettingsSwitchCounts) {
    TServerFolders a;
    TServerFolders b;
    struct TCase {
        const char* name;
        std::vector<std::string> args;
        std::string expected;  // "" : not a or b
    };
    const TCase cases[] = {
        {"first of two", {"/opt/trv/trevalo", "-ini", a.Ini(), "/inifile", b.Ini()}, a.Ini()},
        {"upper case is no switch", {"/opt/trv/trevalo", "-INI", a.Ini(), "-ini", b.Ini()}, b.Ini()},
        {"upper case only", {"/opt/trv/trevalo", "-INI", a.Ini()}, ""},
        {"a switch as last argument", {"/opt/trv/trevalo", "x", "-ini"}, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TLogCapture log;
        // Without this a row would still see the settings file chosen by the row before, and the
        // rows expecting neither file could fail.
        ResetIOForTests();
        EXPECT_EQ(ParseIniSwitches(c.args), "/opt/trv/");
        const std::string used = GetIO()->GetProperties().IniFileName();
        // The fallback name is left open here; the row only proves that neither file was picked
        // up.
        if (c.expected.empty()) {
            EXPECT_NE(used, a.Ini());
            EXPECT_NE(used, b.Ini());
        } else {
            EXPECT_EQ(used, c.expected);
        }
    }
    // Later tests in this process must not inherit the last row's settings file.
    ResetIOForTests();
}

TEST(ProcessStartup, ServiceModeDecision) {
    struct TCase {
        std::vector<std::string> args;
        std::string parent;
        bool service;
    };
    // Install switches win over everything, even next to inifile. The inifile switch, in any case,
    // rules out service mode under systemd, while -ini does not. With neither, the parent's name
    // decides, ignoring case.
    const TCase cases[] = {
        {{"trevalo", "-install"}, "bash", true},
        {{"trevalo", "/UNINSTALL"}, "bash", true},
        {{"trevalo", "-INIFILE", "x.ini"}, "systemd", false},
        {{"trevalo", "/inifile", "x.ini", "/install"}, "bash", true},
        {{"trevalo", "-ini", "x.ini"}, "systemd", true},
        {{"trevalo"}, "Systemd", true},
        {{"trevalo"}, "bash", false},
        {{"trevalo"}, "", false},
        {{"trevalo", "install"}, "bash", false},  // a switch needs its "-" or "/"
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args) + " parent " + c.parent);
        EXPECT_EQ(IsServiceMode(c.args, [&] { return c.parent; }), c.service);
    }
}

TEST(ProcessStartup, VersionAndParentProcess) {
    const std::string version = GetFileVersionText();
    int dots = 0;
    // The empty check must come first, as back() on an empty string is undefined. Testing the last
    // character rejects a trailing dot: "1.2.3." has three dots but no fourth number.
    bool digitsOnly = !version.empty() && std::isdigit(static_cast<unsigned char>(version.back()));
    for (char ch : version) {
        if (ch == '.') ++dots;
        else if (!std::isdigit(static_cast<unsigned char>(ch))) digitsOnly = false;
    }
    EXPECT_TRUE(digitsOnly && dots == 3) << version;  // four numbers
    // The test runner started this process: its name is what /proc says of the parent.
    EXPECT_FALSE(GetParentProcessName().empty());
    EXPECT_EQ(ParentProcessNameOf(-1), "");
    // Far above the largest pid Linux hands out, so no process can match; a failed lookup gives an
    // empty name.
    EXPECT_EQ(ParentProcessNameOf(999999999), "");
}

}  // namespace
}  // namespace trv::test
