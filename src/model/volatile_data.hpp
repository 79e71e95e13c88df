// The whole state of the one job an optimizer worker is running: the load with its stages, the
// container and product lines, and the result the engine driver writes back (loaded containers,
// blocks, drops, gripper plans), plus the order job of a warehouse-robot pick job.
//
// Threads: the instance belongs to its worker thread. The product-line list is the one part other
// threads read while a job runs (isProductInLoad): it is changed only with PtLLock held for
// writing, and other threads read it only with PtLLock held for reading. The worker's own reads
// need no lock, since only the worker changes the list.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/buffered_logger.hpp"
#include "model/list_handler.hpp"
#include "model/static_data.hpp"
#include "model/xml_container.hpp"
#include "model/xml_load.hpp"
#include "model/xml_product.hpp"

namespace trv {

// The gripper pick plan of a loaded container; defined by the block post-processing.
class tGripperFunctions;

// One task of a warehouse-robot pick job.
struct TLocusOrderJobTask {
    std::string JobTaskId;
    std::string EventAction;
    std::string OrderId;
    std::string OrderLineId;
    std::string OrderType;
    std::string CustOwner;
    std::string SiteId;
    std::string TaskType;
    std::string TaskLocation;
    int32_t TaskQty = 0;
    std::string ItemNo;
    std::vector<std::string> ItemUPC;
    std::string ItemDesc;
    double ItemLength = 0;
    double ItemWidth = 0;
    double ItemHeight = 0;
    double ItemWeight = 0;
    std::string ItemImageUrl;
    double ItemStackHeight = 0;
    std::string custom2;
    int32_t custom3 = 0;
    std::string custom4;
    std::string custom5;
    std::string custom7;
    std::string custom8;
    std::string custom9;
    std::string custom10;
    std::string LotNo;
    bool CaptureLotNo = false;
    int32_t CaptureLotNoQty = 0;
    bool CaptureSerialNo = false;
    int32_t CaptureSerialNoQty = 0;

    bool operator==(const TLocusOrderJobTask&) const = default;
};

struct TLocusJobTask {
    std::vector<TLocusOrderJobTask> orderJobTask;

    bool operator==(const TLocusJobTask&) const = default;
};

// The pick job of a warehouse-robot job.
struct TLocusOrderJob {
    std::string EventType;
    std::string JobId;
    std::string JobDate;
    int32_t JobPriority = 0;
    std::string JobPriorityGroup;
    std::string RequestId;
    std::string NextWorkArea;
    std::unique_ptr<TLocusJobTask> JobTasks;  // owned; empty when the job named no tasks
};

// Statistics of one group of first-stage loads for the rebalance check (utilizations in percent).
struct TLCInfo {
    explicit TLCInfo(std::string groupId) : id(std::move(groupId)) {}

    int32_t count = 0;
    double minVol = 999999.9;
    double maxVol = 1;
    double totalVol = 0;
    int32_t minSeq = 9999;
    int32_t maxSeq = 0;
    double scale = 0;
    std::string id;           // the group's customer text
    std::string containerId;  // container of the last load counted
};

// A single-block load higher than 40 takes no part in the rebalance statistics.
bool IsTallSingleBlockContainer(const TXMLLoadedContainer& lc);

class TVolatileData {
public:
    // The loaded-products summary: key "productid-containerseqno-block-stage", in key order.
    using TLoadedProducts = std::map<std::string, TXMLloadedProduct>;

    // Takes the process's logger, query facade and master-data store.
    TVolatileData();
    // Takes the given services (each must be set).
    TVolatileData(std::shared_ptr<IBufferedLogger> logger, std::shared_ptr<IListHandler> listHandler,
                  std::shared_ptr<IStaticData> staticData);
    ~TVolatileData();
    TVolatileData(const TVolatileData&) = delete;
    TVolatileData& operator=(const TVolatileData&) = delete;

    // ---- lookups: from the front of their list; nothing is nullptr, -1 or false ----
    TXMLPtL* getPackageToLoad(std::string_view PackageId, int32_t autoid) const;
    TXMLPtL* getPackageToLoad(int32_t autoid) const;
    // The first line of that stage with that autoid: a later stage numbers its lines anew.
    TXMLPtL* getStagePackageToLoad(int32_t stage, int32_t autoid) const;
    // The first line of that group index that belongs to a batch (batch not 0).
    TXMLPtL* getPackageToLoadByGroupIndex(int32_t GroupIndex) const;
    // Any autoid when autoid is 0.
    int32_t getPackageToLoadIndex(std::string_view PackageId, int32_t autoid) const;
    bool getPtLForBlock(int32_t autoid, TXMLPtL*& ptl) const;
    // Safe from any thread.
    bool isProductInLoad(std::string_view id) const;
    int32_t getContainerToLoadIndex(std::string_view ContainerId) const;
    TXMLLoadedContainer* getLoadedContainer(int32_t SeqNr) const;
    int32_t getLoadedContainerIndexBySeqNr(int32_t SeqNr) const;
    TXMLBlock* getBlock(int32_t ContainerSeqNr, int32_t index) const;
    TXMLBlock* getBlockByAutoId(int32_t autoId) const;
    TXMLFixedBox* getFixedBoxByProductId(std::string_view id) const;
    int32_t countBlocks(int32_t ContainerSeqNr) const;
    int32_t countLoadedContainers() const;
    int32_t GetNumLockedContainers(int32_t stageIndex) const;

    // ---- changes ----
    void addBlock(std::unique_ptr<TXMLBlock> block);
    void deleteBlocks();
    void deleteBlocks(int32_t CntnrSeqNr);
    void deleteLoadedContainers();
    // Ascending sequence; lines of equal sequence keep their order.
    void SortCtLListBySequence();
    void GetGripperReady();
    // Resets the state before stageIndex is optimized (again). With includeLocked everything of
    // the result goes and every line gets its quantity as read back; without, the locked loads
    // and the blocks marked to keep in place stay, and the other blocks give their units back.
    // Either way the product lines of stageIndex are removed.
    void GetCoreDataReady(int32_t stageIndex, bool includeLocked);
    // The one way to say that a rule the job gives is not kept by the plan (an engine that does not
    // hold it, settings it cannot be kept without): "<rule> is not held: <why>" joins the answer's
    // warnings once per job, however many stages, rounds or containers say it, and the log.
    // rule names what the job gave ("setting minwidthgap of container C"), why says why.
    void WarnRuleNotHeld(std::string_view rule, std::string_view why);

    // ---- queries ----
    // Logs the first line of the stage that is not fully loaded.
    bool EverythingGotLoaded(int32_t stageIndex) const;
    bool EverythingIsZero(bool skip) const;
    // Sums the master-data totals of the lines that still have a quantity. Note the crossed
    // fields: volume receives the summed weights and weight the summed volumes (see the .cpp).
    void calcLoadVolumeAndWeight(double& volume, double& weight) const;
    TLoadedProducts getLoadedProducts() const;
    bool Stage2ContainerHasZones() const;
    bool isBramvel(int32_t stageIndex) const;
    // "rr-pp": the block's row (a new row at each change of depth) and its place in the row,
    // counted over the blocks after the first stage.
    std::string GetBulkPosition(const TXMLBlock& block) const;
    // "nnn": the bay of the block's zone in the first second-stage load, left bays odd, right even.
    std::string GetBayPosition(const TXMLBlock& block) const;
    void Profile() const;

    // ---- stage transition ----
    // Turns every load of fromStage into a temporary product and a product line of the next
    // stage; lines of fromStage with units left over move on to the next stage as well.
    void CreateNextStage(int32_t fromStage);
    // The customer of a load's first-stage blocks (the last one found); nullptr when none.
    TRecordRef<TXMLBrennCustomer> LoadedContainerCustomer(const TXMLLoadedContainer& lc) const;
    // The highest batch of the lines whose blocks the load holds; at least 1.
    int32_t LoadedContainerMaxBatch(const TXMLLoadedContainer& lc) const;
    // The master product of the load's first block; nullptr when none.
    TRecordRef<TXMLProduct> FirstBlockProduct(const TXMLLoadedContainer& lc) const;
    // Looks for a group of first-stage loads whose utilizations lie too far apart; with
    // andMakeChanges prepares the second stage to re-optimize its two extreme loads.
    bool BrennRebalanceRequired(bool andMakeChanges);

    // ---- loaded-container figures ----
    // Recomputes the summary figures of a loaded container from its blocks.
    void CalcLoadedContainerData(int32_t ContainerSeqNr);

    std::shared_ptr<IBufferedLogger> Logger;
    std::shared_ptr<IStaticData> StaticData;
    // Guards productsToLoadList (see the top of this file).
    mutable std::shared_mutex PtLLock;
    std::unique_ptr<TXMLLoad> Solution;  // empty until a reader sets it
    std::vector<std::unique_ptr<TXMLStage>> StageList;
    std::vector<std::unique_ptr<TXMLDrop>> dropList;
    std::map<std::string, std::unique_ptr<TXMLFixedBox>> fixedBoxList;
    std::vector<std::unique_ptr<TXMLCtL>> containersToLoadList;
    std::vector<std::unique_ptr<TXMLPtL>> productsToLoadList;  // change only under PtLLock
    std::vector<std::unique_ptr<TXMLLoadedContainer>> loadedContainersList;  // all stages
    std::vector<std::unique_ptr<TXMLBlock>> loadedPackagesList;              // all containers and stages
    std::vector<std::string> commentList;
    // What the answer must tell the client about its job beyond the plan (a part of the job that
    // was not planned, and why); one sentence each.
    std::vector<std::string> warningList;
    std::vector<std::shared_ptr<tGripperFunctions>> gripperSolutionList;
    std::unique_ptr<TLocusOrderJob> orderJob;  // pick jobs only
    // The job's master-data facade: what the job gives over the shared store
    // (model/job_master_data.hpp). The job's readers add to it, everything that plans or answers
    // the job reads through it.
    std::shared_ptr<IListHandler> lh;
    // Forgets what the job gave: the next job starts from the shared store alone.
    void DropJobMasterData();

private:
    std::shared_ptr<IListHandler> FSharedLh;  // the shared facade under lh
    // The first product line of that stage with that autoid and product.
    const TXMLPtL* FindLine(int32_t stage, int32_t autoid, std::string_view productid) const;
};

}  // namespace trv
