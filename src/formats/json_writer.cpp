// The JSON result writer of TJsonParser: the document is assembled as text, fragment by fragment,
// with fixed texts and blanks, so that a result is byte for byte what callers know.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <numbers>

#include "formats/json_members.hpp"
#include "formats/json_parser.hpp"
#include "foundation/numbers.hpp"
#include "foundation/text.hpp"

namespace trv {

namespace {

using json_out::AppendFixed4;
using json_out::AppendInt;
using json_out::AppendKey;
using json_out::AppendQuoted;
using json_out::TMembers;

// Appends the sections of a result document to one string, mostly through TMembers for the members
// and hand-written text for brackets, blanks and the commas between sections. EncodeOptimizedLoad
// reads the feature codes once, lends the master data to the object for the length of the call and
// then runs the Append methods in a fixed order. The public Encode methods give single sections
// and mostly wrap the same Append methods, reading the codes themselves. Each section leaves its
// separating comma to one known side, so moving or dropping a section means checking the commas
// around it.
bool IsTube(std::string_view type) { return SameText(type, "tube"); }

void AppendCtL(std::string& out, const TXMLCtL& c) {
    out += '{';
    // TMembers writes straight into out and sets the commas between its own members; the braces
    // are left to the caller. Anything written by hand after its members must bring its own comma.
    TMembers m(out, false);
    m.Text("loadid", c.loadid);
    m.Text("accessorybox", c.accessorybox);
    m.Int("autoid", c.autoid);
    m.Text("containerid", c.containerid);
    m.Int("containernum", c.containernum);
    // The key differs from the field here: shippingcost is written as ctlshippingcost.
    m.Num("ctlshippingcost", c.shippingcost);
    m.Text("cuserstring1", c.cuserstring1);
    m.Text("cuserstring2", c.cuserstring2);
    m.Text("cuserstring3", c.cuserstring3);
    m.Int("numused", c.numused);
    m.Num("overrideheight", c.overrideheight);
    m.Int("sequence", c.sequence);
    m.Int("stage", c.stage);
    out += '}';
}

void AppendBlock(std::string& out, const TXMLBlock& b, bool useInts) {
    out += '{';
    TMembers m(out, useInts);
    m.Text("loadid", b.loadid);
    m.Int("autoid", b.autoid);
    m.Int("block", b.block);
    m.Int("configindex", b.configindex);
    m.Int("containerseqno", b.containerseqno);
    m.Num("depthcoord", b.depthcoord);
    m.Bool("fixed", b.fixed);
    m.Num("height", b.height);
    m.Num("heightcoord", b.heightcoord);
    m.Int("layer", b.layer);
    m.Num("length", b.length);
    m.Num("lengthspread", b.lengthspread);
    m.Num("lowestheightcrdleft", b.lowestheightcrdleft);
    m.Int("numdeep", b.numdeep);
    m.Int("numhigh", b.numhigh);
    m.Int("numwide", b.numwide);
    m.Text("orderid", b.orderid);
    m.Int("orientationindex", b.orientationindex);
    m.Text("palletid", b.palletid);
    m.Text("productid", b.productid);
    // Whole units: to the nearest, halves to even.
    m.Num("quantity", static_cast<double>(RoundHalfEven(b.quantity)));
    m.Int("rotation", b.rotation);
    m.Int("stage", b.stage);
    m.Num("unitheight", b.unitheight);
    m.Num("unitlength", b.unitlength);
    m.Num("unitwidth", b.unitwidth);
    m.Num("weight", b.weight);
    m.Num("width", b.width);
    m.Num("widthcoord", b.widthcoord);
    m.Num("widthspread", b.widthspread);
    m.Int("zoneindex", b.zoneindex);
    out += '}';
}

// Takes lists of pointers, since it hands *p to the callback. The comma is written before the
// callback runs, so the callback must write exactly one object for each item; a list with items to
// skip needs its own loop, as in AppendUnloadedProducts. An empty list writes nothing.
template <class List, class Item>
void AppendItems(std::string& out, const List& list, Item item) {
    bool first = true;
    for (const auto& p : list) {
        if (!first) out += ',';
        first = false;
        item(*p);
    }
}

}  // namespace

// ---- Members --------------------------------------------------------------------------------

std::string TJsonParser::jstring(std::string_view name, std::string_view value) {
    // The jstring overloads give a bare name and value pair without braces; each starts a new
    // TMembers on an empty string, so no comma comes before it.
    std::string out;
    TMembers(out, false).Text(name, value);
    return out;
}

std::string TJsonParser::jstring(std::string_view name, int32_t value) {
    std::string out;
    TMembers(out, false).Int(name, value);
    return out;
}

std::string TJsonParser::jstring(std::string_view name, double value) {
    std::string out;
    TMembers(out, false).Num(name, value);
    return out;
}

std::string TJsonParser::jstring(std::string_view name, bool value, bool useInts) {
    std::string out;
    // useInts goes to the TMembers constructor, not to Bool, because it holds for a whole object.
    TMembers(out, useInts).Bool(name, value);
    return out;
}

// The flags are read once for a document and handed down, so that all its sections follow the same
// codes.
TJsonParser::TCodes TJsonParser::ReadCodes() const {
    TCodes c;
    // This flag does more than set how members are written: it also limits the result to the first
    // loaded container and its blocks and leaves out the unloaded products.
    c.useInts = staticData->IsFeatureCode("Gravimor");
    c.embeddedBlocks = staticData->IsFeatureCode("EmbeddedBlocks");
    c.zoltup = staticData->IsFeatureCode("ZOLTUP");
    c.quandrell = staticData->IsFeatureCode("Quandrell");
    // Either of the two codes turns the image section on.
    c.images = staticData->IsFeatureCode("Mirtal") || staticData->IsFeatureCode("ImageURLs");
    return c;
}

// ---- Document -------------------------------------------------------------------------------

std::string TJsonParser::EncodeOptimizedLoad(std::string_view JobId, std::string_view PayloadIn, int32_t whatToEcho,
                                             const TXMLLoad* Load, const TJsonList<TXMLStage>& StageList,
                                             const TJsonList<TXMLCtL>& ContainersToLoad,
                                             const TJsonList<TXMLPtL>& ProductsToLoad,
                                             const TJsonList<TXMLLoadedContainer>& LoadedContainers,
                                             const TJsonList<TXMLBlock>& Blocks, const TJsonList<TXMLDrop>& Drops,
                                             const std::vector<std::string>* Warnings, IListHandler* masterData) {
    // Without a load there is nothing to write back but the error, as a whole document.
    if (Load == nullptr) return std::string(kJsonParsingErrorResult);
    // Sets the member for this call and clears it in the destructor, so that it is also cleared
    // when a section throws and never points to a handler that is gone. As the member is shared
    // state, two calls on one parser object must not overlap.
    struct TUse {
        IListHandler*& held;
        ~TUse() { held = nullptr; }
    } use{FMasterData = masterData};
    const TCodes codes = ReadCodes();
    std::string out;
    // Only an estimate to save reallocations; the text may grow past it. With 100 blocks, 2
    // containers and 50 lines it is 1024 + 64000 + 2048 + 25600 = 92672 bytes.
    out.reserve(1024 + Blocks.size() * 640 + LoadedContainers.size() * 1024 + ProductsToLoad.size() * 512);
    out += "{\"vexlo\":{";
    AppendLoad(out, *Load, JobId, codes);
    out += ',';
    AppendStages(out, StageList, codes);
    out += ',';
    // whatToEcho is a set of bits: 2 repeats collections of the incoming text, 1 writes the
    // containers and products to load, 3 does both and 0 neither. AppendEcho ends each collection
    // with a comma itself, so none is added here and none is left over when it writes nothing.
    if ((whatToEcho & 2) != 0) AppendEcho(out, PayloadIn);
    if ((whatToEcho & 1) != 0) {
        out += EncodeContainersToLoad(ContainersToLoad);
        out += ',';
        out += "\"productstoload\": { \"producttoload\": [ ";
        AppendItems(out, ProductsToLoad, [&](const TXMLPtL& p) { AppendProductLine(out, p, codes.useInts); });
        out += " ] }";
        out += ',';
    }
    // This section is written in any case, even with an empty list. The optional sections before
    // it can therefore end with a comma, while those after it must begin with one.
    AppendLoadedContainers(out, LoadedContainers, Blocks, codes);
    // With embedded blocks each container already carries its own, so the separate section is left
    // out.
    if (!codes.embeddedBlocks) {
        out += ',';
        AppendBlocks(out, Blocks, codes);
    }
    if (!Drops.empty()) {
        out += ',';
        AppendDrops(out, Drops);
    }
    if (!codes.useInts) {
        // Opened for every line the section lists: a refused line has no quantity left but its
        // reason must still be given, as the XML answer gives it.
        const bool listed = std::any_of(ProductsToLoad.begin(), ProductsToLoad.end(),
                                        [](const auto& p) { return p->ListedUnloaded(); });
        // The test is the same one AppendUnloadedProducts uses to pick its lines, so an opened
        // section has at least one entry.
        if (listed) {
            out += ',';
            AppendUnloadedProducts(out, ProductsToLoad, codes);
        }
    }
    // The text of EncodeImagePaths begins with its own comma.
    if (codes.images && !LoadedContainers.empty()) out += EncodeImagePaths(JobId, LoadedContainers);
    // What the job asked for and did not get, as the XML answer's warnings.
    if (Warnings != nullptr && !Warnings->empty()) {
        out += ",\"warnings\": { \"warning\": [ ";
        for (size_t i = 0; i < Warnings->size(); ++i) {
            if (i > 0) out += ", ";
            out += "{ \"reason\": ";
            AppendQuoted(out, (*Warnings)[i]);
            out += " }";
        }
        out += " ] }";
    }
    // Closes the vexlo object and the document around it.
    out += "} }";
    return out;
}

void TJsonParser::AppendEcho(std::string& out, std::string_view PayloadIn) {
    // The payload is parsed again from its text. If that fails, nothing is echoed and the result
    // goes on without it.
    const std::unique_ptr<TJsonDocument> doc = TJsonDocument::Parse(PayloadIn);
    if (!doc) return;
    const TJsonCollectionNames echoed[] = {kJsonSettings, kJsonContainers, kJsonProducts};
    for (const TJsonCollectionNames& names : echoed) {
        // FindCollection needs a place for its message, but the text is dropped here.
        std::string status;  // a missing collection is skipped without a message
        TJsonValue v;
        try {
            v = FindCollection(doc.get(), names.plural, status, names.singular);
        } catch (const EJsonTypeError&) {
            continue;  // a damaged input costs its echo, never the result
        }
        if (!v) continue;
        // The keys are written from the name table and the value is dumped behind them, giving
        // "settings":{"setting":...} and a comma. That comma is valid because the loaded
        // containers follow.
        out += '"';
        out += names.plural;
        out += "\":{\"";
        out += names.singular;
        out += "\":";
        v.AppendDump(out);
        out += "},";
    }
}

// ---- Fragments ------------------------------------------------------------------------------

std::string TJsonParser::EncodeLoad(const TXMLLoad& Load, std::string_view JobId) {
    std::string out;
    // Writes the same section as the full document, but reads the codes anew, as the caller has
    // none to pass.
    AppendLoad(out, Load, JobId, ReadCodes());
    return out;
}

void TJsonParser::AppendLoad(std::string& out, const TXMLLoad& l, std::string_view JobId, const TCodes& codes) {
    // The load is wrapped in an array of one, the same plural and singular nesting the other
    // collections have.
    out += "\"loads\": { \"load\": [ {";
    TMembers m(out, codes.useInts);
    m.Text("loadid", l.loadid);
    m.Int("containerselectionrule", l.containerselectionrule);
    m.Text("currentlengthunit", l.currentlengthunit);
    m.Text("currentvolumeunit", l.currentvolumeunit);
    m.Text("currentweightunit", l.currentweightunit);
    m.Text("customerid", l.customerid);
    m.Text("date", l.date);
    m.Text("dbaction", l.dbaction);
    m.Text("folder", l.folder);
    m.Text("groupsplitting", l.groupsplitting);
    // The job id comes from the caller; the other members are taken from the load.
    m.Text("jobid", JobId);
    m.Bool("loadfullstacksonly", l.loadfullstacksonly);
    m.Bool("loadproportionally", l.loadproportionally);
    m.Int("maxoverallruntime", l.maxoverallruntime);
    m.Text("notes", l.notes);
    m.Int("numstages", l.numstages);
    m.Int("numstagingpositions", l.numstagingpositions);
    m.Bool("onecontainerperproduct", l.onecontainerperproduct);
    m.Bool("onecontainerperseqno", l.onecontainerperseqno);
    m.Bool("optimizeloadedvalue", l.optimizeloadedvalue);
    m.Text("overridesettings", l.overridesettings);
    m.Text("productfilter", l.productfilter);
    m.Bool("sequenceiscontainertype", l.sequenceiscontainertype);
    m.Int("sequencemaxlookahead", l.sequencemaxlookahead);
    m.Bool("sequencemeanspriority", l.sequencemeanspriority);
    m.Text("shipdate", l.shipdate);
    m.Bool("stablemixedpalletload", l.stablemixedpalletload);
    m.Int("threadmask", l.threadmask);
    m.Bool("treatgroupsassets", l.treatgroupsassets);
    m.Int("userint1", l.userint1);
    m.Text("userstring1", l.userstring1);
    m.Text("userstring2", l.userstring2);
    m.Num("uservalue1", l.uservalue1);
    m.Num("uservalue2", l.uservalue2);
    m.Bool("usesequenceovercontainers", l.usesequenceovercontainers);
    out += "} ] }";
}

std::string TJsonParser::EncodeStages(const TJsonList<TXMLStage>& Stages) {
    std::string out;
    AppendStages(out, Stages, ReadCodes());
    return out;
}

void TJsonParser::AppendStages(std::string& out, const TJsonList<TXMLStage>& Stages, const TCodes& codes) {
    // The bracket text of this section has other blanks than its neighbours, and the blank after
    // its closing brace stays even though a comma follows. Callers get these bytes, so they must
    // not be evened out.
    out += "\"stages\":{\"stage\":[";
    AppendItems(out, Stages, [&](const TXMLStage& s) {
        out += '{';
        TMembers m(out, codes.useInts);
        m.Text("loadid", s.loadid);
        m.Int("containerselectionrule", s.containerselectionrule);
        m.Text("groupsplitting", s.groupsplitting);
        m.Bool("loadfullstacksonly", s.loadfullstacksonly);
        m.Bool("loadproportionally", s.loadproportionally);
        m.Int("numstagingpositions", s.numstagingpositions);
        m.Bool("onecontainerperseqno", s.onecontainerperseqno);
        m.Bool("optimizeloadedvalue", s.optimizeloadedvalue);
        m.Text("overridesettings", s.overridesettings);
        m.Int("runtime", s.runtime);
        m.Bool("sequenceiscontainertype", s.sequenceiscontainertype);
        m.Int("sequencemaxlookahead", s.sequencemaxlookahead);
        m.Bool("sequencemeanspriority", s.sequencemeanspriority);
        m.Bool("stablemixedpalletload", s.stablemixedpalletload);
        m.Int("stage", s.stage);
        m.Bool("treatgroupsassets", s.treatgroupsassets);
        m.Bool("usesequenceovercontainers", s.usesequenceovercontainers);
        m.Int("loadedunits", s.loadedunits);
        m.Int("totalunits", s.totalunits);
        m.Num("totalvolume", s.totalvolume);
        m.Num("totalweight", s.totalweight);
        out += '}';
    });
    out += "] } ";
}

// The text ends with a blank after the brace and no comma; EncodeOptimizedLoad adds the comma.
std::string TJsonParser::EncodeContainersToLoad(const TJsonList<TXMLCtL>& ContainersToLoad) {
    std::string out = "\"containerstoload\": { \"containertoload\": [ ";
    AppendItems(out, ContainersToLoad, [&](const TXMLCtL& c) { AppendCtL(out, c); });
    out += " ] } ";
    return out;
}

// The same text for a list that holds its records by value. AppendItems dereferences each item, so
// this overload needs a loop of its own.
std::string TJsonParser::EncodeContainersToLoad(const std::vector<TXMLCtL>& ContainersToLoad) {
    std::string out = "\"containerstoload\": { \"containertoload\": [ ";
    bool first = true;
    for (const TXMLCtL& c : ContainersToLoad) {
        if (!first) out += ',';
        first = false;
        AppendCtL(out, c);
    }
    out += " ] } ";
    return out;
}

// Shared by the full document and both EncodeProductsToLoad overloads, so a changed member changes
// all three.
void TJsonParser::AppendProductLine(std::string& out, const TXMLPtL& p, bool useInts) {
    out += '{';
    TMembers m(out, useInts);
    m.Text("loadid", p.loadid);
    m.Int("autoid", p.autoid);
    m.Int("batch", p.batch);
    m.Text("cntnrmatchingcode", p.cntnrmatchingcode);
    m.Text("descr", p.descr);
    m.Bool("frompreviousstage", p.frompreviousstage);
    m.Int("groupindex", p.groupindex);
    m.Int("maxquantity", p.maxquantity);
    m.Int("maxstack", p.maxstack);
    m.Int("numloaded", p.numloaded);
    m.Text("orderid", p.orderid);
    m.Int("originalqty", p.originalqty);
    m.Num("overridecost", p.overridecost);
    m.Num("overrideheight", p.overrideheight);
    m.Num("overrideweight", p.overrideweight);
    m.Text("ponumber", p.ponumber);
    m.Text("productid", p.productid);
    m.Text("ptlrgb", p.ptlrgb);
    m.Text("puserstring1", p.puserstring1);
    m.Text("puserstring2", p.puserstring2);
    m.Text("puserstring3", p.puserstring3);
    m.Text("puserstring4", p.puserstring4);
    m.Text("puserstring5", p.puserstring5);
    m.Int("quantity", p.quantity);
    m.Int("savedquantity", p.savedquantity);
    m.Int("stage", p.stage);
    m.Int("totitems", p.totitems);
    m.Num("totvolume", p.totvolume);
    m.Num("totweight", p.totweight);
    out += " }";
}

std::string TJsonParser::EncodeProductsToLoad(const TJsonList<TXMLPtL>& ProductsToLoad) {
    // Read once before the loop instead of for each line.
    const bool useInts = ReadCodes().useInts;
    std::string out = "\"productstoload\": { \"producttoload\": [ ";
    AppendItems(out, ProductsToLoad, [&](const TXMLPtL& p) { AppendProductLine(out, p, useInts); });
    out += " ] }";
    return out;
}

std::string TJsonParser::EncodeProductsToLoad(const std::vector<TXMLPtL>& ProductsToLoad) {
    std::string out = "\"productstoload\": { \"producttoload\": [ ";
    bool first = true;
    for (const TXMLPtL& p : ProductsToLoad) {
        if (!first) out += ',';
        first = false;
        // This overload takes no account of the feature codes: useInts is false here, while the
        // overload for pointer lists reads it. The closing text differs too, with one more blank
        // at its end.
        AppendProductLine(out, p, false);
    }
    out += " ] } ";
    return out;
}

std::string TJsonParser::EncodeLoadedContainers(const TJsonList<TXMLLoadedContainer>& LoadedContainers,
                                                const TJsonList<TXMLBlock>& Blocks) {
    std::string out;
    AppendLoadedContainers(out, LoadedContainers, Blocks, ReadCodes());
    return out;
}

// Writes one object for each loaded container: its own figures, and between them the ones that
// need the container's master record. The blocks are passed in for two uses, the floor area behind
// loadingmeters and the embedded block lists.
void TJsonParser::AppendLoadedContainers(std::string& out, const TJsonList<TXMLLoadedContainer>& LoadedContainers,
                                         const TJsonList<TXMLBlock>& Blocks, const TCodes& codes) {
    out += "\"loadedcontainers\": ";
    out += "{ \"loadedcontainer\": [ ";
    bool first = true;
    for (const auto& lcp : LoadedContainers) {
        const TXMLLoadedContainer& lc = *lcp;
        if (!first) out += ',';
        first = false;
        out += '{';
        TMembers m(out, codes.useInts);
        m.Text("loadid", lc.loadid);
        m.Num("axle1weightperc", lc.axle1weightperc);
        m.Num("axle2weightperc", lc.axle2weightperc);
        m.Num("axle3weightperc", lc.axle3weightperc);
        m.Text("containerid", lc.containerid);
        m.Text("cuserstring1", lc.cuserstring1);
        m.Text("cuserstring2", lc.cuserstring2);
        m.Text("cuserstring3", lc.cuserstring3);
        m.Num("footprint", lc.footprint);
        m.Int("frequency", lc.frequency);
        m.Num("heightgravitycentreperc", lc.heightgravitycentreperc);
        m.Num("lengthgravitycentreperc", lc.lengthgravitycentreperc);
        TRecordRef<TXMLContainer> c;
        // A container the master data does not know is still written, only without the members of
        // this branch, from loadingmeters to unplannedcube.
        if (MasterData().GetContainer(lc.containerid, c) && c) {
            // Only containers with typeindex 3 get the loadingmeters member.
            if (c->typeindex == 3) {
                // Floor area of the blocks standing on the floor, in square metres, over the
                // width in metres (sizes in centimetres). A width of 0 gives 0.
                double area = 0;
                for (const auto& b : Blocks)
                    if (b->containerseqno == lc.seqno && b->stage == lc.stage && b->heightcoord == 0)
                        area += b->length * b->width;
                // Two blocks of 120 by 80 give an area of 19200, which is 1.92 square metres; with
                // a width of 240, or 2.4 metres, the result is 0.8.
                m.Num("loadingmeters", SafeDiv(area / 10000, c->width / 100, 0));
            }
            // A depth of 0 gives 0. A flexible container is measured against the length it took
            // (the answer's maxlength), as its other figures are: against the length the job gave,
            // a crate grown from 120 to 240 would be 200 % used.
            const double length = c->flexiDims.flexibledims && lc.maxlength > 0 ? lc.maxlength : c->depth;
            // A load 600 long in a depth of 1200 gives 50.
            m.Num("lengthutilization", SafeDiv(lc.overalllength, length, 0) * 100);
            // The size members take the master data's depth, width and height, so for a flexible
            // container containerlength can differ from the length used for lengthutilization
            // above.
            m.Num("containerlength", c->depth);
            m.Num("containerwidth", c->width);
            m.Num("containerheight", c->height);
            m.Num("skidheight", c->outsideextraheight);
            // This code counts the unplanned space as the container's volume less the loaded
            // volume, gaps inside the load included.
            if (codes.zoltup) m.Num("unplannedcube", c->volume - lc.loadedvolume);
            if (codes.quandrell) {
                // This code counts only the space above the highest point of the load. A tube is
                // taken as an upright cylinder with the depth as its diameter: 10 free over a
                // depth of 20 gives 10 × π × 10 × 10, about 3141.6. Other containers give a plain
                // box: 10 × 20 × a width of 30 is 6000.
                const double free = c->height - lc.overallheight;
                if (IsTube(c->containertype))
                    m.Num("unplannedcube", free * std::numbers::pi * (c->depth / 2) * (c->depth / 2));
                else
                    m.Num("unplannedcube", free * c->depth * c->width);
            }
        }
        m.Int("loadeditems", lc.loadeditems);
        m.Num("loadedvalue", lc.loadedvalue);
        m.Num("loadedvolume", lc.loadedvolume);
        m.Num("loadedweight", lc.loadedweight);
        m.Bool("locked", lc.locked);
        m.Num("maxheight", lc.maxheight);
        m.Num("maxlength", lc.maxlength);
        m.Num("maxwidth", lc.maxwidth);
        m.Int("numblocks", lc.numblocks);
        m.Int("numfixed", lc.numfixed);
        m.Int("numproducts", lc.numproducts);
        m.Int("numunits", lc.numunits);
        m.Num("overallheight", lc.overallheight);
        m.Num("overalllength", lc.overalllength);
        m.Num("overallwidth", lc.overallwidth);
        m.Text("physicalid", lc.physicalid);
        m.Int("seqno", lc.seqno);
        m.Num("stabilityindex", lc.stabilityindex);
        m.Int("stage", lc.stage);
        m.Num("totalweight", lc.totalweight);
        m.Num("volumetricweight", lc.volumetricweight);
        m.Num("volumeutilization", lc.volumeutilization);
        m.Text("warningcode", lc.warningcode);
        m.Num("weightutilization", lc.weightutilization);
        m.Num("widthgravitycentreperc", lc.widthgravitycentreperc);
        // The comma in front of the blocks key is written by hand because the key does not go
        // through TMembers.
        if (codes.embeddedBlocks) {
            // The blocks of this container: those before it skipped, the walk ends at the first
            // of a later one; the stage is not compared.
            out += ",\"blocks\": ";
            out += "{ \"block\": [ ";
            bool firstBlock = true;
            for (const auto& b : Blocks) {
                // The walk needs the blocks in ascending order of containerseqno. With the numbers
                // 1, 1, 2, 3 and container 2 it skips two blocks, writes one and stops at the 3; a
                // further 2 behind the 3 would be missed.
                if (b->containerseqno < lc.seqno) continue;
                if (b->containerseqno > lc.seqno) break;
                if (!firstBlock) out += ',';
                firstBlock = false;
                AppendBlock(out, *b, codes.useInts);
            }
            out += " ] }";
        }
        // The object is closed before the loop can end, so the early exit below still leaves
        // complete text.
        out += '}';
        if (codes.useInts) break;  // "Gravimor": the first loaded container only
    }
    out += " ] ";
    out += "} ";
}

std::string TJsonParser::EncodeBlocks(const TJsonList<TXMLBlock>& Blocks) {
    std::string out;
    AppendBlocks(out, Blocks, ReadCodes());
    return out;
}

void TJsonParser::AppendBlocks(std::string& out, const TJsonList<TXMLBlock>& Blocks, const TCodes& codes) {
    out += "\"blocks\": ";
    out += "{ \"block\": [ ";
    bool first = true;
    for (const auto& b : Blocks) {
        // Stopping at the first higher number relies on the same ascending order of the blocks;
        // one of container 1 behind a block of container 2 would not be written.
        if (codes.useInts && b->containerseqno > 1) break;  // "Gravimor": the first container's
        if (!first) out += ',';
        first = false;
        AppendBlock(out, *b, codes.useInts);
    }
    out += " ] }";
}

std::string TJsonParser::EncodeDrops(const TJsonList<TXMLDrop>& Drops) {
    std::string out;
    AppendDrops(out, Drops);
    return out;
}

// Takes no codes because a drop has no boolean member for useInts to act on.
void TJsonParser::AppendDrops(std::string& out, const TJsonList<TXMLDrop>& Drops) {
    out += "\"drops\": { \"drop\": [ ";
    AppendItems(out, Drops, [&](const TXMLDrop& d) {
        out += '{';
        TMembers m(out, false);
        m.Text("loadid", d.loadid);
        m.Text("productid", d.productid);
        m.Num("length", d.length);
        m.Num("width", d.width);
        m.Num("height", d.height);
        m.Num("depthcoord", d.depthcoord);
        m.Num("widthcoord", d.widthcoord);
        m.Num("heightcoord", d.heightcoord);
        m.Int("side", d.side);
        m.Num("score", d.score);
        out += '}';
    });
    out += " ] } ";
}

// Gives one complete object for a line. A null product means the master data does not know it; the
// sizes, the weight and passthroughonly are then left out rather than written as 0, and
// passThroughOnly is ignored.
std::string TJsonParser::EncodeUnloadedProduct(const TXMLPtL& PtL, const TXMLProduct* product, bool passThroughOnly) {
    std::string out = "{";
    TMembers m(out, ReadCodes().useInts);
    m.Text("loadid", PtL.loadid);
    m.Int("autoid", PtL.autoid);
    m.Int("quantity", PtL.quantity);
    m.Text("productid", PtL.productid);
    m.Text("ponumber", PtL.ponumber);
    if (product != nullptr) {
        m.Num("length", product->length);
        m.Num("width", product->width);
        m.Num("height", product->height);
        m.Num("weight", product->weight);
        m.Bool("passthroughonly", passThroughOnly);
    }
    // An empty diagnostics text is written as OFF, so the member is present and filled for each
    // line.
    m.Text("diagnostics", PtL.diagnostics.empty() ? std::string_view("OFF") : std::string_view(PtL.diagnostics));
    out += '}';
    return out;
}

// The codes parameter has no name because EncodeUnloadedProduct reads the codes for each line
// itself.
void TJsonParser::AppendUnloadedProducts(std::string& out, const TJsonList<TXMLPtL>& ProductsToLoad,
                                         const TCodes&) {
    out += "\"unloadedproducts\": { \"unloadedproduct\": [ ";
    bool first = true;
    for (const auto& p : ProductsToLoad) {
        // Lines are skipped here, so the comma can only be written once it is certain that an
        // entry follows.
        if (!p->ListedUnloaded()) continue;
        TRecordRef<TXMLProduct> product;
        if (!MasterData().extractPackage(p->productid, product) || !product) {
            // A line of a product the master data does not know is listed without its members.
            if (!first) out += ',';
            first = false;
            out += EncodeUnloadedProduct(*p, nullptr, false);
            continue;
        }
        TRecordRef<TXMLConfig> config;
        // The && binds before the ?:, so the flag comes from the configuration only when the
        // lookup succeeds and gives a record. In all other cases the product's own flag is used.
        const bool passThrough = MasterData().GetLargestConfigForQuantity(p->productid, p->quantity, false, config) && config
                                     ? config->passthroughonly
                                     : product->passthroughonly;
        if (!first) out += ',';
        first = false;
        out += EncodeUnloadedProduct(*p, product.get(), passThrough);
    }
    out += " ] } ";
}

std::string TJsonParser::EncodeImagePaths(std::string_view JobId, const TJsonList<TXMLLoadedContainer>& LoadedContainers) {
    // The first container is used below without a further check, so an empty list must return
    // here.
    if (LoadedContainers.empty()) return {};
    // The parser's own io is preferred; GetIO is asked only when none was set.
    const std::shared_ptr<IIO> settings = io ? io : GetIO();
    const std::string url = settings->GetProperties().ImageBaseURL();
    // The job id is cut at its first hyphen: "1234-5" becomes "1234". Without a hyphen find gives
    // npos and substr keeps the whole id.
    const std::string base(JobId.substr(0, JobId.find('-')));
    // The load id of the first container stands for all images: job 1234 with load id L1 gives the
    // stem 1234_L1.
    const std::string stem = base + "_" + LoadedContainers.front()->loadid;
    std::string out = ",\"images\":";
    out += '{';
    TMembers m(out, false);
    m.Text("dd", url + stem + "-DD1.pdf");
    m.Text("lp", url + stem + "-LP.pdf");
    out += ",\"lcs\":[";
    // The images are numbered by position in the list from 1, not by the containers' seqno, so the
    // order of the list decides which image belongs to which container.
    for (size_t i = 1; i <= LoadedContainers.size(); ++i) {
        if (i > 1) out += ',';
        char number[16];
        // At least three digits, filled with zeros: 7 gives 007, and 1000 keeps its four digits.
        std::snprintf(number, sizeof number, "%03zu", i);
        out += "{ \"lc\":";
        AppendQuoted(out, url + stem + "_default_" + number + ".jpg");
        out += '}';
    }
    out += "] } ";
    return out;
}

}  // namespace trv
