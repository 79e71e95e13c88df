// The container engine's own container input (the container and its settings, lost spaces): applied
// to every thread's own model in thread order, echoed by thread 0. The rest of the settings and
// container input is the engines' shared one (engine/vexlo_facade.hpp).
#include <algorithm>
#include <stdexcept>

#include "cle/vexlo_cle.hpp"
#include "engine/vexlo_echo.hpp"
#include "engine/vexlo_input_echo.hpp"
#include "foundation/helpers.hpp"
#include "foundation/text.hpp"
#include "model/opt_info.hpp"
#include "model/static_data.hpp"
#include "model/xml_container.hpp"
#include "model/xml_product.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"

namespace trv::cle {

namespace {

// Writes the settings of one container to the engine log; without an active echo it returns before
// any field is read. The head and tail helpers frame the entries, so what is added between them
// keeps its place in the log.
void EchoSettings(TCLELogger* log, const TXMLSettings& s, bool vantric) {
    TEcho e(log, "PutContainerSettings...");
    if (!e) return;
    EchoSettingsHead(e, s);
    e("maxnumblocksperlc", s.maxnumblocksperlc);
    // The four gap limits enter the echo only when the caller found ftrVantric in thread 0's
    // feature set.
    if (vantric) {
        e("minwidthgap", s.minwidthgap)("maxwidthgap", s.maxwidthgap)("minlengthgap", s.minlengthgap)(
            "maxlengthgap", s.maxlengthgap);
    }
    EchoSettingsTail(e, s);
    // useMPE is written as a constant false; no setting is read for it.
    e("useMPE", false).End();
}

void EchoContainer(TCLELogger* log, int32_t cix, const TXMLContainer& c, const IStaticData* store) {
    TEcho e(log, "PutContainer...");
    if (!e) return;
    const TXMLPallet& p = c.pallet;
    e("containerid", c.containerid)("containerindex", cix)("typeindex", c.typeindex)("fulllength", c.depth)(
        "fullwidth", c.width)("fullheight", c.height)("highestplacecoordinate", c.highestplacecoordinate);
    EchoContainerBody(e, c, store, ", ");
    EchoFlexiDims(e, c.flexiDims);
    // Lower case makes the comparisons below ignore case, while the loadingmode entry still shows
    // the text as it was put: "Robot" on type index 4 logs that spelling and robotized true, on
    // type index 3 robotized false.
    const std::string mode = LowerCase(p.palletloadingmode);
    e("flexzonevariationfactor", c.flexzonevariationfactor)("useonlyifrequired", c.useonlyifrequired)(
        "preferred", c.preferred)("loadingmode", p.palletloadingmode)("robotized", c.typeindex == 4 && mode == "robot")(
        "centerload", p.centerload);
    // The gripper part hangs on the loading mode alone and the robot part on type index 4 alone,
    // so one container can write both.
    if (mode == "mcsgripper") {
        EchoGripper(e, store);
        e("robotmaxrelativeheightcoord", c.robotmaxrelativeheightcoord);
    }
    if (c.typeindex == 4) EchoPalletRobot(e, p);
    e.End();
}

}  // namespace

// Every thread takes the container before thread 0's values are echoed. Model(0) raises for a
// missing thread, so it is asked only once a log was found.
void TVexlo_CLE::PutContainer(int32_t cix, const TXMLContainer& container, const TXMLSettings& setting) {
    PutContainerInThreads(cix, container, setting);
    if (TCLELogger* log = EchoLog()) {
        EchoSettings(log, setting, Model(0).optInfo->featureset.Contains(ftrVantric));
        EchoContainer(log, cix, container, StaticData.get());
    }
}

void TVexlo_CLE::PutLostSpace(int32_t containerix, const TXMLLostSpace& lsdata) {
    PutLostSpaceInThreads(containerix, lsdata)("nostacking", lsdata.nostacking).End();
}

}  // namespace trv::cle
