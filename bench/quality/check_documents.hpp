// What the plan checker reads of a job and of its result, XML or JSON. The records are the checker's
// own and are filled by a reader of its own on pugixml and nlohmann-json: nothing here comes from
// the server's libraries, so a fault there cannot hide itself by agreeing with the check.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trv {

// One point of a height profile: along the length, or across the width for a container whose
// profile is given in its front view.
struct TCheckProfilePoint {
    double coord = 0;   // position along the profile's axis
    double height = 0;  // ceiling or floor height there
};

struct TCheckSpace {
    double depth = 0, width = 0, height = 0;
    double depthcrd = 0, widthcrd = 0, heightcrd = 0;
};

struct TCheckContainer {
    std::string containerid;
    std::string settingsid;
    double depth = 0, width = 0, height = 0;   // inner size: length, width, height
    double maxweight = 9999999;                // payload
    bool frontView = false;                    // `irregularinfrontview`: profiles run across the width
    std::vector<TCheckProfilePoint> ceiling;   // in document order; empty: flat ceiling
    std::vector<TCheckProfilePoint> floor;     // empty: flat floor at 0
    std::vector<TCheckSpace> lostSpaces;       // unusable spaces inside the container
    std::string type;                          // "Pallet", "Truck", ...
    double tareweight = 0;
    // Flexible dimensions: the container takes a size between the minima and the maxima; a maximum
    // left at "no limit" (9999999) is the container's own size, as the server reads it.
    bool flexible = false;
    double minlength = 0, minwidth = 0, minheight = 0;
    double maxlength = 9999999, maxwidth = 9999999, maxheight = 9999999;
    std::string nextstagestackcode;            // the stack code its load carries in the next stage
};

// An axle weight limit: the weight the axle at depthcrd may carry of the goods.
struct TCheckAxle {
    std::string containerid;
    double depthcrd = 0;
    double maxweight = 0;
};

// A zone of a container: its bounds and the matching codes ("~" between them) of the products it
// takes. A flexible zone's bounds may move.
struct TCheckZone {
    std::string containerid;
    int32_t sequence = 1;
    TCheckSpace space;
    std::string pckmatchingcode;
    bool flexible = false;
    int32_t loadstart = 0;  // the corner the zone is loaded from; negative: from the right
};

// A unit the job fixes in place: where its back-left-bottom corner stands and its placed size.
struct TCheckFixedBox {
    std::string productid;
    int32_t containerseqno = 1;
    double length = 0, width = 0, height = 0;
    double lcoord = 0, wcoord = 0, hcoord = 0;
};

struct TCheckSettings {
    std::string settingsid;
    double minsupportrequired = 0.75;  // fraction 0..1 once read (a value above 1 is a percentage)
    double maxsupportheightdiff = 0;   // a support may lie this much below a block's bottom
    double maxsupportheightdiffattop = 0;
    double absmaxunitoverhang = 9999999;  // how far a unit may reach beyond what carries it
    bool productsuprightonly = false;
    int32_t rollloadingrule = 0;  // 3: rolls are loaded as boxes
    bool stacksamecodeonly = false;    // a unit stands only on units of its own stack code
    bool straightstackonly = false;    // a unit stands only on units of its own footprint, on their grid
    bool combinesamecodeonly = false;  // only units of one combine code share a container
    // The goods' centre of gravity must lie within these fractions of the length (from the back
    // wall at 0) and of the width (from the left wall); given in per cent.
    double cogback = 0, cogfront = 1, cogleft = 0, cogright = 1;
};

// An allowed orientation given explicitly for a product, with its placed size.
struct TCheckOrientation {
    int32_t orientationnum = 0;  // 1..6
    double length = 1, width = 1, height = 1;
    bool allowed = false;
    bool bottomonly = false, toponly = false;
    int32_t maxstack = 999999;  // 0: no limit
};

// A weight a unit carries from everything above it at this or more means no limit.
inline constexpr double kCheckNoWeightLimit = 9999999;

// A predefined unit load of a product.
struct TCheckConfig {
    int32_t configindex = 0;
    int32_t numunits = 1;  // product units in one configuration unit
    double length = 1, width = 1, height = 1;
    double weight = 1;     // of one configuration unit
    bool turnable = true, flatok = true, onsideok = false, onendok = false;
    bool bottomonly = false, toponly = false;
    int32_t maxstack = 999999;                        // 0: no limit
    double maxsupportedweight = kCheckNoWeightLimit;  // per configuration unit
    std::string stackcode;                            // empty: the product's
};

struct TCheckProduct {
    std::string productid;
    double length = 1, width = 1, height = 1;
    double weight = 1;
    double stackheight = 0;  // height each further nested unit adds; 0: units do not nest
    double minimumsupportfactor = 0;  // the product's own minimum support, above the settings' when larger
    double lengthextrapadding = 0, widthextrapadding = 0, heightextrapadding = 0;
    double compressionlength = 0, compressionwidth = 0, compressionheight = 0;  // per cent
    bool turnable = true, flatok = true, sideupok = true, endupok = true;
    bool useconfigs = false;
    bool roll = false;  // a cylinder ("Cylinder/Roll/Tube", or a type starting with "cylinder")
    std::string cntnrmatchingcode;  // the zones that may take it ("~" between codes); empty: any
    // Stacking rules: on the floor only; nothing of another product on top; at most maxstack units
    // of the product one upon another; at most maxsupportedweight resting on one unit.
    bool bottomonly = false, toponly = false;
    int32_t maxstack = 999999;                        // a 0 in the job reads as 99999
    double maxsupportedweight = kCheckNoWeightLimit;
    std::string stackcode, combinecode;           // named in the job's stack and combine codes
    std::vector<TCheckOrientation> orientations;  // from the job's `orientations` section
    std::vector<TCheckConfig> configs;            // from the job's `configs` section
};

// One product-to-load line: what was ordered.
struct TCheckLine {
    int32_t autoid = -1;
    std::string productid;
    int32_t stage = 1;
    int64_t quantity = 0;
    int64_t maxquantity = 0;
    int32_t batch = 1;  // the stop: lower batches are loaded first, toward the front
    double overridelength = 0, overridewidth = 0, overrideheight = 0, overrideweight = 0;
    int32_t maxstack = 0;  // at most this many of the line's units one upon another; 0: the line sets none
    // The orientations the line allows its units in place of the product's (bit k-1: orientation
    // k); 0: the line gives none.
    uint8_t orientations = 0;
};

// A stack or combine code and its number; rules name codes, the planner numbers them.
struct TCheckCode {
    std::string code;
    int32_t seq = 0;
};

// A stack rule (first may stand on second) or an allowed combination (first with second).
struct TCheckCodePair {
    std::string first, second;
};

struct TCheckContainerToLoad {
    std::string containerid;
    int32_t stage = 1;
    double overrideheight = 0;  // lowers the container when above 0
};

struct TCheckJob {
    std::vector<TCheckContainer> containers;
    std::vector<TCheckSettings> settings;
    std::vector<TCheckProduct> products;
    std::vector<TCheckLine> lines;
    std::vector<TCheckContainerToLoad> containersToLoad;
    std::vector<TCheckAxle> axles;
    std::vector<TCheckZone> zones;
    std::vector<TCheckFixedBox> fixedBoxes;
    std::vector<TCheckCode> stackCodes, combineCodes;
    std::vector<TCheckCodePair> stackRules;    // the stack matrix: only what it lists may stand on what
    std::vector<TCheckCodePair> combinations;  // combine codes that may share a container, either way round
                                               // (under NEGCOMB or DORVANEMFG: that may not)
    int32_t numstages = 1;              // the load's `numstages`
    std::string loadOverrideSettings;   // the load's `overridesettings`
    std::string stageOverrideSettings;  // the first stage's `overridesettings`
    // Not of the document: the server's feature codes the plan was made under (whole words, case
    // ignored, as the engines read them).
    std::string featureCode;
};

struct TCheckLoadedContainer {
    int32_t stage = 1;
    int32_t seqno = 1;
    std::string containerid;
    int32_t frequency = 1;  // identical containers loaded this way
    int32_t numfixed = -1;  // the fixed boxes it says it holds; -1: not given
};

// One placed block: numdeep x numwide x numhigh units with their back-left-bottom corner.
struct TCheckBlock {
    int32_t stage = 1;
    int32_t containerseqno = 0;
    int32_t block = 0;
    std::string productid;
    int32_t autoid = -1;
    int32_t configindex = -1;
    int32_t orientationindex = 1;
    int32_t numdeep = 1, numwide = 1, numhigh = 1;
    double quantity = 0;  // the result's own unit count
    double length = 0, width = 0, height = 0;
    double depthcoord = 0, widthcoord = 0, heightcoord = 0;
    double unitlength = 0, unitwidth = 0, unitheight = 0;
    double lengthspread = 0, widthspread = 0;  // gaps between units along the length and the width
    double weight = -1;  // the result's own weight of the block; -1: not given
};

// A stage's totals as the result states them.
struct TCheckStage {
    int32_t stage = 1;
    int64_t totalunits = -1, loadedunits = -1;  // -1: not given
};

struct TCheckUnloaded {
    int32_t autoid = -1;
    std::string productid;
    int64_t quantity = 0;
};

struct TCheckResult {
    std::vector<TCheckLoadedContainer> containers;
    std::vector<TCheckBlock> blocks;  // top-level and nested block lists alike, in document order
    std::vector<TCheckUnloaded> unloaded;
    std::vector<TCheckStage> stages;
    std::vector<std::string> warnings;  // the reasons of the answer's warnings
    // Half a unit of the last decimal the answer writes its numbers to: a JSON answer writes four
    // decimals, so a block of many units need not add up to its written size; XML writes 12 digits.
    double writtenRounding = 0;
};

// A text that begins with "{" or "[" is read as a JSON document (with the JSON documents' own
// defaults), any other as XML. Each answers false with a message when the text cannot be read.
bool ReadCheckJob(std::string_view text, TCheckJob& job, std::string& error);
// Adds a master-data document's containers, settings, products, codes and rules to a job that does
// not define them itself (a job may name only ids the server's master-data files hold).
bool AddCheckMasterData(std::string_view text, TCheckJob& job, std::string& error);
bool ReadCheckResult(std::string_view text, TCheckResult& result, std::string& error);

}  // namespace trv
