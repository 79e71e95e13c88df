// Image files from a cairo image surface (RGB24 or ARGB32; alpha is ignored), shared by the
// picture engine and the top view. Every writer throws std::runtime_error naming the file when it
// cannot write it, and leaves no partial file behind.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>

namespace trv {

// Baseline JPEG of the given quality (1 to 100); greyscale writes one grey channel.
void WriteJpeg(cairo_surface_t* surface, const std::string& file, int32_t quality, bool greyscale);
// 24-bit BMP, bottom-up; greyscale writes every pixel as its grey value.
void WriteBitmap24(cairo_surface_t* surface, const std::string& file, bool greyscale);
// 8-bit BMP with the fixed palette below; each pixel takes the nearest palette colour.
void WriteBitmap8(cairo_surface_t* surface, const std::string& file);

// The fixed palette: indices 0 to 215 the 6 x 6 x 6 colour cube (levels 0, 51, ..., 255; index
// 36 r + 6 g + b), 216 to 255 forty greys from black to white.
uint32_t Palette8Colour(int32_t index);  // 0x00RRGGBB
int32_t Palette8Index(uint8_t r, uint8_t g, uint8_t b);

// The grey value the writers use: 0.299 R + 0.587 G + 0.114 B, rounded.
uint8_t GreyOf(uint8_t r, uint8_t g, uint8_t b);

}  // namespace trv
