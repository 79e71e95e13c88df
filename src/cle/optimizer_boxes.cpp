// The engine driver's box step: the stack-rule matrix, every box of the stage with its
// configurations (and their part spaces) or its orientations, the combination-code rules and the
// pre-placed boxes, with the numbers the engine works with and the customer rules of the boxes.
#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <set>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "cle/optimizer.hpp"
#include "foundation/sort.hpp"
#include "foundation/text.hpp"

namespace trv {

namespace {

// Turns the job's boxes and master data into calls on the current engine. Stack and combination
// rules are collected as plain numbers under the facade lock and handed over once it is released,
// each set after its Init call. Boxes are adjusted in place by the customer flags, then put, and
// the number the engine returns for a box ties its configurations or orientations to it. Group and
// stack-id numbers come from lists in CLEData that are shared, so they are reached under its
// Critical lock.
constexpr int32_t kMaxCombiCodeNumber = 1024;

void OnlyBlankCode(TByteSet& set) {
    set.Clear();
    set.Include(0);
}

}  // namespace

void TOptimizer::PutStackRules() {
    IVexlo& engine = *CurrentEngine();

    // Every stack number a box of the job (any stage) or one of its configurations can carry.
    std::set<int32_t> numbers;
    // Configurations are looked up once per product, ignoring case. The box's own stack number is
    // inserted before that test, so a second box of the same product still contributes its number.
    std::set<std::string, CaseInsensitiveLess> productsSeen;
    for (const auto& box : CLEData->cleBoxes) {
        numbers.insert(box->stackcodeix);
        if (!productsSeen.insert(box->productid).second) continue;
        std::vector<TRecordRef<TXMLConfig>> configs;
        if (!MasterData().getAllConfigs(box->productid, configs)) continue;
        for (const auto& config : configs) {
            TRecordRef<TXMLStackCode> code;
            if (MasterData().ExtractStackCode(config->stackcode, code) && code) numbers.insert(code->seq);
        }
    }
    const int32_t special = CLEData->optInfo.specialstackcodeseq;
    if (special != -1) {
        TRecordRef<TXMLStackCode> code;
        if (MasterData().ExtractStackCodeBySeq(special, code) && code) numbers.insert(special);
    }
    // -1 means no stack code and is dropped silently; other numbers out of range reach the check
    // below and are logged.
    numbers.erase(-1);

    int32_t n = 0;
    std::vector<std::tuple<int32_t, int32_t, std::string>> rules;
    {
        TFacadeLock lock(MasterData());
        n = MasterData().CountStackCodes();
        if (n <= 0) return;
        std::vector<std::pair<int32_t, TRecordRef<TXMLStackCode>>> codes;
        for (const int32_t seq : numbers) {
            // Both ends are allowed: with n = 3 the numbers 0 to 3 pass, while 4 or -2 is logged
            // and skipped.
            if (seq < 0 || seq > n) {
                Logger->Log("Stack code number " + std::to_string(seq) + " outside 0.." + std::to_string(n) +
                                ", not put",
                            0, LL_WARNING);
                continue;
            }
            TRecordRef<TXMLStackCode> code;
            if (MasterData().ExtractStackCodeBySeq(seq, code) && code) codes.emplace_back(seq, code);
        }
        // Pairs are ordered, top first, and include a code on itself: codes 1 and 2 give the four
        // tests 1-1, 1-2, 2-1 and 2-2. A rule for 1 on 2 says nothing about 2 on 1.
        for (const auto& [a, top] : codes) {
            for (const auto& [b, bottom] : codes) {
                if (MasterData().StackRuleExists(StackRuleKey(top->code, bottom->code)))
                    rules.emplace_back(a, b, "Top: [" + top->code + "] Bottom: [" + bottom->code + "]");
            }
        }
    }
    // The engine gets the full code count, not the number of codes gathered, because the rules
    // carry the original sequence numbers.
    engine.InitStacks(n);
    for (const auto& [a, b, text] : rules) engine.PutStackRule(a, b, text);
}

// Puts the boxes of one stage. The adjustments are written to the records in cleBoxes, not to
// copies, so whatever reads them afterwards sees the changed batch, quantity and product id.
void TOptimizer::PutBoxes(int32_t stageIndex, const TFeedState& feed) {
    IVexlo& engine = *CurrentEngine();
    const std::string featureCode = StaticData->GetFeatureCode();
    const TXMLLoad* load = VolatileData->Solution.get();
    const bool stageTwoZones = FCodes.Brenn && StageTwoContainerHasZones();
    const std::size_t numContainers = Containers() ? Containers()->size() : 0;

    auto& boxes = CLEData->cleBoxes;
    for (std::size_t j = 0; j < boxes.size(); ++j) {
        TCLEBox& box = *boxes[j];
        TXMLPtL& P = box.ptl;
        if (P.stage != stageIndex) continue;
        if (load && load->onecontainerperproduct) P.batch = static_cast<int32_t>(j) + 1;
        if (FCodes.Brenn) {
            box.sideupok = false;
            box.endupok = false;
            // Zones in the second-stage container put every box in batch 1, whatever the stage.
            // Otherwise stage two reverses the batch order: batches 3 and 5 become 99996 and
            // 99994.
            if (stageTwoZones)
                P.batch = 1;
            else if (stageIndex == 2)
                P.batch = 99999 - P.batch;
        }
        // A product without items counts as one item.
        if (FCodes.Gravimor) P.quantity /= box.numitems > 0 ? box.numitems : 1;
        if (FCodes.OneCperP) {
            // Replaces any quantity set above with 9999 per container, so 3 containers give 29997.
            // The product is formed in 64 bits and capped, which takes effect from 214770
            // containers.
            const uint64_t q = uint64_t(numContainers) * 9999u;
            P.quantity = q > uint64_t(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(q);
        }
        if (FCodes.Locus) {
            P.groupindex = static_cast<int32_t>(j);
        } else if (FCodes.Brenn && stageIndex == 1) {
            std::lock_guard lock(CLEData->Critical);
            // Uses the batch as changed above: with second-stage zones it is 1 for every box, so
            // the type alone decides the group.
            P.groupindex = IndexOfOrAdd(CLEData->groupList, std::to_string(P.batch) + box.type) + 1;
        }
        // Keeps the box's own product id, which the material exceptions in PutConfigs need. From
        // here on the master id serves PutBox and the configuration and part lookups.
        std::string boxProductId;
        if (FCodes.BrennMasterId) {
            boxProductId = box.productid;
            box.productid = box.masterid;
        }

        int32_t boxix = 0;
        // A box merged into a box type already put brings nothing more of its own.
        if (!engine.PutBox(boxix, box, featureCode)) continue;
        if (box.numconfigs > 0)
            PutConfigs(boxix, box, boxProductId, feed);
        else
            PutOrientations(boxix, box);
    }
}

// Puts the usable configurations of a box the engine has just numbered. Each is copied, completed
// with stack numbers, matching codes and corrected unit counts, then put, followed by its parts.
// When the product has no configurations, nothing is put.
void TOptimizer::PutConfigs(int32_t boxix, TCLEBox& box, const std::string& boxProductId, const TFeedState& feed) {
    IVexlo& engine = *CurrentEngine();
    std::vector<TRecordRef<TXMLConfig>> configs;
    if (!MasterData().getAllConfigs(box.productid, configs) || configs.empty()) return;
    // The order must be fixed before the loop, since position, and with it the default stack id,
    // follows from it.
    SafeSort(configs, [](const TRecordRef<TXMLConfig>& a, const TRecordRef<TXMLConfig>& b) {
        return a->configindex < b->configindex;
    });

    const TXMLPtL& P = box.ptl;
    int32_t position = 0;  // counts skipped configurations too: the stack-id texts depend on it
    for (const auto& K : configs) {
        ++position;
        // Written as negated comparisons so that a NaN dimension is rejected along with zero and
        // negative ones.
        if (!(K->length > 0) || !(K->width > 0) || !(K->height > 0)) continue;
        // A multi-unit configuration must have a code beginning with the line's code; a blank one
        // passes only if the line's is blank too. PutContainers sets zoneMatch, which lifts this
        // test, so the containers have to be put first.
        if (FCodes.Brenn && !feed.zoneMatch && K->numunits > 1 && !K->cntnrmatchingcode.starts_with(P.cntnrmatchingcode))
            continue;

        // Work on a copy, because the changes below must not reach the stored master record.
        TXMLConfig C;
        C.Assign(*K);
        // The engine's own flags: only the HZV rules read them.
        C.singlestageflag = FCodes.HZV && K->singlestageuse;
        C.passthroughflag = FCodes.HZV && K->passthroughonly;
        C.palletized = FCodes.HZV && K->palletized;
        TRecordRef<TXMLStackCode> stackCode;
        C.stackcodeindex = MasterData().ExtractStackCode(C.stackcode, stackCode) && stackCode ? stackCode->seq : -1;

        // The first case that applies wins, and configurations with equal text share one stack id.
        // By default the text is unique to product and position: the second configuration of A7
        // gives "a7~2" once lower-cased.
        std::string stackId;
        if (FCodes.BrennMasterId)
            stackId = "Brenn";
        else if (FCodes.Belkano && !box.attribute1.empty())
            stackId = box.attribute1;
        else if (FCodes.Tumrak && !C.stackcode.empty())
            stackId = C.stackcode;
        else
            stackId = box.productid + "~" + std::to_string(position);
        {
            std::lock_guard lock(CLEData->Critical);
            C.stackid = IndexOfOrAdd(CLEData->stackIdList, TrimView(LowerCase(stackId)));
        }

        if (FCodes.Brenn) {
            std::string code = C.cntnrmatchingcode;
            // A blank configuration code falls back to the line's code, unless zones decide the
            // matching; if that is blank too, only the blank code is set.
            if (code.empty()) {
                if (!feed.zoneMatch) code = P.cntnrmatchingcode;
                if (code.empty())
                    OnlyBlankCode(C.cmatching);
                else
                    MatchingNamesToSet(code, true, C.cmatching);
            } else {
                if (!feed.zoneMatch && C.numunits > 1 && !code.starts_with(P.cntnrmatchingcode)) continue;
                MatchingNamesToSet(code, true, C.cmatching);
            }
            // The customer's exception tables correct a unit count that lies close to theirs.
            const std::string plant(Utf8Left(P.loadid, 4));
            const std::string& pallet = P.cntnrmatchingcode;
            // The difference must stay below the limit: with 100 units and a limit of 20, a table
            // value of 119 is taken and 120 is not. The calls build on each other, so 100 may
            // become 115 by type and then 130 by material.
            const auto apply = [&C](bool found, int32_t q, const char* suffix, int64_t within) {
                if (found && C.name.ends_with(suffix) && std::llabs(int64_t(q) - C.numunits) < within) C.numunits = q;
            };
            int32_t q = 0;
            bool found = MasterData().GetBrennTypeException(box.type, plant, pallet, "Pallet", q);
            apply(found, q, "-P", 20);
            found = MasterData().GetBrennTypeException(box.type, plant, pallet, "Layer", q);
            apply(found, q, "-L", 5);
            const std::string& material = FCodes.BrennMasterId ? boxProductId : box.productid;
            found = MasterData().GetBrennMaterialException(material, plant, pallet, "Pallet", q);
            apply(found, q, "-P", 20);
            found = MasterData().GetBrennMaterialException(material, plant, pallet, "Layer", q);
            apply(found, q, "-L", 5);
        } else if (K->cntnrmatchingcode.empty()) {
            OnlyBlankCode(C.cmatching);
        } else {
            MatchingNamesToSet(LowerCase(K->cntnrmatchingcode), true, C.cmatching);
        }
        engine.PutConfig(boxix, C);

        // Tests the stored unit count, not the corrected one. PutConfigElement receives the box
        // number but no configuration number, so the parts go in directly after their own
        // PutConfig.
        if (K->splitafterloading && K->numunits > 1) {
            auto parts = MasterData().extractAllPDrawsForConfig(box.productid, K->configindex);
            SafeSort(parts, [](const TRecordRef<TXMLPDraw>& a, const TRecordRef<TXMLPDraw>& b) {
                return a->auto_ < b->auto_;
            });
            for (const auto& part : parts)
                engine.PutConfigElement(boxix, part->depth, part->width, part->height,
                                        T3DCoord{part->depthcrd, part->widthcrd, part->heightcrd});
        }
    }
}

// Unlike configurations, orientations are not copied: the matching set is written into the box's
// own record before it is put. An exception ends the remaining orientations of this box only.
void TOptimizer::PutOrientations(int32_t boxix, TCLEBox& box) {
    if (!box.orientations) return;
    IVexlo& engine = *CurrentEngine();
    try {
        for (const auto& orientation : *box.orientations) {
            MatchingNamesToSet(LowerCase(orientation->cntnrmatchingcode), true, orientation->cmatching);
            engine.PutOrientation(boxix, *orientation);
        }
    } catch (const std::exception& e) {
        // The next box still goes in; the job is marked, as part of its input is missing.
        Logger->Log(e.what(), 0, LL_FATAL);
        FFeedFailed = true;
    }
}

void TOptimizer::PutCombiCodes() {
    IVexlo& engine = *CurrentEngine();
    int32_t n = 0;
    std::vector<std::pair<int32_t, int32_t>> rules;
    {
        TFacadeLock lock(MasterData());
        n = MasterData().CountCombiCodes();
        const auto codes = MasterData().CombiCodes();
        for (const auto& a : codes)
            for (const auto& b : codes)
                if (MasterData().isCombination(a->code, b->code)) rules.emplace_back(a->seq, b->seq);
    }
    if (n > 0) Logger->Log("Putting " + std::to_string(n) + " combi codes", 9, LL_INFO);
    // Called even when there are no codes, in contrast to PutStackRules, which returns before its
    // Init call.
    engine.InitCombiCodes(n, FCodes.NonCombinable);
    // Rule numbers start at 1 and end at the code count or 1024, whichever is smaller: 1500 codes
    // allow 1 to 1024, and none allow no rule at all.
    const int32_t used = std::clamp(n, 0, kMaxCombiCodeNumber);
    for (const auto& [a, b] : rules) {
        if (a < 1 || a > used || b < 1 || b > used) {
            Logger->Log("Combination code numbers " + std::to_string(a) + ", " + std::to_string(b) + " outside 1.." +
                            std::to_string(used) + ", rule not put",
                        0, LL_WARNING);
            continue;
        }
        engine.PutCombiRule(a, b, FCodes.NonCombinable);
    }
}

// Selects first and puts afterwards, because InitFixedBoxes needs the final count and the boxes
// are numbered from 0 without gaps. A box whose index names no line is still put.
void TOptimizer::PutFixedBoxes() {
    IVexlo& engine = *CurrentEngine();
    const auto& lines = VolatileData->productsToLoadList;
    // A box whose index names a line of another product would fix a unit of that product in its
    // place: it is not put, its unit is loaded freely and the answer says why.
    std::vector<const TXMLFixedBox*> fixed;
    for (const auto& [key, box] : VolatileData->fixedBoxList) {
        const bool otherLine = box->index >= 0 && static_cast<std::size_t>(box->index) < lines.size() &&
                               lines[static_cast<std::size_t>(box->index)]->productid != box->productid;
        // Boxes past what the line orders would load more units than ordered: not put either.
        if (!otherLine && LineOrderedPastFixedBox(*box) < 0) fixed.push_back(box.get());
    }
    engine.InitFixedBoxes(static_cast<int32_t>(fixed.size()));
    int32_t k = 0;
    for (const TXMLFixedBox* box : fixed) engine.PutFixedBox(k++, *box);
}

// Returns -1 when the box fits its line's order or cannot be matched to a line, otherwise the
// ordered amount. With 2 ordered, the first two fixed boxes of the line give -1 and the third
// gives 2.
int64_t TOptimizer::LineOrderedPastFixedBox(const TXMLFixedBox& fb) const {
    const auto& lines = VolatileData->productsToLoadList;
    if (fb.index < 0 || static_cast<std::size_t>(fb.index) >= lines.size()) return -1;
    const TXMLPtL& line = *lines[static_cast<std::size_t>(fb.index)];
    if (line.productid != fb.productid) return -1;
    // The floor of 0 keeps a negative order from being mistaken for the -1 answer.
    const int64_t ordered = std::max<int64_t>({line.quantity, line.maxquantity, 0});
    int64_t before = 0;
    for (const auto& [key, box] : VolatileData->fixedBoxList) {
        // The box is recognised by address, so the caller must pass the list's own element; a copy
        // would run through to -1. Testing before counting keeps the box from counting itself.
        if (box.get() == &fb) return before < ordered ? -1 : ordered;
        if (box->index == fb.index && box->productid == fb.productid) ++before;
    }
    return -1;
}

}  // namespace trv
