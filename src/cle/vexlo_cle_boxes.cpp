// The container engine's own box input: combination codes and box lines with their merging.
// Applied to every thread's own box data in thread order, echoed by thread 0. Stack rules,
// orientations, configurations and pre-placed boxes are the engines' shared input
// (engine/vexlo_facade.hpp).
#include <stdexcept>

#include "cle/vexlo_cle.hpp"
#include "engine/vexlo_echo.hpp"
#include "engine/vexlo_input_echo.hpp"
#include "foundation/buffered_logger.hpp"
#include "foundation/format.hpp"
#include "foundation/helpers.hpp"
#include "model/cle_data.hpp"
#include "model/xml_load.hpp"
#include "model/xml_product.hpp"
#include "packing/box_data.hpp"

namespace trv::cle {

namespace {

tBoxInfo& BoxOf(const TThreadModel& m, int32_t boxix) { return *m.bData->boxes[static_cast<std::size_t>(boxix)]; }

}  // namespace

void TVexlo_CLE::InitCombiCodes(int32_t numcodes, bool nonCombinable) {
    InitCombiCodesInThreads(numcodes, nonCombinable)("# combi codes used", std::min(numcodes, kMaxCombiCodes)).End();
}

bool TVexlo_CLE::PutBox(int32_t& boxix, TCLEBox& box, const std::string& FeatureCode) {
    BeginInput("PutBox");
    boxix = opt.empty() ? 0 : static_cast<int32_t>(Model(0).bData->boxes.size());
    if (opt.empty()) return true;
    const bool mergeLines = ContainsAnyText(FeatureCode, {"HZV", "USE_MASTERID", "BrennMasterId"});
    const int32_t newIndex = boxix;
    for (int32_t t = 0; t < GetThreadCount(); ++t) {
        const int32_t ix = Model(t).bData->PutBox(box, mergeLines);
        if (t == 0) boxix = ix;
    }
    const bool created = boxix == newIndex;
    if (!created) combinedPtLs = true;
    // Counted once per line: the figure is the lines' quantity, not that times the threads.
    numProductsToLoad += box.ptl.quantity;

    TEcho e(EchoLog(), "PutBox...");
    if (!e) return created;
    const tBoxInfo& b = BoxOf(Model(0), boxix);
    EchoBoxHead(e, box, boxix);
    e("autoid", box.ptl.autoid);
    EchoBoxBody(e, box, b, FeatureCode);
    e("configunitisperc", box.configunitisperc)("Accumulated PtLs", numProductsToLoad).End();
    return created;
}

}  // namespace trv::cle
