// Footprint pieces, shared by both engines' construction: the top-view piece of a placed block or unit through which the support,
// stacking, overlap and supported-weight tests see placed goods, and the record that ties a piece
// to a piece carrying it. Pieces are owned by the construction state's piece list; they refer to
// their configuration and to other pieces without owning them.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/engine_geometry.hpp"
#include "foundation/geometry_basics.hpp"
#include "packing/config_info.hpp"

namespace trv {

class tOverlapInfo;

// A piece below another one and the amount it carries of it.
struct tBelowObox {
    tOverlapInfo* piece = nullptr;  // the supporting piece; not owned
    double value = 0;               // supported area or weight on that piece

    tBelowObox(tOverlapInfo* aPiece, double aValue) noexcept : piece(aPiece), value(aValue) {}
};

// A rectangle of the top view.
struct tPieceRect {
    double back = 0;
    double front = 0;
    double left = 0;
    double right = 0;
};

// Side flags, in the order of tPieceRect.
enum : uint8_t { kSideBack = 0, kSideFront = 1, kSideLeft = 2, kSideRight = 3 };

class tOverlapInfo : public t3DShape {
public:
    // Create: the shape at crd (kind: the configuration's bottom-only bit, or as the creator
    // says); support region and footprint bounds are the piece's own extent.
    tOverlapInfo(const T3DCoord& aCrd, uint8_t aKind, uint8_t aRoundAxis, double aLength, double aWidth,
                 double aHeight);
    // Pieces point at each other and at themselves: they are never copied whole (see Assign).
    tOverlapInfo(const tOverlapInfo&) = delete;
    tOverlapInfo& operator=(const tOverlapInfo&) = delete;

    int32_t stackCode = 0;                   // stack code of the piece's units
    bool stackIdOnly = false;                // only units of the same stack id may stand on it
    bool outline = false;                    // an outline piece: not a support surface itself
    bool partPiece = false;                  // a bar or post of a structured top
    bool noOverhangOnTop = false;            // units on it may not reach beyond it
    bool sameFootprintOnly = false;          // only units of the same footprint may stand on it
    bool sameGridOnly = false;               // only units on the same position grid may stand on it
    const tConfigInfo* config = nullptr;     // nullptr: none; not owned
    int32_t stackid = 0;                     // stack id of the piece's configuration
    double weightBudget = 0;                 // weight the piece may still carry
    int32_t supportPieceCount = 0;           // an outline's number of bar or post pieces
    tOverlapInfo* parentPiece = nullptr;     // the outline of a bar or post; itself otherwise; not owned
    double areaAbove = 0;                    // sum of the areas of the pieces resting on it
    double areaBelow = 0;                    // sum of its areas resting on supporting pieces
    std::vector<tOverlapInfo*> piecesAbove;  // pieces resting on it; not owned
    std::vector<tBelowObox> supportsBelow;   // the pieces it rests on
    double footArea = 0;                     // length x width, then the area that can carry load
    bool valid = true;
    double pieceTop = 0;                     // bottom + height at creation
    double supportShare = 0;                 // scratch: overlap area of the package being placed
    double pendingWeight = 0;                // weight waiting to be passed down
    double loadRatioCap = kUnlimitedValue;   // 9999999: no limit
    tPieceRect supportRect;                  // the carrying part of the top
    tPieceRect footRect;                     // the footprint bounds
    bool sideOpen[4] = {true, true, true, true};  // the side lies on the unit's outer edge (kSide*)
    int32_t unitsAlongL = 1;                 // units of the piece along the length
    int32_t unitsAcrossW = 1;                // units of the piece across the width
    int32_t zoneIndex = 0;                   // zone of the piece's block
    int32_t sequence = 0;                    // smallest box sequence of the package, or the block's batch
    bool newPiece = true;                    // not yet taken into the supported-weight bookkeeping
    bool bearsOnLimit = false;               // limits the weight on it, or stands (through others) on a
                                             // piece that does; set when it is linked
    // The pallet engine's piece makers: the height was stretched up to a given top, and the sides
    // that are not the outer side of an edge bar or corner post. Set on their own, never from
    // sideOpen (which clears the opposite side of a bar, post or column instead).
    bool toLayerTop = false;
    bool openBack = true;
    bool openFront = true;
    bool openLeft = true;
    bool openRight = true;

    // Back to what the constructor makes, keeping the lists' storage: a load reuses the pieces it
    // frees.
    void Renew(const T3DCoord& aCrd, uint8_t aKind, uint8_t aRoundAxis, double aLength, double aWidth,
               double aHeight) noexcept;

    // The whole piece: shape, every field, and the references to other pieces as they are (the
    // copy of a load re-aims them at its own pieces).
    void CopyShapeAndFields(const tOverlapInfo& src);

    // Copies the tags, flags, configuration, stack id, weight budget, parent, both rectangles,
    // the side flags (both kinds), toLayerTop and the four counters. Geometry, footArea, pieceTop, loadRatioCap, valid,
    // the area sums and the lists stay: the copy of a load creates the piece with its geometry
    // first, and re-aims parentPiece itself.
    void Assign(const tOverlapInfo& src) noexcept;

    bool IsUprightShaped() const noexcept { return config != nullptr && config->IsUprightShaped(); }
    bool IsUprightStructuredTop() const noexcept { return config != nullptr && config->IsUprightStructuredTop(); }
    // Does the point (length, width) lie on the carrying part of the top? Starts exclusive, ends
    // inclusive; a standing roll carries inside its circle.
    bool SupportContainsPoint(const T3DCoord& point) const noexcept;
};

}  // namespace trv
