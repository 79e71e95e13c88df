// A TCP command server on a free loopback port over scratch folders, a fake worker that takes jobs
// from the queue and completes them with a canned output, and a blocking socket client.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "model/io.hpp"
#include "model/io_fixture.hpp"
#include "model/job.hpp"
#include "model/list_handler.hpp"
#include "model/static_data.hpp"
#include "server/stats.hpp"
#include "server/tcp_server.hpp"

namespace trv::test {

// Waits for a condition that other threads make true; false when the bound ran out.
// A loopback port free at the time of asking, for a server process a test starts.
inline uint16_t FreeLoopbackPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds bound = std::chrono::seconds(20)) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A blocking client socket; every read gives up after 20 s so that a missing answer fails a test
// instead of hanging it. A receive buffer of that many bytes (0: the system's, which grows) makes an
// answer the client does not read stall its sender early.
class TClient {
public:
    explicit TClient(uint16_t port, const char* from = nullptr, int receiveBuffer = 0)
        : FSocket(::socket(AF_INET, SOCK_STREAM, 0)) {
        timeval tv{20, 0};
        ::setsockopt(FSocket, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ::setsockopt(FSocket, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        if (receiveBuffer > 0) ::setsockopt(FSocket, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        if (from != nullptr) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            ::inet_pton(AF_INET, from, &local.sin_addr);
            ::bind(FSocket, reinterpret_cast<sockaddr*>(&local), sizeof local);
        }
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        FConnected = ::connect(FSocket, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~TClient() { Close(); }
    TClient(const TClient&) = delete;
    TClient& operator=(const TClient&) = delete;

    bool Connected() const { return FConnected; }
    bool Send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::send(FSocket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            bytes.remove_prefix(std::size_t(n));
        }
        return true;
    }
    bool SendLine(const std::string& line) { return Send(line + "\r\n"); }
    void ShutdownSend() { ::shutdown(FSocket, SHUT_WR); }
    void Close() {
        if (FSocket >= 0) ::close(FSocket);
        FSocket = -1;
    }
    // Up to n bytes; fewer when the server closed or the read timed out.
    std::string Read(std::size_t n) {
        std::string s;
        while (s.size() < n) {
            const std::size_t want = n - s.size();
            const std::size_t take = FPending.size() < want ? FPending.size() : want;
            s.append(FPending, 0, take);
            FPending.erase(0, take);
            if (s.size() == n) break;
            if (!Fill()) break;
        }
        return s;
    }
    // One line with its line end; what came when the server closed or the read timed out.
    std::string ReadLine() {
        for (;;) {
            const std::size_t lf = FPending.find('\n');
            if (lf != std::string::npos) {
                std::string line = FPending.substr(0, lf + 1);
                FPending.erase(0, lf + 1);
                return line;
            }
            if (!Fill()) {
                std::string rest = std::move(FPending);
                FPending.clear();
                return rest;
            }
        }
    }
    // A response block through its "." line.
    std::string ReadBlock() {
        std::string block;
        for (;;) {
            const std::string line = ReadLine();
            block += line;
            if (line == ".\r\n" || line.empty() || line.back() != '\n') return block;
        }
    }
    // Everything until the server closes.
    // A longer bound for exchanges whose size makes a loaded machine slow to answer.
    void SetTimeout(int seconds) {
        timeval tv{seconds, 0};
        ::setsockopt(FSocket, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ::setsockopt(FSocket, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    }
    std::string ReadToEnd() {
        std::string s = std::move(FPending);
        FPending.clear();
        while (Fill()) {
            s += FPending;
            FPending.clear();
        }
        return s;
    }

private:
    bool Fill() {
        char buf[65536];
        const ssize_t n = ::recv(FSocket, buf, sizeof buf, 0);
        if (n <= 0) return false;
        FPending.append(buf, std::size_t(n));
        return true;
    }

    int FSocket;
    bool FConnected = false;
    std::string FPending;
};

// Sends the lines, shuts the sending side and gives everything the server sent until it closed.
inline std::string Transcript(uint16_t port, const std::vector<std::string>& lines) {
    TClient client(port);
    for (const std::string& line : lines) client.SendLine(line);
    client.ShutdownSend();
    return client.ReadToEnd();
}

// Takes jobs from the queue and completes them with the canned output. Paused, it leaves the queue
// alone; holding, it takes jobs and never finishes them.
class TFakeWorker {
public:
    TFakeWorker() : FThread([this] { Run(); }) {}
    ~TFakeWorker() {
        {
            std::lock_guard lock(FLock);
            FStop = true;
        }
        FChanged.notify_all();
        FThread.join();
    }
    void SetOutput(std::string output) {
        std::lock_guard lock(FLock);
        FOutput = std::move(output);
    }
    void Pause(bool paused) {
        {
            std::lock_guard lock(FLock);
            FPaused = paused;
        }
        FChanged.notify_all();
    }
    // Runs on every job taken, before it is finished (as a worker fills a job from its document).
    void SetPrepare(std::function<void(TJob&)> prepare) {
        std::lock_guard lock(FLock);
        FPrepare = std::move(prepare);
    }
    void Hold(bool hold) {
        std::lock_guard lock(FLock);
        FHold = hold;
    }
    int Completed() const { return FCompleted.load(); }
    std::shared_ptr<TJob> LastTaken() {
        std::lock_guard lock(FLock);
        return FLast;
    }

private:
    void Run() {
        std::unique_lock lock(FLock);
        while (!FStop) {
            if (FPaused) {
                FChanged.wait(lock);
                continue;
            }
            lock.unlock();
            std::shared_ptr<TJob> job = GetStaticData()->IncomingLoadList().TakeFirst();
            lock.lock();
            if (!job) {
                FChanged.wait_for(lock, std::chrono::milliseconds(1));
                continue;
            }
            FLast = job;
            job->UpdateStatus(jsQueued, jsInProgress);
            if (FPrepare) FPrepare(*job);
            if (FHold) continue;
            job->putPayloadOut(FOutput);
            job->UpdateStatus(jsInProgress, jsCompleted);
            ++FCompleted;
        }
    }

    std::mutex FLock;
    std::condition_variable FChanged;
    bool FStop = false;
    bool FPaused = false;
    bool FHold = false;
    std::string FOutput = "<vexlo>done</vexlo>";
    std::shared_ptr<TJob> FLast;
    std::function<void(TJob&)> FPrepare;
    std::atomic<int> FCompleted{0};
    std::thread FThread;
};

// Short passes, so that tests never wait long for the server's own polling.
inline TTCPIPOptions FastOptions() {
    TTCPIPOptions o;
    o.Port = 0;
    o.WaitTick = std::chrono::milliseconds(2);
    o.ClearTick = std::chrono::milliseconds(0);
    return o;
}

// A listening server over fresh services. Extra settings lines go to the end of the file; the log
// folder is the original-data folder "done/".
class TTcpServer {
public:
    explicit TTcpServer(const std::string& extraIni = "", TTCPIPOptions options = FastOptions(),
                        IUpdateIntake* intake = nullptr)
        : folders(extraIni) {
        ResetIOForTests();
        GetIO(folders.Ini());
        ResetStaticDataForTesting();
        ResetListHandlerForTesting();
        ResetStatsForTests(std::make_shared<TStats>(1));
        server = std::make_unique<TCPIP>(intake, options);
        server->OpenConnection();
    }
    ~TTcpServer() {
        server.reset();
        ResetStatsForTests();
        ResetListHandlerForTesting();
        ResetStaticDataForTesting();
        ResetIOForTests();
    }
    uint16_t Port() const { return server->ListeningPort(); }
    void SetFeatures(const std::string& codes) { GetStaticData()->SetFeatureCode(codes); }

    TLogCapture log;  // first, so the server logs into it
    TServerFolders folders;
    std::unique_ptr<TCPIP> server;
};

}  // namespace trv::test
