/*
 * Turns a packed load into an orthographic picture on a cairo image surface. The Add methods
 * collect the scene: one container outline at the origin and a list of axis-aligned elements, with
 * their labels in parallel lists. DrawScene fits the scene to the picture, paints the elements
 * back to front through one rotation matrix, then lays the legend, ruler numbers and unit labels
 * into the room that is left, with a placer keeping track of what is taken. The picture methods
 * copy or write whatever the surface holds, so an image size has to be set and DrawScene called
 * before them. Adding elements or changing the view has no effect on the picture until the next
 * DrawScene.
 */
#include "graphics/cairo_rendix.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "foundation/format.hpp"
#include "graphics/font_cleanup.hpp"
#include "graphics/image_writers.hpp"
#include "graphics/label_fit.hpp"

namespace trv {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Sixteen is a multiple of four, so with corners set half a side off the axes one side faces each
// cross-section axis squarely. DrawPrismFaces and Outline both build their corners from it, and
// DrawScene sizes its outline buffer by it.
constexpr int kPrismSides = 16;
// These colours are 0xRRGGBB, the order SetRgb takes. A TColour has its bytes the other way round
// and goes through RgbOf first.
constexpr uint32_t kBackground = 0xFFFFFF;
constexpr uint32_t kFloorRgb = 0xE2E2E2;
constexpr uint32_t kWallRgb = 0xF0F0F0;
constexpr uint32_t kEdgeRgb = 0x606060;
constexpr uint32_t kBaseRgb = 0x9C7A4E;
constexpr uint32_t kLostRgb = 0x808080;
// Text is measured and drawn in separate steps, so both steps must select this same face and the
// same size, or the reserved boxes no longer match the ink.
const char* const kFont = "DejaVu Sans";

// Exact for multiples of 90 degrees, so that the straight views map edges onto pixel rows.
void CosSin(int32_t degrees, double& c, double& s) {
    // The remainder of a negative number is negative in C++, so -90 stays -90 here and becomes 270
    // by the next step, where the exact case catches it.
    int32_t d = degrees % 360;
    if (d < 0) d += 360;
    switch (d) {
        case 0: c = 1; s = 0; return;
        case 90: c = 0; s = 1; return;
        case 180: c = -1; s = 0; return;
        case 270: c = 0; s = -1; return;
        default: break;
    }
    const double r = d * kPi / 180.0;
    c = std::cos(r);
    s = std::sin(r);
}

// Swaps the red and blue bytes, since a TColour holds red in its lowest byte: 0x123456 becomes
// 0x563412.
uint32_t RgbOf(TColour colour) {
    const auto c = static_cast<uint32_t>(colour);
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// The factor scales all three channels and so darkens a colour without changing its hue; faces use
// it for shading and edges for their 0.45 outline.
void SetRgb(cairo_t* cr, uint32_t rgb, double factor = 1.0, double alpha = 1.0) {
    const double r = ((rgb >> 16) & 0xFF) / 255.0 * factor, g = ((rgb >> 8) & 0xFF) / 255.0 * factor,
                 b = (rgb & 0xFF) / 255.0 * factor;
    if (alpha >= 1.0)
        cairo_set_source_rgb(cr, r, g, b);
    else
        cairo_set_source_rgba(cr, r, g, b, alpha);
}

// Rejects NaN and infinities when an element is added, so that the caller learns which call was
// wrong. Let through, such a value would spoil the bounds in ComputeFit and with them the whole
// picture.
void RequireFinite(std::initializer_list<double> values, const char* what) {
    for (const double v : values)
        if (!std::isfinite(v)) throw std::runtime_error(std::string(what) + ": not a finite number");
}

// A cairo context keeps its first error and ignores later drawing calls, so one check after a
// whole run of calls is enough.
void CheckCairo(cairo_t* cr, const char* what) {
    const cairo_status_t st = cairo_status(cr);
    if (st != CAIRO_STATUS_SUCCESS) throw std::runtime_error(std::string(what) + ": " + cairo_status_to_string(st));
}

// A round step for rulers: 1, 2 or 5 times a power of ten, about a tenth of the extent.
double RulerStep(double extent) {
    // Written as a negation so that NaN also gets the fallback step; the logarithm below needs a
    // positive number.
    if (!(extent > 0)) return 1;
    // For an extent of 1200 this gives 150, the power of ten is 100 and the ratio 1.5, so the step
    // is 200. For 100 it gives 12.5, ratio 1.25, and the step is 10.
    const double raw = extent / 8.0;
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    const double m = raw / p;
    return (m < 1.5 ? 1 : m < 3.5 ? 2 : m < 7.5 ? 5 : 10) * p;
}

// Twice the signed area of the triangle o, a, b. For three neighbouring corners of a projected box
// face, which is a parallelogram, its absolute value is the area of the face.
double Cross2(const TPixelPoint& o, const TPixelPoint& a, const TPixelPoint& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Owns a drawing context for one scope, so that it is released when a drawing step throws too.
// Copying is forbidden because two owners would destroy the same context twice.
struct TCairo {
    explicit TCairo(cairo_surface_t* s) : cr(cairo_create(s)) {}
    ~TCairo() { cairo_destroy(cr); }
    TCairo(const TCairo&) = delete;
    TCairo& operator=(const TCairo&) = delete;
    cairo_t* cr;
};

}  // namespace

// Starts with the view from above: with all angles 0 the rotation is the identity, so length runs
// right, width runs up and height points at the viewer.
TCairoRendix::TCairoRendix() {
    EnsureFontCleanupAtExit();
    SetViewAngles(0, 0, 0);
}

TCairoRendix::~TCairoRendix() {
    if (FSurface != nullptr) cairo_surface_destroy(FSurface);
}

// Makes the engine usable again after Shutdown. SetImageSize alone does not lift the shutdown
// state.
void TCairoRendix::Initialize(int32_t width, int32_t height) {
    FShutdown = false;
    SetImageSize(width, height);
}

// Allocates the surface for the picture. Asking for the size already in use returns at once and
// leaves the present picture untouched.
void TCairoRendix::SetImageSize(int32_t width, int32_t height) {
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        throw std::runtime_error("Image size " + std::to_string(width) + " x " + std::to_string(height) +
                                 " out of range");
    if (FSurface != nullptr && width == FWidth && height == FHeight) return;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    // cairo reports a failed creation through the status of the returned surface, not through a
    // null pointer. The old surface is released further down, so a failure here leaves the former
    // size and picture in place.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        const std::string text = cairo_status_to_string(cairo_surface_status(s));
        cairo_surface_destroy(s);
        throw std::runtime_error("Image surface: " + text);
    }
    if (FSurface != nullptr) cairo_surface_destroy(FSurface);
    FSurface = s;
    FWidth = width;
    FHeight = height;
    // A fresh RGB24 surface is all zero, which is black; painting it makes a picture taken before
    // the first DrawScene plain white.
    TCairo c(FSurface);
    SetRgb(c.cr, kBackground);
    cairo_paint(c.cr);
}

// The shutdown state is tested first because the surface outlives Shutdown, so a null test alone
// would let drawing go on.
void TCairoRendix::RequireSurface(const char* what) const {
    if (FShutdown) throw std::runtime_error(std::string(what) + ": engine shut down");
    if (FSurface == nullptr) throw std::runtime_error(std::string(what) + ": no image size set");
}

// Drops the scene but keeps the surface, which is freed by the destructor or replaced on a change
// of size.
void TCairoRendix::Shutdown() {
    FShutdown = true;
    ClearScene();
}

// The element list and both label lists go together, because elements refer to their labels by
// index. View angles, display switches and the vertices from SetProfileVertex stay for the next
// scene.
void TCairoRendix::ClearScene() {
    FOutline = TOutline{};
    FPrims.clear();
    FLabels.clear();
    FLabelRgb.clear();
}

// Builds the matrix whose rows are the screen's right, the screen's up and the direction towards
// the viewer. The third angle is applied first, then the first, then the second. With 270, 0, 0
// the rows become x, z and -y: a side view from the y = 0 side with height pointing up.
void TCairoRendix::SetViewAngles(int32_t first, int32_t second, int32_t third) {
    double ca, sa, cb, sb, cc, sc;
    CosSin(first, ca, sa);
    CosSin(second, cb, sb);
    CosSin(third, cc, sc);
    // About the height axis by the third angle.
    const double rz[3][3] = {{cc, -sc, 0}, {sc, cc, 0}, {0, 0, 1}};
    // Tilt about the screen's horizontal axis: at 0 the height axis points at the viewer.
    const double rx[3][3] = {{1, 0, 0}, {0, ca, -sa}, {0, sa, ca}};
    // Turn about the view axis.
    const double rv[3][3] = {{cb, -sb, 0}, {sb, cb, 0}, {0, 0, 1}};
    // The products must be taken in this order, since rotations do not commute: the load is turned
    // on its floor, then tilted, and the finished view is turned on the screen last.
    double t[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) t[i][j] = rx[i][0] * rz[0][j] + rx[i][1] * rz[1][j] + rx[i][2] * rz[2][j];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) FRot[i][j] = rv[i][0] * t[0][j] + rv[i][1] * t[1][j] + rv[i][2] * t[2][j];
}

void TCairoRendix::SetViewFlag(bool on) { FViewFlag = on; }
void TCairoRendix::SetLabelsVisible(bool on) { FLabelsVisible = on; }
void TCairoRendix::SetLegendVisible(bool on) { FLegendVisible = on; }
// With this off, DrawScene leaves nothing but the background.
void TCairoRendix::SetDisplaySwitch(bool on) { FDisplay = on; }

void TCairoRendix::SetLabelSize(int32_t size) {
    // A size from the settings file out of range draws readable labels rather than failing the picture.
    FLabelSize = std::clamp(size, 1, 200);
}

// Scales the fitted picture about its centre: 1 fills the picture in the tighter direction, 2
// shows the middle half of that, and less than 1 leaves a margin. The negated test also rejects
// NaN.
void TCairoRendix::SetMagnification(double factor) {
    if (!(factor > 0) || !std::isfinite(factor) || factor > 100)
        throw std::runtime_error("Magnification " + FormatGeneral(factor) + " out of range");
    FMagnification = factor;
}

std::string TCairoRendix::GetEngineVersion() { return std::string("Trevalo cairo engine 1.0 (cairo ") + cairo_version_string() + ")"; }

// Sets the outline, not an element of the list, so a scene has one container and a later call
// replaces its kind and sizes. Its inner corner is the origin of all element coordinates.
void TCairoRendix::AddContainer(const std::string&, double length, double width, double height) {
    RequireFinite({length, width, height}, "AddContainer");
    FOutline.kind = TOutlineKind::Box;
    FOutline.length = length;
    FOutline.width = width;
    FOutline.height = height;
}

// The base lies below the floor, from -baseHeight up to 0, so load coordinates are the same with
// or without one. It is checked first, so that a bad value leaves the outline unchanged; a
// negative height counts as no base.
void TCairoRendix::AddContainerWithBase(const std::string& id, double length, double width, double height,
                                        double baseHeight, int32_t) {
    RequireFinite({baseHeight}, "AddContainerWithBase");
    AddContainer(id, length, width, height);
    FOutline.base = baseHeight > 0 ? baseHeight : 0;
}

// Vertices are numbered from 1 and may come in any order: the list grows to the highest number so
// far, with default vertices in the gaps. The upper limit also bounds how much one call can
// allocate.
void TCairoRendix::SetProfileVertex(int32_t number, double x, double coordinate, double height) {
    RequireFinite({x, coordinate, height}, "SetProfileVertex");
    if (number < 1 || number > 100000) throw std::runtime_error("Profile vertex " + std::to_string(number) + " out of range");
    if (FVertices.size() < static_cast<std::size_t>(number)) FVertices.resize(static_cast<std::size_t>(number));
    FVertices[static_cast<std::size_t>(number) - 1] = TVertex{x, coordinate, height};
}

// Copies the first vertexCount vertices into the outline, so they have to be set beforehand, and
// may be overwritten for another container afterwards. The floor flag decides whether DrawScene
// draws the profile under the load or over it.
void TCairoRendix::AddProfiledContainer(const std::string& id, double length, double width, double height, bool,
                                        bool floor, int32_t vertexCount) {
    if (vertexCount < 0 || static_cast<std::size_t>(vertexCount) > FVertices.size())
        throw std::runtime_error("AddProfiledContainer: " + std::to_string(vertexCount) + " vertices, " +
                                 std::to_string(FVertices.size()) + " set");
    AddContainer(id, length, width, height);
    FOutline.floorProfile = floor;
    FOutline.profile.assign(FVertices.begin(), FVertices.begin() + vertexCount);
}

// The common way into the scene for all elements. Negative sizes are turned round, so that x0 <=
// x1 holds on every axis as the drawing code expects: x = 10 with l = -4 becomes 6 to 10.
void TCairoRendix::AddPrim(TPrimKind kind, uint8_t axis, double x, double y, double z, double l, double w, double h,
                           TColour colour, const std::string& label) {
    RequireFinite({x, y, z, l, w, h}, "Scene element");
    TPrim p;
    p.x0 = std::min(x, x + l);
    p.x1 = std::max(x, x + l);
    p.y0 = std::min(y, y + w);
    p.y1 = std::max(y, y + w);
    p.z0 = std::min(z, z + h);
    p.z1 = std::max(z, z + h);
    p.rgb = RgbOf(colour);
    p.kind = kind;
    p.axis = axis;
    p.label = -1;
    // The label text and its colour are pushed together to keep the two lists in step; the legend
    // reads both by the same index. An element without text keeps -1 and appears neither as a unit
    // label nor in the legend.
    if (!label.empty()) {
        p.label = static_cast<int32_t>(FLabels.size());
        FLabels.push_back(label);
        FLabelRgb.push_back(p.rgb);
    }
    FPrims.push_back(p);
}

void TCairoRendix::AddBox(const std::string& label, double length, double width, double height, double x, double y,
                          double z, int32_t, TColour colour, bool, bool) {
    AddPrim(TPrimKind::Solid, 0, x, y, z, length, width, height, colour, label);
}

void TCairoRendix::AddDrawingElement(const std::string& label, double length, double width, double height, double x,
                                     double y, double z, TColour colour, bool first, bool) {
    // One label per drawn unit: on its first element.
    AddPrim(TPrimKind::Solid, 0, x, y, z, length, width, height, colour, first ? label : std::string());
}

// Passes an empty label on purpose: a box added this way is drawn as a solid but gets no text and
// no legend line.
void TCairoRendix::AddDrawingBox(const std::string&, double length, double width, double height, double x, double y,
                                 double z, TColour colour) {
    AddPrim(TPrimKind::Solid, 0, x, y, z, length, width, height, colour, std::string());
}

// Drawn see-through by DrawPrim and not entered as a solid with the label placer, so labels behind
// it can still be shown.
void TCairoRendix::AddLostSpace(int32_t, double length, double width, double height, double x, double y, double z) {
    AddPrim(TPrimKind::LostSpace, 0, x, y, z, length, width, height, 0x808080, std::string());
}

// A cylinder is stored as the box around it plus the axis it lies along; the two diameters may
// differ, which gives an elliptical section.
void TCairoRendix::AddCylinder(const std::string& name, double diameter1, double diameter2, double height, double x,
                               double y, double z, int32_t orientation, TColour colour) {
    // The scene's first element, named "tube" and before any outline, is the tube container itself.
    if (FOutline.kind == TOutlineKind::None && FPrims.empty() && name.size() == 4 &&
        (name[0] | 0x20) == 't' && (name[1] | 0x20) == 'u' && (name[2] | 0x20) == 'b' && (name[3] | 0x20) == 'e') {
        // The tube becomes the outline and not an element, so it stands at the origin and drives
        // the fit. The comparison ignores case, so "Tube" and "TUBE" count as well.
        RequireFinite({diameter1, diameter2, height, x, y, z}, "AddCylinder");
        FOutline.kind = TOutlineKind::Tube;
        FOutline.length = diameter1;
        FOutline.width = diameter2;
        FOutline.height = height;
        FOutline.tubeRgb = RgbOf(colour);
        return;
    }
    // Upright unless the orientation says otherwise: 2 and 3 lay the axis along the length, 4 and
    // 5 along the width. With diameters 10 and 12, height 50 and orientation 2, the box is 50
    // long, 10 wide and 12 high.
    double l = diameter1, w = diameter2, h = height;
    uint8_t axis = 2;
    if (orientation == 2 || orientation == 3) {
        l = height, w = diameter1, h = diameter2;
        axis = 0;
    } else if (orientation == 4 || orientation == 5) {
        l = diameter1, w = height, h = diameter2;
        axis = 1;
    }
    AddPrim(TPrimKind::Prism, axis, x, y, z, l, w, h, colour, name);
}

// Builds a sofa from two solids, a seat over the whole footprint and a back of full height. The
// label goes with the seat alone, so the unit is named once.
void TCairoRendix::AddSofa(const std::string& label, double width, double length, double height, double seatHeight,
                           double backDepth, double x, double y, double z, int32_t orientation, int32_t rotation,
                           TColour colour) {
    RequireFinite({width, length, height, seatHeight, backDepth}, "AddSofa");
    // An odd orientation swaps the two floor dimensions.
    const bool turned = orientation % 2 != 0;
    const double dx = turned ? width : length, dy = turned ? length : width;
    // A seat height outside 0 to height falls back to half the height, and a back depth outside
    // the depth it is cut from falls back to a quarter. With width 80, length 200, orientation 0,
    // rotation 0 and back depth 0, the back is 20 deep and starts 60 from the front.
    const double seat = seatHeight > 0 && seatHeight < height ? seatHeight : height / 2;
    const bool backAlongLength = rotation == 1;
    const double across = backAlongLength ? dx : dy;
    const double back = backDepth > 0 && backDepth < across ? backDepth : across / 4;
    AddPrim(TPrimKind::Solid, 0, x, y, z, dx, dy, seat, colour, label);
    if (backAlongLength)
        AddPrim(TPrimKind::Solid, 0, x + dx - back, y, z, back, dy, height, colour, std::string());
    else
        AddPrim(TPrimKind::Solid, 0, x, y + dy - back, z, dx, back, height, colour, std::string());
}

// Parallel projection: the first two matrix rows give the screen position and the depth is
// dropped. The middle of the fitted area lands on the picture's centre, and v is subtracted
// because pixel rows count downwards. The scale and middle come from ComputeFit, which must have
// run for the current view and scene.
void TCairoRendix::Project(double x, double y, double z, double& px, double& py) const {
    const double u = FRot[0][0] * x + FRot[0][1] * y + FRot[0][2] * z;
    const double v = FRot[1][0] * x + FRot[1][1] * y + FRot[1][2] * z;
    px = FWidth / 2.0 + (u - FMidU) * FScale;
    py = FHeight / 2.0 - (v - FMidV) * FScale;
}

// Uses the fit of the last DrawScene, so the result belongs to that picture's size and scene.
void TCairoRendix::ProjectToPixel(double x, double y, double z, double& px, double& py) const { Project(x, y, z, px, py); }

// Grows towards the viewer, so ascending order is back to front.
double TCairoRendix::Depth(double x, double y, double z) const {
    return FRot[2][0] * x + FRot[2][1] * y + FRot[2][2] * z;
}

// True when an outward normal points towards the viewer. The small threshold treats faces seen
// exactly edge-on as hidden, even where rounding in the sines leaves a tiny positive value.
bool TCairoRendix::Faces(double nx, double ny, double nz) const {
    return FRot[2][0] * nx + FRot[2][1] * ny + FRot[2][2] * nz > 1e-9;
}

// Finds the scale and middle that make the scene fill the picture. If there is an outline it alone
// decides, so the scale does not change with the load, and elements far outside the container can
// fall outside the picture.
void TCairoRendix::ComputeFit() {
    double umin = std::numeric_limits<double>::max(), umax = -umin, vmin = umin, vmax = -umin;
    auto take = [&](double x, double y, double z) {
        const double u = FRot[0][0] * x + FRot[0][1] * y + FRot[0][2] * z;
        const double v = FRot[1][0] * x + FRot[1][1] * y + FRot[1][2] * z;
        umin = std::min(umin, u), umax = std::max(umax, u), vmin = std::min(vmin, v), vmax = std::max(vmax, v);
    };
    auto takeBox = [&](double x0, double y0, double z0, double x1, double y1, double z1) {
        // The three bits of i choose the low or high end on each axis, which gives all eight
        // corners. All are needed, as any of them can be the outermost one after rotation.
        for (int i = 0; i < 8; ++i) take(i & 1 ? x1 : x0, i & 2 ? y1 : y0, i & 4 ? z1 : z0);
    };
    if (FOutline.kind != TOutlineKind::None) {
        takeBox(0, 0, -FOutline.base, FOutline.length, FOutline.width, FOutline.height);
    } else {
        for (const TPrim& p : FPrims) takeBox(p.x0, p.y0, p.z0, p.x1, p.y1, p.z1);
    }
    // Nothing was taken, so the bounds still have their reversed starting values; any finite scale
    // will do for an empty scene.
    if (umin > umax) {
        FScale = 1;
        FMidU = FMidV = 0;
        return;
    }
    const double du = umax - umin, dv = vmax - vmin;
    // A direction in which the scene is flat sets no limit. For an extent of 1200 x 1000 in a 600
    // x 400 picture the factors are 0.5 and 0.4; the smaller wins and the scene covers 480 x 400.
    // If both directions are flat the scale is 1.
    const double su = du > 1e-12 ? FWidth / du : std::numeric_limits<double>::max();
    const double sv = dv > 1e-12 ? FHeight / dv : std::numeric_limits<double>::max();
    double s = std::min(su, sv);
    if (s == std::numeric_limits<double>::max()) s = 1;
    FScale = s * FMagnification;
    FMidU = (umin + umax) / 2;
    FMidV = (vmin + vmax) / 2;
}

// Paints the faces turned towards the viewer, at most three. They do not overlap each other on a
// convex box, so their order does not matter.
void TCairoRendix::DrawBoxFaces(cairo_t* cr, const TPrim& p, double alpha) {
    const double xs[2] = {p.x0, p.x1}, ys[2] = {p.y0, p.y1}, zs[2] = {p.z0, p.z1};
    // Factor of each face's colour: the top face keeps it, the sides are darker.
    static constexpr double kShade[3][2] = {{0.80, 0.80}, {0.64, 0.64}, {0.5, 1.0}};
    // The shortest side in pixels. Below 4 the edge lines would cover most of the face colour, so
    // small boxes are filled without them.
    const double edgeScale = std::min({p.x1 - p.x0, p.y1 - p.y0, p.z1 - p.z0}) * FScale;
    for (int axis = 0; axis < 3; ++axis) {
        for (int side = 0; side < 2; ++side) {
            double n[3] = {0, 0, 0};
            n[axis] = side == 0 ? -1 : 1;
            if (!Faces(n[0], n[1], n[2])) continue;
            // The face's four corners, walking around it.
            double px[4], py[4];
            for (int k = 0; k < 4; ++k) {
                // Runs through (0,0), (1,0), (1,1), (0,1), the order around the face; counting in
                // plain binary order would cross the polygon over itself.
                const int a = (k == 1 || k == 2) ? 1 : 0, b = k >= 2 ? 1 : 0;
                double c[3];
                c[axis] = axis == 0 ? xs[side] : axis == 1 ? ys[side] : zs[side];
                const int u = (axis + 1) % 3, v = (axis + 2) % 3;
                c[u] = u == 0 ? xs[a] : u == 1 ? ys[a] : zs[a];
                c[v] = v == 0 ? xs[b] : v == 1 ? ys[b] : zs[b];
                Project(c[0], c[1], c[2], px[k], py[k]);
            }
            cairo_move_to(cr, px[0], py[0]);
            for (int k = 1; k < 4; ++k) cairo_line_to(cr, px[k], py[k]);
            cairo_close_path(cr);
            SetRgb(cr, p.rgb, kShade[axis][side], alpha);
            // fill_preserve keeps the path for the stroke that follows, whereas fill clears it, so
            // each branch leaves no path behind for the next face.
            if (edgeScale >= 4) {
                cairo_fill_preserve(cr);
                SetRgb(cr, p.rgb, 0.45, alpha);
                cairo_stroke(cr);
            } else {
                cairo_fill(cr);
            }
        }
    }
}

// Draws a cylinder as a prism of flat sides, each shaded by its direction. The body is convex, so
// painting just the sides that face the viewer needs no sorting among them.
void TCairoRendix::DrawPrismFaces(cairo_t* cr, const TPrim& p) {
    // Cross-section axes (a, b) and the prism axis; the ellipse fills the box across the axis.
    const int axis = p.axis, a = (axis + 1) % 3, b = (axis + 2) % 3;
    const double lo[3] = {p.x0, p.y0, p.z0}, hi[3] = {p.x1, p.y1, p.z1};
    const double ca = (lo[a] + hi[a]) / 2, cb = (lo[b] + hi[b]) / 2, ra = (hi[a] - lo[a]) / 2, rb = (hi[b] - lo[b]) / 2;
    // Any k works, since the angle wraps round: the last side asks for corner kPrismSides, which
    // is corner 0 again.
    auto corner = [&](int k, int end, double& x, double& y) {
        // Vertices half a side off the axes, so that one side faces straight up.
        const double t = 2 * kPi * (k + 0.5) / kPrismSides;
        double c[3];
        c[axis] = end == 0 ? lo[axis] : hi[axis];
        c[a] = ca + ra * std::cos(t);
        c[b] = cb + rb * std::sin(t);
        Project(c[0], c[1], c[2], x, y);
    };
    // Blends the box face factors by the squared parts of the unit normal, which add up to 1, so a
    // prism matches the boxes beside it. Straight up gives 1.0; halfway between up and the width
    // axis gives 0.32 + 0.5 = 0.82.
    auto shade = [](const double n[3]) {
        return 0.80 * n[0] * n[0] + 0.64 * n[1] * n[1] + (n[2] > 0 ? 1.0 : 0.5) * n[2] * n[2];
    };
    for (int k = 0; k < kPrismSides; ++k) {
        // The middle direction of side k, halfway between its corners: side 0 has corners at 11.25
        // and 33.75 degrees and faces 22.5.
        const double t = 2 * kPi * (k + 1) / kPrismSides;
        double n[3] = {0, 0, 0};
        n[a] = std::cos(t);
        n[b] = std::sin(t);
        if (!Faces(n[0], n[1], n[2])) continue;
        double x[4], y[4];
        corner(k, 0, x[0], y[0]);
        corner(k + 1, 0, x[1], y[1]);
        corner(k + 1, 1, x[2], y[2]);
        corner(k, 1, x[3], y[3]);
        cairo_move_to(cr, x[0], y[0]);
        for (int i = 1; i < 4; ++i) cairo_line_to(cr, x[i], y[i]);
        cairo_close_path(cr);
        SetRgb(cr, p.rgb, shade(n));
        cairo_fill(cr);
    }
    // The end polygons get an outline but the sides above do not, because lines between the sides
    // would spoil the round look.
    for (int end = 0; end < 2; ++end) {
        double n[3] = {0, 0, 0};
        n[axis] = end == 0 ? -1 : 1;
        if (!Faces(n[0], n[1], n[2])) continue;
        double x, y;
        corner(0, end, x, y);
        cairo_move_to(cr, x, y);
        for (int k = 1; k < kPrismSides; ++k) {
            corner(k, end, x, y);
            cairo_line_to(cr, x, y);
        }
        cairo_close_path(cr);
        SetRgb(cr, p.rgb, shade(n));
        cairo_fill_preserve(cr);
        SetRgb(cr, p.rgb, 0.45);
        cairo_stroke(cr);
    }
}

void TCairoRendix::DrawPrim(cairo_t* cr, const TPrim& p) {
    switch (p.kind) {
        case TPrimKind::Solid: DrawBoxFaces(cr, p, 1.0); break;
        case TPrimKind::Prism: DrawPrismFaces(cr, p); break;
        case TPrimKind::LostSpace: DrawBoxFaces(cr, p, 0.35); break;
    }
}

// The container's inner faces that the viewer looks at through the open near faces: the floor and
// the far walls, lightly filled; then the base below the floor.
void TCairoRendix::DrawOutlineInside(cairo_t* cr) {
    const TOutline& o = FOutline;
    if (o.kind == TOutlineKind::Box) {
        // The base is painted before the floor: its top face lies in the floor's plane and would
        // otherwise cover it.
        if (o.base > 0) {
            TPrim base{0, 0, -o.base, o.length, o.width, 0, kBaseRgb, -1, TPrimKind::Solid, 0};
            DrawBoxFaces(cr, base, 1.0);
        }
        const double xs[2] = {0, o.length}, ys[2] = {0, o.width}, zs[2] = {0, o.height};
        for (int axis = 0; axis < 3; ++axis)
            for (int side = 0; side < 2; ++side) {
                double n[3] = {0, 0, 0};
                n[axis] = side == 0 ? -1 : 1;
                // Skips the walls the viewer looks through and, in any view, the ceiling.
                if (Faces(n[0], n[1], n[2]) || (axis == 2 && side == 1)) continue;
                double px[4], py[4];
                for (int k = 0; k < 4; ++k) {
                    const int a = (k == 1 || k == 2) ? 1 : 0, b = k >= 2 ? 1 : 0;
                    double c[3];
                    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
                    c[axis] = axis == 0 ? xs[side] : axis == 1 ? ys[side] : zs[side];
                    c[u] = u == 0 ? xs[a] : u == 1 ? ys[a] : zs[a];
                    c[v] = v == 0 ? xs[b] : v == 1 ? ys[b] : zs[b];
                    Project(c[0], c[1], c[2], px[k], py[k]);
                }
                cairo_move_to(cr, px[0], py[0]);
                for (int k = 1; k < 4; ++k) cairo_line_to(cr, px[k], py[k]);
                cairo_close_path(cr);
                SetRgb(cr, axis == 2 ? kFloorRgb : kWallRgb);
                cairo_fill(cr);
            }
    } else if (o.kind == TOutlineKind::Tube) {
        TPrim tube{0, 0, 0, o.length, o.width, o.height, o.tubeRgb, -1, TPrimKind::Prism, 2};
        // The far half of the tube's wall, seen from inside.
        const double saved[3] = {FRot[2][0], FRot[2][1], FRot[2][2]};
        // With the towards-viewer row reversed, Faces picks the sides turned away, which form the
        // far inner wall. Project uses just the other two rows, so positions do not move. The row
        // must be restored before anything else is drawn, since depth sorting depends on it.
        FRot[2][0] = -saved[0], FRot[2][1] = -saved[1], FRot[2][2] = -saved[2];
        DrawPrismFaces(cr, tube);
        FRot[2][0] = saved[0], FRot[2][1] = saved[1], FRot[2][2] = saved[2];
    }
}

// Runs after the solids, so the container's frame stays visible across the load. A tube has no
// straight edges to draw.
void TCairoRendix::DrawOutlineEdges(cairo_t* cr) {
    const TOutline& o = FOutline;
    if (o.kind != TOutlineKind::Box) return;
    SetRgb(cr, kEdgeRgb);
    const double xs[2] = {0, o.length}, ys[2] = {0, o.width}, zs[2] = {0, o.height};
    for (int i = 0; i < 8; ++i)
        for (int axis = 0; axis < 3; ++axis) {
            if (i & (1 << axis)) continue;  // each edge once, from its lower end
            // Setting the axis bit steps to the other end of the edge: from corner 1 along the
            // width, j is 3, an edge from (length, 0, 0) to (length, width, 0). This yields the
            // twelve edges of the box.
            const int j = i | (1 << axis);
            double x0, y0, x1, y1;
            Project(xs[i & 1], ys[(i >> 1) & 1], zs[(i >> 2) & 1], x0, y0);
            Project(xs[j & 1], ys[(j >> 1) & 1], zs[(j >> 2) & 1], x1, y1);
            cairo_move_to(cr, x0, y0);
            cairo_line_to(cr, x1, y1);
        }
    cairo_stroke(cr);
}

void TCairoRendix::DrawProfile(cairo_t* cr) {
    const std::vector<TVertex>& v = FOutline.profile;
    // The vertices come in pairs, and each pair forms a panel with the next: six vertices give two
    // panels, five give one, fewer than four none. The index order 0, 1, 3, 2 walks around the
    // panel instead of crossing it.
    for (std::size_t i = 0; i + 3 < v.size(); i += 2) {
        double px[4], py[4];
        const TVertex* q[4] = {&v[i], &v[i + 1], &v[i + 3], &v[i + 2]};
        for (int k = 0; k < 4; ++k) Project(q[k]->x, q[k]->y, q[k]->z, px[k], py[k]);
        cairo_move_to(cr, px[0], py[0]);
        for (int k = 1; k < 4; ++k) cairo_line_to(cr, px[k], py[k]);
        cairo_close_path(cr);
        SetRgb(cr, 0x4070A0, 1.0, 0.25);
        cairo_fill_preserve(cr);
        SetRgb(cr, 0x4070A0);
        cairo_stroke(cr);
    }
}

// Writes the projected corners of an element and returns how many. The buffer must hold 2 *
// kPrismSides points. They include corners inside the silhouette and are not in order around it.
std::size_t TCairoRendix::Outline(const TPrim& p, TPixelPoint* out) const {
    if (p.kind != TPrimKind::Prism) {
        for (int k = 0; k < 8; ++k)
            Project(k & 1 ? p.x1 : p.x0, k & 2 ? p.y1 : p.y0, k & 4 ? p.z1 : p.z0, out[k].x, out[k].y);
        return 8;
    }
    // The prism's two end polygons, as DrawPrismFaces draws them.
    const int axis = p.axis, a = (axis + 1) % 3, b = (axis + 2) % 3;
    const double lo[3] = {p.x0, p.y0, p.z0}, hi[3] = {p.x1, p.y1, p.z1};
    const double ca = (lo[a] + hi[a]) / 2, cb = (lo[b] + hi[b]) / 2, ra = (hi[a] - lo[a]) / 2, rb = (hi[b] - lo[b]) / 2;
    std::size_t n = 0;
    for (int end = 0; end < 2; ++end)
        for (int k = 0; k < kPrismSides; ++k) {
            // The same angles as in DrawPrismFaces; if one changes the other must too, or labels
            // are placed against a shape that is not the one drawn.
            const double t = 2 * kPi * (k + 0.5) / kPrismSides;
            double c[3];
            c[axis] = end == 0 ? lo[axis] : hi[axis];
            c[a] = ca + ra * std::cos(t);
            c[b] = cb + rb * std::sin(t);
            Project(c[0], c[1], c[2], out[n].x, out[n].y);
            ++n;
        }
    return n;
}

// Puts one unit's label on the face with the best room, shortened if need be or left out. It needs
// an element with a label and a solid number from the placer, and measures with the font that
// DrawScene has selected.
void TCairoRendix::DrawLabel(cairo_t* cr, const TPrim& p, int32_t solid) {
    const std::string& text = FLabels[static_cast<std::size_t>(p.label)];
    cairo_text_extents_t whole;
    cairo_text_extents(cr, text.c_str(), &whole);
    // The faces the label may sit on, each with its centre: a box's top face first (where the
    // label belongs), then its other visible faces, larger first; a prism's whole outline.
    struct TFace {
        TPixelPoint corners[4];
        TPixelPoint centre;
        double area;
    };
    TFace faces[3];
    int count = 0;
    std::span<const TPixelPoint> prismOutline;
    TPixelPoint centre{};
    Project((p.x0 + p.x1) / 2, (p.y0 + p.y1) / 2, (p.z0 + p.z1) / 2, centre.x, centre.y);
    if (p.kind == TPrimKind::Prism) {
        prismOutline = FPlacer.SolidOutline(solid);
    } else {
        const double xs[2] = {p.x0, p.x1}, ys[2] = {p.y0, p.y1}, zs[2] = {p.z0, p.z1};
        // Going down from the height axis puts the visible top face first. A box shows at most
        // three faces, which is the size of the array.
        for (int axis = 2; axis >= 0; --axis)
            for (int side = 1; side >= 0; --side) {
                double n[3] = {0, 0, 0};
                n[axis] = side == 0 ? -1 : 1;
                if (!Faces(n[0], n[1], n[2]) || count == 3) continue;
                TFace& f = faces[count++];
                const int u = (axis + 1) % 3, v = (axis + 2) % 3;
                double mid[3];
                for (int k = 0; k < 4; ++k) {
                    const int ia = (k == 1 || k == 2) ? 1 : 0, ib = k >= 2 ? 1 : 0;
                    double c[3];
                    c[axis] = axis == 0 ? xs[side] : axis == 1 ? ys[side] : zs[side];
                    c[u] = u == 0 ? xs[ia] : u == 1 ? ys[ia] : zs[ia];
                    c[v] = v == 0 ? xs[ib] : v == 1 ? ys[ib] : zs[ib];
                    Project(c[0], c[1], c[2], f.corners[k].x, f.corners[k].y);
                    if (k == 0) mid[axis] = c[axis];
                }
                mid[u] = u == 0 ? (p.x0 + p.x1) / 2 : u == 1 ? (p.y0 + p.y1) / 2 : (p.z0 + p.z1) / 2;
                mid[v] = v == 0 ? (p.x0 + p.x1) / 2 : v == 1 ? (p.y0 + p.y1) / 2 : (p.z0 + p.z1) / 2;
                Project(mid[0], mid[1], mid[2], f.centre.x, f.centre.y);
                f.area = std::fabs(Cross2(f.corners[0], f.corners[1], f.corners[2]));
            }
        const bool top = Faces(0, 0, 1);
        // A visible top face keeps its first place whatever its area, and just the side faces are
        // sorted behind it. Seen from below there is no such preference and the largest face comes
        // first.
        std::stable_sort(faces + (top ? 1 : 0), faces + count, [](const TFace& a, const TFace& b) { return a.area > b.area; });
    }
    // The face where the whole label fits, else the one with the most room.
    const double h = whole.height;
    TLabelRoom best{centre.x, 0};
    TPixelPoint at = centre;
    // No label is narrower than the whole one or a shortened one's ellipsis: a smaller face has none.
    const double need = std::min(whole.width, FEllipsisWidth);
    // Asks for the free width in a strip as high as the text plus a pixel above and below, around
    // the face's centre.
    const auto room = [&](const TPixelPoint* corners, std::size_t n, const TPixelPoint& c) {
        return FPlacer.Room(corners, n, c.y - h / 2 - 1, c.y + h / 2 + 1, c.x, TLabelAnchor::Centre, solid, 1,
                            whole.width, need);
    };
    if (p.kind == TPrimKind::Prism) {
        best = room(prismOutline.data(), prismOutline.size(), centre);
    } else {
        for (int i = 0; i < count; ++i) {
            const TLabelRoom r = room(faces[i].corners, 4, faces[i].centre);
            // The first face is taken even with no room, so that the position belongs to a real
            // face. After that the roomiest wins, until one holds the whole label: with rooms of
            // 20, 35 and 30 for a label of 40, the second face is used.
            if (r.width > best.width || i == 0) best = r, at = faces[i].centre;
            if (r.width >= whole.width) break;
        }
    }
    // The room found need not be centred on the face, so the label moves sideways to the middle of
    // it.
    at.x = best.x;
    const double bestRoom = best.width;
    cairo_text_extents_t e;
    const std::string_view shown = FPlacer.Place(cr, text, "unit", solid, bestRoom, h, at.y - h / 2 - 1,
                                                 at.y + h / 2 + 1, at.x, TLabelAnchor::Centre, true, e, &whole);
    if (shown.empty()) return;
    SetRgb(cr, 0x000000);
    // cairo places text by its baseline origin, not its ink. Subtracting the bearings and half the
    // ink size centres the visible letters on the point.
    cairo_move_to(cr, at.x - e.width / 2 - e.x_bearing, at.y - e.height / 2 - e.y_bearing);
    cairo_show_text(cr, std::string(shown).c_str());
}

// Works out the ruler marks without drawing them, so that DrawLegend can choose a corner clear of
// the numbers. The font here must be the one DrawRulers uses, since the boxes are measured with
// it.
void TCairoRendix::CollectRulers(cairo_t* cr) {
    FRulerMarks.clear();
    if (FOutline.kind == TOutlineKind::None) return;
    cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 9);
    double cx, cy;
    Project(FOutline.length / 2, FOutline.width / 2, 0, cx, cy);
    // Along the length at the near long side, along the width at the near end, on the floor; the
    // ticks and numbers point away from the container.
    const double nearY = FRot[2][1] > 0 ? FOutline.width : 0, nearX = FRot[2][0] > 0 ? FOutline.length : 0;
    for (int dir = 0; dir < 2; ++dir) {
        const double extent = dir == 0 ? FOutline.length : FOutline.width;
        double x0, y0, x1, y1;
        Project(dir == 0 ? 0 : nearX, dir == 0 ? nearY : 0, 0, x0, y0);
        Project(dir == 0 ? extent : nearX, dir == 0 ? nearY : extent, 0, x1, y1);
        const double pixels = std::hypot(x1 - x0, y1 - y0);
        if (!(extent > 0) || pixels < 40) continue;  // seen end-on
        // RulerStep divides by 8, so the factor 8 cancels that and leaves roughly one number per
        // 45 pixels. An extent of 1200 over 480 pixels allows 10 steps of 120, which rounds to a
        // step of 100.
        const double step = RulerStep(extent * 8 / std::max(1.0, std::floor(pixels / 45)));
        double ox = (x0 + x1) / 2 - cx, oy = (y0 + y1) / 2 - cy;
        const double len = std::hypot(ox, oy);
        // If the ruler's middle falls on the projected centre there is no outward direction, so
        // the numbers go straight down.
        if (len < 1e-9) ox = 0, oy = 1;
        else ox /= len, oy /= len;
        // The small allowance keeps the last mark when repeated adding has carried t slightly past
        // the extent.
        for (double t = 0; t <= extent + step * 1e-9; t += step) {
            TRulerMark m;
            Project(dir == 0 ? t : nearX, dir == 0 ? nearY : t, 0, m.x, m.y);
            m.dx = ox, m.dy = oy;
            m.text = FormatGeneral(t);
            cairo_text_extents_t e;
            cairo_text_extents(cr, m.text.c_str(), &e);
            // Beyond its tick's end, far enough that the number's box (a pixel round) clears the tick.
            const double away =
                std::max(14.0, 9 + (e.width / 2 + 1) * std::fabs(ox) + (e.height / 2 + 1) * std::fabs(oy));
            m.cx = m.x + ox * away, m.cy = m.y + oy * away;
            m.box = {m.cx - e.width / 2, m.cy - e.height / 2, m.cx + e.width / 2, m.cy + e.height / 2};
            FRulerMarks.push_back(std::move(m));
        }
    }
}

// Draws the marks from CollectRulers in two passes, so that every visible tick is reserved before
// the first number looks for room.
void TCairoRendix::DrawRulers(cairo_t* cr) {
    if (FRulerMarks.empty()) return;
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
    cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 9);
    SetRgb(cr, 0x303030);
    cairo_set_line_width(cr, 1);
    // The ticks first, kept clear of the legend and the view flag; the numbers then where no tick,
    // overlay or other number is.
    const std::size_t overlays = FPlacer.Reserved().size();
    for (TRulerMark& m : FRulerMarks) {
        const TPixelBox tick{std::min(m.x, m.x + m.dx * 5) - 1, std::min(m.y, m.y + m.dy * 5) - 1,
                             std::max(m.x, m.x + m.dx * 5) + 1, std::max(m.y, m.y + m.dy * 5) + 1};
        m.hidden = false;
        for (std::size_t k = 0; k < overlays; ++k) {
            const TPixelBox& r = FPlacer.Reserved()[k].box;
            m.hidden = m.hidden || (tick.x0 <= r.x1 && r.x0 <= tick.x1 && tick.y0 <= r.y1 && r.y0 <= tick.y1);
        }
        // A hidden tick takes its number with it, so no number stands without its mark.
        if (m.hidden) continue;
        cairo_move_to(cr, m.x, m.y);
        cairo_line_to(cr, m.x + m.dx * 5, m.y + m.dy * 5);
        cairo_stroke(cr);
        FPlacer.Reserve(tick, "tick");
    }
    for (const TRulerMark& m : FRulerMarks) {
        if (m.hidden) continue;
        const double h = m.box.y1 - m.box.y0, top = m.cy - h / 2 - 1, bottom = m.cy + h / 2 + 1;
        const double room =
            FPlacer.Room(nullptr, 0, top, bottom, m.cx, TLabelAnchor::Centre, FPlacer.SolidCount(), 1).width;
        cairo_text_extents_t e;
        // A number is whole or left out: a shortened one would say another number.
        const std::string_view shown = FPlacer.Place(cr, m.text, "ruler", -1, room, h, top, bottom, m.cx,
                                                     TLabelAnchor::Centre, false, e);
        if (shown.empty()) continue;
        cairo_move_to(cr, m.cx - e.width / 2 - e.x_bearing, m.cy - e.height / 2 - e.y_bearing);
        cairo_show_text(cr, m.text.c_str());
    }
}

// Lists each pair of label and colour once, in the order added, then moves the block to the corner
// where it disturbs least. It runs after CollectRulers and before the ruler numbers and unit
// labels are placed, which then keep clear of it.
void TCairoRendix::DrawLegend(cairo_t* cr) {
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
    cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 10);
    // One line per label and colour, as many as the picture's height takes; a name wider than the
    // picture is shortened.
    FLegend.clear();
    // Leaves 8 pixels at each side of the picture and 14 for the colour square with its gap.
    const double textRoom = FWidth - 16.0 - 14.0;
    double inkRight = 0, y = 8;
    for (std::size_t i = 0; i < FLabels.size(); ++i) {
        bool seen = false;
        for (const TLegendLine& l : FLegend) seen = seen || (FLabels[l.label] == FLabels[i] && FLabelRgb[l.label] == FLabelRgb[i]);
        if (seen) continue;
        // A line that would run past the bottom gets no text. At a height of 50 the lines at 8, 22
        // and 36 fit and the one at 50 does not. Such lines stay in the list so that they are
        // still recorded as not shown.
        TLegendLine line{i, y + 12 < FHeight ? FitLabel(cr, FLabels[i], textRoom, FHeight) : std::string()};
        if (!line.shown.empty()) {
            cairo_text_extents_t e;
            cairo_text_extents(cr, line.shown.c_str(), &e);
            inkRight = std::max(inkRight, 14 + e.x_bearing + e.width);
            y += 14;
        }
        FLegend.push_back(std::move(line));
    }
    // Lines are 14 apart, and the last one needs 12 of that, hence the 2 taken off: three lines
    // make a block 40 high.
    const double w = std::max(10.0, inkRight), h = y - 8 - 2;
    // y moves on with each line that fits, so its starting value means that no line did.
    if (y == 8) {
        for (const TLegendLine& l : FLegend) FPlacer.Record(FLabels[l.label], "", "legend", -1, {0, 0, 0, 0});
        return;
    }
    // The corner where it covers no ruler number and no view flag, and the fewest units; top left
    // first.
    const TPixelBox corners[4] = {{8, 8, 8 + w, 8 + h},
                                  {FWidth - 8 - w, 8, FWidth - 8.0, 8 + h},
                                  {8, FHeight - 8 - h, 8 + w, FHeight - 8.0},
                                  {FWidth - 8 - w, FHeight - 8 - h, FWidth - 8.0, FHeight - 8.0}};
    const auto meets = [](const TPixelBox& a, const TPixelBox& b) {
        return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
    };
    int64_t bestCost = -1;
    TPixelBox box = corners[0];
    for (const TPixelBox& c : corners) {
        const TPixelBox padded{c.x0 - 2, c.y0 - 2, c.x1 + 2, c.y1 + 2};
        // Each ruler number or reserved place costs 1000 and solids are added on top, so in
        // ordinary loads covering units is preferred to covering other text. The strict comparison
        // keeps the earlier corner on a tie.
        int64_t cost = 0;
        for (const TRulerMark& m : FRulerMarks) cost += meets(padded, m.box) ? 1000 : 0;
        for (const TLabelPlacer::TReserved& r : FPlacer.Reserved()) cost += meets(padded, r.box) ? 1000 : 0;
        cost += FPlacer.SolidsOverlapping(padded);
        if (bestCost < 0 || cost < bestCost) bestCost = cost, box = c;
    }
    FPlacer.Reserve({box.x0 - 1, box.y0 - 1, box.x1 + 1, box.y1 + 1}, "legend");
    y = box.y0;
    for (const TLegendLine& l : FLegend) {
        if (l.shown.empty()) {
            FPlacer.Record(FLabels[l.label], "", "legend", -1, {0, 0, 0, 0});
            continue;
        }
        cairo_rectangle(cr, box.x0, y, 10, 10);
        SetRgb(cr, FLabelRgb[l.label]);
        cairo_fill_preserve(cr);
        SetRgb(cr, 0x000000);
        cairo_stroke(cr);
        cairo_text_extents_t e;
        cairo_text_extents(cr, l.shown.c_str(), &e);
        cairo_move_to(cr, box.x0 + 14, y + 9);
        cairo_show_text(cr, l.shown.c_str());
        FPlacer.Record(FLabels[l.label], l.shown, "legend", -1,
                       {box.x0 + 14 + e.x_bearing, y + 9 + e.y_bearing, box.x0 + 14 + e.x_bearing + e.width,
                        y + 9 + e.y_bearing + e.height});
        y += 14;
    }
}

// The space DrawViewFlag will take, needed before it draws so that the legend and rulers can avoid
// it. Origin, arm length 18 and letter offset 1.25 must match that method; each letter is allowed
// a fixed box instead of being measured.
TPixelBox TCairoRendix::ViewFlagBox() const {
    const double ox = 30, oy = FHeight - 30.0;
    TPixelBox b{ox - 1, oy - 1, ox + 1, oy + 1};
    for (int axis = 0; axis < 3; ++axis) {
        const double dx = FRot[0][axis] * 18, dy = -FRot[1][axis] * 18;
        const double lx = ox + dx * 1.25 - 3, ly = oy + dy * 1.25 + 3;
        b.x0 = std::min({b.x0, ox + dx, lx}) , b.x1 = std::max({b.x1, ox + dx, lx + 9});
        b.y0 = std::min({b.y0, oy + dy, ly - 10}), b.y1 = std::max({b.y1, oy + dy, ly + 1});
    }
    return {b.x0 - 1, b.y0 - 1, b.x1 + 1, b.y1 + 1};
}

// Each arm is the axis's projected unit vector times 18, so an axis pointing at the viewer shrinks
// to a point. The fit's scale is not used, so the flag has the same size in every picture.
void TCairoRendix::DrawViewFlag(cairo_t* cr) {
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
    cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 9);
    const double ox = 30, oy = FHeight - 30.0;
    static const char* const kNames[3] = {"L", "W", "H"};
    for (int axis = 0; axis < 3; ++axis) {
        const double dx = FRot[0][axis] * 18, dy = -FRot[1][axis] * 18;
        SetRgb(cr, axis == 0 ? 0xC03030 : axis == 1 ? 0x30A030 : 0x3030C0);
        cairo_move_to(cr, ox, oy);
        cairo_line_to(cr, ox + dx, oy + dy);
        cairo_stroke(cr);
        cairo_move_to(cr, ox + dx * 1.25 - 3, oy + dy * 1.25 + 3);
        cairo_show_text(cr, kNames[axis]);
    }
}

// Renders the collected scene into the surface, replacing the former picture. The scene itself is
// left unchanged, so it can be drawn again from other angles.
void TCairoRendix::DrawScene(bool labels, bool rulers, int32_t, int32_t) {
    RequireSurface("DrawScene");
    // Must come before any projection, as the scale and middle depend on the current angles, size
    // and scene.
    ComputeFit();
    TCairo c(FSurface);
    cairo_t* cr = c.cr;
    SetRgb(cr, kBackground);
    cairo_paint(cr);
    FPlacer.Begin(FWidth, FHeight);
    if (FDisplay) {
        // Without smoothing, touching faces meet on whole pixels and show no pale seam between
        // them. The text steps switch smoothing on for themselves.
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        cairo_set_line_width(cr, 1);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_BEVEL);
        DrawOutlineInside(cr);
        // A floor profile goes under the load; any other is painted after the solids, see-through,
        // so the load shows behind it.
        if (FOutline.floorProfile) DrawProfile(cr);
        // Back to front by the depth of each solid's centre; equal depths keep their order.
        FOrder.clear();
        FOrder.reserve(FPrims.size());
        for (std::size_t i = 0; i < FPrims.size(); ++i) {
            const TPrim& p = FPrims[i];
            FOrder.emplace_back(Depth((p.x0 + p.x1) / 2, (p.y0 + p.y1) / 2, (p.z0 + p.z1) / 2), static_cast<uint32_t>(i));
        }
        // Sorts by depth and then by index, so the order is fixed even though std::sort itself is
        // not stable.
        std::sort(FOrder.begin(), FOrder.end());
        // Indexed like the element list; -1 marks an element the placer does not know, which is
        // then skipped for labels.
        FSolidOf.assign(FPrims.size(), -1);
        // The solids' outlines serve the unit labels and the legend's choice of a corner.
        const bool withLabels = labels && FLabelsVisible, outlines = withLabels || FLegendVisible;
        TPixelPoint outline[2 * kPrismSides];
        for (const auto& [depth, i] : FOrder) {
            const TPrim& p = FPrims[i];
            DrawPrim(cr, p);
            // Lost spaces are see-through: they cover no label.
            if (outlines && p.kind != TPrimKind::LostSpace)
                FSolidOf[i] = FPlacer.AddSolid(outline, Outline(p, outline), "unit");
        }
        if (!FOutline.floorProfile) DrawProfile(cr);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        DrawOutlineEdges(cr);
        // Every text after every solid, so that no solid covers one: the view flag's and the
        // legend's places first, then the ruler numbers, then the unit labels in the room left.
        if (FViewFlag) FPlacer.Reserve(ViewFlagBox(), "flag");
        // The marks are cleared when rulers are off, because DrawRulers draws whatever the list
        // holds and would repeat those of the previous picture.
        if (rulers) CollectRulers(cr);
        else FRulerMarks.clear();
        if (FLegendVisible) DrawLegend(cr);
        DrawRulers(cr);
        if (FViewFlag) DrawViewFlag(cr);
        if (withLabels) {
            cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
            cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
            cairo_set_font_size(cr, FLabelSize * 1.3);
            // Measured once the label font and size are set; DrawLabel uses it as the least width
            // worth trying.
            FEllipsisWidth = EllipsisWidth(cr);
            for (const auto& [depth, i] : FOrder)
                if (FPrims[i].label >= 0 && FSolidOf[i] >= 0) DrawLabel(cr, FPrims[i], FSolidOf[i]);
        }
    }
    CheckCairo(cr, "DrawScene");
}

// Returns a separate copy, so a later DrawScene does not change a picture already handed out. It
// does not draw: it gives the surface as last painted.
TReportImage::TSurface TCairoRendix::GetPicture() {
    RequireSurface("GetPicture");
    TReportImage::TSurface copy(cairo_image_surface_create(CAIRO_FORMAT_RGB24, FWidth, FHeight));
    if (cairo_surface_status(copy.get()) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error(std::string("GetPicture: ") + cairo_status_to_string(cairo_surface_status(copy.get())));
    TCairo c(copy.get());
    cairo_set_source_surface(c.cr, FSurface, 0, 0);
    cairo_paint(c.cr);
    CheckCairo(c.cr, "GetPicture");
    Trace("picture");
    return copy;
}

// Writes the surface as last drawn, at quality 100; the unnamed flag has no effect.
void TCairoRendix::SaveJpeg(const std::string& file, bool, bool greyscale) {
    RequireSurface("SaveJpeg");
    WriteJpeg(FSurface, file, 100, greyscale);
    Trace(file);
}

void TCairoRendix::SaveBitmap(const std::string& file, bool, bool greyscale) {
    RequireSurface("SaveBitmap");
    WriteBitmap24(FSurface, file, greyscale);
    Trace(file);
}

void TCairoRendix::SaveBitmap8(const std::string& file) {
    RequireSurface("SaveBitmap8");
    WriteBitmap8(FSurface, file);
    Trace(file);
}

// Reports the label placements of the last DrawScene under the name of the output, and does
// nothing while label tracing is off.
void TCairoRendix::Trace(const std::string& target) const {
    if (LabelTraceOn()) TraceLabels(target, FPlacer);
}

}  // namespace trv
