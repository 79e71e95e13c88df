// A small banded PDF writer on cairo's PDF surface: US Letter pages with 10 mm margins, a title
// (first page) or a page header (every page), bands laid top to bottom with a page break where one
// does not fit, and a page footer. The body runs twice: a first pass that only measures and counts
// the pages, then the pass that draws, so that "Page n of N" holds. Text is DejaVu Sans.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <string>

namespace trv {

class TPdfWriter {
public:
    enum TAlign : uint8_t { alLeft, alRight, alCentre };
    using TPart = std::function<void(TPdfWriter&)>;

    explicit TPdfWriter(bool landscape = false);

    TPart Title;       // at the top of the first page (unless HeaderOnEveryPage)
    TPart PageHeader;  // at the top of every page after the first, or of every page with HeaderOnEveryPage
    bool HeaderOnEveryPage = false;
    TPart PageFooter;  // drawn inside the last FooterHeight points of every page
    double FooterHeight = 0;
    double TopBottomMargin = kMargin;  // the left and right margins stay kMargin

    // Runs body twice and writes the PDF. Throws std::runtime_error when the file cannot be written.
    void Save(const std::string& fileName, const TPart& body, const std::string& author, const std::string& subject,
              const std::string& title = "");

    // Layout inside the body and the parts. Lengths in points; y grows downwards.
    // Room for a band of height h: a new page when it does not fit below the cursor (unless the
    // page is still empty). Returns the band's top; the cursor moves below it.
    double Band(double h);
    void NewPage();
    double Left() const { return kMargin; }
    double Right() const { return FPageWidth - kMargin; }
    double ContentWidth() const { return FPageWidth - 2 * kMargin; }
    double Cursor() const { return FCursor; }
    // The top of the footer area of the current page.
    double FooterTop() const { return FPageHeight - TopBottomMargin - FooterHeight; }
    double PageWidth() const { return FPageWidth; }
    double PageHeight() const { return FPageHeight; }
    int32_t Page() const { return FPage; }
    int32_t TotalPages() const { return FTotalPages; }
    bool Drawing() const { return FDrawing; }

    // Text with its baseline at y + size (the top of the line at y).
    void Text(double x, double y, const std::string& text, double size, bool bold = false, TAlign align = alLeft);
    double TextWidth(const std::string& text, double size, bool bold = false);
    // Text in a column width wide, by the label rule (FitLabel): whole, shortened with "…", or left
    // out, so that it never runs into the next column or a picture beside it.
    void Cell(double x, double y, double width, const std::string& text, double size, bool bold = false);
    // Text wrapped at word boundaries to width; the height it takes (lines of 1.25 × size).
    double WrappedHeight(const std::string& text, double width, double size, bool bold = false);
    void WrappedText(double x, double y, double width, const std::string& text, double size, bool bold = false);
    void Line(double x1, double y1, double x2, double y2, double lineWidth = 0.5);
    void Frame(double x, double y, double w, double h, double lineWidth = 0.5);
    // A filled rectangle in a 24-bit colour (red in the lowest byte), edged in grey.
    void Swatch(double x, double y, double w, double h, int32_t colour);
    // The picture stretched over the rectangle.
    void Picture(cairo_surface_t* picture, double x, double y, double w, double h);

    static constexpr double kMargin = 10.0 * 72.0 / 25.4;  // 10 mm

private:
    void BeginPage();
    void EndPage();
    void SetFont(double size, bool bold);

    double FPageWidth, FPageHeight;
    cairo_t* cr = nullptr;  // the measuring context in the first pass, the PDF in the second
    bool FDrawing = false;
    bool FPageEmpty = true;
    double FCursor = 0;
    double FBodyTop = 0;
    int32_t FPage = 0;
    int32_t FTotalPages = 0;
};

}  // namespace trv
