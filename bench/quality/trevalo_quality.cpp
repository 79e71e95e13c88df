// trevalo-quality: sends the plan-quality jobs through the real server and checks every result.
// Starts the server on a free loopback port over a scratch folder, sends the jobs one at a time
// at each time limit, prints a progress line per job, then a table per time limit and the time
// split from the server's log. Stops the server with DIE, also on Ctrl-C and on failure.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "quality/quality_run.hpp"

namespace {

namespace fs = std::filesystem;

// Command-line flags become a flat job list, ordered by time limit, which the main thread sends
// through one reused client connection. Each answer becomes an outcome, and its texts are saved to
// disk when a check fails or --keep is given. After the loop the server is stopped, the phase
// times in its log are joined to the outcomes by job id, and the tables and exit code follow from
// those. The flag declared here is shared by the signal handler, the client waits and the job
// loop, so an interrupt still passes through the normal shutdown.
std::atomic<bool> gStop{false};
// A signal handler may touch an atomic only if it is lock-free; with a lock, the handler could
// block on the very thread it interrupted.
static_assert(std::atomic<bool>::is_always_lock_free);

// Storing the flag is all that may happen here: printing or stopping the server is not
// async-signal-safe, so main does that once it sees the flag.
void OnSignal(int) { gStop = true; }

void Usage(std::ostream& out) {
    out << "usage: trevalo-quality [--server EXE] [--limits 1,2,10] [--classes 3,5,...] [--instances N]\n"
                 "                       [--timing-units N] [--thread-mask M] [--max-pos N]\n"
                 "                       [--non-improving N] [--quick] [--keep DIR] [--port P]\n"
                 "  --server EXE        the trevalo program (default: ../../app/trevalo beside this one)\n"
                 "  --limits L,...      time limits in s (default 1,2,10; --quick: 1)\n"
                 "  --classes C,...     classes by box types (default all; --quick: 3,10,30,100)\n"
                 "  --instances N       instances per class, 1 to 10 (default 10; --quick: 3)\n"
                 "  --timing-units N    one more job of N boxes per limit for the time split (default 500, 0 none)\n"
                 "  --thread-mask M     the jobs' thread mask: one search thread per set bit (default 1)\n"
                 "  --max-pos N         the settings' maxnumpospercontainer (default: left out, the XML default 1;\n"
                 "                      0 lets the engine put two box types into one package)\n"
                 "  --non-improving N   the settings' maxnonimproveiters (default: left out, the XML default 100);\n"
                 "                      with a long limit the runs are bounded by iterations and repeat exactly\n"
                 "  --keep DIR          write every job and result into DIR\n"
                 "  --port P            the server's TCP port on 127.0.0.1, 1 to 65535 (default: a free one)\n"
                 "Exit code 0 when every job was answered with a sound plan, 1 otherwise, 2 when the run could\n"
                 "not start, 130 when interrupted.\n";
}

// Takes positive integers separated by commas and nothing else. An empty item fails because
// from_chars finds no digits, so "", "1,,2" and "1," are all refused; for "1," the loop runs once
// more with from equal to the size. A number too big for int32_t fails as well. On failure the
// list may hold the items read so far.
bool ReadList(const char* text, std::vector<int32_t>& list) {
    list.clear();
    const std::string s = text;
    std::size_t from = 0;
    while (from <= s.size()) {
        // For the last item find returns npos, which the minimum turns into the end of the text.
        const std::size_t comma = std::min(s.find(',', from), s.size());
        int32_t v = 0;
        const auto [end, ec] = std::from_chars(s.data() + from, s.data() + comma, v);
        // The end pointer must reach the comma, which refuses "5x". Zero is refused too, so the
        // options that allow 0 compare with "0" before calling this.
        if (ec != std::errc() || end != s.data() + comma || v <= 0) return false;
        list.push_back(v);
        from = comma + 1;
    }
    return !list.empty();
}

// A stream that could not be opened stays failed through the write, so one test at the end covers
// both cases.
bool WriteFile(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text << '\n';
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    std::error_code ec;
    // Resolved from the running program's own path, so the current directory does not matter:
    // /b/bench/quality/trevalo-quality gives /b/app/trevalo.
    std::string server = (fs::read_symlink("/proc/self/exe", ec).parent_path() / "../../app/trevalo").lexically_normal();
    std::vector<int32_t> limits, classes;
    // Zero instances means "not given", which is free to use because ReadList refuses 0. The last
    // two use -1 for that, since 0 is a valid value for --max-pos.
    int32_t instances = 0, timingUnits = 500, threadMask = 1, maxPos = -1, nonImproving = -1;
    bool quick = false;
    std::string keep;
    uint16_t port = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option that needs a value but comes last matches no branch below and ends in the
        // usage text with exit code 2.
        const bool hasValue = i + 1 < argc;
        bool ok = true;
        if (a == "--help" || a == "-h") {
            Usage(std::cout);
            return 0;
        } else if (a == "--quick") {
            quick = true;
        } else if (a == "--server" && hasValue) {
            server = argv[++i];
        } else if (a == "--limits" && hasValue) {
            ok = ReadList(argv[++i], limits);
        } else if (a == "--classes" && hasValue) {
            ok = ReadList(argv[++i], classes);
        } else if (a == "--instances" && hasValue) {
            std::vector<int32_t> v;
            ok = ReadList(argv[++i], v) && v.size() == 1 && v[0] <= trv::kQualityInstancesPerClass;
            if (ok) instances = v[0];
        } else if (a == "--timing-units" && hasValue) {
            const std::string v = argv[++i];
            std::vector<int32_t> n;
            ok = v == "0" || (ReadList(v.c_str(), n) && n.size() == 1);
            // n[0] is read only after a successful parse; after a failed one n may be empty.
            timingUnits = v == "0" || !ok ? 0 : n[0];
        } else if (a == "--thread-mask" && hasValue) {
            std::vector<int32_t> v;
            ok = ReadList(argv[++i], v) && v.size() == 1;
            if (ok) threadMask = v[0];
        } else if (a == "--max-pos" && hasValue) {
            const std::string v = argv[++i];
            std::vector<int32_t> n;
            ok = v == "0" || (ReadList(v.c_str(), n) && n.size() == 1);
            if (ok) maxPos = v == "0" ? 0 : n[0];
        } else if (a == "--non-improving" && hasValue) {
            std::vector<int32_t> v;
            ok = ReadList(argv[++i], v) && v.size() == 1;
            if (ok) nonImproving = v[0];
        } else if (a == "--keep" && hasValue) {
            keep = argv[++i];
        } else if (a == "--port" && hasValue) {
            std::vector<int32_t> v;
            // The range is checked before the cast, which would otherwise wrap a number such as
            // 65536 to 0.
            ok = ReadList(argv[++i], v) && v.size() == 1 && v[0] >= 1 && v[0] <= 65535;
            if (ok) port = static_cast<uint16_t>(v[0]);
        } else {
            ok = false;
        }
        if (!ok) {
            Usage(std::cerr);
            return 2;
        }
    }
    // Defaults are filled in after all flags are read, so --quick never overrides an explicit
    // value, whichever comes first.
    if (limits.empty()) limits = quick ? std::vector<int32_t>{1} : std::vector<int32_t>{1, 2, 10};
    if (classes.empty()) classes = quick ? std::vector<int32_t>{3, 10, 30, 100}
                                         : std::vector<int32_t>(trv::kQualityClasses.begin(), trv::kQualityClasses.end());
    if (instances == 0) instances = quick ? 3 : trv::kQualityInstancesPerClass;

    struct TPlanned {
        trv::TQualityInstance instance;
        int32_t limit = 0;
    };
    // With --quick alone this holds 1 limit x (4 classes x 3 instances + 1 timing job) = 13 jobs.
    std::vector<TPlanned> jobs;
    for (const int32_t limit : limits) {
        const trv::TQualityOptions options{limit, threadMask, maxPos, nonImproving};
        for (const int32_t types : classes)
            for (int32_t i = 1; i <= instances; ++i) jobs.push_back({trv::MakeQualityInstance(types, i, options), limit});
        if (timingUnits > 0) jobs.push_back({trv::MakeTimingInstance(timingUnits, options), limit});
    }

    struct sigaction sa {};
    sa.sa_handler = OnSignal;  // no SA_RESTART: a wait on the server ends at once
    sigemptyset(&sa.sa_mask);
    // Installed before the server exists, so that from its start on these signals set the flag
    // instead of ending the process without a Stop.
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &sa, nullptr);

    // Tested before the scratch folder is made, so a wrong path leaves nothing behind.
    if (::access(server.c_str(), X_OK) != 0) {
        std::cerr << "trevalo-quality: cannot run " << server << " (make release builds it)\n";
        return 2;
    }
    // mkdtemp writes the final name over the X characters, so this must be a writable array.
    char rootTemplate[] = "/tmp/trevalo-quality-XXXXXX";
    if (::mkdtemp(rootTemplate) == nullptr) {
        std::cerr << "trevalo-quality: cannot make a scratch folder\n";
        return 2;
    }
    const fs::path root = rootTemplate;
    if (!keep.empty()) fs::create_directories(keep, ec);

    std::cout << "trevalo-quality: " << jobs.size() << " jobs (" << classes.size() << " classes x " << instances
              << (timingUnits > 0 ? " + a timing job of " + std::to_string(timingUnits) + " boxes" : std::string())
              << " per limit), thread mask " << threadMask << ", maxnumpospercontainer "
              << (maxPos >= 0 ? std::to_string(maxPos) : std::string("(default)")) << ", "
              << std::thread::hardware_concurrency() << " cores, server " << server << '\n';
    trv::TQualityServer srv;
    std::string error;
    trv::TServerStart start{server, root.string(), 1};
    start.port = port;
    if (!srv.Start(start, error)) {
        std::cerr << "trevalo-quality: " << error << "\nscratch folder kept: " << root.string() << '\n';
        return 2;
    }
    std::cout << "server listening on 127.0.0.1:" << srv.Port() << ", folder " << root.string() << std::endl;
    {
        // The workers leave their start-up pause with the first job: that wait is no job's time.
        trv::TLineClient warmUp(srv.Port(), &gStop);
        // The outcome is dropped: this job enters neither the tables nor the exit code.
        trv::RunQualityJob(warmUp, trv::MakeQualityInstance(3, 1, trv::TQualityOptions{1, 1}), 1,
                           std::chrono::seconds(120));
    }

    std::vector<trv::TJobOutcome> outcomes;
    bool kept = false;
    std::unique_ptr<trv::TLineClient> client;
    for (std::size_t k = 0; k < jobs.size() && !gStop; ++k) {
        const trv::TQualityInstance& inst = jobs[k].instance;
        const int32_t limit = jobs[k].limit;
        // The connection is kept from job to job and made anew only after it dropped or was given
        // up below.
        if (!client || !client->Connected()) client = std::make_unique<trv::TLineClient>(srv.Port(), &gStop);
        // The wait grows with the limit: 63 s for a 1 s job, 90 s for a 10 s job.
        const std::chrono::seconds bound(limit * 3 + 60);
        trv::TJobOutcome o = trv::RunQualityJob(*client, inst, limit, bound);
        // Leaving before the outcome is stored keeps a job cut short by a signal out of the
        // tables.
        if (gStop) break;
        // A late answer must not be read as the next job's.
        if (!o.answered) client.reset();
        std::cout << trv::ProgressLine(o, k + 1, jobs.size()) << std::endl;
        // The limit is part of the name because the same instance runs once per limit; without it
        // a later limit would overwrite the files of an earlier one.
        const std::string base = inst.name + "-" + std::to_string(limit) + "s";
        if (!keep.empty()) {
            WriteFile(fs::path(keep) / (base + ".job.xml"), inst.xml);
            WriteFile(fs::path(keep) / (base + ".result.xml"), o.result);
        }
        if (!o.violations.empty()) {
            const fs::path failed = root / "failed";
            fs::create_directories(failed, ec);
            WriteFile(failed / (base + ".job.xml"), inst.xml);
            WriteFile(failed / (base + ".result.xml"), o.result);
            std::ostringstream all;
            for (const std::string& v : o.violations) all << v << '\n';
            WriteFile(failed / (base + ".violations.txt"), all.str());
            kept = true;
        }
        // The result text is on disk by now if it was wanted, so only the figures stay in memory
        // for the rest of the run.
        o.result.clear();
        outcomes.push_back(std::move(o));
    }
    client.reset();
    const int32_t exitCode = srv.Stop();
    // Read once, after the stop: a signal during shutdown still counts as an interruption, a later
    // one no longer changes the outcome.
    const bool interrupted = gStop;
    std::cout << (interrupted ? "interrupted; " : "") << "server stopped with DIE, exit code " << exitCode << '\n';

    const std::map<std::string, trv::TPhaseSplit> splits = trv::ReadPhaseSplits(srv.LogText());
    for (trv::TJobOutcome& o : outcomes)
        if (auto s = splits.find(o.jobId); s != splits.end()) o.split = s->second;
    trv::WriteQualityTables(std::cout, outcomes);
    trv::WriteSplitTable(std::cout, outcomes);

    // The size test catches a loop that ended early, which checking the stored outcomes alone
    // would miss.
    bool sound = exitCode == 0 && !interrupted && outcomes.size() == jobs.size();
    for (const trv::TJobOutcome& o : outcomes) sound = sound && o.readable && o.violations.empty();
    // An interrupted run also loses its folder, unless a job had violations or the server ended
    // with a nonzero code.
    if (kept || exitCode != 0) {
        std::cout << "\nscratch folder kept (settings, server log, failed jobs with their results): " << root.string()
                  << '\n';
    } else {
        fs::remove_all(root, ec);
    }
    // 130 is the shell's convention for SIGINT, 128 + 2; it is returned for SIGTERM and SIGHUP as
    // well.
    if (interrupted) return 130;
    return sound ? 0 : 1;
}
