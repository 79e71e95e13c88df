// The worker's stage finishing (result text, pictures, reports) and the delivery of a finished
// job to whoever waits for it: the synchronous caller, a result file or export, a Locus site, the
// voice-picking system.
#include <algorithm>
#include <ctime>
#include <limits>
#include <shared_mutex>
#include <vector>

#include "foundation/format.hpp"
#include "foundation/geometry_basics.hpp"
#include "foundation/helpers.hpp"
#include "foundation/payload.hpp"
#include "foundation/prod_type.hpp"
#include "model/cle_data.hpp"
#include "model/file_ops.hpp"
#include "model/io.hpp"
#include "model/list_handler.hpp"
#include "model/profile_points.hpp"
#include "model/static_data.hpp"
#include "packing/box_info.hpp"
#include "packing/config_info.hpp"
#include "packing/space_data.hpp"
#include "server/optimizer_thread.hpp"
#include "formats/container_use.hpp"
#include "formats/csv_export.hpp"
#include "formats/job_caps.hpp"
#include "formats/xml_writer.hpp"
#include "server/image_owners.hpp"
#include "server/pending_results.hpp"
#include "server/result_files.hpp"
#include "server/tcp_server.hpp"

namespace trv {

namespace {

// Holds a lock of the renderer, the report handler or the writer for a scope.
template <class T>
class TUnlockOnExit {
public:
    explicit TUnlockOnExit(T& held) : FHeld(held) {}
    ~TUnlockOnExit() { FHeld.Unlock(); }
    TUnlockOnExit(const TUnlockOnExit&) = delete;
    TUnlockOnExit& operator=(const TUnlockOnExit&) = delete;

private:
    T& FHeld;
};

// The sizes (placed length, width, height) a unit of the line's product may take, as the engines
// are given them: its allowed orientation records when the product has them (and the line sets no
// orientations of its own), else every orientation its flags allow; a line's own set in their place
// where it gives one. Sorted sizes alone ignored the flags: a unit that fitted only in an
// orientation it may not take was reported as fitting. A product loaded by its configurations is
// placed only as those (each in the orientations its own flags allow), never as its unit, so they
// are its sizes.
std::vector<TPlacedDims> AllowedUnitSizes(const TXMLProduct& product, const TXMLPtL& line, IListHandler& lh) {
    std::vector<TPlacedDims> sizes;
    std::vector<TRecordRef<TXMLConfig>> configs;
    if (product.useconfigs && lh.getAllConfigs(product.productid, configs) && !configs.empty()) {
        for (const auto& k : configs) {
            // The engines are given no configuration without a size.
            if (!k || !(k->length > 0) || !(k->width > 0) || !(k->height > 0)) continue;
            for (int32_t code = 1; code <= 6; ++code)
                if (ConfigOrientationAllowed(*k, code))
                    sizes.push_back(PlacedDims(code, k->length, k->width, k->height));
        }
        return sizes;
    }
    if (!product.useconfigs && line.orientations.IsEmpty()) {
        ForEachAllowedOrientation(lh, product.productid, [&sizes](const TXMLOrientation& o) {
            sizes.push_back({o.length, o.width, o.height});
        });
        if (!sizes.empty()) return sizes;
    }
    // A line's set on a unit of ordinary shape is exactly its orientations, as the engines get them.
    if (!line.orientations.IsEmpty() && LineOrientationsByRecord(StrToProdType(product.type))) {
        for (int32_t code = 1; code <= 6; ++code)
            if (line.orientations.Contains(code))
                sizes.push_back(PlacedDims(code, product.length, product.width, product.height));
        return sizes;
    }
    TXMLProduct asLoaded = product;
    ApplyLineOrientations(asLoaded, line.orientations);
    const tOrientationFlags flags = OrientationFlagsOf(asLoaded);
    for (int32_t code = 1; code <= 6; ++code)
        if (OrientationAllowed(flags, code, false))
            sizes.push_back(PlacedUnitDims(flags, code, product.length, product.width, product.height));
    return sizes;
}

// A container's ceiling and floor points as the job gives them (along the length, across the width
// in front view), and the step a unit's base may stand across.
struct TContainerShape {
    const TXMLContainer* container = nullptr;
    std::vector<TXMLCeilingFloor> ceiling;
    std::vector<TXMLCeilingFloor> floor;
    double step = 0;
    double depth = 0, width = 0, height = 0;  // the room a unit must fit: the container's, or a zone's
};

// A unit of this placed size has a place in the container: within its walls, under its ceiling,
// on a part of its floor level enough to stand on (the floor under it rises by no more than the
// allowed step). The places tried are the walls and where the unit's ends meet profile points, and
// halfway between them.
bool SizeFitsShape(const TPlacedDims& d, const TContainerShape& shape) {
    const TXMLContainer& c = *shape.container;
    if (!(TolLessEqual(d.length, shape.depth) && TolLessEqual(d.width, shape.width) &&
          TolLessEqual(d.height, shape.height)))
        return false;
    if (shape.ceiling.empty() && shape.floor.empty()) return true;
    const double extent = c.irregularinfrontview ? c.width : c.depth;
    const double along = c.irregularinfrontview ? d.width : d.length;
    std::vector<double> at{0, extent - along};
    for (const auto* pts : {&shape.ceiling, &shape.floor})
        for (const TXMLCeilingFloor& p : *pts) {
            at.push_back(p.coord);
            at.push_back(p.coord - along);
        }
    for (double& x : at) x = std::clamp(x, 0.0, extent - along);
    std::sort(at.begin(), at.end());
    for (std::size_t k = 0, n = at.size(); k + 1 < n; ++k) at.push_back((at[k] + at[k + 1]) / 2);
    return std::any_of(at.begin(), at.end(), [&](double x) {
        const double high = ProfileExtreme(shape.floor, x, x + along, false, 0);
        const double low = ProfileExtreme(shape.floor, x, x + along, true, 0);
        const double top = ProfileExtreme(shape.ceiling, x, x + along, true, c.height);
        return TolLessEqual(high - low, shape.step) && TolLessEqual(high + d.height, top);
    });
}

// Some allowed size fits the container's depth, width and height, and its shape.
bool UnitFitsContainer(const std::vector<TPlacedDims>& sizes, const TContainerShape& shape) {
    return std::any_of(sizes.begin(), sizes.end(), [&shape](const TPlacedDims& d) { return SizeFitsShape(d, shape); });
}

// The container's profile points (every one the job gives) and the largest step its settings let
// a unit's base stand across.
TContainerShape ShapeOf(const TXMLContainer& c, IListHandler& lh) {
    TContainerShape shape;
    shape.container = &c;
    shape.depth = c.depth;
    shape.width = c.width;
    shape.height = c.height;
    TRecordRef<TXMLCeilingFloor> point;
    for (int32_t k = 0; lh.ExtractHighPoint(c.containerid, k, point) && point; ++k) shape.ceiling.push_back(*point);
    for (int32_t k = 0; lh.ExtractLowPoint(c.containerid, k, point) && point; ++k) shape.floor.push_back(*point);
    TRecordRef<TXMLSettings> settings;
    if (lh.extractContainerSettings(c.settingsid, settings) && settings)
        shape.step = std::max(settings->maxsupportheightdiff, settings->maxsupportheightdiffattop);
    if (c.pallet.loadinlayers)
        shape.step = std::max(shape.step, std::min(std::max(c.pallet.maxlayerheightdiff, c.pallet.maxlayerheightdiffattop), c.height));
    return shape;
}

// Under feature code "007" the engines load a container the job gives no zones, profile, lost
// spaces or axles in four zones along its side walls around a gap in the middle, the longest
// L / 2 + 120 long, each min(W / 2 + 2, 65) wide and the container's height (unless the job has
// fixed boxes, optional lines or groups loaded as sets, which keep the container whole). A unit
// fits such a container only where it fits that zone.
void KeepToSideZones(TContainerShape& shape, IListHandler& lh) {
    const TXMLContainer& c = *shape.container;
    const std::string_view id = c.containerid;
    if (!shape.ceiling.empty() || !shape.floor.empty() || lh.CountZones(id) > 0 || lh.CountLostSpaces(id) > 0 ||
        lh.CountAxles(id) > 0)
        return;
    shape.depth = std::min(c.depth, c.depth / 2 + 120);
    shape.width = std::min(c.width / 2 + 2, 65.0);
}

std::string LocalStamp() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&t, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d%H%M%S", &local);
    return buf;
}

}  // namespace

std::string TOptimizerThread::GetResultBaseName(const TJob& job, bool short_) const {
    const std::string& folder = IO->GetProperties().graphicsSettings().folder;
    const std::string solution = SafeFileName(job.getSolutionId(), "");
    return short_ ? folder + solution : folder + job.getIdStr(JIF_SHORT) + "_" + solution;
}

std::vector<std::string> TOptimizerThread::UnloadedReasons() { return UnloadedReasons(SideZonesLayout()); }

std::vector<std::string> TOptimizerThread::UnloadedReasons(bool sideZones) {
    double maxWeight = 0;
    bool badContainer = false;
    std::vector<TRecordRef<TXMLContainer>> containers;
    std::vector<TContainerShape> shapes;
    IListHandler& lh = *VolatileData->lh;
    const auto& lines = VolatileData->containersToLoadList;
    std::size_t unusable = 0;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const TXMLCtL& ctl = *lines[k];
        TRecordRef<TXMLContainer> c;
        if (!lh.GetContainer(ctl.containerid, c) || !c) {
            badContainer = true;
            continue;
        }
        // A line the stage preparation left out offers nothing to weigh or fit against.
        if (!UnusableContainerLine(ctl, k + 1, c.get()).empty()) {
            ++unusable;
            continue;
        }
        maxWeight = std::max(maxWeight, c->maxweight);
        containers.push_back(std::move(c));
    }
    // Every container the job names left out: the container is the cause, as for an unknown one.
    badContainer = badContainer || (unusable > 0 && containers.empty());
    for (const auto& c : containers) shapes.push_back(ShapeOf(*c, lh));
    if (sideZones)
        for (TContainerShape& shape : shapes) KeepToSideZones(shape, lh);
    // A container that holds the most units a container is planned with leaves units that fit.
    const bool full = std::any_of(VolatileData->loadedContainersList.begin(), VolatileData->loadedContainersList.end(),
                                  [](const auto& lc) { return lc->numunits >= kMaxUnitsPerContainer; });
    std::shared_lock lock(VolatileData->PtLLock);
    std::vector<std::string> reasons(VolatileData->productsToLoadList.size());
    for (std::size_t i = 0; i < reasons.size(); ++i) {
        const TXMLPtL& line = *VolatileData->productsToLoadList[i];
        if (line.numloaded >= line.quantity) continue;
        TRecordRef<TXMLProduct> product;
        if (!lh.extractPackage(line.productid, product) || !product) {
            reasons[i] = "bad_product ";
            continue;
        }
        if (badContainer) {
            reasons[i] = "bad_container ";
            continue;
        }
        if (product->weight > maxWeight) reasons[i] += "weight ";
        const std::vector<TPlacedDims> sizes = AllowedUnitSizes(*product, line, lh);
        const bool fits = std::any_of(shapes.begin(), shapes.end(),
                                      [&](const TContainerShape& c) { return UnitFitsContainer(sizes, c); });
        // A unit that fits the walls and the ceiling over the highest floor under it, but nowhere
        // on floor level within the allowed step, is kept off the floor's slope, not too large.
        const bool fitsOffFloor =
            !fits && std::any_of(shapes.begin(), shapes.end(), [&](const TContainerShape& c) {
                if (c.floor.empty()) return false;
                TContainerShape anyFloor = c;
                anyFloor.step = std::numeric_limits<double>::infinity();
                return UnitFitsContainer(sizes, anyFloor);
            });
        if (fitsOffFloor) reasons[i] += "floor ";
        else if (!fits) reasons[i] += "dims ";
        if (fits && product->weight <= maxWeight && full) reasons[i] += "units ";
    }
    return reasons;
}

bool TOptimizerThread::SideZonesLayout() const {
    if (!StaticData->IsFeatureCode("007") || !VolatileData->fixedBoxList.empty()) return false;
    if (VolatileData->Solution && VolatileData->Solution->treatgroupsassets) return false;
    std::shared_lock lock(VolatileData->PtLLock);
    return std::none_of(VolatileData->productsToLoadList.begin(), VolatileData->productsToLoadList.end(),
                        [](const auto& line) { return line->quantity == 0 && line->maxquantity >= 1; });
}

void TOptimizerThread::WarnSideZonesTooNarrow(int32_t stageIndex) {
    if (!SideZonesLayout()) return;
    const std::vector<std::string> inZones = UnloadedReasons(true);
    const std::vector<std::string> inWhole = UnloadedReasons(false);
    const auto dims = [](const std::string& words) { return words.find("dims ") != std::string::npos; };
    std::shared_lock lock(VolatileData->PtLLock);
    const auto& lines = VolatileData->productsToLoadList;
    for (std::size_t i = 0; i < lines.size() && i < inZones.size() && i < inWhole.size(); ++i) {
        const TXMLPtL& line = *lines[i];
        if (line.stage != stageIndex || line.refused || line.numloaded >= line.quantity) continue;
        if (!dims(inZones[i]) || dims(inWhole[i])) continue;
        VolatileData->warningList.push_back(
            "product " + line.productid + " (line " + std::to_string(line.autoid) +
            ") is not loaded: under feature code 007 a container is loaded in zones along its side walls, at "
            "most 65 wide, and no size its unit may take fits them, though it fits the container");
    }
}

void TOptimizerThread::WarnFloorTooSteep(int32_t stageIndex) {
    const std::vector<std::string> reasons = UnloadedReasons();
    std::shared_lock lock(VolatileData->PtLLock);
    const auto& lines = VolatileData->productsToLoadList;
    for (std::size_t i = 0; i < lines.size() && i < reasons.size(); ++i) {
        const TXMLPtL& line = *lines[i];
        if (line.stage != stageIndex || line.refused || line.numloaded >= line.quantity) continue;
        if (reasons[i].find("floor ") == std::string::npos) continue;
        // A JSON job's lines carry no line number.
        const std::string which = line.autoid >= 0 ? " (line " + std::to_string(line.autoid) + ")" : std::string();
        VolatileData->warningList.push_back(
            "product " + line.productid + which +
            " is not loaded: it fits the container, but its floor rises under every place the unit could "
            "take by more than the allowed support height difference (maxsupportheightdiff), and a unit "
            "does not stand on a slope");
    }
}

void TOptimizerThread::MarkUnloadedReasons() {
    const std::vector<std::string> reasons = UnloadedReasons();
    std::unique_lock lock(VolatileData->PtLLock);
    auto& lines = VolatileData->productsToLoadList;
    for (std::size_t i = 0; i < reasons.size() && i < lines.size(); ++i) lines[i]->diagnostics += reasons[i];
}

void TOptimizerThread::ReportUnloaded(TJob& job, int32_t stageIndex) {
    // Before the answer is written a line's quantity is still its order; lines of a later stage wait.
    const auto listed = [stageIndex](const TXMLPtL& line) {
        return line.stage <= stageIndex && (line.refused || line.numloaded < line.quantity);
    };
    bool any = false;
    {
        std::shared_lock lock(VolatileData->PtLLock);
        for (const auto& line : VolatileData->productsToLoadList) any = any || listed(*line);
    }
    if (!any) return;
    job.hasUnloaded = true;
    const TOutputFormat format = IO->GetProperties().OutputFormat();
    const bool frexo = format != TOutputFormat::customcsv && StaticData->IsFeatureCode("FREXO");
    if (format != TOutputFormat::locus && !frexo) return;
    const std::vector<std::string> reasons = UnloadedReasons();
    std::shared_lock lock(VolatileData->PtLLock);
    const auto& lines = VolatileData->productsToLoadList;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const TXMLPtL& line = *lines[i];
        if (!listed(line)) continue;
        std::string why = line.refused ? line.diagnostics : i < reasons.size() ? reasons[i] : std::string();
        while (!why.empty() && why.back() == ' ') why.pop_back();
        const std::string what =
            line.refused ? std::string("the line") : std::to_string(int64_t(line.quantity) - line.numloaded) + " units";
        LogMessage("Job " + job.getIdStr(JIF_LONG) + ": " + what + " of product " + line.productid + " (line " +
                       std::to_string(line.autoid) + ") not loaded: " +
                       (why.empty() ? std::string("they fit, but no container of the job had room left")
                                    : "reason " + why),
                   0, LL_WARNING);
    }
}

void TOptimizerThread::FinishStage(TJob& job, std::string& result, int32_t stageIndex, bool secondRound) {
    result.clear();
    if ((job.Status.load() & jsInterrupted) != 0) return;
    // An answer past its bound is never built (nor its pictures drawn): the job is refused with
    // the reason.
    if (const std::string tooLarge = AnswerSizeRefusal(*VolatileData); !tooLarge.empty()) {
        RefusedResult(job, tooLarge, result);
        return;
    }
    if (VolatileData->Solution && VolatileData->Solution->diagnostics) MarkUnloadedReasons();
    WarnSideZonesTooNarrow(stageIndex);
    WarnFloorTooSteep(stageIndex);
    ReportUnloaded(job, stageIndex);
    EncodeStage(job, result, stageIndex);
    PicturesAndReports(job, stageIndex, secondRound);
}

void TOptimizerThread::EncodeStage(TJob& job, std::string& result, int32_t stageIndex) {
    const std::string longId = job.getIdStr(JIF_LONG);
    if (IO->GetProperties().OutputFormat() == TOutputFormat::xml &&
        StaticData->IsFeatureCode(std::vector<std::string>{"003", "013"})) {
        LogInfo("Echoing input static data");
        LogMessage("OPT Encoder lock", 4, LL_INFO);
        std::string encoded;
        {
            xmlEncoder->Lock();
            TUnlockOnExit<TXML> unlock(*xmlEncoder);
            encoded = xmlEncoder->BuildCaseIntoXMLString(*VolatileData, longId, stageIndex);
        }
        LogInfo("...Encoder unlock 1");
        const std::string& payload = FPayload;
        result = "<vexlo>";
        for (const char* tag : {"containers", "ceilingheights", "floorheights", "lostspaces", "settings", "products"})
            result += TextBetween(payload, std::string("<") + tag + ">", std::string("</") + tag + ">");
        const std::size_t root = encoded.find("<vexlo>");
        result += root == std::string::npos ? encoded : encoded.substr(root + 7);
        return;
    }
    LogMessage("OPT Encoder lock", 4, LL_INFO);
    if (ResultIsJson(job)) {
        result = jsonHandler->BuildCaseIntoJsonString(
            job, (StaticData->IsFeatureCode("002") ? 1 : 0) + (StaticData->IsFeatureCode("003") ? 2 : 0), *VolatileData,
            stageIndex, FPayload);
    } else {
        xmlEncoder->Lock();
        TUnlockOnExit<TXML> unlock(*xmlEncoder);
        result = xmlEncoder->BuildCaseIntoXMLString(*VolatileData, longId, stageIndex);
    }
    LogInfo("...Encoder unlock 2");
}

void TOptimizerThread::PicturesAndReports(TJob& job, int32_t stageIndex, bool secondRound) {
    const TTrevaloIniProperties& p = IO->GetProperties();
    const TGraphicsSettings& g = p.graphicsSettings();
    // Settings that let no picture be drawn (a view list naming only PRISM) were said at the start:
    // such a job draws nothing, notes no owner and logs nothing of pictures.
    const bool topView = (g.showVantricTopView || g.showPrismView) && TopView;
    const bool pictures = p.createImage() && g.DrawsPictures();
    if (!(p.createImage() && topView) && !pictures && !p.DoLoadPlanReport() && !p.DoDiagramDetailsReport() &&
        !p.DoBrennPickReport() && !p.DoBrennLoadDiagram())
        return;
    const std::string longId = job.getIdStr(JIF_LONG);
    const bool brenn = StaticData->IsFeatureCode("Brenn");
    if (brenn) {
        if (!VolatileData->Solution || !VolatileData->Solution->dispatch || stageIndex == 1) return;
        if (!VolatileData->EverythingGotLoaded(1) || !VolatileData->EverythingGotLoaded(2)) {
            LogInfo("NOT generating Load Plan for " + longId + " (unloaded products)");
            return;
        }
        if (secondRound && StaticData->IsFeatureCode("Rebalance") && VolatileData->BrennRebalanceRequired(false)) {
            LogInfo("NOT generating Load Plan for " + longId + " (will be optimizing second round)");
            return;
        }
    }
    const std::string base = GetResultBaseName(job, false);
    const std::string shortBase = GetResultBaseName(job, true);
    // Before anything is drawn: a TCP job's pictures and reports go only to the peer that sent it.
    if (std::string error; !WriteOwnerNote(g.folder, job, error))
        LogMessage("Error writing the owner note of " + longId + ": " + error, 0, LL_ERROR);

    // Workers have no top view unless one is attached (tests); without one the step is skipped.
    if (topView) {
        LogInfo("Generating Top View Load Plan for " + longId + "...");
        try {
            TopView->Save(*VolatileData, base, "", false);
        } catch (const std::exception& e) {
            // a picture that fails never stops the job
            LogMessage("Error generating Top View for " + longId + ": " + e.what(), 0, LL_ERROR);
        }
    }
    std::string failure;
    if (pictures && Graphics) {
        std::string nothing;
        LogInfo("Generating Load Plan for " + longId + "...");
        Graphics->Lock(*VolatileData);
        {
            TUnlockOnExit<IGFX> unlock(*Graphics);
            LogInfo("GFX Lock...");
            try {
                if (g.splitSteps)
                    Graphics->RenderSeparately(g.usePDF, base, "");
                else
                    Graphics->Render(g.usePDF, base, "", stageIndex, true);
                failure = Graphics->LastRenderFailure();
                nothing = Graphics->LastRenderWroteNothing();
            } catch (const std::exception& e) {
                // a picture that fails never stops the job
                failure = e.what();
            }
        }
        LogInfo("... GFX Unlock");
        // What was not written is not announced as saved.
        if (!failure.empty())
            LogMessage("Error generating Load Plan for " + longId + " (" + base + "): " + failure, 0, LL_ERROR);
        else if (!nothing.empty())
            LogMessage("No Load Plan pictures written for " + longId + " (" + base + "): " + nothing, 0, LL_WARNING);
        else
            LogInfo("Load Plan saved (" + base + ")");
    }
    // A worker made without the renderer or the report handler (tests) skips the reports.
    const bool bothLocks = Graphics != nullptr && ReportHandler != nullptr;
    if (p.DoLoadPlanReport() && bothLocks) {
        {
            LogInfo("Generating Load Plan Report for (" + base + ")");
            LogInfo("GFX Lock...");
            Graphics->Lock(*VolatileData);
            {
                TUnlockOnExit<IGFX> unlockGfx(*Graphics);
                ReportHandler->Lock(*VolatileData);
                TUnlockOnExit<IReportHandler> unlockReports(*ReportHandler);
                failure.clear();
                try {
                    ReportHandler->SaveLoadPlanReport(base + "-LP", false, 0, 0);
                } catch (const std::exception& e) {
                    // a report that fails never stops the job
                    failure = e.what();
                }
            }
            LogInfo("... GFX Unlock");
            if (failure.empty())
                LogInfo("Load Plan Report saved (" + base + ")");
            else
                LogMessage("Error generating Load Plan Report for (" + base + "): " + failure, 0, LL_ERROR);
        }
    }
    if (p.DoDiagramDetailsReport() && (!brenn || stageIndex == 2) && bothLocks) {
        {
            LogInfo("Generating Diagram + Details Report for (" + base + ")");
            Graphics->Lock(*VolatileData);
            {
                TUnlockOnExit<IGFX> unlockGfx(*Graphics);
                ReportHandler->Lock(*VolatileData);
                TUnlockOnExit<IReportHandler> unlockReports(*ReportHandler);
                failure.clear();
                try {
                    if (brenn)
                        ReportHandler->SaveDiagramDetailsReport(shortBase + "-DD" + std::to_string(stageIndex), false, 0, 0);
                    else
                        ReportHandler->SaveDiagramDetailsReport(base + "-DD" + std::to_string(stageIndex), false,
                                                                stageIndex, 0);
                } catch (const std::exception& e) {
                    failure = e.what();
                    LogMessage(std::string("Error generating D+D report: ") + failure, 0, LL_ERROR);
                }
            }
            if (failure.empty()) LogInfo("Diagram + Details Report saved (" + base + ")");
        }
    }
    // The customer's two reports take the report handler alone.
    struct TBrennReport {
        bool on;
        const char* what;
        const char* suffix;
        void (IReportHandler::*save)(const std::string&);
        const char* savedAs;
    };
    const TBrennReport brennReports[] = {
        {p.DoBrennPickReport(), "Brenn Pick Report", "-Pick", &IReportHandler::SaveBrennPickReport,
         "Brenn Pick Report saved as "},
        {p.DoBrennLoadDiagram(), "Brenn Load Diagram Report", "-LD", &IReportHandler::SaveBrennLoadDiagram,
         "Brenn Load Diagram Report saved as "},
    };
    for (const TBrennReport& r : brennReports) {
        if (!r.on || stageIndex != 2 || !ReportHandler) continue;
        const std::string start = std::string("Generating ") + r.what + " for (" + shortBase + "). ";
        LogInfo(start + "Lock...");
        ReportHandler->Lock(*VolatileData);
        bool saved = false;
        {
            TUnlockOnExit<IReportHandler> unlock(*ReportHandler);
            LogInfo(start + "Locked.");
            try {
                (ReportHandler->*r.save)(shortBase + r.suffix);
                saved = true;
            } catch (const std::exception& e) {
                LogMessage(std::string("Error generating ") + r.what + " for (" + shortBase + ")." + e.what(), 0,
                           LL_ERROR);
            }
            LogInfo(start + "Unlock...");
        }
        // A report that failed is not announced as saved.
        if (saved) LogInfo(r.savedAs + shortBase + r.suffix);
    }
}

void TOptimizerThread::DeliverJob(const std::shared_ptr<TJob>& jobPtr, std::string& result) {
    TJob& job = *jobPtr;
    if ((job.Status.load() & jsInterrupted) != 0) {
        LogInfo("Optimize Status 8 " + job.getIdStr(JIF_LONG));
        ReleaseInputClaim(job);
        StaticData->ASyncLoadList().Remove(&job);
        return;
    }
    job.putPayloadOut(result);
    result.clear();
    if (job.getSaveToFile()) {
        const bool deleteAfterSaving = job.getDeleteAfterSaving();
        // Written first: a RESULTS that sees the job completed takes it out of the list, and
        // the file would then never be written.
        SavePayloadToFile(job.getIdStr(JIF_SHORT), deleteAfterSaving);
        if (!deleteAfterSaving) job.putStatus(jsCompleted);
    } else if (job.getUseCallback()) {
        DeliverToCallback(jobPtr);
    } else {
        job.putStatus(jsCompleted);
    }
}

void TOptimizerThread::DeliverToCallback(const std::shared_ptr<TJob>& jobPtr) {
    TJob& job = *jobPtr;
    const TTrevaloIniProperties& p = IO->GetProperties();
    if (StaticData->IsFeatureCode("022")) {
        const std::string target = PickResultFile(
            p.OutputFolder(), job, StaticData->IsFeatureCode("locus") ? "_" + LocalStamp() + ".json" : ".json");
        std::string error;
        // A file that cannot be written is logged; the site still gets its post.
        if (!ReplaceFileContents(target, job.getPayloadOut() + "\r\n", error))
            LogMessage("Serious error when writing file " + target + ": " + error, 0, LL_ERROR);
    }
    if (!TCPIP::LocusReply(job, job.getSiteId(), *Logger)) job.hasError = true;
    ReleaseInputClaim(job);
    if (job.getDeleteAfterSaving())
        StaticData->ASyncLoadList().Remove(&job);
    else
        job.UpdateStatus(jsInProgress, jsCompleted);
}

void TOptimizerThread::SavePayloadToFile(const std::string& JobId, bool deleteItToo) {
    std::shared_ptr<TJob> released;  // freed after the list's lock
    {
        // Held for the whole write, export and forwarding.
        auto list = StaticData->ASyncLoadList().LockList();
        const auto it = std::find_if(list->begin(), list->end(),
                                     [&](const std::shared_ptr<TJob>& j) { return j->getIdStr(JIF_SHORT) == JobId; });
        if (it != list->end()) {
            TJob& job = **it;
            bool written = false;
            std::string documentTarget;
            try {
                SaveJobOutput(job, documentTarget);
                written = true;
            } catch (const std::exception& e) {
                LogMessage(std::string("Serious error when writing file ") + e.what(), 0, LL_ERROR);
            }
            if (!written) {
                // The job stays listed with its output, complete, so that RESULTS can still fetch it.
                job.putStatus(jsCompleted);
                // A job of the input folder keeps its claim: its result document is written again
                // until the output folder takes it; an export (which needs the job's data) is run
                // again by the next start.
                if (job.hasInputClaim() && !documentTarget.empty()) {
                    PendingResults().Add(*it, documentTarget, deleteItToo ? &StaticData->ASyncLoadList() : nullptr);
                    LogMessage("Job " + job.getIdStr(JIF_LONG) + " will be saved to " + documentTarget +
                                   " as soon as it can be written",
                               0, LL_WARNING);
                }
            } else {
                ReleaseInputClaim(job);
                if (deleteItToo) {
                    released = *it;
                    list->erase(it);
                }
            }
        }
        LogInfo("Job save unlock...");
    }
    LogInfo("Job save ...unlocked");
}

// Writes the job's output to its file or export; throws when it could not be written.
void TOptimizerThread::SaveJobOutput(TJob& job, std::string& documentTarget) {
    const TTrevaloIniProperties& p = IO->GetProperties();
    const std::string longId = job.getIdStr(JIF_LONG);
    const std::string output = job.getPayloadOut();
    // Named after the job's own input file (the file intake's latest pick for a job of another
    // source), kept inside the output folder and named as a CSV file.
    const auto appendingTarget = [&p, &job] {
        std::string input = job.getInputFile();
        if (input.empty()) input = p.currentFilename();
        return p.OutputFolder() + ChangeFileExt(SafeFileName(FileNamePartOf(input), ""), ".csv");
    };
    const auto writeText = [&](const std::string& target) {
        std::string error;
        if (!ReplaceFileContents(target, output + "\r\n", error))
            throw std::runtime_error(target + ": " + error);
    };
    if (p.OutputFormat() == TOutputFormat::customcsv) {
        LogInfo("Locking Custom CSV exporter...");
        const std::string target =
            p.appendCustomOutputFile() ? appendingTarget() : PickResultFile(p.OutputFolder(), job, ".csv");
        bool ok = false;
        {
            ExportCSV->Lock();
            TUnlockOnExit<IExportCSV> unlock(*ExportCSV);
            ExportCSV->putFilename(target);
            ok = ExportCSV->ExportCaseAsCustomCSV(*VolatileData, output);
        }
        LogInfo("...Custom exporter unlock");
        if (!ok) throw std::runtime_error(target + ": the export failed");
        LogInfo("Job " + longId + " saved to " + target);
    } else if (StaticData->IsFeatureCode("FREXO")) {
        const std::string target = appendingTarget();
        bool ok = false;
        {
            ExportCSV->Lock();
            TUnlockOnExit<IExportCSV> unlock(*ExportCSV);
            ExportCSV->putFilename(target);
            ok = ExportCSV->ExportCaseAsCSVFREXO(*VolatileData);
        }
        if (!ok) throw std::runtime_error(target + ": the export failed");
    } else if (ResultIsJson(job)) {
        const std::string target = PickResultFile(p.OutputFolder(), job, ".json");
        documentTarget = target;
        writeText(target);
        LogInfo("Job " + longId + " saved to " + target);
    } else {
        const std::string target = PickResultFile(p.OutputFolder(), job, ".xml");
        documentTarget = target;
        writeText(target);
        ForwardToVoicePick(job, output);
        LogInfo("Job " + longId + " saved to " + target);
    }
}

void TOptimizerThread::ForwardToVoicePick(TJob& job, const std::string& output) {
    if (!StaticData->IsFeatureCode("Brenn") || !job.getSendToCustom()) return;
    const std::string longId = job.getIdStr(JIF_LONG);
    const std::string newId = job.getIdStr(JIF_LONG_NEW);
    std::string loadId;
    if (!VolatileData->EverythingGotLoaded(1)) {
        LogMessage("Job " + longId + " has unloaded products in stage 1: is not forwarded to VoicePick", 0, LL_WARNING);
    } else if (!VolatileData->EverythingGotLoaded(2)) {
        LogMessage("Job " + longId + " has unloaded products in stage 2: is not forwarded to VoicePick", 0, LL_WARNING);
    } else if (output.find("ponumber=\"Order-") != std::string::npos) {
        LogMessage("Job " + newId + " NOT SENT TO VOICEPICK (PO format)", 0, LL_WARNING);
    } else if (GetLoadIdFromPayload(output, loadId)) {
        if (!listHandler->GetBrennRouteException(loadId) || job.manual.load())
            TCPIP::BrennVoicePickReply(job, *Logger);
        else
            LogMessage("Job " + newId + " NOT SENT TO VOICEPICK (Route Id exception)", 0, LL_WARNING);
    }
}

}  // namespace trv
