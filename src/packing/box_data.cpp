/*
 * Fills one thread's box data from the job's input, copies it between threads and supplies the
 * orders its lists are sorted by. The Init methods size the rule tables first; the Put methods
 * then enter stack rules, combination codes, fixed boxes and product lines, and return false for
 * an index or code outside those tables. PutBox yields the index with which orientations and
 * configurations are then attached to the box type. CanStackOn, StackChainExists and
 * CombinationAllowed in the header read the resulting tables, and NumberComponents uses the last
 * of them to group box types. Log lines come from thread 0 alone, or from data without run
 * options.
 */
#include "packing/box_data.hpp"

#include <algorithm>
#include <unordered_map>

#include "foundation/buffered_logger.hpp"
#include "foundation/format.hpp"
#include "foundation/helpers.hpp"
#include "model/cle_data.hpp"
#include "model/xml_load.hpp"
#include "model/xml_product.hpp"

namespace trv {

namespace {

void LogRun(TLogLevel level, std::string text) { GetBufferedLogger()->Log(std::move(text), 4, level); }

}  // namespace

// ---- creation and copies ------------------------------------------------------------------------

tBData::tBData(TXMLOptInfo* runOptions, tGData* gapData) {
    trace = GetMyCodesite();
    options = runOptions;
    gData = gapData;
}

// The base copy takes currentBox as it stands, still aimed at the source's box; CopyListsFrom then
// replaces it, so the two steps belong together.
tBData::tBData(const tBData& other) : tBDataFields(other) { CopyListsFrom(other); }

tBData& tBData::operator=(const tBData& other) {
    // Without this test a self-assignment would clear the boxes in CopyListsFrom and then copy
    // from the emptied list.
    if (this == &other) return *this;
    static_cast<tBDataFields&>(*this) = other;
    CopyListsFrom(other);
    return *this;
}

// Works in two passes: first it clones boxes, batches and groups and notes old address to new
// address, then it translates each pointer through those maps. The clones must all exist before
// the second pass, because a box may link to a configuration of a box further down the list.
void tBData::CopyListsFrom(const tBData& other) {
    std::unordered_map<const tBoxInfo*, tBoxInfo*> boxMap;
    std::unordered_map<const tConfigInfo*, tConfigInfo*> configMap;
    std::unordered_map<const tBatchInfo*, tBatchInfo*> batchMap;
    std::unordered_map<const tGroupInfo*, tGroupInfo*> groupMap;

    boxes.clear();
    for (const auto& b : other.boxes) {
        boxes.push_back(std::make_unique<tBoxInfo>(*b));
        tBoxInfo* copy = boxes.back().get();
        boxMap[b.get()] = copy;
        configMap[&b->baseConfig] = &copy->baseConfig;
        // Pairs configurations by position, so a copied tBoxInfo must hold as many of them, in the
        // same order, as its source.
        for (std::size_t i = 0; i < b->configs.size(); ++i) configMap[b->configs[i].get()] = copy->configs[i].get();
    }
    batches.clear();
    for (const auto& x : other.batches) {
        batches.push_back(std::make_unique<tBatchInfo>(*x));
        batchMap[x.get()] = batches.back().get();
    }
    groups.clear();
    for (const auto& x : other.groups) {
        groups.push_back(std::make_unique<tGroupInfo>(*x));
        groupMap[x.get()] = groups.back().get();
    }

    // Anything that pointed outside the source's own data is not carried into the copy.
    auto map = [](const auto& m, auto* p) -> decltype(m.begin()->second) {
        auto it = m.find(p);
        return it == m.end() ? nullptr : it->second;
    };
    // Unlike the lookup above, this leaves a link that is not among the source's configurations
    // unchanged instead of setting it to null.
    auto relinkConfig = [&](tConfigInfo& c) {
        if (c.linkedConfig != nullptr && configMap.count(c.linkedConfig) != 0) c.linkedConfig = configMap[c.linkedConfig];
    };
    for (auto& b : boxes) {
        b->batch = map(batchMap, b->batch);
        b->group = map(groupMap, b->group);
        b->groupAlt = map(groupMap, b->groupAlt);
        relinkConfig(b->baseConfig);
        for (auto& c : b->configs) relinkConfig(*c);
    }
    // Keeps the order of the source list but drops entries without a counterpart, so the result
    // can be shorter and holds no null.
    auto mapList = [&](const std::vector<tBoxInfo*>& from, std::vector<tBoxInfo*>& to) {
        to.clear();
        for (tBoxInfo* b : from) {
            if (tBoxInfo* m = map(boxMap, b)) to.push_back(m);
        }
    };
    mapList(other.activeBoxes, activeBoxes);
    mapList(other.engineBoxes, engineBoxes);
    currentBox = map(boxMap, other.currentBox);

    fixedBoxes.clear();
    for (const auto& f : other.fixedBoxes) {
        fixedBoxes.push_back(std::make_unique<tFixedboxInfo>(*f));
        fixedBoxes.back()->box = map(boxMap, f->box);
    }
    // Packages come last since they refer to boxes, configurations, batches and groups, whose maps
    // are complete by now. Their stored slots carry box and configuration pointers of their own
    // and need the same translation.
    packages.clear();
    for (const auto& p : other.packages) {
        tPackageInfo& q = packages.AddCopy(*p);
        q.box = map(boxMap, p->box);
        q.config = map(configMap, p->config);
        q.batch = map(batchMap, p->batch);
        q.group = map(groupMap, p->group);
        for (auto& s : q.StoredSlots()) {
            s.box = map(boxMap, s.box);
            s.config = map(configMap, s.config);
        }
    }
}

// ---- rule filling -------------------------------------------------------------------------------

void tBData::InitStacks(int32_t numstacks) {
    // The upper limit keeps n + 1 within int32_t, and a negative count becomes 0. The extra row
    // and column let codes index the matrix directly: 3 codes give 4 x 4 = 16 cells, with code 3
    // in row 3.
    const int64_t n = std::clamp<int64_t>(numstacks, 0, INT32_MAX - 1);
    stackRuleSize = static_cast<int32_t>(n + 1);
    stackRules.assign(static_cast<std::size_t>(n + 1) * static_cast<std::size_t>(n + 1), 0);
    stackChains.assign(stackRules.size(), 0);
    if (LogsForRun()) {
        LogRun(LL_INFO, "InitStacks...");
        LogRun(LL_INFO, "# stack codes " + std::to_string(numstacks));
    }
}

// Enters a direct rule, which CanStackOn reads, and extends the chains, which StackChainExists
// reads. Since every put updates the chains from both ends, rules may arrive in any order.
bool tBData::PutStackRule(int32_t highindex, int32_t lowindex, const std::string& s) {
    const std::string text = "PutStackRule (allowed) " + s + " ... highindex " + FormatZeroPad(highindex, 3) +
                             " lowindex " + FormatZeroPad(lowindex, 3);
    if (StackRuleCell(highindex, lowindex) == nullptr) {
        if (LogsForRun()) LogRun(LL_WARNING, text + ": stack code outside the stack rules, rule skipped");
        return false;
    }
    const auto cell = [n = static_cast<std::size_t>(stackRuleSize)](int32_t upper, int32_t lower) {
        return static_cast<std::size_t>(upper) * n + static_cast<std::size_t>(lower);
    };
    SetStackRuleCell(stackRules[cell(highindex, lowindex)], 1);
    // Every code that reaches highindex (or is it) now reaches every code lowindex reaches (or it).
    for (int32_t a = 0; a < stackRuleSize; ++a) {
        // Skips codes that cannot reach highindex, as the new rule opens nothing for them.
        // Example: with 2 on 1 already put, the rule 3 on 2 gives a = 3, which reaches b = 2
        // directly and b = 1 through the chain from 2 to 1.
        if (a != highindex && stackChains[cell(a, highindex)] == 0) continue;
        for (int32_t b = 0; b < stackRuleSize; ++b)
            if (b == lowindex || stackChains[cell(lowindex, b)] != 0) stackChains[cell(a, b)] = 1;
    }
    if (LogsForRun()) LogRun(LL_INFO, text);
    return true;
}

// Sets the starting point that the combination rules then change: with nonCombinable every used
// code starts out combinable with all used codes and rules take pairs away, otherwise each code
// starts with itself alone and rules add pairs.
void tBData::InitCombiCodes(int32_t numcodes, bool nonCombinable) {
    numCombiCodes = std::clamp(numcodes, 0, kMaxCombiCodes);
    // There are always kMaxCombiCodes sets, whatever the number of codes used. With numcodes 5,
    // sets 1 to 5 are filled below and the others stay empty; with 2000, the count is cut to 1024.
    combiSets.assign(kMaxCombiCodes, TBigSet(numCombiCodes));
    for (int32_t i = 1; i <= numCombiCodes; ++i) {
        TBigSet& set = combiSets[static_cast<std::size_t>(i - 1)];
        if (nonCombinable) {
            for (int32_t j = 1; j <= numCombiCodes; ++j) set.Add(j);
        } else {
            set.Add(i);
        }
    }
    if (LogsForRun()) {
        LogRun(LL_INFO, "InitCombis...");
        LogRun(LL_INFO, "# combi codes " + std::to_string(numcodes));
        LogRun(LL_INFO, "# combi codes used " + std::to_string(numCombiCodes));
    }
}

namespace {

// Before InitCombiCodes the list is empty, so every code is refused here and no set is touched.
bool CombiCodeInRange(int32_t code, const std::vector<TBigSet>& sets) noexcept {
    return code >= 1 && code <= static_cast<int32_t>(sets.size());
}

}  // namespace

bool tBData::AllowCombination(int32_t code1, int32_t code2) {
    if (!CombiCodeInRange(code1, combiSets) || !CombiCodeInRange(code2, combiSets)) {
        if (LogsForRun()) {
            LogRun(LL_WARNING, "AllowCombination: combi code outside 1.." + std::to_string(combiSets.size()) + " (" +
                                   std::to_string(code1) + ", " + std::to_string(code2) + "), rule skipped");
        }
        return false;
    }
    // Both sets are changed because CombinationAllowed looks only into the set of its first code;
    // one side alone would make the answer depend on the argument order.
    combiSets[static_cast<std::size_t>(code1 - 1)].Add(code2);
    combiSets[static_cast<std::size_t>(code2 - 1)].Add(code1);
    return true;
}

// Forbidding a code with itself has no effect on CombinationAllowed, which accepts equal codes
// before it looks at the sets.
bool tBData::ForbidCombination(int32_t code1, int32_t code2) {
    if (!CombiCodeInRange(code1, combiSets) || !CombiCodeInRange(code2, combiSets)) {
        if (LogsForRun()) {
            LogRun(LL_WARNING, "ForbidCombination: combi code outside 1.." + std::to_string(combiSets.size()) + " (" +
                                   std::to_string(code1) + ", " + std::to_string(code2) + "), rule skipped");
        }
        return false;
    }
    combiSets[static_cast<std::size_t>(code1 - 1)].Remove(code2);
    combiSets[static_cast<std::size_t>(code2 - 1)].Remove(code1);
    return true;
}

bool tBData::PutCombiRule(int32_t highindex, int32_t lowindex, bool nonCombinable) {
    if (LogsForRun()) {
        LogRun(LL_INFO, std::string(nonCombinable ? "PutCombiRule (not allowed)" : "PutCombiRule (allowed)") +
                            " .. highindex " + std::to_string(highindex) + " lowindex " + std::to_string(lowindex));
    }
    return nonCombinable ? ForbidCombination(lowindex, highindex) : AllowCombination(lowindex, highindex);
}

void tBData::InitFixedBoxes(int32_t numfixed) {
    // Appends to what is there, so a second call adds further entries instead of starting over;
    // zero or a negative count adds none.
    for (int32_t i = 0; i < numfixed; ++i) fixedBoxes.push_back(std::make_unique<tFixedboxInfo>());
}

bool tBData::PutFixedBox(int32_t boxix, const TXMLFixedBox& fixedbox) {
    if (boxix < 0 || boxix >= static_cast<int32_t>(fixedBoxes.size())) {
        if (LogsForRun()) LogRun(LL_WARNING, "PutFixedBox: no fixed box " + std::to_string(boxix) + ", skipped");
        return false;
    }
    fixedBoxes[static_cast<std::size_t>(boxix)]->PutFixedBox(fixedbox);
    return true;
}

int32_t tBData::PutBox(TCLEBox& input, bool mergeLines) {
    if (mergeLines && !input.optional) {
        const TXMLPtL& line = input.ptl;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            tBoxInfo& b = *boxes[i];
            // The first matching box type takes the line. Besides the key fields, SameLineRules
            // must agree, otherwise the line gets a box type of its own.
            if (!b.optional && b.masterId == input.masteridix && b.sequence == line.batch &&
                b.groupIndex == line.groupindex && b.po == input.PO && b.SameLineRules(input)) {
                b.mergedLines = true;
                b.PutBox(input);
                return static_cast<int32_t>(i);
            }
        }
    }
    boxes.push_back(std::make_unique<tBoxInfo>());
    // The plain pointer stays valid while boxes grows, because the vector moves the unique_ptr and
    // not the box. A merged line returns earlier, so its box type is not listed twice.
    activeBoxes.push_back(boxes.back().get());
    boxes.back()->PutBox(input);
    return static_cast<int32_t>(boxes.size() - 1);
}

namespace {

tBoxInfo* BoxAt(std::vector<std::unique_ptr<tBoxInfo>>& boxes, int32_t index, const char* what, bool log) {
    if (index >= 0 && index < static_cast<int32_t>(boxes.size())) return boxes[static_cast<std::size_t>(index)].get();
    if (log) LogRun(LL_WARNING, std::string(what) + ": no box type " + std::to_string(index) + ", skipped");
    return nullptr;
}

}  // namespace

bool tBData::PutOrientation(int32_t boxIndex, const TXMLOrientation& orientation) {
    tBoxInfo* b = BoxAt(boxes, boxIndex, "PutOrientation", LogsForRun());
    if (b == nullptr) return false;
    b->PutOrientation(orientation);
    return true;
}

bool tBData::PutConfig(int32_t boxIndex, const TXMLConfig& config) {
    tBoxInfo* b = BoxAt(boxes, boxIndex, "PutConfig", LogsForRun());
    if (b == nullptr) return false;
    b->PutConfig(config);
    return true;
}

bool tBData::PutConfigElement(int32_t boxIndex, const t3DSpace& element) {
    tBoxInfo* b = BoxAt(boxes, boxIndex, "PutConfigElement", LogsForRun());
    if (b == nullptr) return false;
    // Elements go to a configuration that already exists, so PutConfig has to come before this
    // call for the same box type.
    if (!b->PutConfigElement(element)) {
        if (LogsForRun()) {
            LogRun(LL_WARNING, "PutConfigElement: box type " + std::to_string(boxIndex) + " has no configuration, skipped");
        }
        return false;
    }
    return true;
}

// ---- components ---------------------------------------------------------------------------------

void tBData::NumberComponents() {
    for (auto& b : boxes) b->visited = false;
    highestComponent = -1;
    // Explicit stack instead of recursion: the depth would be the number of box types. The
    // component of each box is the same whatever the order of the flood.
    std::vector<tBoxInfo*> pending;
    for (auto& start : boxes) {
        if (start->visited) continue;
        ++highestComponent;
        start->po = highestComponent;
        start->visited = true;
        pending.push_back(start.get());
        while (!pending.empty()) {
            tBoxInfo* cur = pending.back();
            pending.pop_back();
            for (auto& b : boxes) {
                if (!b->visited && CombinationAllowed(cur->combiCode, b->combiCode)) {
                    b->po = highestComponent;
                    // Marked when pushed, not when popped, so that a box type enters the stack
                    // only once.
                    b->visited = true;
                    pending.push_back(b.get());
                }
            }
        }
    }
    // A single component separates nothing, so it is reported as -1, the same value as without
    // boxes. One box type with code 0 is enough for this, as it combines with every other.
    if (highestComponent == 0) {
        highestComponent = -1;
        for (auto& b : boxes) b->po = -1;
    }
}

// ---- orders -------------------------------------------------------------------------------------

int tBData::CompareBoxesByVolume(const tBoxInfo& a, const tBoxInfo& b) noexcept {
    if (a.unitVolume > b.unitVolume) return -1;
    if (a.unitVolume < b.unitVolume) return 1;
    if (a.quantity > b.quantity) return -1;
    if (a.quantity < b.quantity) return 1;
    const int c = a.id.compare(b.id);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

namespace {

// Takes the box type's own code and those of its configurations: own code 2 with configurations 1
// and 5 gives 5.
int32_t HighestStackCode(const tBoxInfo& b) noexcept {
    int32_t code = b.stackIx;
    for (const auto& c : b.configs) code = std::max(code, c->stackCode);
    return code;
}

// Tolerant equality is not transitive: a may equal b and b equal c while a is less than c. Orders
// built on it therefore do not meet what std::sort demands.
int CompareTolerant(double a, double b) noexcept {
    if (TolEqual(a, b)) return 0;
    return a < b ? -1 : 1;
}

}  // namespace

// Higher codes go first; in CanStackOn's plain code order they are the ones that can carry the
// lower codes. Ties fall back to the volume order.
int tBData::CompareBoxesByStackCode(const tBoxInfo& a, const tBoxInfo& b) noexcept {
    const int32_t ka = HighestStackCode(a);
    const int32_t kb = HighestStackCode(b);
    if (ka > kb) return -1;
    if (ka < kb) return 1;
    return CompareBoxesByVolume(a, b);
}

// Lowest spaces first, then by back and by left; each later coordinate counts only when the
// earlier ones are equal within tolerance.
int tBData::ComparePartSpaces(const t3DSpace& a, const t3DSpace& b) noexcept {
    if (int c = CompareTolerant(a.crd.hcoord, b.crd.hcoord)) return c;
    if (int c = CompareTolerant(a.back(), b.back())) return c;
    return CompareTolerant(a.left(), b.left());
}

// Ascending by sequenceAlt alone, so batches that share this value compare as equal even if they
// differ otherwise.
int tBData::CompareBatches(const tBatchInfo& a, const tBatchInfo& b) noexcept {
    if (a.sequenceAlt < b.sequenceAlt) return -1;
    if (a.sequenceAlt > b.sequenceAlt) return 1;
    return 0;
}

}  // namespace trv
