// End to end: the program lists the example JSON documents as their reviewed listings.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Binary mode keeps the bytes as stored, so a listing is compared exactly; a file that cannot be
// opened reads as an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The program's standard output and exit code.
std::string RunProgram(const std::string& args, int& rc) {
    // The shell splits args into words, so paths in it must hold no spaces or shell characters.
    // Error output is dropped and never mixes with the listing.
    const std::string command = std::string(TRV_TREVALO_EXE) + " " + args + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    if (pipe == nullptr) {
        rc = -1;
        return out;
    }
    std::array<char, 4096> buf{};
    size_t n = 0;
    while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) out.append(buf.data(), n);
    // This is a wait status: 0 means a normal exit with code 0, while exit code 1 arrives as 256
    // on Linux.
    rc = ::pclose(pipe);
    return out;
}

TEST(DumpJsonCli, ExamplesGiveTheirListings) {
    const std::string examples = TRV_EXAMPLES_DIR;
    const std::string data = std::string(TRV_TEST_DATA_DIR) + "/formats/";
    // Documents start with a slash because examples is joined without one; data already ends in
    // one.
    const std::pair<const char*, const char*> cases[] = {
        {"/jobs/small_job.json", "small_job_json.dump"},
        {"/data/master.json", "master_json.dump"},
    };
    for (const auto& [document, listing] : cases) {
        SCOPED_TRACE(document);
        int rc = 0;
        const std::string out = RunProgram("--dump-json " + examples + document, rc);
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(out, ReadFile(data + listing));
    }
    int rc = 0;
    RunProgram("--dump-json " + data + "job_new.xml", rc);  // not JSON
    EXPECT_NE(rc, 0);
}

}  // namespace
