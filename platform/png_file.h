// Writes a bitmap as a PNG file that is the same, byte for byte, every time: 8 bits per sample, RGB
// for opaque bitmaps and RGBA for those with alpha, no time or text chunks, fixed compression.
#pragma once

#include <string>

namespace tessaro
{

class bitmap;

// The file is written under a temporary name in the same folder and renamed when complete, so a
// failed write leaves an existing file as it was. False on any failure.
bool write_png_file(const std::wstring& file_name, const bitmap& image);

} // namespace tessaro
