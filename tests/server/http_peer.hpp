// A loopback HTTP peer for the outbound posts: it records every request and answers with the
// status the test sets.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace trv::test {

struct TRequest {
    std::string path;
    std::string body;
    httplib::Headers headers;
};

inline std::string Header(const httplib::Headers& headers, const char* name) {
    return httplib::detail::get_header_value(headers, name, 0, "");
}

class TPeer {
public:
    // The handler works on the server's threads while the test calls the other methods, so what
    // both touch is kept under FLock or, for the delay, in an atomic.
    TPeer() {
        const auto record = [this](const httplib::Request& req, httplib::Response& res) {
            // Sleeps before taking the lock, so a delayed answer does not hold up Requests or
            // Answer.
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs.load()));
            std::lock_guard lock(FLock);
            requests.push_back({req.path, req.body, req.headers});
            // For paths other than /login, a refuse that is set and returns true wins with 500
            // over postStatus.
            res.status = req.path == "/login" ? loginStatus : (refuse && refuse(req.body) ? 500 : postStatus);
            res.set_content(req.path == "/login" ? loginBody : "{}", "application/json");
        };
        FServer.Post(".*", record);
        // Bound before the thread starts, so FPort is known when the constructor returns.
        FPort = FServer.bind_to_any_port("127.0.0.1");
        FThread = std::thread([this] { FServer.listen_after_bind(); });
        // Stopping works only once the server runs.
        while (!FServer.is_running()) std::this_thread::yield();
    }
    ~TPeer() {
        // stop makes listen_after_bind return, which lets the join end; destroying a thread that
        // is still joinable would terminate the program.
        FServer.stop();
        FThread.join();
    }
    int Port() const { return FPort; }
    std::vector<TRequest> Requests() {
        std::lock_guard lock(FLock);
        return requests;
    }
    // Also forgets the requests so far, so a test counts from zero after each call. The refuse
    // function and the delay stay as set.
    void Answer(int login, std::string body, int post) {
        std::lock_guard lock(FLock);
        loginStatus = login;
        loginBody = std::move(body);
        postStatus = post;
        requests.clear();
    }
    // Each answer comes this much later.
    void Delay(std::chrono::milliseconds d) { delayMs = d.count(); }
    // f runs under FLock, so it must not call Requests, Answer or Refuse.
    void Refuse(std::function<bool(const std::string&)> f) {
        std::lock_guard lock(FLock);
        refuse = std::move(f);
    }

private:
    std::mutex FLock;
    std::vector<TRequest> requests;
    int loginStatus = 200;
    std::string loginBody;
    int postStatus = 200;
    std::function<bool(const std::string&)> refuse;
    std::atomic<int64_t> delayMs{0};
    httplib::Server FServer;
    int FPort = 0;
    std::thread FThread;
};

}  // namespace trv::test
