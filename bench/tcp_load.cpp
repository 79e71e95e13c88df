// Load test of the TCP command server on the loopback: starts the server in-process with fake
// workers that spin the CPU per job (or connects to --port of a running server), runs the clients
// and prints requests per second and p50/p99 latency per command. Exits 1 when a request went
// unanswered. --job sends that XML file as the OPTIMIZE document, its line ends turned to spaces.
//
//   tcp_load [--clients N] [--requests N] [--port P] [--workers N] [--spin-ms N] [--limit-s N]
//            [--job FILE]
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "foundation/buffered_logger.hpp"
#include "model/io.hpp"
#include "server/stats.hpp"
#include "server/tcp_server.hpp"
#include "tcp_load.hpp"

int main(int argc, char** argv) {
    using namespace trv;
    load::TLoadOptions options;
    int port = 0;
    int workers = 4;
    int spinMs = 20;
    for (int i = 1; i + 1 < argc; i += 2) {
        const int v = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--job")) {
            std::ifstream in(argv[i + 1], std::ios::binary);
            if (!in) {
                std::fprintf(stderr, "cannot read %s\n", argv[i + 1]);
                return 2;
            }
            std::string doc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // One command per line on the wire.
            std::replace(doc.begin(), doc.end(), '\n', ' ');
            std::replace(doc.begin(), doc.end(), '\r', ' ');
            options.optimizeLine = "OPTIMIZE " + doc;
        } else if (!std::strcmp(argv[i], "--clients")) options.clients = v;
        else if (!std::strcmp(argv[i], "--requests")) options.requests = v;
        else if (!std::strcmp(argv[i], "--port")) port = v;
        else if (!std::strcmp(argv[i], "--workers")) workers = v;
        else if (!std::strcmp(argv[i], "--spin-ms")) spinMs = v;
        else if (!std::strcmp(argv[i], "--limit-s")) options.limit = std::chrono::seconds(v);
        else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }

    load::TLoadResult result;
    if (port > 0) {
        std::printf("tcp_load: %d clients x %d requests against 127.0.0.1:%d\n", options.clients, options.requests, port);
        result = load::RunLoad(static_cast<uint16_t>(port), options);
    } else {
        namespace fs = std::filesystem;
        const fs::path root = fs::temp_directory_path() / ("trv_tcp_load_" + std::to_string(::getpid()));
        fs::create_directories(root);
        const std::string ini = (root / "trevalo.ini").string();
        std::ofstream(ini) << "[Data]\nInputFolder=" << root.string() << "/\n[Options]\nNumberOfThreads=" << workers
                           << "\nLogFolder=" << root.string() << "/\n";
        GetIO(ini);
        {
            TLogThread logThread;
            logThread.Start();
            TTCPIPOptions tcp;
            tcp.Port = 0;
            TCPIP server(nullptr, tcp);
            server.OpenConnection();
            if (!server.Active()) {
                std::fprintf(stderr, "the server did not start\n");
                return 2;
            }
            load::TSpinWorkers spin(workers, std::chrono::milliseconds(spinMs));
            std::printf("tcp_load: %d clients x %d requests, in-process server with %d workers spinning %d ms per job\n",
                        options.clients, options.requests, workers, spinMs);
            result = load::RunLoad(server.ListeningPort(), options);
        }
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    load::PrintLoad(result);
    return result.Answered() == result.Sent() && !result.stoppedByLimit ? 0 : 1;
}
