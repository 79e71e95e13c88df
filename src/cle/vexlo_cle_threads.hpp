// What the container engine facade reads of an engine thread's result: its finished loaded
// containers and its drops. Kept in one place so that the facade's result code does not depend on
// how the thread object stores them.
#pragma once

#include <cstdint>
#include <memory>

#include "cle/drop.hpp"
#include "cle/final_load.hpp"
#include "foundation/obj_list.hpp"

namespace trv::cle {

class TOpt;

int32_t ResultCount(const TOpt& thread) noexcept;
// std::out_of_range for a position outside the result list.
TFinalLoad& ResultAt(const TOpt& thread, int32_t ix);
void ClearResults(TOpt& thread);
void AppendResult(TOpt& thread, std::unique_ptr<TFinalLoad> load);
TObjList<TDrop>& DropsOf(TOpt& thread);

}  // namespace trv::cle
