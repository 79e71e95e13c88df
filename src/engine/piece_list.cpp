#include "engine/piece_list.hpp"

#include <cstddef>
#include <cstdint>

namespace trv {

void CopyPieceList(const TObjList<tOverlapInfo>& from, TObjList<tOverlapInfo>& to, tKeptPool<tOverlapInfo>& pool,
                   tPieceCopyScratch& scratch) {
    const int32_t n = from.Count();
    while (to.Count() > n) pool.Keep(to.DeleteButKeep(to.Count() - 1));
    while (to.Count() < n) to.Add(pool.Take(T3DCoord{}, 0, kNotRound, 1, 1, 1));

    // Pieces refer to each other; the copies must refer to the copies, found by list position in
    // an open-addressing table of the source's pieces by address. It is built only when some piece
    // refers to another one; the answers depend on positions only, never on the addresses' order.
    auto& table = scratch.order;
    std::size_t mask = 0;
    auto slot = [&mask](const tOverlapInfo* p) {
        return static_cast<std::size_t>(((reinterpret_cast<std::uintptr_t>(p) >> 4) * 0x9E3779B97F4A7C15ull) >> 32) &
               mask;
    };
    auto indexOf = [&](const tOverlapInfo* p) -> int32_t {
        if (p == nullptr) return -1;
        if (table.empty()) {
            std::size_t cap = 16;
            while (cap < 2 * static_cast<std::size_t>(n)) cap <<= 1;
            table.assign(cap, {nullptr, -1});
            mask = cap - 1;
            for (int32_t i = 0; i < n; ++i) {
                std::size_t h = slot(from[i]);
                while (table[h].first != nullptr) h = (h + 1) & mask;
                table[h] = {from[i], i};
            }
        }
        for (std::size_t h = slot(p); table[h].first != nullptr; h = (h + 1) & mask)
            if (table[h].first == p) return table[h].second;
        return -1;
    };
    table.clear();

    for (int32_t i = 0; i < n; ++i) {
        const tOverlapInfo& s = *from[i];
        tOverlapInfo& d = *to[i];
        d.CopyShapeAndFields(s);
        if (s.parentPiece == &s) {
            d.parentPiece = &d;
        } else if (i > 0 && s.parentPiece == from[i - 1]) {
            d.parentPiece = to[i - 1];  // a part piece follows its outline
        } else {
            const int32_t k = s.parentPiece != nullptr ? indexOf(s.parentPiece) : -1;
            d.parentPiece = k >= 0 ? to[k] : (s.parentPiece != nullptr ? &d : nullptr);
        }
        std::size_t kept = 0;
        for (const tOverlapInfo* p : s.piecesAbove) {
            const int32_t k = indexOf(p);
            if (k >= 0) d.piecesAbove[kept++] = to[k];
        }
        d.piecesAbove.resize(kept);
        kept = 0;
        for (const tBelowObox& r : s.supportsBelow) {
            const int32_t k = indexOf(r.piece);
            if (k >= 0) d.supportsBelow[kept++] = tBelowObox(to[k], r.value);
        }
        d.supportsBelow.resize(kept, tBelowObox(nullptr, 0));
    }
}

void MoveBlockWithFootprint(TObjList<tOverlapInfo>& pieces, T3DBaseSpace& block, TDirection axis, double distance) {
    for (const auto& p : pieces) {
        if (!TolEqual(p->back(), block.back()) || !TolEqual(p->left(), block.left()) ||
            !TolEqual(p->bottom(), block.bottom()))
            continue;
        p->MoveBy(distance, axis);
        // The carrying part of the top moves along with the piece.
        if (axis == diBackFront) {
            p->supportRect.back += distance;
            p->supportRect.front += distance;
        } else if (axis == diLeftRight) {
            p->supportRect.left += distance;
            p->supportRect.right += distance;
        }
        break;
    }
    block.MoveBy(distance, axis);
}

}  // namespace trv
