// The pallet engine's optimizer threads bound to the stage's shared thread coordination: the
// search's four hooks to the shared best fill and container height, the rendezvous and the flags
// to the engine's meeting point.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/thread_func.hpp"
#include "mpe/check_thread_func.hpp"
#include "mpe/opt.hpp"

namespace trv::mpe {

using TOptCheckThreadFunc = TCheckThreadFunc<TOpt>;

// One thread of the stage, not started. fill and check must outlive it.
std::unique_ptr<TOpt> MakeOptThread(TJob* job, TThreadIx threadIx, TThreadFunc& fill, TOptCheckThreadFunc& check,
                                    const std::string& logDir, int32_t loggingLevel);

}  // namespace trv::mpe
