// The owning list of a load's placed blocks. Blocks freed from it are kept and handed out again,
// so that splitting, merging, copying and restarting a load allocate nothing once the list has
// held its largest number of blocks; the blocks kept never outnumber that largest count.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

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
    // Keeps a block taken out of the list for NewBlock.
    void KeepBlock(std::unique_ptr<tBlockInfo> b) { spare_.Keep(std::move(b)); }
    // Removes the blocks marked in dead (by list position), keeping them; the others keep their order.
    void FreeMarked(const std::vector<uint8_t>& dead) {
        auto& v = Items();
        std::size_t w = 0;
        for (std::size_t r = 0; r < v.size(); ++r) {
            if (r < dead.size() && dead[r] != 0)
                spare_.Keep(std::move(v[r]));
            else
                v[w++] = std::move(v[r]);
        }
        v.resize(w);
    }
    // Frees every block, keeping them all.
    void FreeAll() {
        while (!IsEmpty()) FreeBlock(Count() - 1);
    }
    std::size_t SpareCount() const noexcept { return spare_.Count(); }

private:
    tKeptPool<tBlockInfo> spare_;
};

}  // namespace trv::cle
