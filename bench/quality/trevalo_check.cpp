// trevalo-check JOB RESULT: checks a load plan against its job. Exit code 0 when the plan is sound,
// 1 on any violation, 2 when a document cannot be read.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "quality/plan_checker.hpp"

namespace {

// Loads both documents into memory, parses the job, merges the master data into it, parses the
// result, and gives the pair to CheckPlan, whose report goes to stdout. An unreadable result is
// therefore reported before a malformed job. ReadFile fails only when the file cannot be opened;
// an empty one yields empty text, which is left to the parser. Failures print one line to stderr
// and return 2, apart from the 1 that means violations.
bool ReadFile(const char* path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

constexpr char kUsage[] =
    "usage: trevalo-check [-v] [--static MASTER]... [--feature-code CODES] JOB RESULT\n"
    "  checks the result of a job against the job, each XML or JSON; -v lists every block supported\n"
    "  below 100 %; --static adds the containers, settings, products, codes and rules of a\n"
    "  master-data file (as the server's Data.StaticDataFile) that the job does not define itself;\n"
    "  --feature-code gives the server's feature codes the result was planned under (NEGCOMB and\n"
    "  DORVANEMFG make the job's combinations the pairs that may not share a container)\n";

}  // namespace

int main(int argc, char** argv) {
    bool perBlock = false;
    std::vector<const char*> masters;
    std::string featureCode;
    const char* files[2] = {nullptr, nullptr};
    int n = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Asked for, the usage is an answer: on stdout, exit 0.
        if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        }
        // Options with a value take the next argument whatever it looks like, so "--static -v"
        // names a file "-v". Repeated --static options add up, while the last --feature-code wins.
        if (a == "-v" || a == "--verbose")
            perBlock = true;
        else if (a == "--static" && i + 1 < argc)
            masters.push_back(argv[++i]);
        else if (a == "--feature-code" && i + 1 < argc)
            featureCode = argv[++i];
        else if (n < 2 && !a.empty() && a[0] != '-')
            files[n++] = argv[i];
        else
            n = 3;
    }
    // A third path, an unknown option or an option without its value sets n to 3, and nothing
    // lowers it again, so 2 means exactly two paths and no bad argument.
    if (n != 2) {
        std::cerr << kUsage;
        return 2;
    }
    std::string texts[2];
    for (int k = 0; k < 2; ++k)
        if (!ReadFile(files[k], texts[k])) {
            std::cerr << "trevalo-check: cannot read " << files[k] << '\n';
            return 2;
        }
    trv::TCheckJob job;
    trv::TCheckResult result;
    std::string error;
    if (!trv::ReadCheckJob(texts[0], job, error)) {
        std::cerr << "trevalo-check: " << files[0] << ": " << error << '\n';
        return 2;
    }
    job.featureCode = featureCode;
    // Masters are merged in command-line order, after the job has been read, so the job's own
    // definitions are already there to take precedence.
    for (const char* master : masters) {
        std::string text;
        if (!ReadFile(master, text)) {
            std::cerr << "trevalo-check: cannot read " << master << '\n';
            return 2;
        }
        if (!trv::AddCheckMasterData(text, job, error)) {
            std::cerr << "trevalo-check: " << master << ": " << error << '\n';
            return 2;
        }
    }
    if (!trv::ReadCheckResult(texts[1], result, error)) {
        std::cerr << "trevalo-check: " << files[1] << ": " << error << '\n';
        return 2;
    }
    const trv::TCheckReport report = trv::CheckPlan(job, result);
    trv::WriteCheckReport(std::cout, result, report, perBlock);
    // Only violations decide the exit code; -v changes just the printed report.
    return report.violations.empty() ? 0 : 1;
}
