/*
 * Sets listing order: containers come first, then names compared character by character after
 * towlower, so "b" sorts after "A".
 */
#include "platform/fileinfo.h"

#include <algorithm>
#include <cwctype>

namespace tessaro
{

bool fileinfo_less(const fileinfo& a, const fileinfo& b)
{
    const bool ca = a.is_container();
    const bool cb = b.is_container();
    // When exactly one side is a container, that side comes first.
    if (ca != cb)
        return ca;
    return std::lexicographical_compare(
        a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
        [](wchar_t x, wchar_t y) { return std::towlower(wint_t(x)) < std::towlower(wint_t(y)); });
}

} // namespace tessaro
