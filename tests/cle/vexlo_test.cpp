// The engine interface's calling order, its version, interrupts racing a release, and the
// engine factories.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <thread>

#include "../model/io_fixture.hpp"
#include "cle/vexlo_cle.hpp"
#include "fake_engine.hpp"
#include "model/volatile_data.hpp"

namespace trv::test {
namespace {

// One engine runs through the whole table, so each step starts in the state the previous one left,
// and moving a row changes what the later rows test.
TEST(VexloTest, OperationsFollowTheCallingOrder) {
    TJob job(CALLER_TCP, JIF_LONG_NEW);
    // The mask 0b1011 has three bits set, and InitData is expected to return 3.
    job.putNumThreads(0b1011, 8);
    TFakeEngine e;
    TVolatileData vd;
    TCLELoadingList loads;
    TCLEBox box;
    int32_t ix = 0;
    TXMLOptInfo opt;
    using Op = std::function<void()>;
    // When InitData throws, the exception passes through EXPECT_EQ uncompared and reaches the
    // EXPECT_THROW in the loop.
    const Op init = [&] { EXPECT_EQ(e.InitData(job, 0, ""), 3); };
    const Op input = [&] { e.PutBox(ix, box, ""); };
    const Op settings = [&] { e.PutGeneralSettings(opt, ""); };
    const Op optimize = [&] { e.Optimize("", nullptr); };
    const Op result = [&] { e.GetLoad(0, vd, loads); };
    const Op release = [&] { e.ReleaseData(); };
    struct Step {
        const char* what;
        const Op* op;
        bool raises;
        TVexloState after;
    };
    // Input moves vsPrepared to vsLoaded, but a run is accepted from either state, as the last row
    // shows. InitData is refused while a job is held and accepted again after a release; a
    // repeated release does nothing.
    const Step steps[] = {
        {"input before InitData", &input, true, TVexloState::vsCreated},
        {"run before InitData", &optimize, true, TVexloState::vsCreated},
        {"result before InitData", &result, true, TVexloState::vsCreated},
        {"InitData", &init, false, TVexloState::vsPrepared},
        {"result before the run", &result, true, TVexloState::vsPrepared},
        {"InitData while held", &init, true, TVexloState::vsPrepared},
        {"settings", &settings, false, TVexloState::vsLoaded},
        {"a box", &input, false, TVexloState::vsLoaded},
        {"run", &optimize, false, TVexloState::vsFinished},
        {"input after the run", &input, true, TVexloState::vsFinished},
        {"second run", &optimize, true, TVexloState::vsFinished},
        {"result", &result, false, TVexloState::vsFinished},
        {"release", &release, false, TVexloState::vsReleased},
        {"result after release", &result, true, TVexloState::vsReleased},
        {"release again", &release, false, TVexloState::vsReleased},
        {"next stage", &init, false, TVexloState::vsPrepared},
        {"run without input", &optimize, false, TVexloState::vsFinished},
    };
    EXPECT_EQ(e.GetVersion(), "6.4.5.229");
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.raises)
            EXPECT_THROW((*s.op)(), std::logic_error);
        else
            EXPECT_NO_THROW((*s.op)());
        // Checked after a throw too: a refused call must leave the state as it was.
        EXPECT_EQ(e.State(), s.after);
        EXPECT_EQ(e.GetVersion(), "6.4.5.229");
    }
}

TEST(VexloTest, InterruptRacingReleaseIsHarmless) {
    TJob job(CALLER_TCP, JIF_LONG_NEW);
    TFakeEngine e;
    std::atomic<bool> done{false};
    std::thread interrupter([&] {
        while (!done.load()) e.InterruptRun();
        // The loop ends only once done is set, after the last release, so this call is certain to
        // meet a released engine.
        e.InterruptRun();
    });
    for (int i = 0; i < 300; ++i) {
        e.InitData(job, 0, "");
        e.ReleaseData();
    }
    done = true;
    // Joining first means no other thread touches the engine while its counter and state are read.
    interrupter.join();
    EXPECT_EQ(e.releases, 300);
    EXPECT_EQ(e.State(), TVexloState::vsReleased);
}

TEST(VexloTest, FactoriesMakeEnginesOrNothing) {
    TLogCapture log;
    SetContainerEngineFactory(nullptr);
    SetPalletEngineFactory(nullptr);
    EXPECT_EQ(CreateContainerEngine(), nullptr);
    EXPECT_EQ(CreatePalletEngine(), nullptr);

    SetContainerEngineFactory([] { return std::make_shared<TFakeEngine>(); });
    // The return type must be spelled out: a lambda that only throws would deduce void, which does
    // not convert to an engine pointer.
    SetPalletEngineFactory([]() -> std::shared_ptr<IVexlo> { throw std::runtime_error("no licence"); });
    EXPECT_NE(CreateContainerEngine(), nullptr);
    EXPECT_EQ(CreatePalletEngine(), nullptr);
    const auto texts = log.Texts();
    EXPECT_EQ(CountOf(texts, "Creating the pallet building engine failed: no licence"), 1u);
    // The factories outlast this test, so the throwing one must not stay installed for later
    // tests.
    cle::InstallContainerEngine();
    SetPalletEngineFactory(nullptr);
}

}  // namespace
}  // namespace trv::test
