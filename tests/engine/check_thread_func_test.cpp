// The threads' meeting shared by both engines, over a stand-in engine whose loads are a container
// type, a fill and a mark of whose offer they are. The test decides the order in which the threads
// arrive: each thread is started only once the one before it has made its offer.
#include "engine/check_thread_func.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/thread_sync.hpp"
#include "packing/progress.hpp"

namespace trv {
namespace {

using namespace std::chrono_literals;

struct tFakeLoad {
    int32_t type = -1;  // container type; -1: none (nothing to offer)
    double fill = 0;
    int32_t mark = 0;  // whose load it is
    TThreadIx thread = 0;
    std::string jobId;
};

// What a thread brings to a meeting.
struct tOffer {
    int32_t type = -1;  // -1: no load
    double fill = 0;
    int32_t mark = 0;
};

struct tFakeThread {
    TProgress progress{nullptr};
};

class TFakeMeeting : public TCheckThreadFuncBase<TFakeMeeting, tFakeLoad, tFakeThread> {
public:
    explicit TFakeMeeting(const std::vector<tFakeThread*>* threads) : TCheckThreadFuncBase(threads) {}

    static std::unique_ptr<tFakeLoad> EmptyOffer() { return std::make_unique<tFakeLoad>(); }
    static bool Competes(const tFakeLoad& x) noexcept { return x.type >= 0; }
    static TThreadIx OfferThread(const tFakeLoad& x, TThreadIx) noexcept { return x.thread; }
    static std::string JobIdOf(const tFakeLoad& x) { return x.jobId; }
    static bool WeightLimited(const tFakeLoad&) noexcept { return false; }
    void Consider(TThreadIx, tFakeLoad& cur, double) {
        if (bestCurLC->type < 0 || cur.fill > bestCurLC->fill) bestCurLC = std::make_unique<tFakeLoad>(cur);
    }
    void CopyOffer(TThreadIx, tFakeLoad& cur) {
        cur.type = bestCurLC->type;
        cur.fill = bestCurLC->fill;
        cur.mark = bestCurLC->mark;
    }
    void Note(TRendezvousStep step, TThreadIx t, const tFakeLoad&) {
        if (step != TRendezvousStep::rsArrives) return;
        std::lock_guard guard(FLock);
        FArrived.push_back(t);
        FChanged.notify_all();
    }
    void OnWaited(TThreadIx, int64_t) {}
    TProgress* ProgressOf(int32_t i) {
        tFakeThread* o = Thread(i);
        return o != nullptr ? &o->progress : nullptr;
    }
    bool RaisesRobotFlag(int32_t) { return false; }
    bool QuitsWholeRun(int32_t) { return false; }
    struct TBestFigures {};
    bool HasResult(int32_t) { return false; }
    void Take(int32_t, TBestFigures&) {}
    bool Beats(int32_t, const TBestFigures&) { return false; }

    // Waits until n arrivals have made their offers (a generous bound, only against a hang).
    bool WaitForArrivals(std::size_t n) {
        std::unique_lock guard(FLock);
        return FChanged.wait_for(guard, 60s, [&] { return FArrived.size() >= n; });
    }
    std::vector<TThreadIx> Arrived() {
        std::lock_guard guard(FLock);
        return FArrived;
    }

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    std::vector<TThreadIx> FArrived;
};

std::string NextJobId() {
    static std::atomic<int> seq{0};
    return "meeting-" + std::to_string(seq++);
}

// The threads of one stage and their meeting, with the job's barrier started.
struct tMeetingStage {
    std::string jobId = NextJobId();
    std::vector<std::unique_ptr<tFakeThread>> threads;
    std::vector<tFakeThread*> list;
    std::unique_ptr<TFakeMeeting> meeting;

    explicit tMeetingStage(int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
            threads.push_back(std::make_unique<tFakeThread>());
            list.push_back(threads.back().get());
        }
        meeting = std::make_unique<TFakeMeeting>(&list);
        GetThreadSync(jobId)->SetNumThreads(n);
        GetThreadSync(jobId)->Start();
    }
    ~tMeetingStage() { ReleaseThreadSync(jobId); }

    struct tLeft {
        tFakeLoad load;
        bool offered = false;
    };
    // One meeting; offers[t] is thread t's load, order the order of arrival.
    std::vector<tLeft> Meet(const std::vector<tOffer>& offers, const std::vector<TThreadIx>& order) {
        std::vector<tLeft> left(offers.size());
        std::vector<std::future<void>> workers;
        for (std::size_t k = 0; k < order.size(); ++k) {
            const TThreadIx t = order[k];
            workers.push_back(std::async(std::launch::async, [&, t] {
                tLeft& mine = left[static_cast<std::size_t>(t)];
                const tOffer& offer = offers[static_cast<std::size_t>(t)];
                mine.load.type = offer.type;
                mine.load.fill = offer.fill;
                mine.load.mark = offer.mark;
                mine.load.thread = t;
                mine.load.jobId = jobId;
                mine.offered = meeting->CheckThreads(t, mine.load);
            }));
            if (!meeting->WaitForArrivals(k + 1)) ADD_FAILURE() << "thread " << int(t) << " never arrived";
        }
        for (auto& w : workers) {
            if (w.wait_for(60s) != std::future_status::ready) {
                ADD_FAILURE() << "a thread stayed at the meeting";
                GetThreadSync(jobId)->Interrupt();
            }
        }
        for (auto& w : workers) w.get();
        return left;
    }
};

// A thread that arrives without a load takes the meeting's best like every other thread, in every
// order of arrival: before, it kept its empty load, and when it was thread 0 (whose plan the driver
// answers with) the job came back with nothing loaded.
TEST(CheckThreads, EveryArrivalLeavesWithTheBestWhateverItBroughtAndWhenItCame) {
    const std::vector<tOffer> offers = {{-1, 0, 0}, {0, 0.3, 1}, {0, 0.6, 2}};
    std::vector<TThreadIx> order = {0, 1, 2};
    int32_t orders = 0;
    do {
        SCOPED_TRACE(testing::Message() << "arrival " << int(order[0]) << int(order[1]) << int(order[2]));
        tMeetingStage st(3);
        const auto left = st.Meet(offers, order);
        EXPECT_EQ(st.meeting->Arrived(), order);
        for (std::size_t t = 0; t < left.size(); ++t) {
            EXPECT_TRUE(left[t].offered) << t;
            EXPECT_EQ(left[t].load.type, 0) << t;
            EXPECT_EQ(left[t].load.mark, 2) << t;
        }
        ++orders;
    } while (std::next_permutation(order.begin(), order.end()));
    EXPECT_EQ(orders, 6);
}

// Meetings one after the other: a meeting without any offer leaves every load as it came and says
// so; the best of one meeting is never handed out at the next.
TEST(CheckThreads, MeetingsInTurnHandOutOnlyTheirOwnBest) {
    tMeetingStage st(2);
    const std::vector<TThreadIx> order = {1, 0};
    auto left = st.Meet({{0, 0.5, 1}, {-1, 0, 0}}, order);
    EXPECT_EQ(left[1].load.mark, 1);
    left = st.Meet({{-1, 0, 0}, {-1, 0, 0}}, order);
    for (const auto& l : left) {
        EXPECT_FALSE(l.offered);
        EXPECT_EQ(l.load.type, -1);
    }
    left = st.Meet({{-1, 0, 0}, {0, 0.1, 7}}, order);
    EXPECT_EQ(left[0].load.mark, 7);
    EXPECT_EQ(st.meeting->LCCopyCnt, 0);
}

// A stop of the current loaded container brought to a meeting reaches every thread as such (each
// ends it with that container), and no such stop turns a thread's stop of the whole run (an
// interrupt) into one it would end with the container and then plan on.
TEST(CheckThreads, CurrentContainerStopsSpreadAsSuchAndNeverWeakenAStopOfTheRun) {
    tMeetingStage st(3);
    st.threads[0]->progress.StopCurLC();
    st.Meet({{0, 0.5, 1}, {0, 0.4, 2}, {0, 0.3, 3}}, {0, 1, 2});
    for (const auto& t : st.threads) {
        EXPECT_TRUE(t->progress.quitting.load());
        EXPECT_FALSE(t->progress.QuittingNotJustCurLC());
    }

    tFakeThread& interrupted = *st.threads[2];
    interrupted.progress.EndCurLCStop();
    interrupted.progress.StopRun();
    st.meeting->SetFlagInOtherThreads(-1, 2);  // another thread stops thread 2's current container
    EXPECT_TRUE(interrupted.progress.QuittingNotJustCurLC());
    interrupted.progress.EndCurLCStop();  // its container is booked
    EXPECT_TRUE(interrupted.progress.QuittingNotJustCurLC()) << "the interrupt was ended with the container";
}

}  // namespace
}  // namespace trv
