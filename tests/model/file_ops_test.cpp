// Result and static-data files are replaced whole: concurrent writers of one path never mix their
// texts, and the published file is always one writer's whole text.
#include "model/file_ops.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "model/input_claim.hpp"
#include "model/io_fixture.hpp"

namespace trv::test {
namespace {

// A version text: a header with the writer, the write and the length, then a body of that length
// filled with the writer's letter.
std::string Version(int writer, int n) {
    const std::size_t length = std::size_t(1 + (n * 7919 + writer * 104729) % 200000);
    return std::to_string(writer) + " " + std::to_string(n) + " " + std::to_string(length) + "\n" +
           std::string(length, char('a' + writer));
}

bool IsWholeVersion(const std::string& text) {
    int writer = -1, n = -1;
    std::size_t length = 0;
    if (std::sscanf(text.c_str(), "%d %d %zu", &writer, &n, &length) != 3) return false;
    return writer >= 0 && writer < 2 && text == Version(writer, n);
}

TEST(FileOps, TwoWritersOfOnePathAlwaysLeaveOneWholeVersion) {
    TServerFolders folders;
    const std::string path = folders.Path("out/LOAD-1.xml");
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0}, torn{0}, reads{0};
    std::thread reader([&] {
        while (!stop.load()) {
            std::string text;
            bool opened = false;
            if (ReadWholeFile(path, text, opened) == 0 && opened) {
                ++reads;
                if (!IsWholeVersion(text)) ++torn;
            }
        }
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < 2; ++w)
        writers.emplace_back([&, w] {
            for (int n = 0; n < 100; ++n) {
                std::string error;
                if (!ReplaceFileContents(path, Version(w, n), error)) ++failures;
            }
        });
    for (std::thread& t : writers) t.join();
    stop = true;
    reader.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(torn.load(), 0) << "of " << reads.load() << " reads";
    std::string last;
    bool opened = false;
    ASSERT_EQ(ReadWholeFile(path, last, opened), 0);
    EXPECT_TRUE(IsWholeVersion(last));
    // The last write of one of the two writers is what stays, and no temporary file is left.
    EXPECT_TRUE(last == Version(0, 99) || last == Version(1, 99));
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(folders.Path("out"))) {
        ++entries;
        EXPECT_EQ(e.path().filename(), "LOAD-1.xml");
    }
    EXPECT_EQ(entries, 1);
}

TEST(FileOps, NewFilesGetTheUsualModeAndCreateNeverReplaces) {
    TServerFolders folders;
    const std::string path = folders.Path("out/a.xml");
    std::string error;
    ASSERT_TRUE(ReplaceFileContents(path, "x", error)) << error;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    const mode_t mask = ::umask(022);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

    bool existed = false;
    EXPECT_FALSE(CreateFileContents(path, "y", error, existed));
    EXPECT_TRUE(existed);
    EXPECT_EQ(folders.Read("out/a.xml"), "x");
    EXPECT_TRUE(CreateFileContents(folders.Path("out/b.xml"), "y", error, existed)) << error;
    EXPECT_EQ(folders.Read("out/b.xml"), "y");
    // A missing folder is an error, never a file elsewhere.
    EXPECT_FALSE(ReplaceFileContents(folders.Path("gone/a.xml"), "x", error));
    EXPECT_NE(error.find("gone"), std::string::npos);
    // A name that fills the file system's limit is written too (its temporary name is shorter).
    std::string longest;
    while (longest.size() < 253) longest += "\xc3\xa9";  // two-byte characters up to 254 bytes
    longest += "x";
    ASSERT_TRUE(ReplaceFileContents(folders.Path("out/" + longest), "z", error)) << error;
    EXPECT_EQ(folders.Read("out/" + longest), "z");
}

TEST(FileOps, FolderTakesWritesOnlyWhenItCan) {
    TServerFolders folders;
    std::string reason;
    EXPECT_TRUE(FolderTakesWrites(folders.Dir("out"), reason));
    EXPECT_FALSE(FolderTakesWrites(folders.Path("missing/"), reason));
    EXPECT_FALSE(reason.empty());
    folders.Write("plain", "x");
    EXPECT_FALSE(FolderTakesWrites(folders.Path("plain"), reason));
    if (::geteuid() != 0) {
        ::chmod(folders.Path("out").c_str(), 0500);
        EXPECT_FALSE(FolderTakesWrites(folders.Dir("out"), reason));
        ::chmod(folders.Path("out").c_str(), 0755);
    }
}

TEST(FileOps, RegularFileReadsRefuseLinksAndPipes) {
    TServerFolders folders;
    folders.Write("secret", "SECRET");
    std::filesystem::create_symlink(folders.Path("secret"), folders.Path("input/link.xml"));
    ASSERT_EQ(::mkfifo(folders.Path("input/pipe.xml").c_str(), 0600), 0);
    std::string text;
    bool opened = true;
    EXPECT_NE(ReadRegularFile(folders.Path("input/link.xml"), text, opened), 0);
    EXPECT_FALSE(opened);
    EXPECT_TRUE(text.empty());
    EXPECT_NE(ReadRegularFile(folders.Path("input/pipe.xml"), text, opened), 0);
    EXPECT_FALSE(opened);
    EXPECT_EQ(ReadRegularFile(folders.Path("secret"), text, opened), 0);
    EXPECT_EQ(text, "SECRET");
}

// A claim's lock file is held while the claim lives: no one takes it over; once the claim is
// gone (its process ended), the next one can.
TEST(FileOps, InputClaimIsHeldWhileItLives) {
    TServerFolders folders;
    const std::string job = folders.Path("input/a.xml"), lock = folders.Path("input/a_xml.lock");
    int error = 0;
    auto claim = CreateInputClaim(job, lock, error);
    ASSERT_TRUE(claim) << error;
    EXPECT_FALSE(CreateInputClaim(job, lock, error));
    EXPECT_EQ(error, EEXIST);
    EXPECT_FALSE(TakeOverInputClaim(job, lock));
    claim.reset();
    EXPECT_TRUE(folders.Exists("input/a_xml.lock"));
    auto taken = TakeOverInputClaim(job, lock);
    ASSERT_TRUE(taken);
    std::string why;
    ASSERT_TRUE(taken->PutBack("<job/>", why)) << why;
    EXPECT_EQ(folders.Read("input/a.xml"), "<job/>");
    EXPECT_FALSE(folders.Exists("input/a_xml.lock"));

    // Putting back never replaces a new file of that name: the claim stays.
    auto again = CreateInputClaim(job, lock, error);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->PutBack("<old/>", why));
    EXPECT_EQ(folders.Read("input/a.xml"), "<job/>");
    EXPECT_TRUE(folders.Exists("input/a_xml.lock"));
    again->Release();
    EXPECT_FALSE(folders.Exists("input/a_xml.lock"));
    EXPECT_TRUE(folders.Exists("input/a.xml"));
}

}  // namespace
}  // namespace trv::test
