// The real server as a child process, driven from outside the way a client drives it: started on
// a free loopback port over scratch folders, asked over its line protocol, stopped with DIE.
// Nothing of the server's code is linked here.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace trv {

struct TServerStart {
    std::string exe;   // the trevalo program
    std::string root;  // scratch folder for the settings file, the server's folders and its log
    int32_t workers = 1;
    std::chrono::seconds startBound{60};  // until the server listens
    std::string featureCode{};  // the settings' FeatureCode; empty writes none (the server's default)
    std::string staticDataFile{};  // the master-data file the server reads at start; empty: none
    std::string dataSettings{};    // further [Data] lines ("Key=value\n" each), e.g. the master-data documents
    uint16_t port = 0;             // the TCP port; 0: a free one, another when a process takes it first
};

class TQualityServer {
public:
    TQualityServer() = default;
    ~TQualityServer();  // a server still running is stopped, killed if it does not end
    TQualityServer(const TQualityServer&) = delete;
    TQualityServer& operator=(const TQualityServer&) = delete;

    // Starts the program and waits until it listens; false with the reason in `error` (nothing
    // left running then). A free port taken meanwhile by another process is retried on another one;
    // a port the caller names is not.
    bool Start(const TServerStart& start, std::string& error);
    uint16_t Port() const noexcept { return FPort; }
    bool Running();
    // DIE over the line protocol, then up to `bound` for the process to end; killed after that.
    // The exit status, or -1 when it had to be killed or was not running.
    int32_t Stop(std::chrono::seconds bound = std::chrono::seconds(60));
    std::string LogText() const;  // every log file of the run, in name order
    std::string ConsoleText() const;

private:
    bool StartOnce(const TServerStart& start, uint16_t port, std::string& error, bool& portTaken);
    void Kill();

    int FPid = -1;
    uint16_t FPort = 0;
    std::string FRoot;
};

// One connection speaking the line protocol. Every wait ends at its bound, when the server
// closes, or when `stop` (if given) becomes true.
class TLineClient {
public:
    explicit TLineClient(uint16_t port, const std::atomic<bool>* stop = nullptr);
    ~TLineClient();
    TLineClient(const TLineClient&) = delete;
    TLineClient& operator=(const TLineClient&) = delete;

    bool Connected() const noexcept { return FSocket >= 0; }
    // Sends one command line and reads its response block through the "." line (not included).
    bool Ask(const std::string& line, std::string& block, std::chrono::milliseconds bound);
    // Sends one command line and reads one reply line (without its line end).
    bool AskLine(const std::string& line, std::string& reply, std::chrono::milliseconds bound);

private:
    // 1 when the socket is ready for `events`, 0 to look again, -1 to give up (bound, stop, error).
    int Wait(short events, std::chrono::steady_clock::time_point until);
    bool Send(const std::string& line, std::chrono::steady_clock::time_point until);
    bool ReadUntil(const char* terminator, std::string& text, std::chrono::steady_clock::time_point until);

    int FSocket = -1;
    const std::atomic<bool>* FStop;
    std::string FPending;
};

// The document of a response block: a JSON answer from its first '{' through its last '}', an XML
// answer from its first '<' through its last '>'; empty when the block holds none.
std::string ResultDocument(const std::string& block);

}  // namespace trv
