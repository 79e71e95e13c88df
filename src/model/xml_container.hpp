// Container master data: container types with their pallet options and flexible dimensions,
// optimizer settings sets, and a container's zones, lost spaces, axles, height points and
// drawing boxes. Field names are the document keys (or, where no key fills a field, the name the
// engines log); defaults are the values after construction. 9999999 and 999999 mean "no limit".
#pragma once

#include <cstdint>
#include <string>

#include "foundation/geometry_basics.hpp"

namespace trv {

// A box inside a container or product; measured from the container's back-left-bottom corner.
struct TXML3DSpace {
    double depthcrd = 0;   // along the length, at the end nearest the origin
    double widthcrd = 0;
    double heightcrd = 0;
    double depth = 0;      // extent along the length
    double width = 0;
    double height = 0;

    bool operator==(const TXML3DSpace&) const = default;
};

// Pallet-loading options. A pallet made on its own has these defaults; a new container changes
// some of them (see TXMLContainer's constructor).
struct TXMLPallet {
    std::string palletloadingmode = "Manual";
    double maxlengthoverhang = 0;
    double maxwidthoverhang = 0;
    bool loadinlayers = false;
    double minutilforlayers = 75.0;
    bool spreadblocks = true;
    bool mixedlayers = true;
    bool fulllayersonly = false;
    bool fliplayers = true;
    bool centerload = false;
    double palletmaxspreadgap = 9999999.0;
    double palletminbridgingsupport = 0;
    bool palletstackingwithinlayersok = false;
    bool palletsequenceonlyfordepalletizing = false;
    double maxlayerheightdiff = 9999999.0;
    double maxlayerheightdiffattop = 9999999.0;
    double maxLayerHeightCoordFactor = 1.0;

    bool operator==(const TXMLPallet&) const = default;
};

// Flexible-dimension limits; all zero on their own, a new container opens the maxima.
struct TXMLFlexidims {
    bool flexibledims = false;
    double minlength = 0;
    double maxlength = 0;
    double minwidth = 0;
    double maxwidth = 0;
    double minheight = 0;
    double maxheight = 0;

    bool operator==(const TXMLFlexidims&) const = default;
};

// One container type. Copies (copy constructor/assignment) are complete and deep: the pallet
// and flexible dims are owned values, never shared.
struct TXMLContainer {
    TXMLContainer();

    std::string containerid;
    int32_t typeindex = 0;
    int32_t numavailable = 0;
    int32_t sequence = 0;
    TByteSet pmatching;
    std::string action;
    std::string dblengthunit;
    std::string dbvolumeunit;
    std::string dbweightunit;
    std::string containertype = "Rectangular";
    std::string settingsid;
    double depth = 1.0;
    double width = 1.0;
    double height = 1.0;
    double volume = 1.0;
    double maxweight = 9999999.0;
    double weightperlength = 9999999.0;
    double tareweight = 0;
    double maxtotalcost = 9999999.0;
    bool irregularinfrontview = false;
    bool bottomtotoploading = false;
    bool partialloadonfloor = false;
    double outsidelength = 1.0;  // the outside dimensions start as the inside ones
    double outsidewidth = 1.0;
    double outsideheight = 1.0;
    double outsideextraheight = 0;
    double minfillpercentage = 0;
    bool hardminfillpercentage = false;
    double volumecapperc = 100;
    double volumecapperciffinal = 100;
    double doorlength = 9999999.0;
    double doorwidth = 9999999.0;
    double doorheight = 9999999.0;
    double topspace = 0;
    std::string pckmatchingcode;
    bool treatblankasmatchingcode = false;
    int32_t defaultnum = 999999;
    double shippingcost = 0;
    std::string nextstagestackcode;
    double flexzonevariationfactor = 0;
    TXMLFlexidims flexiDims;
    std::string scac;
    double minvolumetoload = 0;
    double maxvolumetoload = 0;
    double minweighttoload = 0;
    bool showcentergravity = false;
    bool useonlyifrequired = false;
    bool preferred = false;
    double minfrontaxleweightperc = 0;
    bool reservedflag = false;
    std::string color;
    TXMLPallet pallet;
    double highestplacecoordinate = 9999999.0;
    double robotmaxrelativeheightcoord = 9999999.0;
    double maxbulkheadaligndiff = 9999999.0;
    int32_t dividerindex = 0;
    double dividerthickness = 0;
    bool puttoengine = false;  // set by the engine driver on a stage copy it put to the engine

    // Partial copy on purpose: the job-stage fields (typeindex, numavailable, sequence,
    // pmatching), color and dividerindex stay as they are. The job preparation copies a master
    // container with it and then sets the job-stage fields itself.
    void Assign(const TXMLContainer& src);

    bool operator==(const TXMLContainer&) const = default;
};

// One optimizer settings set, named by settingsid and referred to by containers.
struct TXMLSettings {
    std::string settingsid;
    double horizontalapproachdist = 2.0;
    double verticalapproachdist = 2.0;
    std::string action;
    std::string dblengthunit;
    int32_t maxruntime = 60;
    int32_t maxnonimproveiters = 100;
    double loadingmargin = 0;
    double unitlengthmargin = 0;
    double unitwidthmargin = 0;
    double unitheightmargin = 0;
    double minsupportrequired = 0.75;
    double maxsupportheightdiff = 0;
    double maxsupportheightdiffattop = 0;
    int32_t targetnumdiffboxes = 0;
    int32_t minutildiffboxtarget = 70;
    bool usetargetinfinalcontainer = true;
    int32_t maxnumpospercontainer = 0;
    double lengthcogbackmargin = 0;
    double lengthcogfrontmargin = 100;
    double widthcogleftmargin = 0;
    double widthcogrightmargin = 100;
    int32_t minunitsperblock = 1;
    int32_t minunitspercontainer = 0;
    double estimatepercentage = 80;
    bool unloadedunitstonextstage = false;
    bool sequencemixok = true;
    double seqseparatorthickness = 0;
    bool checkfeasibilityonly = false;
    bool loadproducttogether = false;
    bool keepitemsinonecontainer = false;
    bool neversplitboxes = false;
    bool loadproductsconsecutively = false;
    bool straightstackonly = false;
    int32_t overallmaxstack = 999999;
    bool stacksamecodeonly = false;
    bool stacksamesequenceonly = false;
    bool nocrossstacking = false;
    double maxreach = 9999999.0;
    bool singleunitblocks = false;
    bool loadbynetweight = false;
    bool productsuprightonly = false;
    uint8_t rollloadingrule = 0;
    double absmaxunitoverhang = 9999999.0;
    double absmaxunitunderhangontop = 9999999.0;
    bool onesetpercontainer = false;
    double maxblocklengthinloadplans = 9999999.0;
    bool pinwheelspreferred = false;
    bool pinwheelsnotallowed = false;
    bool braceunitsatback = false;
    bool combinesamecodeonly = false;
    int32_t maxnumblocksperlc = 999999;
    double LCFullEnoughPercentage = 0;
    double maxpalletoverhang = 0;
    double defaultclampspace = 0;
    double minwidthgap = 0;
    double maxwidthgap = 0;
    double minlengthgap = 0;
    double maxlengthgap = 0;

    // Partial copy on purpose: settingsid and action stay as they are. With percentToFraction
    // the four centre-of-gravity margins arrive as fractions (per cent / 100), as the engines
    // keep them.
    void Assign(const TXMLSettings& src, bool percentToFraction);

    bool operator==(const TXMLSettings&) const = default;
};

// A load space of a container; a container's zones are ordered by sequence. A negative
// widthcrd aligns the zone to the right.
struct TXMLZone : TXML3DSpace {
    std::string containerid;
    int32_t sequence = 0;
    std::string description;
    int32_t loadstart = 0;
    double weightlimit = 0;
    std::string pckmatchingcode;
    TByteSet pmatching;
    int32_t maxnumproducts = 0;
    int32_t minnumunits = 0;
    int32_t maxnumunits = 0;
    bool flexible = false;
    int32_t maxstacknum = 0;
    double minimumfillperc = 0;

    bool operator==(const TXMLZone&) const = default;
};

// Unusable space in a container.
struct TXMLLostSpace : TXML3DSpace {
    std::string containerid;
    bool nostacking = false;

    bool operator==(const TXMLLostSpace&) const = default;
};

// Weight limit of one axle of a container.
struct TXMLAxle {
    std::string containerid;
    double depthcrd = 0;
    double maxweight = 0;

    bool operator==(const TXMLAxle&) const = default;
};

// Exchanges the values of two axles; each object keeps its identity (callers hold them by address).
void SwapAxles(TXMLAxle& a, TXMLAxle& b);

// One point of a container's ceiling or floor height profile.
struct TXMLCeilingFloor {
    std::string container;
    double coord = 0;
    double height = 0;

    bool operator==(const TXMLCeilingFloor&) const = default;
};

// A drawing box of a container for the load-plan images.
struct TXMLCDraw : TXML3DSpace {
    std::string containerid;
    std::string color;
    std::string description;

    bool operator==(const TXMLCDraw&) const = default;
};

}  // namespace trv
