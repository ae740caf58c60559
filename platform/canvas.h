// The drawing surface of a window: a back buffer of the client size that every widget paints into,
// copied to the screen one changed rectangle at a time. It also works without a window, for
// off-screen drawing in tests and tools.
#pragma once

#include "platform/colour.h"
#include "platform/geometry.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tessaro
{

class bitmap;
class font;
class path;

// Insets of nine-piece drawing, in this order.
struct insets {
    int32_t left = 0;
    int32_t right = 0;
    int32_t top = 0;
    int32_t bottom = 0;
};

// Alignment codes of canvas::draw_text.
enum text_alignment : int {
    text_top_left = 0,
    text_top_centre = 1,
    text_top_right = 2,
    text_middle_left = 3,
    text_middle_centre = 4,
    text_middle_right = 5,
    text_bottom_left = 6,
    text_bottom_centre = 7,
    text_bottom_right = 8,
    text_wrapped = 9,
};

class canvas
{
  public:
    // A back buffer of that size, cleared to opaque black; a zero width or height gives none, and
    // then every operation draws nothing. native_window names the window blit_to_window copies to
    // (0: off-screen).
    explicit canvas(size extent, uintptr_t native_window = 0);
    ~canvas();
    canvas(const canvas&) = delete;
    canvas& operator=(const canvas&) = delete;

    int32_t width() const;
    int32_t height() const;
    bool has_back_buffer() const;
    // The back buffer: rows top-down, 4 bytes per pixel (blue, green, red, alpha, premultiplied).
    const uint8_t* pixels() const;
    int32_t stride() const;
    std::size_t byte_count() const;

    // Logical coordinates are device coordinates less the origin.
    void set_origin(point origin);
    point origin() const;
    // The clip rect is given in device coordinates.
    void set_clip(const rect& clip);
    void clear_clip();
    // The clip rect, or all zero without one.
    rect get_clip() const;

    // Copies the rect of the back buffer to the same place of the window.
    void blit_to_window(const rect& area);

    void frame_rect(colour c, const rect& area);
    void fill_rect(const rect& area, colour c, int opacity);
    void fill_pattern(const rect& area, const bitmap& image);
    void draw_bitmap(point at, const bitmap& image, int opacity);
    void draw_bitmap_stretched(const rect& area, const bitmap& image, int opacity);
    void draw_bitmap_part(const rect& source, point at, const bitmap& image, int opacity);
    void draw_bitmap_part_stretched(const rect& source, const rect& area, const bitmap& image, int opacity);
    void draw_bitmap_sliced(const insets& cuts, const rect& area, const bitmap& image, int opacity);

    // Anti-aliased outlines, blended source-over; a sub-path inside another cuts a hole (even-odd).
    void fill_path(const path& outline, colour c, int opacity);
    void stroke_path(const path& outline, double line_width, colour c, int opacity);
    // Makes the rect fully transparent, for images drawn over what lies behind them.
    void erase(const rect& area);

    void draw_text(colour c, const std::wstring& text, const rect& area, const font& f, int alignment);
    // The height the text needs when wrapped at words to the width.
    int32_t measure_text_height(const font& f, const std::wstring& text, int32_t width);
    // Width and height of the text on one line.
    size text_extent(const font& f, const std::wstring& text);

    // The drawing calls made so far (whether they changed a pixel or not): two counts that are
    // equal tell a caller that nothing drew between them.
    uint64_t drawing_calls() const;

  private:
    struct canvas_imp;
    std::unique_ptr<canvas_imp> imp_;
};

} // namespace tessaro
