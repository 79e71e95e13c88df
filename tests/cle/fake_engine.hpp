// An engine behind IVexlo that records what the driver feeds it and hands back loaded containers
// the test describes, so the driver can be tested without the search.
#pragma once

#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/vexlo.hpp"
#include "model/job.hpp"

namespace trv::test {

// One loaded container the fake hands out, repeated as the test asks.
struct TFakeRecord {
    // Handed back to the driver unchanged; GetLoad does not compare it with numContainers.
    int32_t containerindex = 0;
    // GetLoad passes this on as a number: a record with frequency 3 is still one entry of the
    // loading list, and GetNumContainers counts it once.
    int32_t frequency = 1;
    std::string warnings;
    std::vector<TXMLBlock> blocks;
    std::vector<TXMLDrop> drops;
};

// Calls that feed the job, from PutGeneralSettings to PutInterfaceSettings, run through Input,
// which records the name and then reports the step to the base class that keeps the state. Nothing
// is computed from what they store: GetLoad answers from results alone, so a test must fill
// results itself.
class TFakeEngine final : public TVexloBase {
public:
    // ---- what the test sets ----
    std::vector<std::vector<TFakeRecord>> results;  // per engine thread
    TThreadModeSet threadModes{};
    TThreadIx bestThread = 0;
    // Matches a whole recorded name or the part before a space: "GetLoad" raises whichever thread
    // is asked for, "GetLoad 1" for thread 1 but not for 10. Left empty it raises nothing, as no
    // recorded name is empty or starts with a space.
    std::string raiseIn;         // the operation that raises std::out_of_range
    bool mergeSameProduct = false;  // PutBox merges a product it has seen
    bool waitForInterrupt = false;  // Optimize returns only once interrupted
    // A promise can be fulfilled only once, so a second waiting Optimize on the same fake would
    // throw std::future_error.
    std::promise<void> optimizing;  // set when Optimize has started (waitForInterrupt)

    // ---- what the driver did ----
    std::vector<std::string> calls;  // operation names in call order
    // The start value -1 tells a count that was never given from a count of 0, and it makes Index
    // refuse any container index until InitContainers has run.
    int32_t numContainers = -1;
    std::vector<std::pair<int32_t, TXMLContainer>> containers;
    std::vector<TXMLSettings> settings;
    std::vector<std::pair<int32_t, TXMLZone>> zones;
    std::vector<std::pair<int32_t, TXMLLostSpace>> lostSpaces;
    std::vector<std::pair<int32_t, T3DCoord>> heightPoints, floorPoints;
    std::vector<std::pair<int32_t, TXMLAxle>> axles;
    struct TBoxPut {
        std::string productid;
        TXMLPtL ptl;
        bool sideupok = false;
    };
    std::vector<TBoxPut> boxes;
    std::vector<std::pair<int32_t, TXMLConfig>> configs;
    std::vector<std::pair<int32_t, TXMLOrientation>> orientations;
    struct TPart {
        int32_t boxix;
        double l, w, h;
        T3DCoord at;
    };
    std::vector<TPart> configElements;
    int32_t numStacks = -1;
    std::vector<std::pair<int32_t, int32_t>> stackRules;
    int32_t numCombiCodes = -1;
    bool nonCombinable = false;
    std::vector<std::pair<int32_t, int32_t>> combiRules;
    std::vector<TXMLFixedBox> fixedBoxes;
    std::atomic<int32_t> releases{0};
    std::atomic<bool> interrupted{false};

    void Optimize(const std::string&, IBufferedLogger*) override {
        Called("Optimize");
        BeginOptimize();
        if (!waitForInterrupt) return;
        // Comes after BeginOptimize, so a test waiting on the future interrupts a run that has
        // begun. A stop that arrives between this line and the wait is not lost, because
        // wait(false) returns at once when the flag is already true.
        optimizing.set_value();
        FStop.wait(false);
    }
    // Not recorded in calls: Called can raise, and an exception leaving a noexcept method ends the
    // program.
    void InterruptRun() noexcept override {
        interrupted = true;
        TVexloBase::InterruptRun();
        // The wait in Optimize ends only when FStop itself has changed, and this class never sets
        // it to true. That has to come through the flag registered with the base in InitData, so
        // the base call stands before the wake-up.
        FStop.notify_all();
    }
    void CombineThreadResults() override {
        Called("CombineThreadResults");
        RequireFinished("CombineThreadResults");
    }
    TPalletModeSet GetPalletMode() override { return {}; }
    TThreadModeSet GetThreadMode() override {
        RequireFinished("GetThreadMode");
        return threadModes;
    }
    void GetLoad(int32_t t, TVolatileData&, TCLELoadingList& loaded) override {
        Called("GetLoad " + std::to_string(t));
        RequireFinished("GetLoad");
        // The caller's list is emptied first and blocks and drops are copied into it, so results
        // stay intact and the same thread can be read again.
        loaded.clear();
        for (const TFakeRecord& r : Thread(t)) {
            TCLELoading& out = loaded.emplace_back();
            out.containerindex = r.containerindex;
            out.frequency = r.frequency;
            out.SetWarnings(r.warnings);
            for (const TXMLBlock& b : r.blocks) out.blockTList.push_back(std::make_unique<TXMLBlock>(b));
            for (const TXMLDrop& d : r.drops) out.dropTList.push_back(std::make_unique<TXMLDrop>(d));
        }
    }
    void GetNumBlocks(int32_t lc, int32_t t, int32_t& numblocks) override {
        RequireFinished("GetNumBlocks");
        // A thread without results has an empty list, so at() raises std::out_of_range for it just
        // as for a container index past the end.
        numblocks = static_cast<int32_t>(Thread(t).at(static_cast<std::size_t>(lc)).blocks.size());
    }
    void GetNumPartitions(int32_t, int32_t, int32_t& n) override { n = 1; }
    void GetNumContainers(int32_t t, int32_t& n) override {
        Called("GetNumContainers " + std::to_string(t));
        n = State() == TVexloState::vsFinished ? static_cast<int32_t>(Thread(t).size()) : 0;
    }
    TThreadIx BestThreadIndex() override {
        Called("BestThreadIndex");
        return bestThread;
    }
    void HZVPostProcess(int32_t t) override { Called("HZVPostProcess " + std::to_string(t)); }

    void PutGeneralSettings(TXMLOptInfo&, const std::string&) override { Input("PutGeneralSettings"); }
    void InitContainers(int32_t n) override {
        Input("InitContainers");
        numContainers = n;
    }
    void PutContainer(int32_t cix, const TXMLContainer& c, const TXMLSettings& s) override {
        Input("PutContainer");
        // After InitContainers(2) the indices 0 and 1 pass and 2 raises. By then the call is in
        // calls, but containers and settings have not grown, so the two lists stay in step.
        Index(cix, numContainers);
        containers.emplace_back(cix, c);
        settings.push_back(s);
    }
    void PutFloorPoint(int32_t cix, const T3DCoord& p) override {
        Input("PutFloorPoint");
        floorPoints.emplace_back(cix, p);
    }
    void PutHeightPoint(int32_t cix, const T3DCoord& p) override {
        Input("PutHeightPoint");
        heightPoints.emplace_back(cix, p);
    }
    void PutLostSpace(int32_t cix, const TXMLLostSpace& ls) override {
        Input("PutLostSpace");
        lostSpaces.emplace_back(cix, ls);
    }
    void PutAxleLimit(int32_t cix, const TXMLAxle& a) override {
        Input("PutAxleLimit");
        axles.emplace_back(cix, a);
    }
    void PutLoadSpace(int32_t cix, const TXMLZone& z) override {
        Input("PutLoadSpace");
        zones.emplace_back(cix, z);
    }
    void InitStacks(int32_t n) override {
        Input("InitStacks");
        numStacks = n;
    }
    void InitCombiCodes(int32_t n, bool negative) override {
        Input("InitCombiCodes");
        numCombiCodes = n;
        nonCombinable = negative;
    }
    bool PutBox(int32_t& boxix, TCLEBox& box, const std::string&) override {
        Input("PutBox");
        // With merging on, the products A, B, A get the indices 0, 1, 0, and the third call
        // returns false without storing its line. With merging off the loop is skipped and they
        // get 0, 1, 2.
        for (std::size_t i = 0; mergeSameProduct && i < boxes.size(); ++i) {
            if (boxes[i].productid == box.productid) {
                boxix = static_cast<int32_t>(i);
                return false;
            }
        }
        boxes.push_back(TBoxPut{box.productid, box.ptl, box.sideupok});
        boxix = static_cast<int32_t>(boxes.size()) - 1;
        return true;
    }
    void PutOrientation(int32_t boxix, const TXMLOrientation& o) override {
        Input("PutOrientation");
        orientations.emplace_back(boxix, o);
    }
    void PutConfig(int32_t boxix, const TXMLConfig& c) override {
        Input("PutConfig");
        configs.emplace_back(boxix, c);
    }
    void PutConfigElement(int32_t boxix, double l, double w, double h, const T3DCoord& at) override {
        Input("PutConfigElement");
        configElements.push_back(TPart{boxix, l, w, h, at});
    }
    void PutStackRule(int32_t a, int32_t b, const std::string&) override {
        Input("PutStackRule");
        stackRules.emplace_back(a, b);
    }
    void PutCombiRule(int32_t a, int32_t b, bool) override {
        Input("PutCombiRule");
        combiRules.emplace_back(a, b);
    }
    void InitFixedBoxes(int32_t) override { Input("InitFixedBoxes"); }
    void PutFixedBox(int32_t, const TXMLFixedBox& f) override {
        Input("PutFixedBox");
        fixedBoxes.push_back(f);
    }
    void PutInterfaceSettings(const std::string&, const TXMLParameters&) override { Input("PutInterfaceSettings"); }

    int32_t InitData(TJob& job, int32_t loggingOn, const std::string&) override {
        Called("InitData " + std::to_string(loggingOn));
        BeginInitData();
        // Cleared so that a stop left from an earlier run does not end the next waiting Optimize
        // at once.
        FStop = false;
        RegisterStopFlag(&FStop);
        return job.getNumThreads();
    }
    void ReleaseData() override {
        Called("ReleaseData");
        BeginRelease();
        ++releases;
    }
    std::vector<const void*> GetOptList() const override { return {}; }

    std::size_t CountCalls(const std::string& op) const {
        std::size_t n = 0;
        // Compares whole names, so an operation recorded with an argument needs it here too:
        // "GetLoad 0" finds that call, "GetLoad" alone finds none.
        for (const auto& c : calls) n += c == op;
        return n;
    }

private:
    void Called(const std::string& op) {
        calls.push_back(op);
        // The name is stored before the raise, so the failing call is the last entry of calls, and
        // the base has not been told of the step yet.
        if (op == raiseIn || op.starts_with(raiseIn + " ")) throw std::out_of_range("fake " + op + " raised");
    }
    void Input(const std::string& op) {
        Called(op);
        BeginInput(op);
    }
    static void Index(int32_t ix, int32_t n) {
        if (ix < 0 || ix >= n) throw std::out_of_range("index " + std::to_string(ix) + " out of range");
    }
    const std::vector<TFakeRecord>& Thread(int32_t t) const {
        static const std::vector<TFakeRecord> none;
        // The static empty list allows a reference to be returned for a thread the test left out:
        // with two entries in results, thread 2 or -1 reads as having no containers.
        return t >= 0 && static_cast<std::size_t>(t) < results.size() ? results[static_cast<std::size_t>(t)] : none;
    }

    std::atomic<bool> FStop{false};
};

}  // namespace trv::test
