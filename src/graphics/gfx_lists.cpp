// The renderer's pictures for reports: kept in memory, one per container or one per loading step.
#include <vector>

#include "graphics/gfx.hpp"

namespace trv {

namespace {

// An index below 1 switches its test off: stageIndex 2 with lcIndex 0 takes the containers of
// stage 2 whatever their seqno, and 0 with 0 takes them all.
bool TakesPart(const TXMLLoadedContainer& lc, int32_t stageIndex, int32_t lcIndex) {
    return (stageIndex < 1 || lc.stage == stageIndex) && (lcIndex < 1 || lc.seqno == lcIndex);
}

}  // namespace

// Copies the renderer's current picture, stretched to width x height, into a new image at the end
// of list. If either size is empty, the image is still appended unpainted, so the callers' keys
// stay in step with the list.
void TGFX::AppendPicture(TReportImageList& list, int32_t width, int32_t height) {
    TReportImage::TSurface picture = rendix->GetPicture();
    auto image = std::make_unique<TReportImage>(width, height);
    const int pw = cairo_image_surface_get_width(picture.get());
    const int ph = cairo_image_surface_get_height(picture.get());
    if (pw > 0 && ph > 0 && width > 0 && height > 0) {
        cairo_t* cr = cairo_create(image->Image.get());
        // The scale has to be set before the source, because cairo fixes a pattern to the
        // coordinates in force when it is set. A picture 1600 wide drawn at width 800 gets the
        // factor 0.5.
        cairo_scale(cr, static_cast<double>(width) / pw, static_cast<double>(height) / ph);
        cairo_set_source_surface(cr, picture.get(), 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    list.push_back(std::move(image));
}

void TGFX::RenderToList(TReportImageList& list, int32_t width, int32_t height, TLoadPlanView View,
                        int32_t stageIndex, int32_t lcIndex, bool ShowIds, std::vector<TReportImageKey>* keys) {
    if (!rendix || VolatileData == nullptr) return;
    const TViewInfo view{"report", 300, 0, View == lpvFrontLeft ? 45 : 135};
    TSceneOptions opt;
    opt.floorAcrossWidth = true;
    opt.fittings = true;
    opt.imageWidth = width;
    opt.imageHeight = height;
    for (const auto& lcPtr : VolatileData->loadedContainersList) {
        const TXMLLoadedContainer& lc = *lcPtr;
        if (!TakesPart(lc, stageIndex, lcIndex)) continue;
        TSceneState st;
        // A container whose scene does not start yields neither picture nor key, so a position in
        // list is no container index; keys tells them apart.
        if (!BeginScene(lc, view, opt, st)) continue;
        ForBlocksOf(lc, [&](const TXMLBlock& b, int32_t pos) { AddBlock(b, opt, st, false, pos); });
        // The side views never show labels.
        rendix->SetLabelsVisible(View == lpvLeft || View == lpvRight ? false : st.g.showIDs);
        rendix->SetDisplaySwitch(true);
        rendix->SetLegendVisible(st.g.showLegend);
        rendix->DrawScene(ShowIds && st.g.showIDs, st.g.ShowRulers, st.count, 99999);
        AppendPicture(list, width, height);
        // The -1 stands where RenderToListInSteps puts a block position: this picture shows the
        // whole container.
        if (keys) keys->push_back({lc.stage, lc.seqno, -1});
    }
}

// Begins one scene per container and takes a picture after each of its blocks. st is carried from
// block to block, so a container with three blocks gives three pictures, showing one, two and
// three blocks.
void TGFX::RenderToListInSteps(TReportImageList& list, int32_t width, int32_t height, int32_t stageIndex,
                               int32_t lcIndex, std::vector<TReportImageKey>* keys) {
    if (!rendix || VolatileData == nullptr) return;
    const TViewInfo view{"report", 300, 0, 135};
    TSceneOptions opt;
    opt.floorAcrossWidth = true;
    opt.imageWidth = width;
    opt.imageHeight = height;
    const auto& blocks = VolatileData->loadedPackagesList;
    for (const auto& lcPtr : VolatileData->loadedContainersList) {
        const TXMLLoadedContainer& lc = *lcPtr;
        if (!TakesPart(lc, stageIndex, lcIndex)) continue;
        TSceneState st;
        if (!BeginScene(lc, view, opt, st)) continue;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const TXMLBlock& b = *blocks[i];
            // Both numbers must match, as the list holds the blocks of all containers and stages.
            if (b.containerseqno != lc.seqno || b.stage != lc.stage) continue;
            if (stageIndex != 0 && b.stage != stageIndex) continue;
            AddBlock(b, opt, st, false, static_cast<int32_t>(i + 1));
            FinishScene(st);
            AppendPicture(list, width, height);
            // The key holds the block's position counted from 0, while AddBlock above gets it
            // counted from 1.
            if (keys) keys->push_back({lc.stage, lc.seqno, static_cast<int64_t>(i)});
        }
    }
}

}  // namespace trv
