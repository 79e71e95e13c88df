// The owning list of a load's placed blocks. Blocks freed from it are kept and handed out again,
// so that splitting, merging, copying and restarting a load allocate nothing once the list has
// held its largest number of blocks; the blocks kept never outnumber that largest count.
#pragma once

#include <cstdint>
#include <memory>

#include "cle/block_info.hpp"
#include "engine/kept_pool.hpp"
#include "foundation/obj_list.hpp"

namespace trv::cle {

class tBlockList : public TObjList<tBlockInfo> {
public:
    // A block as Create makes it, from the kept blocks when there are any; not yet in the list.
    std::unique_ptr<tBlockInfo> NewBlock(const T3DCoord& aCrd, double aLength, double aWidth, double aHeight) {
        return spare_.Take(aCrd, aLength, aWidth, aHeight);
    }
    // Removes block ix and keeps it for NewBlock.
    void FreeBlock(int32_t ix) { spare_.Keep(DeleteButKeep(ix)); }
    // Frees every block, keeping them all.
    void FreeAll() {
        while (!IsEmpty()) FreeBlock(Count() - 1);
    }
    std::size_t SpareCount() const noexcept { return spare_.Count(); }

private:
    tKeptPool<tBlockInfo> spare_;
};

}  // namespace trv::cle
