/*
 * Runs a document's body callback twice over the same layout code: first against a throwaway
 * context that counts the pages, then against a PDF surface that takes the ink. Cursor, page
 * number and context are shared state reset before each pass, so a body has to ask for the same
 * bands both times or the page total is wrong. Band hands out vertical room and turns pages, while
 * the drawing calls take explicit coordinates and do nothing during the first pass. Measuring text
 * needs the context Save supplies, so it belongs inside the callbacks.
 */
#include "graphics/pdf_writer.hpp"

#include <cairo-pdf.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "graphics/font_cleanup.hpp"
#include "graphics/label_fit.hpp"

namespace trv {

namespace {

constexpr double kLetterWidth = 612.0;   // 215.9 mm
constexpr double kLetterHeight = 792.0;  // 279.4 mm

// Destroys what one pass still holds. Save may destroy the context earlier and set it to null,
// which keeps it from being destroyed twice here.
struct TCairo {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    ~TCairo() {
        if (cr) cairo_destroy(cr);
        if (surface) cairo_surface_destroy(surface);
    }
};

// Metrics without hinting, so that the measuring pass and the PDF measure alike.
void PlainMetrics(cairo_t* cr) {
    cairo_font_options_t* o = cairo_font_options_create();
    // Hinted metrics round advances to device units, which could break a line at another word in
    // one pass than in the other.
    cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
    cairo_set_font_options(cr, o);
    cairo_font_options_destroy(o);
}

// A newline becomes a word of its own, which the wrapping methods take as a forced break: "a
// b\nc" gives "a", "b", "\n", "c". Runs of blanks leave no empty words.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::string w;
    for (char ch : text) {
        if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r') {
            if (!w.empty()) words.push_back(std::move(w));
            w.clear();
            if (ch == '\n') words.emplace_back("\n");
        } else {
            w += ch;
        }
    }
    if (!w.empty()) words.push_back(std::move(w));
    return words;
}

}  // namespace

TPdfWriter::TPdfWriter(bool landscape)
    : FPageWidth(landscape ? kLetterHeight : kLetterWidth), FPageHeight(landscape ? kLetterWidth : kLetterHeight) {}

void TPdfWriter::Save(const std::string& fileName, const TPart& body, const std::string& author,
                      const std::string& subject, const std::string& title) {
    EnsureFontCleanupAtExit();
    // First pass: measure and count the pages.
    {
        TCairo m;
        // One pixel is enough, since this pass only asks for text extents.
        m.surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
        m.cr = cairo_create(m.surface);
        PlainMetrics(m.cr);
        cr = m.cr;
        FDrawing = false;
        FPage = 0;
        FTotalPages = 0;
        BeginPage();
        body(*this);
        EndPage();
        FTotalPages = FPage;
        cr = nullptr;
    }
    // A half-written file is never left behind: the PDF goes to a temporary name first.
    const std::string temporary = fileName + ".part";
    TCairo p;
    p.surface = cairo_pdf_surface_create(temporary.c_str(), FPageWidth, FPageHeight);
    if (cairo_surface_status(p.surface) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("Cannot create " + fileName + ": " +
                                 cairo_status_to_string(cairo_surface_status(p.surface)));
    cairo_pdf_surface_set_metadata(p.surface, CAIRO_PDF_METADATA_AUTHOR, author.c_str());
    cairo_pdf_surface_set_metadata(p.surface, CAIRO_PDF_METADATA_SUBJECT, subject.c_str());
    if (!title.empty()) cairo_pdf_surface_set_metadata(p.surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
    p.cr = cairo_create(p.surface);
    PlainMetrics(p.cr);
    cr = p.cr;
    FDrawing = true;
    FPage = 0;
    try {
        BeginPage();
        body(*this);
        EndPage();
    } catch (...) {
        cr = nullptr;
        cairo_destroy(p.cr);
        p.cr = nullptr;
        // Finishing closes the file before it is removed; the error code keeps a failing removal
        // from replacing the exception in flight.
        cairo_surface_finish(p.surface);
        std::error_code ec;
        std::filesystem::remove(temporary, ec);
        throw;
    }
    cr = nullptr;
    cairo_destroy(p.cr);
    p.cr = nullptr;
    cairo_surface_finish(p.surface);
    // Read after finishing, because the last of the file is written there and a full disk may show
    // only then.
    const cairo_status_t status = cairo_surface_status(p.surface);
    std::error_code ec;
    if (status != CAIRO_STATUS_SUCCESS) {
        std::filesystem::remove(temporary, ec);
        throw std::runtime_error("Cannot write " + fileName + ": " + cairo_status_to_string(status));
    }
    std::filesystem::rename(temporary, fileName, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        throw std::runtime_error("Cannot write " + fileName);
    }
}

void TPdfWriter::BeginPage() {
    ++FPage;
    FCursor = TopBottomMargin;
    FPageEmpty = true;
    if (FPage == 1 && !HeaderOnEveryPage) {
        if (Title) Title(*this);
    } else if (PageHeader) {
        PageHeader(*this);
    }
    FBodyTop = FCursor;
    // Set again after the header's bands, so that a body band too high for any page is placed here
    // instead of turning page after page.
    FPageEmpty = true;
}

void TPdfWriter::EndPage() {
    // A footer places itself from FooterTop() and not by Band: near the foot of the page Band
    // would turn the page, which runs the footer again.
    if (PageFooter) PageFooter(*this);
    if (FDrawing) cairo_show_page(cr);
}

void TPdfWriter::NewPage() {
    EndPage();
    BeginPage();
}

double TPdfWriter::Band(double h) {
    // An exact fit stays. On a portrait page without a footer area FooterTop() is about 763.7, so
    // a band of 20 at cursor 750 goes to a new page.
    if (!FPageEmpty && FCursor + h > FooterTop()) NewPage();
    const double top = FCursor;
    FCursor += h;
    FPageEmpty = false;
    return top;
}

void TPdfWriter::SetFont(double size, bool bold) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
}

double TPdfWriter::TextWidth(const std::string& text, double size, bool bold) {
    SetFont(size, bold);
    cairo_text_extents_t e;
    cairo_text_extents(cr, text.c_str(), &e);
    return e.x_advance;
}

void TPdfWriter::Text(double x, double y, const std::string& text, double size, bool bold, TAlign align) {
    if (!FDrawing || text.empty()) return;
    // Measured for left-aligned text too, because this call also selects the font that is drawn
    // with below.
    const double w = TextWidth(text, size, bold);
    if (align == alRight) x -= w;
    if (align == alCentre) x -= w / 2;
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, x, y + size);
    cairo_show_text(cr, text.c_str());
}

void TPdfWriter::Cell(double x, double y, double width, const std::string& text, double size, bool bold) {
    if (!FDrawing || text.empty()) return;
    SetFont(size, bold);
    const std::string shown = FitLabel(cr, text, width, 2 * size);
    if (!shown.empty()) Text(x, y, shown, size, bold);
}

// Lines of text no wider than width; a word wider than width stands on a line of its own.
double TPdfWriter::WrappedHeight(const std::string& text, double width, double size, bool bold) {
    // Breaks lines by the same rule as WrappedText. Change both together, or a band reserved with
    // this height no longer matches the text drawn in it. Three lines at size 10 take 37.5 points.
    int lines = 0;
    std::string line;
    for (const std::string& w : Words(text)) {
        if (w == "\n") {
            ++lines;
            line.clear();
            continue;
        }
        const std::string next = line.empty() ? w : line + " " + w;
        if (!line.empty() && TextWidth(next, size, bold) > width) {
            ++lines;
            line = w;
        } else {
            line = next;
        }
    }
    if (!line.empty()) ++lines;
    return lines * size * 1.25;
}

void TPdfWriter::WrappedText(double x, double y, double width, const std::string& text, double size, bool bold) {
    std::string line;
    // Moves down even when the line is empty, so a blank line in the text keeps its height.
    auto flush = [&] {
        Text(x, y, line, size, bold);
        y += size * 1.25;
        line.clear();
    };
    for (const std::string& w : Words(text)) {
        if (w == "\n") {
            flush();
            continue;
        }
        const std::string next = line.empty() ? w : line + " " + w;
        if (!line.empty() && TextWidth(next, size, bold) > width) {
            flush();
            line = w;
        } else {
            line = next;
        }
    }
    if (!line.empty()) flush();
}

void TPdfWriter::Line(double x1, double y1, double x2, double y2, double lineWidth) {
    if (!FDrawing) return;
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, lineWidth);
    cairo_move_to(cr, x1, y1);
    cairo_line_to(cr, x2, y2);
    cairo_stroke(cr);
}

void TPdfWriter::Frame(double x, double y, double w, double h, double lineWidth) {
    if (!FDrawing) return;
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, lineWidth);
    cairo_rectangle(cr, x, y, w, h);
    cairo_stroke(cr);
}

void TPdfWriter::Swatch(double x, double y, double w, double h, int32_t colour) {
    if (!FDrawing) return;
    // The top byte is dropped: 0x0000FF is pure red, 0xFF0000 pure blue.
    const auto c = static_cast<uint32_t>(colour);
    cairo_set_source_rgb(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
    cairo_set_line_width(cr, 0.5);
    cairo_stroke(cr);
}

void TPdfWriter::Picture(cairo_surface_t* picture, double x, double y, double w, double h) {
    if (!FDrawing || picture == nullptr) return;
    const int pw = cairo_image_surface_get_width(picture);
    const int ph = cairo_image_surface_get_height(picture);
    // A zero size would give a scale that cannot be inverted and put the context into an error
    // state for the rest of the document.
    if (pw <= 0 || ph <= 0 || w <= 0 || h <= 0) return;
    cairo_save(cr);
    cairo_translate(cr, x, y);
    // Each axis scales on its own: 800 pixels over 400 points give 0.5. The saved state keeps this
    // from reaching later drawing.
    cairo_scale(cr, w / pw, h / ph);
    cairo_set_source_surface(cr, picture, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
}

}  // namespace trv
