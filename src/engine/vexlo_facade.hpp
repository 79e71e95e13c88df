// What both engine facades share of the engine interface: the input operations whose effect and
// echo are the same in both engines. Every engine thread works on its own copy of the packing
// model, so each of these walks the threads from 0 to the last and applies the same input to each
// thread's own objects; thread 0 then echoes it into its engine log when it has one. With no
// threads (before InitData) an operation does nothing, except that a position it addresses does
// not exist, which raises std::out_of_range.
//
// An engine derives from TVexloFacade, reaches its threads' models through EngineModel and keeps
// its own versions of the input operations that differ (containers, lost spaces, combination
// codes, boxes); those apply their shared part through the ...InThreads helpers and add their own
// echo keys to the echo the helper returns.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/vexlo.hpp"
#include "engine/vexlo_echo.hpp"

namespace trv {

class TCData;
class TCLELogger;
class TContainerInfo;
class TProgress;
class tBData;
class tGData;
struct TXMLOptInfo;

// What one engine thread's input reaches: its packing model, its options and its log.
struct TEngineModel {
    tGData* gData = nullptr;
    TCData* cData = nullptr;
    tBData* bData = nullptr;
    TXMLOptInfo* optInfo = nullptr;
    TProgress* progress = nullptr;
    TCLELogger* logger = nullptr;  // thread 0's only, and only when logging
};

// The run modes that the run's features ask for, added before a thread starts: ftrKettrival
// gathers all threads' first containers (and variant 3 builds platforms), ftrHZV and ftrMarnovi
// take the best single thread.
void AddFeatureModes(TXMLOptInfo& o);

class TVexloFacade : public TVexloBase {
public:
    // gap := precision², precision = 0.1 × 0.1^maxnumdecimals.
    void PutInterfaceSettings(const std::string& LoadId, const TXMLParameters& ifsettings) override;
    // Each thread's options := a copy of optInfo with its own thread index (the job id each
    // thread was created with stays); the engine's feature-code switches through ApplyFeatureCode.
    void PutGeneralSettings(TXMLOptInfo& optInfo, const std::string& FeatureCode) override;
    void InitContainers(int32_t numcontainers) override;
    void PutFloorPoint(int32_t containerix, const T3DCoord& fpcoords) override;
    void PutHeightPoint(int32_t containerix, const T3DCoord& hpcoords) override;
    void PutLoadSpace(int32_t containerix, const TXMLZone& spacedata) override;
    void PutAxleLimit(int32_t containerix, const TXMLAxle& axlelimit) override;
    void InitStacks(int32_t numstacks) override;
    // A code outside the matrix is refused and logged by the box data, in every thread alike.
    void PutStackRule(int32_t highindex, int32_t lowindex, const std::string& s) override;
    void PutCombiRule(int32_t highindex, int32_t lowindex, bool nonCombinable) override;
    void PutOrientation(int32_t boxix, const TXMLOrientation& orientation) override;
    void PutConfig(int32_t boxix, const TXMLConfig& config) override;
    void PutConfigElement(int32_t boxix, double l, double w, double h, const T3DCoord& coords) override;
    void InitFixedBoxes(int32_t numfixed) override;
    void PutFixedBox(int32_t boxix, const TXMLFixedBox& fixedbox) override;

    // Thread 0's modes, after Optimize (std::out_of_range without threads).
    TPalletModeSet GetPalletMode() override;
    TThreadModeSet GetThreadMode() override;
    // Thread t's finished loaded containers; 0 without threads, also before the run.
    void GetNumContainers(int32_t t, int32_t& numcontainers) override;
    void GetNumBlocks(int32_t loadedcontainerindex, int32_t t, int32_t& numblocks) override;
    // The zones of the loaded container's container type.
    void GetNumPartitions(int32_t loadedcontainerindex, int32_t t, int32_t& numpartitions) override;
    // The stop flags go first: an interrupt from then on reaches none of the threads being freed.
    void ReleaseData() override;

protected:
    // One finished loaded container as the result counts read it.
    struct TResultShape {
        int32_t blocks = 0;
        const TContainerInfo* container = nullptr;
    };

    virtual int32_t EngineThreadCount() const noexcept = 0;
    // Thread t's model; t is in 0 .. EngineThreadCount() - 1.
    virtual TEngineModel EngineModel(int32_t t) const = 0;
    // The switches of thread t that the general settings' feature code sets.
    virtual void ApplyFeatureCode(int32_t t, const std::string& FeatureCode) = 0;
    // Thread t's finished loaded containers: how many, and loaded container ix's shape
    // (std::out_of_range for a thread or loaded container that does not exist).
    virtual int32_t ResultLoadCount(int32_t t) const = 0;
    virtual TResultShape ResultLoadShape(int32_t t, int32_t ix) const = 0;
    // Frees the threads and what they share; also from the engine's destructor.
    virtual void FreeThreads() noexcept = 0;

    // Thread 0's engine log; null without threads or without logging.
    TCLELogger* EchoLog() const;
    // Every container operation addresses a container type that exists in every thread.
    void RequireContainer(std::string_view op, int32_t cix) const;
    // Container type cix of thread t's model; cix has passed RequireContainer.
    TContainerInfo& ThreadContainer(int32_t t, int32_t cix) const;
    // A floor or height point, put into container type cix by put and echoed under op.
    void PutPoint(std::string_view op, int32_t cix, const T3DCoord& p, void (TContainerInfo::*put)(const T3DCoord&));
    void RequireBox(std::string_view op, int32_t boxix) const;

    // The shared part of an engine's own input operation: applied to every thread; the echo is
    // thread 0's, begun with the keys both engines write and left open for the engine's own.
    // The container and its settings (echoed by the engine alone).
    void PutContainerInThreads(int32_t cix, const TXMLContainer& container, const TXMLSettings& setting);
    TEcho PutLostSpaceInThreads(int32_t containerix, const TXMLLostSpace& lsdata);
    // Nothing is echoed for numcodes <= 0.
    TEcho InitCombiCodesInThreads(int32_t numcodes, bool nonCombinable);
};

}  // namespace trv
