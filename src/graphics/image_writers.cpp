/*
 * Turns the pixels of a cairo image surface into JPEG, 24-bit BMP or 8-bit palette BMP files. Each
 * writer first passes the surface through PixelsOf, so an unusable one throws before the target
 * file is opened. The BMP writers build the complete file in memory and hand it to WriteWholeFile.
 * The JPEG writer first packs the pixels into RGB rows, then lets libjpeg write to the open file
 * inside CompressJpeg, which turns libjpeg's jump-style errors into a return value. Nothing is
 * kept between calls.
 */
#include "graphics/image_writers.hpp"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace trv {

namespace {

// A borrowed view of a surface's memory: it owns nothing and must not outlive the surface. stride
// is the number of bytes from one row to the next and is the value to step by, not width * 4.
struct TPixels {
    const unsigned char* data = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};

TPixels PixelsOf(cairo_surface_t* surface, const std::string& file) {
    if (surface == nullptr || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE)
        throw std::runtime_error("No picture to write to " + file);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error(std::string("Picture not usable for ") + file + ": " +
                                 cairo_status_to_string(cairo_surface_status(surface)));
    // Both accepted formats hold a pixel in 32 bits with red, green and blue at the same places,
    // which PixelAt relies on.
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    if (format != CAIRO_FORMAT_RGB24 && format != CAIRO_FORMAT_ARGB32)
        throw std::runtime_error("Picture format not supported for " + file);
    // Drawing still pending in cairo must reach the memory before it is read directly.
    cairo_surface_flush(surface);
    TPixels p;
    p.data = cairo_image_surface_get_data(surface);
    p.width = cairo_image_surface_get_width(surface);
    p.height = cairo_image_surface_get_height(surface);
    p.stride = cairo_image_surface_get_stride(surface);
    if (p.data == nullptr || p.width <= 0 || p.height <= 0) throw std::runtime_error("Empty picture for " + file);
    return p;
}

// Gives the pixel as a native 32-bit word, so red is v >> 16, green v >> 8 and blue v on either
// byte order. memcpy avoids reading through a cast pointer. With stride 40, pixel x 3, y 2 starts
// at byte 2 * 40 + 3 * 4 = 92. The top byte may hold alpha or leftovers, so callers drop it.
inline uint32_t PixelAt(const TPixels& p, int x, int y) {
    uint32_t v;
    std::memcpy(&v, p.data + static_cast<std::size_t>(y) * p.stride + static_cast<std::size_t>(x) * 4, 4);
    return v;
}

// Writes the bytes as the whole file; a failure removes what was written and throws.
void WriteWholeFile(const std::string& file, const std::vector<unsigned char>& bytes) {
    FILE* f = std::fopen(file.c_str(), "wb");
    if (f == nullptr) throw std::runtime_error("Cannot write " + file + ": " + std::strerror(errno));
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Buffered bytes may reach the disk only here, so a full disk can show up as a failed close
    // after a good fwrite.
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
        // With an error code, a failed removal does not throw in place of the write error below.
        std::error_code ec;
        std::filesystem::remove(file, ec);
        throw std::runtime_error("Cannot write " + file);
    }
}

// Stores the low 16 bits, lowest byte first as BMP wants, whatever the machine's byte order. The
// buffer must already reach past at + 1.
void Put16(std::vector<unsigned char>& b, std::size_t at, uint32_t v) {
    b[at] = static_cast<unsigned char>(v);
    b[at + 1] = static_cast<unsigned char>(v >> 8);
}
void Put32(std::vector<unsigned char>& b, std::size_t at, uint32_t v) {
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

// The two headers of a bottom-up BMP with the given pixel bits and palette entries.
std::vector<unsigned char> BitmapHeaders(int width, int height, int bits, int paletteEntries, std::size_t rowBytes) {
    // A 14-byte file header, a 40-byte info header and 4 bytes per palette entry: 54 without a
    // palette, 1078 with 256 entries. The writers repeat this sum for their own offset, so both
    // must change together.
    const std::size_t offset = 14 + 40 + static_cast<std::size_t>(paletteEntries) * 4;
    const std::size_t image = rowBytes * static_cast<std::size_t>(height);
    // The zero fill also covers the padding at the row ends, which the writers never touch.
    std::vector<unsigned char> b(offset + image, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, static_cast<uint32_t>(offset + image));
    Put32(b, 10, static_cast<uint32_t>(offset));
    Put32(b, 14, 40);
    Put32(b, 18, static_cast<uint32_t>(width));
    // A positive height means the bottom row comes first, hence the height - 1 - y in the writers.
    Put32(b, 22, static_cast<uint32_t>(height));
    Put16(b, 26, 1);
    Put16(b, 28, static_cast<uint32_t>(bits));
    Put32(b, 34, static_cast<uint32_t>(image));
    // The unit is pixels per metre: 96 / 0.0254 is about 3779.5.
    Put32(b, 38, 3780);  // 96 dpi
    Put32(b, 42, 3780);
    Put32(b, 46, static_cast<uint32_t>(paletteEntries));
    return b;
}

// libjpeg reports fatal errors through error_exit, which must not return: it jumps back here.
struct TJpegError {
    // Must stay the first member: JpegErrorExit casts the pointer to it back to the whole
    // TJpegError.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char text[JMSG_LENGTH_MAX];
};

extern "C" void JpegErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<TJpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->text);
    std::longjmp(err->jump, 1);
}

// Plain C-style compression between setjmp and longjmp: nothing here has a destructor.
bool CompressJpeg(FILE* out, const unsigned char* rows, int width, int height, int quality, bool greyscale,
                  char* errorText) {
    jpeg_compress_struct cinfo;
    TJpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegErrorExit;
    err.text[0] = 0;
    // Gives 0 when the jump point is set and 1 when JpegErrorExit jumps back, with the message
    // already in err.text. It has to be set before the first libjpeg call that can fail.
    if (setjmp(err.jump) != 0) {
        jpeg_destroy_compress(&cinfo);
        std::snprintf(errorText, JMSG_LENGTH_MAX, "%s", err.text);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Needs in_color_space and resets the other settings, so the colour space and quality have to
    // follow it.
    jpeg_set_defaults(&cinfo);
    // Only the stored file turns grey; libjpeg converts it, and the input rows stay RGB.
    if (greyscale) jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg takes a non-const row but only reads it. jpeg_write_scanlines advances
        // next_scanline, which ends the loop.
        JSAMPROW row = const_cast<JSAMPROW>(rows + static_cast<std::size_t>(cinfo.next_scanline) * width * 3);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

}  // namespace

// Integer arithmetic with weights that add up to 1000; the 500 rounds. White gives 255500 / 1000 =
// 255, so the result fits a byte, and pure red gives 76745 / 1000 = 76.
uint8_t GreyOf(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<uint8_t>((299u * r + 587u * g + 114u * b + 500u) / 1000u);
}

// An index outside the palette gives black. Index 123 splits into 3, 2 and 3, so the colour is
// 153, 102, 153. Index 217 is the second grey: (255 + 19) / 39 = 7, where the 19 rounds.
uint32_t Palette8Colour(int32_t index) {
    if (index < 0 || index > 255) return 0;
    if (index < 216) {
        const uint32_t r = static_cast<uint32_t>(index / 36) * 51, g = static_cast<uint32_t>(index / 6 % 6) * 51,
                       b = static_cast<uint32_t>(index % 6) * 51;
        return (r << 16) | (g << 8) | b;
    }
    const uint32_t v = (static_cast<uint32_t>(index - 216) * 255 + 19) / 39;
    return (v << 16) | (v << 8) | v;
}

// Compares the nearest cube colour with the grey nearest the average, by squared distance. For 60,
// 60, 60 the cube offers 51 (distance 243) and the greys 59 (distance 3), so the result is 225. A
// tie goes to the cube: 100, 100, 100 is 12 away from both 102 and 98 and gives 86.
int32_t Palette8Index(uint8_t r, uint8_t g, uint8_t b) {
    const int ri = (r + 25) / 51, gi = (g + 25) / 51, bi = (b + 25) / 51;
    const int cr = ri * 51, cg = gi * 51, cb = bi * 51;
    const int cubeDist = (r - cr) * (r - cr) + (g - cg) * (g - cg) + (b - cb) * (b - cb);
    const int grey = (r + g + b + 1) / 3;
    const int gix = (grey * 39 + 127) / 255;
    const int gv = static_cast<int>(Palette8Colour(216 + gix) & 0xFF);
    const int greyDist = (r - gv) * (r - gv) + (g - gv) * (g - gv) + (b - gv) * (b - gv);
    return greyDist < cubeDist ? 216 + gix : ri * 36 + gi * 6 + bi;
}

void WriteJpeg(cairo_surface_t* surface, const std::string& file, int32_t quality, bool greyscale) {
    const TPixels p = PixelsOf(surface, file);
    // Three bytes per pixel without row padding, the layout CompressJpeg steps through.
    std::vector<unsigned char> rows(static_cast<std::size_t>(p.width) * p.height * 3);
    unsigned char* o = rows.data();
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const uint32_t v = PixelAt(p, x, y);
            *o++ = static_cast<unsigned char>(v >> 16);
            *o++ = static_cast<unsigned char>(v >> 8);
            *o++ = static_cast<unsigned char>(v);
        }
    FILE* f = std::fopen(file.c_str(), "wb");
    if (f == nullptr) throw std::runtime_error("Cannot write " + file + ": " + std::strerror(errno));
    char text[JMSG_LENGTH_MAX] = {0};
    const int q = quality < 1 ? 1 : quality > 100 ? 100 : quality;
    const bool ok = CompressJpeg(f, rows.data(), p.width, p.height, q, greyscale, text);
    // The file is closed on failure too, before it is removed.
    const bool closed = std::fclose(f) == 0;
    if (!ok || !closed) {
        std::error_code ec;
        std::filesystem::remove(file, ec);
        throw std::runtime_error("Cannot write " + file + (ok ? std::string() : std::string(": ") + text));
    }
}

void WriteBitmap24(cairo_surface_t* surface, const std::string& file, bool greyscale) {
    const TPixels p = PixelsOf(surface, file);
    // BMP rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and become 16, while 4
    // pixels stay at 12.
    const std::size_t rowBytes = (static_cast<std::size_t>(p.width) * 3 + 3) & ~std::size_t(3);
    std::vector<unsigned char> b = BitmapHeaders(p.width, p.height, 24, 0, rowBytes);
    const std::size_t offset = 14 + 40;
    for (int y = 0; y < p.height; ++y) {
        unsigned char* o = b.data() + offset + static_cast<std::size_t>(p.height - 1 - y) * rowBytes;
        for (int x = 0; x < p.width; ++x) {
            const uint32_t v = PixelAt(p, x, y);
            uint8_t r = static_cast<uint8_t>(v >> 16), g = static_cast<uint8_t>(v >> 8), bl = static_cast<uint8_t>(v);
            if (greyscale) r = g = bl = GreyOf(r, g, bl);
            *o++ = bl;
            *o++ = g;
            *o++ = r;
        }
    }
    WriteWholeFile(file, b);
}

void WriteBitmap8(cairo_surface_t* surface, const std::string& file) {
    const TPixels p = PixelsOf(surface, file);
    const std::size_t rowBytes = (static_cast<std::size_t>(p.width) + 3) & ~std::size_t(3);
    std::vector<unsigned char> b = BitmapHeaders(p.width, p.height, 8, 256, rowBytes);
    // Written lowest byte first, 0x00RRGGBB becomes blue, green, red, 0, the order of a BMP
    // palette entry.
    for (int i = 0; i < 256; ++i) Put32(b, 54 + static_cast<std::size_t>(i) * 4, Palette8Colour(i));
    const std::size_t offset = 14 + 40 + 1024;
    // The mask below clears the top byte, so no pixel equals this start value and the first one is
    // looked up.
    uint32_t lastPixel = 0xFFFFFFFFu;
    unsigned char lastIndex = 0;
    for (int y = 0; y < p.height; ++y) {
        unsigned char* o = b.data() + offset + static_cast<std::size_t>(p.height - 1 - y) * rowBytes;
        for (int x = 0; x < p.width; ++x) {
            const uint32_t v = PixelAt(p, x, y) & 0xFFFFFFu;
            if (v != lastPixel) {  // pictures are mostly runs of one colour
                lastPixel = v;
                lastIndex = static_cast<unsigned char>(Palette8Index(static_cast<uint8_t>(v >> 16),
                                                                     static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)));
            }
            *o++ = lastIndex;
        }
    }
    WriteWholeFile(file, b);
}

}  // namespace trv
