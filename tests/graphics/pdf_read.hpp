// Reads a PDF back through poppler's tools: its text, its document information, its pages as
// pixels.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace trv::test {

inline std::string Quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline std::string RunTool(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (p == nullptr) return out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    return out;
}

// The text of the pages first..last (0: all), in reading order.
inline std::string PdfText(const std::string& file, int first = 0, int last = 0) {
    std::string range;
    if (first > 0) range = " -f " + std::to_string(first) + " -l " + std::to_string(last > 0 ? last : first);
    return RunTool(std::string(TRV_PDFTOTEXT) + range + " -layout " + Quoted(file) + " - 2>/dev/null");
}

// A field of pdfinfo ("Pages", "Author", "Subject", "Title"), trimmed; "" when absent.
inline std::string PdfInfo(const std::string& file, const std::string& field) {
    std::istringstream in(RunTool(std::string(TRV_PDFINFO) + " " + Quoted(file) + " 2>/dev/null"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field + ":", 0) != 0) continue;
        std::string v = line.substr(field.size() + 1);
        const auto b = v.find_first_not_of(' ');
        return b == std::string::npos ? std::string() : v.substr(b);
    }
    return {};
}

inline int PdfPages(const std::string& file) {
    const std::string p = PdfInfo(file, "Pages");
    return p.empty() ? -1 : std::stoi(p);
}

// The text without blanks: the reader's spacing between words varies with the font.
inline std::string NoSpaces(std::string text) {
    std::erase_if(text, [](char c) { return c == ' '; });
    return text;
}

inline int CountOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The lines of a text, without surrounding blanks.
inline std::vector<std::string> TrimmedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) {
        const auto b = l.find_first_not_of(" \f");
        const auto e = l.find_last_not_of(' ');
        lines.push_back(b == std::string::npos ? std::string() : l.substr(b, e - b + 1));
    }
    return lines;
}

// How many times the characters stand one per line, in order. The lines of one character are
// read together: the reader interleaves the tall characters with the body's lines.
inline int VerticalRuns(const std::string& text, const std::string& chars) {
    std::string single;
    for (const std::string& l : TrimmedLines(text))
        if (l.size() == 1) single += l;
    return CountOf(single, chars);
}

// A word as the reader finds it, with its box in points (y down) and its page (1 on).
struct TPdfWord {
    int page = 0;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::string text;
};

inline std::vector<TPdfWord> PdfWords(const std::string& file) {
    std::vector<TPdfWord> words;
    std::istringstream in(RunTool(std::string(TRV_PDFTOTEXT) + " -bbox " + Quoted(file) + " - 2>/dev/null"));
    int page = 0;
    const auto attr = [](const std::string& l, const std::string& name) {
        const std::size_t at = l.find(name + "=\"");
        return at == std::string::npos ? 0.0 : std::stod(l.substr(at + name.size() + 2));
    };
    for (std::string l; std::getline(in, l);) {
        if (l.find("<page ") != std::string::npos) ++page;
        const std::size_t open = l.find("<word ");
        if (open == std::string::npos) continue;
        const std::size_t from = l.find('>', open) + 1, to = l.find("</word>");
        words.push_back({page, attr(l, "xMin"), attr(l, "yMin"), attr(l, "xMax"), attr(l, "yMax"),
                         l.substr(from, to - from)});
    }
    return words;
}

// Each pair of words whose boxes overlap on a page (by more than half a point), as "a meets b".
inline std::vector<std::string> OverlappingWords(const std::vector<TPdfWord>& words) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < words.size(); ++i)
        for (std::size_t j = i + 1; j < words.size(); ++j) {
            const TPdfWord &a = words[i], &b = words[j];
            if (a.page == b.page && a.x0 < b.x1 - 0.5 && b.x0 < a.x1 - 0.5 && a.y0 < b.y1 - 0.5 && b.y0 < a.y1 - 0.5)
                out.push_back(a.text + " meets " + b.text);
        }
    return out;
}

// One page as RGB pixels at the given resolution.
struct TPagePixels {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    // The number of pixels within tolerance of the colour.
    int Count(int r, int g, int b, int tolerance = 8) const {
        int n = 0;
        for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
            if (std::abs(rgb[i] - r) <= tolerance && std::abs(rgb[i + 1] - g) <= tolerance &&
                std::abs(rgb[i + 2] - b) <= tolerance)
                ++n;
        return n;
    }
};

inline TPagePixels PdfPage(const std::string& file, int page, int dpi = 36) {
    const std::string prefix = file + ".page";
    RunTool(std::string(TRV_PDFTOPPM) + " -r " + std::to_string(dpi) + " -f " + std::to_string(page) + " -l " +
            std::to_string(page) + " -singlefile " + Quoted(file) + " " + Quoted(prefix) + " 2>/dev/null");
    TPagePixels px;
    std::ifstream in(prefix + ".ppm", std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> px.width >> px.height >> maxval;
    in.get();
    if (magic != "P6" || px.width <= 0 || px.height <= 0) return {};
    px.rgb.resize(static_cast<std::size_t>(px.width) * static_cast<std::size_t>(px.height) * 3);
    in.read(reinterpret_cast<char*>(px.rgb.data()), static_cast<std::streamsize>(px.rgb.size()));
    return px;
}

}  // namespace trv::test
