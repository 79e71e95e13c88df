// An engine behind IVexlo that records the order of the driver's calls and applies every input to
// one engine thread's model, as an engine facade applies it to each of its threads; its Optimize
// only prepares that model. What a thread would build is then built on the model by the test.
// The model is either a test's thread model or the parts a search owns (its options, container
// set, precision object and box data).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/vexlo.hpp"
#include "engine/job_builder.hpp"
#include "foundation/geometry_basics.hpp"
#include "model/cle_data.hpp"
#include "model/job.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "packing/model_pipeline.hpp"

namespace trv::test {

// The parts of one engine thread's model the driver's inputs go to, and how the thread prepares
// them once every input is in.
struct tModelParts {
    // References to objects owned elsewhere, so whoever fills in the parts must keep them alive
    // for as long as the recorder is used.
    TXMLOptInfo& options;
    TCData& cdata;
    tGData& gap;
    tBData& bd;
    // Run once per Optimize call, after the inputs have been applied; it has to work on the same
    // objects the references above name.
    std::function<void()> prepare;
};

// Every input follows one path: it is recorded, announced to the base class and only then applied
// to the model through FModel. The recorder searches nothing, so its result getters answer for an
// empty load.
class TModelRecorder final : public TVexloBase {
public:
    // The lambda keeps a reference to the thread model, not a copy, so the model must outlive the
    // recorder.
    explicit TModelRecorder(tThreadModel& model)
        : FModel{model.options, model.cdata, model.gap, model.bd, [&model] { model.PrepareModel(); }} {}
    explicit TModelRecorder(tModelParts parts) : FModel(std::move(parts)) {}

    // A name is added before its operation takes effect, so a call that throws is still listed.
    // The result getters and CombineThreadResults leave no entry.
    std::vector<std::string> calls;  // operation names in call order
    // Set only after prepare has returned: if preparation throws, this stays false.
    bool prepared = false;           // Optimize prepared the model

    void Optimize(const std::string&, IBufferedLogger*) override {
        Called("Optimize");
        BeginOptimize();
        FModel.prepare();
        prepared = true;
    }
    void CombineThreadResults() override { RequireFinished("CombineThreadResults"); }
    TPalletModeSet GetPalletMode() override { return FModel.options.palletmodes; }
    TThreadModeSet GetThreadMode() override { return FModel.options.threadmodes; }
    // The caller's list is emptied so that nothing from an earlier read remains in it, which
    // agrees with the zero containers and blocks reported below.
    void GetLoad(int32_t, TVolatileData&, TCLELoadingList& loaded) override {
        RequireFinished("GetLoad");
        loaded.clear();
    }
    void GetNumBlocks(int32_t, int32_t, int32_t& n) override { n = 0; }
    void GetNumPartitions(int32_t, int32_t, int32_t& n) override { n = 1; }
    void GetNumContainers(int32_t, int32_t& n) override { n = 0; }
    TThreadIx BestThreadIndex() override { return 0; }

    void PutInterfaceSettings(const std::string&, const TXMLParameters& p) override {
        Input("PutInterfaceSettings");
        // Starts at one decimal and gains one for each allowed decimal: maxnumdecimals 2 gives
        // 0.001 and a stored gap of 0.000001, the square. With 0 the loop does not run and the gap
        // is 0.01. The test on precision ends the loop early if a huge count drives the value down
        // to zero.
        double precision = 0.1;
        for (int32_t k = 0; k < p.maxnumdecimals && precision > 0; ++k) precision *= 0.1;
        FModel.gap.gap = precision * precision;
    }
    void PutGeneralSettings(TXMLOptInfo& o, const std::string&) override {
        Input("PutGeneralSettings");
        // Written into the caller's object before Assign reads it, so the model's options see
        // thread 0 as well.
        o.threadindex = 0;
        FModel.options.Assign(o);
    }
    void InitContainers(int32_t n) override {
        Input("InitContainers");
        // Containers are appended, not replaced: a second call adds to those already there. This
        // must run before any input that names a container index, because Container throws for an
        // index not yet created.
        for (int32_t k = 0; k < n; ++k) FModel.cdata.containers.emplace_back(FModel.options);
    }
    void PutContainer(int32_t cix, const TXMLContainer& c, const TXMLSettings& s) override {
        Input("PutContainer");
        Container(cix).PutContainer(cix, c);
        Container(cix).PutContainerSettings(cix, s);
    }
    void PutFloorPoint(int32_t cix, const T3DCoord& p) override {
        Input("PutFloorPoint");
        Container(cix).PutFloorPoint(p);
    }
    void PutHeightPoint(int32_t cix, const T3DCoord& p) override {
        Input("PutHeightPoint");
        Container(cix).PutHeightPoint(p);
    }
    void PutLostSpace(int32_t cix, const TXMLLostSpace& ls) override {
        Input("PutLostSpace");
        Container(cix).PutLostSpace(ls);
    }
    void PutAxleLimit(int32_t cix, const TXMLAxle& a) override {
        Input("PutAxleLimit");
        Container(cix).PutAxleLimit(a);
    }
    void PutLoadSpace(int32_t cix, const TXMLZone& z) override {
        Input("PutLoadSpace");
        Container(cix).PutLoadSpace(z);
    }
    void InitStacks(int32_t n) override {
        Input("InitStacks");
        FModel.bd.InitStacks(n);
    }
    void PutStackRule(int32_t a, int32_t b, const std::string& s) override {
        Input("PutStackRule");
        FModel.bd.PutStackRule(a, b, s);
    }
    void InitCombiCodes(int32_t n, bool negative) override {
        Input("InitCombiCodes");
        FModel.bd.InitCombiCodes(n, negative);
    }
    void PutCombiRule(int32_t a, int32_t b, bool negative) override {
        Input("PutCombiRule");
        FModel.bd.PutCombiRule(a, b, negative);
    }
    bool PutBox(int32_t& boxix, TCLEBox& box, const std::string&) override {
        Input("PutBox");
        const auto before = static_cast<int32_t>(FModel.bd.boxes.size());
        boxix = FModel.bd.PutBox(box, false);
        // True only when the box data gave the next free index, meaning a new box type was added.
        // With three types present, index 3 returns true, while index 1 means an existing type was
        // reused and returns false.
        return boxix == before;
    }
    void PutOrientation(int32_t boxix, const TXMLOrientation& o) override {
        Input("PutOrientation");
        Box(boxix).PutOrientation(o);
    }
    void PutConfig(int32_t boxix, const TXMLConfig& c) override {
        Input("PutConfig");
        Box(boxix).PutConfig(c);
    }
    void PutConfigElement(int32_t boxix, double l, double w, double h, const T3DCoord& at) override {
        Input("PutConfigElement");
        tBoxInfo& b = Box(boxix);
        // The call carries no configuration index, so PutConfig must have come first for this box
        // type; otherwise it stops here with an exception.
        if (b.configs.empty()) throw std::out_of_range("PutConfigElement: a box type without configurations");
        b.PutConfigElement(t3DSpace(l, w, h, at));
    }
    void InitFixedBoxes(int32_t n) override {
        Input("InitFixedBoxes");
        FModel.bd.InitFixedBoxes(n);
    }
    void PutFixedBox(int32_t ix, const TXMLFixedBox& f) override {
        Input("PutFixedBox");
        FModel.bd.PutFixedBox(ix, f);
    }

    int32_t InitData(TJob&, int32_t, const std::string&) override {
        Called("InitData");
        BeginInitData();
        // Cleared before it is registered, so a stop left from an earlier run does not carry over
        // into this one.
        FStop = false;
        RegisterStopFlag(&FStop);
        return 1;
    }
    // The model, the recorded calls and the prepared flag are left untouched here, so a test can
    // still read them and build on the model afterwards.
    void ReleaseData() override {
        Called("ReleaseData");
        BeginRelease();
    }
    std::vector<const void*> GetOptList() const override { return {}; }

private:
    void Called(const std::string& op) { calls.push_back(op); }
    // Used by the Init and Put operations that feed the model, ahead of any change to it. If
    // BeginInput throws, the name is recorded but the model stays as it was.
    void Input(const std::string& op) {
        Called(op);
        BeginInput(op);
    }
    // Accepts 0 up to one less than the number of containers and throws otherwise, so a wrong
    // index from the driver fails the test instead of touching foreign memory.
    TContainerInfo& Container(int32_t cix) {
        if (cix < 0 || static_cast<std::size_t>(cix) >= FModel.cdata.containers.size())
            throw std::out_of_range("container index " + std::to_string(cix));
        return FModel.cdata.containers[static_cast<std::size_t>(cix)];
    }
    // Same check for box types; the valid indexes are positions in the box list, as PutBox
    // compares them.
    tBoxInfo& Box(int32_t boxix) {
        if (boxix < 0 || static_cast<std::size_t>(boxix) >= FModel.bd.boxes.size())
            throw std::out_of_range("box index " + std::to_string(boxix));
        return *FModel.bd.boxes[static_cast<std::size_t>(boxix)];
    }

    tModelParts FModel;
    // Its address is handed out by InitData, so the recorder must stay in existence while the flag
    // is registered.
    std::atomic<bool> FStop{false};
};

}  // namespace trv::test
