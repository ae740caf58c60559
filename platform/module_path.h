// Where the code of this program lies on disk: the executable, or the plug-in library that holds
// a given address when the program runs inside a host.
#pragma once

#include <string>

namespace tessaro
{

// Path of the loaded file (executable or shared library) that contains the address; empty when
// the address belongs to no loaded file.
std::wstring module_path_of(const void* address);

} // namespace tessaro
