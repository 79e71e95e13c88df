// The pallet search's container level is not in this test binary yet; these weak stand-ins give
// way to the real definitions as soon as those are linked. The optimizer thread's tests replace
// the search with their own stand-in anyway.
#include "mpe/sol.hpp"
#include "opt_fixture.hpp"

namespace trv::mpe {

[[gnu::weak]] void tSol::BuildContainer() {}

[[gnu::weak]] void tSol::SetDrawWeight(double /*remainingWeight*/, double /*remainingVolume*/) {
    test::DrawWeightStandIn() = true;
}

}  // namespace trv::mpe
