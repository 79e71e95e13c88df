// Product master data: product types with their unit configurations, orientations and drawing
// elements, the stacking and combination rules, the global parameters, and the records of the
// Brenn master-data feed. Field names are the document keys (or, where no key fills a field, the
// name the engines log); defaults are the values after construction.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "foundation/base_object.hpp"
#include "foundation/geometry_basics.hpp"
#include "model/xml_container.hpp"

namespace trv {

// One product (box) type. Copies are complete. The engines' box type derives from it, hence the
// virtual destructor.
struct TXMLProduct {
    TXMLProduct() = default;
    TXMLProduct(const TXMLProduct&) = default;
    TXMLProduct(TXMLProduct&&) = default;
    TXMLProduct& operator=(const TXMLProduct&) = default;
    TXMLProduct& operator=(TXMLProduct&&) = default;
    virtual ~TXMLProduct() = default;

    std::string productid;
    std::string masterid;
    std::string action;
    std::string dblengthunit;
    std::string dbvolumeunit;
    std::string dbweightunit;
    std::string type = "Box";
    double length = 1.0;
    double width = 1.0;
    double height = 1.0;
    double backdepth = 0;
    double seatheight = 0;
    double weight = 1.0;
    double netweight = 0;
    double cost = 1.0;
    double qvalue = 0;
    bool turnable = true;
    bool mustturn = false;
    bool flatok = true;
    bool sideupok = true;
    bool endupok = true;
    bool upsidedown = true;
    bool onright = true;
    bool onfront = true;
    bool bottomonly = false;
    bool toponly = false;
    int32_t maxstack = 999999;
    double maxsupportedweight = 9999999.0;
    int32_t stackindex = 0;
    std::string color;
    std::string displaystring;
    std::string description;
    std::string attribute1;
    std::string attribute2;
    std::string attribute3;
    std::string attribute4;
    std::string attribute5;
    bool deletewithload = false;
    int32_t numitems = 1;
    bool nooverhangontop = false;
    std::string stackcode;
    double stackheight = 0;
    int32_t bundlequantity = 1;
    bool loadonoutside = false;
    bool loadableinownbox = false;
    std::string picklocation;
    std::string cntnrmatchingcode;
    std::string category;
    bool useconfigs = false;
    bool configunitisperc = false;
    std::string combinecode;
    bool passthroughonly = false;
    double lengthextrapadding = 0;
    double widthextrapadding = 0;
    double heightextrapadding = 0;
    bool specialmarking = false;
    int32_t defaultgroup = -1;
    bool drawaspallet = false;
    int32_t maxnumpercontainer = 0;  // 0: no limit
    bool itemsareset = false;
    double minimumsupportfactor = 0;
    int32_t numlayers = 1;
    std::string pallet;
    bool supportssamefootprintonly = false;
    bool samefootprintbelow = false;
    int32_t defaultbatch = 1;
    std::string toptype = "Full";
    double toplength = 1.0;
    double topwidth = 1.0;
    double toplengthedgethickness = 0.1;
    double topwidthedgethickness = 0.1;
    double handlingedge = 0;
    int32_t pickquantity = 0;
    double foundationheight = 0;
    bool neverindoorway = false;
    double compressionlength = 0;
    double compressionwidth = 0;
    double compressionheight = 0;
    double volume = 1.0;
    bool useorientations = false;
    // When the product was last read or looked up; temporary products are rolled off by it.
    std::chrono::system_clock::time_point lastused{};
    bool userboolean1 = false;

    bool operator==(const TXMLProduct&) const = default;
};

// A predefined arrangement of units of one product; length, width and height (of the base) are
// its outer dimensions. Copies (copy constructor/assignment) are complete.
struct TXMLConfig : T3DBaseObject {
    TXMLConfig() : T3DBaseObject(1.0, 1.0, 1.0) {}

    std::string productid;
    int32_t configindex = 0;
    std::string name;
    int32_t numunits = 1;
    int32_t numunitsmax = 0;
    int32_t priority = 0;
    double weight = 0;
    bool turnable = true;
    bool flatok = true;
    bool onsideok = false;
    bool onendok = false;
    bool bottomonly = false;
    bool toponly = false;
    bool notonfloor = false;
    int32_t maxstack = 99999;  // 99999 here, 999999 for a product
    std::string cntnrmatchingcode;
    double maxsupportedweight = 9999999.0;
    std::string stackcode;
    int32_t stackqty = 1;
    bool splitafterloading = false;
    double clampspace = 0;
    std::string color;
    bool palletized = false;
    int32_t numlayers = 0;
    bool singlestageuse = false;
    bool passthroughonly = false;
    bool lengthandwidthswapped = false;
    TByteSet cmatching;
    bool ispredefinedlayer = false;
    int32_t stackcodeindex = -1;
    bool loadableinownbox = false;
    int32_t stackid = 0;
    bool singlestageflag = false;
    bool passthroughflag = false;
    uint8_t mirroring = 0;
    int32_t averagedcount = 0;

    // Partial copy on purpose: cmatching, ispredefinedlayer, stackid, singlestageflag,
    // passthroughflag and averagedcount stay as they are. The engine driver sets those on its
    // copies itself, and an averaged count belongs to the store's own record only.
    void Assign(const TXMLConfig& src);
};

// One allowed orientation of a product that uses orientation records. Copies are complete.
struct TXMLOrientation {
    TXMLOrientation();

    std::string productid;
    int32_t orientationnum = 0;
    double length = 0;
    double width = 0;
    double height = 0;
    bool allowed = false;
    bool bottomonly = false;
    bool toponly = false;
    int32_t maxstack = 0;
    double maxsupportedweight = 0;
    int32_t stackindex = 0;
    std::string cntnrmatchingcode;
    TByteSet cmatching;  // holds code 0 from construction
    bool notonfloor = false;

    bool operator==(const TXMLOrientation&) const = default;
};

// One drawing element of a product configuration for the load-plan images.
struct TXMLPDraw : TXML3DSpace {
    std::string productid;
    int32_t auto_ = 0;  // the document key "auto" (a C++ keyword): the element's number
    bool turned = false;
    std::string description;
    std::string color;
    int32_t configindex = 0;  // -1 for the product itself
    bool isroll = false;

    bool operator==(const TXMLPDraw&) const = default;
};

struct TXMLStackCode {
    int32_t seq = 0;
    std::string code;

    bool operator==(const TXMLStackCode&) const = default;
};

// A unit with stack code topcode may stand on a unit with stack code bottomcode.
struct TXMLStacking {
    std::string topcode;
    std::string bottomcode;

    bool operator==(const TXMLStacking&) const = default;
};

struct TXMLCombiCode {
    int32_t seq = 0;
    std::string code;

    bool operator==(const TXMLCombiCode&) const = default;
};

// The combine codes firstcode and secondcode may share a container.
struct TXMLCombination {
    std::string firstcode;
    std::string secondcode;

    bool operator==(const TXMLCombination&) const = default;
};

// One item of a product (a product made of several items, such as a set).
struct TXMLItem {
    std::string productid;
    std::string itemid;
    int32_t quantity = 0;  // items of this id in one unit of the product

    bool operator==(const TXMLItem&) const = default;
};

// The 3-D model file that draws a product, with the turns that bring the model into the
// product's own axes.
struct TXMLProductModel {
    std::string productid;
    std::string filename;
    double pitch = 0;
    double roll = 0;
    double turn = 0;

    bool operator==(const TXMLProductModel&) const = default;
};

// One customer address.
struct TXMLCustomer {
    std::string name;
    std::string address1;
    std::string address2;
    std::string address3;
    std::string city;
    std::string state;
    std::string country;
    std::string zip;
    std::string phone;
    std::string fax;
    std::string contact;
    std::string notes;
    std::string email;
    std::string www;

    bool operator==(const TXMLCustomer&) const = default;
};

// The global parameters of the master data. Copies are complete.
struct TXMLParameters {
    int32_t maxnumdecimals = 2;
    std::string featurescode;
    std::string runtimeunit = "sec";
    double minbottomonlyweight = 0;
    bool palletsalwaysstraightup = false;
    std::string standarddoorwaypallet;
    bool sequencemeansdrop = false;
    bool usesequencewithingroups = false;
    bool configpriorityisstage = false;
    bool combineposonlyinlaststage = false;
    bool useonlylargestpossibleconfig = false;
    bool groupnumberisprimarysequence = false;
    double userfloat1 = 0;
    double userfloat2 = 0;
    int32_t debugiter = -1;
    int32_t debuglc = -1;

    bool operator==(const TXMLParameters&) const = default;
};

// Records of the Brenn master-data feed.

struct TXMLBrennDepot {
    std::string depotid;
    std::string description;
    std::string plantid;
    std::string plantdescription;
    std::string depottype;
    std::string timezone;

    bool operator==(const TXMLBrennDepot&) const = default;
};

struct TXMLBrennCustomer {
    std::string customernumber;
    std::string customername;
    std::string depotshippingpoint;
    std::string plant;
    std::string trailerloadpreference;
    std::string combineorders;
    std::string singleskuperpallet;
    std::string customeractive;

    bool operator==(const TXMLBrennCustomer&) const = default;
};

struct TXMLBrennPlant {
    std::string productid;
    std::string plants;  // the plant id
    std::string status;
    std::string storagelocation;
    std::string warehouse;

    bool operator==(const TXMLBrennPlant&) const = default;
};

// Per plant, the replacement for each of the feed's six fixed pallet material numbers, in the
// order the feed reader fills them.
struct TXMLBrennPlantPallet {
    std::string plant;
    std::string palletCode1 = "CHP";
    std::string palletCode2 = "CHP";
    std::string palletCode3 = "CHP";
    std::string palletCode4 = "CHP";
    std::string palletCode5 = "CHP";
    std::string palletCode6 = "CHP";

    bool operator==(const TXMLBrennPlantPallet&) const = default;
};

struct TXMLBrennRouteException {
    std::string routeid;

    bool operator==(const TXMLBrennRouteException&) const = default;
};

struct TXMLBrennTypeException {
    std::string type;
    std::string plant;
    std::string pallet;
    std::string config;
    int32_t quantity = 0;

    bool operator==(const TXMLBrennTypeException&) const = default;
};

struct TXMLBrennMaterialException {
    std::string material;
    std::string plant;
    std::string pallet;
    std::string config;
    int32_t quantity = 0;

    bool operator==(const TXMLBrennMaterialException&) const = default;
};

}  // namespace trv
