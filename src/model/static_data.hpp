// The process-wide master-data store: every dictionary of master data, the parameters, the
// gripper settings, the feature codes, the version text and the job queues that the server's
// threads share. Adding, finding and deleting entries goes through the query facade
// (model/list_handler.hpp), which forms the keys below.
//
// Locking: the store mutex (Lock/TryLock/Unlock, re-entrant for its holder) serializes bulk
// imports, clearing and the temporary-product roll-off; it is always taken before the facade
// lock, never after. Each dictionary also guards itself (model/store_dictionary.hpp): lookups
// take no lock, and a lookup racing a removal is safe, since records leave the store only as
// shared pointers and nothing is freed under a reader.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/opt_info.hpp"
#include "model/store_dictionary.hpp"
#include "model/xml_container.hpp"
#include "model/xml_product.hpp"

namespace trv {

class TJob;
class TOptimizerThread;

// A dictionary of records of one kind, and one of per-container or per-product inner dictionaries.
template <class T>
using TRecordList = TStoreDictionary<const T>;
template <class T>
using TRecordList2 = TStoreDictionary<TRecordList<T>>;
// product category -> product id
using TCategoryList = TStoreDictionary<const std::string>;

// A job list with its own lock; the store holds the jobs together with their other users.
// Threads that wait for a job wait on the list itself: adding a job wakes them.
class TJobList {
  public:
    using TItems = std::deque<std::shared_ptr<TJob>>;

    // The list under its lock for as long as the view lives (to add, take or scan in one step).
    // A view that leaves more jobs than it found wakes the waiters.
    class TLocked {
      public:
        explicit TLocked(TJobList& owner) : FOwner(owner), FLock(owner.FMutex), FFound(owner.FItems.size()) {}
        ~TLocked() {
            const bool added = FOwner.FItems.size() > FFound;
            FLock.unlock();
            if (added) FOwner.FChanged.notify_all();
        }
        TLocked(const TLocked&) = delete;
        TLocked& operator=(const TLocked&) = delete;
        TItems& operator*() const { return FOwner.FItems; }
        TItems* operator->() const { return &FOwner.FItems; }

      private:
        TJobList& FOwner;
        std::unique_lock<std::mutex> FLock;
        const std::size_t FFound;
    };

    TLocked LockList() { return TLocked(*this); }
    void Add(std::shared_ptr<TJob> job);
    // The first job, removed from the list; empty when the list is empty.
    std::shared_ptr<TJob> TakeFirst();
    bool Remove(const TJob* job);
    std::size_t Count() const;

    // Waits until ready(items), looked at under the list's lock, holds or d has passed; a job
    // added or Wake makes it look again. What ready gave at the last look.
    template <class Ready>
    bool WaitFor(std::chrono::steady_clock::duration d, Ready ready) {
        std::unique_lock lock(FMutex);
        return FChanged.wait_for(lock, d, [&] { return ready(std::as_const(FItems)); });
    }
    // Makes every waiter look again: for a change that ready reads outside the list.
    void Wake();

  private:
    mutable std::mutex FMutex;
    std::condition_variable FChanged;  // a job added, or Wake
    TItems FItems;
};

// Filled once at start-up and only read afterwards, so it has no lock.
using TOptimizerThreadList = std::vector<std::shared_ptr<TOptimizerThread>>;

class IStaticData {
  public:
    virtual ~IStaticData() = default;

    // Empties every master-data dictionary under the store mutex; parameters, gripper settings,
    // feature codes, version and job lists stay. AndFree is kept for the destructor's call: the
    // dictionaries stay allocated (empty) either way, so references handed out never dangle.
    virtual void Clear(bool AndFree) = 0;
    // Reads "gripper.ini" from the working directory or altPath; false when neither exists.
    virtual bool ReadSpecialIniFiles(const std::string& altPath) = 0;
    virtual void Profile() = 0;

    virtual void Lock() = 0;
    virtual bool TryLock() = 0;
    virtual void Unlock() = 0;

    // A consistent snapshot of the parameters; putParameters copies new values in by replacing it.
    virtual std::shared_ptr<const TXMLParameters> Parameters() const = 0;
    virtual void putParameters(const TXMLParameters& parameters) = 0;

    virtual TRecordList<TXMLContainer>& ContainerList() = 0;
    virtual TRecordList<TXMLSettings>& ContainerSettingsList() = 0;
    virtual TRecordList2<TXMLAxle>& AxleList() = 0;
    virtual TRecordList2<TXMLLostSpace>& LostSpaceList() = 0;
    virtual TRecordList2<TXMLZone>& ZoneList() = 0;
    virtual TRecordList2<TXMLCeilingFloor>& HighPointList() = 0;
    virtual TRecordList2<TXMLCeilingFloor>& LowPointList() = 0;
    virtual TRecordList2<TXMLCDraw>& CDrawList() = 0;
    virtual TRecordList<TXMLProduct>& ProductList() = 0;
    virtual TRecordList2<TXMLOrientation>& OrientationList() = 0;
    virtual TRecordList2<TXMLConfig>& ConfigList() = 0;
    virtual TRecordList2<TXMLPDraw>& PDrawList() = 0;
    virtual TRecordList<TXMLStackCode>& StackCodeList() = 0;
    virtual TRecordList<TXMLStacking>& StackRuleList() = 0;
    virtual TRecordList<TXMLCombiCode>& CombiCodeList() = 0;
    virtual TRecordList<TXMLCombination>& CombinationList() = 0;
    virtual TCategoryList& ProductCategoriesList() = 0;

    virtual TJobList& ASyncLoadList() = 0;
    virtual TJobList& IncomingLoadList() = 0;
    virtual TOptimizerThreadList& OptimizerThreadList() = 0;

    virtual std::string GetFeatureCode() const = 0;
    virtual void SetFeatureCode(const std::string& s) = 0;
    // Whole-word, case-insensitive test against the feature-code string.
    virtual bool IsFeatureCode(std::string_view CodeToCheck) const = 0;
    // The same, then against a stage's override codes.
    virtual bool IsFeatureCode(std::string_view CodeToCheck, std::string_view overrideFeaturesCode) const = 0;
    // True when any of the codes passes.
    virtual bool IsFeatureCode(const std::vector<std::string>& CodeToCheck) const = 0;

    virtual std::string GetVersion() const = 0;
    virtual void SetVersion(const std::string& s) = 0;

    virtual TRecordList<TXMLBrennCustomer>& BrennCustomerList() = 0;
    virtual TRecordList<TXMLBrennDepot>& BrennDepotList() = 0;
    virtual TRecordList2<TXMLBrennPlant>& BrennPlantList() = 0;
    virtual TRecordList<TXMLBrennPlantPallet>& BrennPlantPalletList() = 0;
    virtual TRecordList<TXMLBrennRouteException>& BrennRouteExceptionList() = 0;
    virtual TRecordList<TXMLBrennTypeException>& BrennTypeExceptionList() = 0;
    virtual TRecordList<TXMLBrennMaterialException>& BrennMaterialExceptionList() = 0;

    // A consistent snapshot of the gripper settings (replaced as a whole by ReadSpecialIniFiles).
    virtual std::shared_ptr<const TXMLGripper> GripperInfo() const = 0;
};

// The one store of the process, created on first use.
std::shared_ptr<IStaticData> GetStaticData();
// Test-only: drops the process's store so that the next GetStaticData creates a fresh one.
void ResetStaticDataForTesting();
// A store of its own for one job's records (model/job_master_data.hpp): empty, small, and silent
// when it goes; its job lists, feature codes and version are unused.
std::shared_ptr<IStaticData> CreateJobRecordStore();

// Whole-word, ASCII case-insensitive search of code in text: the match must be bounded on each
// side by the text's end or a change between word characters (letters, digits, underscore) and
// others. White space inside code is ignored; an empty code is never found.
bool ContainsWholeWord(std::string_view text, std::string_view code);

// Dictionary keys. Numbers are written with two decimals ("%f"), so records whose key numbers
// agree to two decimals share a key and the later replaces the earlier. Where a text or integer
// of varying width is followed by another part, the parts are kept apart so that different
// records can never share a key.
std::string AxleKey(std::string_view containerid, double depthcrd);
std::string LostSpaceKey(double length, double width, double height, double depthcrd, double widthcrd,
                         double heightcrd);
std::string ZoneKey(int32_t sequence);
std::string CeilingFloorKey(double coord, double height);
std::string CDrawKey(std::string_view containerid, double length, double width, double height,
                     double depthcrd, double widthcrd, double heightcrd);
std::string OrientationKey(int32_t orientationnum);
std::string ConfigKey(int32_t configindex);
std::string PDrawKey(int32_t configindex, double length, double width, double height, double depthcrd,
                     double widthcrd, double heightcrd);
std::string StackCodeKey(std::string_view code);
std::string StackRuleKey(std::string_view topcode, std::string_view bottomcode);
std::string CombinationKey(std::string_view firstcode, std::string_view secondcode);
std::string TypeExceptionKey(std::string_view type, std::string_view plant, std::string_view pallet,
                             std::string_view config);
std::string MaterialExceptionKey(std::string_view material, std::string_view plant, std::string_view pallet,
                                 std::string_view config);
std::string FixedBoxKey(std::string_view productid, int32_t containerseqno, double lcoord, double wcoord,
                        double hcoord);

}  // namespace trv
