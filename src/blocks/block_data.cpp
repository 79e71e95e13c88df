#include "blocks/block_data.hpp"

#include <algorithm>
#include <utility>

namespace trv {

namespace {

constexpr double kNotMeasured = 9999999.0;

// Does the support range [sLo, sHi] carry the space range [xLo, xHi] on one axis? bridging is the
// area's least reach; fromLow says from which side the space is approached.
bool AxisCarries(double sLo, double sHi, double xLo, double xHi, double xExtent, double bridging,
                 bool fromLow) noexcept {
    const bool overlap = RangesOverlap(sLo, sHi, xLo, xHi);
    const double b = std::min(xExtent, bridging);
    if (!fromLow && TolGreaterEqual(sHi, xHi)) return overlap && TolLessEqual(sLo, xHi - b);
    if (fromLow && TolLessEqual(sLo, xLo)) return overlap && TolGreaterEqual(sHi, xLo + b);
    return overlap;
}

}  // namespace

TBlockData::TBlockData()
    : orientation(0),
      weight(0),
      batch(0),
      layerix(0),
      quantity(0),
      numdeep(0),
      numwide(0),
      numhigh(0),
      zoneix(0),
      pickup(0),
      config(0),
      bundlequantity(0) {}

TBlockData::TBlockData(double l, double w, double h, const T3DCoord& c)
    : T3DBaseSpace(l, w, h, c), unitlength(l), unitwidth(w), unitheight(h) {}

TBlockData::TBlockData(double l, double w, double h, double lc, double wc, double hc)
    : TBlockData(l, w, h, T3DCoord{lc, wc, hc}) {}

TBlockData::~TBlockData() = default;

void TBlockData::MoveBy(double move, TDirection direction) {
    T3DBaseSpace::MoveBy(move, direction);
    for (auto& sb : blockboxes) sb->MoveBy(move, direction);
}

void TBlockData::DuplicateInto(TBlockData& target) const {
    if (&target == this) return;
    target.box = box;
    target.id = id;
    target.origblockindex = origblockindex;
    target.autoid = autoid;
    target.orientation = orientation;
    target.blockboxes.clear();
    target.blockboxes.reserve(blockboxes.size());
    for (const auto& sb : blockboxes) {
        auto copy = std::make_unique<tSupportBox>(sb->length, sb->width, sb->height, sb->crd);
        copy->lengthbridgingsupport = sb->lengthbridgingsupport;
        copy->widthbridgingsupport = sb->widthbridgingsupport;
        target.blockboxes.push_back(std::move(copy));
    }
    target.isugly = isugly;
    target.istapered = istapered;
    target.issamefootprint = issamefootprint;
    target.lengthedge = lengthedge;
    target.widthedge = widthedge;
    target.weight = weight;
    target.fixed = fixed;
    target.batch = batch;
    target.layerix = layerix;
    target.quantity = quantity;
    target.numdeep = numdeep;
    target.numwide = numwide;
    target.numhigh = numhigh;
    target.unitlength = unitlength;
    target.unitwidth = unitwidth;
    target.unitheight = unitheight;
    target.supportfactor = supportfactor;
    target.zoneix = zoneix;
    target.frontspace = frontspace;
    target.movedback = movedback;
    target.movedfront = movedfront;
    target.movedleft = movedleft;
    target.movedright = movedright;
    target.pickup = pickup;
    target.drop = drop;
    target.numitems = numitems;
    target.stepdim = stepdim;
    target.markedfordelete = markedfordelete;
    target.nestingdrop = nestingdrop;
    target.conveyorseq = conveyorseq;
    target.donotmove = donotmove;
    target.use2forks = use2forks;
    target.taperinglosslength = taperinglosslength;
    target.taperinglosswidth = taperinglosswidth;
    target.donotsplitlayer = donotsplitlayer;
    target.noturnpickuponly = noturnpickuponly;
    target.numforks = numforks;
    target.fork1x = fork1x;
    target.fork2x = fork2x;
    target.pruvelSeqgroup = pruvelSeqgroup;
    target.pruvelSeq = pruvelSeq;
    target.pckqty = pckqty;
    target.kind = kind;
    target.config = config;
    target.rotation = rotation;
    target.bundlequantity = bundlequantity;
    target.loaddirection = loaddirection;
    target.onesideclampspace = onesideclampspace;
    target.blocked = blocked;
    target.done = done;
    target.qrtr = qrtr;
}

void TBlockData::Turn() noexcept {
    turned = !turned;
    std::swap(length, width);
    std::swap(unitlength, unitwidth);
    orientation = (orientation % 2 != 0) ? orientation + 1 : orientation - 1;
}

bool TBlockData::NextTo(const TBlockData& o) const noexcept {
    return TolGreater(o.front(), back()) && TolGreater(front(), o.back());
}

bool TBlockData::NextToFB(const TBlockData& o) const noexcept { return TolEqual(back(), o.front()); }

bool TBlockData::ObstructsForRight(const TBlockData& o, double& minlmove, double& minwmove,
                                   double& minhmove) const noexcept {
    minlmove = kNotMeasured;
    minwmove = kNotMeasured;
    minhmove = kNotMeasured;
    if (batch > o.batch) return true;

    if (TolLessEqual(front(), o.back())) {
        minlmove = 0;
        return false;
    }
    if (TolGreater(o.back(), back())) minlmove = front() - o.back();

    if (TolLessEqual(right(), o.left())) {
        minwmove = 0;
        return false;
    }
    if (TolGreater(o.left(), left())) minwmove = right() - o.left();

    if (TolLessEqual(top(), o.bottom())) {
        minhmove = 0;
        return false;
    }
    if (TolGreater(o.bottom(), bottom())) minhmove = top() - o.bottom();
    return true;
}

bool TBlockData::TopSupportsSpace(const T3DBaseSpace& space, bool fromback, bool fromleft,
                                  double maxheightdiff) const noexcept {
    const double t = crd.hcoord + height;
    if (TolGreater(space.bottom() - maxheightdiff, t)) return false;  // too high above
    if (TolGreater(t, space.bottom())) return false;                   // the top cuts into it
    const double xBack = space.back();
    const double xFront = space.front();
    const double xLeft = space.left();
    const double xRight = space.right();
    for (const auto& s : blockboxes) {
        if (!AxisCarries(s->back(), s->front(), xBack, xFront, space.length, s->lengthbridgingsupport, fromback))
            continue;
        if (AxisCarries(s->left(), s->right(), xLeft, xRight, space.width, s->widthbridgingsupport, fromleft))
            return true;
    }
    return false;
}

}  // namespace trv
