// Writes the default skin's files and the review sheet.
#pragma once

#include <string>

namespace tessaro
{

class bitmap;
class canvas;

// Draws every file of the default skin into data folder + "/GUI/Default"; the number of files
// written, or -1 when one could not be written.
int write_default_skin(const std::wstring& data_folder);

// The images of sets first to last (-1: also the palette and backgrounds) in all their states,
// enlarged by scale, on one sheet.
bool write_contact_sheet(const std::wstring& file_name, int scale, int first, int last);

// A copy of the canvas's pixels.
bitmap snapshot(const canvas& c, bool has_alpha);

} // namespace tessaro
