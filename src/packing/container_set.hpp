// The container types of one engine thread for one job stage, with the index sets and flags that
// summarise them.
//
// A TCData is a plain value: copying it copies every container and set. The run options and the
// tracing facade are observed, not owned; a copy that goes to another thread must be bound to
// that thread's options with BindOptions.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "foundation/big_set.hpp"
#include "foundation/helpers.hpp"
#include "model/opt_info.hpp"
#include "packing/container_info.hpp"

namespace trv {

class TCData {
public:
    explicit TCData(TXMLOptInfo& options);

    std::shared_ptr<IMyCodesite> trace;  // process-wide tracing facade
    TXMLOptInfo* options = nullptr;      // the thread's run options, not owned
    std::vector<TContainerInfo> containers;  // position = container index
    TBigSet allTypes{0};
    TBigSet currentTypes{0};
    TBigSet extraTypes{0};
    bool costsInUse = false;
    bool hasAxleLimits = false;
    bool hasCOGLimits = false;
    bool hasUseOnlyIfRequired = false;
    bool hasPreferred = false;

    // Points this set and every container at other run options (those of the thread that owns
    // this copy).
    void BindOptions(TXMLOptInfo& opts);

    // fixedBoxes: the job places boxes itself, in the frame it gives (no wall is cut at the front).
    void Prepare(bool fixedBoxes = false);
    bool ContainerAllowed(const TBigSet& set, int32_t ix) const;
    void CheckContainerSequences(const TBigSet& allowed);
    void FindSameSizeContainer(const TContainerInfo*& container) const;
    int32_t TotalAvailable() const noexcept;
    void SelectPreferred(bool preferred, TBigSet& set);
    void SetContainerCosts();
    void Trace(std::string_view text) const;
};

}  // namespace trv
