// The footprint-piece list of a load, as both engines' construction keeps it: a deep copy that
// re-aims every reference between pieces at the copies, and moving a block together with the piece
// made at its corner.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/kept_pool.hpp"
#include "engine/overlap_info.hpp"
#include "foundation/obj_list.hpp"

namespace trv {

// Scratch of a piece-list copy, kept by the target load so that copies allocate nothing once it
// has held its largest list.
struct tPieceCopyScratch {
    std::vector<std::pair<const tOverlapInfo*, int32_t>> order;  // source pieces by address
};

// to := a deep copy of from. Every piece is copied whole (shape and every field); its parent, the
// pieces above it and the pieces below it are pointed at the copies at the same list positions. A
// reference that leads outside from has nothing to stand for: a parent becomes the piece itself
// (its creation value), other references are left out. Pieces to drops are kept in pool, pieces it
// lacks come from it.
void CopyPieceList(const TObjList<tOverlapInfo>& from, TObjList<tOverlapInfo>& to, tKeptPool<tOverlapInfo>& pool,
                   tPieceCopyScratch& scratch);

// Moves the first piece whose near corner is the block's (1e-5) by distance along axis, with the
// carrying part of its top; then the block. Without such a piece only the block moves.
void MoveBlockWithFootprint(TObjList<tOverlapInfo>& pieces, T3DBaseSpace& block, TDirection axis, double distance);

}  // namespace trv
