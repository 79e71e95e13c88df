/*
 * Runs TCLELogger against real files: how it names them, what it writes when opened, used and
 * destroyed, and what happens when logging is off or the file cannot be created. The fixture gives
 * each test a folder of its own and swaps the shared buffered logger for an empty one, because a
 * failed construction reports its error there. Since times differ between runs, two helpers check
 * the shape of the stamp and strip it, so that the tests compare just the text after it.
 */
#include "foundation/cle_logger.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/buffered_logger.hpp"
#include "foundation/date_time.hpp"
#include "log_lines.hpp"

namespace trv {
namespace {

namespace fs = std::filesystem;

using test::ReadLines;

// "dddd-dd-dd" or "dddd-dd-dd dd:dd:dd.ddd".
bool IsDateTimeText(std::string_view s) {
    // Serves as a pattern in which "d" stands for a digit and other characters for themselves. The
    // short form is its first 10 characters, so one loop handles both lengths.
    const std::string_view full = "dddd-dd-dd dd:dd:dd.ddd";
    if (s.size() != 10 && s.size() != full.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const bool digit = s[i] >= '0' && s[i] <= '9';
        if (full[i] == 'd' ? !digit : s[i] != full[i]) return false;
    }
    return true;
}

// The text after "<date-time> - "; empty when the line has no stamp.
std::string TextAfterStamp(const std::string& line) {
    const std::size_t sep = line.find(" - ");
    // The hyphens inside a date have no spaces around them, so the first " - " ends the stamp.
    if (sep == std::string::npos || !IsDateTimeText(std::string_view(line).substr(0, sep))) return {};
    return line.substr(sep + 3);
}

class CLELoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        static std::atomic<int> seq{0};
        // The process id separates test programs running at the same time, and the counter
        // separates tests within one.
        folder_ = fs::temp_directory_path() / ("trv_clelog_" + std::to_string(::getpid()) + "_" + std::to_string(seq++));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        // The previous logger is kept so that TearDown can put it back for tests outside this
        // fixture.
        previous_ = SetBufferedLoggerForTest(std::make_shared<TBufferedLogger>());
    }
    void TearDown() override {
        SetBufferedLoggerForTest(previous_);
        fs::remove_all(folder_);
    }
    std::vector<fs::path> Files() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(folder_)) out.push_back(e.path());
        return out;
    }
    fs::path folder_;
    std::shared_ptr<IBufferedLogger> previous_;
};

TEST(CLELogNames, PatternAndSafeNamePart) {
    struct Case {
        std::string filename;
        std::string expected;
    };
    // A name that starts or ends with a dot becomes "file", text up to a backslash or colon is
    // dropped, and a run of unsuitable characters becomes one underscore, so "a*?/c" gives "a_c".
    const std::vector<Case> cases = {
        {"sol7_0", "CLE_TRV5_sol7_0_010203004.log"},
        {"", "CLE_TRV5_010203004.log"},
        {".hidden", "CLE_TRV5_file_010203004.log"},
        {"name.", "CLE_TRV5_file_010203004.log"},
        {"C:\\logs\\run", "CLE_TRV5_run_010203004.log"},
        {"drive:job", "CLE_TRV5_job_010203004.log"},
        {"a/b", "CLE_TRV5_a_b_010203004.log"},
        {"a*?/c", "CLE_TRV5_a_c_010203004.log"},
    };
    for (const Case& c : cases) {
        // The four numbers are padded to 2, 2, 2 and 3 digits: 1, 2, 3, 4 gives 010203004.
        EXPECT_EQ(CLELogFileName("/tmp/x", c.filename, 1, 2, 3, 4), fs::path("/tmp/x") / c.expected) << c.filename;
    }
}

TEST(CLELogText, DateTimeAndValues) {
    const TDateTime midnight = UnixSecondsToDateTime(1765670400.0);  // 2025-12-14 00:00:00
    // At exactly midnight the time part is left out, which is why the stamp check accepts the
    // short form too.
    EXPECT_EQ(CLELogDateTimeText(midnight), "2025-12-14");
    EXPECT_EQ(CLELogDateTimeText(UnixSecondsToDateTime(1765670400.0 + 9 * 3600 + 5 * 60 + 3.045)),
              "2025-12-14 09:05:03.045");
    EXPECT_EQ(CLELogValueText(true), "True");
    EXPECT_EQ(CLELogValueText(false), "False");
    EXPECT_EQ(CLELogValueText(-42), "-42");
    EXPECT_EQ(CLELogValueText(2.5), "2.5");
    // Fractions are cut to 15 significant digits, so 0.1 also prints as 0.1 without a tail of
    // rounding noise.
    EXPECT_EQ(CLELogValueText(1.0 / 3.0), "0.333333333333333");
}

TEST_F(CLELoggerTest, HeaderLinesAndTrailer) {
    fs::path file;
    {
        TCLELogger logger(1, folder_.string(), "sol_0");
        // Copied because the file is read again after the logger has been destroyed.
        file = logger.fileName;
        ASSERT_TRUE(logger.fileopen);
        logger.log("plain");
        logger.log(true);
        logger.log(0.1);
        logger.log("ratio", 2.5);
        logger.log("name", std::string_view("box"));
        logger.logf("%d units in %s", 12, "zone");
        // Flushed at once: the lines are there while the logger lives.
        EXPECT_EQ(ReadLines(file).size(), 9u);
    }
    EXPECT_EQ(file.parent_path(), folder_);
    const std::string name = file.filename().string();
    // The time digits vary, so the length is compared with a sample name and only the fixed start
    // and end are matched exactly.
    ASSERT_EQ(name.size(), std::string("CLE_TRV5_sol_0_hhnnsszzz.log").size()) << name;
    EXPECT_EQ(name.rfind("CLE_TRV5_sol_0_", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".log");
    const std::vector<std::string> lines = ReadLines(file);
    ASSERT_EQ(lines.size(), 11u);
    std::vector<std::string> texts;
    for (const std::string& l : lines) {
        texts.push_back(TextAfterStamp(l));
        ASSERT_FALSE(texts.back().empty()) << l;
    }
    EXPECT_EQ(texts[0], "Opening Trevalo log file");
    EXPECT_EQ(texts[1], "CLE version: 6.4.5.229");
    EXPECT_TRUE(IsDateTimeText(texts[2])) << texts[2];
    EXPECT_EQ(texts[3], "plain");
    EXPECT_EQ(texts[4], "True");
    EXPECT_EQ(texts[5], "0.1");
    EXPECT_EQ(texts[6], "ratio : 2.5");
    EXPECT_EQ(texts[7], "name : box");
    EXPECT_EQ(texts[8], "12 units in zone");
    EXPECT_EQ(texts[9].rfind("End time: ", 0), 0u);
    EXPECT_EQ(texts[10], "Closing log file");
}

TEST_F(CLELoggerTest, LoggingOffWritesNothing) {
    {
        TCLELogger logger(0, folder_.string(), "sol_0");
        EXPECT_FALSE(logger.doLogging);
        logger.log("ignored");
        logger.log("x", 1);
        logger.logf("%s", "ignored");
        // With level 0 the file is not even created, as the empty folder confirms afterwards.
        EXPECT_FALSE(logger.fileopen);
    }
    EXPECT_TRUE(Files().empty());
}

TEST_F(CLELoggerTest, UnwritableFolderFailsConstructionWithOneErrorLine) {
    // The parent folder does not exist either, so creating the file has to fail.
    const fs::path missing = folder_ / "missing" / "deeper";
    try {
        TCLELogger logger(1, missing.string(), "sol_0");
        FAIL() << "construction must fail";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(missing.string()), std::string::npos) << e.what();
    }
    auto logger = GetBufferedLogger();
    // The count of one relies on the empty logger installed by SetUp; messages from earlier tests
    // would otherwise be included.
    ASSERT_EQ(logger->getSize(), 1);
    const auto m = logger->Dequeue();
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->level, LL_ERROR);
    EXPECT_NE(m->msg.find("CLE_TRV5_sol_0_"), std::string::npos) << m->msg;
}

}  // namespace
}  // namespace trv
