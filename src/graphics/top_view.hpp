// The top view: a flat plan of each loaded container seen from above, drawn with cairo without
// the picture engine: outline, a 10-unit grid, every unit as a labelled rectangle with stacking
// hints, the extents of the loading zones and a footer with the counts. One file per container.
//
// A worker owns its top view (none unless one is attached) and uses it without a lock; it is never
// shared between threads.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/label_fit.hpp"
#include "model/io.hpp"
#include "model/list_handler.hpp"
#include "model/static_data.hpp"
#include "model/volatile_data.hpp"

namespace trv {

// A worker's top-view drawer.
class ITopView {
public:
    virtual ~ITopView() = default;
    // The plan of every loaded container of the job, under the base name filename (and again under
    // filename2 when it is not empty); LayerOneOnly draws only the blocks on the floor.
    virtual void Save(TVolatileData& VolatileData, const std::string& filename, const std::string& filename2,
                      bool LayerOneOnly) = 0;
};

// One unit of a product with a stack code, remembered so that units above it show what they stand on.
struct TStack {
    std::string id;               // product id
    double centrex = 0;           // centre along the length, job units
    double centrey = 0;           // centre across the width
    double sizex = 0;             // half the unit's length
    double sizey = 0;             // half the unit's width
    double FoundationHeight = 0;  // from the product
    std::string DisplayString;    // the product's display string
};

class TTopView final : public ITopView {
public:
    // A w x h picture (each side at least 1); takes the process's facade, store and settings.
    TTopView(int32_t w, int32_t h);
    ~TTopView() override;
    TTopView(const TTopView&) = delete;
    TTopView& operator=(const TTopView&) = delete;

    // Files: "%s_plan_%.3d.bmp" (format bmp8) or "%s_plan_%.3d.jpg" (quality 100), the number being
    // the container's place in the job's list. With feature code "007" the JPEG's base name is the
    // container id in the same folder. Drawing and writing failures throw.
    void Save(TVolatileData& VolatileData, const std::string& filename, const std::string& filename2,
              bool LayerOneOnly) override;

    // The picture of the last container drawn.
    cairo_surface_t* Picture() const { return bmp; }
    // The footer's two lines of the last container drawn.
    const std::string& FooterText() const { return FFooter; }
    const std::string& CountsText() const { return FCounts; }
    // Pixels per job unit of the last container drawn.
    double Scale() const { return FScale; }
    // The last container's units, stacking marks and texts as placed.
    const TLabelPlacer& Layout() const { return FPlacer; }

private:
    void Draw(TVolatileData& vd, const TXMLLoadedContainer& lc, const TXMLContainer& c, bool LayerOneOnly);

    cairo_surface_t* bmp = nullptr;  // owned
    std::shared_ptr<IListHandler> listHandler;
    std::shared_ptr<IIO> io;
    std::shared_ptr<IStaticData> StaticData;
    std::vector<TStack> StackList;
    std::string FFooter;
    std::string FCounts;
    double FScale = 0;
    // A unit's texts, placed after every unit is painted: its solid, its rectangle and its lines.
    struct TUnitLabels {
        int32_t solid;
        double left, right, upper, lower;
        std::size_t first, lines;  // in FLines
    };
    struct TLine {
        std::string text;
        double dy;  // below the unit's first line
    };
    TLabelPlacer FPlacer;
    std::vector<TUnitLabels> FUnits;
    std::vector<TLine> FLines;
};

}  // namespace trv
