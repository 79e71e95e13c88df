// The pallet engine's own input: the container with its settings, lost spaces, combination codes
// and box lines with their merging. Applied to every thread's own model in thread order, echoed by
// thread 0; the rest of the input is the engines' shared one (engine/vexlo_facade.hpp).
#include <algorithm>
#include <stdexcept>

#include "engine/vexlo_echo.hpp"
#include "engine/vexlo_input_echo.hpp"
#include "foundation/helpers.hpp"
#include "foundation/text.hpp"
#include "model/cle_data.hpp"
#include "model/opt_info.hpp"
#include "model/static_data.hpp"
#include "model/xml_container.hpp"
#include "model/xml_product.hpp"
#include "mpe/vexlo_mpe.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"

namespace trv::mpe {

namespace {

void EchoSettings(TCLELogger* log, const TXMLSettings& s) {
    TEcho e(log, "PutContainerSettings...");
    if (!e) return;
    EchoSettingsHead(e, s);
    EchoSettingsTail(e, s);
    e("useMPE", true).End();
}

void EchoContainer(TCLELogger* log, int32_t cix, const TXMLContainer& c, const IStaticData* store) {
    TEcho e(log, "PutContainer...");
    if (!e) return;
    const TXMLPallet& p = c.pallet;
    e("containerindex", cix)("typeindex", c.typeindex)("fulllength", c.depth)("fullwidth", c.width)(
        "fullheight", c.height);
    EchoContainerBody(e, c, store, " - ");
    e("maxBracingDistance", c.maxbulkheadaligndiff);
    EchoFlexiDims(e, c.flexiDims);
    const std::string mode = LowerCase(p.palletloadingmode);
    e("flexzonevariationfactor", c.flexzonevariationfactor)("useonlyifrequired", c.useonlyifrequired)(
        "robotized", c.typeindex == 4 && mode == "robot")("centerload", p.centerload);
    if (mode == "mcsgripper") EchoGripper(e, store);
    if (c.typeindex == 4) {
        e("robotmaxrelativeheightcoord", c.robotmaxrelativeheightcoord);
        EchoPalletRobot(e, p);
    }
    e.End();
}

}  // namespace

void TVexlo_MPE::PutContainer(int32_t cix, const TXMLContainer& container, const TXMLSettings& setting) {
    PutContainerInThreads(cix, container, setting);
    if (TCLELogger* log = EchoLog()) {
        EchoSettings(log, setting);
        EchoContainer(log, cix, container, StaticData.get());
    }
}

void TVexlo_MPE::PutLostSpace(int32_t containerix, const TXMLLostSpace& lsdata) {
    PutLostSpaceInThreads(containerix, lsdata).End();
}

void TVexlo_MPE::InitCombiCodes(int32_t numcodes, bool nonCombinable) {
    InitCombiCodesInThreads(numcodes, nonCombinable).End();
}

bool TVexlo_MPE::PutBox(int32_t& boxix, TCLEBox& box, const std::string& FeatureCode) {
    BeginInput("PutBox");
    // Without threads there is no box list to put into, as for every other input.
    boxix = 0;
    if (opt.empty()) return true;
    std::vector<std::unique_ptr<tBoxInfo>>& first = Model(0).bData->boxes;
    boxix = static_cast<int32_t>(first.size());
    bool merged = false;
    if (!box.optional) {
        // Lines of one product, batch, group, order key, line orientations and line stack limit make
        // one box type.
        // The order key is the same for every line unless a rule counts orders per pallet, which
        // needs each type's own.
        for (std::size_t i = 0; i < first.size(); ++i) {
            const tBoxInfo& b = *first[i];
            if (!b.optional && b.masterId == box.masteridix && b.sequence == box.ptl.batch &&
                b.groupIndex == box.ptl.groupindex && b.po == box.PO && b.SameLineRules(box)) {
                boxix = static_cast<int32_t>(i);
                merged = true;
                break;
            }
        }
    }
    for (int32_t t = 0; t < GetThreadCount(); ++t) {
        tBData& bd = *Model(t).bData;
        tBoxInfo* b = nullptr;
        if (merged) {
            b = bd.boxes[static_cast<std::size_t>(boxix)].get();
            b->mergedLines = true;
        } else {
            bd.boxes.push_back(std::make_unique<tBoxInfo>());
            b = bd.boxes.back().get();
            bd.activeBoxes.push_back(b);
        }
        b->PutBox(box);
        if (t != 0) continue;
        TEcho e(EchoLog(), "PutBox...");
        if (!e) continue;
        EchoBoxHead(e, box, boxix);
        EchoBoxBody(e, box, *b, FeatureCode);
        e.End();
    }
    return !merged;
}

}  // namespace trv::mpe
