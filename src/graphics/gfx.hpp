// The load-plan renderer: turns the loaded containers of a finished stage into pictures through a
// picture engine (IRendixclass; ours is TCairoRendix), and writes them as view or step image files.
//
// One TGFX per process, made by the orchestrator and handed to every worker; users draw one at a
// time between Lock and Unlock. The settings are read afresh at every use. Without an engine every
// drawing call returns at once and writes nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/buffered_logger.hpp"
#include "foundation/payload.hpp"
#include "foundation/thread_sync.hpp"
#include "graphics/rendix.hpp"
#include "model/io.hpp"
#include "model/list_handler.hpp"
#include "model/static_data.hpp"
#include "model/volatile_data.hpp"

namespace trv {

// Pictures for a report; the list owns them.
using TReportImageList = std::vector<std::unique_ptr<TReportImage>>;

// Which loaded container (and which block) a report picture shows.
struct TReportImageKey {
    int32_t stage = 0;   // the loaded container's stage
    int32_t seqno = 0;   // its sequence number
    int64_t block = -1;  // step pictures: the block's place in the job's block list; -1: the whole container
};

// The process-wide load-plan renderer; one user at a time, between Lock and Unlock.
class IGFX {
public:
    virtual ~IGFX() = default;
    virtual void Lock(TVolatileData& VolatileData) = 0;
    virtual void Unlock() = 0;
    // View images of the stage's containers (with usePDF: the default view of every container).
    // overrideNameChange keeps the base names even when the feature codes ask for renaming.
    virtual void Render(bool usePDF, const std::string& filename, const std::string& filename2, int32_t stageIndex,
                        bool overrideNameChange) = 0;
    // Step images: one picture per block of each container and view.
    virtual void RenderSeparately(bool usePDF, const std::string& filename, const std::string& filename2) = 0;
    // Why the last Render or RenderSeparately left pictures out (a failed picture is logged and
    // the call goes on with the next container); empty when it wrote them all.
    virtual std::string LastRenderFailure() const { return {}; }
    // Why the last Render or RenderSeparately wrote no file although nothing failed (the settings
    // left every picture out); empty when it wrote at least one.
    virtual std::string LastRenderWroteNothing() const { return {}; }
    // One picture of width x height per loaded container taking part (stageIndex and lcIndex below
    // 1 take every stage and every container), appended to list. keys (may be null) receives one
    // key per picture appended.
    virtual void RenderToList(TReportImageList& list, int32_t width, int32_t height, TLoadPlanView View,
                              int32_t stageIndex, int32_t lcIndex, bool ShowIds,
                              std::vector<TReportImageKey>* keys) = 0;
    // One picture per loading step (block) of each container taking part.
    virtual void RenderToListInSteps(TReportImageList& list, int32_t width, int32_t height, int32_t stageIndex,
                                     int32_t lcIndex, std::vector<TReportImageKey>* keys) = 0;
};

// The choices with which a routine builds the scene of one loaded container.
struct TSceneOptions {
    bool depthScale = false;        // scale 0.1 for containers deeper than 5000, else 1.0
    bool profiles = true;           // ceiling and floor profiles as the outline
    bool floorAcrossWidth = false;  // floor profile vertices at 0 and the width, six of them
    bool tube = false;              // a "tube" container as a cylinder
    bool fittings = false;          // lost spaces and drawing boxes of the container
    bool featureOutlines = false;   // "Q47" (length and width exchanged), "Pelloran" (on a base)
    bool split = true;              // one element per unit, else one per block
    bool drawingElements = false;   // products with drawing elements as those elements
    bool sequenceLabels = false;    // labels "%s (%d)" with the block's place in the job
    int32_t imageWidth = 0;         // above 0 (with imageHeight): the picture size, set after ClearScene
    int32_t imageHeight = 0;
};

// The five routines' views: name, the word in the View setting, the three angles.
struct TViewInfo {
    const char* name;
    int32_t first, second, third;
};

class TGFX final : public IGFX {
public:
    // Makes the engine through factory (an empty one makes a TCairoRendix), initializes it at the
    // configured size and magnification and logs its version; an engine that cannot be made or
    // initialized is logged, and the renderer goes on without one.
    explicit TGFX(const TRendixFactory& factory = {});
    ~TGFX() override;
    TGFX(const TGFX&) = delete;
    TGFX& operator=(const TGFX&) = delete;

    void Lock(TVolatileData& VolatileData) override;
    void Unlock() override;
    void Render(bool usePDF, const std::string& filename, const std::string& filename2, int32_t stageIndex,
                bool overrideNameChange) override;
    void RenderSeparately(bool usePDF, const std::string& filename, const std::string& filename2) override;
    std::string LastRenderFailure() const override;
    std::string LastRenderWroteNothing() const override;
    void RenderToList(TReportImageList& list, int32_t width, int32_t height, TLoadPlanView View, int32_t stageIndex,
                      int32_t lcIndex, bool ShowIds, std::vector<TReportImageKey>* keys) override;
    void RenderToListInSteps(TReportImageList& list, int32_t width, int32_t height, int32_t stageIndex,
                             int32_t lcIndex, std::vector<TReportImageKey>* keys) override;

    bool HasEngine() const { return rendix != nullptr; }

private:
    struct TSceneState {
        TRecordRef<TXMLContainer> container;
        double s = 1.0;       // the depth scale, applied once to every length and coordinate
        int32_t count = 0;    // elements handed to the engine
        TGraphicsSettings g;  // the settings as they stood when the scene began
    };

    void DrawViewImages(const std::string& filename, const std::string& filename2, const TViewInfo& view,
                        int32_t stageIndex, bool overrideNameChange);
    void DrawDefaultViewImages(const std::string& filename, const std::string& filename2, const TViewInfo& view);
    void DrawStepImages(const std::string& filename, const std::string& filename2, const TViewInfo& view);
    void DrawHighlightedStepImages(const std::string& filename, const std::string& filename2, const TViewInfo& view);
    void DrawStepBitmaps(const std::string& filename, const std::string& filename2, const TViewInfo& view);

    // The scene of one loaded container, in three steps: the outline (after ClearScene and the
    // angles), the units of one block, the finish. The state carries the scale and element count.
    bool BeginScene(const TXMLLoadedContainer& lc, const TViewInfo& view, const TSceneOptions& opt, TSceneState& st);
    void AddBlock(const TXMLBlock& block, const TSceneOptions& opt, TSceneState& st, bool grey, int32_t jobPosition);
    void FinishScene(const TSceneState& st);
    // Each block of the loaded container, in the job's block order, with its 1-based place in
    // the job's block list.
    template <class F>
    void ForBlocksOf(const TXMLLoadedContainer& lc, F&& f) const {
        const auto& blocks = VolatileData->loadedPackagesList;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const TXMLBlock& b = *blocks[i];
            // The container's own blocks: its sequence number within its own stage.
            if (b.containerseqno == lc.seqno && b.stage == lc.stage) f(b, static_cast<int32_t>(i + 1));
        }
    }
    // Resets what LastRenderFailure and LastRenderWroteNothing report.
    void BeginRender(bool stepsNotKept);
    // Notes the containers it leaves out.
    bool PassesFilter(const TXMLLoadedContainer& lc);
    // The drawn picture stretched over a new width x height picture at the end of list.
    void AppendPicture(TReportImageList& list, int32_t width, int32_t height);
    // Writes the drawn picture by the format rule; returns the file name (base plus the suffix
    // and the extension).
    std::string SaveImage(const std::string& nameWithoutExtension, bool forceJpeg);

    TOpportunisticMutex CriticalSection;       // the graphics lock
    int32_t FFailedPictures = 0;               // of the last Render or RenderSeparately; under the lock
    bool FRenderedWithoutEngine = false;       // the last Render or RenderSeparately had no engine
    int32_t FWrittenFiles = 0;                 // files the last Render or RenderSeparately wrote
    std::vector<const TXMLLoadedContainer*> FLeftOut;  // containers its image-file filter left out
    bool FStepsNotKept = false;                // it painted step pictures that the pdf format keeps not
    std::unique_ptr<IRendixclass> rendix;      // null when it could not be made
    // The master data of the job being drawn (its own records over the store's).
    IListHandler& MasterData() const { return VolatileData && VolatileData->lh ? *VolatileData->lh : *listHandler; }
    std::shared_ptr<IListHandler> listHandler;
    std::shared_ptr<IIO> io;
    std::shared_ptr<IBufferedLogger> Logger;
    TVolatileData* VolatileData = nullptr;     // the job being drawn; set by Lock, not owned
    std::shared_ptr<IStaticData> StaticData;
};

// The views in the order they are drawn.
const TViewInfo (&GfxViews())[7];
// Whether the View setting asks for the view (by the switches the settings derive from it).
bool GfxViewWanted(const TGraphicsSettings& g, const TViewInfo& view);

}  // namespace trv
