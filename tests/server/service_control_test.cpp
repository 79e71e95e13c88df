#include "server/service_control.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace trv::test {
namespace {

// What systemd would answer for a few units; every call recorded. A unit's status answers are
// taken in turn, the last one repeating.
class TFakeControl final : public IServiceControl {
public:
    struct TUnit {
        // Needs at least one text before a status query, since Run takes front() unchecked.
        std::deque<std::string> status;  // `show` texts of ActiveState, CanStop, Job, …
        // Disabled reads as start type ssManual, so that is what a unit has unless a test says
        // otherwise.
        std::string config = "UnitFileState=disabled\n";
        std::string dependents;
    };

    std::string listing;
    // Run looks up with at(), so a query for a unit that is not set up here throws
    // std::out_of_range instead of getting an empty answer.
    std::map<std::string, TUnit> units;  // by unit file name
    std::vector<std::vector<std::string>> calls;
    std::vector<long> sleeps;
    TServiceControlResult failure;  // answered to every call when its ExitCode is not 0
    // Run tests this flag alone and does not look at the ExitCode in failure, so a test sets both.
    bool failing = false;

    // Recording comes first, so a call that is answered with the failure is kept too.
    TServiceControlResult Run(const std::vector<std::string>& args) override {
        calls.push_back(args);
        if (failing) return failure;
        TServiceControlResult ok{0, "", ""};
        std::size_t i = 0;
        // With a machine name the arguments start with "-H", host, so the verb is at index 2
        // instead of 0.
        if (args.size() >= 2 && args[0] == "-H") i = 2;
        const std::string verb = args[i];
        if (verb == "list-unit-files") {
            ok.Out = listing;
        } else if (verb == "show" && args.back() == "Version") {
            ok.Out = "Version=252\n";
        } else if (verb == "show") {
            // The unit's file name is the last argument of a `show` call.
            TUnit& u = units.at(args.back());
            // The first property asked for tells the three kinds of query apart. After `show -p`
            // it is two places behind the verb: index 2, or 4 with a host in front. Asking for the
            // properties in another order would pick the wrong text here.
            const std::string wanted = args[i + 2];
            if (wanted == "UnitFileState") ok.Out = u.config;
            else if (wanted == "RequiredBy") ok.Out = u.dependents;
            else {
                ok.Out = u.status.front();
                // The last text is kept: with {inactive, active} the first query gets inactive,
                // the second and all later ones active.
                if (u.status.size() > 1) u.status.pop_front();
            }
        }
        // Verbs such as start or enable succeed with empty output and change nothing in the fake;
        // what the unit says afterwards comes from the test's script alone.
        return ok;
    }
    // Notes the time instead of waiting, so the polling tests take no real seconds.
    void Sleep(std::chrono::milliseconds ms) override { sleeps.push_back(long(ms.count())); }

    // The calls that ask systemd to change something (everything but show and list-unit-files).
    std::vector<std::string> Requests() const {
        // Queries are told by the first argument, so this suits calls made without a machine name.
        // Each other call becomes one line, for example "--no-block start -- Trevalo5.service".
        std::vector<std::string> r;
        for (const auto& c : calls) {
            if (c[0] == "show" || c[0] == "list-unit-files") continue;
            std::string line;
            for (const std::string& a : c) line += (line.empty() ? "" : " ") + a;
            r.push_back(line);
        }
        return r;
    }
};

// The Job line is left out when no job is given, as for a unit with nothing queued.
std::string Status(const std::string& active, const std::string& job = "", const std::string& canStop = "yes") {
    std::string s = "Description=Trevalo optimizer\nActiveState=" + active + "\nCanStop=" + canStop + "\n";
    if (!job.empty()) s += "Job=" + job + "\n";
    return s;
}

// Recorded from `systemctl list-unit-files --type=service --no-legend --no-pager --plain`.
const char kListing[] =
    "apt-daily.service                            static          -\n"
    "getty@.service                               enabled         enabled\n"
    "ssh.service                                  enabled         enabled\n"
    "Trevalo5.service                             disabled        enabled\n"
    "systemd-journald.service                     static          -\n"
    "\n";

// Each test starts with Trevalo5 stopped and ssh running, over a manager that is not yet active.
class ServiceControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake->listing = kListing;
        fake->units["Trevalo5.service"].status = {Status("inactive")};
        fake->units["ssh.service"].status = {Status("active")};
    }
    // Reads the unit list, so the listing must be in place; machine name and locking have to be
    // set before this, as an active manager refuses both.
    TServiceInfo* Trevalo() {
        manager.SetActive(true);
        return manager.GetServiceByName("Trevalo5");
    }
    // Replaces what is left of the earlier answers; it does not append to them.
    void Script(std::deque<std::string> states) { fake->units["Trevalo5.service"].status = std::move(states); }

    // Declared before the manager, whose initialiser uses it.
    std::shared_ptr<TFakeControl> fake = std::make_shared<TFakeControl>();
    TServiceManager manager{fake};
};

TEST(ServiceControlParse, RecordedOutputs) {
    // Order and spelling are kept. The template getty@ cannot run without an instance name and is
    // dropped; the blank line yields nothing.
    EXPECT_EQ(ParseUnitFileNames(kListing),
              (std::vector<std::string>{"apt-daily", "ssh", "Trevalo5", "systemd-journald"}));

    // Recorded from `systemctl show -p Description -p ActiveState -p CanStop -p Job -p ExecMainStatus ssh.service`
    // while a restart was queued, and an ExecStart value.
    const auto p = ParseShowOutput(
        "CanStop=yes\nExecMainStatus=0\nActiveState=deactivating\nJob=1543\nDescription=OpenBSD Secure Shell "
        "server\nnot a property\n");
    EXPECT_EQ(p.at("ActiveState"), "deactivating");
    EXPECT_EQ(p.at("Job"), "1543");
    EXPECT_EQ(p.at("Description"), "OpenBSD Secure Shell server");
    // Five of the six lines count; the one without an equals sign is skipped.
    EXPECT_EQ(p.size(), 5u);
    // Only the argv[] part is wanted, up to the " ; " that closes it, not the path or the run data
    // around it.
    EXPECT_EQ(ExecStartCommandLine("{ path=/opt/trevalo/trevalo ; argv[]=/opt/trevalo/trevalo /name Plant2 -ini "
                                   "/etc/trevalo.ini ; ignore_errors=no ; start_time=[n/a] ; stop_time=[n/a] ; "
                                   "pid=0 ; code=(null) ; status=0/0 }"),
              "/opt/trevalo/trevalo /name Plant2 -ini /etc/trevalo.ini");
    EXPECT_EQ(ExecStartCommandLine(""), "");
}

TEST_F(ServiceControlTest, ActiveStatesMapToServiceStates) {
    const struct {
        const char* active;
        int state;  // -1: unknown
    } cases[] = {{"activating", int(ssStartPending)}, {"deactivating", int(ssStopPending)}, {"active", int(ssRunning)},
                 {"inactive", int(ssStopped)},        {"failed", int(ssStopped)},          {"reloading", -1},
                 {"", -1}};
    TServiceInfo* s = Trevalo();
    // One object serves all rows while the script changes under it, so its state has to be asked
    // for again at each GetState.
    s->SetLive(true);
    for (const auto& c : cases) {
        Script({Status(c.active)});
        if (c.state < 0) {
            try {
                s->GetState();
                // Reached only when nothing was thrown. ADD_FAILURE, unlike FAIL, lets the
                // remaining rows run.
                ADD_FAILURE() << c.active;
            } catch (const EServiceControl& e) {
                EXPECT_STREQ(e.what(), "Service State unknown") << c.active;
            }
        } else {
            EXPECT_EQ(int(s->GetState()), c.state) << c.active;
        }
    }
    EXPECT_EQ(s->DisplayName(), "Trevalo optimizer");
    // systemd has no paused state, so even a service that can be stopped does not accept pause and
    // continue.
    EXPECT_FALSE(s->Accepts().Has(saPauseContinue));
}

TEST_F(ServiceControlTest, ListLookupAndManagerRules) {
    manager.SetMachineName("plant2.example");
    manager.SetAllowLocking(true);
    manager.SetActive(true);
    EXPECT_EQ(manager.ServiceCount(), 4);
    // Lookup ignores case, but the name comes back as systemd spells it.
    EXPECT_EQ(manager.GetServiceByName("trevalo5")->ServiceName(), "Trevalo5");
    // Indexes count from 0 in listing order without the template: apt-daily 0, ssh 1, Trevalo5 2,
    // systemd-journald 3. So 4 and -1 are out of range.
    EXPECT_EQ(manager.GetServiceByName("TREVALO5")->Index(), 2);
    EXPECT_EQ(manager.GetService(1)->ServiceName(), "ssh");
    EXPECT_THROW(manager.GetService(4), EServiceControl);
    EXPECT_THROW(manager.GetService(-1), EServiceControl);
    EXPECT_THROW(manager.GetServiceByName("getty@"), EServiceControl);
    EXPECT_THROW(manager.DeleteService(0), EServiceControl);
    // Machine name and locking are fixed while the manager is active; after SetActive(false) the
    // name can be set again, as at the end of this test.
    EXPECT_THROW(manager.SetMachineName("other"), EServiceControl);
    EXPECT_THROW(manager.SetAllowLocking(false), EServiceControl);
    // With a machine name set, every call has to go to that host, queries included.
    for (const auto& call : fake->calls) {
        ASSERT_GE(call.size(), 2u);
        EXPECT_EQ(call[0], "-H");
        EXPECT_EQ(call[1], "plant2.example");
    }
    manager.SetActive(false);
    EXPECT_EQ(manager.ServiceCount(), 0);
    // Without an active manager there is no list to rebuild: it throws and does not activate by
    // itself.
    EXPECT_THROW(manager.RebuildServicesList(), EServiceControl);
    manager.SetMachineName("");
}

TEST_F(ServiceControlTest, FailingSystemctlRaisesItsMessage) {
    fake->failing = true;
    fake->failure = {1, "", "System has not been booted with systemd as init system (PID 1). Can't operate.\n"};
    try {
        manager.SetActive(true);
        FAIL();
    } catch (const EServiceControl& e) {
        // The message is systemctl's error text without its closing line break.
        EXPECT_STREQ(e.what(), "System has not been booted with systemd as init system (PID 1). Can't operate.");
    }
    // A failed activation must not leave the manager active with no list behind it.
    EXPECT_FALSE(manager.Active());
}

TEST_F(ServiceControlTest, PauseAndContinueAreRefusedWithoutARequest) {
    TServiceInfo* s = Trevalo();
    Script({Status("active")});
    try {
        s->ServicePause(true);
        FAIL();
    } catch (const EServiceControl& e) {
        EXPECT_STREQ(e.what(), "Service cannot be paused");
    }
    try {
        s->ServiceContinue(true);
        FAIL();
    } catch (const EServiceControl& e) {
        EXPECT_STREQ(e.what(), "Service cannot be continued");
    }
    // Both are refused before anything is sent or waited for, although the caller asked to wait.
    EXPECT_TRUE(fake->Requests().empty());
    EXPECT_TRUE(fake->sleeps.empty());
}

TEST_F(ServiceControlTest, StopNeedsAStoppableUnit) {
    TServiceInfo* s = Trevalo();
    // Running, but CanStop=no: the stop must be refused here and not left for systemd to reject.
    Script({Status("active", "", "no")});
    EXPECT_THROW(s->ServiceStop(false), EServiceControl);
    EXPECT_TRUE(fake->Requests().empty());
}

TEST_F(ServiceControlTest, StartAndStopAreSentWithoutBlockingAndWaitedFor) {
    TServiceInfo* s = Trevalo();
    // A job runs through three queries (each advances the checkpoint), then the unit runs.
    Script({Status("inactive"), Status("activating", "77"), Status("activating", "77"), Status("activating", "77"),
            Status("active")});
    s->ServiceStart(true);
    // With --no-block systemctl returns once the job is queued, so the waiting is left to the
    // service object. The "--" ends the options, so a unit name is not read as one.
    EXPECT_EQ(fake->Requests(), (std::vector<std::string>{"--no-block start -- Trevalo5.service"}));
    // One sleep of 1000 ms for each of the four answers that are not yet active: one inactive and
    // three activating.
    EXPECT_EQ(fake->sleeps, (std::vector<long>{1000, 1000, 1000, 1000}));
    Script({Status("active"), Status("inactive")});
    // The object has just seen the service running; live mode makes the stop work from the new
    // script.
    s->SetLive(true);
    s->ServiceStop(true);
    // The start request is still recorded, so only the newest one is looked at.
    EXPECT_EQ(fake->Requests().back(), "--no-block stop -- Trevalo5.service");
}

TEST_F(ServiceControlTest, PendingWithoutProgressRaisesAfterOneWaitHint) {
    TServiceInfo* s = Trevalo();
    Script({Status("activating")});  // no job: nothing moves it on
    try {
        s->ServiceStart(true);
        FAIL();
    } catch (const EServiceControl& e) {
        EXPECT_STREQ(e.what(), "Service did not react within timeframe given");
    }
    // No job means no checkpoint progress: after a single sleep the state is unchanged and the
    // wait gives up. In the start test the job kept the same wait going for several rounds.
    EXPECT_EQ(fake->sleeps, (std::vector<long>{1000}));
}

TEST_F(ServiceControlTest, SettingStoppedWhileStopPendingOnlyWaits) {
    TServiceInfo* s = Trevalo();
    Script({Status("deactivating", "12"), Status("deactivating", "12"), Status("deactivating", "12"),
            Status("inactive")});
    s->SetState(ssStopped);
    // A stop is already under way, so a second request would be needless; SetState just waits for
    // its end.
    EXPECT_TRUE(fake->Requests().empty());
    EXPECT_EQ(fake->sleeps.size(), 2u);
    // A pending state is passed through and cannot be asked for as a goal.
    EXPECT_THROW(s->SetState(ssStopPending), EServiceControl);
}

TEST_F(ServiceControlTest, SettingPausedFromStoppedStartsThenStopsAgain) {
    TServiceInfo* s = Trevalo();
    s->SetLive(true);
    // Pausing needs a running service, so a stopped one is started first. When the pause is
    // refused, the service is stopped again and the caller still gets the refusal.
    Script({Status("inactive"), Status("inactive"), Status("active"), Status("active"), Status("active"),
            Status("inactive")});
    try {
        s->SetState(ssPaused);
        FAIL();
    } catch (const EServiceControl& e) {
        EXPECT_STREQ(e.what(), "Service cannot be paused");
    }
    EXPECT_EQ(fake->Requests(), (std::vector<std::string>{"--no-block start -- Trevalo5.service",
                                                          "--no-block stop -- Trevalo5.service"}));
}

TEST_F(ServiceControlTest, StartTypes) {
    const struct {
        const char* fileState;  // UnitFileState before
        TServiceStartup wanted;
        std::vector<std::string> requests;
    } cases[] = {
        {"disabled", ssAutomatic, {"enable -- Trevalo5.service"}},
        {"masked", ssAutomatic, {"unmask -- Trevalo5.service", "enable -- Trevalo5.service"}},
        {"enabled", ssManual, {"unmask -- Trevalo5.service", "disable -- Trevalo5.service"}},
        {"disabled", ssDisabled, {"mask -- Trevalo5.service"}},
        {"enabled", ssAutomatic, {}},
    };
    // A manager of its own for each row, so no start type remembered from an earlier row can hide
    // a request. A masked unit has to be unmasked before systemd lets it be enabled; a unit
    // already in the wanted state gets no request.
    for (const auto& c : cases) {
        TServiceManager m{fake};
        // Has to come before SetActive, which freezes the setting; without it a change of start
        // type is refused.
        m.SetAllowLocking(true);
        m.SetActive(true);
        // Drops the requests of the rows before, since all rows share one fake.
        fake->calls.clear();
        fake->units["Trevalo5.service"].config = std::string("UnitFileState=") + c.fileState + "\n";
        TServiceInfo* s = m.GetServiceByName("Trevalo5");
        s->SetStartType(c.wanted);
        EXPECT_EQ(fake->Requests(), c.requests) << c.fileState << " to " << int(c.wanted);
        // The fake still answers the old UnitFileState, so the new value must come from the object
        // itself.
        EXPECT_EQ(s->GetStartType(), c.wanted);
    }
}

TEST_F(ServiceControlTest, StartTypeWithoutLockingAndUnknownStartTypes) {
    TServiceInfo* s = Trevalo();  // locking not allowed
    fake->units["Trevalo5.service"].config =
        "UnitFileState=disabled\nUser=trevalo\nExecStart={ path=/opt/t/trevalo ; argv[]=/opt/t/trevalo /name "
        "Trevalo5 ; ignore_errors=no }\n";
    s->SetStartType(ssManual);  // its current value: no lock wanted
    try {
        s->SetStartType(ssAutomatic);
        FAIL();
    } catch (const EServiceControl& e) {
        EXPECT_STREQ(e.what(), "Locking of the service manager not allowed!");
    }
    // The refusal comes before any request, so the unit stays as it was.
    EXPECT_TRUE(fake->Requests().empty());
    EXPECT_EQ(s->BinaryPath(), "/opt/t/trevalo /name Trevalo5");
    EXPECT_EQ(s->UserName(), "trevalo");
    EXPECT_TRUE(s->OwnProcess());
    EXPECT_FALSE(s->Interactive());

    // None of these has a matching start type; they must raise and not be rounded to a near one,
    // such as enabled-runtime to automatic.
    for (const char* state : {"static", "enabled-runtime", "generated", ""}) {
        TServiceManager m{fake};
        m.SetActive(true);
        fake->units["Trevalo5.service"].config = std::string("UnitFileState=") + state + "\n";
        try {
            m.GetServiceByName("Trevalo5")->GetStartType();
            ADD_FAILURE() << state;
        } catch (const EServiceControl& e) {
            EXPECT_STREQ(e.what(), "Service Start Type unknown") << state;
        }
    }
}

TEST_F(ServiceControlTest, DependentsAreTheServicesThatRequireOrBindIt) {
    fake->units["Trevalo5.service"].dependents = "RequiredBy=ssh.service multi-user.target\nBoundBy=apt-daily.service\n";
    TServiceInfo* s = Trevalo();
    // Both properties count, RequiredBy first; multi-user.target is left out because it is not a
    // service.
    ASSERT_EQ(s->DependentCount(), 2);
    EXPECT_EQ(s->GetDependent(0)->ServiceName(), "ssh");
    EXPECT_EQ(s->GetDependent(1)->ServiceName(), "apt-daily");
    EXPECT_THROW(s->GetDependent(2), EServiceControl);

    fake->units["ssh.service"].dependents = "RequiredBy=gone.service\n";
    // gone.service is not in the manager's list, so no service object can stand for it and the
    // count raises.
    EXPECT_THROW(manager.GetServiceByName("ssh")->DependentCount(), EServiceControl);
}

// The real runner: execve, both pipes, the exit status.
TEST(ServiceControlSystemctl, RunsTheProgramWithoutAShell) {
    if (::access("/usr/bin/systemctl", X_OK) != 0 && ::access("/bin/systemctl", X_OK) != 0)
        GTEST_SKIP() << "no systemctl";
    const auto control = MakeSystemctlControl();
    const TServiceControlResult v = control->Run({"--version"});
    EXPECT_EQ(v.ExitCode, 0);
    EXPECT_NE(v.Out.find("systemd"), std::string::npos) << v.Out;
    // A shell would split this at the semicolon and end with the 0 of `true`. As one argument it
    // is just an unknown option, so the exit status is not 0 and the error text is filled.
    const TServiceControlResult bad = control->Run({"--no-such-option;true"});
    EXPECT_NE(bad.ExitCode, 0);
    EXPECT_FALSE(bad.Err.empty());
}

}  // namespace
}  // namespace trv::test
