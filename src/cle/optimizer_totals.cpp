// The engine driver's result reading, second half: loaded containers locked from an earlier run,
// "Prepackaged" containers of products that travel in their own packing, the stage's totals and
// the Brenn customer annotations of the lines.
#include <algorithm>
#include <stdexcept>

#include "cle/optimizer.hpp"
#include "cle/optimizer_result_run.hpp"
#include "model/opt_info.hpp"

namespace trv {

// Containers locked from an earlier run are not planned again, so their volume, weight and units
// are added to the running sums here. This has to happen before WriteStageTotals, which copies
// those sums into the stage record.
void TOptimizer::AddLockedContainers(TResultRun& run) {
    for (const auto& lc : VolatileData->loadedContainersList) {
        if (!lc->locked || lc->stage != run.stageIndex) continue;
        run.acc.totalvolume += lc->loadedvolume;
        run.acc.totalweight += lc->loadedweight;
        // The addition is done in 64 bits, so it cannot wrap before the result is narrowed again.
        run.acc.loadedunits = TResultRun::Saturated(int64_t(run.acc.loadedunits) + lc->numunits);
        const int32_t ix = VolatileData->getContainerToLoadIndex(lc->containerid);
        // A negative index means that no line asks for this container. Its load still counts in
        // the sums above, but no line's containernum changes.
        if (ix >= 0) {
            TXMLCtL& line = *VolatileData->containersToLoadList[static_cast<std::size_t>(ix)];
            line.containernum = TResultRun::Saturated(int64_t(line.containernum) + lc->frequency);
        }
    }
}

// Splits what is still unloaded of each qualifying line into containers of one block each. Every
// pass takes the configuration the master data returns for the remaining quantity, until nothing
// remains or no configuration fits. A rest that fits none stays visible as numloaded below
// quantity.
void TOptimizer::MakePrepackagedContainers(TResultRun& run) {
    TRecordRef<TXMLContainer> master;
    {
        TFacadeLock lock(MasterData());
        // A failed lookup clears the reference, so the null test further down is enough to tell
        // whether there are sizes to measure against.
        if (!MasterData().GetContainer("Prepackaged", master)) master.reset();
    }
    bool warned = false;

    for (const auto& linePtr : VolatileData->productsToLoadList) {
        TXMLPtL& line = *linePtr;
        // The remainder is measured against the saved quantity. The reset comes before the first
        // skip, so it also reaches lines that get no container here.
        line.quantity = line.savedquantity;
        if (line.numloaded >= line.quantity) continue;
        TRecordRef<TXMLProduct> product;
        if (!MasterData().extractPackage(line.productid, product) || !product) continue;
        const std::string packing = LowerCase(product->attribute4);
        // Either marker may stand anywhere in attribute4 and in any letter case, since the text
        // was lowered first.
        if (packing.find("ppp") == std::string::npos && packing.find("ooo") == std::string::npos) continue;

        int32_t remaining = line.quantity - line.numloaded;
        TRecordRef<TXMLConfig> K;
        while (remaining > 0 &&
               MasterData().GetLargestConfigForQuantity(product->productid, remaining, !product->loadableinownbox, K) &&
               K) {
            // A configuration of no units, or a bundle of none, takes nothing: the loop would not end.
            if (K->numunits <= 0) break;
            // Integer division keeps the take within the remainder. With 50 units left, 12 per
            // configuration and a bundle of 3, n is min(3, 4) = 3, which takes 36 and leaves 14.
            // If the same configuration comes back, n is min(3, 1) = 1 and 2 units are left.
            const int32_t n =
                std::min(MasterData().GetProductBundle(product->productid, *K), remaining / K->numunits);
            if (n <= 0) break;
            const int32_t units = K->numunits * n;
            remaining -= units;
            // Must move in step with remaining. WriteStageTotals later reads numloaded and
            // annotates just the lines where it is still 0.
            line.numloaded += units;

            auto lc = std::make_unique<TXMLLoadedContainer>();
            lc->loadid = run.load.loadid;
            lc->stage = run.stageIndex;
            // Continues the run's numbering. The block below carries the same number in
            // containerseqno, which ties it to this container.
            lc->seqno = ++run.seqno;
            lc->containerid = "Prepackaged";
            lc->numblocks = 1;

            auto B = std::make_unique<TXMLBlock>();
            B->loadid = run.load.loadid;
            B->stage = run.stageIndex;
            B->orderid = line.ponumber;
            B->containerseqno = lc->seqno;
            B->block = 1;
            B->autoid = line.autoid;
            B->productid = product->productid;
            B->configindex = K->configindex;
            B->zoneindex = 1;
            B->orientationindex = 1;
            B->rotation = 1;
            B->numdeep = 1;
            B->numwide = 1;
            B->numhigh = n;
            B->depthcoord = B->widthcoord = B->heightcoord = B->lowestheightcrdleft = 0;
            B->layer = 1;
            B->unitlength = K->length;
            B->unitwidth = K->width;
            B->unitheight = K->height;
            B->quantity = units;
            B->lengthspread = B->widthspread = 0;
            // The n units stand in a row along one axis.
            B->length = K->length;
            B->width = K->width;
            B->height = K->height;
            // The row grows along the smallest side of the unit. A unit of 40 x 30 x 20 with n = 3
            // becomes 40 x 30 x 60, and one of 30 x 40 x 50 becomes 90 x 40 x 50. On a tie between
            // width and height, height grows.
            if (K->length > K->width) {
                if (K->width < K->height)
                    B->width = n * K->width;
                else
                    B->height = n * K->height;
            } else if (K->length <= K->height) {
                B->length = n * K->length;
            } else {
                B->height = n * K->height;
            }

            lc->numunits = units;
            lc->numproducts = 1;
            lc->frequency = 1;
            lc->maxlength = lc->overalllength = B->length;
            lc->maxwidth = lc->overallwidth = B->width;
            lc->maxheight = lc->overallheight = B->height;
            // The block's sides already include the n units, so volume needs no factor, while the
            // weight of one configuration is multiplied by n.
            lc->loadedvolume = B->length * B->width * B->height;
            lc->loadedweight = n * K->weight;
            lc->loadeditems = n;
            if (master) {
                const TXMLContainer& M = *master;
                lc->volumeutilization = SafeDiv(lc->loadedvolume, M.depth * M.width * M.height, 0) * 100;
                lc->weightutilization = SafeDiv(lc->loadedweight, M.maxweight, 0) * 100;
                lc->totalweight = lc->loadedweight + M.tareweight;
            } else {
                // Without its master record the container has no size to measure against.
                if (!warned) Logger->Log("Container Prepackaged is not in the master data", 0, LL_WARNING);
                warned = true;
                lc->totalweight = lc->loadedweight;
            }
            if (run.load.userstring1 == "LTL") lc->warningcode = "LTL";
            // Both pointers are empty after these moves, so anything read from the block or the
            // container has to come earlier.
            VolatileData->loadedPackagesList.push_back(std::move(B));
            VolatileData->loadedContainersList.push_back(std::move(lc));
        }
    }
}

// Stage numbers start at 1 and the list at 0. A number outside the list, or an empty slot, throws
// before anything is written.
void TOptimizer::WriteStageTotals(TResultRun& run, std::vector<std::unique_ptr<TXMLStage>>& stageList) {
    if (run.stageIndex < 1 || static_cast<std::size_t>(run.stageIndex) > stageList.size() ||
        !stageList[static_cast<std::size_t>(run.stageIndex - 1)])
        throw std::out_of_range("the job has no stage " + std::to_string(run.stageIndex));
    TXMLStage& stage = *stageList[static_cast<std::size_t>(run.stageIndex - 1)];
    stage.loadid = run.load.loadid;
    stage.runtime = TResultRun::Saturated(TXMLOptInfo::TickCountMs() - RunTime);
    stage.totalvolume = run.acc.totalvolume;
    stage.totalweight = run.acc.totalweight;
    stage.loadedunits = run.acc.loadedunits;
    stage.totalunits = 0;

    run.step = "11";
    int64_t total = 0;
    for (const auto& line : VolatileData->productsToLoadList) {
        // A count below 0 never lowers the total (a source that let one through).
        if (line->stage == run.stageIndex) total += std::max(line->savedquantity, 0);
        // Not limited to the current stage, unlike the sum above: a line of any stage with nothing
        // loaded is annotated.
        if (line->numloaded == 0 && FCodes.Brenn) {
            TRecordRef<TXMLProduct> product;
            if (MasterData().extractPackage(line->productid, product) && product)
                AnnotateBrennLine(*line, *product, run);
        }
    }
    stage.totalunits = TResultRun::Saturated(total);
}

// Follows a chain of lookups: puserstring1 finds the customer, the customer's plant and the
// product id find the plant record, and its warehouse goes into puserstring5.
void TOptimizer::AnnotateBrennLine(TXMLPtL& line, const TXMLProduct& product, const TResultRun& run) {
    line.puserstring6 = product.description;
    // Cleared before the lookups, so that an early return leaves a blank and not the warehouse of
    // a previous call.
    line.puserstring5.clear();
    // Gaps in the data are logged just for dispatched loads in stage 1. Otherwise the blank
    // puserstring5 is the sole sign.
    const bool report = run.load.dispatch && run.stageIndex == 1;
    TRecordRef<TXMLBrennCustomer> customer;
    if (!MasterData().GetBrennCustomer(line.puserstring1, customer) || !customer) {
        if (report)
            Logger->Log("ERROR: customer not found in local data: [" + line.puserstring1 + "]", 0, LL_ERROR);
        return;
    }
    TRecordRef<TXMLBrennPlant> plant;
    if (!MasterData().GetPlant(line.productid, customer->plant, plant) || !plant) {
        if (report)
            Logger->Log("ERROR: plant not found in customer: [" + line.puserstring1 + "/" + customer->plant + "]", 0,
                        LL_ERROR);
        return;
    }
    if (!plant->warehouse.empty()) {
        line.puserstring5 = plant->warehouse;
    } else if (report) {
        Logger->Log("ERROR: customer plant warehouse is blank in product: [" + line.productid + "/" +
                        line.puserstring1 + "/" + customer->plant + "]",
                    0, LL_ERROR);
    }
}

}  // namespace trv
