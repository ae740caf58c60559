// A colour as the skin names it, kept in the 0x00BBGGRR order of the original colour references.
#pragma once

#include <cstdint>

namespace tessaro
{

class colour
{
  public:
    constexpr colour() = default;
    constexpr explicit colour(uint32_t bgr) : ref_(bgr & 0xFFFFFFu) {}

    // The stored value, 0x00BBGGRR.
    constexpr uint32_t ref() const { return ref_; }
    constexpr uint8_t red() const { return ref_ & 0xFF; }
    constexpr uint8_t green() const { return (ref_ >> 8) & 0xFF; }
    constexpr uint8_t blue() const { return (ref_ >> 16) & 0xFF; }

    friend constexpr bool operator==(const colour&, const colour&) = default;

  private:
    uint32_t ref_ = 0;
};

// Takes 0xRRGGBB and exchanges the red and blue bytes.
colour make_colour(uint32_t rgb);

} // namespace tessaro
