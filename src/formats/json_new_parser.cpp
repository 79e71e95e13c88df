/*
 * Reads typed lists such as zones, products, configs and depots from a JSON document whose
 * collections lie under "vexlo". The overloads that take a text parse it and pass the document to
 * their twin, so a caller who needs several lists can parse once. The twin clears its output,
 * finds the collection through ItemsAt, walks the items as siblings and fills one record per item
 * with Text, Number, Whole and Flag. The result tells whether the list got an entry. Readers
 * differ on an unreadable item: some leave it out, others let EJsonTypeError end the call.
 */
#include "formats/json_new_parser.hpp"

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <utility>

#include "formats/json_value.hpp"
#include "formats/json_vocabulary.hpp"
#include "foundation/numbers.hpp"

namespace trv {

namespace {

// Does not return null: a failed parse raises. The overloads below rely on this when they
// dereference the result at once.
std::unique_ptr<TJsonDocument> ParseDocument(std::string_view text) {
    std::string error;
    std::unique_ptr<TJsonDocument> doc = TJsonDocument::Parse(text, &error);
    if (!doc) throw EJsonTypeError("Invalid JSON: " + error);
    return doc;
}

// The object the readers start from: the root, or the first element of a root array (as the
// job readers take it).
TJsonValue ReaderRoot(const TJsonDocument& doc) {
    TJsonValue root = doc.Root();
    if (root.IsArray()) {
        // Later elements of a root array are ignored: [{a}, {b}] is read as {a}.
        root = root.FirstChild();
        if (!root) throw EJsonTypeError("document: root array without elements");
    }
    root.CheckObject("document root");
    return root;
}

// The value at a dotted path; none when a part is missing (the caller reads that as an empty
// array). A part on the way that is no object raises.
TJsonValue AtPath(TJsonValue object, std::string_view path) {
    TJsonValue v = object;
    while (true) {
        const std::size_t dot = path.find('.');
        const std::string_view part = path.substr(0, dot);
        // Checked before the lookup, and labelled with the member sought, not with the value that
        // should hold it: if "vexlo" is a number, the label is "zones".
        v.CheckObject(part);
        v = v.Member(part);
        // A null on the way or at the end ends the walk like a missing part, so the caller sees no
        // difference between them.
        if (!v || v.IsNull()) return {};
        if (dot == std::string_view::npos) return v;
        path.remove_prefix(dot + 1);
    }
}

[[noreturn]] void BadValue(std::string_view key, std::string_view kind) {
    throw EJsonTypeError("Value '" + std::string(key) + "' is not " + std::string(kind));
}

// The default stands in for a missing key alone. A value that is there goes through JsonTextValue,
// and one it refuses raises with the key's name.
std::string Text(TJsonValue o, std::string_view key, std::string_view def = {}) {
    const TJsonValue v = o.Member(key);
    if (!v) return std::string(def);
    std::string_view text;
    if (!JsonTextValue(v, text)) BadValue(key, "a text");
    return std::string(text);
}

// Missing and null differ: a missing key gives def, a null gives 0. So a zone without
// "weightlimit" gets 9999999, but one with "weightlimit": null gets 0.
double Number(TJsonValue o, std::string_view key, double def = 0) {
    const TJsonValue v = o.Member(key);
    if (!v) return def;
    if (v.IsNull()) return 0;
    double d = 0;
    if (!JsonNumberValue(v, d)) BadValue(key, "a number");
    return d;
}

// A decimal is cut toward zero; beyond 32 bits it stops at the bound.
int32_t Whole(TJsonValue o, std::string_view key, int32_t def = 0) {
    // Looked up here just to choose the default; Number then reads the value, so a null becomes 0
    // and not def. 2.9 gives 2 and -2.9 gives -2.
    const TJsonValue v = o.Member(key);
    if (!v) return def;
    return Trunc32(Number(o, key));
}

// As with Number, a null does not take the default: "turnable": null reads as false although a
// missing "turnable" reads as true.
bool Flag(TJsonValue o, std::string_view key, bool def = false) {
    const TJsonValue v = o.Member(key);
    if (!v) return def;
    if (v.IsNull()) return false;
    bool b = false;
    if (!JsonBoolValue(v, b)) BadValue(key, "a Boolean");
    return b;
}

// key when the item has it, else its alternative name.
std::string_view Named(TJsonValue o, std::string_view key, std::string_view alt) {
    // A key that is there but null still counts, so the alternative is not looked at. If both are
    // missing, alt is returned and the reader's default applies.
    return o.Member(key) ? key : alt;
}

// Stricter than a plain Member test, which also accepts a null.
bool Holds(TJsonValue o, std::string_view key) {
    const TJsonValue v = o.Member(key);
    return v && !v.IsNull();
}

// The items of a collection: none for a path that is no array (missing reads as empty).
struct TItems {
    // Three states: an array with isArray true; no value with isArray true, for a missing or null
    // path; a value of another type with isArray false. Readers test both before they walk the
    // items.
    TJsonValue array;
    bool isArray = false;
};

TItems ItemsAt(const TJsonDocument& doc, std::string_view path) {
    const TJsonValue v = AtPath(ReaderRoot(doc), path);
    if (!v) return {{}, true};
    return {v, v.IsArray()};
}

// Shared by the readers of products, configs and plants and by the warehouse extract, which all
// walk the same product items.
constexpr std::string_view kProducts = "vexlo.products.product";

}  // namespace

TJsonNewParser::TJsonNewParser(std::shared_ptr<IListHandler> listHandler, std::shared_ptr<IStaticData> staticData)
    : FListHandler(std::move(listHandler)), FStaticData(std::move(staticData)) {}

bool TJsonNewParser::GetZones(std::string_view json, TJsonList<TXMLZone>& zones, std::string& status) {
    // The parsed document is a temporary that lives until the end of this full expression, so it
    // outlasts the inner call. The records must therefore not refer to it afterwards.
    return GetZones(*ParseDocument(json), zones, status);
}

// A collection of the wrong type and an empty or missing one give texts that differ in one
// letter's case. Otherwise status is left as the caller passed it, even when no zone could be read
// and the result is false.
bool TJsonNewParser::GetZones(const TJsonDocument& doc, TJsonList<TXMLZone>& zones, std::string& status) {
    zones.clear();
    const TItems items = ItemsAt(doc, "vexlo.zones.zone");
    if (!items.isArray) {
        status = "No Zones";
        return false;
    }
    if (!items.array || items.array.Size() == 0) {
        status = "No zones";
        return false;
    }
    // Count of zones in the current run of neighbours with the same containerid. A run ends when
    // the id changes, so the ids A, A, B, A are numbered 1, 2, 1, 1.
    std::string runContainer;
    int32_t runNumber = 0;
    for (TJsonValue item = items.array.FirstChild(); item; item = item.NextSibling()) {
        // One try per item, so a bad zone costs just itself. The record joins the list as the last
        // step, and a half-filled one is freed by its unique_ptr.
        try {
            item.CheckObject("zone");
            auto z = std::make_unique<TXMLZone>();
            z->containerid = Text(item, "containerid");
            if (runNumber == 0 || z->containerid != runContainer) {
                runContainer = z->containerid;
                runNumber = 0;
            }
            // Counted once the id is read, so a zone that fails on a later member still uses up a
            // number, while one that is no object does not.
            ++runNumber;
            z->description = Text(item, "description");
            z->pckmatchingcode = Text(item, "pckmatchingcode");
            z->sequence = Whole(item, "sequence", 0);
            // A sequence of 999 is replaced by the place in the run: the third zone of a container
            // gets 3. Zones with a sequence of their own are counted as well.
            if (z->sequence == 999) z->sequence = runNumber;
            z->loadstart = Whole(item, "loadstart", 1);
            z->weightlimit = Number(item, "weightlimit", 9999999);
            z->maxnumunits = Whole(item, "maxnumunits", 999999);
            z->maxstacknum = Whole(item, "maxstacknum", 999999);
            // Two names are accepted for this limit and for the next; with neither given the value
            // is 0, unlike maxnumunits and maxstacknum, which default to 999999.
            z->maxnumproducts = Whole(item, Named(item, "maxnumproducts", "maxnumdiffboxes"));
            z->minnumunits = Whole(item, Named(item, "minnumunits", "minnumboxes"));
            z->flexible = Flag(item, "flexible");
            z->minimumfillperc = Number(item, "minimumfillperc");
            z->depthcrd = Number(item, "depthcrd");
            z->widthcrd = Number(item, "widthcrd");
            z->heightcrd = Number(item, "heightcrd");
            z->depth = Number(item, "depth");
            z->width = Number(item, "width");
            z->height = Number(item, "height");
            zones.push_back(std::move(z));
        } catch (const EJsonTypeError&) {
            // an item that cannot be read is left out
        }
    }
    return !zones.empty();
}

bool TJsonNewParser::GetCDraws(std::string_view json, TJsonList<TXMLCDraw>& cDraws, std::string& status) {
    return GetCDraws(*ParseDocument(json), cDraws, status);
}

// A wrong type, a missing collection and an empty one share a single status here. Unreadable boxes
// are left out one by one, as with zones.
bool TJsonNewParser::GetCDraws(const TJsonDocument& doc, TJsonList<TXMLCDraw>& cDraws, std::string& status) {
    cDraws.clear();
    const TItems items = ItemsAt(doc, "vexlo.cdrawboxes.cdrawbox");
    if (!items.isArray || !items.array || items.array.Size() == 0) {
        status = "No CDraws";
        return false;
    }
    for (TJsonValue item = items.array.FirstChild(); item; item = item.NextSibling()) {
        try {
            item.CheckObject("cdrawbox");
            auto c = std::make_unique<TXMLCDraw>();
            c->containerid = Text(item, "containerid");
            c->color = Text(item, "color");
            c->description = Text(item, "description");
            c->depthcrd = Number(item, "depthcrd");
            c->widthcrd = Number(item, "widthcrd");
            c->heightcrd = Number(item, "heightcrd");
            // The depth comes from the member "length"; a member named "depth", as zones have it,
            // is not read here.
            c->depth = Number(item, "length");
            c->width = Number(item, "width");
            c->height = Number(item, "height");
            cDraws.push_back(std::move(c));
        } catch (const EJsonTypeError&) {
        }
    }
    return !cDraws.empty();
}

bool TJsonNewParser::getProducts(std::string_view json, TJsonList<TXMLProduct>& products,
                                 TJsonList<TXMLOrientation>& orientations, std::string& status) {
    return getProducts(*ParseDocument(json), products, orientations, status);
}

// There is no catch in this reader: a product that is no object or has an unreadable member raises
// and ends the call, and the products read before it remain in the list.
bool TJsonNewParser::getProducts(const TJsonDocument& doc, TJsonList<TXMLProduct>& products,
                                 TJsonList<TXMLOrientation>& orientations, std::string& status) {
    products.clear();
    orientations.clear();
    const TItems items = ItemsAt(doc, kProducts);
    if (!items.isArray) {
        status = "No Products";
        return false;
    }
    // Set before the walk, so a missing or empty collection returns false with the status "Ok".
    // The result, not the status, tells whether there are products.
    status = "Ok";
    if (!items.array) return false;
    // Taken once, so the products of one call share the same lastused.
    const auto now = std::chrono::system_clock::now();
    for (TJsonValue item = items.array.FirstChild(); item; item = item.NextSibling()) {
        item.CheckObject("product");
        auto p = std::make_unique<TXMLProduct>();
        p->lastused = now;
        p->productid = Text(item, "productid");
        p->masterid = Text(item, "masterid");
        p->description = Text(item, "description");
        p->displaystring = Text(item, "displaystring");
        p->cntnrmatchingcode = Text(item, "cntnrmatchingcode");
        p->combinecode = Text(item, "combinecode");
        p->stackcode = Text(item, "stackcode");
        p->pallet = Text(item, "pallet");
        p->picklocation = Text(item, "picklocation");
        p->dblengthunit = Text(item, "dblengthunit");
        p->dbvolumeunit = Text(item, "dbvolumeunit");
        p->dbweightunit = Text(item, "dbweightunit");
        p->attribute1 = Text(item, "attribute1");
        p->attribute3 = Text(item, "attribute3");
        p->attribute5 = Text(item, "attribute5");
        p->attribute2 = Text(item, "attribute2");
        // The older value is tested for being empty, not for being missing, so an attribute2 given
        // as "" also falls back to superbrand. The pairs attribute4 and warehouse, and category
        // and prdtype, work alike.
        if (p->attribute2.empty()) p->attribute2 = Text(item, "superbrand");
        p->attribute4 = Text(item, "attribute4");
        if (p->attribute4.empty()) p->attribute4 = Text(item, "warehouse");
        p->category = Text(item, "category");
        if (p->category.empty()) p->category = Text(item, "prdtype");
        // The same member as the fallback of category but with a default: a product without
        // category and prdtype has an empty category and the type "Box".
        p->type = Text(item, "prdtype", "Box");
        p->color = Text(item, "color", "255");
        p->toptype = Text(item, "toptype", "Full");
        // Missing sizes, weight and cost become 1, while a null becomes 0.
        p->length = Number(item, "length", 1);
        p->width = Number(item, "width", 1);
        p->height = Number(item, "height", 1);
        p->weight = Number(item, "weight", 1);
        p->cost = Number(item, "cost", 1);
        // Needs length and width to be read already, as they are the defaults: length 40 without a
        // toplength gives a toplength of 40.
        p->toplength = Number(item, "toplength", p->length);
        p->topwidth = Number(item, "topwidth", p->width);
        // A missing thickness becomes -1 and so stays distinct from one given as 0. The batch,
        // group and stack index below use -1 in the same way.
        p->toplengthedgethickness = Number(item, "toplengthedgethickness", -1);
        p->topwidthedgethickness = Number(item, "topwidthedgethickness", -1);
        p->backdepth = Number(item, "backdepth");
        p->compressionlength = Number(item, "compressionlength");
        p->compressionwidth = Number(item, "compressionwidth");
        p->compressionheight = Number(item, "compressionheight");
        p->foundationheight = Number(item, "foundationheight");
        p->handlingedge = Number(item, "handlingedge");
        p->heightextrapadding = Number(item, "heightextrapadding");
        p->lengthextrapadding = Number(item, "lengthextrapadding");
        p->widthextrapadding = Number(item, "widthextrapadding");
        p->minimumsupportfactor = Number(item, "minimumsupportfactor");
        p->netweight = Number(item, "netweight");
        p->qvalue = Number(item, "qvalue");
        p->seatheight = Number(item, "seatheight");
        p->stackheight = Number(item, "stackheight");
        p->bundlequantity = Whole(item, "bundlequantity", 1);
        p->numitems = Whole(item, "numitems", 1);
        p->defaultbatch = Whole(item, "defaultbatch", -1);
        p->defaultgroup = Whole(item, "defaultgroup", -1);
        p->stackindex = Whole(item, "stackindex", -1);
        p->maxstack = Whole(item, "maxstack", 999999);
        p->maxsupportedweight = Whole(item, "maxsupportedweight", 999999);
        p->maxnumpercontainer = Whole(item, "maxnumpercontainer");
        p->numlayers = Whole(item, "numlayers");
        p->pickquantity = Whole(item, "pickquantity");
        // These two are true when missing; the remaining flags default to false.
        p->turnable = Flag(item, "turnable", true);
        p->flatok = Flag(item, "flatok", true);
        p->deletewithload = Flag(item, "deletewithload", false);
        p->mustturn = Flag(item, "mustturn");
        p->sideupok = Flag(item, "sideupok");
        p->endupok = Flag(item, "endupok");
        p->upsidedown = Flag(item, "upsidedown");
        p->onright = Flag(item, "onright");
        p->onfront = Flag(item, "onfront");
        p->bottomonly = Flag(item, "bottomonly");
        p->toponly = Flag(item, "toponly");
        p->configunitisperc = Flag(item, "configunitisperc");
        p->drawaspallet = Flag(item, "drawaspallet");
        p->itemsareset = Flag(item, "itemsareset");
        p->loadableinownbox = Flag(item, "loadableinownbox");
        p->loadonoutside = Flag(item, "loadonoutside");
        p->neverindoorway = Flag(item, "neverindoorway");
        p->nooverhangontop = Flag(item, "nooverhangontop");
        p->passthroughonly = Flag(item, "passthroughonly");
        p->samefootprintbelow = Flag(item, "samefootprintbelow");
        p->specialmarking = Flag(item, "specialmarking");
        p->supportssamefootprintonly = Flag(item, "supportssamefootprintonly");
        p->useconfigs = Flag(item, "useconfigs");
        p->useorientations = Flag(item, "useorientations");
        p->userboolean1 = Flag(item, "userboolean1");
        // Must stand after the members are filled and before push_back, which moves the product
        // away and leaves p null. A product without "orientations" passes -1.
        AddDerivedOrientations(*p, Whole(item, "orientations", -1), orientations);
        products.push_back(std::move(p));
    }
    return !products.empty();
}

namespace {

struct TPalletSize {
    double length, width, height;
};

// Footprint and height of a pallet, chosen by an exact match of the material text. "75000860"
// gives 45 by 19 by 46.5; a material not listed, an empty one included, gets 37 by 37 by 65.
TPalletSize PalletSize(std::string_view material) {
    if (material == "75000039" || material == "75000043") return {48.0, 40.0, 65.0};
    if (material == "75000860") return {45.0, 19.0, 46.5};
    if (material == "75001479") return {47.5, 19.0, 46.5};
    return {37.0, 37.0, 65.0};
}

// Sets the members that the unit, layer and pallet configs have in common. The others keep the
// defaults of TXMLConfig until the caller changes them.
std::unique_ptr<TXMLConfig> NewConfig(const std::string& productId, int32_t index, std::string name, int32_t units,
                                      int32_t priority, double l, double w, double h, double weight) {
    auto c = std::make_unique<TXMLConfig>();
    c->productid = productId;
    c->configindex = index;
    c->name = std::move(name);
    c->numunits = units;
    c->priority = priority;
    c->SetDims(l, w, h);
    c->weight = weight;
    return c;
}

}  // namespace

bool TJsonNewParser::getBrennConfigs(std::string_view json, bool newStyle, TJsonList<TXMLConfig>& configs,
                                     std::string& status) {
    return getBrennConfigs(*ParseDocument(json), newStyle, configs, status);
}

// Derives configs from the products, not from a stored config list. A usable product gives one
// config for the single unit and two per complete pallet type, a layer and a full pallet.
bool TJsonNewParser::getBrennConfigs(const TJsonDocument& doc, bool newStyle, TJsonList<TXMLConfig>& configs,
                                     std::string& status) {
    configs.clear();
    const TItems items = ItemsAt(doc, kProducts);
    if (!items.isArray || !items.array) {
        status = "No Products";
        return false;
    }
    bool any = false;
    for (TJsonValue item = items.array.FirstChild(); item; item = item.NextSibling()) {
        item.CheckObject("product");
        // Number would turn a missing or null size into 0, so presence is tested first, and an
        // incomplete product is passed over without an error.
        bool complete = true;
        for (std::string_view key : {"prdtype", "length", "width", "height", "weight"})
            complete = complete && Holds(item, key);
        if (!complete) continue;
        const double length = Number(item, "length");
        const double width = Number(item, "width");
        const double height = Number(item, "height");
        const double weight = Number(item, "weight");
        // Sizes below 1.1 and weights below 0.01 are passed over, so a product with a length of 1
        // gets no configs.
        if (length < 1.1 || width < 1.1 || height < 1.1 || weight < 0.01) continue;
        const TJsonValue pallets = item.Member("palleteq_types");
        // A product without a pallet list gets no configs at all, while one with an empty list
        // still gets its unit config.
        if (!pallets.IsArray()) continue;
        // Decides which member the configs are filed under. With newStyle, products that share a
        // prdtype produce configs with the same productid.
        const std::string productId = Text(item, newStyle ? "prdtype" : "productid");
        // The last configindex used for this product. The unit has 1, the first pallet type 2 and
        // 3, the second 4 and 5.
        int32_t counter = 1;
        configs.push_back(NewConfig(productId, 1, "Unit", 1, 9, length, width, height, weight));
        any = true;
        for (TJsonValue pt = pallets.FirstChild(); pt; pt = pt.NextSibling()) {
            pt.CheckObject("palleteq_types");
            // An incomplete pallet type is skipped before counter moves, so the indexes stay
            // without gaps. Of layersperpallet just the presence matters; its value is not used.
            if (!Holds(pt, "casesperlayer") || !Holds(pt, "layersperpallet") || !Holds(pt, "fullpalletcases")) continue;
            const std::string material = Text(pt, "palletmaterial");
            const TPalletSize size = PalletSize(material);
            const int32_t perLayer = Whole(pt, "casesperlayer");
            // A layer has the pallet's footprint but the height of one product. Twelve cases of
            // weight 2.5 give a layer with 12 units and weight 30.
            auto layer = NewConfig(productId, counter + 1, material + "-L", perLayer, 2, size.length, size.width, height,
                                   perLayer * weight);
            layer->cntnrmatchingcode = material;
            layer->turnable = false;
            configs.push_back(std::move(layer));
            const int32_t full = Whole(pt, "fullpalletcases");
            // Here the height comes from the pallet table, not from the product's height times the
            // layers; the weight is that of the cases alone.
            auto pallet = NewConfig(productId, counter + 2, material + "-P", full, 1, size.length, size.width,
                                    size.height, full * weight);
            pallet->cntnrmatchingcode = material;
            pallet->turnable = false;
            // Set for the full pallet and not for the layer, which keeps the defaults for these
            // three.
            pallet->bottomonly = true;
            pallet->toponly = true;
            pallet->maxstack = 1;
            configs.push_back(std::move(pallet));
            // Moved on after both configs are built, since their indexes are counted from the old
            // value.
            counter += 2;
        }
    }
    return any;
}

bool TJsonNewParser::GetBrennCustomers(std::string_view json, TJsonList<TXMLBrennCustomer>& brennCustomers,
                                       std::string& status) {
    return GetBrennCustomers(*ParseDocument(json), brennCustomers, status);
}

// An empty array returns false but leaves status untouched; the text is set for a missing
// collection or one of the wrong type. An unreadable customer raises and ends the call.
bool TJsonNewParser::GetBrennCustomers(const TJsonDocument& doc, TJsonList<TXMLBrennCustomer>& brennCustomers,
                                       std::string& status) {
    brennCustomers.clear();
    const TItems items = ItemsAt(doc, "vexlo.brenncustomers.brenncustomer");
    if (!items.isArray || !items.array) {
        status = "No Customers";
        return false;
    }
    for (TJsonValue item = items.array.FirstChild(); item; item = item.NextSibling()) {
        item.CheckObject("brenncustomer");
        auto c = std::make_unique<TXMLBrennCustomer>();
        c->customernumber = Text(item, "customernumber");
        c->customername = Text(item, "customername");
        c->depotshippingpoint = Text(item, "depotshippingpoint");
        c->plant = Text(item, "plant");
        c->trailerloadpreference = Text(item, "trailerloadpreference");
        c->combineorders = Text(item, "combineorders");
        c->singleskuperpallet = Text(item, "singleskuperpallet");
        c->customeractive = Text(item, "customeractive");
        brennCustomers.push_back(std::move(c));
    }
    return !brennCustomers.empty();
}

bool TJsonNewParser::GetBrennPlants(std::string_view json, TJsonList<TXMLBrennPlant>& plants, std::string& status) {
    return GetBrennPlants(*ParseDocument(json), plants, status);
}

// Flattens the nested lists: one record per entry of a product's material_plants, with the
// product's id repeated in it. A product that is no object raises, since that check stands outside
// the try.
bool TJsonNewParser::GetBrennPlants(const TJsonDocument& doc, TJsonList<TXMLBrennPlant>& plants, std::string& status) {
    plants.clear();
    const TItems items = ItemsAt(doc, kProducts);
    if (!items.isArray || !items.array) {
        status = "No Products";
        return false;
    }
    for (TJsonValue item = items.array.FirstChild(); item; item = item.NextSibling()) {
        item.CheckObject("product");
        const TJsonValue entries = item.Member("material_plants");
        // Having no plants is normal for a product and is not treated as an error.
        if (!entries || entries.IsNull()) continue;
        // The try spans the whole entry list, unlike the per-item try for zones: if the third
        // entry is bad, the first two stay and the fourth is not read. The next product is then
        // read as usual.
        try {
            entries.CheckArray("material_plants");
            const std::string productId = Text(item, "productid");
            for (TJsonValue e = entries.FirstChild(); e; e = e.NextSibling()) {
                e.CheckObject("material_plants");
                auto p = std::make_unique<TXMLBrennPlant>();
                p->productid = productId;
                p->plants = Text(e, "plants");
                p->status = Text(e, "status");
                p->storagelocation = Text(e, "storagelocation");
                p->warehouse = Text(e, "warehouse");
                plants.push_back(std::move(p));
            }
        } catch (const EJsonTypeError&) {
            // the rest of this product's entries is left out
        }
    }
    return !plants.empty();
}

bool TJsonNewParser::GetBrennDepots(std::string_view json, TJsonList<TXMLBrennDepot>& depots, std::string& status) {
    return GetBrennDepots(*ParseDocument(json), depots, status);
}

// An unreadable depot is left out, and the walk goes on with the next one.
bool TJsonNewParser::GetBrennDepots(const TJsonDocument& doc, TJsonList<TXMLBrennDepot>& depots, std::string& status) {
    depots.clear();
    const TItems items = ItemsAt(doc, "vexlo.depots.depot");
    if (!items.isArray || !items.array) {
        status = "No Depots";
        return false;
    }
    for (TJsonValue item = items.array.FirstChild(); item; item = item.NextSibling()) {
        try {
            item.CheckObject("depot");
            // A depot without the key is passed over and leaves no message.
            if (!item.Member("depotid")) continue;
            auto d = std::make_unique<TXMLBrennDepot>();
            d->depotid = Text(item, "depotid");
            d->description = Text(item, "description");
            d->plantid = Text(item, "plantid");
            d->plantdescription = Text(item, "plantdescription");
            d->depottype = Text(item, "depottype");
            d->timezone = Text(item, "timezone");
            depots.push_back(std::move(d));
        } catch (const EJsonTypeError& e) {
            // Holds the message of the last unreadable depot, so a result of true can come with an
            // error text in status.
            status = e.what();
        }
    }
    return !depots.empty();
}

int32_t TJsonNewParser::DedupeJson(std::string_view oldJson, std::string& resultJson, std::string& status) {
    return DedupeCustomers(oldJson, resultJson, status, true);
}

// Writes one line per product to zones.csv in the working directory: the productid, then one
// column per plant in the order of plants. With plants A and B and a warehouse W known for B,
// product P1 gives "P1,,W".
void TJsonNewParser::ExtractWarehouseZones(std::string_view json, const std::vector<std::string>& plants) {
    const auto doc = ParseDocument(json);
    const TItems items = ItemsAt(*doc, kProducts);
    // Opened after parsing and lookup, so a document that raises there leaves an existing file as
    // it was. Without a product array the file ends up empty.
    std::ofstream out("zones.csv", std::ios::binary | std::ios::trunc);
    if (!items.isArray || !items.array) return;
    for (TJsonValue item = items.array.FirstChild(); item; item = item.NextSibling()) {
        item.CheckObject("product");
        out << Text(item, "productid");
        const TJsonValue entries = item.Member("material_plants");
        for (const std::string& plant : plants) {
            // Written before the entries are looked at, so a plant that is not found leaves an
            // empty column and the lines keep the same number of columns.
            out << ',';
            if (!entries.IsArray()) continue;
            for (TJsonValue e = entries.FirstChild(); e; e = e.NextSibling()) {
                // The first entry for the plant counts; entries that are no objects are passed
                // over.
                if (e.IsObject() && Text(e, "plants") == plant) {
                    out << Text(e, "warehouse");
                    break;
                }
            }
        }
        out << '\n';
    }
}

bool TJsonNewParser::Validate(std::string_view, int32_t& status, std::string& msg) {
    msg.clear();
    status = 400;
    return true;
}

}  // namespace trv
