// Test fixture for box preprocessing, container adaptation and automatic zones: one engine thread's
// run options, container set and box data, filled in code the way the engine interface fills them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "box_fixture.hpp"
#include "fixture.hpp"
#include "foundation/features.hpp"
#include "packing/box_data.hpp"
#include "packing/box_info.hpp"
#include "packing/box_preprocess.hpp"
#include "packing/config_info.hpp"
#include "packing/model_pipeline.hpp"

namespace trv::prepfix {

// A container record open to matching code 0, the code of products without matching codes.
inline TXMLContainer Container(double l, double w, double h, int32_t type = fixture::kTruck) {
    TXMLContainer c = fixture::MakeContainer(l, w, h, type);
    c.pmatching.Include(0);
    return c;
}

// The preprocessing steps in their order, to stop after one of them.
enum class Step {
    SetUp,
    Configs,
    Defaults,
    Order,
    Profile,
    Pairs,
    Fit,
    WeightLimits,
    Settings,
    Stacking,
    FeatureSequences,
    Batches,
    Groups,
    Renumber,
    FixedBoxes,
    CombiCodes,
    Reach,
    Weights,
    StackCodes,
};

class PrepFixture : public fixture::PackingFixture {
  public:
    tGData gdata;
    tBData bdata{&options, &gdata};
    boxprep::tPreprocessState state;

    // Prepare, then the steps up to and including last (the whole preprocessing for StackCodes).
    void RunThrough(Step last) {
        Prepare();
        RunSteps(Step::SetUp, last);
    }

    // The steps first to last, on what the earlier ones left.
    void RunSteps(Step first, Step last) {
        using namespace boxprep;
        tBData& b = bdata;
        TCData& c = cdata;
        for (int i = static_cast<int>(first); i <= static_cast<int>(last); ++i) {
            switch (static_cast<Step>(i)) {
                case Step::SetUp:
                    SetUp(b, c, state);
                    break;
                case Step::Configs:
                    GenerateConfigs(b, c);
                    break;
                case Step::Defaults:
                    SetConfigDefaults(b, c);
                    break;
                case Step::Order:
                    SortBoxTypes(b);
                    break;
                case Step::Profile:
                    IndexAndProfile(b, c, state);
                    break;
                case Step::Pairs:
                    PairPredefinedLayers(b, c);
                    break;
                case Step::Fit:
                    FitContainers(b, c, state);
                    break;
                case Step::WeightLimits:
                    LimitSupportedWeights(b, c, state);
                    break;
                case Step::Settings:
                    AdjustContainerSettings(b, c, state);
                    break;
                case Step::Stacking:
                    CountStacking(b);
                    break;
                case Step::FeatureSequences:
                    FeatureSequences(b, c);
                    break;
                case Step::Batches:
                    BuildBatches(b);
                    break;
                case Step::Groups:
                    BuildGroups(b);
                    break;
                case Step::Renumber:
                    RenumberSequences(b);
                    break;
                case Step::FixedBoxes:
                    ResolveFixedBoxes(b);
                    break;
                case Step::CombiCodes:
                    CompactCombiCodes(b, state);
                    break;
                case Step::Reach:
                    SetReachDefault(b, c);
                    break;
                case Step::Weights:
                    SimplifyWeights(b, c);
                    break;
                case Step::StackCodes:
                    SimplifyStackCodes(b);
                    break;
            }
        }
    }

    // A box type of q units of 10 weight each, standing upright only (it may be turned about the
    // vertical), without configurations yet; the engine interface would have put it like this.
    tBoxInfo& AddBox(double l, double w, double h, int32_t q, TProdType type = ptBox) {
        auto b = boxfix::MakeBox(l, w, h, type);
        b->id = "B" + std::to_string(bdata.boxes.size());
        b->sideUpOk = b->endUpOk = false;
        b->quantity = b->origQuantity = q;
        b->weight = 10;
        b->stackIndex = -1;
        b->matching.Include(0);
        b->sequence = 1;
        tBoxInfo& ref = *b;
        bdata.activeBoxes.push_back(b.get());
        bdata.boxes.push_back(std::move(b));
        return ref;
    }

    tBoxInfo& Box(std::size_t i) { return *bdata.boxes.at(i); }
    tConfigInfo& Config(std::size_t box, std::size_t c) { return *bdata.boxes.at(box)->configs.at(c); }

    // Prepare, then box preprocessing alone.
    void Process() {
        Prepare();
        ProcessBoxData(bdata, cdata);
    }

    // Prepare, box preprocessing and container adaptation.
    void ProcessAndAdapt() {
        Process();
        AdaptContainers(bdata, cdata);
    }

    std::string Dump(std::size_t box) { return DumpBox(Box(box)); }
};

}  // namespace trv::prepfix
