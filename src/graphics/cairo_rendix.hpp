// Our picture engine: the load-plan scene drawn with cairo in orthographic projection, elements
// painted back to front as flat-shaded solids (top faces in the element's own colour), the
// container's outline fitted into the picture times the magnification.
//
// Owned by the renderer (TGFX), which serializes every call under its lock; the engine keeps its
// picture size, label size, switches and magnification from one picture to the next, and
// ClearScene empties only the scene.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/label_fit.hpp"
#include "graphics/rendix.hpp"

namespace trv {

class TCairoRendix final : public IRendixclass {
public:
    TCairoRendix();
    ~TCairoRendix() override;
    TCairoRendix(const TCairoRendix&) = delete;
    TCairoRendix& operator=(const TCairoRendix&) = delete;

    void Initialize(int32_t width, int32_t height) override;
    void SetImageSize(int32_t width, int32_t height) override;
    void AddContainer(const std::string& id, double length, double width, double height) override;
    void AddCylinder(const std::string& name, double diameter1, double diameter2, double height, double x, double y,
                     double z, int32_t orientation, TColour colour) override;
    void SetViewAngles(int32_t first, int32_t second, int32_t third) override;
    void DrawScene(bool labels, bool rulers, int32_t elementCount, int32_t maxElements) override;
    void Shutdown() override;
    void ClearScene() override;
    TReportImage::TSurface GetPicture() override;
    void SaveBitmap(const std::string& file, bool flag, bool greyscale) override;
    void SaveJpeg(const std::string& file, bool flag, bool greyscale) override;
    void AddContainerWithBase(const std::string& id, double length, double width, double height, double baseHeight,
                              int32_t code) override;
    void SetViewFlag(bool on) override;
    void AddProfiledContainer(const std::string& id, double length, double width, double height, bool flag,
                              bool floor, int32_t vertexCount) override;
    void SetProfileVertex(int32_t number, double x, double coordinate, double height) override;
    std::string GetEngineVersion() override;
    void AddDrawingElement(const std::string& label, double length, double width, double height, double x, double y,
                           double z, TColour colour, bool first, bool last) override;
    void SetLabelsVisible(bool on) override;
    void SetLegendVisible(bool on) override;
    void SetDisplaySwitch(bool on) override;
    void AddSofa(const std::string& label, double width, double length, double height, double seatHeight,
                 double backDepth, double x, double y, double z, int32_t orientation, int32_t rotation,
                 TColour colour) override;
    void AddBox(const std::string& label, double length, double width, double height, double x, double y, double z,
                int32_t orientation, TColour colour, bool first, bool last) override;
    void SetLabelSize(int32_t size) override;
    void SetMagnification(double factor) override;
    void SaveBitmap8(const std::string& file) override;
    void AddLostSpace(int32_t index, double length, double width, double height, double x, double y,
                      double z) override;
    void AddDrawingBox(const std::string& name, double length, double width, double height, double x, double y,
                       double z, TColour colour) override;

    // The drawn picture (RGB24), null before a size is set. For tests and benchmarks.
    cairo_surface_t* Surface() const { return FSurface; }
    // Where a scene point lands in the picture after the last DrawScene (pixel coordinates).
    void ProjectToPixel(double x, double y, double z, double& px, double& py) const;
    // The last DrawScene's solids (every one but lost spaces, in painting order, when it drew labels
    // or the legend) and its texts as placed.
    const TLabelPlacer& Layout() const { return FPlacer; }

    // A picture side above this is refused.
    static constexpr int32_t kMaxSide = 16384;

private:
    enum class TPrimKind : uint8_t { Solid, Prism, LostSpace };
    // One solid of the scene: an axis-aligned box, or a 16-sided prism inside that box.
    struct TPrim {
        double x0, y0, z0, x1, y1, z1;  // scene units, x0 <= x1 ...
        uint32_t rgb;                    // 0xRRGGBB
        int32_t label;                   // index into FLabels; -1: none
        TPrimKind kind;
        uint8_t axis;                    // prism: 0 along the length, 1 the width, 2 upright
    };
    struct TVertex {
        double x, y, z;
    };
    enum class TOutlineKind : uint8_t { None, Box, Tube };
    struct TOutline {
        TOutlineKind kind = TOutlineKind::None;
        double length = 0, width = 0, height = 0;  // the tube: its bounding box
        double base = 0;                             // height of the base below the floor, 0: none
        uint32_t tubeRgb = 0xB0B0B0;
        bool floorProfile = false;
        std::vector<TVertex> profile;                // ceiling or floor vertices, in pairs
    };

    void AddPrim(TPrimKind kind, uint8_t axis, double x, double y, double z, double l, double w, double h,
                 TColour colour, const std::string& label);
    void RequireSurface(const char* what) const;
    void ComputeFit();
    void Project(double x, double y, double z, double& px, double& py) const;
    double Depth(double x, double y, double z) const;
    bool Faces(double nx, double ny, double nz) const;
    void DrawOutlineInside(cairo_t* cr);
    void DrawOutlineEdges(cairo_t* cr);
    void DrawProfile(cairo_t* cr);
    void DrawPrim(cairo_t* cr, const TPrim& p);
    void DrawBoxFaces(cairo_t* cr, const TPrim& p, double alpha);
    void DrawPrismFaces(cairo_t* cr, const TPrim& p);
    // The solid's outline in pixels (the corners of a box, the end polygons of a prism); returns
    // how many points, at most 2 * 16.
    std::size_t Outline(const TPrim& p, TPixelPoint* out) const;
    void DrawLabel(cairo_t* cr, const TPrim& p, int32_t solid);
    void CollectRulers(cairo_t* cr);
    void DrawRulers(cairo_t* cr);
    void DrawLegend(cairo_t* cr);
    TPixelBox ViewFlagBox() const;
    void DrawViewFlag(cairo_t* cr);
    void Trace(const std::string& target) const;

    cairo_surface_t* FSurface = nullptr;  // owned
    int32_t FWidth = 0, FHeight = 0;
    int32_t FLabelSize = 7;
    double FMagnification = 1.0;
    bool FLabelsVisible = false, FLegendVisible = false, FDisplay = true, FViewFlag = false;
    bool FShutdown = false;
    std::array<std::array<double, 3>, 3> FRot{};  // world -> (screen right, screen up, toward the viewer)
    // The fit of the last DrawScene: pixel = centre + (screen - mid) * scale.
    double FScale = 1.0, FMidU = 0, FMidV = 0;
    TOutline FOutline;
    std::vector<TVertex> FVertices;  // set by SetProfileVertex, by number - 1
    std::vector<TPrim> FPrims;
    std::vector<std::string> FLabels;
    std::vector<uint32_t> FLabelRgb;
    // A ruler's tick at (x, y) pointing along (dx, dy), its number centred at (cx, cy) in box.
    struct TRulerMark {
        double x = 0, y = 0, dx = 0, dy = 0, cx = 0, cy = 0;
        TPixelBox box{};
        std::string text;
        bool hidden = false;  // under the legend or the view flag: neither tick nor number
    };
    struct TLegendLine {
        std::size_t label;  // index into FLabels
        std::string shown;  // empty: left out
    };
    // Reused between pictures so that drawing does not allocate.
    std::vector<std::pair<double, uint32_t>> FOrder;
    std::vector<int32_t> FSolidOf;  // per element: its solid in FPlacer, -1 none
    std::vector<TRulerMark> FRulerMarks;
    std::vector<TLegendLine> FLegend;
    TLabelPlacer FPlacer;
    double FEllipsisWidth = 0;  // in the labels' font
};

}  // namespace trv
