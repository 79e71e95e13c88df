// The block-list adapter between one loaded container of a job and a block list: it writes the
// list back as the container's result blocks and recomputes the container's figures, and it can
// mark the load zone of each block. The pattern driver makes one per planned trailer on the
// worker thread that owns the job, and frees it right after.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "blocks/block_list_functions.hpp"
#include "foundation/prod_type.hpp"
#include "model/list_handler.hpp"
#include "model/volatile_data.hpp"

namespace trv {

class TBlocksIF {
public:
    int32_t ContainerSeqNr = 0;                 // seqno of the loaded container it serves
    int32_t Stage = 0;                          // > 0: blocks name that stage's lines
    std::shared_ptr<IListHandler> ListHandler;  // the job's master-data facade
    TVolatileData* VolatileData = nullptr;      // the job; not owned
    std::unique_ptr<TBlockListFunctions> blocks;  // an empty block list made with the adapter
    TXMLLoadedContainer* LoadedContainer = nullptr;  // list position LCIndex - 1; null outside the list
    TRecordRef<TXMLContainer> Container;        // its master-data type; null when unknown
    TRecordRef<TXMLSettings> CSettings;         // found through the facade; not read

    TBlocksIF(TVolatileData& volatileData, int32_t LCIndex);
    ~TBlocksIF();
    TBlocksIF(const TBlocksIF&) = delete;
    TBlocksIF& operator=(const TBlocksIF&) = delete;

    // Exact, case-sensitive; any other text is a box.
    static TProdType ProductType(std::string_view prdtypestring);

    // Replaces the container's result blocks by one block per list entry, in list order, and
    // recomputes the container's figures (also when an exception passes). made, when given,
    // receives the new result blocks in list order.
    void ReadBlockList(const TBlockDataList& blockList, std::vector<TXMLBlock*>* made = nullptr);
    // Each block's zone index and load direction: the first zone, in sequence order, that holds
    // its back-left-bottom corner; -1 and 0 for none.
    void DetectBlockLoadSpaces(TBlockDataList& blockList);

private:
    void WriteBlocks(const TBlockDataList& blockList, std::vector<TXMLBlock*>* made);
};

}  // namespace trv
