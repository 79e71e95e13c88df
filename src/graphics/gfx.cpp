/*
 * Builds the scene of one loaded container in the picture engine: the outline first, then the
 * units of its blocks, then the display switches and the draw. BeginScene fills a TSceneState with
 * the settings, the scale and a zeroed count; AddBlock reads the scale and raises the count;
 * FinishScene hands the count to the engine, so the three must run in that order on one state.
 * They use the engine without a null check, so a caller needs to have one. Lock names the job
 * whose master data the scene reads.
 */
#include "graphics/gfx.hpp"

#include <algorithm>
#include <exception>

#include "foundation/text.hpp"
#include "graphics/cairo_rendix.hpp"

namespace trv {

namespace {

// 127 in each of the three low bytes, 0x7F7F7F; with equal bytes the order of the colour channels
// does not matter.
constexpr TColour kGrey = 127 | (127 << 8) | (127 << 16);

}  // namespace

TGFX::TGFX(const TRendixFactory& factory) {
    // Fetched before the engine is made, because the catch blocks below already write to it.
    Logger = GetBufferedLogger();
    try {
        rendix = factory ? factory() : std::make_unique<TCairoRendix>();
    } catch (const std::exception& e) {
        Logger->Log(std::string("Graphics Engine NOT created - ") + e.what(), 0, LL_ERROR);
        rendix.reset();
    }
    io = GetIO();
    listHandler = GetListHandler();
    StaticData = GetStaticData();
    if (rendix) {
        const TGraphicsSettings& g = io->GetProperties().graphicsSettings();
        // An engine that cannot even start is as good as none: the server goes on without pictures.
        try {
            rendix->Initialize(g.width, g.height);
            try {
                // A failure here is swallowed by the inner try. One from Initialize or
                // GetEngineVersion reaches the outer catch and costs the engine.
                rendix->SetMagnification(g.zoomFactor);
            } catch (const std::exception&) {
                // the engine keeps its own magnification
            }
            Logger->Log("Rendix " + rendix->GetEngineVersion());
        } catch (const std::exception& e) {
            Logger->Log(std::string("Graphics Engine NOT created - ") + e.what(), 0, LL_ERROR);
            rendix.reset();
        }
    }
    // After an exception this is the second error logged, following the reason; a factory that
    // returns null without throwing leaves only this one.
    if (!rendix) Logger->Log("Rendix is nil. Please report this error to Ostrandi", 0, LL_ERROR);
}

TGFX::~TGFX() {
    if (rendix) {
        try {
            // A destructor is noexcept by default, so an exception escaping from here would end
            // the process.
            rendix->Shutdown();
        } catch (const std::exception&) {
            // nothing more to do with an engine that is going away
        }
    }
}

void TGFX::Lock(TVolatileData& vd) {
    CriticalSection.Acquire();
    // Set only once the lock is held; set earlier, a waiting thread would switch the job under the
    // one still drawing.
    VolatileData = &vd;
}

void TGFX::Unlock() { CriticalSection.Release(); }

// Both limits are inclusive: with minimums of 10 units and 50 utilization, a container with 10 and
// 50 passes, while one with 9 and 80 is left out.
bool TGFX::PassesFilter(const TXMLLoadedContainer& lc) {
    const TTrevaloIniProperties& p = io->GetProperties();
    const bool passes = lc.numunits >= p.diffBoxCountForImage() && !(lc.volumeutilization < p.minUtilForImage());
    // Each view and step asks again: a container is counted once.
    if (!passes && std::find(FLeftOut.begin(), FLeftOut.end(), &lc) == FLeftOut.end()) FLeftOut.push_back(&lc);
    return passes;
}

bool TGFX::BeginScene(const TXMLLoadedContainer& lc, const TViewInfo& view, const TSceneOptions& opt, TSceneState& st) {
    // A copy, so greyscale, label and legend choices stay the same from the first block to the
    // last draw.
    st.g = io->GetProperties().graphicsSettings();
    st.count = 0;
    rendix->ClearScene();
    if (opt.imageWidth > 0 && opt.imageHeight > 0) rendix->SetImageSize(opt.imageWidth, opt.imageHeight);
    rendix->SetViewAngles(view.first, view.second, view.third);
    // On false the old scene is already cleared but no outline exists, so the caller must not add
    // blocks.
    if (!MasterData().GetContainer(lc.containerid, st.container) || !st.container) return false;
    const TXMLContainer& c = *st.container;
    const std::string& id = c.containerid;
    // Depth alone decides, but the factor applies to all three axes and keeps the proportions:
    // depth 6000 becomes 600, depth 5000 stays 5000.
    st.s = opt.depthScale && c.depth > 5000 ? 0.1 : 1.0;
    const double s = st.s;
    const int32_t high = opt.profiles ? MasterData().CountHighPoints(id) : 0;
    // Floor points are counted only when there are no ceiling points, so a ceiling profile takes
    // precedence.
    const int32_t low = opt.profiles && high < 1 ? MasterData().CountLowPoints(id) : 0;
    TRecordRef<TXMLCeilingFloor> pt;
    if (high >= 1) {
        for (int32_t i = 0; i < high; ++i) {
            if (!MasterData().ExtractHighPoint(id, i, pt) || !pt) continue;
            // Each point gives two vertices, numbered from 1, one at 0 and one at the far end:
            // point 2 fills vertices 5 and 6, and three points make the 6 passed as 2 * high.
            rendix->SetProfileVertex(2 * i + 1, 0, pt->coord * s, pt->height * s);
            rendix->SetProfileVertex(2 * i + 2, c.depth * s, pt->coord * s, pt->height * s);
        }
        rendix->AddProfiledContainer(id, c.depth * s, c.width * s, c.height * s, false, false, 2 * high);
    } else if (low >= 1) {
        const double X = opt.floorAcrossWidth ? c.width : c.depth;
        for (int32_t i = 0; i < low; ++i) {
            if (!MasterData().ExtractLowPoint(id, i, pt) || !pt) continue;
            rendix->SetProfileVertex(2 * i + 1, 0, pt->coord * s, pt->height * s);
            rendix->SetProfileVertex(2 * i + 2, X * s, pt->coord * s, pt->height * s);
        }
        rendix->AddProfiledContainer(id, c.depth * s, c.width * s, c.height * s, false, true,
                                     opt.floorAcrossWidth ? 6 : 2 * low);
    } else if (c.flexiDims.flexibledims) {
        // The size comes from the loaded container's own maximums here, not from the master
        // record.
        rendix->AddContainer(id, lc.maxlength * s, lc.maxwidth * s, lc.maxheight * s);
    } else if (opt.tube && LowerCase(c.containertype) == "tube") {
        rendix->AddCylinder(c.containertype, c.depth * s, c.depth * s, c.height * s, 0, 0, 0, 1, ColourFromText(c.color));
    } else if (opt.featureOutlines && StaticData->IsFeatureCode("Q47")) {
        rendix->AddContainer(id, c.width * s, c.depth * s, c.height * s);
    } else if (opt.featureOutlines && StaticData->IsFeatureCode("Pelloran")) {
        rendix->AddContainerWithBase(id, std::max(lc.overalllength, 48.0) * s, std::max(lc.overallwidth, 40.0) * s,
                                     lc.maxheight * s, c.outsideextraheight * s, 6);
    } else {
        // Fittings are added in this last branch only; a profiled, flexible, tube or feature
        // outline goes without them.
        rendix->AddContainer(id, c.depth * s, c.width * s, c.height * s);
        if (opt.fittings) {
            TRecordRef<TXMLLostSpace> ls;
            const int32_t lost = MasterData().CountLostSpaces(id);
            for (int32_t i = 0; i < lost; ++i) {
                if (!MasterData().ExtractLostSpace(id, i, ls) || !ls) continue;
                rendix->AddLostSpace(i, ls->depth * s, ls->width * s, ls->height * s, ls->depthcrd * s,
                                     ls->widthcrd * s, ls->heightcrd * s);
            }
            TRecordRef<TXMLCDraw> cd;
            const int32_t draws = MasterData().CountCDraws(id);
            for (int32_t i = 0; i < draws; ++i) {
                if (!MasterData().ExtractCDraw(id, i, cd) || !cd) continue;
                rendix->AddDrawingBox(cd->containerid, cd->depth * s, cd->width * s, cd->height * s, cd->depthcrd * s,
                                      cd->widthcrd * s, cd->heightcrd * s, ColourFromText(cd->color));
            }
        }
    }
    return true;
}

void TGFX::AddBlock(const TXMLBlock& b, const TSceneOptions& opt, TSceneState& st, bool grey, int32_t jobPosition) {
    TRecordRef<TXMLProduct> product;
    if (!MasterData().extractPackage(b.productid, product) || !product) return;  // an unknown product is left out
    const TXMLProduct& pr = *product;
    const double s = st.s;
    // The conditional takes the whole "or" as its test, so either the setting or the caller's flag
    // is enough for grey.
    const TColour colour = st.g.greyscale || grey ? kGrey : MasterData().GetProductColour(b.productid);
    std::string label = MasterData().GetProductDisplayString(b.productid, st.g.idField);
    if (opt.sequenceLabels) label += " (" + std::to_string(jobPosition) + ")";
    enum { kBox, kCylinder, kSofa, kElements } shape = kBox;
    // The first match wins: a type containing "cylinder" stays a cylinder even when the product
    // has drawing elements, while "sofa" must be the whole type.
    if (ContainsText(pr.type, "cylinder"))
        shape = kCylinder;
    else if (SameText(pr.type, "sofa"))
        shape = kSofa;
    else if (opt.drawingElements && opt.split && MasterData().HasPDraws(b.productid))
        shape = kElements;

    // Draws one element at an unscaled corner. Only the box uses l, w, h, first and last; the
    // other shapes take their measures from the product or its drawing elements.
    auto unit = [&](double x, double y, double z, bool first, bool last, double l, double w, double h) {
        switch (shape) {
            case kCylinder:
                // Cylinder and sofa get the orientation lowered by one, the box gets it unchanged:
                // index 1 is passed as 0 here and as 1 there.
                rendix->AddCylinder(label, pr.width * s, pr.width * s, pr.height * s, x * s, y * s, z * s,
                                    b.orientationindex - 1, colour);
                ++st.count;
                break;
            case kSofa:
                rendix->AddSofa(label, pr.width * s, pr.length * s, pr.height * s, pr.seatheight * s,
                                pr.backdepth * s, x * s, y * s, z * s, b.orientationindex - 1, b.rotation, colour);
                ++st.count;
                break;
            case kElements: {
                const int32_t n = MasterData().CountPDraws(b.productid);
                TRecordRef<TXMLPDraw> pd;
                for (int32_t j = 0; j < n; ++j) {
                    if (!MasterData().extractPDraw(b.productid, j, pd) || !pd) continue;
                    double ox, oy, oz, el, ew, eh;
                    MasterData().CalcPDraw(*pd, b.orientationindex, pr.length, pr.width, pr.height, ox, oy, oz, el, ew,
                                           eh);
                    // The offsets are added to the unit's corner before scaling, so the scale is
                    // applied once. First and last mark the elements within this unit, not within
                    // the block.
                    rendix->AddDrawingElement(label, el * s, ew * s, eh * s, (x + ox) * s, (y + oy) * s, (z + oz) * s,
                                              ColourFromName(pd->productid, pd->color), j == 0, j == n - 1);
                    ++st.count;
                }
                break;
            }
            case kBox:
                rendix->AddBox(label, l * s, w * s, h * s, x * s, y * s, z * s, b.orientationindex, colour, first, last);
                ++st.count;
                break;
        }
    };

    if (!opt.split) {
        if (shape == kElements) shape = kBox;
        unit(b.depthcoord, b.widthcoord, b.heightcoord, true, true, b.length, b.width, b.height);
        return;
    }
    double x = b.depthcoord;
    for (int32_t d = 0; d < b.numdeep; ++d) {
        double y = b.widthcoord;
        for (int32_t w = 0; w < b.numwide; ++w) {
            double z = b.heightcoord;
            for (int32_t h = 0; h < b.numhigh; ++h) {
                const bool first = d == 0 && w == 0 && h == 0;
                const bool last = d == b.numdeep - 1 && w == b.numwide - 1 && h == b.numhigh - 1;
                unit(x, y, z, first, last, b.unitlength, b.unitwidth, b.unitheight);
                // The step is the block's extent divided by the count, not the unit's own size:
                // height 100 with 4 high and units of 24 gives offsets 0, 25, 50 and 75. Dividing
                // inside the loop means a count of zero draws nothing and never divides.
                z += b.height / b.numhigh;
            }
            y += b.width / b.numwide;
        }
        x += b.length / b.numdeep;
    }
}

// May be called again after each further block of the same scene; the count is then the running
// total.
void TGFX::FinishScene(const TSceneState& st) {
    rendix->SetLabelsVisible(st.g.showIDs);
    rendix->SetDisplaySwitch(true);
    rendix->SetLegendVisible(st.g.showLegend);
    rendix->DrawScene(st.g.showIDs, st.g.ShowRulers, st.count, 99999);
}

}  // namespace trv
