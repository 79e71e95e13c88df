// Stage preparation: one product-to-load line into one or more engine boxes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <string>
#include <string_view>

#include "foundation/format.hpp"
#include "foundation/numbers.hpp"
#include "foundation/prod_type.hpp"
#include "formats/job_parser.hpp"
#include "formats/json_parser.hpp"
#include "formats/stage_preparation.hpp"
#include "packing/box_info.hpp"
#include "packing/config_info.hpp"

namespace trv {

namespace {

uint8_t TopTypeCode(std::string_view text) noexcept {
    if (text == "Tapered") return 1;
    if (text == "Perimeter") return 2;
    if (text == "LengthBars") return 3;
    if (text == "WidthBars") return 4;
    if (text == "Corners") return 5;
    return 0;  // "Full" and anything else
}

bool PositiveFinite(double v) noexcept { return std::isfinite(v) && v > 0; }

// Clamps instead of wrapping: 3,000,000,000 becomes 2,147,483,647, where a bare cast would give a
// negative quantity.
int32_t Saturated32(int64_t v) noexcept {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

}  // namespace

// Builds one box from the line and its product and hands it to AddBoxes, which stores it whole or
// in pieces. The order of steps counts: SetSizes comes first because the top, the orientations and
// the loose volume are worked out from the final sizes. i is the line's position, p the pass
// number.
void TStagePreparation::MakeBoxes(TXMLPtL& line, int32_t i, const TXMLProduct& product, int32_t p,
                                  int64_t quantity, int64_t maxQuantity) {
    auto box = std::make_unique<TCLEBox>(product, line);
    // A unit without a size or weight above zero cannot be planned: its line is refused and
    // listed with the reason, and the stage's other lines are planned.
    if (const std::string_view bad = SetSizes(*box, product, line); !bad.empty()) {
        Warning("Product-to-load line autoid " + std::to_string(line.autoid) + " (product " + product.productid +
                ") refused: bad_" + std::string(bad));
        // Refuse changes the line, so it runs under PtLLock. The return comes before any key is
        // added to the lists, so a refused line leaves no stack, master or order entry.
        std::unique_lock lock(FVd.PtLLock);
        line.Refuse(bad);
        return;
    }
    // From here the box carries the line's position instead of its autoid: autoid 900 at position
    // 4 gives a box with 4, and with fixed boxes in the job the map takes 900 to 4.
    box->ptl.autoid = i;
    if (!FVd.fixedBoxList.empty()) {
        FAutoIdPosition.emplace(line.autoid, i);  // the first line keeps it
        FBoxPositions.push_back(i);
    }

    // The product id is the key unless a feature code picks another field and that field is
    // filled. Trimming and lower case make " AB1" and "ab1" share one index.
    std::string stackKey;
    if ((FCodes.BELKANO || FCodes.MARNOVI) && !product.attribute1.empty())
        stackKey = product.attribute1;
    else if (FCodes.TUMRAK && !product.stackcode.empty())
        stackKey = product.stackcode;
    else
        stackKey = product.productid;
    stackKey = LowerCase(TrimView(stackKey));
    box->stackix = FCle.stackIdList.IndexOfOrAdd(stackKey);
    box->masteridix = FCle.masterIdList.IndexOfOrAdd(LowerCase(TrimView(MasterKey(line, product, stackKey))));
    box->PO = OrderKeyIndex(line);

    if (FCodes.AnyVoske() && FLh.ProductHasDoorwayConfig(product.productid)) {
        TRecordRef<TXMLConfig> doorway;
        if (FLh.extractDoorwayConfig(product.productid, doorway))
            box->bundlequantity = FLh.GetProductBundle(product.productid, *doorway);
    }

    box->numconfigs = product.useconfigs || FCodes.Brenn
                          ? FLh.CountConfigs(FCodes.BrennMasterId ? product.masterid : product.productid)
                          : 0;
    TRecordRef<TXMLStackCode> stackCode;
    // A box with configs gets no stack code of its own, except under HZV, where the lookup is
    // still made; -1 stands for none.
    if (box->numconfigs > 0 && !FCodes.HZV) {
        box->stackcodeix = -1;
    } else if (FLh.ExtractStackCode(product.stackcode, stackCode)) {
        box->stackcodeix = stackCode->seq;
    } else {
        box->stackcodeix = -1;
        if (FCodes.c007) box->bundlequantity = 1;
    }

    // A stored combine code gives its seq. Failing that, and only if the settings combine same
    // codes, the list index plus one is used, since 0 stands for no combine code.
    TRecordRef<TXMLCombiCode> combiCode;
    if (FLh.ExtractCombiCode(product.combinecode, combiCode))
        box->combicode = combiCode->seq;
    else if (Settings().combinesamecodeonly && !product.combinecode.empty())
        box->combicode = FCle.combiList.IndexOfOrAdd(product.combinecode) + 1;
    else
        box->combicode = 0;
    if (FHeavyLoad && box->combicode == 2) box->combicode = 3;

    box->ptl.quantity = BoxQuantity(product, quantity, maxQuantity);
    // The pass number is set first; the product's default fills in only where the batch is still
    // 0, and a default of -1 means the product has none.
    if (FLoad->containerselectionrule == -1) box->ptl.batch = p;
    if (box->ptl.batch == 0 && product.defaultbatch != -1) box->ptl.batch = product.defaultbatch;
    if (box->ptl.groupindex == 0 && product.defaultgroup != -1) box->ptl.groupindex = product.defaultgroup;
    if (line.overridecost > 0) box->cost = line.overridecost;

    if (FLtlMode) {
        box->loadableinownbox = false;
        box->numownboxes = 1;
    } else {
        box->numownboxes =
            box->loadableinownbox ? FLh.TotalContainersNeeded(product.productid, box->ptl.quantity) : 1;
    }
    box->boxtype = StrToProdType(product.type);
    // Nothing is required but at least one unit may be loaded: quantity 0 with a maximum of 5
    // makes an optional box.
    box->optional = quantity == 0 && maxQuantity >= 1;
    SetMatching(*box, product, line);

    if (FCodes.c007 && !product.configunitisperc && product.foundationheight > 0.1) {
        // Stored records are read-only: the changed product replaces it in the job's view (the
        // job's facade), never in the shared store, so no other job plans with the change.
        auto changed = std::make_unique<TXMLProduct>(product);
        changed->configunitisperc = true;
        TFacadeLock lock(FLh);
        FLh.addProduct(std::move(changed));
    }

    if (FCodes.AnyVoske()) box->maxnumpercontainer = 0;
    box->samefootprintifsamestack = FCodes.HZV && product.numitems <= 1 &&
                                    (product.attribute3 == "straight" || product.attribute4 == "straight");
    SetTop(*box, product);
    box->userboolean1 = FCodes.DUVEK && product.userboolean1;
    if (!FCodes.HZV && !FCodes.Gravimor) box->numitems = 1;
    SetOrientations(*box, product, line);

    // The volume is taken before the sizes are overwritten with 0.01. SetTop and SetOrientations
    // must read the real sizes, so this block has to stay after them.
    if (box->boxtype == ptLiquid || box->boxtype == ptBulk) {
        box->specialvolume = box->length * box->width * box->height;
        box->length = 0.01;
        box->width = 0.01;
        box->height = 0.01;
    }
    AddBoxes(std::move(box), product);
}

// Returns the text that the caller trims, lowercases and turns into masteridix, so lines with
// equal keys share an index. It also changes the run options: a customer with combineorders "1" or
// "2" turns sequencemixok on, and nothing here turns it off.
std::string TStagePreparation::MasterKey(const TXMLPtL& line, const TXMLProduct& product,
                                         const std::string& stackKey) {
    if (product.masterid.empty()) return stackKey;
    const std::string batch = std::to_string(line.batch);
    const std::string group = std::to_string(line.groupindex);
    // Master "M", batch 2 and group 5 give "M-2-5". With group 0 the customer decides: combine "2"
    // gives "M-2-2", combine "1" ends in puserstring1, and otherwise the order number is appended,
    // so different orders stay apart.
    if (FCodes.BrennMasterId && FStageIndex == 1) {
        const std::string& m = product.masterid;
        if (line.groupindex > 0) return m + "-" + batch + "-" + group;
        const TRecordRef<TXMLBrennCustomer> customer = Customer(line);
        if (!customer) return m + "-" + batch + "-" + group;
        const std::string& combine = customer->combineorders;
        FOpt.sequencemixok = FOpt.sequencemixok || combine == "1" || combine == "2";
        if (combine == "2") return m + "-" + batch + "-2";
        if (combine == "1") return m + "-" + batch + "-" + line.puserstring1;
        return m + "-" + batch + "-" + group + "-" + line.ponumber;
    }
    if (FCodes.DORVANEMFG || FCodes.TAVRI) return product.productid;
    if (FCodes.Brenn) {
        const TRecordRef<TXMLBrennCustomer> customer = Customer(line);
        if (!customer) return stackKey;
        const std::string& combine = customer->combineorders;
        FOpt.sequencemixok = FOpt.sequencemixok || combine == "1" || combine == "2";
        if (combine == "2") return product.productid + "-" + batch + "-2";
        if (combine == "1") return product.productid + "-" + batch + "-" + line.puserstring1;
        return stackKey;
    }
    return product.productid + std::to_string(FBoxLines);
}

// Chooses the text that ties a box to an order and returns its index in POList, adding it when
// new; -1 means no order key. The first matching branch wins, so SPLITPOS and the setting count
// only when no code tested before them is on.
int32_t TStagePreparation::OrderKeyIndex(const TXMLPtL& line) {
    std::string key;
    if (FCodes.Brenn) {
        if (FStageIndex == 2 && Stage2HasZones()) return -1;
        const TRecordRef<TXMLBrennCustomer> customer = Customer(line);
        // Tested first, so it beats combineorders: order "A7" and product "X" give "A7X". A
        // missing customer falls through to the order number.
        if (customer && customer->singleskuperpallet == "Y")
            key = line.ponumber + line.productid;
        else if (customer && customer->combineorders == "2")
            key = "COMBINEALL";
        else if (customer && customer->combineorders == "1")
            key = line.puserstring1;
        else
            key = line.ponumber;
    } else if (FCodes.ZOLTUP) {
        key = line.puserstring1 + "-" + line.puserstring2 + "-" + line.puserstring3 + "-" + line.puserstring4 + "-" +
              line.puserstring5 + "-" + line.puserstring6;
    } else if (FCodes.MORQUELL) {
        key = LowerCase(line.puserstring1) == "donotcombine" ? std::to_string(line.groupindex) : "whatever";
    } else if (FCodes.SPLITPOS || Settings().maxnumpospercontainer > 0) {
        key = LowerCase(TrimView(line.ponumber));
    } else {
        return -1;
    }
    return FCle.POList.IndexOfOrAdd(key);
}

// Applies the line's overrides, then the locus reduction, then the product's compression, and
// tests the result. A line length of 50 with 10 percent compression gives 45, or 40.5 when locus
// is on too. The returned view points to a string literal, so it stays valid after the call.
std::string_view TStagePreparation::SetSizes(TCLEBox& box, const TXMLProduct& product, const TXMLPtL& line) {
    if (line.overridelength > 1e-4) box.length = line.overridelength;
    if (line.overridewidth > 1e-4) box.width = line.overridewidth;
    if (line.overrideheight > 1e-4) box.height = line.overrideheight;
    if (line.overrideweight > 1e-4) box.weight = line.overrideweight;
    if (FCodes.locus) box.length = box.length * 90 / 100;
    if (product.compressionlength != 0) box.length = (100 - product.compressionlength) * box.length / 100;
    if (product.compressionwidth != 0) box.width = (100 - product.compressionwidth) * box.width / 100;
    if (product.compressionheight != 0) box.height = (100 - product.compressionheight) * box.height / 100;
    // A value that is not finite is as unusable as one that is not positive.
    std::string_view bad;
    if (!PositiveFinite(box.length))
        bad = "length";
    else if (!PositiveFinite(box.width))
        bad = "width";
    else if (!PositiveFinite(box.height))
        bad = "height";
    else if (!PositiveFinite(box.weight))
        bad = "weight";
    else if (!std::isfinite(box.volume))
        // Sizes each finite whose product is not: the largest one is the one to mend.
        bad = box.length >= box.width && box.length >= box.height ? "length"
              : box.width >= box.height                           ? "width"
                                                                  : "height";
    if (bad.empty()) return bad;
    Warning("Product " + product.productid + " has invalid dimensions or weight");
    Warning("L=" + FormatF(box.length) + " W=" + FormatF(box.width) + " H=" + FormatF(box.height) +
            " Wt=" + FormatF(box.weight));
    if (!std::isfinite(box.volume)) Warning("V=" + FormatF(box.volume));
    return bad;
}

// maxQuantity counts only without a Voske code: 3 of at most 10 gives 7, 10 of 10 gives 10, and 0
// of 5 gives 5. With percent configs the 7 becomes 700.
int32_t TStagePreparation::BoxQuantity(const TXMLProduct& product, int64_t quantity, int64_t maxQuantity) {
    // 64 bits, saturated into the line's 32: a percentage of a large quantity must not wrap.
    if (!FCodes.AnyVoske()) {
        int64_t q = quantity < maxQuantity ? maxQuantity - quantity : quantity;
        if (product.configunitisperc) q *= 100;
        return Saturated32(q);
    }
    if (FLtlMode) return Saturated32(quantity);
    if (FLh.ProductHasPassThroughConfig(product.productid) &&
        LowerCase(product.attribute4).find("ppp") != std::string::npos) {
        // Takes out full configs and keeps the rest: 130 units with a config of 48 leave 34, which
        // is looked up again. The numunits test keeps the modulo from dividing by zero.
        int32_t n = Saturated32(quantity);
        TRecordRef<TXMLConfig> config;
        while (FLh.GetLargestConfigForQuantity(product.productid, n, true, config) && config->numunits > 0)
            n %= config->numunits;
        return n;
    }
    return Saturated32(quantity);
}

// Fills cmatching from the first source that yields text: the line or the locus size rule, then
// the product's own code. With no text at all, element 0 is included to mark that.
void TStagePreparation::SetMatching(TCLEBox& box, const TXMLProduct& product, const TXMLPtL& line) {
    std::string text;
    if (FCodes.ZBD) {
        text = LowerCase(line.puserstring1);
    } else if (FCodes.locus) {
        // The product's own sizes decide, not the box's.
        const std::string& code = product.cntnrmatchingcode;
        // One character assigned as such: GCC 12 warns falsely (-Wrestrict) on assigning "L".
        if (code == "T" && !FitsWithinLimits(product.length, product.width, product.height, 19, 14, 12))
            text.assign(1, 'L');
        else if ((code == "B" || code == "C") &&
                 !FitsWithinLimits(product.length, product.width, product.height, 15, 24, 16.5))
            text.assign(1, 'L');
    } else {
        text = LowerCase(line.cntnrmatchingcode);
    }
    if (text.empty()) text = LowerCase(product.cntnrmatchingcode);
    box.cmatching.Clear();
    if (text.empty())
        box.cmatching.Include(0);
    else
        AddMatchingCodes(text, box.cmatching, false);
}

// Settles the type code by comparing the top with the final base. A base of 48 by 40 with a top of
// 44 by 40 becomes code 1 even if the product names another type, while a top size of -1 keeps the
// named code. Code 0 first gets a top equal to the base, so it stays 0.
void TStagePreparation::SetTop(TCLEBox& box, const TXMLProduct& product) {
    uint8_t code = TopTypeCode(product.toptype);
    if (code == 0) {
        box.toplength = box.length;
        box.topwidth = box.width;
    }
    if ((box.toplength < box.length || box.topwidth < box.width) && box.toplength > -1 && box.topwidth > -1) code = 1;
    box.toptypecode = code;
    // The negated comparison also catches NaN, which becomes 1.0 like zero and negative
    // thicknesses.
    if (!(product.toplengthedgethickness > 0)) box.toplengthedgethickness = 1.0;
    if (!(product.topwidthedgethickness > 0)) box.topwidthedgethickness = 1.0;
}

// Builds the orientation list first from the product, if it has no configs, then from the line,
// whose set replaces the product's unless it is empty. It reads boxtype and the final sizes, so
// both must be set earlier.
void TStagePreparation::SetOrientations(TCLEBox& box, const TXMLProduct& product, const TXMLPtL& line) {
    if (!product.useconfigs) {
        box.orientations.reset();
        const int32_t n = FLh.CountOrientations(product.productid);
        if (n > 0) {
            // Held for this block only, so it is released before the lock further down is taken.
            // The box keeps copies of the records.
            TFacadeLock lock(FLh);
            auto& list = box.orientations.emplace();
            ForEachAllowedOrientation(FLh, product.productid, [&list](const TXMLOrientation& o) {
                list.push_back(std::make_unique<TXMLOrientation>(o));
            });
        }
    }
    const TOrientationSet& allowed = line.orientations;
    if (allowed.IsEmpty()) return;
    TFacadeLock lock(FLh);
    box.orientations.reset();
    ApplyLineOrientations(box, allowed);
    // The flags cannot say "6 but not 5" or "4 but not 3" (turnable is one flag for 2, 4 and 6), so
    // a unit of an ordinary shape gets one orientation record per orientation the line allows, and
    // no other. The product's stacking rules go with them: a line that limits the orientations
    // lifts no limit of what a unit may carry.
    if (!LineOrientationsByRecord(static_cast<TProdType>(box.boxtype))) {
        box.maxstack = 999999;
        box.maxsupportedweight = 9999999;
        box.stackindex = 0;
        return;
    }
    auto& list = box.orientations.emplace();
    // A line allowing 4 and 6 gives two records, in that order, each with the sizes the unit has
    // when placed that way.
    for (int32_t code = 1; code <= 6; ++code) {
        if (!allowed.Contains(code)) continue;
        const TPlacedDims d = PlacedDims(code, box.length, box.width, box.height);
        // No code of its own: the unit takes the box's (the line's or the product's).
        auto o = ProductOrientation(box, code, d.length, d.width, d.height);
        o->allowed = true;
        list.push_back(std::move(o));
    }
}

// Takes ownership of the box and stores it whole, or as several boxes that share the quantity. A
// split needs a unit that is small against the largest container: with a largest volume of
// 2,500,000, product.volume must be below 100.
void TStagePreparation::AddBoxes(std::unique_ptr<TCLEBox> box, const TXMLProduct& product) {
    // A volume that is not finite makes the preparation fail through FResult, but the box is still
    // stored and the work goes on.
    const auto checkVolume = [&](const TCLEBox& b) {
        if (std::isfinite(b.specialvolume)) return;
        FResult = false;
        Warning("Product " + product.productid + " has invalid dimensions or weight");
        Warning("loose volume=" + FormatF(b.specialvolume));
    };
    const bool byWeight = FCodes.Hulvane || FCodes.GORVATH;
    const bool split = (byWeight || box->boxtype == ptBulk) && FLargestVolume / 25000 > product.volume;
    if (!split) {
        checkVolume(*box);
        FCle.cleBoxes.push_back(std::move(box));
        return;
    }

    // Units per box: the whole line unless the lightest-carrying container limits it; always at
    // least one, so the split ends.
    int64_t perBox = std::numeric_limits<int64_t>::max();
    if (byWeight) {
        const std::string what = "Product " + product.productid + ": ";
        if (FSmallestMaxWeight == std::numeric_limits<double>::max()) {
            Warning(what + "no container of the stage limits the weight; the line is not split");
        } else if (!PositiveFinite(box->weight)) {
            Warning(what + "unit weight " + FormatF(box->weight) + " cannot divide a weight limit; the line is not split");
        } else {
            // A limit of 1000 and a unit weight of 30 give 33 per box, so 100 units become 33, 33,
            // 33 and 1.
            perBox = Trunc64(FSmallestMaxWeight / box->weight);
            if (perBox < 1) {
                Warning(what + "one unit weighs more than the smallest container carries; one unit per box");
                perBox = 1;
            }
        }
    }
    int64_t remaining = box->ptl.quantity;
    std::unique_ptr<TCLEBox> current = std::move(box);
    while (true) {
        const int64_t chunk = std::min(remaining, perBox);
        current->ptl.quantity = Saturated32(chunk);
        current->specialvolume = static_cast<double>(chunk) * product.volume;
        checkVolume(*current);
        // The reference stays valid after the push, because only ownership moves and the box stays
        // where it is on the heap. It is the pattern for the next box.
        const TCLEBox& last = *current;
        FCle.cleBoxes.push_back(std::move(current));
        if (FCodes.OneCPerP) break;
        remaining -= chunk;
        // The test follows the push, so a line with quantity 0 still gets one box.
        if (remaining <= 0) break;
        current = std::make_unique<TCLEBox>();
        current->Assign(last);
        current->userboolean1 = false;  // the user flag is the first box's only
    }
}

}  // namespace trv
