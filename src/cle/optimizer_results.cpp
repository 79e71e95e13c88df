// The engine driver's result reading: the thread whose result counts, the engine's loaded
// containers and their blocks written into the job's state, with every figure computed for them,
// and the line a block is counted on.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <set>
#include <stdexcept>
#include <vector>

#include "cle/optimizer.hpp"
#include "cle/optimizer_result_run.hpp"
#include "foundation/axle_groups.hpp"
#include "foundation/format.hpp"
#include "foundation/geometry_basics.hpp"
#include "foundation/numbers.hpp"
#include "foundation/prod_type.hpp"
#include "foundation/sort.hpp"
#include "foundation/text.hpp"
#include "model/ini_properties.hpp"
#include "model/opt_info.hpp"
#include "model/profile_points.hpp"

namespace trv {

using optimizer_detail::Nint;
using optimizer_detail::ProductVolume;

// Looks the product up in the master data and throws when it is missing or comes back empty, so
// callers may use the record without a test. During a result reading the throw ends in the catch
// of GetResults, which logs it with the current step.
TRecordRef<TXMLProduct> TOptimizer::Product(std::string_view productid) const {
    TRecordRef<TXMLProduct> product;
    if (!MasterData().extractPackage(productid, product) || !product)
        throw std::runtime_error("product " + std::string(productid) + " is not in the master data");
    return product;
}

// Finds another line that can own a block's units: same batch, group, orientations and product
// key, with the most units still open. When none fits, the line passed in comes back, which is how
// UnitsToCut learns that there is no other. A null line is handed back as it is.
TXMLPtL* TOptimizer::BestOrderLineForBlock(TXMLPtL* line, const TXMLPtL* skip) const {
    if (line == nullptr || VolatileData == nullptr) return line;
    TRecordRef<TXMLProduct> product;
    if (!MasterData().extractPackage(line->productid, product) || !product) return line;
    // Products that share a master id are interchangeable here; a product without one stands for
    // itself. With A and B both under master M, a block of A can be counted on a line of B.
    const std::string key = product->masterid.empty() ? line->productid : product->masterid;

    TXMLPtL* best = nullptr;
    int64_t bestOpen = 0;
    for (const auto& p : VolatileData->productsToLoadList) {
        // Widened to 64 bits so the difference of two 32-bit counts can't overflow. With lines
        // open by 3, 8 and 8 units the first 8 wins, as an equal count doesn't replace the best.
        const int64_t open = int64_t(p->quantity) - p->numloaded;
        // The cheap tests first: the product is looked up only for a candidate.
        // A line whose units may take other orientations cannot own the block's.
        if (open <= 0 || (best && open <= bestOpen) || p->batch != line->batch || p->groupindex != line->groupindex ||
            !(p->orientations == line->orientations) || p.get() == skip)
            continue;
        TRecordRef<TXMLProduct> other;
        // A candidate whose product can't be read is passed over rather than ending the search;
        // another line may still fit.
        if (!MasterData().extractPackage(p->productid, other) || !other) continue;
        if ((other->masterid.empty() ? p->productid : other->masterid) != key) continue;
        best = p.get();
        bestOpen = open;
    }
    return best ? best : line;
}

// Reads one stage in a fixed order: choose the thread, fetch the records, write the containers,
// run the checks, add the locked containers, write the totals. A throw at a step skips the steps
// after it, so the totals are written only when the whole reading went through; the error goes to
// the log and not to the caller.
void TOptimizer::GetResults(TXMLLoad& actualSolution, std::vector<std::unique_ptr<TXMLStage>>& stageList,
                            std::vector<std::shared_ptr<tGripperFunctions>>& gripperSolution, int32_t stageIndex) {
    TResultRun run(actualSolution, gripperSolution, stageIndex);
    run.acc.stage = stageIndex;
    const std::shared_ptr<IVexlo> engine = CurrentEngine();
    try {
        if (!engine) throw std::runtime_error("no engine result to read");
        if (!VolatileData || !CLEData) throw std::runtime_error("no job state to read into");
        // Read before the engine is asked for anything: the thread choice, the block counting and
        // the container figures below all branch on these codes.
        FCodes = TDriverCodes::Read(*StaticData);

        const TThreadModeSet modes = engine->GetThreadMode();
        // Combined results are read from thread 0, the value run.t starts with. In the two other
        // modes the best thread's index replaces it, and the later engine calls use that index.
        if (modes.Contains(thmOneLCAllThreads)) {
            engine->CombineThreadResults();
        } else if (modes.Contains(thmBestSingleLC) || modes.Contains(thmAllLCs)) {
            run.t = engine->BestThreadIndex();
            if (FCodes.HZV) engine->HZVPostProcess(run.t);
        }
        int32_t n = 0;
        engine->GetNumContainers(run.t, n);
        run.step = "2";
        // The load is fetched even for zero containers when DEWNA is set, because the drops read
        // below sit on these records.
        if (n > 0 || FCodes.DEWNA) engine->GetLoad(run.t, *VolatileData, run.records);

        // Numbering goes on after the stage's locked containers: with 2 of them, the first
        // container written here gets number 3.
        run.seqno = VolatileData->GetNumLockedContainers(stageIndex);
        if (FCodes.DEWNA) {
            // The engine hands its drops on the last record; all are kept, none is lost.
            for (const TCLELoading& r : run.records)
                for (const auto& drop : r.dropTList) VolatileData->dropList.push_back(std::make_unique<TXMLDrop>(*drop));
        }
        // The ordered quantity must be back in place before the first block is read, since
        // CreditedLine, UnitsToCut and the checks after the loop compare numloaded with it.
        for (const auto& p : VolatileData->productsToLoadList) p->quantity = p->savedquantity;
        run.step = "3";

        // The checked access turns a record list shorter than the engine's container count into a
        // logged error instead of a read past the end.
        for (int32_t i = 0; i < n; ++i) ReadEngineContainer(run, i, run.records.at(static_cast<std::size_t>(i)));

        run.step = "9";
        // The warnings and marks wait until the engine's containers are all written: they search
        // the written blocks and compare the final numloaded with the ordered quantity. The locked
        // and prepackaged containers follow, and the totals come last.
        WarnFixedBoxesNotHeld(stageIndex);
        WarnCogMarginsNotKept(stageIndex);
        MarkOneContainerRule(stageIndex);
        MarkGroupsNeverSplit(stageIndex);
        AddLockedContainers(run);
        if (FCodes.Voske) MakePrepackagedContainers(run);
        run.step = "10";
        WriteStageTotals(run, stageList);
    } catch (const std::exception& e) {
        // run.step holds the last step begun, so the log line tells how far the reading came, for
        // instance "8" for a failure while a block's figures are computed.
        Logger->Log("Serious error occurred during Optimization results processing: " + std::string(run.step) + " " +
                        e.what(),
                    0, LL_ERROR);
    }
    // What the reading held goes, whatever happened: the gripper plans live on in gripperSolution.
    if (CLEData) CLEData->FreeContainers();
    run.records.clear();
}

void TOptimizer::MarkOneContainerRule(int32_t stageIndex) {
    if (CLEData->optInfo.containerselectionrule != 4 || !CLEData->cleContainers) return;
    // With one container type the engines take rule 4 as rule 2 and plan as many as they need.
    const auto& containers = *CLEData->cleContainers;
    // Only containers given to the engine count. With three types of which one has puttoengine
    // set, the count is 1 and no line gets the reason, because the rule didn't limit the plan.
    if (std::count_if(containers.begin(), containers.end(), [](const auto& c) { return c->puttoengine; }) < 2) return;
    for (const auto& p : VolatileData->productsToLoadList)
        if (p->stage == stageIndex && !p->refused && p->numloaded < p->quantity) p->AddReason(kOneContainerReason);
}

// Puts the group rule as a reason on the stage's lines that stayed short. Lines with group index 0
// or less belong to no group and are passed over, and refused lines get no second reason here.
void TOptimizer::MarkGroupsNeverSplit(int32_t stageIndex) {
    if (CLEData->optInfo.groupsplittingrule != 4) return;
    for (const auto& p : VolatileData->productsToLoadList)
        if (p->stage == stageIndex && !p->refused && p->groupindex > 0 && p->numloaded < p->quantity)
            p->AddReason(kGroupNeverSplitReason);
}

// Checks each fixed box of the job against the blocks written for the stage. A box found where the
// job wants it only raises its container's numfixed; one found in another container or not at all
// gives a warning with the reason. It relies on the spreads ReadLineBlock stored on the blocks.
void TOptimizer::WarnFixedBoxesNotHeld(int32_t stageIndex) {
    const auto near = [](double a, double b) { return std::fabs(a - b) < 0.01; };
    for (const auto& [key, fb] : VolatileData->fixedBoxList) {
        // A negative index ties the box to no line. It is left to another stage when a line there
        // has its product or its saved index; otherwise the search below still runs, since a block
        // of the same product may hold it.
        if (fb->index < 0) {
            // Its line is loaded in another stage; a box that names no line of the job is said.
            const bool elsewhere =
                std::any_of(VolatileData->productsToLoadList.begin(), VolatileData->productsToLoadList.end(),
                            [&](const auto& line) {
                                return line->stage != stageIndex &&
                                       (line->productid == fb->productid || line->autoid == fb->savedindex.value_or(fb->index));
                            });
            if (elsewhere) continue;
        }
        // Any unit of a block may stand there: the engines join a box fixed on a box of its type
        // into one block with it.
        const auto hits = [&](double at, double start, double step, int32_t n) {
            // Tests the start of each unit along one axis. From start 0 with step 1.2 and 3 units
            // the starts are 0, 1.2 and 2.4, so a box fixed at 2.4 is a hit. The cap bounds the
            // loop for a very large count.
            for (int32_t k = 0; k < std::min(n, 100000); ++k)
                if (near(start + k * step, at)) return true;
            return false;
        };
        // The unit in the container the job names wins over one of another container.
        const TXMLBlock* held = nullptr;
        for (const auto& b : VolatileData->loadedPackagesList) {
            // The unit's size must agree axis by axis, so a block of the same product turned
            // another way doesn't count as the box. Depth and width step by unit plus spread,
            // height by the unit alone.
            if (b->stage != stageIndex || b->productid != fb->productid || !near(b->unitlength, fb->depth) ||
                !near(b->unitwidth, fb->width) || !near(b->unitheight, fb->height) ||
                !hits(fb->depthcrd, b->depthcoord, b->unitlength + b->lengthspread, b->numdeep) ||
                !hits(fb->widthcrd, b->widthcoord, b->unitwidth + b->widthspread, b->numwide) ||
                !hits(fb->heightcrd, b->heightcoord, b->unitheight, b->numhigh))
                continue;
            // The first match is kept as a fallback; a later one replaces it only when it lies in
            // the container the job names.
            if (held == nullptr || b->containerseqno == fb->containerseqno) held = b.get();
        }
        char where[160];
        std::snprintf(where, sizeof where, " at %.2f/%.2f/%.2f (%.2f x %.2f x %.2f)", fb->depthcrd, fb->widthcrd,
                      fb->heightcrd, fb->depth, fb->width, fb->height);
        std::string text;
        if (held != nullptr) {
            // The container that holds the box counts it even when it is not the one the job
            // names; the warning about the wrong container comes on top.
            for (const auto& lc : VolatileData->loadedContainersList)
                if (lc->stage == stageIndex && lc->seqno == held->containerseqno) {
                    ++lc->numfixed;
                    break;
                }
            // containerseqno 0 names no container: the first that loads the line holds the box.
            if (fb->containerseqno <= 0 || held->containerseqno == fb->containerseqno) continue;
            text = "fixed box of product " + fb->productid + where + " is held in container " +
                   std::to_string(held->containerseqno) + ", not in container " + std::to_string(fb->containerseqno) +
                   " the job names: a fixed box goes in the first container that loads its line";
        } else if (fb->index < 0) {
            text = "fixed box of product " + fb->productid + where + " is not held: no line of the stage loads its product";
        } else {
            std::string reason = FixedBoxRefusal(*fb, stageIndex);
            // A line that loads no unit holds no fixed box either: its unit is not loaded elsewhere.
            const TXMLPtL* line = LineOfFixedBox(*fb);
            // The product is compared as well, because the index may name a line of another
            // product, and that line's count says nothing about this box.
            const bool lineOut = line != nullptr && line->productid == fb->productid && line->numloaded <= 0;
            const bool outIsReason = reason.empty() && lineOut;
            // A geometric or stacking reason from FixedBoxRefusal goes first. The unloaded line is
            // given as the reason only when that search found none.
            if (outIsReason)
                reason = CLEData->optInfo.groupsplittingrule == 4 && line->groupindex > 0
                             ? "its group is not loaded, and a group is never split"
                             : "no unit of its line is loaded";
            if (reason.empty())
                reason = "it lies outside the container, overlaps another fixed box, or is not a size its product may take";
            // A box past what its line orders has no unit of its own to load elsewhere.
            const bool pastLine = LineOrderedPastFixedBox(*fb) >= 0;
            // The ending tells what became of the unit. It stays empty when the box is past the
            // ordered units or the reason already says that the line isn't loaded, so the text
            // doesn't say it twice.
            const char* unit = pastLine || outIsReason ? "" : lineOut ? "; its line is not loaded" : "; its unit is loaded freely";
            text = "fixed box of product " + fb->productid + where + " is not held: " + reason + unit;
        }
        Logger->Log("WARNING: " + text, 0, LL_WARNING);
        // The client reads it in the answer: a plan that moved a box the job fixed must say so.
        VolatileData->warningList.push_back(text);
    }
}

// The index is a position in productsToLoadList, not an id to search for. A negative or too large
// index gives null, which callers have to test.
const TXMLPtL* TOptimizer::LineOfFixedBox(const TXMLFixedBox& fb) const {
    const auto& lines = VolatileData->productsToLoadList;
    return fb.index >= 0 && static_cast<std::size_t>(fb.index) < lines.size()
               ? lines[static_cast<std::size_t>(fb.index)].get()
               : nullptr;
}

// Looks for the reason a fixed box wasn't held and returns the first that applies, so the order
// decides the wording: line and count, container limits, overlap, size and side, support, zones.
// An empty string means that no test explains it, and WarnFixedBoxesNotHeld then words the reason
// itself.
std::string TOptimizer::FixedBoxRefusal(const TXMLFixedBox& fb, int32_t stageIndex) {
    constexpr double kTol = 0.01;
    if (const TXMLPtL* line = LineOfFixedBox(fb); line != nullptr && line->productid != fb.productid)
        return "its index names the line of product " + line->productid;
    // A result of zero or more is the number of units the line orders, and says that this box
    // comes after they are used up; a negative one says that the box is within the order.
    if (const int64_t ordered = LineOrderedPastFixedBox(fb); ordered >= 0)
        return "its line orders " + std::to_string(ordered) + " units, and as many boxes are fixed for it before this one";

    // The container the job names, else the stage's first.
    std::string containerid;
    // Container number 0 or less is read as 1. If no written container has that number,
    // containerid stays empty and the next loop takes the stage's first container line.
    for (const auto& lc : VolatileData->loadedContainersList)
        if (lc->stage == stageIndex && lc->seqno == std::max(fb.containerseqno, 1)) containerid = lc->containerid;
    for (const auto& L : VolatileData->containersToLoadList)
        if (containerid.empty() && L->stage == stageIndex) containerid = L->containerid;
    TXMLContainer C;
    std::vector<TXMLZone> zones;
    double floorUnder = 0;  // the highest floor point the job gives under the box
    double ceilingOver = 0;  // the lowest ceiling point over it (the container's height without one)
    std::vector<TXMLLostSpace> lost;
    bool known = false;
    {
        // The container, its zones, its profile points and its lost spaces are copied by value
        // while the lock is held, so the tests below work on the copies after it is released.
        TFacadeLock lock(MasterData());
        TRecordRef<TXMLContainer> master;
        if (!containerid.empty() && MasterData().GetContainer(containerid, master) && master) {
            C.Assign(*master);
            known = true;
            TRecordRef<TXMLZone> zone;
            // The loops over the container's parts count up from 0 and stop at the first index
            // that yields no record.
            for (int32_t k = 0; MasterData().GetLoadSpace(containerid, k, zone) && zone; ++k) zones.push_back(*zone);
            std::vector<TXMLCeilingFloor> floor;
            TRecordRef<TXMLCeilingFloor> point;
            for (int32_t k = 0; MasterData().ExtractLowPoint(containerid, k, point) && point; ++k) floor.push_back(*point);
            // Only the stretch of depth the box covers is looked at. Without points the floor
            // counts as 0 and the ceiling as the container's own height.
            floorUnder = ProfileExtreme(floor, fb.depthcrd, fb.depthcrd + fb.depth, false, 0);
            std::vector<TXMLCeilingFloor> ceiling;
            for (int32_t k = 0; MasterData().ExtractHighPoint(containerid, k, point) && point; ++k) ceiling.push_back(*point);
            ceilingOver = ProfileExtreme(ceiling, fb.depthcrd, fb.depthcrd + fb.depth, true, C.height);
            TRecordRef<TXMLLostSpace> space;
            for (int32_t k = 0; MasterData().ExtractLostSpace(containerid, k, space) && space; ++k) lost.push_back(*space);
        }
    }
    // Without the container's record there is no size to test against, so the limits are skipped.
    // The tolerance lets rounded figures pass: in a depth of 10, a box ending at 10.005 fits and
    // one ending at 10.02 doesn't.
    if (known && (fb.depthcrd < -kTol || fb.widthcrd < -kTol || fb.heightcrd < -kTol ||
                  fb.depthcrd + fb.depth > C.depth + kTol || fb.widthcrd + fb.width > C.width + kTol ||
                  fb.heightcrd + fb.height > C.height + kTol))
        return "it lies outside the container";
    if (floorUnder > fb.heightcrd + kTol) {
        char text[96];
        std::snprintf(text, sizeof text, "it sinks into the container's floor, raised to %.2f under it", floorUnder);
        return text;
    }
    if (known && fb.heightcrd + fb.height > ceilingOver + kTol) {
        char text[96];
        std::snprintf(text, sizeof text, "it rises through the container's ceiling, lowered to %.2f over it", ceilingOver);
        return text;
    }
    for (const TXMLLostSpace& ls : lost) {
        // Two bodies are apart as soon as one axis separates them, and touching counts as apart. A
        // space ending at depth 2 and a box starting at depth 2 don't collide, whatever their
        // widths and heights are.
        if (ls.depthcrd + ls.depth <= fb.depthcrd + kTol || fb.depthcrd + fb.depth <= ls.depthcrd + kTol ||
            ls.widthcrd + ls.width <= fb.widthcrd + kTol || fb.widthcrd + fb.width <= ls.widthcrd + kTol ||
            ls.heightcrd + ls.height <= fb.heightcrd + kTol || fb.heightcrd + fb.height <= ls.heightcrd + kTol)
            continue;
        char text[160];
        std::snprintf(text, sizeof text, "it enters the container's lost space at %.2f/%.2f/%.2f (%.2f x %.2f x %.2f)",
                      ls.depthcrd, ls.widthcrd, ls.heightcrd, ls.depth, ls.width, ls.height);
        return text;
    }
    const auto apart = [&](const TXMLFixedBox& o) {
        return o.depthcrd + o.depth <= fb.depthcrd + kTol || fb.depthcrd + fb.depth <= o.depthcrd + kTol ||
               o.widthcrd + o.width <= fb.widthcrd + kTol || fb.widthcrd + fb.width <= o.widthcrd + kTol ||
               o.heightcrd + o.height <= fb.heightcrd + kTol || fb.heightcrd + fb.height <= o.heightcrd + kTol;
    };
    // Boxes are compared only when they name the same container number, and the box itself is left
    // out by its address.
    for (const auto& [key, o] : VolatileData->fixedBoxList)
        if (o.get() != &fb && o->containerseqno == fb.containerseqno && !apart(*o)) return "it overlaps another fixed box";
    TRecordRef<TXMLProduct> product;
    // The tests that follow need the product's sizes and flags. Without them no reason can be
    // given, so the answer stays empty.
    if (!MasterData().extractPackage(fb.productid, product) || !product) return {};
    double a[3] = {fb.depth, fb.width, fb.height};
    double b[3] = {product->length, product->width, product->height};
    // Both sets of sides are sorted so that orientation plays no part: a box of 0.8 x 1.0 x 1.2
    // matches a product of 1.2 x 0.8 x 1.0. Which side it stands on is judged separately below.
    std::sort(a, a + 3);
    std::sort(b, b + 3);
    if (std::fabs(a[0] - b[0]) > kTol || std::fabs(a[1] - b[1]) > kTol || std::fabs(a[2] - b[2]) > kTol)
        return "it is not a size its product may take";
    if (!product->useconfigs) {
        // The box's height says which side the product stands on; a side its flags forbid (and no
        // other of the same height allows) is named, as is a turn of a product that may not turn.
        const auto same = [](double x, double y) { return std::fabs(x - y) <= kTol; };
        // For a product of 1.2 x 0.8 x 1.0, a box 1.0 high stands flat, one 0.8 high needs
        // sideupok and one 1.2 high needs endupok. Where two sides have the same length, one
        // permitted way is enough.
        const bool flat = same(fb.height, product->height);
        const bool side = same(fb.height, product->width) && product->sideupok;
        const bool end = same(fb.height, product->length) && product->endupok;
        if (!flat && !side && !end) return "its product may not stand on that side";
        // A turn shows only when length and width differ and are swapped in the box at the same
        // height. It is refused only if no permitted side or end position explains the same
        // height.
        const bool turned = !same(product->length, product->width) && same(fb.depth, product->width) &&
                            same(fb.width, product->length) && same(fb.height, product->height);
        if (turned && !side && !end && !product->turnable) return "its product may not be turned";
    }
    if (fb.heightcrd > kTol) {
        if (product->bottomonly) return "its product may stand only on the floor";
        // What the fixed boxes under it cover of its bottom; a unit in the air is never held.
        double covered = 0;
        // Adds up the floor area shared with the boxes whose top lies at this one's bottom. For a
        // box of 1.0 x 1.0 over two that each reach 0.4 under it, covered becomes 0.8.
        for (const auto& [key, o] : VolatileData->fixedBoxList) {
            if (o.get() == &fb || o->containerseqno != fb.containerseqno ||
                std::fabs(o->heightcrd + o->height - fb.heightcrd) > kTol)
                continue;
            const double l = std::min(o->depthcrd + o->depth, fb.depthcrd + fb.depth) - std::max(o->depthcrd, fb.depthcrd);
            const double w = std::min(o->widthcrd + o->width, fb.widthcrd + fb.width) - std::max(o->widthcrd, fb.widthcrd);
            if (l > 0 && w > 0) covered += l * w;
        }
        // With no fixed box under it, a bottom level with the raised floor has to be told apart
        // from one that hangs free, so this test goes before the one for standing in the air.
        if (covered < kTol && std::fabs(floorUnder - fb.heightcrd) <= kTol)
            return "it stands on too little of the container's raised floor under it";
        if (covered < kTol) return "it stands in the air, with nothing under it";
        // Called only once covered is at least the tolerance, because the stacking check divides
        // by it.
        if (std::string reason = FixedBoxStackingRefusal(fb, *product, covered); !reason.empty()) return reason;
        // Almost the whole bottom must be carried: 0.8 of an area of 1.0 is refused, while a
        // shortfall within the tolerance passes.
        if (covered < fb.depth * fb.width - kTol) return "it stands on too little of the fixed boxes under it";
    }
    // A box of a container with zones lies within one zone's floor, which places it.
    const auto onFloorOf = [&](const TXMLZone& zone) {
        // Only depth and width are compared; the zone test takes no account of the box's height
        // above the floor.
        return fb.depthcrd >= zone.depthcrd - kTol && fb.widthcrd >= zone.widthcrd - kTol &&
               fb.depthcrd + fb.depth <= zone.depthcrd + zone.depth + kTol &&
               fb.widthcrd + fb.width <= zone.widthcrd + zone.width + kTol;
    };
    if (!zones.empty() && std::none_of(zones.begin(), zones.end(), onFloorOf))
        return "it lies within no single zone of the container";
    // The first zone the job gives whose floor holds the box takes it only with a matching code.
    if (CLEData != nullptr)
        for (const TXMLZone& zone : zones) {
            if (fb.depthcrd < zone.depthcrd - kTol || fb.widthcrd < zone.widthcrd - kTol ||
                fb.depthcrd + fb.depth > zone.depthcrd + zone.depth + kTol ||
                fb.widthcrd + fb.width > zone.widthcrd + zone.width + kTol)
                continue;
            TByteSet takes;
            MatchingNamesToSet(zone.pckmatchingcode, C.treatblankasmatchingcode, takes);
            // The engine boxes made from the fixed box's line are found by their autoid. One whose
            // codes share nothing with the zone's is enough for the refusal.
            for (const auto& box : CLEData->cleBoxes)
                if (box && box->ptl.autoid == fb.index && !SetsIntersect(box->cmatching, takes))
                    return "it stands in a zone that does not take its product";
            // Later zones aren't asked, even if the box lies within them too: the first that holds
            // it decides.
            break;
        }
    // Raised, on fixed boxes that cover its bottom: what is left is what they may carry.
    if (fb.heightcrd > kTol) return "the units under it may not carry it: their stacking rules forbid it, or they are not held";
    // Only a box standing on the floor that passed the tests above gets here; a raised one has
    // left with the line before.
    return {};
}

// The stacking rules of the fixed boxes under a fixed box that stands on them (`covered` of its bottom):
// the stack count of its product's line and what the boxes under it may carry. Empty when they hold.
std::string TOptimizer::FixedBoxStackingRefusal(const TXMLFixedBox& fb, const TXMLProduct& product, double covered) {
    constexpr double kTol = 0.01;
    const auto lineOf = [this](const TXMLFixedBox& b) { return LineOfFixedBox(b); };
    const auto unitWeight = [&](const TXMLFixedBox& b, const TXMLProduct& p) {
        const TXMLPtL* line = lineOf(b);
        // A line's own weight replaces the product's once it is above a small threshold, the same
        // choice ReadLineBlock makes for a unit without a configuration.
        return line != nullptr && line->overrideweight > 0.0001 ? line->overrideweight : p.weight;
    };
    const auto overlap = [](const TXMLFixedBox& a, const TXMLFixedBox& b) {
        const double l = std::min(a.depthcrd + a.depth, b.depthcrd + b.depth) - std::max(a.depthcrd, b.depthcrd);
        const double w = std::min(a.widthcrd + a.width, b.widthcrd + b.width) - std::max(a.widthcrd, b.widthcrd);
        return l > 0 && w > 0 ? l * w : 0.0;
    };
    // The fixed box of the same container directly under b that most of its bottom stands on.
    const auto under = [&](const TXMLFixedBox& b, const TXMLFixedBox*& most) {
        // Cleared first, so a box with nothing under it leaves null and ends the walk below. Of
        // two supports with equal area the first in the list stays.
        most = nullptr;
        double best = 0;
        for (const auto& [key, o] : VolatileData->fixedBoxList) {
            if (o.get() == &b || o->containerseqno != b.containerseqno || std::fabs(o->heightcrd + o->height - b.heightcrd) > kTol)
                continue;
            if (const double a = overlap(*o, b); a > best) {
                best = a;
                most = o.get();
            }
        }
    };
    const auto stackLimit = [](const TXMLPtL* line, const TXMLProduct& p) {
        return line != nullptr && line->maxstack > 0 ? std::min(p.maxstack, line->maxstack) : p.maxstack;
    };
    // The units of its product stacked under it, each directly under the last; the lowest limit of
    // those lines bounds the stack, as the engines count it.
    int32_t high = 1;
    int32_t limit = stackLimit(lineOf(fb), product);
    // Goes down from the box through its main supports until the product changes or nothing lies
    // under it. For three units with limits 4, 2 and 4 the count is 3 and the limit 2, so the box
    // is refused.
    for (const TXMLFixedBox* b = &fb;;) {
        const TXMLFixedBox* below = nullptr;
        under(*b, below);
        if (below == nullptr || below->productid != fb.productid) break;
        ++high;
        limit = std::min(limit, stackLimit(lineOf(*below), product));
        b = below;
    }
    if (high > limit)
        return "it would stand " + std::to_string(high) + " units of its product high, and its line lets at most " +
               std::to_string(limit) + " stand one on another";
    // Each box directly under it takes its share of the box's weight by the area it carries.
    const double weight = unitWeight(fb, product);
    for (const auto& [key, o] : VolatileData->fixedBoxList) {
        if (o.get() == &fb || o->containerseqno != fb.containerseqno || std::fabs(o->heightcrd + o->height - fb.heightcrd) > kTol)
            continue;
        const double a = overlap(*o, fb);
        if (a <= 0) continue;
        TRecordRef<TXMLProduct> lower;
        // A lower product whose maxsupportedweight is 0 or less gives no figure to test against,
        // so that box is passed over.
        if (!MasterData().extractPackage(o->productid, lower) || !lower || lower->maxsupportedweight <= 0) continue;
        // A box of weight 100 over two supports sharing 0.6 and 0.2 of a covered 0.8 puts 75 on
        // the first and 25 on the second; each is compared with its own product's limit.
        if (weight * a / covered > lower->maxsupportedweight + kTol) {
            char text[200];
            std::snprintf(text, sizeof text, "the fixed box of product %s under it carries at most %.2f, less than its weight %.2f",
                          o->productid.c_str(), lower->maxsupportedweight, weight * a / covered);
            return text;
        }
    }
    return {};
}

// Turns one engine record into one or more loaded containers: finds the container line, tests the
// minimum fill, lets ReadBlock add the blocks, then derives the figures from the sums kept in run.
// A container with too few units is undone before it reaches the stage's totals or the container
// list.
void TOptimizer::ReadEngineContainer(TResultRun& run, int32_t i, TCLELoading& R) {
    IVexlo& engine = *CurrentEngine();
    auto& lines = VolatileData->productsToLoadList;

    int32_t nb = 0;
    engine.GetNumBlocks(i, run.t, nb);
    run.step = "4";
    // The engine numbers containers in its own way, so its index is translated to a position in
    // containersToLoadList and checked before use.
    const int32_t lineIx = ContainerToLoadIndex(R.containerindex, run.stageIndex);
    if (lineIx < 0 || static_cast<std::size_t>(lineIx) >= VolatileData->containersToLoadList.size())
        throw std::out_of_range("no container line for engine container " + std::to_string(R.containerindex));
    TXMLCtL& L = *VolatileData->containersToLoadList[static_cast<std::size_t>(lineIx)];
    run.step = "5";
    TXMLContainer C;
    {
        TFacadeLock lock(MasterData());
        TRecordRef<TXMLContainer> master;
        if (!MasterData().GetContainer(L.containerid, master) || !master)
            throw std::runtime_error("container " + L.containerid + " is not in the master data");
        C.Assign(*master);
    }
    TRecordRef<TXMLSettings> settings;
    MasterData().extractContainerSettings(C.settingsid, settings);
    // Without a settings record the minimum is 0, and the container isn't dropped for having too
    // few units.
    const int32_t minUnits = settings ? settings->minunitspercontainer : 0;
    const double containerVolume = C.depth * C.width * C.height;
    run.step = "6";

    // A record stands for at least its own container. Without UseFrequency each of the N
    // identical containers is written; with it one is written that stands for all N, and its
    // units count N times on the lines and in the stage totals.
    const int32_t frequency = std::max(R.frequency, 1);
    const bool useFrequency = IO && IO->UseFrequency();
    const int32_t copies = useFrequency ? 1 : frequency;
    const int32_t factor = useFrequency ? frequency : 1;

    // The fill is worked out once for the record, before the loop, because its copies hold the
    // same blocks. It must be known before any line is counted up.
    bool filledEnough = true;
    if (C.hardminfillpercentage) {
        double filled = 0;
        for (const auto& B : R.blockTList) {
            const TXMLPtL& line = *lines.at(static_cast<std::size_t>(B->autoid));
            double unitVolume;
            if (B->configindex >= 0) {
                TRecordRef<TXMLConfig> config;
                if (!MasterData().extractConfig(line.productid, B->configindex, config) || !config)
                    throw std::runtime_error("configuration " + std::to_string(B->configindex) + " of product " +
                                             line.productid + " is not in the master data");
                unitVolume = config->length * config->width * config->height;
            } else {
                unitVolume = ProductVolume(*Product(line.productid));
            }
            // The first factor is made a double so that the product of the three counts is not
            // computed in 32-bit integers.
            filled += double(B->numdeep) * B->numwide * B->numhigh * unitVolume;
        }
        // A container without volume is never filled enough, unless no fill is asked for.
        filledEnough = !(SafeDiv(filled, containerVolume, 0) * 100 < C.minfillpercentage);
    }

    for (int32_t copy = 1; copy <= copies; ++copy) {
        // A container below its hard minimum fill leaves no trace: no number is used, no block is
        // written and its units stay open on their lines.
        if (!filledEnough) continue;
        auto owned = std::make_unique<TXMLLoadedContainer>();
        TXMLLoadedContainer& lc = *owned;
        // Marks where this container's blocks begin, so that they can be cut off again if it turns
        // out to hold too few units.
        const std::size_t blocksBefore = VolatileData->loadedPackagesList.size();
        // Must come before the first block: ReadLineBlock writes through run.lc, and the sums and
        // edges of the container before would otherwise run into this one.
        run.StartContainer(lc, factor);
        ++run.seqno;
        L.numused += factor;
        lc.loadid = run.load.loadid;
        lc.stage = run.stageIndex;
        lc.seqno = run.seqno;
        lc.containerid = L.containerid;
        lc.frequency = factor;
        // The engine's own block count, which ReadBlock raises when it has to cut a block into
        // pieces.
        lc.numblocks = nb;
        lc.loadedvalue = C.shippingcost;
        lc.physicalid = run.load.loadid + "-" + L.containerid + "-" + FormatZeroPad(run.seqno, 4);
        lc.warningcode = run.load.userstring1 == "LTL" ? std::string("LTL") : R.warnings;
        // One gripper plan per container written, in the same order; a container that is withdrawn
        // takes its entry out again.
        run.gripperSolution.push_back(R.gripperSolution);
        run.step = "7";

        for (const auto& B : R.blockTList) ReadBlock(run, *B);

        // The weight is final only now that the blocks are read, and the centres, axle loads and
        // totals below all build on it.
        const double W = lc.loadedweight;
        if (FCodes.Brenn && run.stageIndex == 2) lc.physicalid = StageTwoContainerHasZones() ? "Bay" : "Bulk";

        double volume = containerVolume;
        double maxL, maxW, maxH;
        // Sets the size the load is reported with. Under Voske it is the container's own, except
        // that a pallet takes the load's height and a container used only if required takes the
        // load's length.
        if (FCodes.Voske && LowerCase(C.containerid) != "prepackaged") {
            maxL = C.depth;
            maxW = C.width;
            maxH = C.height;
            if (C.containertype == "pallet")
                maxH = run.farH + C.outsideextraheight;
            else if (C.useonlyifrequired)
                maxL = run.farL;
        } else if (C.flexiDims.flexibledims) {
            // A flexible container grows with its load from its minimum size: with minlength 2 and
            // a far edge at 3.1 it becomes 3.1 long, with a far edge at 1.5 it stays 2. Its volume
            // follows.
            maxL = std::max(C.flexiDims.minlength, run.farL);
            maxW = std::max(C.flexiDims.minwidth, run.farW);
            maxH = std::max(C.flexiDims.minheight, run.farH);
            volume = maxL * maxW * maxH;
        } else {
            maxL = run.farL;
            maxW = run.farW;
            maxH = run.farH;
        }
        // Weightless loads and containers without a size report 0. A flexible container's size is the
        // one it was given, which its volume measures as well.
        const bool flexible = C.flexiDims.flexibledims && !(FCodes.Voske && LowerCase(C.containerid) != "prepackaged");
        const double sizeL = flexible ? maxL : C.depth;
        const double sizeW = flexible ? maxW : C.width;
        const double sizeH = flexible ? maxH : C.height;
        // First the weighted centre, then its share of the size: a sum of 500 over weight 100 is a
        // centre at 5, which in a container 10 deep gives 50 percent.
        lc.lengthgravitycentreperc = SafeDiv(SafeDiv(run.sumL, W, 0), sizeL, 0) * 100;
        lc.widthgravitycentreperc = SafeDiv(SafeDiv(run.sumW, W, 0), sizeW, 0) * 100;
        lc.heightgravitycentreperc = SafeDiv(SafeDiv(run.sumH, W, 0), sizeH, 0) * 100;
        lc.footprint = SafeDiv(run.footprint, sizeL * sizeW, 0) * 100;
        // Without a block there is no near edge: the load starts at the walls.
        const double nearL = run.anyBlock ? run.nearL : 0;
        const double nearW = run.anyBlock ? run.nearW : 0;
        lc.maxlength = maxL;
        lc.maxwidth = maxW;
        // The overall sizes leave out the gap before the first block: a far edge at 6 with the
        // nearest block at 1 gives 5, while maxlength stays 6.
        lc.overalllength = maxL - nearL;
        lc.overallwidth = maxW - nearW;
        lc.overallheight = maxH;
        lc.maxheight = maxH + C.outsideextraheight;
        lc.cuserstring1 = L.cuserstring1;
        lc.cuserstring2 = L.cuserstring2;
        lc.cuserstring3 = L.cuserstring3;

        if (lc.numunits < minUnits) {
            // Too few units for this container: it goes, and nothing of it stays behind.
            VolatileData->loadedPackagesList.resize(blocksBefore);
            // The recorded differences are taken back, not units times factor: Count limits a
            // line's figure to the 32-bit range, so the amount really added can be smaller.
            for (const auto& [line, units] : run.counted) line->numloaded -= units;
            L.numused -= factor;
            run.gripperSolution.pop_back();
            --run.seqno;
            continue;
        }
        run.step = "81";

        // The container's own figures describe one container, so the factor comes in here: with
        // frequency 3 and a volume of 20, the stage gains 60. This stands after the minimum test
        // because the stage's totals are not part of what is withdrawn.
        run.acc.totalvolume += factor * lc.loadedvolume;
        run.acc.totalweight += factor * W;
        run.acc.loadedunits = TResultRun::Saturated(int64_t(run.acc.loadedunits) + int64_t(factor) * lc.numunits);
        lc.numproducts = static_cast<int32_t>(run.products.size());
        const double volumePerc = SafeDiv(lc.loadedvolume, volume, 0) * 100;
        auto& written = VolatileData->loadedContainersList;
        // Under Gravimor the stage's utilization gathers on the first container in the list:
        // shares of 60 and 30 leave 90 there and 0 on the second.
        if (FCodes.Gravimor && (i > 0 || copy > 1) && !written.empty()) {
            written.front()->volumeutilization += volumePerc;
            lc.volumeutilization = 0;
        } else {
            lc.volumeutilization = volumePerc;
        }
        lc.weightutilization = SafeDiv(W, C.maxweight, 0) * 100;
        lc.totalweight = W + C.tareweight;

        if (MasterData().CountAxles(C.containerid) >= 1) {
            std::vector<TXMLAxle> axles;
            TRecordRef<TXMLAxle> axle;
            for (int32_t k = 0; MasterData().ExtractAxleLimit(C.containerid, k, axle) && axle; ++k) axles.push_back(*axle);
            // The answer numbers the axles from the back wall.
            SafeSort(axles, [](const TXMLAxle& a, const TXMLAxle& b) { return a.depthcrd < b.depthcrd; });
            TAxleGroups g;
            // The groups are worked out from the sorted axles, so this has to follow the sort. Its
            // result says whether loads can be given at all; if not, the percentages are 0.
            const bool lever = AxleGroupsOf(
                axles.size(), [&axles](std::size_t i) { return axles[i].depthcrd; },
                [&axles](std::size_t i) { return axles[i].maxweight; }, g);
            // The answer has room for three axles. Places beyond the container's number of axles
            // are set to 0.
            double* figures[] = {&lc.axle1weightperc, &lc.axle2weightperc, &lc.axle3weightperc};
            for (std::size_t k = 0; k < std::size(figures); ++k) {
                // Without weight no share can be given: 0. A single axle carries the whole weight.
                *figures[k] = k < axles.size() && W > 0 && lever
                                  ? SafeDiv(g.AxleLoad(axles[k].depthcrd, W, run.axleMoment / W) * 100,
                                            axles[k].maxweight, 0)
                                  : 0;
            }
        }
        // Ownership passes to the job's list only now that the container has passed its tests; on
        // the earlier exits the local pointer frees it.
        written.push_back(std::move(owned));
        run.step = "83";
    }
    run.step = "82";
}

// Tells which line a block's units go to: the line it names, or once that is full, the best open
// line for the same product. The full line itself comes back when no other has room. UnitsToCut
// and ReadLineBlock both ask here, so they agree on the line.
TXMLPtL* TOptimizer::CreditedLine(const TXMLBlock& B) const {
    auto& lines = VolatileData->productsToLoadList;
    if (B.autoid < 0 || static_cast<std::size_t>(B.autoid) >= lines.size())
        throw std::out_of_range("block of line " + std::to_string(B.autoid) + ", which the job does not have");
    TXMLPtL* line = lines[static_cast<std::size_t>(B.autoid)].get();
    if (line->numloaded >= line->quantity) line = BestOrderLineForBlock(line);
    return line;
}

// Answers how many of the block's units the credited line can still take before the rest must go
// to another line; 0 means that the block is written whole.
int64_t TOptimizer::UnitsToCut(const TResultRun& run, const TXMLBlock& B) const {
    TXMLPtL* line = CreditedLine(B);
    const int64_t units = int64_t(B.numdeep) * B.numwide * B.numhigh;
    // Only blocks whose quantity is their units, one each, are cut.
    if (FCodes.Voske || FCodes.c007 || FCodes.BrennMasterId || B.quantity != double(units)) return 0;
    // Each unit counts factor times on the line, so the open amount is divided and rounded down: 7
    // open units at factor 2 allow 3 units of the block, which count as 6.
    const int64_t open = (int64_t(line->quantity) - line->numloaded) / std::max(run.factor, 1);
    // No cut is needed when the line is full or takes the whole block. A product whose quantity is
    // a percentage isn't cut, as its units can't be counted off one by one.
    if (open <= 0 || open >= units || Product(line->productid)->configunitisperc) return 0;
    // Without another open line to take the rest the block stays whole.
    if (BestOrderLineForBlock(line, line) == line) return 0;
    return open;
}

// Writes a block whole, or in pieces when its units belong to several lines. For 10 units with 4
// open on the first line and 20 on the next, the head takes 4 and the rest is tested again and
// goes to the next.
void TOptimizer::ReadBlock(TResultRun& run, const TXMLBlock& B) {
    if (UnitsToCut(run, B) == 0) {
        ReadLineBlock(run, B);
        return;
    }
    std::vector<TXMLBlock> pending{B};
    std::vector<TXMLBlock> head;
    std::vector<TXMLBlock> tail;
    int32_t written = 0;
    while (!pending.empty()) {
        const TXMLBlock piece = std::move(pending.back());
        pending.pop_back();
        // Asked again for each piece, because writing the pieces before it raised numloaded and
        // may have filled a line.
        const int64_t cut = UnitsToCut(run, piece);
        if (cut == 0) {
            ReadLineBlock(run, piece);
            ++written;
            continue;
        }
        head.clear();
        tail.clear();
        SplitBlockUnits(piece, cut, head, tail);
        for (const TXMLBlock& h : head) ReadLineBlock(run, h);
        written += static_cast<int32_t>(head.size());
        // The pieces are taken from the back, so the tail goes in reversed and its first piece
        // comes out next; the written order thus follows that of the split.
        pending.insert(pending.end(), tail.rbegin(), tail.rend());
    }
    // The container's block count is that of the blocks written.
    run.lc->numblocks += written - 1;
}

// Writes one block on its credited line: counts the units, adds volume, weight, cost and moments
// to the container and to run, and stores the block record. CreditedLine must be asked before the
// count, since counting changes its answer.
void TOptimizer::ReadLineBlock(TResultRun& run, const TXMLBlock& B) {
    TXMLLoadedContainer& lc = *run.lc;
    auto& lines = VolatileData->productsToLoadList;
    TXMLPtL* line = CreditedLine(B);
    run.products.insert(line->productid);
    // Reached when CreditedLine found no open line. This second search takes the first open line
    // of the same product, batch and group and, unlike BestOrderLineForBlock, doesn't compare
    // orientations.
    if (FCodes.Voske && line->numloaded == line->quantity) {
        for (const auto& p : lines) {
            if (p->productid == line->productid && p->batch == line->batch && p->groupindex == line->groupindex &&
                p->numloaded < p->quantity) {
                line = p.get();
                break;
            }
        }
    }
    TRecordRef<TXMLProduct> P = Product(line->productid);
    run.step = "8";

    double unitVolume;
    double unitWeight;
    if (B.configindex >= 0) {
        const std::string& id = FCodes.BrennMasterId ? P->masterid : line->productid;
        TRecordRef<TXMLConfig> config;
        if (!MasterData().extractConfig(id, B.configindex, config) || !config)
            throw std::runtime_error("configuration " + std::to_string(B.configindex) + " of product " + id +
                                     " is not in the master data");
        unitVolume = config->length * config->width * config->height;
        // A configuration brings its own weight; the line's override applies only to blocks
        // without one.
        unitWeight = config->weight;
    } else {
        unitVolume = ProductVolume(*P);
        unitWeight = line->overrideweight > 0.0001 ? line->overrideweight : P->weight;
    }

    // A multi-unit configuration of a master product is written unit by unit.
    const int32_t splits = FCodes.BrennMasterId && B.configindex > 1 && !P->masterid.empty() ? Nint(B.quantity) : 1;
    for (int32_t j = 1; j <= splits; ++j) {
        auto K = std::make_unique<TXMLBlock>();
        const bool percent = P->configunitisperc || (FCodes.c007 && P->foundationheight > 0.01);
        // Such quantities come in hundredths: 250 becomes 2.5, which Nint rounds to the even 2
        // where whole units are counted.
        K->quantity = percent ? B.quantity / 100 : B.quantity;
        // Tested on each pass, since the units of a split block can fill a line halfway through;
        // the rest then go to the next open line with its own product.
        if (line->numloaded >= line->quantity) {
            run.step = "88";
            line = BestOrderLineForBlock(line);
            P = Product(line->productid);
            run.step = "89";
        }
        if (FCodes.Brenn) AnnotateBrennLine(*line, *P, run);

        double units;
        double weight;
        if (splits == 1) {
            // With c007 set, a block that isn't split adds nothing to its line's numloaded here.
            if (!FCodes.c007) run.Count(*line, Nint(K->quantity));
            units = double(B.numdeep) * B.numwide * B.numhigh;
            weight = units * unitWeight;
        } else {
            weight = P->weight;
            unitVolume = ProductVolume(*P);
            K->quantity = 1;
            units = 1;
            run.Count(*line, 1);
        }

        // Counted once and without the factor, unlike the line: the container's figures describe a
        // single container.
        lc.numunits = TResultRun::Saturated(int64_t(lc.numunits) + Nint(K->quantity));
        lc.loadedvolume += units * unitVolume;
        lc.loadedweight += weight;
        lc.loadeditems = TResultRun::Saturated(int64_t(lc.loadeditems) + Nint(P->numitems * K->quantity));
        lc.loadedvalue += K->quantity * (line->overridecost > 0 ? line->overridecost : P->cost);
        // Only blocks on the floor add to the footprint, so a second layer doesn't raise the
        // floor's share.
        if (TolEqual(B.heightcoord, 0)) run.footprint += B.length * B.width;
        // Weight times the block's middle: a block 2 long at depth 3 with weight 10 adds (1 + 3) x
        // 10 = 40. Dividing by the container's weight later gives the centre.
        run.sumL += (0.5 * B.length + B.depthcoord) * weight;
        run.sumW += (0.5 * B.width + B.widthcoord) * weight;
        run.sumH += (0.5 * B.height + B.heightcoord) * weight;

        // The product's extra padding follows the block's turn.
        const bool asGiven = TolEqual(B.unitlength, P->length) && TolEqual(B.unitwidth, P->width);
        // A block lying as the product is given keeps its paddings; otherwise length and width
        // padding change places.
        const double padL = asGiven ? P->lengthextrapadding : P->widthextrapadding;
        const double padW = asGiven ? P->widthextrapadding : P->lengthextrapadding;
        // The far edges include the padding, the near ones are the block's bare start. The largest
        // and smallest values survive over the container's blocks.
        run.farL = std::max(run.farL, B.depthcoord + B.length + padL);
        run.farW = std::max(run.farW, B.widthcoord + B.width + padW);
        run.farH = std::max(run.farH, B.heightcoord + B.height + P->heightextrapadding);
        run.nearL = std::min(run.nearL, B.depthcoord);
        run.nearW = std::min(run.nearW, B.widthcoord);
        run.anyBlock = true;

        K->loadid = lc.loadid;
        K->stage = run.stageIndex;
        K->orderid = line->ponumber;
        K->containerseqno = lc.seqno;
        K->block = run.blockCounter++;
        K->autoid = line->autoid;
        K->productid = line->productid;
        K->Assign(B, true);
        // A block says whether it is a box the job fixed, not the record's default.
        K->fixed = B.fixed;
        // Each record of a split block describes one unit. The counts must be 1 before the axle
        // moment below multiplies by them, or a pass would add more than its own unit.
        if (splits > 1) {
            K->weight = P->weight;
            K->numdeep = K->numwide = K->numhigh = 1;
        }
        // The slack in the block is shared by the gaps between its units: 3 units of 1.2 in a
        // length of 3.8 leave 0.2 over 2 gaps, so 0.1 each. A single unit has no gap, and the test
        // keeps the divisor above zero.
        K->lengthspread = B.numdeep > 1 ? (B.length - B.numdeep * B.unitlength) / (B.numdeep - 1) : 0;
        K->widthspread = B.numwide > 1 ? (B.width - B.numwide * B.unitwidth) / (B.numwide - 1) : 0;
        run.axleMoment += (0.5 * K->length + K->depthcoord) * unitWeight * K->numdeep * K->numwide * K->numhigh;
        VolatileData->loadedPackagesList.push_back(std::move(K));
    }
}

}  // namespace trv
