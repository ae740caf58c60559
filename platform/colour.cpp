/*
 * Converts 0xRRGGBB to colour's 0x00BBGGRR order: 0x112233 becomes 0x332211.
 */
#include "platform/colour.h"

namespace tessaro
{

colour make_colour(uint32_t rgb)
{
    return colour(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
}

} // namespace tessaro
