// One preparation of a job stage for an engine: the run options, the stage's containers, the boxes
// and the six code lists of the worker's TCLEData. Made and run by TTRV5Parser::prepareData under
// the parser lock; shared by the stage_preparation*.cpp files only.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/buffered_logger.hpp"
#include "foundation/text.hpp"
#include "model/cle_data.hpp"
#include "model/list_handler.hpp"
#include "model/static_data.hpp"
#include "model/volatile_data.hpp"

namespace trv {

// An error that ends a preparation early ("Error in load: " and the message).
class EPrepareError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The feature codes a preparation tests, read once per preparation instead of once per line.
struct TPrepareCodes {
    bool c005 = false, c007 = false, c015 = false, c019 = false, c020 = false;
    bool ACCESSORYBOX = false, BELKANO = false, Brenn = false, BrennMasterId = false, OneCPerP = false;
    bool Crandivel = false, DEWNA = false, Diagonal = false, DORVANEMFG = false, DUVEK = false;
    bool GORVATH = false, Gravimor = false, Hulvane = false, HZV = false, KETTEROW = false;
    bool locus = false, MARNOVI = false, MORQUELL = false, MPE = false, NUPRI = false;
    bool PARTIALLAYERS = false, PF = false, SPLITPOS = false, TAVRI = false, TEPSO = false;
    bool TressunCars = false, TUMRAK = false, VOSKELTL = false, VOSKENONLTL = false, ZBD = false;
    bool ZOLTUP = false;

    // "Diagonal" alone also looks into the stage's own codes.
    static TPrepareCodes Read(const IStaticData& store, std::string_view stageOverrideCodes);
    bool AnyVoske() const noexcept { return VOSKELTL || VOSKENONLTL; }
};

class TStagePreparation {
public:
    TStagePreparation(IBufferedLogger& logger, IListHandler& lh, IStaticData& store, TVolatileData& vd,
                      int32_t stageIndex, TCLEData& cle);
    TStagePreparation(const TStagePreparation&) = delete;
    TStagePreparation& operator=(const TStagePreparation&) = delete;

    // Every step; false when a box was invalid or an error ended the preparation.
    bool Run();

private:
    // Holds the store mutex ("PF") until the preparation ends, on every path.
    class TStoreLock {
    public:
        explicit TStoreLock(IStaticData& store) : FStore(store) { FStore.Lock(); }
        ~TStoreLock() { FStore.Unlock(); }
        TStoreLock(const TStoreLock&) = delete;
        TStoreLock& operator=(const TStoreLock&) = delete;

    private:
        IStaticData& FStore;
    };

    // Steps, in order (stage_preparation_options.cpp: 2 to 9 and 12).
    void Reset();
    void FeatureSet();
    void ThreadMask();
    void Sequencing();
    void GroupSplitting();
    void CopyOptions();
    void RobotOptions();
    void Containers();
    void AccessoryLines();
    void GiftBoxes();
    void LoadChecks();
    void Boxes();
    void RepointFixedBoxes();

    // One box (or several, when the line is split) for line i in pass p.
    void MakeBoxes(TXMLPtL& line, int32_t i, const TXMLProduct& product, int32_t p, int64_t quantity,
                   int64_t maxQuantity);
    std::string MasterKey(const TXMLPtL& line, const TXMLProduct& product, const std::string& stackKey);
    int32_t OrderKeyIndex(const TXMLPtL& line);
    // The key whose value leaves the box without a size or weight above zero; empty when it has them.
    std::string_view SetSizes(TCLEBox& box, const TXMLProduct& product, const TXMLPtL& line);
    int32_t BoxQuantity(const TXMLProduct& product, int64_t quantity, int64_t maxQuantity);
    void SetMatching(TCLEBox& box, const TXMLProduct& product, const TXMLPtL& line);
    void SetTop(TCLEBox& box, const TXMLProduct& product);
    void SetOrientations(TCLEBox& box, const TXMLProduct& product, const TXMLPtL& line);
    void AddBoxes(std::unique_ptr<TCLEBox> box, const TXMLProduct& product);

    // The matching-code rule: the code's bit in set, the code appended to the list when new.
    void AddMatchingCode(std::string_view code, TByteSet& set, bool containerCode);
    void AddMatchingCodes(std::string_view text, TByteSet& set, bool containerCode);
    bool Stage2HasZones();
    // Settings in effect for the boxes: the last container's, else a default set.
    const TXMLSettings& Settings() const;
    TRecordRef<TXMLBrennCustomer> Customer(const TXMLPtL& line);
    void Warning(const std::string& text) { FLogger.Log(text, 0, LL_WARNING); }
    // A container line refused for its number or its container's sizes: logged and in the answer.
    void RefuseContainerLine(const std::string& text);

    IBufferedLogger& FLogger;
    IListHandler& FLh;
    IStaticData& FStore;
    TVolatileData& FVd;
    const int32_t FStageIndex;
    TCLEData& FCle;
    TXMLOptInfo& FOpt;

    TXMLLoad* FLoad = nullptr;
    TXMLStage* FStage = nullptr;
    TPrepareCodes FCodes;
    std::shared_ptr<const TXMLParameters> FParams;
    bool FResult = true;
    std::optional<bool> FStage2HasZones;
    TRecordRef<TXMLSettings> FSettings;  // null: no settings set in the store
    double FLargestVolume = 0;
    double FSmallestMaxWeight = std::numeric_limits<double>::max();  // max: no container counted
    std::set<std::string, CaseInsensitiveLess> FAccessories;
    int32_t FPasses = 1;
    bool FLtlMode = false;
    bool FHeavyLoad = false;
    std::optional<TStoreLock> FStoreLock;
    int32_t FBoxLines = 0;  // lines turned into boxes so far, all passes
    std::map<int32_t, int32_t> FAutoIdPosition;  // autoid -> position of the first line made a box
    std::vector<int32_t> FBoxPositions;          // positions of the lines made boxes, in order
};

}  // namespace trv
