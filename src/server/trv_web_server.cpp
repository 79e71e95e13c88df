#include "server/trv_web_server.hpp"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/buffered_logger.hpp"
#include "model/io.hpp"
#include "model/static_data.hpp"
#include "server/stats.hpp"

namespace trv {

namespace {

constexpr char kHead[] = "<html><head><title>Trevalo Status - Ostrandi Optimization Inc.</title>";
constexpr char kStyle[] =
    "<style TYPE=\"text/css\">"
    "<!--"
    "body { margin: 0ex 1ex; padding: 0px; font-family: sans-serif; font-size: 0.8em; }"
    "div.header { font-size: 1.2em; margin-top: 12px; padding: 5px 10px 5px 10px; text-align: center; "
    "background-color: #000000; color: white; }"
    "div.footer { font-size: 0.8em; margin-top: 12px; padding: 5px 10px 5px 10px; text-align: right; "
    "background-color: #000000; color: white; }"
    "table.fixed { table-layout:fixed; font-size: 1.0em; }"
    "table.fixed td { overflow: hidden; }"
    "table { empty-cells: show; }"
    ".help-center { text-align: center; }"
    ".help-left { text-align: left; }"
    "-->"
    "</style></head>"
    "<body>";
constexpr char kThreadTable[] =
    "<table class=\"fixed\" border=\"0\" ><col width=\"100px\"/><col width=\"150px\"/><col width=\"150px\"/>"
    "<col width=\"150px\"/><tr>"
    "<th class=\"help-left\">Thread Id</th><th class=\"help-center\">Status</th><th "
    "class=\"help-center\">Count</th><th class=\"help-center\">Ave. Response</th><tr>";

constexpr std::size_t kMaxPayload = 65536;
// What one request may send in all: its line and headers besides a body within the cap. The
// library bounds a body by its Content-Length only; a chunked body, or header lines without end,
// it reads as long as they come.
constexpr std::size_t kMaxRequest = kMaxPayload + 65536;
constexpr std::chrono::seconds kReadTimeout{10};
// One accepted connection whose reads and writes all end by one deadline, and whose reads end
// once the request has sent kMaxRequest bytes.
class TDeadlineStream final : public httplib::Stream {
public:
    TDeadlineStream(int fd, std::chrono::steady_clock::time_point deadline) : FFd(fd), FDeadline(deadline) {}

    bool is_readable() const override { return FPos < FEnd || (FRead < kMaxRequest && Wait(POLLIN)); }
    bool is_writable() const override { return Wait(POLLOUT); }
    ssize_t read(char* ptr, size_t size) override {
        if (FPos == FEnd) {
            if (FRead >= kMaxRequest) {
                FOverrun = true;
                return -1;
            }
            if (!Wait(POLLIN)) return -1;
            ssize_t n;
            do {
                n = ::recv(FFd, FBuffer, std::min(sizeof FBuffer, kMaxRequest - FRead), 0);
            } while (n < 0 && errno == EINTR);
            if (n <= 0) return n;
            FRead += static_cast<size_t>(n);
            FPos = 0;
            FEnd = static_cast<size_t>(n);
        }
        const size_t take = std::min(size, FEnd - FPos);
        std::memcpy(ptr, FBuffer + FPos, take);
        FPos += take;
        return static_cast<ssize_t>(take);
    }
    ssize_t write(const char* ptr, size_t size) override {
        if (!Wait(POLLOUT)) return -1;
        ssize_t n;
        do {
            n = ::send(FFd, ptr, size, MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        return n;
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override { Address(true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { Address(false, ip, port); }
    socket_t socket() const override { return FFd; }
    // The request went on past what one may send.
    bool Overrun() const { return FOverrun; }

private:
    // Whether the socket is ready before the deadline.
    bool Wait(short events) const {
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(FDeadline -
                                                                                    std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{FFd, events, 0};
            const int r = ::poll(&p, 1, static_cast<int>(left.count()));
            if (r < 0 && errno == EINTR) continue;
            return r > 0;
        }
    }
    void Address(bool remote, std::string& ip, int& port) const {
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        const int r = remote ? ::getpeername(FFd, reinterpret_cast<sockaddr*>(&a), &len)
                             : ::getsockname(FFd, reinterpret_cast<sockaddr*>(&a), &len);
        if (r != 0) return;
        char text[INET6_ADDRSTRLEN] = "";
        if (a.ss_family == AF_INET) {
            const auto* v4 = reinterpret_cast<const sockaddr_in*>(&a);
            ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
            port = ntohs(v4->sin_port);
        } else if (a.ss_family == AF_INET6) {
            const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&a);
            ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
            port = ntohs(v6->sin6_port);
        }
        ip = text;
    }

    const int FFd;
    const std::chrono::steady_clock::time_point FDeadline;
    char FBuffer[4096];
    size_t FPos = 0;
    size_t FEnd = 0;
    size_t FRead = 0;  // bytes received in all
    bool FOverrun = false;
};

// The stream the calling page thread serves, for the error handler.
thread_local const TDeadlineStream* tServed = nullptr;

// The page's threads, how many of them the connections of one address may hold at once, how many
// stay free for addresses not yet served (an address takes a second thread only while more than
// that are free), and how many connections of one address may be open (served or waiting).
constexpr std::size_t kPageThreads = 8;
constexpr int32_t kPerAddress = 4;
constexpr int32_t kSpareThreads = 4;
constexpr std::size_t kOpenPerAddress = 64;

// The peer's address, a v4 peer on a dual-stack socket as a.b.c.d; empty when it cannot be read.
std::string PeerAddressOf(int fd) {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return {};
    char text[INET6_ADDRSTRLEN] = "";
    if (a.ss_family == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&a)->sin_addr, text, sizeof text);
    } else if (a.ss_family == AF_INET6) {
        const in6_addr& v6 = reinterpret_cast<const sockaddr_in6*>(&a)->sin6_addr;
        if (IN6_IS_ADDR_V4MAPPED(&v6))
            ::inet_ntop(AF_INET, &v6.s6_addr[12], text, sizeof text);
        else
            ::inet_ntop(AF_INET6, &v6, text, sizeof text);
    }
    return text;
}

void CloseConnection(int fd) {
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

// Runs each task at once, on the listening thread: the page's own threads take the connection.
class TInlineQueue final : public httplib::TaskQueue {
public:
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override {}
};

// The page's server: one request per connection, within one deadline for the whole of it, from the
// connection to the last byte of the answer. A peer that sends its request a line every few seconds
// would otherwise keep a thread of the page for ever (the read time-out counts per read).
// Connections wait for a thread in the order they came, but one address is served at most
// kPerAddress at once: slow peers of one address never keep another address waiting. The
// library's own pool served every connection in turn, so a hundred slow ones of one address held
// every thread for minutes.
class TStatusHttpServer final : public httplib::Server {
public:
    explicit TStatusHttpServer(std::chrono::milliseconds requestTimeout) : FRequestTimeout(requestTimeout) {
        new_task_queue = [] { return new TInlineQueue; };
        for (std::size_t i = 0; i < kPageThreads; ++i) FThreads.emplace_back([this] { Serve(); });
    }
    ~TStatusHttpServer() override { StopServing(); }
    TStatusHttpServer(const TStatusHttpServer&) = delete;
    TStatusHttpServer& operator=(const TStatusHttpServer&) = delete;

    int32_t Serving() {
        std::lock_guard lock(FLock);
        return FBusy;
    }
    int32_t Waiting() {
        std::lock_guard lock(FLock);
        return static_cast<int32_t>(FWaiting.size());
    }

    // After the listener has stopped: connections still waiting are closed unanswered, those being
    // served end by their deadline; the threads are joined.
    void StopServing() {
        {
            std::lock_guard lock(FLock);
            FStopped = true;
            for (const TWaiting& w : FWaiting) CloseConnection(w.fd);
            FWaiting.clear();
            FOpenOf.clear();
        }
        FChanged.notify_all();
        for (std::thread& t : FThreads) {
            if (t.joinable()) t.join();
        }
    }

private:
    struct TWaiting {
        int fd;
        std::string peer;
    };

    // On the listening thread: the connection waits for a turn.
    bool process_and_close_socket(socket_t sock) override {
        std::string peer = PeerAddressOf(sock);
        int64_t refused = 0;
        {
            std::lock_guard lock(FLock);
            std::size_t& open = FOpenOf[peer];
            if (!FStopped && open < kOpenPerAddress) {
                ++open;
                FWaiting.push_back({sock, std::move(peer)});
                FChanged.notify_one();
                return true;
            }
            if (open == 0) FOpenOf.erase(peer);
            ++FRefused;
            const auto now = std::chrono::steady_clock::now();
            if (!FStopped && (!FWarned || now - FLastWarning >= std::chrono::minutes(1))) {
                FWarned = true;
                FLastWarning = now;
                refused = FRefused;
                FRefused = 0;
            }
        }
        CloseConnection(sock);
        if (refused > 0)
            GetBufferedLogger()->Log("Status page connection from " + peer + " refused: " +
                                         std::to_string(kOpenPerAddress) + " connections of that address open; " +
                                         std::to_string(refused) + " refused since the last warning",
                                     0, LL_WARNING);
        return true;
    }

    // A thread of the page: the first waiting connection whose address has a turn free.
    void Serve() {
        std::unique_lock lock(FLock);
        for (;;) {
            std::deque<TWaiting>::iterator next;
            FChanged.wait(lock, [&] {
                if (FStopped) return true;
                const int32_t idle = static_cast<int32_t>(kPageThreads) - FBusy;
                next = std::find_if(FWaiting.begin(), FWaiting.end(), [&](const TWaiting& w) {
                    const auto serving = FServing.find(w.peer);
                    // Served already: a further thread only while enough stay free for others.
                    return serving == FServing.end() || (serving->second < kPerAddress && idle > kSpareThreads);
                });
                return next != FWaiting.end();
            });
            if (FStopped) return;
            const TWaiting taken = std::move(*next);
            FWaiting.erase(next);
            ++FServing[taken.peer];
            ++FBusy;
            lock.unlock();
            {
                TDeadlineStream stream(taken.fd, std::chrono::steady_clock::now() + FRequestTimeout);
                tServed = &stream;
                bool closed = false;
                process_request(stream, true, closed, [](httplib::Request&) {});
                tServed = nullptr;
            }
            CloseConnection(taken.fd);
            lock.lock();
            --FBusy;
            if (--FServing[taken.peer] <= 0) FServing.erase(taken.peer);
            if (const auto open = FOpenOf.find(taken.peer); open != FOpenOf.end() && --open->second == 0)
                FOpenOf.erase(open);
            // A turn of that address is free: a thread may take its next connection.
            FChanged.notify_all();
        }
    }

    const std::chrono::milliseconds FRequestTimeout;
    std::mutex FLock;  // guards the fields below
    std::condition_variable FChanged;
    bool FStopped = false;
    std::deque<TWaiting> FWaiting;                           // in the order they came
    std::unordered_map<std::string, std::size_t> FOpenOf;   // connections served or waiting, per address
    std::unordered_map<std::string, int32_t> FServing;      // connections being served per address
    int32_t FBusy = 0;                                        // connections being served in all
    int64_t FRefused = 0;                                     // since the last warning
    bool FWarned = false;
    std::chrono::steady_clock::time_point FLastWarning{};
    std::vector<std::thread> FThreads;  // last: they start once everything above is made
};

std::string Row(const char* label, int32_t value, bool blankInBold) {
    // The two row forms differ only in where the blank before the figure stands.
    return std::string("<tr><td>") + label + (blankInBold ? "</td><td><b> " : "</td><td> <b>") +
           std::to_string(value) + "</b></td></tr>";
}

// Waits until the listening thread runs, so that stopping it cannot come too early.
void WaitUntilRunning(const httplib::Server& server) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server.is_running() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

TTRVWebServer::TTRVWebServer(std::chrono::milliseconds requestTimeout)
    : IO(GetIO()), Stats(GetStats()), versionStr(GetStaticData()->GetVersion()) {
    const TTrevaloIniProperties& p = IO->GetProperties();
    refresh = p.WebServerRefreshTime();
    FServer = std::make_unique<TStatusHttpServer>(requestTimeout);
    // No request of this page carries a body worth keeping: a larger one is refused (413) before it
    // is read, and a peer that stops sending is let go.
    FServer->set_payload_max_length(kMaxPayload);
    FServer->set_read_timeout(kReadTimeout);
    // A request that sent more than it may (a chunked body past the cap) failed as unreadable:
    // its answer says why.
    FServer->set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request&, httplib::Response& res) {
            if (tServed != nullptr && tServed->Overrun()) res.status = 413;
            return httplib::Server::HandlerResponse::Unhandled;
        }));
    FServer->Get(".*", [this](const httplib::Request& req, httplib::Response& res) { CommandGet(req, res); });
    const auto other = [this](const httplib::Request& req, httplib::Response& res) { CommandOther(req, res); };
    FServer->Post(".*", other);
    FServer->Put(".*", other);
    FServer->Patch(".*", other);
    FServer->Delete(".*", other);
    FServer->Options(".*", other);
    // The library's default shares the port with any other process of this user (SO_REUSEPORT):
    // a second server would start on a taken port and the two pages alternate. Only a port in
    // TIME_WAIT is taken over (SO_REUSEADDR), so that a restart right after a stop binds.
    FServer->set_socket_options([](int sock) {
        const int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    const int port = p.WebServerPort();
    // Bound as the command listener is: TCP.Address, or every interface when it is empty.
    const std::string& address = p.Address();
    const auto bind = [&] {
        if (!address.empty()) return FServer->bind_to_port(address, port);
        return FServer->bind_to_port("::", port) || FServer->bind_to_port("0.0.0.0", port);
    };
    if (port <= 0 || port > 65535 || !bind()) {
        GetBufferedLogger()->Log("Web Server cannot listen on port " + std::to_string(port), 0, LL_ERROR);
        return;
    }
    FThread = std::thread([server = FServer.get()] { server->listen_after_bind(); });
    WaitUntilRunning(*FServer);
}

TTRVWebServer::~TTRVWebServer() {
    if (!FThread.joinable()) return;
    FServer->stop();
    FThread.join();
}

int32_t TTRVWebServer::Serving() const { return static_cast<TStatusHttpServer&>(*FServer).Serving(); }
int32_t TTRVWebServer::Waiting() const { return static_cast<TStatusHttpServer&>(*FServer).Waiting(); }

void TTRVWebServer::CommandGet(const httplib::Request&, httplib::Response& response) {
    TOverviewStats overview;
    Stats->GetOverviewStats(overview);
    std::vector<TOptimizerStats> rows;
    Stats->GetOptimizerStats(rows);
    const TTrevaloIniProperties& p = IO->GetProperties();

    std::string page = kHead;
    if (refresh > 0) page += "<meta http-equiv=\"refresh\" content=\"" + std::to_string(refresh) + "\" >";
    page += kStyle;
    page += "<div class=\"header\">TrevaloTCP Status (" + p.Address() + ":" + std::to_string(p.Port()) + ")</div>";
    // The misspelt column attribute and the row opened in place of a closing one are the page as
    // operators know it.
    page += "<table class=\"fixed\" border=\"0\"><col width=\"150px\"/><col with=\"250px\"/>";
    page += "<tr><td>System start time</td><td>" + overview.getStartTime() + "</td></tr>";
    page += "<tr><td>System up time</td><td>" + overview.getUpTime() + "</td><tr>";
    page += "</table><br><br>";
    page += kThreadTable;
    int64_t jobs = 0;
    int32_t number = 0;
    for (const TOptimizerStats& s : rows) {
        // The worker's number: the page is open to every address, the host's thread ids are not.
        page += "<tr><td>" + std::to_string(++number) + "</td><td class=\"help-center\">" + s.Status +
                "</td><td class=\"help-center\">" + std::to_string(s.JobCount) + "</td><td class=\"help-center\">" +
                s.getAveTimeAsString() + "</td></tr>";
        jobs += s.JobCount;
    }
    page += "</table><br><br><table class=\"fixed\" border=\"0\" ><col width=\"150px\"/><col width=\"150px\"/>";
    page += "<tr><td>Total orders processed</td><td> <b>" + std::to_string(jobs) + "</b></td></tr>";
    page += "<tr><td>&nbsp;</td><td></td></tr>";
    page += Row("Current connections", overview.ConnectionCount, false);
    page += Row("Peak", overview.MaxConnections, false);
    page += Row("Average", overview.AveConnections, true);
    page += "<tr><td>&nbsp;</td><td></td></tr>";
    page += Row("Queue length", overview.QueueLength, true);
    page += Row("Peak", overview.MaxQueueLength, true);
    page += Row("Average", overview.AveQueueLength, true);
    page += "</table>";
    page += "<div class=\"footer\">TrevaloTCP " + versionStr + "</div></body></html>";
    response.set_content(page, "text/html");
}

void TTRVWebServer::CommandOther(const httplib::Request&, httplib::Response&) {}

}  // namespace trv
