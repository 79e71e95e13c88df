// Small shared pieces of the box preprocessing files; not for use elsewhere.
#pragma once

#include <cstdint>

#include "foundation/features.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/box_info.hpp"
#include "packing/config_info.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"

namespace trv::boxprep::detail {

inline TXMLOptInfo& Opts(tBData& bd) { return *bd.options; }
inline const TXMLOptInfo& Opts(const tBData& bd) { return *bd.options; }

inline bool Has(const tBData& bd, TFeature f) { return RunHasFeature(*bd.options, f); }
inline int Variant(const tBData& bd) { return bd.options->ThreadVariant(); }

// A configuration the box has enough units for.
inline bool Usable(const tBoxInfo& box, const tConfigInfo& c) noexcept { return c.units <= box.quantity; }

// "The" container of the steps that need one: the first of the set. Callers check for an empty set.
inline TContainerInfo& C0(TCData& cd) { return cd.containers.front(); }
inline const TContainerInfo& C0(const TCData& cd) { return cd.containers.front(); }

inline bool SingleContainerType(const TCData& cd) noexcept { return cd.containers.size() == 1; }

// Some member of the set other than 0.
inline bool HasNonZeroMember(TByteSet s) noexcept {
    s.Exclude(0);
    return !s.IsEmpty();
}

}  // namespace trv::boxprep::detail
