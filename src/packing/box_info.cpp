/*
 * Builds a box type from the job's records and keeps its list of configurations, the placed forms
 * in which its units can be loaded. PutBox comes first, because the later steps read the measures,
 * paddings, matching codes and line limits it stores. Configurations are then taken over from
 * records of the job or generated from the orientation flags or a bulk volume. Each is a heap
 * object owned by the box type, and linkedConfig and mainConfig point at such objects by address,
 * so copying and removing have to repair those pointers. Stack limits given by records or by the
 * box type pass through LineCappedStack on their way into a configuration.
 */
#include "packing/box_info.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "foundation/numbers.hpp"
#include "model/cle_data.hpp"
#include "model/opt_info.hpp"
#include "model/xml_load.hpp"
#include "model/xml_product.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"

namespace trv {

// ---- fixed boxes --------------------------------------------------------------------------------

void tFixedboxInfo::PutFixedBox(const TXMLFixedBox& fixedbox) {
    // Fills only the identity, position and size; the zone and the unit spacing fields keep the
    // values they had.
    containerSeqNo = fixedbox.containerseqno;
    origBoxIndex = fixedbox.index;
    orientation = fixedbox.orientation;
    rotation = fixedbox.rotation;
    box = nullptr;
    crd.lcoord = fixedbox.depthcrd;
    crd.wcoord = fixedbox.widthcrd;
    crd.hcoord = fixedbox.heightcrd;
    SetDims(fixedbox.depth, fixedbox.width, fixedbox.height);
}

// ---- creation and copies ------------------------------------------------------------------------

tBoxInfo::tBoxInfo() : t3DObject(0, 0, 0) { baseConfig = tConfigInfo(this, 0, 0, 0, false); }

// The field copy leaves baseConfig, mainConfig and the links pointing into the source box type;
// CopyConfigsFrom then re-aims them, so it must run after both bases are copied.
tBoxInfo::tBoxInfo(const tBoxInfo& other) : t3DObject(other), tBoxInfoFields(other) { CopyConfigsFrom(other); }

tBoxInfo& tBoxInfo::operator=(const tBoxInfo& other) {
    // Without this test a self-assignment would clear configs in CopyConfigsFrom and destroy the
    // very configurations it is about to copy.
    if (this == &other) return *this;
    static_cast<t3DObject&>(*this) = other;
    static_cast<tBoxInfoFields&>(*this) = other;
    CopyConfigsFrom(other);
    return *this;
}

// Works in two passes: first every configuration is copied and its old address mapped to the new
// one, then the links are translated. One pass would not do, since a configuration may link to one
// that comes later in the list.
void tBoxInfo::CopyConfigsFrom(const tBoxInfo& other) {
    std::unordered_map<const tConfigInfo*, tConfigInfo*> map;
    map[&other.baseConfig] = &baseConfig;
    configs.clear();
    configs.reserve(other.configs.size());
    for (const auto& c : other.configs) {
        configs.push_back(std::make_unique<tConfigInfo>(*c));
        map[c.get()] = configs.back().get();
    }
    auto relink = [&](tConfigInfo& c) {
        c.box = this;
        // A link that is not in the map, either null or aimed at another box type's configuration,
        // stays as copied.
        if (auto it = map.find(c.linkedConfig); it != map.end()) c.linkedConfig = it->second;
    };
    relink(baseConfig);
    for (auto& c : configs) relink(*c);
    if (auto it = map.find(other.mainConfig); it != map.end()) mainConfig = it->second;
}

// The reference stays valid while configs grows, because the vector moves only the owning pointers
// and not the configurations. It ends when the configuration is removed or the list is cleared.
tConfigInfo& tBoxInfo::AddNewConfig(double l, double w, double h, bool fromCfg) {
    configs.push_back(std::make_unique<tConfigInfo>(this, l, w, h, fromCfg));
    return *configs.back();
}

// ---- building from the job ----------------------------------------------------------------------

namespace {

// Thin bars: the input measures the bar with its rim, the usable inset is 0.9 less.
double ReducedEdge(double t) noexcept { return TolGreater(t, 0) ? std::max(t - 0.9, 0.1) : t; }

// Replacing 0 by the unlimited count lets a plain std::min combine the limit with another one; a
// raw 0 would win each such comparison.
int32_t StoredMaxStack(int32_t maxStack) noexcept { return maxStack == 0 ? kUnlimitedCount : maxStack; }

}  // namespace

// Runs once for each line that joins the box type. The orientation set and the stack limit stay
// those of the first line, quantities add up, and the other fields set below are written again
// from the latest input. A quantity below 1 marks a box type that has no line yet. The input
// itself may change: its stack height is set to 0 when it does not describe nesting.
void tBoxInfo::PutBox(TCLEBox& input) {
    const TXMLPtL& line = input.ptl;

    // Quantities: a further line of the same product adds up; the largest line names the box.
    if (quantity < 1) {
        lineOrientations = line.orientations.bits;
        lineMaxStack = std::max(line.maxstack, 0);
        autoId = line.autoid;
        sourceAutoId = 0;  // the line record carries no second auto id
        id = input.productid;
        quantity = line.quantity;
        largestLineQuantity = line.quantity;
    } else {
        // Lines of 10, 25 and 5 units give a quantity of 40, with the ids of the second line. A
        // later line of exactly 25 would not take over, because the comparison is strict.
        quantity += line.quantity;
        if (line.quantity > largestLineQuantity) {
            autoId = line.autoid;
            sourceAutoId = 0;
            id = input.productid;
            largestLineQuantity = line.quantity;
        }
    }
    origQuantity = quantity;
    loadedCount = 0;
    optional = input.optional;
    optionalAlt = input.optional;

    // A type code beyond ptBulk has no enumerator to stand for, so it is read as an ordinary box.
    productType = input.boxtype <= static_cast<uint8_t>(ptBulk) ? static_cast<TProdType>(input.boxtype) : ptBox;
    SetDims(input.length, input.width, input.height);
    baseConfig.SetDims(input.length, input.width, input.height);
    bulkVolume = input.specialvolume;
    turnable = input.turnable;
    mustTurn = input.mustturn;
    flatOk = input.flatok;
    sideUpOk = input.sideupok;
    endUpOk = input.endupok;
    upsideDown = input.upsidedown;
    onRight = input.onright;
    onFront = input.onfront;
    bottomOnly = input.bottomonly;
    topOnly = input.toponly;
    // Without a line limit the raw value is kept, so 0 still means unlimited here and is converted
    // only when a configuration is made. With a line limit of 3, an input of 0 becomes 3 at once.
    maxStack = lineMaxStack > 0 ? LineCappedStack(input.maxstack) : input.maxstack;
    maxSupportedWeight = input.maxsupportedweight;
    stackIndex = input.stackindex;
    backDepth = input.backdepth;
    seatHeight = input.seatheight;
    po = input.PO;
    description = input.description;
    minSupportFactor = input.minimumsupportfactor;
    masterId = input.masteridix;
    weight = input.weight;
    givenWeight = input.weight;
    noSequence = line.batch == 0;
    noOverhangOnTop = input.nooverhangontop;
    loadOnOutside = input.loadonoutside;

    stackCode = input.stackcodeix;
    // A stack code outranks the stack index: once the box type has a code, the index is put out of
    // use, and CreateOrientations hands the code to the configurations.
    if (stackCode != -1) stackIndex = -1;
    combiCode = input.combicode;
    configUnitIsPerc = input.configunitisperc;

    // A stack height that reaches the unit height is no nesting at all.
    if (TolGreaterEqual(input.stackheight, height)) input.stackheight = 0;
    // Tested after the correction above, so a unit of height 50 with a stack height of 50 counts
    // as not nesting, while one with 12 adds only 12 for each further unit in a stack.
    hasStackHeight = TolGreater(input.stackheight, 0);
    stackHeight = hasStackHeight ? input.stackheight : kUnlimitedValue;

    cost = input.cost;
    qValue = input.qvalue;
    loadableInOwnBox = input.loadableinownbox;
    numOwnBoxes = input.numownboxes;
    numOwnBoxesAlt = input.numownboxes;
    matching = input.cmatching;
    bundleQuantity = input.bundlequantity;
    lengthPadding = input.lengthextrapadding;
    widthPadding = input.widthextrapadding;
    heightPadding = input.heightextrapadding;
    maxNumPerContainer = input.maxnumpercontainer >= 1 ? input.maxnumpercontainer : 0;
    boltedInPlace = input.samefootprintbelow;
    supportsSameFootprintOnly = input.supportssamefootprintonly;
    thirdFootprintFlag = false;
    sameFootprintIfSameStack = input.samefootprintifsamestack;
    topType = input.toptypecode <= ttCorners ? input.toptypecode : static_cast<uint8_t>(ttFull);

    if (topType == ttTapered) {
        topLength = input.toplength;
        topWidth = input.topwidth;
    } else {
        // Other tops are as large as the unit itself, so the taper insets come out as 0. This
        // relies on SetDims having run above.
        topLength = length;
        topWidth = width;
    }

    // Cleared first because PutBox can run again on the same box type; the switch sets only the
    // edges that the top type really has.
    lengthEdgeThickness = 0;
    widthEdgeThickness = 0;
    switch (topType) {
        case ttPerimeter:
        case ttCorners:
            lengthEdgeThickness = input.toplengthedgethickness;
            widthEdgeThickness = input.topwidthedgethickness;
            break;
        case ttLengthBars:
            lengthEdgeThickness = input.toplengthedgethickness;
            break;
        case ttWidthBars:
            widthEdgeThickness = input.topwidthedgethickness;
            break;
        default:
            break;
    }
    // Runs for both edges whatever the top type: 0 stays 0, 1.5 becomes 0.6, and 0.95 would leave
    // 0.05 and is therefore raised to 0.1, so an existing bar never vanishes.
    lengthEdgeThickness = ReducedEdge(lengthEdgeThickness);
    widthEdgeThickness = ReducedEdge(widthEdgeThickness);

    pickQuantity = input.pickquantity;
    stackIx = input.stackix;
    userFlag = input.userboolean1;
    numItems = input.numitems;
    sequence = line.batch;
    groupIndex = line.groupindex;

    hasFixedBox = false;
    workFlag = false;
    cannotStandOnAll = false;
}

bool tBoxInfo::SameLineRules(const TCLEBox& input) const noexcept {
    // The line's limit is clamped just as PutBox clamps it before storing; otherwise a negative
    // limit and a limit of 0, which both mean none, would look like different rules.
    return lineOrientations == input.ptl.orientations.bits && lineMaxStack == std::max(input.ptl.maxstack, 0);
}

int32_t tBoxInfo::LineCappedStack(int32_t maxStack) const noexcept {
    // With a line limit of 4, a given 0 turns into unlimited and then 4, a given 3 stays 3, and a
    // given 6 is cut to 4.
    const int32_t stored = StoredMaxStack(maxStack);
    return lineMaxStack > 0 ? std::min(stored, lineMaxStack) : stored;
}

bool tBoxInfo::HasSameOrientation(const TXMLOrientation& o) const {
    // Sofas and complex products are never reported as duplicates, so PutOrientation adds each of
    // their records.
    if (configs.empty() || IsSofaOrComplex()) return false;
    const uint8_t bits = BottomTopBits(o.bottomonly, o.toponly);
    for (const auto& c : configs) {
        if (!TolEqual(c->length, o.length) || !TolEqual(c->width, o.width) || !TolEqual(c->height, o.height)) continue;
        // The raw input value: a configuration that stored "unlimited" for 0 never matches a 0.
        if (c->maxStack != (lineMaxStack > 0 ? LineCappedStack(o.maxstack) : o.maxstack)) continue;
        if (!TolEqual(c->maxSupportedWeight, o.maxsupportedweight)) continue;
        if (c->stackCode != o.stackindex) continue;
        if (c->bottomTopOnly != bits) continue;
        // For other shapes equal measures and limits are enough, whatever the code. A roll must
        // also have the same code or its partner, since equal measures do not mean that it lies
        // the same way.
        if (IsRoll() && c->orientation != o.orientationnum && c->orientation != PartnerOrientation(o.orientationnum)) {
            continue;
        }
        return true;
    }
    return false;
}

bool tBoxInfo::MatchesSpace(const tSpaceData& space) const noexcept {
    return std::any_of(configs.begin(), configs.end(), [&space](const auto& c) { return c->MatchesSpace(space); });
}

void tBoxInfo::PutOrientation(const TXMLOrientation& o) {
    configUnitIsPerc = false;
    if (HasSameOrientation(o)) return;

    auto c = std::make_unique<tConfigInfo>(this, o.length, o.width, o.height, false);
    c->orientation = static_cast<uint8_t>(o.orientationnum);
    if (IsRoll()) c->rollAxis = RollAxisForCode(o.orientationnum);
    // The record's measures are used as they stand, already placed, but the paddings belong to the
    // unit and have to be turned into this orientation.
    const TPlacedDims pad = PlacedDims(o.orientationnum, lengthPadding, widthPadding, heightPadding);
    c->lengthPadding = pad.length;
    c->widthPadding = pad.width;
    c->heightPadding = pad.height;
    c->notOnFloor = o.notonfloor;
    c->bottomTopOnly = BottomTopBits(o.bottomonly, o.toponly);
    c->maxStack = LineCappedStack(o.maxstack);
    c->maxSupportedWeight = o.maxsupportedweight;
    if (stackCode == -1) c->stackCode = o.stackindex;
    // A record without matching codes of its own inherits those of the box type.
    c->matching = o.cmatching.IsEmpty() ? matching : o.cmatching;
    configs.push_back(std::move(c));
}

// Codes come in pairs for upright, on end and on side; the even code of a pair is the quarter turn
// and also needs turnable.
bool ConfigOrientationAllowed(const TXMLConfig& in, int32_t code) noexcept {
    switch (code) {
        case 1: return in.flatok;
        case 2: return in.flatok && in.turnable;
        case 3: return in.onendok;
        case 4: return in.onendok && in.turnable;
        case 5: return in.onsideok;
        case 6: return in.onsideok && in.turnable;
        default: return false;
    }
}

// One record yields up to six configurations, one for each orientation its flags allow, and none
// if they allow none. They share the record's index, units and limits. Equal measures are not
// filtered out here, unlike in CreateOrientations.
void tBoxInfo::PutConfig(const TXMLConfig& in) {
    for (int32_t code = 1; code <= 6; ++code) {
        if (!ConfigOrientationAllowed(in, code)) continue;
        const TPlacedDims d = PlacedDims(code, in.length, in.width, in.height);
        tConfigInfo& c = AddNewConfig(d.length, d.width, d.height, true);
        c.orientation = static_cast<uint8_t>(code);
        c.isPredefinedLayer = in.ispredefinedlayer;
        c.cfIndex = in.configindex;
        c.units = in.numunits;
        c.givenUnits = in.numunits;
        c.weight = in.weight;
        c.priority = in.priority;
        c.matching = in.cmatching;
        c.stackQty = in.stackqty;
        c.notOnFloor = in.notonfloor;
        c.bottomTopOnly = BottomTopBits(in.bottomonly, in.toponly);
        c.maxStack = LineCappedStack(in.maxstack);
        c.maxSupportedWeight = in.maxsupportedweight;
        c.stackCode = in.stackcodeindex;
        c.clampSpace = in.clampspace;
        c.palletized = in.palletized;
        c.loadableInOwnBox = in.loadableinownbox;
        c.mirroring = in.mirroring;
        c.stackId = in.stackid;
        c.singleStageUse = in.singlestageflag;
        c.passThroughOnly = in.passthroughflag;
        c.volume = in.length * in.width * in.height;
        c.effVolume = c.volume;
        c.secondFlag = false;
    }
}

bool tBoxInfo::PutConfigElement(const t3DSpace& element) {
    if (configs.empty()) return false;
    // Only the last configuration receives the part, so elements must be put before another
    // configuration is added.
    configs.back()->partSpaces.push_back(element);
    return true;
}

bool OrientationAllowed(const tOrientationFlags& f, int32_t code, bool uprightOnly) noexcept {
    if (code < 1 || code > 6) return false;
    if (f.productType == ptSofa || f.productType == ptComplex) {
        // Indexed directly by the code, with entry 0 as filler. These shapes have one flag for
        // each code and ignore turnable, mustTurn and uprightOnly.
        const bool perm[7] = {false, f.flatOk, f.upsideDown, f.endUpOk, f.onRight, f.sideUpOk, f.onFront};
        return perm[code];
    }
    const bool roll = f.productType == ptRoll;
    switch (code) {
        case 1: return f.flatOk && !f.mustTurn;
        // mustTurn permits the turned position even when turnable is false. A roll is left out
        // because turning it about its upright axis changes nothing.
        case 2: return f.flatOk && (f.turnable || f.mustTurn) && !roll;
        case 3: return f.endUpOk && !uprightOnly;
        case 4: return f.endUpOk && f.turnable && !uprightOnly;
        // For a roll, code 5 is dropped when code 4 is allowed, and code 6 when code 3 is, as each
        // pair places it alike. A turnable roll allowed both on end and on side thus gets 3 and 4
        // only; without the end position it gets 5 and 6.
        case 5: return f.sideUpOk && !uprightOnly && !(roll && f.endUpOk && f.turnable);
        default: return f.sideUpOk && f.turnable && !uprightOnly && !(roll && f.endUpOk);
    }
}

TPlacedDims PlacedUnitDims(const tOrientationFlags& f, int32_t code, double L, double W, double H) noexcept {
    const bool sofa = f.productType == ptSofa || f.productType == ptComplex;
    return sofa ? SofaPlacedDims(code, L, W, H) : PlacedDims(code, L, W, H);
}

bool LineOrientationsByRecord(TProdType type) noexcept {
    return type == ptBox || type == ptRoll || type == ptPallet || type == ptTrapezoid;
}

tOrientationFlags OrientationFlagsOf(const TXMLProduct& p) noexcept {
    const TProdType type = StrToProdType(p.type);
    return {p.flatok, p.turnable, p.mustturn, p.endupok, p.sideupok, p.upsidedown, p.onright, p.onfront,
            OrientationTypeOf(type <= ptBulk ? type : ptBox, p.length, p.width)};
}

tOrientationFlags tBoxInfo::OrientationFlags() const noexcept {
    // The values are matched to the struct by position, and endUpOk stands before sideUpOk there.
    // Swapping two flags would still compile.
    return {flatOk, turnable, mustTurn, endUpOk, sideUpOk, upsideDown, onRight, onFront,
            OrientationTypeOf(productType, length, width)};
}

// Generates the configurations that the flags allow, in ascending code order, so that among equal
// placements the lowest code survives. The type in the flags decides what counts as a roll: one
// with unequal length and width is handled as a box.
void tBoxInfo::CreateOrientations(bool uprightOnly, int32_t units, int32_t priority) {
    const tOrientationFlags flags = OrientationFlags();
    const bool roll = flags.productType == ptRoll;
    const bool sofa = IsSofaOrComplex();
    const bool bulk = productType == ptBulk;

    for (int32_t code = 1; code <= 6; ++code) {
        if (!OrientationAllowed(flags, code, uprightOnly)) continue;
        // Bulk goods get one configuration: the first turned alternative ends the generation.
        if (bulk && code > 1) break;

        const TPlacedDims d = PlacedUnitDims(flags, code, length, width, height);
        if (!sofa && !bulk) {
            bool duplicate = false;
            // Compares with all configurations already present, not just those of this call, and
            // ignores units and priority. A cube allowed in all six codes therefore ends up with
            // one configuration if it is not a roll.
            for (const auto& c : configs) {
                if (!TolEqual(c->length, d.length) || !TolEqual(c->width, d.width) || !TolEqual(c->height, d.height)) {
                    continue;
                }
                if (!roll || c->orientation == PartnerOrientation(code)) {
                    duplicate = true;
                    break;
                }
            }
            if (duplicate) continue;
        }

        tConfigInfo& c = AddNewConfig(d.length, d.width, d.height, false);
        c.orientation = static_cast<uint8_t>(code);
        // Sofas and complex products are placed one unit at a time, on the first priority level.
        if (!sofa) c.units = units;
        if (roll) c.rollAxis = RollAxisForCode(code);
        const TPlacedDims pad = PlacedUnitDims(flags, code, lengthPadding, widthPadding, heightPadding);
        c.lengthPadding = pad.length;
        c.widthPadding = pad.width;
        c.heightPadding = pad.height;
        if (!sofa) c.priority = priority;
        c.bottomTopOnly = BottomTopBits(bottomOnly, topOnly);
        c.maxStack = LineCappedStack(maxStack);
        c.maxSupportedWeight = maxSupportedWeight;
        c.stackCode = stackCode != -1 ? stackCode : stackIndex;
        c.matching = matching;
    }
}

tConfigInfo* tBoxInfo::CreateVolumeConfig(int32_t units, double volume) {
    // The tiny measures are only placeholders: the real size is kept in the orig fields, and the
    // volume comes from the caller, so it must not be worked out from length, width and height.
    tConfigInfo& c = AddNewConfig(0.01, 0.01, 0.01, false);
    c.origLength = length;
    c.origWidth = width;
    c.origHeight = height;
    c.volume = volume;
    c.effVolume = volume;
    c.units = units;
    c.orientation = 1;
    c.bottomTopOnly = 0;
    c.maxStack = kUnlimitedCount;
    c.maxSupportedWeight = kUnlimitedValue;
    c.weight = units * weight;
    c.matching = matching;
    return &c;
}

// Gives a product known only by its volume a shape. With the feature or in mode 2 it covers a
// container's floor: 12,000,000 over 400 x 200 gives a height of 150. Otherwise it becomes a cube,
// 8,000 giving a side of 20. Each step overwrites the box type's own measures before orientations
// are made from them.
tConfigInfo* tBoxInfo::DeriveDimsFromVolume(const TCData& containers, int32_t mode, int32_t units, int32_t priority) {
    const bool hulvane = containers.options != nullptr && RunHasFeature(*containers.options, ftrHulvane);
    for (const TContainerInfo& cont : containers.containers) {
        const double floor = cont.length * cont.width;
        if (hulvane) {
            // A container without floor area cannot define a height for the volume: skip it.
            if (floor == 0) continue;
            SetDims(cont.length, cont.width, bulkVolume / floor);
            CreateOrientations(true, units, 1);
            for (auto& c : configs) c->matching = c->matching | cont.matching;
        } else if (mode == 2) {
            // Containers with the same floor share one configuration, so a footprint already
            // present is not built again.
            if (HasConfigWithFootprint(cont.length, cont.width)) continue;
            if (floor == 0) continue;  // as above
            SetDims(cont.length, cont.width, bulkVolume / floor);
            CreateOrientations(true, 1, 1);
        } else {
            const double side = std::cbrt(bulkVolume);
            SetDims(side, side, side);
            CreateOrientations(false, units, priority);
        }
    }
    if (!hulvane) {
        TByteSet onlyZero;
        onlyZero.Include(0);
        for (auto& c : configs) {
            // Checked once before the containers are walked, so a configuration that holds only
            // code 0 gathers the codes of every container with its footprint, not just the first.
            if (!(c->matching == onlyZero)) continue;
            for (const TContainerInfo& cont : containers.containers) {
                if (TolEqual(c->length, cont.length) && TolEqual(c->width, cont.width)) c->matching = c->matching | cont.matching;
            }
        }
    }
    // The base configuration takes the measures set last, which are those of the last container
    // handled.
    baseConfig.SetDims(length, width, height);
    return &baseConfig;
}

void tBoxInfo::RemoveConfig(tConfigInfo* config) {
    // Found by address; a pointer that is null or not in this list changes nothing.
    auto it = std::find_if(configs.begin(), configs.end(), [&](const auto& c) { return c.get() == config; });
    if (it == configs.end()) return;
    // The link has to be read before erase destroys the configuration, and the links of the others
    // are cleared before that too, so that none is left dangling.
    if (mainConfig == config) mainConfig = config->linkedConfig;
    for (auto& c : configs) {
        if (c->linkedConfig == config) c->linkedConfig = nullptr;
    }
    if (baseConfig.linkedConfig == config) baseConfig.linkedConfig = nullptr;
    // Still true only if the removed configuration was linked to itself.
    if (mainConfig == config) mainConfig = nullptr;
    configs.erase(it);
    // With no successor, the first configuration of a single unit becomes the main one; if there
    // is none, mainConfig stays null.
    if (mainConfig == nullptr) {
        for (auto& c : configs) {
            if (c->units == 1) {
                mainConfig = c.get();
                break;
            }
        }
    }
}

void tBoxInfo::SwapLengthWidth() {
    for (auto& c : configs) {
        std::swap(c->length, c->width);
        std::swap(c->origLength, c->origWidth);
        if (c->orientation >= 1 && c->orientation <= 6) {
            // The exchange is the quarter turn, so the code moves to its partner in the pair: 1
            // and 2, 3 and 4, 5 and 6 change places. Codes outside 1 to 6 have no partner and
            // stay.
            c->orientation = static_cast<uint8_t>(c->orientation % 2 == 1 ? c->orientation + 1 : c->orientation - 1);
        }
    }
    std::swap(baseConfig.length, baseConfig.width);
}

}  // namespace trv
