// The image files of the renderer: view images of a stage, default views, step images.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <utility>
#include <vector>

#include "foundation/format.hpp"
#include "graphics/gfx.hpp"

namespace trv {

namespace {

// The names serve both as file name parts and as keys in GfxViewWanted, so they must match there.
// They are not the angles: view "135" has 225 as its third angle. Entry 0 is the one the pdf paths
// use.
const TViewInfo kViews[7] = {
    {"default", 300, 0, 135}, {"135", 300, 0, 225}, {"225", 300, 0, 315}, {"315", 300, 0, 45},
    {"top", 0, 0, 180},       {"left", 270, 0, 0},  {"right", 270, 0, 180},
};

// Fills with leading zeros up to the given digits and never cuts: 7 with 3 digits gives "007",
// 1234 gives "1234".
std::string Pad(int64_t v, int digits) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*lld", digits, static_cast<long long>(v));
    return buf;
}

// The base name renamed after the container: the container id, made a plain file name, inside
// the base name's folder. An id can never lead out of that folder.
std::string RenamedBase(const std::string& base, const std::string& containerId) {
    // An absent second name must stay empty; otherwise it would turn into a file named after the
    // container.
    if (base.empty()) return base;
    const std::filesystem::path folder = std::filesystem::path(base).parent_path();
    const std::string safe = SafeFileName(containerId, "");
    // Only the folder of the base survives: "out/plan" with id "C1" becomes "out/C1", provided
    // SafeFileName leaves the id as it is.
    return folder.empty() ? safe : (folder / safe).string();
}

}  // namespace

const TViewInfo (&GfxViews())[7] { return kViews; }

bool GfxViewWanted(const TGraphicsSettings& g, const TViewInfo& view) {
    // Made a string so that the comparisons below look at the text and not at pointers.
    const std::string name = view.name;
    if (name == "default") return g.showDefaultView;
    if (name == "135") return g.show135;
    if (name == "225") return g.show225;
    if (name == "315") return g.show315;
    if (name == "top") return g.showTopView;
    if (name == "left") return g.showLeftView;
    if (name == "right") return g.showRightView;
    return false;
}

std::string TGFX::SaveImage(const std::string& name, bool forceJpeg) {
    const TGraphicsSettings& g = io->GetProperties().graphicsSettings();
    // Every format other than the two bitmap ones ends up as jpg, and forceJpeg overrides even
    // those two.
    if (forceJpeg || (g.format != TGraphicsFormat::bmp && g.format != TGraphicsFormat::bmp8)) {
        rendix->SaveJpeg(name + ".jpg", false, g.greyscale);
        // Raised after the save, so a picture whose save throws is not counted as written.
        ++FWrittenFiles;
        return name + ".jpg";
    }
    if (g.format == TGraphicsFormat::bmp8)
        rendix->SaveBitmap8(name + ".bmp");
    else
        rendix->SaveBitmap(name + ".bmp", false, g.greyscale);
    ++FWrittenFiles;
    return name + ".bmp";
}

void TGFX::Render(bool usePDF, const std::string& filename, const std::string& filename2, int32_t stageIndex,
                  bool overrideNameChange) {
    // Comes before any return, so that the two LastRender functions never report an earlier call,
    // even when there is no engine.
    BeginRender(false);
    if (usePDF) {
        // Takes neither the stage nor the rename override: containers of all stages are drawn.
        DrawDefaultViewImages(filename, filename2, kViews[0]);
        return;
    }
    // One copy decides on all views, so a change of settings midway cannot alter which ones are
    // drawn.
    const TGraphicsSettings g = io->GetProperties().graphicsSettings();
    for (const TViewInfo& view : kViews)
        if (GfxViewWanted(g, view)) DrawViewImages(filename, filename2, view, stageIndex, overrideNameChange);
}

void TGFX::RenderSeparately(bool usePDF, const std::string& filename, const std::string& filename2) {
    BeginRender(usePDF);
    if (usePDF) {
        DrawStepBitmaps(filename, filename2, kViews[0]);
        return;
    }
    const TGraphicsSettings g = io->GetProperties().graphicsSettings();
    for (const TViewInfo& view : kViews) {
        if (!GfxViewWanted(g, view)) continue;
        if (g.hiliteCurrentStep)
            DrawHighlightedStepImages(filename, filename2, view);
        else
            DrawStepImages(filename, filename2, view);
    }
}

void TGFX::BeginRender(bool stepsNotKept) {
    FFailedPictures = 0;
    FRenderedWithoutEngine = !rendix;
    FWrittenFiles = 0;
    // Also lets go of the addresses of the previous job's containers.
    FLeftOut.clear();
    FStepsNotKept = stepsNotKept;
}

std::string TGFX::LastRenderWroteNothing() const {
    // The reasons are tried in order, and a failure silences them all, because LastRenderFailure
    // already reports it. The limits quoted below are read now, not remembered from the drawing.
    if (FWrittenFiles > 0 || !LastRenderFailure().empty()) return {};
    if (FStepsNotKept) return "Graphics.Format=pdf keeps no step pictures (SplitLoadingSteps=1)";
    if (!FLeftOut.empty()) {
        const TTrevaloIniProperties& p = io->GetProperties();
        return std::to_string(FLeftOut.size()) + " container(s) left out by Graphics.MinBoxCount=" +
               std::to_string(p.diffBoxCountForImage()) +
               " and Graphics.ContainerUtilizationPerc=" + FormatGeneral(p.minUtilForImage());
    }
    // Mirrors the early return in DrawHighlightedStepImages, which happens before the filter runs
    // and so leaves FLeftOut empty.
    if (io->GetProperties().diffBoxCountForImage() < 0 && io->GetProperties().graphicsSettings().hiliteCurrentStep)
        return "Graphics.MinBoxCount is negative: no highlighted step pictures";
    return "no container to draw in the views of Graphics.View";
}

std::string TGFX::LastRenderFailure() const {
    // Tested first because the drawing routines return at once without an engine, leaving the
    // failure count at zero.
    if (FRenderedWithoutEngine) return "no graphics engine";
    if (FFailedPictures > 0) return std::to_string(FFailedPictures) + " picture(s) failed";
    return {};
}

void TGFX::DrawViewImages(const std::string& filename, const std::string& filename2, const TViewInfo& view,
                          int32_t stageIndex, bool overrideNameChange) {
    if (!rendix || VolatileData == nullptr) return;
    const TGraphicsSettings g = io->GetProperties().graphicsSettings();
    rendix->SetImageSize(g.width, g.height);
    rendix->SetLabelSize(g.labelsize);
    rendix->SetViewFlag(std::string(view.name) != "top");
    TSceneOptions opt;
    opt.depthScale = true;
    opt.tube = true;
    opt.fittings = true;
    opt.split = g.splitBlocks;
    opt.drawingElements = true;
    // Either code renames here; the default view and plain step images look at "007" only.
    const bool rename =
        !overrideNameChange && (StaticData->IsFeatureCode("007") || StaticData->IsFeatureCode("707"));
    const bool jpg = g.format != TGraphicsFormat::bmp && g.format != TGraphicsFormat::bmp8;
    int32_t p = 0;
    for (const auto& lcPtr : VolatileData->loadedContainersList) {
        // Counts every container of the job, also those skipped below, so the number in a file
        // name is the place in the list: the third container gets 003 even if the first two are
        // left out.
        ++p;
        const TXMLLoadedContainer& lc = *lcPtr;
        // Stands before the filter, so containers of other stages are not noted as left out.
        if (lc.stage != stageIndex) continue;
        Logger->Log("Writing graphic for container " + std::to_string(p) + " " + lc.containerid);
        if (!PassesFilter(lc)) continue;
        try {
            TSceneState st;
            // A container without a master record is passed over without counting as a failed
            // picture.
            if (!BeginScene(lc, view, opt, st)) continue;
            ForBlocksOf(lc, [&](const TXMLBlock& b, int32_t pos) { AddBlock(b, opt, st, false, pos); });
            FinishScene(st);
            const std::string suffix = std::string("_") + view.name + "_" + Pad(p, 3);
            // Base "plan", view "top" and the third container give "plan_top_003".
            const std::string first = (rename ? RenamedBase(filename, lc.containerid) : filename) + suffix;
            if (jpg) Logger->Log("Rendix: saving jpg as " + first + ".jpg");
            SaveImage(first, false);
            // The second file is saved from the scene already drawn, with nothing built again.
            if (!filename2.empty())
                SaveImage((rename ? RenamedBase(filename2, lc.containerid) : filename2) + suffix, false);
        } catch (const std::exception& e) {
            // Counts containers per view, not files: when the second save throws, the first file
            // stays written and counted, and this still goes up by one.
            ++FFailedPictures;
            Logger->Log(std::string("Exception caught in Rendix call: ") + e.what(), 0, LL_ERROR);
        }
    }
    Logger->Log("Rendix completed");
}

void TGFX::DrawDefaultViewImages(const std::string& filename, const std::string& filename2, const TViewInfo& view) {
    if (!rendix || VolatileData == nullptr) return;
    const TGraphicsSettings g = io->GetProperties().graphicsSettings();
    rendix->SetImageSize(g.width, g.height);
    TSceneOptions opt;  // profiles drawn as the view images draw them
    const bool rename = StaticData->IsFeatureCode("007");
    int32_t p = 0;
    for (const auto& lcPtr : VolatileData->loadedContainersList) {
        ++p;
        const TXMLLoadedContainer& lc = *lcPtr;
        if (!PassesFilter(lc)) continue;
        try {
            TSceneState st;
            if (!BeginScene(lc, view, opt, st)) continue;
            ForBlocksOf(lc, [&](const TXMLBlock& b, int32_t pos) { AddBlock(b, opt, st, false, pos); });
            FinishScene(st);
            std::string suffix = "_";
            suffix += Pad(p, 3);
            // The name carries no view, as in "plan_003.jpg", and the forced jpg ignores the
            // configured format.
            SaveImage((rename ? RenamedBase(filename, lc.containerid) : filename) + suffix, true);
            if (!filename2.empty())
                SaveImage((rename ? RenamedBase(filename2, lc.containerid) : filename2) + suffix, true);
        } catch (const std::exception& e) {
            // a container whose picture fails is left out; the next one is drawn
            ++FFailedPictures;
            Logger->Log(std::string("Exception caught in Rendix call: ") + e.what(), 0, LL_ERROR);
        }
    }
}

void TGFX::DrawStepImages(const std::string& filename, const std::string& filename2, const TViewInfo& view) {
    if (!rendix || VolatileData == nullptr) return;
    const TGraphicsSettings g = io->GetProperties().graphicsSettings();
    rendix->SetImageSize(g.width, g.height);
    TSceneOptions opt;
    opt.floorAcrossWidth = true;
    const bool rename = StaticData->IsFeatureCode("007");
    int32_t p = 0;
    for (const auto& lcPtr : VolatileData->loadedContainersList) {
        ++p;
        const TXMLLoadedContainer& lc = *lcPtr;
        if (!PassesFilter(lc)) continue;
        TSceneState st;
        // Begun once per container and not cleared between steps, so each picture shows the blocks
        // so far: the third holds blocks 1 to 3.
        if (!BeginScene(lc, view, opt, st)) continue;
        const std::string base1 = rename ? RenamedBase(filename, lc.containerid) : filename;
        const std::string base2 = rename ? RenamedBase(filename2, lc.containerid) : filename2;
        int32_t step = 0;
        ForBlocksOf(lc, [&](const TXMLBlock& b, int32_t pos) {
            AddBlock(b, opt, st, false, pos);
            FinishScene(st);
            // The container number has two digits here and three in the other image names: second
            // container, fifth step gives "plan_top_02_005".
            const std::string suffix = std::string("_") + view.name + "_" + Pad(p, 2) + "_" + Pad(++step, 3);
            SaveImage(base1 + suffix, false);
            if (!filename2.empty()) SaveImage(base2 + suffix, false);
        });
    }
}

// Each step shows its own block in colour and the earlier ones in grey. A block changes colour
// after its step, so the scene is rebuilt every time: 4 blocks take 1 + 2 + 3 + 4 = 10 AddBlock
// calls. The second file name is not used.
void TGFX::DrawHighlightedStepImages(const std::string& filename, const std::string&, const TViewInfo& view) {
    if (!rendix || VolatileData == nullptr) return;
    const TGraphicsSettings g = io->GetProperties().graphicsSettings();
    rendix->SetImageSize(g.width, g.height);
    if (io->GetProperties().diffBoxCountForImage() < 0) return;
    TSceneOptions opt;
    opt.floorAcrossWidth = true;
    opt.featureOutlines = true;
    opt.sequenceLabels = g.showBlockNumber;
    // Holds addresses into the job's block list, which must stay unchanged while drawing, each
    // with its place in the job for the label.
    std::vector<std::pair<const TXMLBlock*, int32_t>> blocks;
    int32_t p = 0;
    for (const auto& lcPtr : VolatileData->loadedContainersList) {
        ++p;
        const TXMLLoadedContainer& lc = *lcPtr;
        if (!PassesFilter(lc)) continue;
        blocks.clear();
        ForBlocksOf(lc, [&](const TXMLBlock& b, int32_t pos) { blocks.emplace_back(&b, pos); });
        for (std::size_t k = 0; k < blocks.size(); ++k) {
            TSceneState st;
            // The container's record is looked up again for each step; when it is not found, the
            // container's remaining steps are given up and the next container follows.
            if (!BeginScene(lc, view, opt, st)) break;
            for (std::size_t i = 0; i <= k; ++i) {
                // Only the last block added, i equal to k, keeps its product colour.
                AddBlock(*blocks[i].first, opt, st, i < k, blocks[i].second);
                FinishScene(st);
            }
            SaveImage(filename + "_" + view.name + "_" + Pad(p, 3) + "_" + Pad(static_cast<int64_t>(k + 1), 3), false);
        }
    }
}

void TGFX::DrawStepBitmaps(const std::string&, const std::string&, const TViewInfo& view) {
    if (!rendix || VolatileData == nullptr) return;
    const TGraphicsSettings g = io->GetProperties().graphicsSettings();
    rendix->SetImageSize(g.width, g.height);
    TSceneOptions opt;
    opt.floorAcrossWidth = true;
    // One canvas serves all containers and steps, in the same size as the engine's pictures, so
    // painting at 0, 0 needs no stretching.
    TReportImage canvas(g.width, g.height);
    for (const auto& lcPtr : VolatileData->loadedContainersList) {
        const TXMLLoadedContainer& lc = *lcPtr;
        if (!PassesFilter(lc)) continue;
        TSceneState st;
        if (!BeginScene(lc, view, opt, st)) continue;
        ForBlocksOf(lc, [&](const TXMLBlock& b, int32_t pos) {
            AddBlock(b, opt, st, false, pos);
            FinishScene(st);
            // Painted and dropped: with the pdf format no step picture is kept.
            TReportImage::TSurface picture = rendix->GetPicture();
            cairo_t* cr = cairo_create(canvas.Image.get());
            cairo_set_source_surface(cr, picture.get(), 0, 0);
            cairo_paint(cr);
            // Releases the context's references to the canvas and the source picture; without it
            // every step would leak a context and keep its picture alive.
            cairo_destroy(cr);
        });
    }
}

}  // namespace trv
