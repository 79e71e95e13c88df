// The client of the service manager (systemd): the list of installed services and, per service,
// its state, start type and dependents and the requests start, stop and set state / start type.
// Everything goes through IServiceControl, which runs `systemctl` (or a scripted fake in tests).
// The monitor owns one manager; one thread uses it.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace trv {

// Raised by the manager and its entries: the class's own messages and failing systemctl runs.
class EServiceControl : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TServiceState { ssStopped, ssStartPending, ssStopPending, ssRunning, ssContinuePending, ssPausePending, ssPaused };
using enum TServiceState;

enum class TServiceAccept { saStop, saPauseContinue, saShutdown };
using enum TServiceAccept;
// Set of TServiceAccept: bit 1 << value.
struct TServiceAccepts {
    uint32_t bits = 0;
    bool Has(TServiceAccept a) const { return (bits & (1u << static_cast<unsigned>(a))) != 0; }
    void Add(TServiceAccept a) { bits |= 1u << static_cast<unsigned>(a); }
};

enum class TServiceStartup { ssAutomatic, ssManual, ssDisabled };
using enum TServiceStartup;

// What systemctl answered: its exit status (-1: it could not be run), standard output and error.
struct TServiceControlResult {
    int ExitCode = -1;
    std::string Out;
    std::string Err;
};

// Runs systemctl; args exclude the program name. Sleep is the pause of a wait for a state.
class IServiceControl {
public:
    virtual ~IServiceControl() = default;
    virtual TServiceControlResult Run(const std::vector<std::string>& args) = 0;
    virtual void Sleep(std::chrono::milliseconds ms) = 0;
};

// The real one: `systemctl` started by execve (no shell) from the first of /usr/bin, /bin that has
// it, output read through pipes; LC_ALL=C so that the answers parse.
std::shared_ptr<IServiceControl> MakeSystemctlControl();

// "Key=Value" lines of `systemctl show` (a line without "=" is skipped; the first of a key counts).
std::map<std::string, std::string> ParseShowOutput(const std::string& out);
// The service names of `systemctl list-unit-files --type=service --no-legend --plain` in their
// order, ".service" dropped; templates ("name@.service") are not services and are left out.
std::vector<std::string> ParseUnitFileNames(const std::string& out);
// The argv[] of the first command of an ExecStart value ("{ path=… ; argv[]=/x a b ; … }").
std::string ExecStartCommandLine(const std::string& value);

class TServiceManager;

// Windows-style status of a service, filled from the unit's properties.
struct TServiceStatus {
    int32_t ServiceType = 0x10;   // always "own process": a unit has its own processes
    int32_t CurrentState = 0;     // 1..7 = TServiceState + 1; 0: an ActiveState with no mapping
    int32_t ControlsAccepted = 0; // bits 1 stop, 2 pause/continue (never), 4 shutdown (never)
    int32_t Win32ExitCode = 0;
    int32_t ServiceExitCode = 0;  // ExecMainStatus
    int32_t CheckPoint = 0;       // advances with every query that finds a job of the unit running
    int32_t WaitHint = 1000;      // ms
};

class TServiceInfo {
public:
    TServiceInfo(TServiceManager& manager, int32_t index, std::string serviceName);

    void ServiceStart(bool Wait);
    void ServiceStop(bool Wait);
    void ServicePause(bool Wait);
    void ServiceContinue(bool Wait);

    TServiceState GetState();
    void SetState(TServiceState value);
    TServiceStartup GetStartType();
    void SetStartType(TServiceStartup value);
    TServiceAccepts Accepts();
    bool OwnProcess();
    bool Interactive();
    std::string BinaryPath();
    std::string UserName();
    int32_t DependentCount();
    TServiceInfo* GetDependent(int32_t Index);

    const std::string& ServiceName() const { return FServiceName; }
    // The unit's Description once its status was read; its name before.
    const std::string& DisplayName() const { return FDisplayName; }
    int32_t Index() const { return FIndex; }
    bool Live() const { return FLive; }
    void SetLive(bool live) { FLive = live; }

private:
    std::string UnitName() const { return FServiceName + ".service"; }
    void QueryStatus();
    void StatusWhenNeeded();
    void WaitFor(TServiceState wanted);
    void SearchDependents();
    void QueryConfig();
    void Request(const std::vector<std::string>& args);

    int32_t FIndex;
    TServiceManager& FServiceManager;
    TServiceStatus FServiceStatus;
    bool FStatusQueried = false;   // nothing is known of the state before the first query
    std::string FServiceName;      // without ".service"
    std::string FDisplayName;
    bool FDependentsSearched = false;
    std::vector<TServiceInfo*> FDependents;  // entries of the manager
    bool FLive = false;
    bool FConfigQueried = false;
    bool FOwnProcess = true;
    bool FInteractive = false;
    TServiceStartup FStartType = ssManual;
    std::string FBinaryPath;
    std::string FUserName;         // empty: root
};

class TServiceManager {
public:
    explicit TServiceManager(std::shared_ptr<IServiceControl> control = MakeSystemctlControl());
    ~TServiceManager();
    TServiceManager(const TServiceManager&) = delete;
    TServiceManager& operator=(const TServiceManager&) = delete;

    bool Active() const { return FManager; }
    void SetActive(bool value);
    const std::string& MachineName() const { return FMachineName; }
    void SetMachineName(const std::string& name);
    bool AllowLocking() const { return FAllowLocking; }
    void SetAllowLocking(bool value);

    void RebuildServicesList();
    int32_t ServiceCount() const { return static_cast<int32_t>(FServices.size()); }
    TServiceInfo* GetService(int32_t Index);
    TServiceInfo* GetServiceByName(const std::string& Name);
    void DeleteService(int32_t Index);

    // systemctl with "-H MachineName" in front when one is set; a failing run raises its message.
    TServiceControlResult Systemctl(std::vector<std::string> args, bool mustSucceed = true);
    IServiceControl& Control() { return *FControl; }

private:
    friend class TServiceInfo;
    void FreeServices();
    void LockDatabase();
    void UnlockDatabase();

    std::shared_ptr<IServiceControl> FControl;
    bool FManager = false;  // "connected": the manager answered
    bool FLock = false;     // systemd has no database lock; the flag keeps the rule who may change
    std::string FMachineName;  // empty: this machine
    std::vector<std::unique_ptr<TServiceInfo>> FServices;
    bool FAllowLocking = false;
};

}  // namespace trv
