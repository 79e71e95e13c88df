// TCP command server on the loopback: an 8 MB OPTIMIZE line taken in and an 8 MB reply sent back
// (bytes per second both ways together), the same size through the wire path alone (an unknown
// command echoed back), and STATUS round trips on one connection (calls per second). The server
// runs in-process with a worker that finishes every job at once and a 1 ms wait pass, so that the
// figures show the wire, not the server's polling.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "foundation/buffered_logger.hpp"
#include "model/io.hpp"
#include "model/job.hpp"
#include "model/static_data.hpp"
#include "server/tcp_server.hpp"
#include "tcp_load.hpp"

namespace {

using namespace trv;

constexpr std::size_t kEightMB = 8 * 1024 * 1024 - 64;  // the line with its keyword stays under the cap

// One server for the whole run, with a worker that answers every job with the canned output.
class TBenchServer {
public:
    TBenchServer() {
        namespace fs = std::filesystem;
        FRoot = fs::temp_directory_path() / ("trv_tcp_bench_" + std::to_string(::getpid()));
        fs::create_directories(FRoot);
        const std::string ini = (FRoot / "trevalo.ini").string();
        std::ofstream(ini) << "[Data]\nInputFolder=" << FRoot.string() << "/\n[Options]\nLogFolder=" << FRoot.string()
                           << "/\n";
        GetIO(ini);
        FLogThread = std::make_unique<TLogThread>();
        FLogThread->Start();
        TTCPIPOptions options;
        options.Port = 0;
        options.WaitTick = std::chrono::milliseconds(1);
        FServer = std::make_unique<TCPIP>(nullptr, options);
        FServer->OpenConnection();
        FWorker = std::thread([this] {
            while (!FStop) {
                const std::shared_ptr<TJob> job = GetStaticData()->IncomingLoadList().TakeFirst();
                if (!job) {
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                    continue;
                }
                job->putPayloadOut(output);
                job->UpdateStatus(jsQueued, jsCompleted);
            }
        });
    }
    ~TBenchServer() {
        FStop = true;
        FWorker.join();
        FServer.reset();
        FLogThread.reset();
        std::error_code ec;
        std::filesystem::remove_all(FRoot, ec);
    }
    uint16_t Port() const { return FServer->ListeningPort(); }

    std::string output = "<vexlo/>";  // set before the worker runs a job

private:
    std::filesystem::path FRoot;
    std::unique_ptr<TLogThread> FLogThread;
    std::unique_ptr<TCPIP> FServer;
    std::atomic<bool> FStop{false};
    std::thread FWorker;
};

TBenchServer& Server() {
    static TBenchServer server;
    return server;
}

std::string Filler(std::size_t n) {
    std::string s;
    s.reserve(n);
    while (s.size() < n) s += "<product productid=\"P1\" quantity=\"10\"/>";
    s.resize(n);
    return s;
}

void BM_Optimize8MBInAndOut(benchmark::State& state) {
    TBenchServer& server = Server();
    const std::string line = "OPTIMIZE <vexlo><load loadid=\"L1\">" + Filler(kEightMB) + "</load></vexlo>";
    server.output = "<vexlo>" + Filler(kEightMB) + "</vexlo>";
    load::detail::TLoadClient client(server.Port());
    for (auto _ : state) {
        if (!client.Ask(line)) state.SkipWithError("no answer");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(line.size() + server.output.size()));
}
BENCHMARK(BM_Optimize8MBInAndOut)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_UnknownLine8MBEchoed(benchmark::State& state) {
    TBenchServer& server = Server();
    const std::string line = "<vexlo a=\"1\">" + Filler(kEightMB);
    load::detail::TLoadClient client(server.Port());
    for (auto _ : state) {
        // The unknown-command answer has no block: a STATUS behind it ends the exchange.
        if (!client.Ask(line + "\r\nSTATUS")) state.SkipWithError("no answer");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(2 * line.size()));
}
BENCHMARK(BM_UnknownLine8MBEchoed)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_Status(benchmark::State& state) {
    TBenchServer& server = Server();
    load::detail::TLoadClient client(server.Port());
    for (auto _ : state) {
        if (!client.Ask("STATUS")) state.SkipWithError("no answer");
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_Status)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
