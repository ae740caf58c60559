// Checks a skin folder against the image table through the skin loader.
#pragma once

#include <string>
#include <vector>

namespace tessaro
{

// One line for each file that is missing or not of the table's size; empty when the skin is
// complete. Variants count only where the table lists them.
std::vector<std::string> check_skin(const std::wstring& data_folder, const std::wstring& style_name);

} // namespace tessaro
