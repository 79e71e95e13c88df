#include "server/tcp_server.hpp"

#include <malloc.h>
#include <poll.h>
#include <sys/socket.h>

#include <asio.hpp>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "foundation/date_time.hpp"
#include "foundation/text.hpp"
#include "model/io.hpp"
#include "model/job.hpp"
#include "model/list_handler.hpp"
#include "model/static_data.hpp"
#include "server/server_signal.hpp"
#include "server/stats.hpp"
#include "server/tcp_context.hpp"

namespace trv {

namespace {

using asio::ip::tcp;

// Whole job documents travel in one line.
constexpr std::size_t kMaxLineLength = 8388608;
constexpr uint16_t kDefaultPort = 10101;
constexpr std::size_t kReadChunk = 16384;
// A connection whose line buffer grew past this gives the freed memory back when it ends.
constexpr std::size_t kLargeBuffer = std::size_t(1) << 20;
// A partial line up to this many bytes is read without asking; a longer one needs a long-line
// turn, of which one address holds a few and all addresses a few more. What partial lines hold is
// so bounded (256 x 64 KB + 16 x 8 MB by default), however slowly their bytes come.
constexpr std::size_t kFreeLine = 65536;
constexpr int32_t kLongLinesPerAddress = 4;
constexpr int32_t kLongLinesInAll = 16;
// Places of TCP.MaxConnections that only the control hosts take, so that DIE always gets in.
constexpr int32_t kControlReserve = 8;

enum class TCodeLine : uint8_t {
    RFCCodes,  // sent when TCP.RFCCodes is set (a handler may change that)
    Always,
};

// Who may send a command.
enum class TPeers : uint8_t {
    Any,
    Control,  // TCP.ControlHosts
    Log,      // TCP.LogHosts
    Update,   // TCP.UpdateHosts: who may change or reload master data
};

// A v4 peer reached through the dual-stack socket shows as ::ffff:a.b.c.d; compare it as a.b.c.d.
asio::ip::address Normalised(const asio::ip::address& a) {
    if (a.is_v6() && a.to_v6().is_v4_mapped()) return asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
    return a;
}

// The peers that may stop the server, drop queued work or park the workers.
struct TControlHosts {
    bool any = false;
    std::vector<asio::ip::address> hosts;

    bool Allows(const asio::ip::address& peer) const {
        if (any) return true;
        const asio::ip::address p = Normalised(peer);
        for (const asio::ip::address& h : hosts) {
            if (h == p) return true;
        }
        return false;
    }
};

TControlHosts ParseControlHosts(std::string_view text, IBufferedLogger& logger) {
    TControlHosts r;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t end = text.find_first_of(", ;\t", i);
        const std::string_view entry = text.substr(i, end == std::string_view::npos ? end : end - i);
        i = end == std::string_view::npos ? text.size() : end + 1;
        if (entry.empty()) continue;
        if (entry == "*") {
            r.any = true;
            continue;
        }
        asio::error_code ec;
        const asio::ip::address a = asio::ip::make_address(std::string(entry), ec);
        if (ec)
            logger.Log("TCP.ControlHosts: \"" + std::string(entry) + "\" is no address and is ignored", 0, LL_WARNING);
        else
            r.hosts.push_back(Normalised(a));
    }
    return r;
}

// The endpoints to try: every interface (a dual-stack IPv6 socket, or IPv4 alone where the host
// has no IPv6) for an empty address, else the address itself or what its name resolves to.
std::vector<tcp::endpoint> ListenEndpoints(const std::string& address, uint16_t port, asio::io_context& io) {
    if (address.empty()) return {tcp::endpoint(tcp::v6(), port), tcp::endpoint(tcp::v4(), port)};
    asio::error_code ec;
    const asio::ip::address a = asio::ip::make_address(address, ec);
    if (!ec) return {tcp::endpoint(Normalised(a), port)};
    std::vector<tcp::endpoint> found;
    tcp::resolver resolver(io);
    for (const auto& entry : resolver.resolve(address, std::to_string(port), ec)) found.push_back(entry.endpoint());
    return found;
}

bool BindAcceptor(tcp::acceptor& acceptor, const std::vector<tcp::endpoint>& endpoints, asio::error_code& ec) {
    ec = asio::error::address_family_not_supported;  // nothing to bind (a name that resolved to nothing)
    for (const tcp::endpoint& endpoint : endpoints) {
        asio::error_code ignored;
        acceptor.close(ignored);
        ec.clear();
        acceptor.open(endpoint.protocol(), ec);
        if (!ec && endpoint.protocol() == tcp::v6() && endpoint.address().is_unspecified())
            acceptor.set_option(asio::ip::v6_only(false), ec);
        if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
        if (!ec) acceptor.bind(endpoint, ec);
        if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
        if (!ec) return true;
    }
    asio::error_code ignored;
    acceptor.close(ignored);
    return false;
}

int ToPollMs(std::chrono::milliseconds d) {
    return static_cast<int>(std::min<std::chrono::milliseconds::rep>(d.count(), 1 << 30));
}

// A handler failure's message on the code line.
std::string FailureText(const char* what) {
    std::string s = what == nullptr ? "" : what;
    for (char& ch : s) {
        if (static_cast<unsigned char>(ch) < 32) ch = ' ';
    }
    return s.empty() ? "Unknown Internal Error" : s;
}

}  // namespace

struct TCPIP::TCommandEntry {
    const char* keyword;
    char delimiter;  // what may follow the keyword
    int32_t code;    // the normal reply
    const char* text;
    TCodeLine codeLine;
    TPeers peers;
    THandler handler;
};

namespace {
constexpr char kJobAccepted[] = "<trevalo reply=\"JOB ACCEPTED\"/>";
constexpr char kReady[] = "<trevalo reply=\"READY\"/>";
}  // namespace

// Tried in this order; the first entry that matches handles the line.
const TCPIP::TCommandEntry TCPIP::kCommands[] = {
    {"STATUS", ' ', 100, kReplyOK, TCodeLine::RFCCodes, TPeers::Any, &TCPIP::CommandStatus},
    {"STATS", ' ', 100, kReplyOK, TCodeLine::RFCCodes, TPeers::Any, &TCPIP::CommandStats},
    {"DIE", ' ', 200, kReplyOK, TCodeLine::Always, TPeers::Control, &TCPIP::CommandDie},
    {"SHUTDOWN", ' ', 200, kReplyOK, TCodeLine::Always, TPeers::Control, &TCPIP::CommandDie},
    {"RELOAD", ' ', 200, kReplyOK, TCodeLine::RFCCodes, TPeers::Update, &TCPIP::CommandReload},
    {"CLEAR", ' ', 200, kReplyOK, TCodeLine::Always, TPeers::Control, &TCPIP::CommandClear},
    {"CLEARALLJOBS", ' ', 200, kReplyOK, TCodeLine::Always, TPeers::Control, &TCPIP::CommandClearAllJobs},
    {"ASYNCCLEAR", ' ', 200, kReplyOK, TCodeLine::Always, TPeers::Control, &TCPIP::CommandAsyncClear},
    {"LISTJOBS", ' ', 100, kReplyOK, TCodeLine::RFCCodes, TPeers::Any, &TCPIP::CommandListJobs},
    {"IMAGES", ' ', 100, kReplyOK, TCodeLine::RFCCodes, TPeers::Any, &TCPIP::CommandImages},
    {"ONEIMAGE", ' ', 100, kReplyOK, TCodeLine::RFCCodes, TPeers::Any, &TCPIP::CommandOneImage},
    {"LOGJSON", ' ', 100, kReplyOK, TCodeLine::RFCCodes, TPeers::Log, &TCPIP::CommandLogJson},
    {"SLEEP", ' ', 200, kReplyOK, TCodeLine::RFCCodes, TPeers::Control, &TCPIP::CommandSleep},
    {"RESUME", ' ', 200, kReplyOK, TCodeLine::Always, TPeers::Control, &TCPIP::CommandResume},
    {"OPTIMIZE", ' ', 100, kJobAccepted, TCodeLine::RFCCodes, TPeers::Any, &TCPIP::CommandOptimize},
    {"<vexlo>", ' ', 100, kReady, TCodeLine::RFCCodes, TPeers::Any, &TCPIP::CommandOptimize},
    {"<vexlo", '>', 100, kReady, TCodeLine::RFCCodes, TPeers::Any, &TCPIP::CommandOptimize},
    {"ASYNCOPTIMIZE", ' ', 100, kReady, TCodeLine::RFCCodes, TPeers::Any, &TCPIP::CommandAsyncOptimize},
    {"FILEASYNCOPTIMIZE", ' ', 100, kReady, TCodeLine::RFCCodes, TPeers::Any, &TCPIP::CommandFileAsyncOptimize},
    {"PROGRESS", ' ', 100, kReady, TCodeLine::RFCCodes, TPeers::Any, &TCPIP::CommandProgress},
    {"RESULTS", ' ', 100, kReady, TCodeLine::RFCCodes, TPeers::Any, &TCPIP::CommandResults},
    {"INTERRUPT", ' ', 200, kReplyOK, TCodeLine::RFCCodes, TPeers::Any, &TCPIP::CommandInterrupt},
    {"CLEARJOB", ' ', 200, kReplyOK, TCodeLine::RFCCodes, TPeers::Any, &TCPIP::CommandInterrupt},
    {"UPDATE", ' ', 200, "", TCodeLine::RFCCodes, TPeers::Update, &TCPIP::CommandUpdate},
    {"VALIDATE", ' ', 200, kReplyOK, TCodeLine::RFCCodes, TPeers::Any, &TCPIP::CommandValidate},
};

struct TCPIP::TConnection {
    explicit TConnection(tcp::socket s) : Socket(std::move(s)), Fd(Socket.native_handle()) {}

    // From the tearing-down thread: wakes the connection's thread out of a blocking call.
    void Shutdown(int how) {
        std::lock_guard lock(HandleLock);
        if (!Closed) ::shutdown(Fd, how);
    }
    void Close() {
        std::lock_guard lock(HandleLock);
        asio::error_code ignored;
        Socket.close(ignored);
        Closed = true;
    }

    tcp::socket Socket;  // used by the connection's own thread only
    const int Fd;
    std::string Peer;
    bool MayControl = false;
    bool MayReadLog = false;
    bool MayUpdate = false;
    // A control host's connection past the bounds, in one of the places kept so that DIE always
    // gets in: it serves control commands only, and a line of at most the free part.
    bool ControlOnly = false;
    std::thread Thread;  // set and joined under TImpl::Lock by the listener or the destructor
    std::atomic<bool> Done{false};

private:
    std::mutex HandleLock;  // a handle is never shut down after its close (the number may be reused)
    bool Closed = false;    // guarded by HandleLock
};

struct TCPIP::TImpl {
    asio::io_context Io;
    tcp::acceptor Acceptor{Io};
    std::thread ListenThread;
    std::atomic<uint16_t> Port{0};
    TControlHosts ControlHosts;
    TControlHosts LogHosts;
    TControlHosts UpdateHosts;
    int32_t MaxConnections = 256;
    int32_t MaxPerAddress = 64;
    std::chrono::milliseconds LineTimeout{300000};
    std::chrono::milliseconds SendTimeout{300000};

    std::atomic<bool> Closing{false};     // no new job is accepted
    std::atomic<bool> ListenStop{false};  // the listener leaves at its next look
    std::mutex StopAcceptLock;            // the listening thread is joined once

    // Connections refused beyond the cap; the listening thread's own.
    int64_t RefusedSinceWarning = 0;
    bool RefusedWarned = false;
    std::chrono::steady_clock::time_point LastRefusedWarning{};

    std::mutex ListenLock;      // the listening handle is never shut down after its close
    bool ListenClosed = false;  // guarded by ListenLock
    int ListenFd = -1;          // guarded by ListenLock

    std::mutex Lock;  // guards Connections and the counts per address; the conditions below wait on it
    std::condition_variable StopChanged;
    std::condition_variable ConnectionsChanged;
    std::condition_variable LongLineFreed;
    bool MasterDataPending = false;  // guarded by Lock; waited for on StopChanged
    int32_t MasterDataWaiters = 0;   // guarded by Lock
    // RELOAD requests numbered as asked, the last one a reload ended for and its outcome; guarded
    // by Lock, waited for on StopChanged.
    bool ReloadsReported = false;
    uint64_t ReloadsAsked = 0;
    uint64_t ReloadsEnded = 0;
    std::string ReloadFailure;
    std::list<std::shared_ptr<TConnection>> Connections;
    std::unordered_map<std::string, int32_t> OpenOf;       // open connections per address
    int32_t OpenOthers = 0;                                // open connections of peers not control hosts
    int32_t OpenControlOnly = 0;                           // control hosts' connections past the bounds
    std::unordered_map<std::string, int32_t> LongLinesOf;  // long-line turns held per address
    int32_t LongLines = 0;                                 // long-line turns held in all
    std::atomic<bool> Stopping{false};  // written under Lock
    std::vector<TJob*> Waiting;  // synchronous jobs whose handlers wait for them; guarded by Lock
    std::atomic<int32_t> Open{0};        // connections whose thread has not ended
};

void TPendingRequest::store(TWhatToDo w) {
    // A stop once asked stays asked: only the reset to S_NORMAL (by the orchestrator that took it)
    // replaces it.
    TWhatToDo current = FValue.load();
    while (!(current == S_DIE && w != S_NORMAL) && !FValue.compare_exchange_weak(current, w)) {
    }
    ServerSignal().Notify(TServerSignal::evRequest);
}

TCPIP::TCPIP(IUpdateIntake* FileThread, TTCPIPOptions options)
    : Options(options),
      IO(GetIO()),
      listHandler(GetListHandler()),
      Logger(GetBufferedLogger()),
      StaticData(GetStaticData()),
      Stats(GetStats()),
      fileThread(FileThread),
      startTime(NowLocalDateTime()),
      FImpl(std::make_unique<TImpl>()) {
    const TTrevaloIniProperties& p = IO->GetProperties();
    FImpl->ControlHosts = ParseControlHosts(p.ControlHosts(), *Logger);
    FImpl->LogHosts = p.LogHosts().empty() ? FImpl->ControlHosts : ParseControlHosts(p.LogHosts(), *Logger);
    FImpl->UpdateHosts =
        p.UpdateHosts().empty() ? FImpl->ControlHosts : ParseControlHosts(p.UpdateHosts(), *Logger);
    FImpl->MaxConnections = p.MaxConnections();
    FImpl->MaxPerAddress = std::min(p.MaxConnectionsPerAddress(), p.MaxConnections());
    FImpl->LineTimeout = std::chrono::seconds(p.LineTimeout());
    FImpl->SendTimeout = std::chrono::seconds(p.SendTimeout());
}

TCPIP::~TCPIP() {
    {
        std::lock_guard lock(FImpl->Lock);
        FImpl->Stopping = true;
        for (TJob* job : FImpl->Waiting) job->WakeStatusWaiters();
    }
    FImpl->StopChanged.notify_all();
    FImpl->LongLineFreed.notify_all();             // connections waiting for a long-line turn
    ServerSignal().Notify(TServerSignal::evStop);  // a CLEAR waiting for idle workers
    ImagesGate.Close();                            // an image request waiting for its turn
    StopAccepting();
    // Reading ends at once, so idle connections end. A connection answering, or answering a wait
    // that the stop ended, writes its answer whole while its peer takes it (a stalled send is cut
    // after StopStall), within StopGrace in all; then everything left is cut.
    std::unique_lock lock(FImpl->Lock);
    for (const auto& conn : FImpl->Connections) conn->Shutdown(SHUT_RD);
    FImpl->ConnectionsChanged.wait_for(lock, Options.StopGrace, [this] { return FImpl->Open.load() == 0; });
    for (const auto& conn : FImpl->Connections) conn->Shutdown(SHUT_RDWR);
    lock.unlock();
    ReapConnections(true);
}

void TCPIP::StopAccepting() {
    FImpl->Closing = true;
    std::lock_guard once(FImpl->StopAcceptLock);
    FImpl->ListenStop = true;
    if (!FImpl->ListenThread.joinable()) return;
    {
        std::lock_guard lock(FImpl->ListenLock);
        if (!FImpl->ListenClosed) ::shutdown(FImpl->ListenFd, SHUT_RDWR);
    }
    FImpl->ListenThread.join();
    Logger->Log("TCP listener closed: no new connection or job is taken", 0, LL_WARNING);
}

void TCPIP::RefuseNewJobs() { FImpl->Closing = true; }

bool TCPIP::Closing() const { return FImpl->Closing.load(); }

void TCPIP::RefuseJobWhenClosing(TCommandContext& c) {
    if (!Closing()) return;
    LogForContext(c, "Job refused: the server is stopping", LL_WARNING);
    throw std::runtime_error("Server is stopping: job not accepted");
}

bool TCPIP::OpenConnection(std::string* failure) {
    if (Active()) return true;
    if (FImpl->ListenStop.load()) {
        if (failure != nullptr) *failure = "the listener is closed";
        return false;
    }
    const TTrevaloIniProperties& p = IO->GetProperties();
    uint16_t port = p.Port();
    if (Options.Port >= 0) {
        port = static_cast<uint16_t>(Options.Port);
    } else if (port == 0) {
        Logger->Log("TCP Port has invalid value: " + p.Address() + ":" + std::to_string(port), 0, LL_ERROR);
        Logger->Log("Binding to default 127.0.0.1:10101", 0, LL_WARNING);
        port = kDefaultPort;
    }
    asio::error_code ec;
    if (!BindAcceptor(FImpl->Acceptor, ListenEndpoints(p.Address(), port, FImpl->Io), ec)) {
        Logger->Log("TrevaloTCP cannot bind to the address specified. ", 0, LL_ERROR);
        Logger->Log("Please check that the address is correct, and can be accessed from this computer.", 0, LL_ERROR);
        Logger->Log("The specified address:port is " + p.Address() + ":" + std::to_string(port), 0, LL_ERROR);
        if (failure != nullptr) *failure = p.Address() + ":" + std::to_string(port) + " (" + ec.message() + ")";
        return false;
    }
    const uint16_t bound = FImpl->Acceptor.local_endpoint(ec).port();
    {
        std::lock_guard lock(FImpl->ListenLock);
        FImpl->ListenFd = FImpl->Acceptor.native_handle();
    }
    FImpl->Port = bound;
    Logger->Log("TCP listener bound to " + p.Address() + ":" + std::to_string(bound));
    FImpl->ListenThread = std::thread([this] { ListenLoop(); });
    return true;
}

bool TCPIP::Active() const {
    return FImpl->Port.load() != 0 && !FImpl->Stopping.load() && !FImpl->ListenStop.load();
}
uint16_t TCPIP::ListeningPort() const { return FImpl->Port.load(); }
int32_t TCPIP::ConnectionCount() const { return FImpl->Open.load(); }
int32_t TCPIP::LongLineTurns() const {
    std::lock_guard lock(FImpl->Lock);
    return FImpl->LongLines;
}
bool TCPIP::Stopping() const { return FImpl->Stopping.load(); }

void TCPIP::HoldMasterDataReaders() {
    std::lock_guard lock(FImpl->Lock);
    FImpl->MasterDataPending = true;
}

void TCPIP::MasterDataLoaded() {
    std::lock_guard lock(FImpl->Lock);
    FImpl->MasterDataPending = false;
    FImpl->StopChanged.notify_all();
}

void TCPIP::AwaitMasterData() {
    std::unique_lock lock(FImpl->Lock);
    ++FImpl->MasterDataWaiters;
    FImpl->StopChanged.wait(lock, [this] { return !FImpl->MasterDataPending || FImpl->Stopping.load(); });
    --FImpl->MasterDataWaiters;
}

void TCPIP::ReportReloads() {
    std::lock_guard lock(FImpl->Lock);
    FImpl->ReloadsReported = true;
}

uint64_t TCPIP::ReloadsAsked() const {
    std::lock_guard lock(FImpl->Lock);
    return FImpl->ReloadsAsked;
}

void TCPIP::ReloadEnded(uint64_t covered, const std::string& failure) {
    {
        std::lock_guard lock(FImpl->Lock);
        if (covered <= FImpl->ReloadsEnded) return;
        FImpl->ReloadsEnded = covered;
        FImpl->ReloadFailure = failure;
    }
    FImpl->StopChanged.notify_all();
}

bool TCPIP::ReloadAwaited() const {
    std::lock_guard lock(FImpl->Lock);
    return FImpl->ReloadsAsked > FImpl->ReloadsEnded;
}

TCPIP::TReloadOutcome TCPIP::AskReloadAndWait() {
    // The stop is taken: the orchestrator reads nothing more.
    if (Closing()) return {false, "the server is stopping: the master data was not read again"};
    std::unique_lock lock(FImpl->Lock);
    if (!FImpl->ReloadsReported) {
        lock.unlock();
        action = S_RELOAD;
        return {true, {}};
    }
    const uint64_t ticket = ++FImpl->ReloadsAsked;
    lock.unlock();
    action = S_RELOAD;
    lock.lock();
    const bool ended = FImpl->StopChanged.wait_for(lock, Options.ReloadWait, [&] {
        return FImpl->ReloadsEnded >= ticket || FImpl->Stopping.load();
    });
    if (FImpl->ReloadsEnded >= ticket) return {true, FImpl->ReloadFailure};
    return {false, ended ? "the server is stopping: the master data was not read again" : std::string()};
}

int32_t TCPIP::MasterDataWaiters() const {
    std::lock_guard lock(FImpl->Lock);
    return FImpl->MasterDataWaiters;
}

bool TCPIP::PauseUnlessStopping(std::chrono::milliseconds d) {
    std::unique_lock lock(FImpl->Lock);
    return !FImpl->StopChanged.wait_for(lock, d, [this] { return FImpl->Stopping.load(); });
}

void TCPIP::ListWaitingJob(TJob& job, bool waiting) {
    std::lock_guard lock(FImpl->Lock);
    if (waiting)
        FImpl->Waiting.push_back(&job);
    else
        std::erase(FImpl->Waiting, &job);
}

void TCPIP::ListenLoop() {
    while (!Stopping() && !FImpl->ListenStop.load()) {
        tcp::socket socket(FImpl->Io);
        asio::error_code ec;
        FImpl->Acceptor.accept(socket, ec);
        if (Stopping() || FImpl->ListenStop.load()) break;
        if (ec) {
            // Out of handles or memory for a moment: the listener goes on.
            PauseUnlessStopping(std::chrono::milliseconds(20));
            continue;
        }
        ReapConnections(false);
        auto conn = std::make_shared<TConnection>(std::move(socket));
        const tcp::endpoint remote = conn->Socket.remote_endpoint(ec);
        if (!ec) {
            conn->Peer = Normalised(remote.address()).to_string();
            conn->MayControl = FImpl->ControlHosts.Allows(remote.address());
            conn->MayReadLog = FImpl->LogHosts.Allows(remote.address());
            conn->MayUpdate = FImpl->UpdateHosts.Allows(remote.address());
        }
        std::string refused;  // why, when the connection is turned away
        {
            std::lock_guard lock(FImpl->Lock);
            if (FImpl->Stopping) break;
            refused = ConnectionRefusal(*conn);
            if (refused.empty()) {
                FImpl->Open.fetch_add(1);
                NoteOpen(*conn);
                try {
                    conn->Thread = std::thread([this, conn] { ServeConnection(conn); });
                    FImpl->Connections.push_back(conn);
                } catch (const std::system_error&) {
                    // no thread to serve it: the peer sees the connection closed
                    FImpl->Open.fetch_sub(1);
                    ForgetOpen(*conn);
                    conn->Close();
                }
            }
        }
        if (!refused.empty()) RefuseConnection(*conn, refused);
    }
    std::lock_guard lock(FImpl->ListenLock);
    asio::error_code ignored;
    FImpl->Acceptor.close(ignored);
    FImpl->ListenClosed = true;
}

std::string TCPIP::ConnectionRefusal(TConnection& conn) {
    std::string why = BoundMet(conn);
    // Past the bounds a control host still gets one of a few places that take control commands
    // only: however many connections its own address holds, DIE gets in.
    if (!why.empty() && conn.MayControl && FImpl->OpenControlOnly < kControlReserve) {
        conn.ControlOnly = true;
        return {};
    }
    return why;
}

std::string TCPIP::BoundMet(const TConnection& conn) const {
    const int32_t open = FImpl->Open.load();
    if (open >= FImpl->MaxConnections)
        return std::to_string(FImpl->MaxConnections) + " connections open (TCP.MaxConnections)";
    const auto mine = FImpl->OpenOf.find(conn.Peer);
    if (mine != FImpl->OpenOf.end() && mine->second >= FImpl->MaxPerAddress)
        return std::to_string(FImpl->MaxPerAddress) + " connections of that address open (TCP.MaxConnectionsPerAddress)";
    // The last places are the control hosts': however many others connect, DIE gets in.
    const int32_t reserve = std::min(kControlReserve, FImpl->MaxConnections / 2);
    if (!conn.MayControl && FImpl->OpenOthers >= FImpl->MaxConnections - reserve)
        return std::to_string(FImpl->OpenOthers) + " connections of peers open, the other " +
               std::to_string(reserve) + " places of TCP.MaxConnections are kept for the control hosts";
    return {};
}

void TCPIP::NoteOpen(const TConnection& conn) {
    if (conn.ControlOnly) {
        ++FImpl->OpenControlOnly;
        return;
    }
    ++FImpl->OpenOf[conn.Peer];
    if (!conn.MayControl) ++FImpl->OpenOthers;
}

void TCPIP::ForgetOpen(const TConnection& conn) {
    if (conn.ControlOnly) {
        --FImpl->OpenControlOnly;
        return;
    }
    const auto it = FImpl->OpenOf.find(conn.Peer);
    if (it != FImpl->OpenOf.end() && --it->second <= 0) FImpl->OpenOf.erase(it);
    if (!conn.MayControl) --FImpl->OpenOthers;
}

void TCPIP::RefuseConnection(TConnection& conn, const std::string& why) {
    conn.Close();
    ++FImpl->RefusedSinceWarning;
    const auto now = std::chrono::steady_clock::now();
    if (FImpl->RefusedWarned && now - FImpl->LastRefusedWarning < std::chrono::minutes(1)) return;
    Logger->Log("Connection from " + conn.Peer + " refused: " + why + "; " +
                    std::to_string(FImpl->RefusedSinceWarning) + " refused since the last warning",
                0, LL_WARNING);
    FImpl->RefusedWarned = true;
    FImpl->LastRefusedWarning = now;
    FImpl->RefusedSinceWarning = 0;
}

void TCPIP::ReapConnections(bool all) {
    std::vector<std::shared_ptr<TConnection>> finished;
    {
        std::lock_guard lock(FImpl->Lock);
        for (auto it = FImpl->Connections.begin(); it != FImpl->Connections.end();) {
            if (all || (*it)->Done.load()) {
                finished.push_back(*it);
                it = FImpl->Connections.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const auto& conn : finished) {
        if (conn->Thread.joinable()) conn->Thread.join();
    }
}

bool TCPIP::SendWithin(TConnection& conn, std::string_view bytes, const std::function<bool()>* contended) {
    // A stalled send is looked at again this often: the stop and a request waiting for the turn
    // shorten its bound, and neither wakes the poll.
    constexpr std::chrono::milliseconds kLook{250};
    const auto started = std::chrono::steady_clock::now();
    auto taken = started;  // when the peer last took a byte
    while (!bytes.empty()) {
        const ssize_t n = ::send(conn.Fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            bytes.remove_prefix(std::size_t(n));
            taken = std::chrono::steady_clock::now();
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const auto now = std::chrono::steady_clock::now();
            const bool stopping = Stopping();
            const auto limit = stopping ? std::min(FImpl->SendTimeout, Options.StopStall) : FImpl->SendTimeout;
            if (now - taken >= limit) {
                if (stopping)
                    Logger->Log("Connection from " + conn.Peer + " closed at the stop: the answer was not taken for " +
                                    std::to_string(limit.count()) + " ms",
                                0, LL_WARNING);
                else
                    Logger->Log("Connection from " + conn.Peer + " closed: the answer was not taken for " +
                                    std::to_string(FImpl->SendTimeout.count() / 1000) + " s (TCP.SendTimeout)",
                                0, LL_WARNING);
                return false;
            }
            if (contended != nullptr && *contended && now - started >= Options.ImagesStall && (*contended)()) {
                Logger->Log("Connection from " + conn.Peer + " closed: its image archive was not taken within " +
                                std::to_string(Options.ImagesStall.count() / 1000) +
                                " s while another image request waited",
                            0, LL_WARNING);
                return false;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - (now - taken));
            pollfd p{conn.Fd, POLLOUT, 0};
            const int r = ::poll(&p, 1, ToPollMs(std::min(left, kLook)));
            if (r >= 0 || errno == EINTR) continue;
        }
        return false;
    }
    return true;
}

void TCPIP::ServeConnection(const std::shared_ptr<TConnection>& conn) {
    const bool rfcCodes = IO->GetProperties().RFCCodes();
    std::size_t largest = 0;  // the line buffer's largest capacity
    bool longLine = false;    // the connection holds a long-line turn
    try {
        bool alive = true;
        if (rfcCodes) {
            std::string greeting = "200";
            if (!versionString.empty()) greeting += " " + versionString;
            greeting += "\r\n";
            alive = SendWithin(*conn, greeting);
        }
        std::string buffer;
        std::size_t scanned = 0;  // bytes of buffer already searched for a line end
        char chunk[kReadChunk];
        while (alive && !Stopping()) {
            const std::size_t lf = buffer.find('\n', scanned);
            if (lf == std::string::npos) {
                scanned = buffer.size();
                // Room for the longest line with CR LF; a longer line ends the connection unanswered.
                if (buffer.size() >= kMaxLineLength + 2) break;
                // Read what is there; wait only when nothing is. An idle connection waits without
                // bound, a partial line only while bytes keep coming.
                std::size_t want = std::min(sizeof chunk, kMaxLineLength + 2 - buffer.size());
                if (!longLine) {
                    want = std::min(want, kFreeLine - std::min(kFreeLine, buffer.size()));
                    // The line goes on past what any line may hold freely: it waits for a turn,
                    // its bytes left with the peer meanwhile.
                    if (want == 0) {
                        // A control command is short: a place kept for them holds no long line.
                        if (conn->ControlOnly) break;
                        if (!TakeLongLine(*conn)) break;
                        longLine = true;
                        continue;
                    }
                }
                const ssize_t n = ::recv(conn->Fd, chunk, want, MSG_DONTWAIT);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                    pollfd p{conn->Fd, POLLIN, 0};
                    const int r = ::poll(&p, 1, buffer.empty() ? -1 : ToPollMs(FImpl->LineTimeout));
                    if (r < 0 && errno != EINTR) break;
                    if (r == 0) {
                        Logger->Log("Connection from " + conn->Peer + " closed: no byte of a partial line for " +
                                        std::to_string(FImpl->LineTimeout.count() / 1000) + " s (TCP.LineTimeout)",
                                    0, LL_WARNING);
                        break;
                    }
                    continue;
                }
                if (n <= 0) break;
                // Grown by doubling, but never past the longest line: an 8 MB line holds 8 MB, not 16.
                const std::size_t need = buffer.size() + std::size_t(n);
                if (need > buffer.capacity())
                    buffer.reserve(std::min(std::max(need, 2 * buffer.capacity()), kMaxLineLength + 2));
                buffer.append(chunk, std::size_t(n));
                largest = std::max(largest, buffer.capacity());
                continue;
            }
            std::string_view raw(buffer.data(), lf);
            if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
            if (raw.size() > kMaxLineLength) break;
            std::string line = DecodeWireLine(raw);
            buffer.erase(0, lf + 1);
            scanned = 0;
            if (buffer.capacity() > kLargeBuffer && buffer.size() < 4096) buffer.shrink_to_fit();
            // The line is whole: its turn goes to the next long line waiting.
            if (longLine) {
                GiveLongLine(*conn);
                longLine = false;
            }
            // An empty line is answered as any line that is no command: a client always hears back.
            alive = ServeLine(*conn, line, rfcCodes);
        }
    } catch (...) {
        // a failing connection only ends itself
    }
    if (longLine) GiveLongLine(*conn);
    conn->Close();
    {
        std::lock_guard lock(FImpl->Lock);
        FImpl->Open.fetch_sub(1);
        ForgetOpen(*conn);
        conn->Done = true;
    }
    FImpl->ConnectionsChanged.notify_all();
    // A large line's memory goes back to the system, not only to the allocator.
    if (largest > kLargeBuffer) malloc_trim(0);
}

bool TCPIP::TakeLongLine(const TConnection& conn) {
    std::unique_lock lock(FImpl->Lock);
    FImpl->LongLineFreed.wait(lock, [&] {
        if (FImpl->Stopping) return true;
        const auto mine = FImpl->LongLinesOf.find(conn.Peer);
        return FImpl->LongLines < kLongLinesInAll &&
               (mine == FImpl->LongLinesOf.end() || mine->second < kLongLinesPerAddress);
    });
    if (FImpl->Stopping) return false;
    ++FImpl->LongLines;
    ++FImpl->LongLinesOf[conn.Peer];
    return true;
}

void TCPIP::GiveLongLine(const TConnection& conn) {
    {
        std::lock_guard lock(FImpl->Lock);
        --FImpl->LongLines;
        const auto it = FImpl->LongLinesOf.find(conn.Peer);
        if (it != FImpl->LongLinesOf.end() && --it->second <= 0) FImpl->LongLinesOf.erase(it);
    }
    FImpl->LongLineFreed.notify_all();
}

bool TCPIP::ServeLine(TConnection& conn, std::string& line, bool rfcCodes) {
    TCommandContext c{line, 0, conn.Fd, conn.Peer, rfcCodes, conn.MayControl, {}};
    std::string out;
    bool close = false;
    const TCommandEntry* entry = nullptr;
    for (const TCommandEntry& e : kCommands) {
        const std::string_view kw = e.keyword;
        if (line.size() >= kw.size() && SameText(std::string_view(line).substr(0, kw.size()), kw) &&
            (line.size() == kw.size() || line[kw.size()] == e.delimiter)) {
            entry = &e;
            break;
        }
    }
    if (conn.ControlOnly && (entry == nullptr || entry->peers != TPeers::Control)) {
        // Any other line would hold a place kept for DIE: the connection ends unanswered.
        LogForContext(c, "Connection from " + conn.Peer + " closed: past TCP.MaxConnectionsPerAddress or "
                             "TCP.MaxConnections it takes control commands only (DIE, SHUTDOWN, ...)",
                      LL_WARNING);
        return false;
    }
    if (entry != nullptr && entry->peers == TPeers::Control && !conn.MayControl) {
        LogForContext(c, std::string("Control command ") + entry->keyword + " refused from " + conn.Peer +
                             " (not in TCP.ControlHosts)",
                      LL_WARNING);
        entry = nullptr;
    } else if (entry != nullptr && entry->peers == TPeers::Log && !conn.MayReadLog) {
        LogForContext(c, std::string("Log request ") + entry->keyword + " refused from " + conn.Peer +
                             " (not in TCP.LogHosts)",
                      LL_WARNING);
        entry = nullptr;
    } else if (entry != nullptr && entry->peers == TPeers::Update && !conn.MayUpdate) {
        LogForContext(c, std::string("Master-data command ") + entry->keyword + " refused from " + conn.Peer +
                             " (not in TCP.UpdateHosts)",
                      LL_WARNING);
        entry = nullptr;
    }
    if (entry == nullptr) {
        EncodeUnknownCommand(line, out);
    } else {
        c.keywordLength = std::string_view(entry->keyword).size();
        c.reply.Code = entry->code;
        c.reply.Text = entry->text;
        c.reply.SendCode = entry->codeLine == TCodeLine::Always || rfcCodes;
        bool failed = false;
        std::string failure;
        try {
            (this->*entry->handler)(c);
        } catch (const std::exception& e) {
            failed = true;
            failure = FailureText(e.what());
        } catch (...) {
            failed = true;
            failure = FailureText(nullptr);
        }
        if (failed && !c.reply.SendCode) return false;
        if (failed) {
            c.reply.Code = 500;
            c.reply.Text = failure;
            c.reply.Stream = nullptr;
        }
        EncodeReply(c.reply, out);
        close = c.reply.Close;
    }
    const std::function<bool()>* contended = c.reply.Contended ? &c.reply.Contended : nullptr;
    if (!out.empty() && !SendWithin(conn, out, contended)) return false;
    if (entry != nullptr && c.reply.Stream && c.reply.Response.empty()) {
        // One line made piece by piece: only a piece at a time is held. A failure half way can only
        // end the connection, the peer then has an unfinished answer.
        std::string piece;
        for (bool more = true; more;) {
            piece.clear();
            more = c.reply.Stream(piece);
            if (!piece.empty() && !SendWithin(conn, piece, contended)) return false;
        }
        if (!SendWithin(conn, "\r\n.\r\n", contended)) return false;
    }
    return !close;
}

void TCPIP::LogForContext(const TCommandContext& c, const std::string& msg, TLogLevel level) {
    std::string s = "Thread: " + std::to_string(c.socket) + ": " + msg;
    if (level == LL_INFO)
        Logger->Log(std::move(s));
    else
        Logger->Log(std::move(s), 0, level);
}

std::string TCPIP::NextJob() {
    std::lock_guard lock(Critical);
    // The counter wraps in 32 bits as the original's did; the id never repeats within a millisecond.
    JobCount = static_cast<int32_t>(static_cast<uint32_t>(JobCount) + 1u);
    return JobIdNow(JobCount);
}

int32_t TCPIP::getAsyncQueueSize() { return static_cast<int32_t>(StaticData->ASyncLoadList().Count()); }

int32_t TCPIP::QueuedCount() { return static_cast<int32_t>(StaticData->IncomingLoadList().Count()); }

}  // namespace trv
