// Stage preparation: the feature codes, the run options and the gift-box heads.
#include <cstdint>
#include <limits>

#include "foundation/numbers.hpp"
#include "foundation/payload.hpp"
#include "formats/stage_preparation.hpp"

namespace trv {

// Returns a copy, so a code changed in the store later does not reach a preparation that has read
// its flags. Flag and text are paired by hand and can differ: "1CperP" fills OneCPerP, since a C++
// name cannot start with a digit. A new flag without a line here stays false.
TPrepareCodes TPrepareCodes::Read(const IStaticData& store, std::string_view stageOverrideCodes) {
    const auto is = [&](std::string_view code) { return store.IsFeatureCode(code); };
    TPrepareCodes c;
    c.c005 = is("005");
    c.c007 = is("007");
    c.c015 = is("015");
    c.c019 = is("019");
    c.c020 = is("020");
    c.ACCESSORYBOX = is("ACCESSORYBOX");
    c.BELKANO = is("BELKANO");
    c.Brenn = is("Brenn");
    c.BrennMasterId = is("BrennMasterId");
    c.OneCPerP = is("1CperP");
    c.Crandivel = is("Crandivel");
    c.DEWNA = is("DEWNA");
    c.Diagonal = store.IsFeatureCode("Diagonal", stageOverrideCodes);
    c.DORVANEMFG = is("DORVANEMFG");
    c.DUVEK = is("DUVEK");
    c.GORVATH = is("GORVATH");
    c.Gravimor = is("Gravimor");
    c.Hulvane = is("Hulvane");
    c.HZV = is("HZV");
    c.KETTEROW = is("KETTEROW");
    c.locus = is("locus");
    c.MARNOVI = is("MARNOVI");
    c.MORQUELL = is("MORQUELL");
    c.MPE = is("MPE");
    c.NUPRI = is("NUPRI");
    c.PARTIALLAYERS = is("PARTIALLAYERS");
    c.PF = is("PF");
    c.SPLITPOS = is("SPLITPOS");
    c.TAVRI = is("TAVRI");
    c.TEPSO = is("TEPSO");
    c.TressunCars = is("TressunCars");
    c.TUMRAK = is("TUMRAK");
    c.VOSKELTL = is("VOSKELTL");
    c.VOSKENONLTL = is("VOSKENONLTL");
    c.ZBD = is("ZBD");
    c.ZOLTUP = is("ZOLTUP");
    return c;
}

// Turns the codes into the engine's feature and pallet mode sets. It only adds members, so codes
// that are on together pile up. ThreadMask and Sequencing read these sets, so it must run before
// them.
void TStagePreparation::FeatureSet() {
    TFeatureSet& fs = FOpt.featureset;
    TPalletModeSet& pm = FOpt.palletmodes;
    if (FCodes.c007) fs.Include(ftrVantric);
    if (FCodes.HZV) {
        fs.Include(ftrHZV);
        pm.Include(pmFourCornerSupport);
    }
    if (FCodes.DUVEK) {
        fs.Include(ftrQuarters);
        fs.Include(ftrDRoK);
        pm.Include(pmLayersFirst);
        pm.Include(pmFourCornerSupport);
    }
    if (FCodes.TEPSO) {
        fs.Include(ftrYesNoLayers);
        fs.Include(ftrTepso);
        pm.Include(pmFourCornerSupport);
    }
    if (FCodes.MARNOVI) {
        fs.Include(ftrQuarters);
        fs.Include(ftrMarnovi);
        pm.Include(pmLayersFirst);
        pm.Include(pmFourCornerSupport);
    }
    if (FCodes.PARTIALLAYERS) {
        fs.Include(ftrQuarters);
        pm.Include(pmLayersFirst);
        pm.Include(pmSpecialLayers);
        pm.Include(pmFourCornerSupport);
    }
    if (FCodes.NUPRI) fs.Include(ftrNupri);
    if (FCodes.Diagonal) fs.Include(ftrDiagonallyOk);
    if (FCodes.locus) fs.Include(ftrLocus);
    if (FCodes.MPE || FCodes.DUVEK || FCodes.MARNOVI) fs.Include(ftrMPE);
    if (FCodes.Crandivel) fs.Include(ftrCrandivel);
    if (FCodes.DEWNA) fs.Include(ftrDEWNA);
    if (FCodes.TressunCars) {
        // Rounds to the nearest whole number, halves to the even one: 1.5 and 2.5 both select 2.
        // Results outside 1 to 7 add nothing.
        switch (RoundHalfEven(FLoad->uservalue1)) {
            case 1: fs.Include(ftrTressunCarsResh); break;
            case 2:
                fs.Include(ftrTressunCarsProg);
                // Changes the load itself; Sequencing reads this field later and sets
                // eachseqmustbefinished from it, unless Brenn decides.
                FLoad->usesequenceovercontainers = true;
                break;
            case 3:
            case 4:
            case 5:
            case 6:
            case 7: fs.Include(ftrTressunCarsProg); break;
            default: break;
        }
    }
    if (FCodes.Brenn && FStageIndex == 2 && !Stage2HasZones()) fs.Include(ftrWallLoading);
    // Must come last, since the flags are derived from the finished set.
    FOpt.FeatureSetToFlags();
}

// The first matching test sets the mask, so their order is the precedence: TEPSO together with HZV
// gives 3, not 15, because the yes/no layers are tested earlier. The load's own mask is kept only
// when no test matches.
void TStagePreparation::ThreadMask() {
    const TFeatureSet& fs = FOpt.featureset;
    int32_t mask = FLoad->threadmask;
    // A mask without a set bit starts no search thread: the engine would have nothing to run.
    // It is planned with the default mask, and the answer says so.
    if (mask <= 0) {
        const std::string text = "the load's threadmask " + std::to_string(mask) +
                                 " selects no search thread: planned with threadmask 1";
        Warning(text);
        FVd.warningList.push_back(text);
        mask = 1;
    }
    if (fs.Contains(ftrMarnovi)) {
        mask = 31;
    } else if (fs.Contains(ftrBazzick)) {
        mask = 15;
    } else if (FOpt.palletmodes.Contains(pmSpecialLayers)) {
        mask = 15;
    } else if (fs.Contains(ftrSelvorn)) {
        // 64 bits: a job's quantities may add up beyond 32.
        int64_t total = 0;
        // Negative quantities count as 0, so they cannot lower the total. A total of 99 gives mask
        // 2, and 100 gives 3.
        for (const auto& p : FVd.productsToLoadList) total += p->quantity > 0 ? p->quantity : 0;
        mask = total < 100 ? 2 : 3;
    } else if (fs.Contains(ftrYesNoLayers) || fs.Contains(ftrTryTwoThreads)) {
        mask = 3;
    } else if (fs.Contains(ftrHZV)) {
        mask = 15;
    }
    FOpt.threadmask = mask;
    FLoad->threadmask = mask;
}

// Settles the container selection rule and how strictly sequences are followed. It needs the
// finished feature set and the change FeatureSet may make to the load. Under OneCPerP the
// selection rule stays as the options had it.
void TStagePreparation::Sequencing() {
    const TXMLLoad& load = *FLoad;
    FOpt.onecontainerperseqno = load.sequenceiscontainertype || load.onecontainerperseqno ||
                                load.onecontainerperproduct || FStage->onecontainerperseqno;
    FOpt.boxseqiscontainerseq = false;

    if (!FCodes.OneCPerP) {
        // The first code that is on wins, and the load's own rule is used only if none is: c020
        // together with locus gives 4, not 1.
        if (FCodes.c020) {
            FOpt.containerselectionrule = 4;
        } else if (FCodes.locus) {
            FOpt.containerselectionrule = 1;
        } else if (FCodes.c007) {
            FOpt.containerselectionrule = 3;
        } else if (FCodes.AnyVoske()) {
            FOpt.containerselectionrule = 7;
        } else if (load.containerselectionrule == -1) {
            FOpt.containerselectionrule = 4;
            // Overrides the value worked out at the top, even when the load or stage asked for one
            // container per sequence number. MakeBoxes tests the same -1 and puts the pass number
            // in the box's batch.
            FOpt.onecontainerperseqno = false;
            FOpt.boxseqiscontainerseq = true;
        } else {
            // A one-byte option: the low byte of the load's value, as one-byte fields are read.
            FOpt.containerselectionrule = static_cast<uint8_t>(load.containerselectionrule);
            FOpt.boxseqiscontainerseq = load.sequenceiscontainertype;
        }
    }

    const bool resh = FOpt.featureset.Contains(ftrTressunCarsResh);
    // Brenn ignores the load's setting: sequences must be finished except in a second stage with
    // zones, which gets a look-ahead of 999 below unless the resh feature sets it to 0.
    if (FCodes.Brenn)
        FOpt.eachseqmustbefinished = !(FStageIndex == 2 && Stage2HasZones());
    else
        FOpt.eachseqmustbefinished = load.usesequenceovercontainers || resh;
    if (FOpt.eachseqmustbefinished || resh)
        FOpt.maxseqlookahead = 0;
    else if (FCodes.Brenn && FStageIndex == 2 && Stage2HasZones())
        FOpt.maxseqlookahead = 999;
    else
        FOpt.maxseqlookahead = load.sequencemaxlookahead;
}

// The normalized text is stored in the load before it is compared. Text that matches none of the
// three names gives rule 1. The Brenn and locus overrides come last because they replace whatever
// the text chose.
void TStagePreparation::GroupSplitting() {
    FLoad->groupsplitting = NormalizeGroupSplitting(FLoad->groupsplitting);
    const std::string& g = FLoad->groupsplitting;
    if (g == "tosavecontainer")
        FOpt.groupsplittingrule = 2;
    else if (g == "onlyiftoolarge")
        FOpt.groupsplittingrule = 3;
    else if (g == "never")
        FOpt.groupsplittingrule = 4;
    else
        FOpt.groupsplittingrule = 1;
    if (FCodes.Brenn && FStageIndex == 1) FOpt.groupsplittingrule = 3;
    if (FCodes.locus) FOpt.groupsplittingrule = 3;
}

// FLoad and FParams must be set before this runs. The feature codes combined with a stored value
// can only switch it on: c007 forces sequencemeanspriority even if the load says no.
void TStagePreparation::CopyOptions() {
    const TXMLLoad& load = *FLoad;
    FOpt.numstagingpositions = load.numstagingpositions;
    FOpt.treatgroupsassets = load.treatgroupsassets;
    FOpt.loadfullstacksonly = load.loadfullstacksonly;
    FOpt.sequencemeanspriority = FCodes.c007 || load.sequencemeanspriority;
    FOpt.neverexceedmaxvalue = FCodes.c005;
    FOpt.usesequencewithingroups = FParams->usesequencewithingroups;
    FOpt.groupnumberisprimarysequence = FParams->groupnumberisprimarysequence;
    FOpt.configsequenceisstrict = FParams->useonlylargestpossibleconfig || FCodes.Brenn || FCodes.Crandivel;
    FOpt.everythingmustbeloaded = FCodes.c019;
    FOpt.optimizeonvalue = load.optimizeloadedvalue;
    FOpt.selectloadonvalue = false;
}

// Under HZV it also finds the special product and a stack code for it. Without gripper data the
// options keep the settings they had. An unknown special product is no error: specialstackcodeseq
// then stays -1.
void TStagePreparation::RobotOptions() {
    // Every run gets the gripper settings: a pallet loaded by the gripper is planned with them
    // whatever the feature codes (its settings after construction pick nothing).
    const std::shared_ptr<const TXMLGripper> gripper = FStore.GripperInfo();
    if (gripper) FOpt.gripper = *gripper;
    if (!FCodes.HZV) {
        FOpt.specialproductid.clear();
        FOpt.specialvalue = 0;
        return;
    }
    FOpt.specialproductid = FLoad->userstring2;
    FOpt.specialvalue = FLoad->uservalue1;
    FOpt.specialstackcodeseq = -1;

    TRecordRef<TXMLProduct> product;
    if (FLh.extractPackage(FOpt.specialproductid, product)) {
        // The product's own stack code is the fallback; the loop replaces it with that of the
        // first config of more than one unit whose code suits the job's first container.
        std::string candidate = product->stackcode;
        if (FVd.containersToLoadList.empty()) throw EPrepareError("the job has no container to load");
        const std::string& containerId = FVd.containersToLoadList.front()->containerid;
        TRecordRef<TXMLContainer> container;
        if (!FLh.GetContainer(containerId, container) || !container)
            throw EPrepareError("Unknown container: " + containerId);
        const std::string codes = LowerCase(container->pckmatchingcode);
        const int32_t n = FLh.CountConfigs(product->productid);
        for (int32_t k = 1; k <= n; ++k) {
            TRecordRef<TXMLConfig> config;
            if (!FLh.extractConfig(product->productid, k, config) || config->numunits <= 1) continue;
            // An empty code is contained in no text.
            const std::string code = LowerCase(config->cntnrmatchingcode);
            // This is a substring test, so a config code "b" matches container codes "abc".
            if (code.empty() || codes.find(code) == std::string::npos) continue;
            candidate = config->stackcode;
            break;
        }
        TRecordRef<TXMLStackCode> stackCode;
        if (FLh.ExtractStackCode(candidate, stackCode)) FOpt.specialstackcodeseq = stackCode->seq;
    }
    // Widened before multiplying, since 3,000,000 times 1000 does not fit in 32 bits. The early
    // return above means this limit is set under HZV only.
    if (gripper) FOpt.maxoverallruntime = int64_t{gripper->maxOverallRuntime} * 1000;
}

// Adds the weight and cost of the contents to their head line, found by group index. MakeBoxes
// picks them up as overrides, so this must run before the boxes are made. A head of base weight 2
// with three units of 0.5 gets 3.5, and the next preparation starts from 2 again.
void TStagePreparation::GiftBoxes() {
    if (!FCodes.c015) return;
    auto& lines = FVd.productsToLoadList;
    // Each preparation adds the contents to the heads' saved bases again, so repeated stages and
    // rounds give the same head weight and cost.
    for (const auto& p : lines) {
        if (!p->giftbasesaved) continue;
        p->overrideweight = p->giftbaseweight;
        p->overridecost = p->giftbasecost;
    }
    const auto productOf = [&](const TXMLPtL& line, const std::string& contentId) {
        if (line.productid.empty()) {
            FLogger.LogEvent(770, "Unknown Product: " + contentId, {});
            FLogger.Log("Unknown Product: " + contentId, 0, LL_ERROR);
        }
        TRecordRef<TXMLProduct> product;
        if (!FLh.extractPackage(line.productid, product)) throw EPrepareError("Unknown Product: " + line.productid);
        return product;
    };
    for (const auto& p : lines) {
        FLogger.Log("Gift Box function enabled", 9, LL_INFO);
        TXMLPtL& content = *p;
        if (content.batch != 0 || content.quantity <= 0) continue;
        TXMLPtL* head = FVd.getPackageToLoadByGroupIndex(content.groupindex);
        if (head == nullptr) continue;
        if (!head->giftbasesaved) {
            // A head with its own override weight keeps its override cost too. With weight 0 both
            // come from the product, and an override cost given alone is replaced.
            if (head->overrideweight == 0) {
                const TRecordRef<TXMLProduct> headProduct = productOf(*head, content.productid);
                head->overrideweight = headProduct->weight;
                head->overridecost = headProduct->cost;
            }
            // Saved once, before the first addition, so the base never includes any contents.
            head->giftbasesaved = true;
            head->giftbaseweight = head->overrideweight;
            head->giftbasecost = head->overridecost;
        }
        const TRecordRef<TXMLProduct> product = productOf(content, {});
        head->overrideweight += content.quantity * product->weight;
        head->overridecost += content.quantity * product->cost;
    }
}

}  // namespace trv
