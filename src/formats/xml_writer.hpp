// The XML result writer: turns the job state of a finished stage into the result document under
// the root "vexlo", in the new or the old element names, and holds the writer's status document
// until the first result is built.
//
// Each optimizer worker owns one TXML and holds its lock around every BuildCaseIntoXMLString.
// Writing changes the job state on purpose (open quantities of the product lines, a few texts,
// blocks added for "015"); later stages of the same job see those changes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <pugixml.hpp>

#include "foundation/payload.hpp"
#include "model/io.hpp"
#include "model/list_handler.hpp"
#include "model/static_data.hpp"
#include "model/volatile_data.hpp"

namespace trv {

// What a job gets when no result document can be built from its state (no load, or a failure
// while building).
inline constexpr std::string_view kXMLInvalidDataResult =
    "<vexlo><status result=\"failed\" reason=\"invalid data\"/></vexlo>";

// The voice-picking message that follows a Brenn result at stage 2 (JobId, job state), as UTF-8;
// empty when it cannot be built (logged), so that nothing is posted.
std::string VoicePickMessage(const std::string& JobId, TVolatileData& VolatileData, IBufferedLogger& logger);

class TXML {
public:
    // Takes the process's settings, query facade, logger and master-data store.
    TXML();
    TXML(std::shared_ptr<IIO> io, std::shared_ptr<IListHandler> listHandler,
         std::shared_ptr<IBufferedLogger> logger, std::shared_ptr<IStaticData> staticData);
    ~TXML();
    TXML(const TXML&) = delete;
    TXML& operator=(const TXML&) = delete;

    void Lock() { Critical.lock(); }
    void Unlock() { Critical.unlock(); }

    // The result text of the job state for stage stageIndex: the settings' SOAP prefix and the
    // document, or kXMLInvalidDataResult when the state has no load or building fails; for
    // "Brenn" at stage 2 followed by the separator and the voice-picking message.
    std::string BuildCaseIntoXMLString(TVolatileData& VolatileData, const std::string& JobId, int32_t stageIndex);

    // Sets the action of the status document's status element.
    void CreateReply(std::string_view status);
    // The document as it stands (the status document before the first build).
    std::string DocumentText() const;

private:
    // Feature codes of one build, tested once.
    struct TFeatures {
        bool oldNames = false;        // "XML3" or "3XML"
        bool echo = false;            // "002", "003" or "013"
        bool echoFromProduct = false; // "003" or "013"
        bool embeddedBlocks = false;
        bool noBlocks = false;
        bool manifest = false;
        bool f015 = false;
        bool f020 = false;
        bool f007 = false;
        bool zoltup = false;
        bool brenn = false;
        bool containerUserStrings = false;  // "Brenn" or "DORVANEMFG"
        bool blockUserStrings = false;      // "Brenn", "DORVANEMFG" or "USERSTRINGS"
        bool morquell = false;
        bool accessoryBox = false;
        bool fff = false;
    };

    TFeatures ReadFeatures() const;
    void CreateStatusDocument();

    // ---- document building: append-only, addressed by level (see AddElement) ----
    void NewDocument(std::string_view rootName);
    // Appends an element to the element reached from the root by taking the last child level
    // times; sets its one attribute only when value is not empty.
    void AddElement(int level, std::string_view name, const char* attrName = nullptr,
                    std::string_view attrValue = {});
    // Sets an attribute, also an empty one, on the element most recently appended at level.
    void SetAttribute(int level, const char* name, std::string_view value);
    void SetInt(int level, const char* name, int64_t value);
    void SetDecimal(int level, const char* name, double value);
    void SetFlag(int level, const char* name, bool value);

    // ---- elements ----
    void AddSystemInformation(const std::string& JobId);
    void AddLoad(const TVolatileData& vd, int64_t loadCount);
    void AddSolution(const TVolatileData& vd);
    void AddStage(const TXMLLoad& load, const TXMLStage& stage);
    void AddStages(const TVolatileData& vd);
    void AddContainerToLoad(const TXMLCtL& ctl);
    void AddProductToLoad(const TVolatileData& vd, const TXMLPtL& ptl);
    void AddLoadedContainer(const TXMLLoadedContainer& lc);
    void AddLoadedContainerOld(const TXMLLoadedContainer& lc);
    void AddBlock(int level, const TXMLBlock& block, const TXMLPtL& line);
    void AddBlockOld(const TXMLBlock& block);
    void AddManifest(int32_t containerseqno, std::string_view productid, int64_t quantity, std::string_view loadid);
    void AddUnloadedProduct(const TXMLPtL& line);
    // Runs of attributes that several elements share.
    void AddLoadTexts(const TXMLLoad& load);
    void AddLoadOptions(const TXMLLoad& load);
    void AddLoadUnits(const TXMLLoad& load);
    void AddContainerUtilization(const TXMLLoadedContainer& lc);
    void AddContainerExtents(const TXMLLoadedContainer& lc);
    void AddContainerValue(const TXMLLoadedContainer& lc);
    void AddContainerWarning(const TXMLLoadedContainer& lc, std::string_view warningcode);
    void AddBlockHeights(int level, const TXMLBlock& block);
    void AddBlockLengths(int level, const TXMLBlock& block);
    void AddBlockWidths(int level, const TXMLBlock& block);

    // ---- steps of BuildCaseIntoXMLString ----
    std::string BuildNoLoadedContainer(TVolatileData& vd, const std::string& JobId, int32_t stageIndex);
    std::string BuildResult(TVolatileData& vd, const std::string& JobId, int32_t stageIndex, std::string& marker);
    int64_t LoadCount(const TVolatileData& vd) const;
    void EchoLinesToLoad(TVolatileData& vd, std::string& marker);
    void AddLoadedContainers(TVolatileData& vd, int32_t stageIndex);
    void AddBlocksOf015(TVolatileData& vd);
    void AddBlocksAndLowerLines(TVolatileData& vd);
    void AddManifests(const TVolatileData& vd);
    void AddUnloadedProducts(TVolatileData& vd, int32_t stageIndex);
    void AddWarnings(const TVolatileData& vd);
    std::string SerializedResult();
    void SaveDocumentTo(std::string& out) const;
    void AppendVoicePickMessage(std::string& text, const std::string& JobId, TVolatileData& vd);

    // The first product line with that product id and, unless autoid is 0, that autoid; nullptr
    // when there is none.
    TXMLPtL* FindProductToLoad(std::string_view productId, int32_t autoid) const;
    void IndexLinesToLoad(const TVolatileData& vd);
    // The master data of the job being written (its own records over the store's).
    IListHandler& MasterData() const { return FLinesOf && FLinesOf->lh ? *FLinesOf->lh : *ListHandler; }

    static std::string FloatText(double v);
    static const char* BoolText(bool v);

    std::mutex Critical;  // taken by Lock, released by Unlock
    std::string versionNr;
    std::shared_ptr<IListHandler> ListHandler;
    std::shared_ptr<IIO> io;
    pugi::xml_document doc;
    std::shared_ptr<IBufferedLogger> logger;
    std::shared_ptr<IStaticData> StaticData;

    // State of the build under way.
    TFeatures FFeatures;
    const TVolatileData* FLinesOf = nullptr;  // the job state the line index was made for
    // Product id -> indices of its product lines, in list order; keys view the lines' own ids.
    std::unordered_map<std::string_view, std::vector<int32_t>> FLineIndex;
    size_t FLastResultSize = 0;  // length of the last result text, to size the next one
};

}  // namespace trv
