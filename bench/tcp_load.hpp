// The TCP load run shared by bench/tcp_load and its small ctest variant: N clients on the loopback,
// each sending a fixed number of requests that alternate STATUS and a small OPTIMIZE, with the
// latency of every answer; and fake workers that take jobs from the queue and spin the CPU for a
// while per job, so that STATUS is measured while every worker is busy.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "model/job.hpp"
#include "model/static_data.hpp"

namespace trv::load {

using TClock = std::chrono::steady_clock;

struct TLoadOptions {
    int clients = 32;
    int requests = 200;  // per client, alternating STATUS and OPTIMIZE
    std::chrono::seconds limit{60};  // the run stops by itself after this
    std::string optimizeLine;  // empty: a tiny built-in job
};

struct TCommandFigures {
    explicit TCommandFigures(const char* name) : command(name) {}

    const char* command;
    int64_t sent = 0;
    int64_t answered = 0;  // a whole response block came back
    std::vector<double> latencyMs;

    double Percentile(double p) const {
        if (latencyMs.empty()) return 0.0;
        std::vector<double> v = latencyMs;
        std::sort(v.begin(), v.end());
        const auto ix = std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())));
        return v[ix];
    }
};

struct TLoadResult {
    TCommandFigures status{"STATUS"};
    TCommandFigures optimize{"OPTIMIZE"};
    double seconds = 0.0;
    bool stoppedByLimit = false;

    int64_t Sent() const { return status.sent + optimize.sent; }
    int64_t Answered() const { return status.answered + optimize.answered; }
};

// Takes jobs from the store's queue and finishes each after spinning the CPU for `spin`.
class TSpinWorkers {
public:
    TSpinWorkers(int count, std::chrono::milliseconds spin) : FSpin(spin) {
        for (int i = 0; i < count; ++i) FThreads.emplace_back([this] { Run(); });
    }
    ~TSpinWorkers() {
        FStop = true;
        for (auto& t : FThreads) t.join();
    }
    int64_t Done() const { return FDone.load(); }

private:
    void Run() {
        while (!FStop) {
            const std::shared_ptr<TJob> job = GetStaticData()->IncomingLoadList().TakeFirst();
            if (!job) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            job->UpdateStatus(jsQueued, jsInProgress);
            const auto until = TClock::now() + FSpin;
            uint64_t x = 1;
            while (TClock::now() < until) x = x * 6364136223846793005ULL + 1442695040888963407ULL;
            job->putPayloadOut("<vexlo><result spin=\"" + std::to_string(x & 0xFF) + "\"/></vexlo>");
            // Counted before the caller can see the answer: once every answer is in, so is the count.
            ++FDone;
            job->UpdateStatus(jsInProgress, jsCompleted);
        }
    }

    const std::chrono::milliseconds FSpin;
    std::atomic<bool> FStop{false};
    std::atomic<int64_t> FDone{0};
    std::vector<std::thread> FThreads;
};

namespace detail {

class TLoadClient {
public:
    explicit TLoadClient(uint16_t port) : FSocket(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        FConnected = ::connect(FSocket, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~TLoadClient() { ::close(FSocket); }
    bool Connected() const { return FConnected; }
    // Wakes a read that waits for ever (the run's limit).
    void Abort() { ::shutdown(FSocket, SHUT_RDWR); }

    // Sends the line and reads through the end of the response block (a reply-code line and a
    // greeting before it are skipped over).
    bool Ask(const std::string& line) {
        const std::string wire = line + "\r\n";
        for (std::size_t done = 0; done < wire.size();) {
            const ssize_t n = ::send(FSocket, wire.data() + done, wire.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += std::size_t(n);
        }
        // Every block ends in a line of its own after the line end of its last line.
        std::size_t from = 0;
        for (;;) {
            const std::size_t end = FPending.find("\r\n.\r\n", from);
            if (end != std::string::npos) {
                FPending.erase(0, end + 5);
                return true;
            }
            from = FPending.size() < 4 ? 0 : FPending.size() - 4;
            char buf[65536];
            const ssize_t n = ::recv(FSocket, buf, sizeof buf, 0);
            if (n <= 0) return false;
            FPending.append(buf, std::size_t(n));
        }
    }

private:
    int FSocket;
    bool FConnected = false;
    std::string FPending;
};

}  // namespace detail

// Runs the clients against the server on the loopback port and gathers their figures.
inline TLoadResult RunLoad(uint16_t port, const TLoadOptions& options) {
    const std::string optimize =
        !options.optimizeLine.empty()
            ? options.optimizeLine
            : "OPTIMIZE <vexlo><load loadid=\"L1\"><container containerid=\"C1\"/><product productid=\"P1\" "
              "quantity=\"10\"/></load></vexlo>";
    TLoadResult result;
    std::mutex lock;
    std::vector<std::unique_ptr<detail::TLoadClient>> clients;
    for (int i = 0; i < options.clients; ++i) clients.push_back(std::make_unique<detail::TLoadClient>(port));

    std::mutex stopLock;
    std::condition_variable stopChanged;
    bool finished = false;
    std::atomic<bool> limitReached{false};
    const auto start = TClock::now();
    // Ends the run at the limit, also when a client waits for an answer that never comes.
    std::thread watchdog([&] {
        std::unique_lock l(stopLock);
        if (!stopChanged.wait_until(l, start + options.limit, [&] { return finished; })) {
            limitReached = true;
            for (auto& c : clients) c->Abort();
        }
    });
    std::vector<std::thread> threads;
    for (int i = 0; i < options.clients; ++i) {
        threads.emplace_back([&, i] {
            TCommandFigures status{"STATUS"};
            TCommandFigures opt{"OPTIMIZE"};
            detail::TLoadClient& client = *clients[std::size_t(i)];
            for (int r = 0; r < options.requests && client.Connected() && !limitReached; ++r) {
                TCommandFigures& f = r % 2 == 0 ? status : opt;
                ++f.sent;
                const auto t0 = TClock::now();
                const bool ok = client.Ask(r % 2 == 0 ? std::string("STATUS") : optimize);
                if (!ok) break;
                ++f.answered;
                f.latencyMs.push_back(std::chrono::duration<double, std::milli>(TClock::now() - t0).count());
            }
            std::lock_guard l(lock);
            for (auto [from, to] : {std::pair{&status, &result.status}, std::pair{&opt, &result.optimize}}) {
                to->sent += from->sent;
                to->answered += from->answered;
                to->latencyMs.insert(to->latencyMs.end(), from->latencyMs.begin(), from->latencyMs.end());
            }
        });
    }
    for (auto& t : threads) t.join();
    {
        std::lock_guard l(stopLock);
        finished = true;
    }
    stopChanged.notify_all();
    watchdog.join();
    result.seconds = std::chrono::duration<double>(TClock::now() - start).count();
    result.stoppedByLimit = limitReached;
    return result;
}

inline void PrintLoad(const TLoadResult& r, std::FILE* out = stdout) {
    std::fprintf(out, "elapsed %.2f s%s, %lld requests answered of %lld sent, %.1f requests/s\n", r.seconds,
                 r.stoppedByLimit ? " (stopped at the limit)" : "", static_cast<long long>(r.Answered()),
                 static_cast<long long>(r.Sent()), r.seconds > 0 ? double(r.Answered()) / r.seconds : 0.0);
    for (const TCommandFigures* f : {&r.status, &r.optimize})
        std::fprintf(out, "%-9s %6lld sent %6lld answered  p50 %8.2f ms  p99 %8.2f ms\n", f->command,
                     static_cast<long long>(f->sent), static_cast<long long>(f->answered), f->Percentile(0.50),
                     f->Percentile(0.99));
}

}  // namespace trv::load
