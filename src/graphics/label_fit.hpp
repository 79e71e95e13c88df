// The one rule for every text drawn in a picture (unit labels, ruler numbers, legend lines,
// footers): a text is whole, shortened with "…", or left out, and nothing drawn covers it.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trv {

// The fewest characters a shortened label keeps; with fewer it says nothing and is left out.
inline constexpr std::size_t kMinLabelChars = 3;

// The label as it fits a face maxWidth x maxHeight pixels in cr's current font: whole when it fits;
// else its first characters (never cut inside a UTF-8 character) and "…", as many as fit; empty,
// to be left out, when not even kMinLabelChars of them fit or the text is higher than the face.
// Labels that overflow their face run into their neighbours' and none can be read.
std::string FitLabel(cairo_t* cr, std::string_view text, double maxWidth, double maxHeight);

// The width of "…" in cr's current font: no shortened label is narrower.
double EllipsisWidth(cairo_t* cr);

struct TPixelPoint {
    double x, y;
};

struct TPixelBox {
    double x0, y0, x1, y1;  // x0 <= x1, y0 <= y1
};

// Where a text stands on its column: its left end, its middle or its right end.
enum class TLabelAnchor : uint8_t { Left, Centre, Right };

// Room for a text: its column and how wide it may be (0: none).
struct TLabelRoom {
    double x, width;
};

// One text of a picture as it was placed.
struct TPlacedText {
    int32_t owner;      // the solid it labels; -1: none (rulers, legend, footers)
    TPixelBox box;      // its ink across, its band down; meaningless when left out
    uint32_t kind;      // offsets into the layout's text store
    uint32_t whole;
    uint32_t shown;     // empty: left out
};

// The layout of one picture: the solids in the order they were painted (each a convex outline in
// pixels), the areas kept for the legend and the like, and every text. A text is placed only in
// room that nothing covers: not a solid painted after the one it labels, not a kept area, not
// another text; so texts are placed after every solid is painted, and the overlays (legend,
// rulers) before the unit labels. One layout per picture engine, reused from picture to picture.
class TLabelPlacer {
public:
    // A new picture of width x height pixels: forgets every solid and text.
    void Begin(int32_t width, int32_t height);

    // A solid as painted, after those added before; its outline is the convex hull of points.
    // Returns its index.
    int32_t AddSolid(const TPixelPoint* points, std::size_t count, std::string_view kind);
    int32_t AddRect(const TPixelBox& box, std::string_view kind);
    // An area no text may cover (the legend, the view flag, ruler ticks).
    void Reserve(const TPixelBox& box, std::string_view kind);

    // The widest room for a text in the rows [top, bottom] standing at column x by anchor: inside
    // face (a convex outline; null: the picture) and the picture, margin pixels clear of the face's
    // edges and of everything that would cover the text: the solids painted after owner (an
    // overlay passes SolidCount()), the kept areas and the texts placed. A text wanting more than
    // it has at x moves along the rows to the widest free gap, when that is wider (the room's x
    // says where it then stands). A face narrower than need (the narrowest the text can be shown)
    // has none.
    TLabelRoom Room(const TPixelPoint* face, std::size_t count, double top, double bottom, double x,
                    TLabelAnchor anchor, int32_t owner, double margin, double want = 0, double need = 0);

    // Places text in room pixels across and maxHeight down: fitted by FitLabel (shorten) or whole
    // or nothing. The box spans the ink across (left end, middle or right end at x) and the rows
    // [top, bottom] down; it is kept clear for the texts after. Returns the text as shown (empty:
    // left out; valid until the next Place) and its ink extents in e. whole: text's extents, when
    // the caller has them.
    std::string_view Place(cairo_t* cr, std::string_view text, std::string_view kind, int32_t owner, double room,
                           double maxHeight, double top, double bottom, double x, TLabelAnchor anchor, bool shorten,
                           cairo_text_extents_t& e, const cairo_text_extents_t* whole = nullptr);
    // A text placed by its caller in a box kept for it (legend lines).
    void Record(std::string_view text, std::string_view shown, std::string_view kind, int32_t owner,
                const TPixelBox& box);

    // How many solids of the current picture overlap box (the legend's choice of a corner).
    int32_t SolidsOverlapping(const TPixelBox& box);

    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    int32_t SolidCount() const { return static_cast<int32_t>(FSolids.size()); }
    std::span<const TPixelPoint> SolidOutline(int32_t solid) const;
    std::string_view SolidKind(int32_t solid) const;
    const std::vector<TPlacedText>& Texts() const { return FTexts; }
    std::string_view Str(uint32_t offset) const;
    struct TReserved {
        TPixelBox box;
        uint32_t kind;
    };
    const std::vector<TReserved>& Reserved() const { return FReserved; }

private:
    struct TItem {
        TPixelBox box;
        uint32_t first, count;  // outline points in FPoints; 0: the box itself
        int32_t solid;          // its index among the solids; -1: a kept area or a text
    };
    struct TSolid {
        uint32_t item;
        uint32_t kind;
    };
    uint32_t Store(std::string_view s);
    void Insert(const TItem& item);
    // Each item from the item `from` on, once, whose bounds reach into box.
    template <class F>
    void ForEachNear(const TPixelBox& box, uint32_t from, F&& visit);
    // The columns of the item's outline within the rows [top, bottom]: false when it has none there.
    bool Columns(const TItem& it, double top, double bottom, double& a, double& b) const;
    // The cells covering box, clipped to the picture: false when it lies outside.
    bool Cells(const TPixelBox& box, int32_t& cx0, int32_t& cy0, int32_t& cx1, int32_t& cy1) const;

    int32_t FWidth = 0, FHeight = 0;
    double FCell = 16;
    int32_t FColumns = 0, FRows = 0;
    std::vector<std::vector<uint32_t>> FGrid;  // items per cell
    std::vector<uint32_t> FUsedCells;
    std::vector<TItem> FItems;
    uint32_t FFirstOther = 0;  // the first item that is no solid
    std::vector<uint32_t> FSeen;  // per item: the query that last looked at it
    uint32_t FQuery = 0;
    std::vector<TPixelPoint> FPoints;
    std::vector<TSolid> FSolids;
    std::vector<TReserved> FReserved;
    std::vector<TPlacedText> FTexts;
    std::string FStore;
    std::string FCut;
    std::vector<TPixelPoint> FSpans;  // a query's covered column ranges (x to y)
};

// Hands each picture's layout, with the file or report picture it went to, to a sink (tests, and
// the program when TRV_LABEL_TRACE names a file); none by default.
using TLabelTraceSink = std::function<void(std::string_view target, const TLabelPlacer& layout)>;
void SetLabelTraceSink(TLabelTraceSink sink);
// Whether a sink is set, and handing a layout to it.
bool LabelTraceOn();
void TraceLabels(std::string_view target, const TLabelPlacer& layout);
// The layout as lines of tab-separated fields: "picture target width height", "solid index kind
// x,y ...", "reserved kind x0 y0 x1 y1", "text owner kind x0 y0 x1 y1 shown whole", then "end".
std::string FormatLabelLayout(std::string_view target, const TLabelPlacer& layout);
// Appends every layout to the file, one record after the other (under a lock of its own).
void TraceLabelsToFile(const std::string& path);

}  // namespace trv
