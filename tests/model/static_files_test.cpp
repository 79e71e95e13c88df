/*
 * Exercises how TIO notices changes to static data files, reads them under its IO lock and
 * rewrites them. Each test sets up a log capture, server folders and a TIO built from the folders'
 * ini, then checks both the files under "done" and the logged lines. A second thread holds the
 * lock to get a read refused, and a lowered file size limit makes a rewrite fail.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "model/io.hpp"
#include "model/io_fixture.hpp"

namespace trv {
namespace {

using test::CountOf;
using test::TLogCapture;
using test::TServerFolders;

TEST(StaticFiles, ChangedOnlyWhenWrittenSinceTheRecordedTime) {
    TLogCapture log;
    TServerFolders folders;
    TIO io(folders.Ini());
    const std::string file = folders.Write("done/static.xml", "<vexlo/>");
    const TDateTime recorded = FileDateUtc(file);
    // The comparison is strict: a file time equal to the recorded one is no change.
    EXPECT_FALSE(io.StaticDataFileHasChanged(file, recorded));
    // Moving the time stamp on by ten seconds needs no sleep and steps over coarse file system
    // times.
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(10));
    EXPECT_TRUE(io.StaticDataFileHasChanged(file, recorded));
    EXPECT_FALSE(io.StaticDataFileHasChanged(folders.Path("done/absent.xml"), 0.0));
    const std::string empty = folders.Write("done/empty.xml", "");
    EXPECT_FALSE(io.StaticDataFileHasChanged(empty, 0.0));  // still being written
}

TEST(StaticFiles, ReadAsItIsUnlessAWriterHoldsTheLock) {
    TLogCapture log;
    TServerFolders folders;
    TIO io(folders.Ini());
    const std::string text = "<vexlo>\r\n<product\nproductid=\"A\"/></vexlo>";
    const std::string file = folders.Write("done/static.xml", text);

    std::promise<void> held;
    std::promise<void> release;
    // Lock and Unlock stay in one thread. The first promise reports the lock as taken, the second
    // keeps it taken until the refused read has been checked.
    std::thread writer([&] {
        io.Lock(2);
        held.set_value();
        release.get_future().wait();
        io.Unlock(2);
    });
    held.get_future().wait();
    std::string data = "stale";
    EXPECT_FALSE(io.getStaticDataAsString(file, data));
    EXPECT_EQ(data, "");
    release.set_value();
    writer.join();
    EXPECT_EQ(CountOf(log.Texts(), "Cannot enter critical section for data refresh from " + file), 1u);

    EXPECT_TRUE(io.getStaticDataAsString(file, data));
    EXPECT_EQ(data, text);
    const std::vector<std::string> lines = log.Texts();
    // Each line must occur once although the read was tried twice, so the refused try logs none of
    // them.
    for (const std::string& expected :
         {"Locked static data file (1) " + file, "Reset applied to static data file (1) " + file + "(0)",
          "Have read static data file (1) " + file + "(0)", std::string("IO unlock from 1"),
          "Unlocked static data file (1) " + file})
        EXPECT_EQ(CountOf(lines, expected), 1u) << expected;
    EXPECT_FALSE(io.getStaticDataAsString(folders.Path("done/absent.xml"), data));
}

TEST(StaticFiles, RewriteReplacesTheFileWholeAndBacksItUp) {
    TLogCapture log;
    TServerFolders folders;
    TIO io(folders.Ini());
    const std::string file = folders.Write("done/products.json", "{\"old\":1}");
    // With the common umask 022 a new file would get 0644, so 0640 shows that the rewrite carries
    // the mode over.
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    io.putStaticData(file, "{\"new\":2}");
    EXPECT_EQ(folders.Read("done/products.json"), "{\"new\":2}");
    // The backup holds the new text, not the one replaced.
    EXPECT_EQ(folders.Read("done/products.bak2"), "{\"new\":2}");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    const std::vector<std::string> lines = log.Texts();
    for (const std::string& expected :
         {"Save cache to static file..." + file, std::string("IO lock from 2"), std::string("IO locked from 2"),
          std::string("IO unlock from 2"), "... saved cache to static file " + file,
          "Backup cache to static file... " + folders.Path("done/products.bak2")})
        EXPECT_EQ(CountOf(lines, expected), 1u) << expected;
}

// Keeps files of this process below a few bytes while it lives: writes beyond fail midway.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &FSaved);
        // Ignored before the limit drops: by default SIGXFSZ ends the process, while ignored it
        // lets the write fail with EFBIG.
        FHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = FSaved;
        // Only the soft limit is lowered, since an unprivileged process could not raise the hard
        // one again.
        small.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~TFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &FSaved);
        // Restored after the limit, so no write meets the low limit with the old handler in place.
        std::signal(SIGXFSZ, FHandler);
    }

private:
    struct rlimit FSaved {};
    void (*FHandler)(int) = nullptr;
};

TEST(StaticFiles, FailedRewriteLeavesTheOldFileWhole) {
    TLogCapture log;
    TServerFolders folders;
    TIO io(folders.Ini());
    const std::string old(100, 'o');
    const std::string file = folders.Write("done/products.json", old);
    {
        TFileSizeLimit limit(16);
        io.putStaticData(file, std::string(4096, 'n'));
    }
    EXPECT_EQ(folders.Read("done/products.json"), old);
    EXPECT_FALSE(folders.Exists("done/products.bak2"));
    // A partly written helper file must not stay behind either.
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(folders.Dir("done"))) left.push_back(e.path().filename());
    EXPECT_EQ(left, (std::vector<std::string>{"products.json"}));
    EXPECT_TRUE(test::StartsWithAny(log.Texts(), "Error saving cache to static file " + file + ": "));
}

}  // namespace
}  // namespace trv
