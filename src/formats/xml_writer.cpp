/*
 * Builds the XML answer to a load calculation in one pugixml document and returns it as text. The
 * constructor puts a status document there; a build replaces it with a result document. A build
 * reads the feature codes, indexes the lines to load by product id, appends section after section
 * below the root, serialises the tree and may add a second message behind it. Elements are
 * addressed by level, meaning the newest child at that depth, so sections must be written in
 * document order. Building also changes the caller's data: line quantities are lowered and some
 * texts filled in.
 */
#include "formats/xml_writer.hpp"

#include <algorithm>
#include <atomic>
#include <limits>
#include <map>
#include <stdexcept>
#include <utility>

#include "formats/job_reading.hpp"
#include "formats/json_parser.hpp"
#include "formats/number_text.hpp"
#include "formats/xml_vocabulary.hpp"
#include "foundation/date_time.hpp"
#include "foundation/format.hpp"
#include "foundation/numbers.hpp"
#include "foundation/text.hpp"

namespace trv {

// ---- Construction ---------------------------------------------------------------------------

TXML::TXML() : TXML(GetIO(), GetListHandler(), GetBufferedLogger(), GetStaticData()) {}

TXML::TXML(std::shared_ptr<IIO> io_, std::shared_ptr<IListHandler> listHandler,
           std::shared_ptr<IBufferedLogger> logger_, std::shared_ptr<IStaticData> staticData)
    : ListHandler(std::move(listHandler)),
      io(std::move(io_)),
      logger(std::move(logger_)),
      StaticData(std::move(staticData)) {
    // The parameters have been moved from by now, so the members are used. The version must be set
    // before the status document is created, since that document carries it.
    versionNr = StaticData->GetVersion();
    CreateStatusDocument();
}

TXML::~TXML() = default;

void TXML::CreateStatusDocument() {
    NewDocument(kXMLStatusRoot);
    const TDateTimeParts now = DecodeDateTime(NowLocalDateTime());
    // Zero padding keeps the stamp at a fixed width and sortable as text: month 3 is written as
    // 03.
    const std::string stamp = FormatZeroPad(now.year, 4) + "-" + FormatZeroPad(now.month, 2) + "-" +
                              FormatZeroPad(now.day, 2) + " " + FormatZeroPad(now.hour, 2) + ":" +
                              FormatZeroPad(now.minute, 2) + ":" + FormatZeroPad(now.second, 2);
    AddElement(0, kXMLSystemInformation);
    SetAttribute(0, "product", "TrevaloTCP");
    SetAttribute(0, "version", versionNr);
    SetAttribute(0, "date", stamp);
    AddElement(0, kXMLStatus);
    SetAttribute(0, "action", "waiting");
    SetAttribute(0, "uptime", "0");
    SetAttribute(0, "total", "0");
}

// Changes only the action attribute in place, so the rest of the status document keeps its values.
// Once the current document has no status element below its root, the call has no effect.
void TXML::CreateReply(std::string_view status) {
    pugi::xml_node element = doc.document_element().child(std::string(kXMLStatus).c_str());
    if (!element) return;
    pugi::xml_attribute action = element.attribute("action");
    if (!action) action = element.append_attribute("action");
    action.set_value(status.data(), status.size());
}

// ---- Document building ----------------------------------------------------------------------

namespace {

class TStringWriter final : public pugi::xml_writer {
public:
    explicit TStringWriter(std::string& out) : FOut(out) {}
    // Appends rather than assigns, because pugixml hands over a longer document in several chunks.
    // The target string must outlive the writer, which holds only a reference.
    void write(const void* data, size_t size) override { FOut.append(static_cast<const char*>(data), size); }

private:
    std::string& FOut;
};

// A value as an answer can carry it: a control character that XML has no form for, not even as a
// reference, becomes "?" (as in every text the server echoes). A job holding one in a text its
// answer repeats is refused before it runs; master data may still hold one.
std::string_view Carried(std::string_view v, std::string& scratch) {
    // The cast to unsigned matters: bytes from 0x80 up, as in UTF-8 sequences, would be negative
    // in a signed char and count as control characters.
    const auto bad = [](char ch) {
        const auto b = static_cast<unsigned char>(ch);
        return b < 0x20 && b != '\t' && b != '\n' && b != '\r';
    };
    // The usual clean text is returned without a copy. Otherwise the result points into scratch,
    // so scratch has to live until the returned view has been used.
    if (std::none_of(v.begin(), v.end(), bad)) return v;
    scratch.assign(v);
    std::replace_if(scratch.begin(), scratch.end(), bad, '?');
    return scratch;
}

}  // namespace

// Adds to whatever out already holds, which is how SerializedResult gets its prefix in front of
// the root. Raw format writes no indentation or line breaks, and no XML declaration is produced.
void TXML::SaveDocumentTo(std::string& out) const {
    TStringWriter writer(out);
    doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
}

std::string TXML::DocumentText() const {
    std::string out;
    SaveDocumentTo(out);
    return out;
}

void TXML::NewDocument(std::string_view rootName) {
    // The reset frees the whole former tree, so node handles taken from it earlier must not be
    // used again.
    doc.reset();
    doc.append_child(std::string(rootName).c_str());
}

// Level 0 appends below the root, level 1 below the root's newest child, and so on. An empty
// attribute value leaves the attribute out altogether, whereas SetAttribute writes it as empty.
void TXML::AddElement(int level, std::string_view name, const char* attrName, std::string_view attrValue) {
    pugi::xml_node parent = doc.document_element();
    for (int i = 0; i < level && parent; ++i) parent = parent.last_child();
    if (!parent) throw std::runtime_error("no element at level " + std::to_string(level));
    pugi::xml_node element = parent.append_child(std::string(name).c_str());
    if (attrName != nullptr && !attrValue.empty()) {
        std::string scratch;
        const std::string_view carried = Carried(attrValue, scratch);
        element.append_attribute(attrName).set_value(carried.data(), carried.size());
    }
}

void TXML::SetAttribute(int level, const char* name, std::string_view value) {
    pugi::xml_node element = doc.document_element();
    // Goes one step deeper than AddElement for the same level: AddElement(0, ...) creates a child
    // of the root, and SetAttribute(0, ...) then reaches exactly that child. Adding another
    // element at the same level in between would move the target.
    for (int i = 0; i <= level && element; ++i) element = element.last_child();
    if (!element) throw std::runtime_error(std::string("no element at level ") + std::to_string(level) + " for " + name);
    std::string scratch;
    const std::string_view carried = Carried(value, scratch);
    // Appends without looking for an existing attribute, so setting the same name twice on one
    // element would give it twice.
    element.append_attribute(name).set_value(carried.data(), carried.size());
}

void TXML::SetInt(int level, const char* name, int64_t value) { SetAttribute(level, name, XMLIntegerText(value)); }

void TXML::SetDecimal(int level, const char* name, double value) { SetAttribute(level, name, FloatText(value)); }

void TXML::SetFlag(int level, const char* name, bool value) { SetAttribute(level, name, BoolText(value)); }

std::string TXML::FloatText(double v) { return XMLDecimalText(v); }

const char* TXML::BoolText(bool v) { return XMLFlagText(v); }

std::string TXML::SerializedResult() {
    std::string out = io->GetProperties().OutputSOAPIncludeString();
    // Results of one worker are alike in size; one allocation spares the copies of a growing text.
    out.reserve(out.size() + FLastResultSize + FLastResultSize / 8 + 256);
    SaveDocumentTo(out);
    // The stored size includes the prefix. A last result of 8000 characters makes the next call
    // reserve 8000 + 1000 + 256 beyond its own prefix.
    FLastResultSize = out.size();
    return out;
}

// ---- Lines to load --------------------------------------------------------------------------

void TXML::IndexLinesToLoad(const TVolatileData& vd) {
    // The index holds positions in the list, not pointers, and FLinesOf keeps the address of the
    // data. Lines must therefore not be removed, reordered or given another product id while the
    // index is in use.
    FLineIndex.clear();
    FLinesOf = &vd;
    const auto& lines = vd.productsToLoadList;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i]) FLineIndex[lines[i]->productid].push_back(static_cast<int32_t>(i));
}

// Finds the line of a product with the given autoid; autoid 0 takes the product's first line in
// list order. The result is null when the product or the autoid is unknown, or when no build is
// running.
TXMLPtL* TXML::FindProductToLoad(std::string_view productId, int32_t autoid) const {
    if (FLinesOf == nullptr) return nullptr;
    const auto it = FLineIndex.find(productId);
    if (it == FLineIndex.end()) return nullptr;
    for (const int32_t ix : it->second) {
        TXMLPtL* line = FLinesOf->productsToLoadList[static_cast<size_t>(ix)].get();
        if (autoid == 0 || line->autoid == autoid) return line;
    }
    return nullptr;
}

// ---- The build ------------------------------------------------------------------------------

TXML::TFeatures TXML::ReadFeatures() const {
    // Read once per build so that all sections work from the same set. Some flags imply others:
    // "Brenn" alone also switches on the container and block user strings, and "003" or "013" also
    // switches on the echo. The implied flags need the flags they build on to be set first.
    const IStaticData& sd = *StaticData;
    TFeatures f;
    f.oldNames = sd.IsFeatureCode("XML3") || sd.IsFeatureCode("3XML");
    f.echoFromProduct = sd.IsFeatureCode("003") || sd.IsFeatureCode("013");
    f.echo = f.echoFromProduct || sd.IsFeatureCode("002");
    f.embeddedBlocks = sd.IsFeatureCode("EmbeddedBlocks");
    f.noBlocks = sd.IsFeatureCode("noblocks");
    f.manifest = sd.IsFeatureCode("manifest");
    f.f015 = sd.IsFeatureCode("015");
    f.f020 = sd.IsFeatureCode("020");
    f.f007 = sd.IsFeatureCode("007");
    f.zoltup = sd.IsFeatureCode("ZOLTUP");
    f.brenn = sd.IsFeatureCode("Brenn");
    f.containerUserStrings = f.brenn || sd.IsFeatureCode("DORVANEMFG");
    f.blockUserStrings = f.containerUserStrings || sd.IsFeatureCode("USERSTRINGS");
    f.morquell = sd.IsFeatureCode("MORQUELL");
    f.accessoryBox = sd.IsFeatureCode("ACCESSORYBOX");
    f.fff = sd.IsFeatureCode("FFF");
    return f;
}

std::string TXML::BuildCaseIntoXMLString(TVolatileData& VolatileData, const std::string& JobId, int32_t stageIndex) {
    TVolatileData& vd = VolatileData;
    NewDocument(kXMLResultRoot);
    // Without a load there is nothing to report; the caller still gets a document it can read.
    if (!vd.Solution) return std::string(kXMLInvalidDataResult);

    FFeatures = ReadFeatures();
    IndexLinesToLoad(vd);
    std::string text;
    if (vd.loadedContainersList.empty()) {
        text = BuildNoLoadedContainer(vd, JobId, stageIndex);
        if (text.empty()) {
            FLinesOf = nullptr;
            return std::string(kXMLInvalidDataResult);
        }
    } else {
        // Filled by reference while the build goes on, so the handler below can log how far it
        // came: "echo2-3" means the fourth line to load was being echoed.
        std::string marker;
        try {
            text = BuildResult(vd, JobId, stageIndex, marker);
        } catch (const std::exception& e) {
            logger->Log("Error during Load export to TCP " + marker + " " + e.what(), 0, LL_ERROR);
            text = std::string(kXMLInvalidDataResult);
        }
    }
    // The index refers to the caller's data, which may be gone after this call; clearing the
    // pointer makes later lookups return null.
    FLinesOf = nullptr;
    if (FFeatures.brenn && stageIndex == 2) AppendVoicePickMessage(text, JobId, vd);
    return text;
}

// The reduced document of a run that loaded nothing: the load, the lines to load and what is
// left open. Empty on failure.
std::string TXML::BuildNoLoadedContainer(TVolatileData& vd, const std::string& JobId, int32_t stageIndex) {
    logger->Log("No Load created for: " + vd.Solution->loadid, 0, LL_WARNING);
    logger->Log("Exporting unloaded product list", 4, LL_INFO);
    try {
        AddSystemInformation(JobId);
        if (FFeatures.oldNames) {
            AddSolution(vd);
        } else {
            AddLoad(vd, 0);
            if (!FFeatures.morquell) AddStages(vd);
        }
        std::string marker;
        // Here the lines are echoed whether or not an echo feature is on, unlike in BuildResult.
        // The marker is only needed to satisfy the call; this path does not log it.
        EchoLinesToLoad(vd, marker);
        AddUnloadedProducts(vd, stageIndex);
        AddWarnings(vd);
        return SerializedResult();
    } catch (const std::exception& e) {
        logger->Log(std::string("Error during Load export to TCP ") + e.what(), 0, LL_ERROR);
        return {};
    }
}

std::string TXML::BuildResult(TVolatileData& vd, const std::string& JobId, int32_t stageIndex, std::string& marker) {
    // The order of the steps carries data as well as layout. The load count and the echo read the
    // line quantities before AddBlocksAndLowerLines lowers them, the "015" blocks must be in the
    // list before the blocks are written, and the unloaded products are judged on the lowered
    // lines.
    AddSystemInformation(JobId);
    marker = "sol";
    if (FFeatures.oldNames)
        AddSolution(vd);
    else
        AddLoad(vd, LoadCount(vd));
    if (!FFeatures.morquell) AddStages(vd);
    if (FFeatures.echo) EchoLinesToLoad(vd, marker);
    marker = "lc";
    AddLoadedContainers(vd, stageIndex);
    if (FFeatures.f015) AddBlocksOf015(vd);
    marker = "block";
    AddBlocksAndLowerLines(vd);
    if (FFeatures.manifest) AddManifests(vd);
    marker = "ulp";
    AddUnloadedProducts(vd, stageIndex);
    AddWarnings(vd);
    return SerializedResult();
}

// The number of loads the result stands for; only "020" reads it, and only 1 is accepted.
int64_t TXML::LoadCount(const TVolatileData& vd) const {
    int64_t count = static_cast<int64_t>(vd.loadedContainersList.size());
    // Example with "020" and one container of frequency 1 holding 40 products: lines of 25 and 15
    // add up to 40 and give 1, while lines of 25 and 20 give 1 + 45 = 46. A frequency of 3 gives 2
    // at once, without looking at the lines.
    if (!FFeatures.f020 || count != 1) return count;
    const TXMLLoadedContainer& lc = *vd.loadedContainersList.front();
    if (lc.frequency > 1) return count + 1;
    int64_t open = 0;
    for (const auto& line : vd.productsToLoadList)
        if (line) open += line->quantity;
    if (open == lc.numproducts) return count;
    // The lower bound of 0 keeps a negative sum from pulling the count below 1.
    return count + std::max<int64_t>(open, 0);
}

void TXML::EchoLinesToLoad(TVolatileData& vd, std::string& marker) {
    marker = "echo1";
    AddElement(0, XMLSectionNames(TXMLSection::xsContainersToLoad, TXMLGeneration::xgNew).list);
    for (const auto& ctl : vd.containersToLoadList)
        if (ctl) AddContainerToLoad(*ctl);
    marker = "echo2";
    AddElement(0, XMLSectionNames(TXMLSection::xsProductsToLoad, TXMLGeneration::xgNew).list);
    for (size_t i = 0; i < vd.productsToLoadList.size(); ++i) {
        marker = "echo2-" + std::to_string(i);
        TXMLPtL& line = *vd.productsToLoadList[i];
        if (FFeatures.brenn || FFeatures.echoFromProduct) {
            TRecordRef<TXMLProduct> product;
            if (MasterData().extractPackage(line.productid, product) && product) {
                // These assignments go into the caller's line and stay there, so later sections
                // see them too. The product type replaces what was in puserstring2, while
                // description and colour only fill empty texts. A line whose product is not found
                // is left as it is.
                if (FFeatures.brenn) line.puserstring2 = product->type;
                if (FFeatures.echoFromProduct) {
                    if (line.descr.empty()) line.descr = product->description;
                    if (line.ptlrgb.empty()) line.ptlrgb = product->color;
                }
            }
        }
        if (!line.productid.empty()) AddProductToLoad(vd, line);
    }
}

void TXML::AddLoadedContainers(TVolatileData& vd, int32_t stageIndex) {
    AddElement(0, XMLSectionNames(TXMLSection::xsLoadedContainers, TXMLGeneration::xgNew).list);
    for (const auto& lcPtr : vd.loadedContainersList) {
        TXMLLoadedContainer& lc = *lcPtr;
        // Old-style containers get neither a bay text nor embedded blocks; only the list element
        // around them has its new-generation name.
        if (FFeatures.oldNames) {
            AddLoadedContainerOld(lc);
            continue;
        }
        if (FFeatures.brenn) {
            // The last stage-2 block standing for this load gives its bay.
            const TXMLBlock* last = nullptr;
            // For a stage-2 block, autoid is matched against the container's sequence number, not
            // against a line to load. The scan has no early exit because the last match counts.
            for (const auto& b : vd.loadedPackagesList)
                if (b->stage == 2 && b->autoid == lc.seqno) last = b.get();
            if (last != nullptr) {
                lc.cuserstring1 = last->zoneindex >= 1 ? vd.GetBayPosition(*last) : vd.GetBulkPosition(*last);
                if (stageIndex == 1) lc.physicalid = lc.cuserstring1;
            }
        }
        // Applies with or without "Brenn": whenever the text is still empty, the placeholder is
        // stored in the container itself.
        if (lc.cuserstring1.empty()) lc.cuserstring1 = "No bay";
        AddLoadedContainer(lc);
        if (!FFeatures.embeddedBlocks) continue;
        // Level 1 is the container just written, so the block list lands inside it and the blocks
        // at level 2 inside that list. This relies on the container being the newest child of its
        // list.
        AddElement(1, XMLSectionNames(TXMLSection::xsBlocks, TXMLGeneration::xgNew).list);
        for (const auto& b : vd.loadedPackagesList) {
            if (b->containerseqno != lc.seqno) continue;
            if (const TXMLPtL* line = FindProductToLoad(b->productid, b->autoid)) AddBlock(2, *b, *line);
        }
    }
}

// "015": every line outside a batch is shown as a block in the container of its group's block.
void TXML::AddBlocksOf015(TVolatileData& vd) {
    for (size_t i = 0; i < vd.productsToLoadList.size(); ++i) {
        const TXMLPtL& line = *vd.productsToLoadList[i];
        if (line.batch != 0) continue;
        // Two lookups lead to the container: the group index gives a line, and that line's autoid
        // gives a block. If either finds nothing, the line gets no block.
        const TXMLPtL* groupLine = vd.getPackageToLoadByGroupIndex(line.groupindex);
        if (groupLine == nullptr) continue;
        const TXMLBlock* groupBlock = vd.getBlockByAutoId(groupLine->autoid);
        if (groupBlock == nullptr) continue;
        auto block = std::make_unique<TXMLBlock>();
        block->loadid = groupBlock->loadid;
        block->containerseqno = groupBlock->containerseqno;
        block->block = -1;
        block->productid = line.productid;
        block->quantity = line.quantity;
        // The block joins the caller's list for good, so the manifests and anything else reading
        // that list afterwards include it.
        vd.loadedPackagesList.push_back(std::move(block));
    }
}


void TXML::AddBlocksAndLowerLines(TVolatileData& vd) {
    const bool writeTop = !FFeatures.noBlocks && (FFeatures.oldNames || !FFeatures.embeddedBlocks);
    // With embedded blocks and new names the list element is still written but stays empty, as
    // writeTop is false.
    if (!FFeatures.noBlocks) AddElement(0, XMLSectionNames(TXMLSection::xsBlocks, TXMLGeneration::xgNew).list);
    // Container frequencies by sequence number; the first container of a number counts.
    std::unordered_map<int32_t, int32_t> frequencyOf;
    for (const auto& lc : vd.loadedContainersList) frequencyOf.emplace(lc->seqno, lc->frequency);
    // Runs even when no block is written, because the unloaded products depend on the lowered
    // quantities. A block without a matching line is skipped entirely; one without a matching
    // container is written but lowers nothing.
    for (const auto& b : vd.loadedPackagesList) {
        TXMLPtL* line = FindProductToLoad(b->productid, b->autoid);
        if (line == nullptr) continue;
        if (writeTop) {
            if (FFeatures.oldNames)
                AddBlockOld(*b);
            else
                AddBlock(1, *b, *line);
        }
        const auto f = frequencyOf.find(b->containerseqno);
        if (f != frequencyOf.end()) line->quantity = LoweredQuantity(line->quantity, b->quantity, f->second);
    }
}

void TXML::AddManifests(const TVolatileData& vd) {
    AddElement(0, kXMLManifests.list);
    // Product ids that differ only in letter case share one entry, under the first spelling met.
    struct TLess {
        bool operator()(const std::string& a, const std::string& b) const { return CompareText(a, b) < 0; }
    };
    std::map<std::string, int64_t, TLess> table;
    // Entries are collected for a run of blocks with the same container number and written when
    // the number changes. Blocks of containers 1, 1, 2, 1 thus produce three groups, the first and
    // last both for container 1. Within a group, entries come out in product id order, not in
    // loading order.
    int32_t current = 0;
    const auto writeTable = [&](int32_t containerseqno, std::string_view loadid) {
        for (const auto& [productid, quantity] : table) AddManifest(containerseqno, productid, quantity, loadid);
        table.clear();
    };
    for (const auto& b : vd.loadedPackagesList) {
        if (b->containerseqno != current) {
            writeTable(current, b->loadid);
            current = b->containerseqno;
        }
        int64_t& sum = table[b->productid];
        // Each block is rounded before it is added, so the total is a sum of whole numbers and can
        // differ from the rounded sum.
        sum += RoundHalfEven(b->quantity);
    }
    // No further change of number follows the last run, so it is written here.
    if (!vd.loadedPackagesList.empty()) {
        const TXMLBlock& last = *vd.loadedPackagesList.back();
        writeTable(last.containerseqno, last.loadid);
    }
}

void TXML::AddUnloadedProducts(TVolatileData& vd, int32_t stageIndex) {
    const bool twoStages = vd.StageList.size() == 2;
    // The list element is created with the first line that passes all filters; without one the
    // result has no such element.
    bool listAdded = false;
    for (const auto& linePtr : vd.productsToLoadList) {
        const TXMLPtL& line = *linePtr;
        if (FFeatures.accessoryBox && line.productid == line.cntnrmatchingcode) continue;
        if (FFeatures.fff && line.stage == 1 && twoStages) continue;
        // A line of a stage the load does not plan has no answer of its own: listed here.
        if (line.stage == 2 && stageIndex == 1 && !line.HasReason(kStageNotPlannedReason)) continue;
        if (!line.ListedUnloaded()) continue;
        if (!listAdded) {
            AddElement(0, kXMLUnloadedProducts.list);
            listAdded = true;
        }
        AddUnloadedProduct(line);
    }
}

// What the job asked for and did not get, in the words of the status documents' reasons.
void TXML::AddWarnings(const TVolatileData& vd) {
    if (vd.warningList.empty()) return;
    AddElement(0, "warnings");
    for (const std::string& w : vd.warningList) AddElement(1, "warning", "reason", w);
}

std::string VoicePickMessage(const std::string& JobId, TVolatileData& vd, IBufferedLogger& logger) {
    try {
        return TJsonParser::EncodeOptimizedLoadBrennVoicePick(JobId, vd);
    } catch (const std::exception& e) {
        // The result itself still goes out; an empty message is never posted.
        logger.Log(std::string("Error during VoicePick message ") + e.what(), 0, LL_ERROR);
        return {};
    }
}

// The separator is added even when the message failed and is empty, so the text then ends with the
// separator.
void TXML::AppendVoicePickMessage(std::string& text, const std::string& JobId, TVolatileData& vd) {
    const std::string message = VoicePickMessage(JobId, vd, *logger);
    text.append(kPartSeparator);
    text += message;
}

}  // namespace trv
