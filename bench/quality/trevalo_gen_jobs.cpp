// trevalo-gen-jobs [--time-limit S] [--thread-mask M] [--max-pos N] DIR: writes the plan-quality instances into
// DIR, one job per file (NAME.xml), each one line.
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "quality/instance_generator.hpp"

namespace {

// Fills a TQualityOptions from the command line, has MakeQualityInstances build the jobs from it,
// and writes them out one by one. ReadInt takes a number only when the whole text is consumed and
// the value reaches `least`, so "10s", "+5" and values too big for int32_t are refused. Options
// not given keep the defaults of TQualityOptions.
bool ReadInt(const char* text, int32_t& v, int32_t least = 1) {
    const std::string s = text;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return !s.empty() && ec == std::errc() && end == s.data() + s.size() && v >= least;
}

constexpr char kUsage[] =
    "usage: trevalo-gen-jobs [--time-limit S] [--thread-mask M] [--max-pos N] DIR\n"
    "  writes the plan-quality jobs into DIR (defaults: 10 s, mask 1, no maxnumpospercontainer:\n"
    "  the XML default 1)\n";

}  // namespace

int main(int argc, char** argv) {
    trv::TQualityOptions options;
    const char* dir = nullptr;
    bool ok = true;
    // Stops at the first bad argument, so --help is answered only when it comes before one.
    for (int i = 1; i < argc && ok; ++i) {
        const std::string a = argv[i];
        // Asked for, the usage is an answer: on stdout, exit 0.
        if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        }
        // The first two options need at least 1; --max-pos passes 0 as its least value, so 0 is
        // accepted there and -1 is not.
        if (a == "--time-limit" && i + 1 < argc)
            ok = ReadInt(argv[++i], options.timeLimit);
        else if (a == "--thread-mask" && i + 1 < argc)
            ok = ReadInt(argv[++i], options.threadMask);
        else if (a == "--max-pos" && i + 1 < argc)
            ok = ReadInt(argv[++i], options.maxPosPerContainer, 0);
        else if (!dir && !a.empty() && a[0] != '-')
            dir = argv[i];
        else
            ok = false;
    }
    if (!ok || !dir) {
        std::cerr << kUsage;
        return 2;
    }
    std::error_code ec;
    // With `ec` a failure does not throw; it surfaces below when the first file cannot be opened.
    std::filesystem::create_directories(dir, ec);
    int written = 0;
    for (const trv::TQualityInstance& inst : trv::MakeQualityInstances(options)) {
        const std::filesystem::path path = std::filesystem::path(dir) / (inst.name + ".xml");
        std::ofstream out(path, std::ios::binary);
        out << inst.xml << '\n';
        // A failed open shows here too, as it leaves the stream in a fail state. Jobs written
        // earlier stay in DIR.
        if (!out) {
            std::cerr << "trevalo-gen-jobs: cannot write " << path.string() << '\n';
            return 1;
        }
        ++written;
    }
    std::cout << written << " jobs in " << dir << '\n';
    return 0;
}
