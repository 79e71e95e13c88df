// The pallet-pattern driver. For a job whose feature codes include "D&Q" or "D&QNEW" the worker
// runs it for a stage instead of an engine: it takes the containers to load in sequence order,
// fills one trailer after the other with the job's open units treated as whole pallets, and
// writes every loaded trailer back into the job (a loaded container, one block per pallet, the
// lines' loaded quantities, the first stage's totals and the axle shares). The worker then
// finishes the stage as after an engine run.
//
// One driver serves one PlacePallets call on the worker thread that owns the job. Exceptions are
// not caught here: the planners are freed on the way out and the worker's job handler takes them.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "blocks/blocks_if.hpp"
#include "blocks/pallet_pattern_model.hpp"
#include "model/list_handler.hpp"
#include "model/static_data.hpp"
#include "model/volatile_data.hpp"

namespace trv {

class TPatternIF {
public:
    std::unique_ptr<TBlocksIF> BlocksIF;       // made per stored trailer, freed right after
    std::shared_ptr<IListHandler> listHandler;  // the job's master-data facade
    std::shared_ptr<IStaticData> StaticData;    // feature-code tests
    TVolatileData* VolatileData = nullptr;      // the job; not owned

    explicit TPatternIF(TVolatileData& volatileData);
    ~TPatternIF();
    TPatternIF(const TPatternIF&) = delete;
    TPatternIF& operator=(const TPatternIF&) = delete;

    // Plans the lines of one stage: its trailers and the units ordered for it.
    void PlacePallets(int32_t stage = 1);

    // The planner of one container-to-load line: the trailer, its position limit and back
    // height from the first zone, and the axles by feature code. Null for an unknown container.
    std::unique_ptr<TPalletOpt> CreatePlanner(const TXMLCtL& line) const;

private:
    bool LoadPallets(TPalletOpt& opt, int32_t lcSeq);
    void StoreLoadedContainer(TPalletOpt& opt, int32_t lcSeq, int32_t ctlIndex);
    void AxleShares(TXMLLoadedContainer& lc, double axleMoment) const;
    void Warn(const std::string& key, const std::string& text);

    std::set<std::string> FWarned;  // one warning per missing record and call
    int32_t FStage = 1;              // the stage being planned
};

}  // namespace trv
