// Reads the image files our writers make back into pixels: BMP (24 and 8 bits) and JPEG.
#pragma once

#include <jpeglib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace trv::test {

// Decodes picture files into one common form, so that tests can compare single pixels whatever the
// format. ReadBmp parses the header and rows by hand, while ReadJpeg leaves the decoding to
// libjpeg; both fill a TImage with rows from the top down. A file that cannot be opened, or a BMP
// that is too short, gives an image whose ok() is false, so callers check that before they ask for
// pixels.
struct TImage {
    int width = 0;
    int height = 0;
    int components = 0;      // 3 (RGB) or 1 (grey)
    int bits = 0;            // BMP: bits per pixel
    int paletteEntries = 0;  // BMP: colours used
    std::size_t fileSize = 0;
    std::vector<uint8_t> pixels;  // top-down rows, components bytes per pixel
    std::vector<uint32_t> palette;  // BMP8: 0x00RRGGBB

    bool ok() const { return width > 0 && height > 0; }
    // RGB of a pixel (grey repeated).
    void At(int x, int y, int& r, int& g, int& b) const {
        // The position is not checked, so x and y must lie within width and height.
        const uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * components];
        r = p[0];
        g = components == 3 ? p[1] : p[0];
        b = components == 3 ? p[2] : p[0];
    }
    // Packs red into the high byte, the same layout as the palette entries: pure red gives
    // 0xFF0000.
    uint32_t Rgb(int x, int y) const {
        int r, g, b;
        At(x, y, r, g, b);
        return (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
    }
};

inline std::string ReadBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline TImage ReadBmp(const std::string& file) {
    TImage img;
    const std::string b = ReadBytes(file);
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return img;
    // Little-endian reads. The cast to uint8_t comes first because char may be signed, and a byte
    // such as 0xFF would otherwise spread ones over the upper bits.
    auto u16 = [&](std::size_t at) { return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8; };
    auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    img.fileSize = b.size();
    const uint32_t offset = u32(10);
    img.width = int(u32(18));
    img.height = int(u32(22));
    img.bits = int(u16(28));
    img.paletteEntries = int(u32(46));
    img.components = 3;
    // BMP rows are padded to a multiple of four bytes: 3 pixels of 24 bits take 9 bytes and occupy
    // 12.
    const std::size_t row = (std::size_t(img.width) * img.bits / 8 + 3) & ~std::size_t(3);
    if (b.size() < offset + row * img.height) return TImage{};
    // Entries are stored as blue, green, red and a fourth byte, so the little-endian value is
    // already 0x00RRGGBB once the mask clears the top.
    for (int i = 0; i < img.paletteEntries; ++i) img.palette.push_back(u32(54 + std::size_t(i) * 4) & 0xFFFFFF);
    img.pixels.resize(std::size_t(img.width) * img.height * 3);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            // The file's first row is the bottom one, hence the flipped index.
            const std::size_t src = offset + std::size_t(img.height - 1 - y) * row;
            uint8_t* o = &img.pixels[(std::size_t(y) * img.width + x) * 3];
            if (img.bits == 24) {
                // Stored as blue, green, red, and swapped here to RGB.
                o[0] = uint8_t(b[src + x * 3 + 2]);
                o[1] = uint8_t(b[src + x * 3 + 1]);
                o[2] = uint8_t(b[src + x * 3]);
            } else {
                // The byte is an index into the palette; at() throws when there is no such entry.
                const uint32_t c = img.palette.at(uint8_t(b[src + x]));
                o[0] = uint8_t(c >> 16), o[1] = uint8_t(c >> 8), o[2] = uint8_t(c);
            }
        }
    return img;
}

inline TImage ReadJpeg(const std::string& file) {
    TImage img;
    FILE* f = std::fopen(file.c_str(), "rb");
    if (f == nullptr) return img;
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    // The error manager has to be in place before jpeg_create_decompress, which already reports
    // through it.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    img.width = int(cinfo.output_width);
    img.height = int(cinfo.output_height);
    img.components = cinfo.output_components;
    img.pixels.resize(std::size_t(img.width) * img.height * img.components);
    // The library advances output_scanline itself, and all rows must be read before
    // jpeg_finish_decompress.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = &img.pixels[std::size_t(cinfo.output_scanline) * img.width * img.components];
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(f);
    img.fileSize = ReadBytes(file).size();
    return img;
}

}  // namespace trv::test
