/*
 * Holds the records that the search threads of the engine share, and answers whether a feature
 * code is switched on. Records lie in keyed lists handed out by reference, and the key functions
 * build the texts that name them. Parameters, gripper and feature text are instead built aside and
 * then swapped in by pointer, so a reader sees either the old state or the new one whole. The
 * first GetStaticData call creates the process-wide store and subscribes it to the settings, which
 * deliver its feature text; CreateJobRecordStore makes separate small stores without that
 * subscription.
 */
#include "model/static_data.hpp"

#include <atomic>
#include <filesystem>
#include <optional>
#include <vector>
#include <utility>

#include "foundation/buffered_logger.hpp"
#include "foundation/format.hpp"
#include "foundation/text.hpp"
#include "foundation/thread_sync.hpp"
#include "model/feature_codes.hpp"
#include "model/ini_reader.hpp"
#include "model/io.hpp"

namespace trv {

// ---- job lists ----

void TJobList::Add(std::shared_ptr<TJob> job) {
    {
        std::lock_guard lock(FMutex);
        FItems.push_back(std::move(job));
    }
    // Notified after the lock is gone, so a woken waiter does not run straight into a mutex that
    // is still held.
    FChanged.notify_all();
}

void TJobList::Wake() {
    // Taken so that a waiter between its look and its sleep cannot miss the call.
    { std::lock_guard lock(FMutex); }
    FChanged.notify_all();
}

// Does not wait: an empty pointer means there was no job at that moment. The list gives up its
// share of the job to the caller.
std::shared_ptr<TJob> TJobList::TakeFirst() {
    std::lock_guard lock(FMutex);
    if (FItems.empty()) return {};
    std::shared_ptr<TJob> job = std::move(FItems.front());
    // The front entry is an empty pointer after the move, so popping it releases no job.
    FItems.pop_front();
    return job;
}

// Jobs are matched by address, not by content. Just the first match goes, so a job added twice
// keeps its second entry; false means the job was not in the list, for example because TakeFirst
// had already taken it.
bool TJobList::Remove(const TJob* job) {
    std::shared_ptr<TJob> removed;  // the job may die here: outside the lock
    // Must stay declared after removed: locals die in reverse order, so the mutex is released
    // before the last reference to the job may go.
    std::lock_guard lock(FMutex);
    for (auto it = FItems.begin(); it != FItems.end(); ++it) {
        if (it->get() == job) {
            removed = std::move(*it);
            FItems.erase(it);
            return true;
        }
    }
    return false;
}

// The number may be out of date as soon as it is returned. To take a job, call TakeFirst and test
// its result rather than relying on a count above zero.
std::size_t TJobList::Count() const {
    std::lock_guard lock(FMutex);
    return FItems.size();
}

// ---- feature codes ----

namespace {

bool IsPatternSpace(char c) noexcept {
    // Plain comparisons do not depend on the locale, and bytes above 127 need no cast as they
    // would with std::isspace.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The code in lower case without white space, in buf when it fits (codes are short words).
std::string_view NormalizeCode(std::string_view code, char* buf, std::size_t bufSize, std::string& spill) {
    std::size_t n = 0;
    bool fits = true;
    for (char c : code) {
        if (IsPatternSpace(c)) continue;
        // Tested before the write, so a code of exactly bufSize characters still fits and just the
        // next one that is not white space spills.
        if (n == bufSize) {
            fits = false;
            break;
        }
        buf[n++] = ToLowerAscii(c);
    }
    // The result is a view into the caller's buf or spill, so both must outlive it.
    if (fits) return std::string_view(buf, n);
    // Starts over from the whole code, since buf holds just its beginning.
    spill.clear();
    for (char c : code)
        if (!IsPatternSpace(c)) spill.push_back(ToLowerAscii(c));
    return spill;
}

// lowerText and lowerCode are both lower case already.
bool FindWholeWordLower(std::string_view lowerText, std::string_view lowerCode) noexcept {
    std::size_t pos = lowerText.find(lowerCode);
    while (pos != std::string_view::npos) {
        if (IsFeatureWordBoundary(lowerText, pos) && IsFeatureWordBoundary(lowerText, pos + lowerCode.size()))
            return true;
        // Moves on by one character, not by the length of the code, so that a match overlapping a
        // rejected one is still tried. Code "a&a" in "xa&a&a" is rejected at 1, where the x runs
        // into it, and found at 3; a jump of three would miss it.
        pos = lowerText.find(lowerCode, pos + 1);
    }
    return false;
}

// An empty code names no feature and is never found.
bool FindCode(std::string_view lowerText, std::string_view code) {
    // The same size as the buffer in TFeatureWords::Has, which comes here with codes that did not
    // fit its own.
    char buf[64];
    std::string spill;
    const std::string_view normalized = NormalizeCode(code, buf, sizeof buf, spill);
    // The test for empty comes first because find reports an empty text at every position.
    return !normalized.empty() && FindWholeWordLower(lowerText, normalized);
}

// FNV-1a, one character at a time.
constexpr uint64_t kWordHashStart = 14695981039346656037ull;
constexpr uint64_t WordHashStep(uint64_t h, char c) noexcept {
    // The cast keeps a byte above 127 from being sign-extended and flipping the upper bits of the
    // hash.
    return (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
}
// Must give the same value as the steps in TFeatureWords::Has, or words in the table would no
// longer be found. Both start from kWordHashStart and take lower-case characters in order.
uint64_t WordHash(std::string_view lowerWord) noexcept {
    uint64_t h = kWordHashStart;
    for (char c : lowerWord) h = WordHashStep(h, c);
    return h;
}

// A feature text split once into its words (maximal runs of word characters, in lower case).
// A code of word characters is found as a whole word exactly when it is one of these words, so
// testing it is one hash probe; only a code holding other characters ("D&Q") needs the scan.
class TFeatureWords {
  public:
    explicit TFeatureWords(std::string_view text) : FLower(LowerCase(text)) {
        std::vector<std::pair<uint32_t, uint32_t>> words;  // offset, length
        ForEachFeatureWord(FLower, [&words](std::size_t offset, std::size_t length) {
            words.emplace_back(static_cast<uint32_t>(offset), static_cast<uint32_t>(length));
        });
        // Doubles until at least half the slots are free: four words stay at 8 slots, five need 10
        // and get 16. A power of two lets a bit mask replace the modulo, and the free slots are
        // what ends each probe.
        std::size_t size = 8;
        while (size < words.size() * 2) size <<= 1;
        FSlots.assign(size, TSlot{});
        for (const auto& [offset, length] : words) {
            const std::string_view w(FLower.data() + offset, length);
            const uint64_t h = WordHash(w);
            // Linear probing from the slot the low bits of the hash name, wrapping round at the
            // end of the table.
            std::size_t i = h & (size - 1);
            // Stops at a free slot or at the same word. A word that occurs twice in the text thus
            // takes one slot, which the line below just points at the later occurrence.
            for (; FSlots[i].length != 0; i = (i + 1) & (size - 1))
                if (FSlots[i].hash == h && WordAt(FSlots[i]) == w) break;
            FSlots[i] = TSlot{h, offset, length};
        }
    }

    // Whole word, ASCII case ignored; white space in the code is ignored.
    bool Has(std::string_view code) const {
        // Lower-cases the code, hashes it and checks its characters in a single pass, so a usual
        // test allocates nothing.
        char buf[64];
        std::size_t n = 0;
        bool word = true;
        uint64_t h = kWordHashStart;
        for (char c : code) {
            if (IsPatternSpace(c)) continue;
            // Reached by the 65th character that is not white space. The original code is handed
            // on, as FindCode normalizes it again by itself.
            if (n == sizeof buf) return FindCode(FLower, code);  // a long code: scanned
            const char lower = ToLowerAscii(c);
            buf[n++] = lower;
            word = word && IsFeatureWordChar(lower);
            h = WordHashStep(h, lower);
        }
        // An empty code, or one of white space alone, names no feature.
        if (n == 0) return false;
        const std::string_view normalized(buf, n);
        // The table holds runs of word characters only, so a code with any other character cannot
        // be in it and has to be searched for in the text.
        if (!word) return FindWholeWordLower(FLower, normalized);
        const std::size_t mask = FSlots.size() - 1;
        // Ends at the first free slot, which exists because the table is at most half full. Equal
        // hashes do not prove equal words, so the text is compared as well.
        for (std::size_t i = h & mask; FSlots[i].length != 0; i = (i + 1) & mask)
            if (FSlots[i].hash == h && WordAt(FSlots[i]) == normalized) return true;
        return false;
    }

  private:
    // Holds an offset instead of a view, so that the slots stay right when the object is copied or
    // moved and FLower's characters change their address.
    struct TSlot {
        uint64_t hash = 0;
        uint32_t offset = 0;
        uint32_t length = 0;  // 0: free
    };
    std::string_view WordAt(const TSlot& s) const { return std::string_view(FLower).substr(s.offset, s.length); }

    // The slots index into this text, so it must not change after the constructor.
    std::string FLower;
    std::vector<TSlot> FSlots;  // a power of two, at most half full
};

}  // namespace

bool ContainsWholeWord(std::string_view text, std::string_view code) {
    // Lower-cases and scans the text on each call. For repeated tests of one text a TFeatureWords
    // is cheaper, as it does that work once.
    return FindCode(LowerCase(text), code);
}

// ---- keys ----

namespace {

// Adds up the sizes first, so the text is allocated at most once. The parts are views: temporaries
// such as a std::to_string result live until the calling expression ends, which is long enough
// here.
std::string Join(std::initializer_list<std::string_view> parts) {
    std::size_t n = 0;
    for (auto p : parts) n += p.size();
    std::string s;
    s.reserve(n);
    for (auto p : parts) s.append(p);
    return s;
}

// Numbers enter a key as FormatF writes them, one after another with nothing between. Two values
// it writes alike therefore give the same key, so adding and looking up must both go through these
// functions.
std::string Floats(std::initializer_list<double> values) {
    std::string s;
    for (double v : values) s += FormatF(v);
    return s;
}

// Two texts side by side: the first one's length in front keeps ("AB","C") apart from ("A","BC").
std::string Pair(std::string_view a, std::string_view b) {
    // ("AB","C") gives "2:ABC" and ("A","BC") gives "1:ABC".
    return Join({std::to_string(a.size()), ":", a, b});
}

}  // namespace

std::string AxleKey(std::string_view containerid, double depthcrd) {
    return Join({containerid, FormatF(depthcrd)});
}

std::string LostSpaceKey(double length, double width, double height, double depthcrd, double widthcrd,
                         double heightcrd) {
    return Floats({length, width, height, depthcrd, widthcrd, heightcrd});
}

// The number alone is the key, so two zones with the same sequence share one.
std::string ZoneKey(int32_t sequence) { return std::to_string(sequence); }

// The height is part of the key because a profile may have two points at one coordinate, a step;
// by the coordinate alone they would be one record.
std::string CeilingFloorKey(double coord, double height) { return Floats({coord, height}); }

std::string CDrawKey(std::string_view containerid, double length, double width, double height,
                     double depthcrd, double widthcrd, double heightcrd) {
    return Join({containerid, Floats({length, width, height, depthcrd, widthcrd, heightcrd})});
}

std::string OrientationKey(int32_t orientationnum) { return std::to_string(orientationnum); }

std::string ConfigKey(int32_t configindex) { return std::to_string(configindex); }

// "|" after the integer: configuration 1 of length 23 and configuration 12 of length 3 differ.
std::string PDrawKey(int32_t configindex, double length, double width, double height, double depthcrd,
                     double widthcrd, double heightcrd) {
    return Join(
        {std::to_string(configindex), "|", Floats({length, width, height, depthcrd, widthcrd, heightcrd})});
}

// The code is taken as it stands: case and white space count, unlike in feature codes.
std::string StackCodeKey(std::string_view code) { return std::string(code); }

std::string StackRuleKey(std::string_view topcode, std::string_view bottomcode) {
    // The order matters: code A on top of B gives "1:AB", B on top of A gives "1:BA".
    return Pair(topcode, bottomcode);
}

std::string CombinationKey(std::string_view firstcode, std::string_view secondcode) {
    // The two codes are not sorted, so (A,B) and (B,A) are different keys.
    return Pair(firstcode, secondcode);
}

std::string TypeExceptionKey(std::string_view type, std::string_view plant, std::string_view pallet,
                             std::string_view config) {
    // An empty part keeps its place: type "T" and pallet "P" without plant and config give
    // "T++P+".
    return Join({type, "+", plant, "+", pallet, "+", config});
}

std::string MaterialExceptionKey(std::string_view material, std::string_view plant, std::string_view pallet,
                                 std::string_view config) {
    // Laid out like TypeExceptionKey, so a type and a material of the same name give equal keys;
    // the two kinds of exception are kept in separate lists.
    return Join({material, "+", plant, "+", pallet, "+", config});
}

// "|" around the sequence number: product "A1" in container 2 and product "A" in container 12 differ.
std::string FixedBoxKey(std::string_view productid, int32_t containerseqno, double lcoord, double wcoord,
                        double hcoord) {
    return Join({productid, "|", std::to_string(containerseqno), "|", Floats({lcoord, wcoord, hcoord})});
}

// ---- the store ----

namespace {

// Outer dictionaries that workers hit hard are split so that readers spread over several locks.
constexpr std::size_t kWideShards = 32;

// The text and its words sit in one object, so that exchanging a single pointer replaces both
// together.
struct TFeatureText {
    std::string text;
    TFeatureWords words;
};

// A stage's override codes, split once: a thread works on one stage at a time, so the last text
// it tested is kept in the thread.
const TFeatureWords& OverrideWords(std::string_view text) {
    // Kept per thread, so no lock is needed. The returned reference is good until this thread asks
    // for a different text, so use it at once and do not store it.
    thread_local std::string lastText;
    thread_local std::optional<TFeatureWords> lastWords;
    // Whether words exist is tested first: lastText starts empty, and an empty text would
    // otherwise seem to be split already.
    if (!lastWords || lastText != text) {
        lastWords.emplace(text);
        lastText.assign(text);
    }
    return *lastWords;
}

// The store behind IStaticData. FDataLock serves callers that need several steps to hold together,
// while FSnapshotLock is held just for the moment in which a snapshot pointer or the version is
// read or replaced.
class TStaticData final : public IStaticData {
  public:
    // oneJob: a store of one job's own records, small and written by one thread: one shard per
    // dictionary, and nothing logged when it goes.
    explicit TStaticData(bool oneJob = false)
        : FOneJob(oneJob),
          FLogger(GetBufferedLogger()),
          FParameters(std::make_shared<const TXMLParameters>()),
          FContainerList(Shards()),
          FContainerSettingsList(1),
          FAxleList(Shards()),
          FLostSpaceList(Shards()),
          FZoneList(Shards()),
          FHighPointList(Shards()),
          FLowPointList(Shards()),
          FCDrawList(Shards()),
          FProductList(Shards()),
          FOrientationList(Shards()),
          FConfigList(Shards()),
          FPDrawList(Shards()),
          FBrennPlantList(Shards()),
          FBrennCustomerList(Shards()),
          FBrennDepotList(1),
          FBrennRouteExceptionList(1),
          FBrennTypeExceptionList(1),
          FBrennMaterialExceptionList(1),
          FProductCategoriesList(Shards()),
          FBrennPlantPalletList(1),
          FGripperInfo(std::make_shared<const TXMLGripper>()) {
        // An empty text is published before the constructor ends, so readers can follow FFeature
        // without a test for null.
        FFeatureHistory.push_back(std::make_unique<TFeatureText>(TFeatureText{std::string(), TFeatureWords("")}));
        FFeature.store(FFeatureHistory.back().get());
    }

    ~TStaticData() override {
        // Clear would write size lines to the log through Profile; the lists of a job store are
        // freed by their own destructors instead.
        if (!FOneJob) Clear(true);
    }

    void Clear(bool AndFree) override;
    bool ReadSpecialIniFiles(const std::string& altPath) override;
    void Profile() override;

    // The list accessors below do not take this lock, so whoever needs a steady view over several
    // calls must hold it and release it with Unlock. Clear acquires it itself.
    void Lock() override { FDataLock.Acquire(); }
    bool TryLock() override { return FDataLock.TryAcquire(); }
    void Unlock() override { FDataLock.Release(); }

    // The caller shares ownership of the snapshot and can go on reading it unchanged after
    // putParameters has put another in its place. A caller that wants newer values has to ask
    // again.
    std::shared_ptr<const TXMLParameters> Parameters() const override {
        std::lock_guard lock(FSnapshotLock);
        return FParameters;
    }
    void putParameters(const TXMLParameters& parameters) override {
        // Copied before the lock is taken, so readers wait for no more than the pointer exchange.
        auto copy = std::make_shared<const TXMLParameters>(parameters);
        std::lock_guard lock(FSnapshotLock);
        FParameters = std::move(copy);
    }

    TRecordList<TXMLContainer>& ContainerList() override { return FContainerList; }
    TRecordList<TXMLSettings>& ContainerSettingsList() override { return FContainerSettingsList; }
    TRecordList2<TXMLAxle>& AxleList() override { return FAxleList; }
    TRecordList2<TXMLLostSpace>& LostSpaceList() override { return FLostSpaceList; }
    TRecordList2<TXMLZone>& ZoneList() override { return FZoneList; }
    TRecordList2<TXMLCeilingFloor>& HighPointList() override { return FHighPointList; }
    TRecordList2<TXMLCeilingFloor>& LowPointList() override { return FLowPointList; }
    TRecordList2<TXMLCDraw>& CDrawList() override { return FCDrawList; }
    TRecordList<TXMLProduct>& ProductList() override { return FProductList; }
    TRecordList2<TXMLOrientation>& OrientationList() override { return FOrientationList; }
    TRecordList2<TXMLConfig>& ConfigList() override { return FConfigList; }
    TRecordList2<TXMLPDraw>& PDrawList() override { return FPDrawList; }
    TRecordList<TXMLStackCode>& StackCodeList() override { return FStackCodeList; }
    TRecordList<TXMLStacking>& StackRuleList() override { return FStackRuleList; }
    TRecordList<TXMLCombiCode>& CombiCodeList() override { return FCombiCodeList; }
    TRecordList<TXMLCombination>& CombinationList() override { return FCombinationList; }
    TCategoryList& ProductCategoriesList() override { return FProductCategoriesList; }

    TJobList& ASyncLoadList() override { return FASyncLoadList; }
    TJobList& IncomingLoadList() override { return FIncomingLoadList; }
    TOptimizerThreadList& OptimizerThreadList() override { return FOptimizerThreadList; }

    std::string GetFeatureCode() const override { return FFeature.load()->text; }
    void SetFeatureCode(const std::string& s) override {
        // Splitting the text is the costly part and happens outside the lock.
        auto next = std::make_unique<TFeatureText>(TFeatureText{s, TFeatureWords(s)});
        std::lock_guard lock(FSnapshotLock);
        // The history must own the text before the pointer to it is published. Growth of the
        // vector moves only the owning pointers, so texts handed out earlier keep their addresses.
        FFeatureHistory.push_back(std::move(next));
        FFeature.store(FFeatureHistory.back().get());
    }
    bool IsFeatureCode(std::string_view CodeToCheck) const override {
        // Acquire pairs with the store in SetFeatureCode: a thread that sees the new pointer also
        // sees the finished word table behind it.
        return FFeature.load(std::memory_order_acquire)->words.Has(CodeToCheck);
    }
    bool IsFeatureCode(std::string_view CodeToCheck, std::string_view overrideFeaturesCode) const override {
        // Override codes can only add features: a code in the store's own text counts even when
        // the override leaves it out.
        if (IsFeatureCode(CodeToCheck)) return true;
        return !overrideFeaturesCode.empty() && OverrideWords(overrideFeaturesCode).Has(CodeToCheck);
    }
    // One code found is enough; an empty list gives false.
    bool IsFeatureCode(const std::vector<std::string>& CodeToCheck) const override {
        for (const std::string& code : CodeToCheck)
            if (IsFeatureCode(std::string_view(code))) return true;
        return false;
    }

    std::string GetVersion() const override {
        // Returned as a copy made under the lock, since SetVersion changes the string in place.
        std::lock_guard lock(FSnapshotLock);
        return FVersion;
    }
    void SetVersion(const std::string& s) override {
        std::lock_guard lock(FSnapshotLock);
        FVersion = s;
    }

    TRecordList<TXMLBrennCustomer>& BrennCustomerList() override { return FBrennCustomerList; }
    TRecordList<TXMLBrennDepot>& BrennDepotList() override { return FBrennDepotList; }
    TRecordList2<TXMLBrennPlant>& BrennPlantList() override { return FBrennPlantList; }
    TRecordList<TXMLBrennPlantPallet>& BrennPlantPalletList() override { return FBrennPlantPalletList; }
    TRecordList<TXMLBrennRouteException>& BrennRouteExceptionList() override {
        return FBrennRouteExceptionList;
    }
    TRecordList<TXMLBrennTypeException>& BrennTypeExceptionList() override { return FBrennTypeExceptionList; }
    TRecordList<TXMLBrennMaterialException>& BrennMaterialExceptionList() override {
        return FBrennMaterialExceptionList;
    }

    // A snapshot like Parameters: ReadSpecialIniFiles replaces the whole record and does not touch
    // one already handed out.
    std::shared_ptr<const TXMLGripper> GripperInfo() const override {
        std::lock_guard lock(FSnapshotLock);
        return FGripperInfo;
    }

  private:
    std::size_t Shards() const { return FOneJob ? 1 : kWideShards; }

    // Must stay declared before the lists: members are initialized in the order of declaration,
    // and Shards() reads this flag while they are being built.
    const bool FOneJob;
    TOpportunisticMutex FDataLock;
    decltype(GetBufferedLogger()) FLogger;
    TJobList FASyncLoadList;
    TJobList FIncomingLoadList;
    TOptimizerThreadList FOptimizerThreadList;

    mutable std::mutex FSnapshotLock;  // guards the snapshots, the version and the feature history
    std::shared_ptr<const TXMLParameters> FParameters;
    std::string FVersion;
    // Every feature text ever set stays until the store dies, so a reader needs no lock: the
    // text is set at start-up, and a later change only adds one entry.
    std::vector<std::unique_ptr<TFeatureText>> FFeatureHistory;
    // Points into FFeatureHistory, which is why entries there must not be removed while the store
    // lives.
    std::atomic<const TFeatureText*> FFeature{nullptr};

    TRecordList<TXMLContainer> FContainerList;
    TRecordList<TXMLSettings> FContainerSettingsList;
    TRecordList2<TXMLAxle> FAxleList;
    TRecordList2<TXMLLostSpace> FLostSpaceList;
    TRecordList2<TXMLZone> FZoneList;
    TRecordList2<TXMLCeilingFloor> FHighPointList;
    TRecordList2<TXMLCeilingFloor> FLowPointList;
    TRecordList2<TXMLCDraw> FCDrawList;
    TRecordList<TXMLProduct> FProductList;
    TRecordList2<TXMLOrientation> FOrientationList;
    TRecordList2<TXMLConfig> FConfigList;
    TRecordList2<TXMLPDraw> FPDrawList;
    TRecordList<TXMLStackCode> FStackCodeList;
    TRecordList<TXMLStacking> FStackRuleList;
    TRecordList<TXMLCombiCode> FCombiCodeList;
    TRecordList<TXMLCombination> FCombinationList;
    TRecordList2<TXMLBrennPlant> FBrennPlantList;
    TRecordList<TXMLBrennCustomer> FBrennCustomerList;
    TRecordList<TXMLBrennDepot> FBrennDepotList;
    TRecordList<TXMLBrennRouteException> FBrennRouteExceptionList;
    TRecordList<TXMLBrennTypeException> FBrennTypeExceptionList;
    TRecordList<TXMLBrennMaterialException> FBrennMaterialExceptionList;
    TCategoryList FProductCategoriesList;
    TRecordList<TXMLBrennPlantPallet> FBrennPlantPalletList;

    std::shared_ptr<const TXMLGripper> FGripperInfo;
};

void TStaticData::Profile() {
    // The sizes are all taken before the first line is logged, but one after another and without
    // FDataLock, so they need not fit together while other threads write.
    const std::pair<const char*, std::size_t> sizes[] = {
        {"containersList", FContainerList.Count()},
        {"settingsList", FContainerSettingsList.Count()},
        {"zoneList", FZoneList.Count()},
        {"productList", FProductList.Count()},
        {"configList", FConfigList.Count()},
        {"customerList", FBrennCustomerList.Count()},
        {"routeExceptionList", FBrennRouteExceptionList.Count()},
        {"typeExceptionList", FBrennTypeExceptionList.Count()},
        {"materialExceptionList", FBrennMaterialExceptionList.Count()},
        {"depotList", FBrennDepotList.Count()},
    };
    for (const auto& [name, size] : sizes)
        FLogger->Log(std::string("List ") + name + " size " + std::to_string(size));
}

// Empties the record lists and the categories. Parameters, gripper, version, feature text and job
// lists stay as they are, and the argument makes no difference.
void TStaticData::Clear(bool /*AndFree*/) {
    // Runs first so that the log shows the sizes before they drop to zero, and outside FDataLock
    // so that logging holds nobody up.
    Profile();
    FDataLock.Acquire();
    try {
        FContainerList.Clear();
        FContainerSettingsList.Clear();
        FAxleList.Clear();
        FLostSpaceList.Clear();
        FZoneList.Clear();
        FHighPointList.Clear();
        FLowPointList.Clear();
        FCDrawList.Clear();
        FProductList.Clear();
        FOrientationList.Clear();
        FConfigList.Clear();
        FPDrawList.Clear();
        FStackCodeList.Clear();
        FStackRuleList.Clear();
        FCombiCodeList.Clear();
        FCombinationList.Clear();
        FBrennPlantList.Clear();
        FBrennCustomerList.Clear();
        FBrennDepotList.Clear();
        FBrennRouteExceptionList.Clear();
        FBrennTypeExceptionList.Clear();
        FBrennMaterialExceptionList.Clear();
        FProductCategoriesList.Clear();
        FBrennPlantPalletList.Clear();
    } catch (...) {
        // The lock is taken by hand, so it has to be given back on this path too before the
        // exception goes on.
        FDataLock.Release();
        throw;
    }
    FDataLock.Release();
    // What readers no longer see is freed now rather than at the next writes.
    CollectRetired();
}

// ---- gripper.ini ----

namespace {

// A direction is kept in one byte; 0 is stored as 255, as -1 is.
uint8_t DirectionByte(int32_t v) { return v == 0 ? uint8_t(255) : static_cast<uint8_t>(v & 0xFF); }

}  // namespace

bool TStaticData::ReadSpecialIniFiles(const std::string& altPath) {
    namespace fs = std::filesystem;
    // With an error code, is_regular_file reports a path it cannot look at as false instead of
    // throwing.
    std::error_code ec;
    // The working directory comes first and altPath is just the fallback. When neither has the
    // file, the result is false and the current gripper stays.
    fs::path file = fs::path("gripper.ini");
    if (!fs::is_regular_file(file, ec)) {
        file = fs::path(altPath) / "gripper.ini";
        // An empty altPath would name the same relative file again, so it ends the search.
        if (altPath.empty() || !fs::is_regular_file(file, ec)) return false;
    }
    const TIniReader ini(file.string());
    const std::string_view S = "Gripper";

    // Filled in on a private copy while readers keep the old record. A key absent from the file
    // takes the default given on its line, not the value of an earlier read.
    auto g = std::make_shared<TXMLGripper>(*GripperInfo());
    // -1 & 0xFF is 255, so a missing key, -1 and 0 all end up as 255, while 1 stays 1. The field
    // is unsigned: compare it with 255, not with -1.
    g->frontLoadDirection = DirectionByte(ini.ReadInteger(S, "frontLoadDirection", -1));
    g->conveyorDirection = DirectionByte(ini.ReadInteger(S, "conveyorDirection", 1));
    g->maxSpread = ini.ReadFloat(S, "maxSpread", 1250);
    g->maxReach = ini.ReadFloat(S, "maxReach", 600);
    g->distToStop = ini.ReadFloat(S, "distToStop", 625);
    g->numForks = ini.ReadInteger(S, "numForks", 4);
    g->forkWidth = ini.ReadFloat(S, "forkWidth", 90);
    // Read after forkWidth, which is its default: a file with forkWidth 80 and no base width gives
    // 80 for both.
    g->forkBaseWidth = ini.ReadFloat(S, "forkBaseWidth", g->forkWidth);
    g->forkPitch = ini.ReadFloat(S, "forkPitch", 35);
    g->forkVerticalStroke = ini.ReadFloat(S, "forkVerticalStroke", 200);
    g->forkMinPickupSideGap = ini.ReadFloat(S, "forkMinPickupSideGap", 25);
    g->forkMinPickupTipGap = ini.ReadFloat(S, "forkMinPickupTipGap", 30);
    g->forkMinDistance = ini.ReadFloat(S, "forkMinDistance", 15);
    g->dropDirections = ini.ReadInteger(S, "dropDirections", 2);
    g->singleForkMaxWeight = ini.ReadFloat(S, "singleForkMaxWeight", 17.5);
    g->singleForkMaxWidth = ini.ReadFloat(S, "singleForkMaxWidth", 350);
    g->maxDropsPerPickup = ini.ReadInteger(S, "maxDropsPerPickup", 1);
    g->clampLength = ini.ReadFloat(S, "clampLength", 200);
    g->minclamping = ini.ReadFloat(S, "minclamping", 40);
    g->maxUnusedForksAtStart = ini.ReadInteger(S, "maxUnusedForksAtStart", 3);
    g->minPickUpBracingFactor = ini.ReadFloat(S, "minPickUpBracingFactor", 0.5);
    g->minBoxSupportFactor = ini.ReadFloat(S, "minBoxSupportFactor", 0.7);
    g->frameClearance = ini.ReadFloat(S, "frameClearance", 0);
    g->outputspecversion = ini.ReadInteger(S, "outputspecversion", 1);
    // Lower case, so the spelling in the file does not matter to later comparisons; these must use
    // lower-case words such as "far-right".
    g->palletxyorigin = LowerCase(ini.ReadString(S, "palletxyorigin", "far-right"));
    g->test1 = ini.ReadBool(S, "test1", false);
    g->test2 = ini.ReadBool(S, "test2", false);
    g->test3 = ini.ReadBool(S, "test3", false);
    g->test4 = ini.ReadBool(S, "test4", false);
    g->maxOverallRuntime = ini.ReadInteger(S, "maxOverallRuntime", 999999);
    // Comes after the reads because the offsets are worked out from the fields. They have no keys
    // of their own, so without this call they would keep the values of the copied record.
    g->CalcForkOffsets(true);

    // Published last and in one step, so no reader meets a half-filled gripper.
    std::lock_guard lock(FSnapshotLock);
    FGripperInfo = std::move(g);
    return true;
}

// Guards just the pointer below; the store it leads to has its own locks.
std::mutex gStaticDataMutex;
std::shared_ptr<IStaticData> gStaticData;

}  // namespace

// The first caller creates the store, later ones share it. A second thread may receive it before
// the settings have been handed over, and until then its feature text is empty and every feature
// test without override codes says no.
std::shared_ptr<IStaticData> GetStaticData() {
    std::shared_ptr<IStaticData> store;
    {
        std::lock_guard lock(gStaticDataMutex);
        if (gStaticData) return gStaticData;
        store = gStaticData = std::make_shared<TStaticData>();
    }
    // The feature codes come from the settings, now or whenever they are loaded. Subscribed
    // outside the lock: the hand-over may run at once, on this thread.
    AddSettingsHandOver([weak = std::weak_ptr<IStaticData>(store)](const TTrevaloIniProperties& settings) {
        // The weak pointer keeps the subscription from holding the store alive; once the store is
        // gone, a later hand-over does nothing.
        if (auto s = weak.lock()) s->SetFeatureCode(settings.FeatureCode());
    });
    // The local reference is returned because gStaticData may have been reset since the lock was
    // released.
    return store;
}

// Each call makes a new store that belongs to the caller. Its feature text stays empty unless
// SetFeatureCode is called on it.
std::shared_ptr<IStaticData> CreateJobRecordStore() { return std::make_shared<TStaticData>(true); }

void ResetStaticDataForTesting() {
    // Declared before the lock, so the old store is destroyed, with the clearing and logging that
    // brings, only after the mutex is free. Holders of a reference keep the old store alive, and
    // the next GetStaticData creates a new one.
    std::shared_ptr<IStaticData> old;
    std::lock_guard lock(gStaticDataMutex);
    old.swap(gStaticData);
}

}  // namespace trv
