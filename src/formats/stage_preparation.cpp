// Stage preparation: the run of the steps, the stage's containers, the load checks and the walk
// over the product lines that makes the boxes.
#include "formats/stage_preparation.hpp"

#include <algorithm>
#include <exception>
#include <mutex>

#include "formats/container_use.hpp"
#include "formats/job_parser.hpp"
#include "foundation/payload.hpp"

namespace trv {

namespace {

// A flexible container grows up to its maxima; one the job leaves at "no limit" is the container's
// own size, the only bound the job gives: a crate without maxima would otherwise start 100 km long.
void BoundFlexibleSize(TXMLContainer& c) noexcept {
    if (!c.flexiDims.flexibledims) return;
    constexpr double kNoLimit = 9999999.0;
    const auto bound = [](double& max, double own) {
        if (max >= kNoLimit - 0.5) max = own;
    };
    bound(c.flexiDims.maxlength, c.depth);
    bound(c.flexiDims.maxwidth, c.width);
    bound(c.flexiDims.maxheight, c.height);
}

}  // namespace

bool FitsWithinLimits(double L, double W, double H, double A, double B, double C) noexcept {
    return std::max({L, W, H}) <= std::max({A, B, C}) &&
           std::max(std::min(L, W), H) <= std::max(std::min(A, B), C) && std::min({L, W, H}) <= std::min({A, B, C});
}

bool AllConfigsPassThrough(IListHandler& listHandler, std::string_view productId) {
    const int32_t n = listHandler.CountConfigs(productId);
    if (n <= 0) return false;
    for (int32_t k = 1; k <= n; ++k) {
        TRecordRef<TXMLConfig> config;
        // A configuration number that is not there counts as a normal configuration.
        if (!listHandler.extractConfig(productId, k, config) || !config->passthroughonly) return false;
    }
    return true;
}

bool TTRV5Parser::prepareData(TVolatileData& VolatileData, int32_t stageIndex, TCLEData& CLEData) {
    TStagePreparation preparation(*logger, *VolatileData.lh, *StaticData, VolatileData, stageIndex, CLEData);
    return preparation.Run();
}

TStagePreparation::TStagePreparation(IBufferedLogger& logger, IListHandler& lh, IStaticData& store,
                                     TVolatileData& vd, int32_t stageIndex, TCLEData& cle)
    : FLogger(logger), FLh(lh), FStore(store), FVd(vd), FStageIndex(stageIndex), FCle(cle), FOpt(cle.optInfo) {}

bool TStagePreparation::Run() {
    FLogger.Log("Preparing data...", 4, LL_INFO);
    try {
        Reset();
        FeatureSet();
        ThreadMask();
        Sequencing();
        GroupSplitting();
        CopyOptions();
        RobotOptions();
        Containers();
        AccessoryLines();
        GiftBoxes();
        LoadChecks();
        Boxes();
        RepointFixedBoxes();
    } catch (const std::exception& e) {
        FStoreLock.reset();
        FLogger.Log(std::string("Error in load: ") + e.what(), 0, LL_ERROR);
        return false;
    }
    FStoreLock.reset();
    FLogger.Log("...data ready", 4, LL_INFO);
    return FResult;
}

void TStagePreparation::Reset() {
    {
        std::lock_guard lock(FCle.Critical);
        for (TCodeList* list : {&FCle.matchingList, &FCle.combiList, &FCle.groupList, &FCle.POList,
                                &FCle.masterIdList, &FCle.stackIdList})
            list->Clear();
    }
    FCle.badLTL = false;
    if (!FVd.Solution) throw EPrepareError("the job has no load");
    FLoad = FVd.Solution.get();
    FCle.date = FLoad->date;
    if (FStageIndex < 1 || static_cast<std::size_t>(FStageIndex) > FVd.StageList.size())
        throw EPrepareError("stage " + std::to_string(FStageIndex) + " is not in the job (" +
                            std::to_string(FVd.StageList.size()) + " stages)");
    FStage = FVd.StageList[static_cast<std::size_t>(FStageIndex - 1)].get();
    FCodes = TPrepareCodes::Read(FStore, FStage->overridefeaturescode);
    FParams = FLh.Parameters();
    if (!FParams) FParams = std::make_shared<const TXMLParameters>();
    FOpt.featureset.Clear();
}

bool TStagePreparation::Stage2HasZones() {
    if (!FStage2HasZones) FStage2HasZones = FVd.Stage2ContainerHasZones();
    return *FStage2HasZones;
}

const TXMLSettings& TStagePreparation::Settings() const {
    static const TXMLSettings kDefaultSettings;
    return FSettings ? *FSettings : kDefaultSettings;
}

TRecordRef<TXMLBrennCustomer> TStagePreparation::Customer(const TXMLPtL& line) {
    TRecordRef<TXMLBrennCustomer> customer;
    FLh.GetBrennCustomer(line.puserstring1, customer);
    return customer;
}

void TStagePreparation::AddMatchingCode(std::string_view code, TByteSet& set, bool containerCode) {
    std::lock_guard lock(FCle.Critical);
    TCodeList& list = FCle.matchingList;
    const int before = list.Count();
    const int ix = list.IndexOfOrAdd(code);
    if (ix < 0) return;  // an empty piece names no code
    set.Include(ix + 1);  // beyond bit 255 nothing is set
    if (list.Count() == before || before < 2) return;
    if (containerCode)
        FLogger.Log("new pmatching code [" + std::string(code) + "], index " + std::to_string(ix), 4, LL_INFO);
    for (int k = 0; k < list.Count(); ++k) FLogger.Log(std::to_string(k) + "=[" + list[k] + "]", 4, LL_INFO);
}

void TStagePreparation::AddMatchingCodes(std::string_view text, TByteSet& set, bool containerCode) {
    std::size_t from = 0;
    while (true) {
        const std::size_t tilde = text.find('~', from);
        AddMatchingCode(TrimView(text.substr(from, tilde == std::string_view::npos ? std::string_view::npos : tilde - from)),
                        set, containerCode);
        if (tilde == std::string_view::npos) break;
        from = tilde + 1;
    }
}

void TStagePreparation::Containers() {
    FCle.preparedContainers = std::make_unique<std::vector<std::unique_ptr<TXMLContainer>>>();
    FCle.cleContainers = FCle.preparedContainers.get();
    auto& containers = *FCle.cleContainers;
    FLh.extractContainerSettings({}, FSettings);

    const auto& lines = FVd.containersToLoadList;
    const bool idsAsCodes = lines.size() <= 50;
    containers.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const TXMLCtL& line = *lines[i];
        TXMLContainer& c = *containers.emplace_back(std::make_unique<TXMLContainer>());
        if (line.stage != FStageIndex) continue;
        // A line that offers no container, or a container that can hold nothing, is refused with
        // its reason: the job would otherwise load nothing and never say why.
        TRecordRef<TXMLContainer> master;
        const bool known = FLh.GetContainer(line.containerid, master) && master;
        if (const std::string why = UnusableContainerLine(line, i + 1, known ? master.get() : nullptr);
            !why.empty()) {
            RefuseContainerLine(why);
            continue;
        }
        if (known) {
            c.Assign(*master);
        } else {
            FLogger.LogEvent(771, "Unknown container: " + line.containerid, {});
            FLogger.Log("Unknown container: " + line.containerid, 0, LL_ERROR);
        }
        if (FCodes.Brenn && FStageIndex == 2 && (c.depth < 2 || c.width < 2)) continue;

        // The first id found wins; a lookup that fails still hands back the first stored set.
        if (!FLh.extractContainerSettings(FStage->overridesettings, FSettings) &&
            !FLh.extractContainerSettings(FLoad->overridesettings, FSettings))
            FLh.extractContainerSettings(c.settingsid, FSettings);
        if (FLoad->containerselectionrule == -1) {
            FOpt.sequencemixok = false;
            c.sequence = static_cast<int32_t>(i) + 1;
        } else {
            c.sequence = line.sequence;
            FOpt.sequencemixok = Settings().sequencemixok;
        }
        FOpt.checkfeasibilityonly = Settings().checkfeasibilityonly;

        FLargestVolume = std::max(FLargestVolume, c.depth * c.width * c.height);
        FSmallestMaxWeight = std::min(FSmallestMaxWeight, c.maxweight);
        c.typeindex = ContainerTypeCode(c.containertype);
        c.numavailable = line.containernum;
        if (line.overrideheight > 1e-4) c.height = std::min(c.height, line.overrideheight);
        c.highestplacecoordinate = c.height;
        BoundFlexibleSize(c);

        c.pmatching.Clear();
        if (c.pckmatchingcode.empty() || !c.treatblankasmatchingcode) c.pmatching.Include(0);
        if (idsAsCodes) {
            std::lock_guard lock(FCle.Critical);
            const int ix = FCle.matchingList.IndexOfOrAdd(LowerCase(line.containerid));
            if (ix >= 0) c.pmatching.Include(ix + 1);
        }
        const bool accessory = FCodes.ACCESSORYBOX && !line.accessorybox.empty();
        if ((FLh.CountLoadSpaces(line.containerid) == 0 && !c.pckmatchingcode.empty()) || accessory) {
            std::string text = LowerCase(c.pckmatchingcode);
            if (accessory) {
                text += "~" + line.accessorybox;
                FAccessories.insert(line.accessorybox);
            }
            AddMatchingCodes(text, c.pmatching, true);
        }
        if (!(FCodes.KETTEROW && c.weightperlength >= 1e-4)) c.weightperlength = 9999999;
        if (line.shippingcost > 1e-4) c.shippingcost = line.shippingcost;
    }
}

void TStagePreparation::RefuseContainerLine(const std::string& text) {
    Warning(text);
    // Once in the answer, though every stage and round prepares the containers again.
    if (std::find(FVd.warningList.begin(), FVd.warningList.end(), text) == FVd.warningList.end())
        FVd.warningList.push_back(text);
}

void TStagePreparation::AccessoryLines() {
    if (!FCodes.ACCESSORYBOX || FAccessories.empty()) return;
    std::unique_lock lock(FVd.PtLLock);
    for (const std::string& id : FAccessories) {
        auto line = std::make_unique<TXMLPtL>();
        line->productid = id;
        line->cntnrmatchingcode = id;
        line->batch = 1;
        line->quantity = 1;
        FVd.productsToLoadList.push_back(std::move(line));
    }
}

void TStagePreparation::LoadChecks() {
    FPasses = FLoad->containerselectionrule == -1 ? static_cast<int32_t>(FCle.cleContainers->size()) : 1;

    if (FCodes.VOSKENONLTL) {
        // The two totals come back crossed (see calcLoadVolumeAndWeight); read by their names.
        double volume = 0;
        double weight = 0;
        FVd.calcLoadVolumeAndWeight(volume, weight);
        bool ltl = !(FParams->userfloat2 > volume && FParams->userfloat1 > weight);
        for (std::size_t i = 0; !ltl && i < FVd.productsToLoadList.size(); ++i) {
            const TXMLPtL& p = *FVd.productsToLoadList[i];
            if (p.quantity <= 0) continue;
            TRecordRef<TXMLConfig> smallest;
            TRecordRef<TXMLProduct> product;
            ltl = (FLh.extractSmallestPalletizedConfig(p.productid, smallest) && smallest->numunits <= p.quantity) ||
                  (FLh.extractPackage(p.productid, product) && product->maxnumpercontainer > 0 &&
                   product->maxnumpercontainer <= p.quantity);
        }
        if (ltl) {
            FLoad->userstring2 = "Using LTL for non-LTL Load";
            FCle.badLTL = true;
        }
    }
    FLtlMode = FCodes.VOSKELTL;
    if (FCodes.MORQUELL) {
        double volume = 0;
        double weight = 0;
        FVd.calcLoadVolumeAndWeight(volume, weight);
        FHeavyLoad = weight >= (FLoad->uservalue2 >= 0.001 ? FLoad->uservalue2 : 5);
    }
    if (FCodes.PF) FStoreLock.emplace(FStore);
}

void TStagePreparation::Boxes() {
    auto& lines = FVd.productsToLoadList;
    for (const auto& [key, fb] : FVd.fixedBoxList)
        if (!fb->savedindex) fb->savedindex = fb->index;

    for (int32_t p = 1; p <= FPasses; ++p) {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            TXMLPtL& line = *lines[i];
            if (line.productid.empty() || line.refused) continue;
            TRecordRef<TXMLProduct> product;
            if (!FLh.extractPackage(line.productid, product)) continue;

            // A negative amount counts as none; said once per line.
            int64_t quantity = line.quantity;
            int64_t maxQuantity = line.maxquantity;
            if (quantity < 0 || maxQuantity < 0) {
                if (p == 1)
                    Warning("Product-to-load line " + std::to_string(i + 1) + " (autoid " +
                            std::to_string(line.autoid) + ", product " + line.productid + "): negative quantity " +
                            std::to_string(line.quantity) + " or maxquantity " + std::to_string(line.maxquantity) +
                            " counts as 0");
                quantity = std::max<int64_t>(quantity, 0);
                maxQuantity = std::max<int64_t>(maxQuantity, 0);
            }
            const bool selected = FLtlMode || ((quantity != 0 || maxQuantity != 0) && !product->passthroughonly &&
                                               !AllConfigsPassThrough(FLh, product->productid) && line.batch != 0);
            if (!selected) continue;
            MakeBoxes(line, static_cast<int32_t>(i), *product, p, quantity, maxQuantity);
            ++FBoxLines;
        }
    }
}

void TStagePreparation::RepointFixedBoxes() {
    // Every fixed box is re-pointed once, from the autoid it was read with, so a box moved to
    // position k is never taken again by a line whose autoid is k.
    const auto& lines = FVd.productsToLoadList;
    for (const auto& [key, fb] : FVd.fixedBoxList) {
        // A negative index names no line: it is what a box without one reads as, and what JSON
        // lines without an autoid share.
        const auto found = *fb->savedindex >= 0 ? FAutoIdPosition.find(*fb->savedindex) : FAutoIdPosition.end();
        // A fixed box whose line is not loaded in this stage points at no line: its raw autoid
        // could be another line's position.
        fb->index = found != FAutoIdPosition.end() ? found->second : -1;
        if (fb->index >= 0) continue;
        // Lines without an autoid of their own take the document's automatic numbers (XML) or
        // share one (JSON), which no fixed box can name: the box then belongs to the first line of
        // its product made a box, whichever autoid that line has.
        int32_t first = -1;
        for (const int32_t position : FBoxPositions) {
            if (position < 0 || static_cast<std::size_t>(position) >= lines.size()) continue;
            if (lines[static_cast<std::size_t>(position)]->productid != fb->productid) continue;
            if (first < 0 || position < first) first = position;
        }
        fb->index = first;
    }
}

}  // namespace trv
