// One job and its result: the load header, its stages, the container-to-load and
// product-to-load lines, pre-placed boxes, and on the result side the loaded containers, their
// blocks, the engine's candidate drops and the loaded-products summary lines. Field names are the
// document keys (or the writers' keys where no reader fills a field).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/xml_container.hpp"

namespace trv {

// The header of one job. Dates are "yyyy-mm-dd".
struct TXMLLoad {
    TXMLLoad() { SetDefaults(); }

    std::string loadid;
    std::string dbaction;
    bool diagnostics = false;
    std::string currentlengthunit;
    std::string currentweightunit;
    std::string currentvolumeunit;
    int32_t numstages = 1;
    std::string notes = "Optimized by Ostrandi";
    std::string date;      // today, set by SetDefaults
    std::string shipdate;  // today, set by SetDefaults
    std::string customerid;
    std::string productfilter;
    std::string overridesettings;
    bool onecontainerperseqno = false;
    bool onecontainerperproduct = false;
    bool sequenceiscontainertype = false;
    bool stablemixedpalletload = false;
    int32_t numstagingpositions = 0;
    int32_t containerselectionrule = 3;
    bool usesequenceovercontainers = false;
    int32_t sequencemaxlookahead = 0;
    std::string groupsplitting;
    bool treatgroupsassets = false;
    bool optimizeloadedvalue = false;
    bool loadfullstacksonly = false;
    bool loadproportionally = false;
    bool sequencemeanspriority = false;
    std::string userstring1;
    std::string userstring2;
    double uservalue1 = 0;
    double uservalue2 = 0;
    int32_t userint1 = 0;
    bool dispatch = false;
    std::string folder;
    int32_t threadmask = 1;
    // Seconds. Kept in 32 bits so that the run options' milliseconds (times 1000, 64 bits)
    // can never overflow.
    int32_t maxoverallruntime = 999999;
    std::string linkcode;

    // Resets the run-shaping fields (stages, notes, dates, customer, staging, sequencing, group
    // and value rules, thread mask, run time, selection rule); ids, override settings, user
    // fields and the other switches keep their values.
    void SetDefaults();

    bool operator==(const TXMLLoad&) const = default;
};

// Today's local date as "yyyy-mm-dd".
std::string TodayDateText();

// One stage of a job; its values override the load's.
struct TXMLStage {
    std::string loadid;
    int32_t stage = 0;
    double totalvolume = 0;
    double totalweight = 0;
    int32_t totalunits = 0;
    int32_t loadedunits = 0;
    std::string overridefeaturescode;
    std::string overridesettings;
    bool onecontainerperseqno = false;
    bool sequenceiscontainertype = false;
    bool stablemixedpalletload = false;
    int32_t numstagingpositions = 0;
    int32_t containerselectionrule = 3;
    bool usesequenceovercontainers = false;
    int32_t sequencemaxlookahead = 0;
    std::string groupsplitting;
    bool treatgroupsassets = false;
    bool optimizeloadedvalue = false;
    bool loadfullstacksonly = false;
    bool loadproportionally = false;
    bool sequencemeanspriority = false;
    std::string customloadedcontainersequence;
    int32_t runtime = 0;

    bool operator==(const TXMLStage&) const = default;
};

// One container-to-load line.
struct TXMLCtL {
    std::string loadid;
    int32_t stage = 0;
    std::string containerid;
    int32_t containernum = 0;
    int32_t sequence = 0;
    int32_t numused = 0;
    int32_t autoid = 0;
    double shippingcost = 0;
    double overrideheight = 0;  // used when above 0.0001 and lower than the container's height
    std::string accessorybox;
    std::string cuserstring1;
    std::string cuserstring2;
    std::string cuserstring3;
    // Per cent; the volume cap the Brenn rebalance check gives the line's container for the
    // second attempt at the first stage. 0: none given.
    double rebalancevolumecap = 0;
    // Why the reader refused the line ("\"containernum\" is \"x\", not a whole number"); empty:
    // read. A refused line has containernum 0 and offers no container.
    std::string refused;

    bool operator==(const TXMLCtL&) const = default;
};

// The orientation numbers 1 to 6 allowed for a product-to-load line. Other numbers are never
// members, so digits read from a document cannot reach outside the set.
struct TOrientationSet {
    uint8_t bits = 0;

    bool Contains(int orientation) const noexcept {
        return orientation >= 1 && orientation <= 6 && (bits >> orientation) & 1u;
    }
    void Include(int orientation) noexcept {
        if (orientation >= 1 && orientation <= 6) bits = uint8_t(bits | (1u << orientation));
    }
    void Exclude(int orientation) noexcept {
        if (orientation >= 1 && orientation <= 6) bits = uint8_t(bits & ~(1u << orientation));
    }
    bool IsEmpty() const noexcept { return bits == 0; }

    bool operator==(const TOrientationSet&) const = default;
};

// One product-to-load line.
// The reason an unloaded line gives when the job's container selection rule 4 plans one container
// and that container did not take all of the line's units.
inline constexpr std::string_view kOneContainerReason = "onecontainer";
// The reason an unloaded line of a group gives when the job's groups are never split: the group
// did not fit whole, so none of it is loaded.
inline constexpr std::string_view kGroupNeverSplitReason = "groupneversplit";
// The reason of a line whose stage the load does not plan (beyond its numstages or the stages it
// describes): none of it is loaded, and the answer of the last planned stage lists and counts it.
inline constexpr std::string_view kStageNotPlannedReason = "stage_not_planned";

struct TXMLPtL {
    std::string loadid;
    int32_t stage = 0;
    int32_t autoid = 0;
    int32_t iulcseqno = 0;  // loaded container the line belongs to; readers use -1 for none
    bool frompreviousstage = false;
    std::string productid;
    std::string orderid;
    int32_t batch = 0;
    int32_t groupindex = 0;
    int32_t quantity = 0;
    int32_t originalqty = 0;
    int32_t maxquantity = 0;
    int32_t numloaded = 0;
    std::string ponumber;
    std::string descr;
    double totweight = 0;
    double totvolume = 0;
    int32_t totitems = 0;
    double overridelength = 0;  // 0: not overridden
    double overridewidth = 0;
    double overrideheight = 0;
    double overridecost = 0;
    double overrideweight = 0;
    std::string ptlrgb;
    int32_t maxstack = 0;
    std::string cntnrmatchingcode;
    std::string puserstring1;
    std::string puserstring2;
    std::string puserstring3;
    std::string puserstring4;
    std::string puserstring5;
    std::string puserstring6;
    int32_t savedquantity = 0;  // the quantity as read
    std::string CustomerNumber;  // at most 255 characters; readers cut longer ones
    std::string diagnostics;  // why the line was not (fully) loaded: words, each followed by a blank
    std::string address;
    TOrientationSet orientations;
    // A value of the line as read was not of its kind (a quantity "x" or -3, a size "NaN"): the
    // line is never planned, counts nothing and is listed unloaded with "bad_<key> " in diagnostics.
    bool refused = false;
    // Gift-box head only: overrideweight and overridecost before its contents were added, kept by
    // the job's first stage preparation so that every later one starts again from them.
    bool giftbasesaved = false;
    double giftbaseweight = 0;
    double giftbasecost = 0;

    // Partial copy on purpose: iulcseqno stays as it is (the copy is a line of its own, not yet
    // tied to a loaded container).
    void Assign(const TXMLPtL& src);
    // Refuses the line for the value of key (see refused): its quantities become 0.
    void Refuse(std::string_view key);
    // Whether an answer lists the line among the unloaded: units are open, or it was refused.
    bool ListedUnloaded() const noexcept { return quantity > 0 || refused; }
    // Appends a reason word and its blank to diagnostics unless the line already gives that word.
    void AddReason(std::string_view word);
    bool HasReason(std::string_view word) const;

    bool operator==(const TXMLPtL&) const = default;
};

// A box the job places in advance: the position fields hold its back-left-bottom corner, the
// extent fields its size as placed.
struct TXMLFixedBox : TXML3DSpace {
    std::string productid;
    int32_t containerseqno = 0;
    int32_t index = 0;  // the product-to-load line it belongs to: its autoid, then its position
    std::optional<int32_t> savedindex;  // the autoid as read, kept by the first stage preparation
    int32_t orientation = 0;
    int32_t rotation = 0;

    bool operator==(const TXMLFixedBox&) const = default;
};

// One loaded container of the result.
struct TXMLLoadedContainer {
    std::string loadid;
    int32_t stage = 0;
    int32_t seqno = 0;
    int32_t frequency = 0;
    std::string containerid;
    bool locked = false;
    int32_t numunits = 0;
    int32_t numblocks = 0;
    int32_t numproducts = 0;
    int32_t numfixed = 0;
    double loadedvolume = 0;
    double loadedweight = 0;
    double loadedvalue = 0;
    int32_t loadeditems = 0;
    double volumeutilization = 0;
    double weightutilization = 0;
    double lengthgravitycentreperc = 0;
    double widthgravitycentreperc = 0;
    double heightgravitycentreperc = 0;
    double axle1weightperc = 0;
    double axle2weightperc = 0;
    double axle3weightperc = 0;
    double maxlength = 0;
    double maxwidth = 0;
    double maxheight = 0;
    double overalllength = 0;
    double overallwidth = 0;
    double overallheight = 0;
    std::string physicalid;
    std::string warningcode;
    std::string cuserstring1;
    std::string cuserstring2;
    std::string cuserstring3;
    double volumetricweight = 0;
    double stabilityindex = 0;
    double footprint = 0;  // per cent of the floor covered by the blocks standing on it
    double totalweight = 0;

    bool operator==(const TXMLLoadedContainer&) const = default;
};

// One block of the result: numdeep x numwide x numhigh identical units of one product.
struct TXMLBlock {
    std::string loadid;
    std::string orderid;
    int32_t stage = 1;
    int32_t containerseqno = 1;
    int32_t block = 1;
    int32_t autoid = 0;
    std::string productid;
    int32_t orientationindex = 1;
    int32_t rotation = 1;
    int32_t configindex = -1;
    bool fixed = true;
    int32_t zoneindex = -1;
    double quantity = 1.0;
    int32_t numdeep = 1;
    int32_t numwide = 1;
    int32_t numhigh = 1;
    double length = 0;
    double width = 0;
    double height = 0;
    double unitlength = 0;
    double unitwidth = 0;
    double unitheight = 0;
    double depthcoord = 0;
    double widthcoord = 0;
    double heightcoord = 0;
    double weight = 0;
    double lengthspread = 0;
    double widthspread = 0;
    double lowestheightcrdleft = 0;
    int32_t layer = 0;
    std::string palletid;
    bool keepinplace = false;  // set by the rebalance check only; never in a document

    // Partial copy on purpose. Always copies the placement: orientation, rotation,
    // configuration, zone, counts, sizes, coordinates, lowestheightcrdleft, layer and weight.
    // Unless geometryOnly, also the identity and amount: job, order, stage, container, block
    // number, fixed, product, line, quantity and the spreads. palletid and keepinplace are
    // never copied.
    void Assign(const TXMLBlock& src, bool geometryOnly);

    bool operator==(const TXMLBlock&) const = default;
};

// A block cut in two by its units, as for crediting them to two lines: the first `units` of the
// block's numdeep x numwide x numhigh units (whole columns first, then whole rows of columns) go
// to `head`, the rest to `tail`, each as at most three blocks at the places those units hold.
// Spacing, weight (by units) and quantity (by units) follow. units at or beyond the block's count
// leave the whole block in head; 0 or less, in tail.
void SplitBlockUnits(const TXMLBlock& block, int64_t units, std::vector<TXMLBlock>& head, std::vector<TXMLBlock>& tail);

// One candidate drop returned by the container loading engine. Copies are complete.
struct TXMLDrop {
    std::string loadid;
    std::string productid;
    double length = 0;
    double width = 0;
    double height = 0;
    double depthcoord = 0;
    double widthcoord = 0;
    double heightcoord = 0;
    int32_t side = 3;
    double score = 0;

    bool operator==(const TXMLDrop&) const = default;
};

// One line of the loaded-products summary (per product, loaded container and stage).
struct TXMLloadedProduct {
    std::string productid;
    std::string description;
    int32_t containerseqno = 0;
    int32_t quantity = 0;
    int32_t colour = 0;  // 0x00BBGGRR
    double length = 0;
    double width = 0;
    double height = 0;
    double weight = 0;
    TXMLPtL ptl;  // its own copy of the product-to-load line

    bool operator==(const TXMLloadedProduct&) const = default;
};

}  // namespace trv
