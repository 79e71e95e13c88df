// The status page: a small HTTP server that answers every GET, whatever its path or query, with
// one self-refreshing HTML page of the statistics. It listens on WebServer.Port at TCP.Address (every
// interface when that is empty) from creation until destruction, which stops and joins it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace trv {

class IIO;
class IStats;

class TTRVWebServer {
public:
    // Takes the settings, the statistics and the program version, then listens at once. A port
    // that cannot be bound is logged; the server then answers nothing. requestTimeout bounds a
    // whole request, from its connection to the end of its answer (tests shorten it).
    explicit TTRVWebServer(std::chrono::milliseconds requestTimeout = std::chrono::seconds(10));
    ~TTRVWebServer();
    TTRVWebServer(const TTRVWebServer&) = delete;
    TTRVWebServer& operator=(const TTRVWebServer&) = delete;

    // Whether the server listens.
    bool Active() const { return FThread.joinable(); }
    // Connections being served and connections waiting for a thread, now.
    int32_t Serving() const;
    int32_t Waiting() const;

    // The page, built from fresh copies of the statistics.
    void CommandGet(const httplib::Request& request, httplib::Response& response);
    // Other methods get an empty response.
    void CommandOther(const httplib::Request& request, httplib::Response& response);

private:
    std::shared_ptr<IIO> IO;
    std::shared_ptr<IStats> Stats;
    std::string versionStr;
    int32_t refresh = 5;  // seconds between reloads of the page; 0 or less: no reload
    std::unique_ptr<httplib::Server> FServer;
    std::thread FThread;
};

}  // namespace trv
