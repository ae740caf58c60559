/*
 * Draws into an ARGB32 back buffer held in pixel memory through cairo and pango, and copies parts
 * of it to an X11 window. A private canvas_imp holds the state every call shares: the surface, its
 * cairo context, the logical origin and the device-space clip. Operations that go through cairo
 * bracket their work with begin and end, which reset to device space, apply the clip and translate
 * to the origin. Solid fills, unscaled images and cached text masks skip cairo and write the
 * pixels through pixel_blend, flushing first and marking the changed box dirty afterwards. Without
 * a back buffer every drawing call returns early, but text can still be measured.
 */
#include "platform/canvas.h"

#include "platform/bitmap.h"
#include "platform/font.h"
#include "platform/path.h"
#include "platform/pixel_blend.h"
#include "platform/pixel_memory.h"
#include "platform/utf.h"
#include "platform/x11_display.h"

#include <cairo-xlib.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#if defined(__SANITIZE_ADDRESS__)
// Fontconfig keeps its pattern caches until the process ends and frees them never; the leak checker
// of sanitizer builds is told so here, where every text layout begins.
extern "C" const char* __lsan_default_suppressions()
{
    // One suppression rule per line; the rule matches leaks whose stack passes through the
    // fontconfig library.
    return "leak:libfontconfig.so\n";
}
#endif

namespace tessaro
{

namespace
{

constexpr double screen_dpi = 96.0;

void set_source_colour(cairo_t* cr, colour c, double alpha = 1.0)
{
    // Colour channels are 0 to 255 and cairo wants 0.0 to 1.0; the alpha argument carries the
    // opacity of a call, with 1.0 giving an opaque source.
    cairo_set_source_rgba(cr, c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0, alpha);
}

// A cairo view of a bitmap's pixels; the bitmap's layout is that of an ARGB32 image surface.
cairo_surface_t* surface_of(const bitmap& image)
{
    // The const_cast is needed because cairo takes a non-const pointer, and every caller here uses
    // the result only as a source pattern. image.bits() also decodes a deferred bitmap first, so
    // the surface sees real pixels.
    return cairo_image_surface_create_for_data(const_cast<uint8_t*>(image.bits()), CAIRO_FORMAT_ARGB32,
                                               image.width(), image.height(), image.stride());
}

// Fonts are described to pango at their pixel size, so the result does not depend on the screen.
PangoFontDescription* describe(const font& f)
{
    // The caller owns the returned description and frees it with pango_font_description_free, as
    // make_layout does.
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, font_family(f).c_str());
    // Only the magnitude of the height is used, so a negative height gives the same size;
    // PANGO_SCALE turns pixels into pango units.
    pango_font_description_set_absolute_size(description, std::abs(f.height()) * double(PANGO_SCALE));
    pango_font_description_set_weight(description, f.bold() ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(description, f.italic() ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    return description;
}

// A pango context for a cairo context and one antialiasing choice, made once: making one per
// text costs more than shaping the text.
PangoContext* make_text_context(cairo_t* cr, bool cleartype)
{
    PangoContext* context = pango_cairo_create_context(cr);
    pango_cairo_context_set_resolution(context, screen_dpi);
    cairo_font_options_t* options = cairo_font_options_create();
    // With cleartype on, glyphs get greyscale antialiasing rather than the backend default.
    cairo_font_options_set_antialias(options, cleartype ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_DEFAULT);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    return context;
}

PangoLayout* make_layout(PangoContext* context, const font& f, const std::wstring& text)
{
    // The layout copies the font description and takes its own reference to the attribute list,
    // which is why both are released right after being set.
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* description = describe(f);
    pango_layout_set_font_description(layout, description);
    pango_font_description_free(description);
    if (f.underline()) {
        PangoAttrList* attributes = pango_attr_list_new();
        pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        pango_layout_set_attributes(layout, attributes);
        pango_attr_list_unref(attributes);
    }
    // Pango works in UTF-8, so the wide text is converted and passed with its byte length.
    const std::string utf8 = to_utf8(text);
    pango_layout_set_text(layout, utf8.c_str(), int(utf8.size()));
    return layout;
}

// The smallest rect of an A8 mask that holds all its coverage; empty for a blank mask.
rect ink_of(cairo_surface_t* mask)
{
    // A8 surfaces have one coverage byte per pixel, and rows may be padded, so rows are stepped by
    // the stride rather than by the width.
    const uint8_t* data = cairo_image_surface_get_data(mask);
    const int stride = cairo_image_surface_get_stride(mask);
    const int width = cairo_image_surface_get_width(mask), height = cairo_image_surface_get_height(mask);
    // Start values that any real pixel beats. When no row holds coverage, right stays -1, and that
    // is the test for the empty result.
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = data + std::ptrdiff_t(y) * stride;
        int first = 0;
        while (first < width && row[first] == 0)
            ++first;
        if (first == width)
            continue;
        int last = width - 1;
        // This loop cannot run off the row's start: the scan above found a non-zero byte at column
        // first.
        while (row[last] == 0)
            --last;
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, y);
        bottom = y;
    }
    // Example: coverage only in columns 1 to 3 of rows 2 to 4 gives rect(3, 3, 1, 2), since rect
    // takes width and height before x and y.
    return right < 0 ? rect() : rect(right - left + 1, bottom - top + 1, left, top);
}

void trace(cairo_t* cr, const path& outline)
{
    // Drops any path left over on the context, so only this outline gets filled or stroked.
    cairo_new_path(cr);
    for (const path::element& e : outline.elements()) {
        const double* v = e.values;
        switch (e.kind) {
        case path::step::move:
            cairo_move_to(cr, v[0], v[1]);
            break;
        case path::step::line:
            cairo_line_to(cr, v[0], v[1]);
            break;
        case path::step::curve:
            cairo_curve_to(cr, v[0], v[1], v[2], v[3], v[4], v[5]);
            break;
        case path::step::arc:
            cairo_arc(cr, v[0], v[1], v[2], v[3], v[4]);
            break;
        case path::step::close:
            cairo_close_path(cr);
            break;
        }
    }
}

} // namespace

// Everything a canvas owns. The destructor frees it in dependency order: text objects first, then
// the cairo contexts before their surfaces, and the pixel memory only once the surface that draws
// into it is gone.
struct canvas::canvas_imp {
    cairo_surface_t* surface = nullptr;
    // The back buffer's pixels, which the surface draws into.
    void* pixels_memory = nullptr;
    std::size_t pixels_bytes = 0;
    cairo_t* cr = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    point origin;
    bool clipped = false;
    rect clip;
    // Zero means no window, and blit_to_window then does nothing.
    uintptr_t native_window = 0;
    // Counts every drawing request, even one that returns early and draws nothing.
    uint64_t drawing_calls = 0;
    // Created lazily by the first blit, at the size of the back buffer.
    cairo_surface_t* window_surface = nullptr;
    // Text is measured even without a back buffer.
    cairo_surface_t* measure_surface = nullptr;
    cairo_t* measure_cr = nullptr;
    // The text contexts of text_cr, without and with cleartype.
    cairo_t* text_cr = nullptr;
    // Index 0 is the context without cleartype and index 1 the one with it. Both belong to
    // text_cr, and layout_for replaces them when a different cairo context is used.
    PangoContext* text_contexts[2] = {nullptr, nullptr};
    // Laid-out texts of draw_text by font description, box, alignment and text, with their size
    // and coverage masks once drawn: a page repaints the same labels again and again, and shaping
    // and rendering glyphs cost far more than blending a mask.
    struct drawn_text {
        PangoLayout* layout = nullptr;
        cairo_surface_t* mask = nullptr;
        int width = 0;
        int height = 0;
        // The part of the mask that holds coverage, in the box's coordinates: the rest is skipped.
        rect ink;
    };
    // A key looked up by a view of the caller's text: finding a text builds nothing.
    struct text_key_view {
        uint32_t font = 0;
        int32_t width = 0;
        int32_t height = 0;
        int alignment = 0;
        std::wstring_view text;
    };
    struct text_key {
        uint32_t font = 0;
        int32_t width = 0;
        int32_t height = 0;
        int alignment = 0;
        std::wstring text;
        operator text_key_view() const { return {font, width, height, alignment, text}; }
    };
    struct text_key_hash {
        using is_transparent = void;
        // Mixes two 64-bit words into the text's hash, one holding font and alignment and one
        // holding width and height, each by xor then multiply, so keys that differ only in box or
        // alignment get different hashes.
        std::size_t operator()(const text_key_view& k) const
        {
            std::size_t h = std::hash<std::wstring_view>()(k.text);
            for (const uint64_t v : {uint64_t(k.font) << 32 | uint32_t(k.alignment),
                                     uint64_t(uint32_t(k.width)) << 32 | uint32_t(k.height)})
                h = (h ^ v) * 0x9E3779B97F4A7C15ull;
            return h;
        }
        std::size_t operator()(const text_key& k) const { return (*this)(text_key_view(k)); }
    };
    // Together with text_key_hash, is_transparent lets drawn_texts.find take a text_key_view; the
    // conversion operator on text_key lets the template compare any mix of the two key types.
    struct text_key_equal {
        using is_transparent = void;
        static bool same(const text_key_view& a, const text_key_view& b)
        {
            return a.font == b.font && a.width == b.width && a.height == b.height &&
                   a.alignment == b.alignment && a.text == b.text;
        }
        template <typename A, typename B> bool operator()(const A& a, const B& b) const
        {
            return same(a, b);
        }
    };
    std::unordered_map<text_key, drawn_text, text_key_hash, text_key_equal> drawn_texts;
    // The bytes held by the masks of drawn_texts, counted from stride times height; it is kept
    // under max_mask_bytes.
    std::size_t mask_bytes = 0;
    static constexpr std::size_t max_drawn_texts = 2048;
    static constexpr std::size_t max_mask_bytes = std::size_t(16) << 20;
    // Boxes bigger than this many pixels (131072, for example 512 by 256) get no cached mask and
    // are drawn straight through cairo.
    static constexpr int64_t max_mask_pixels = int64_t(1) << 17;

    ~canvas_imp()
    {
        drop_text_contexts();
        if (window_surface)
            cairo_surface_destroy(window_surface);
        if (cr)
            cairo_destroy(cr);
        if (surface)
            cairo_surface_destroy(surface);
        release_pixels(pixels_memory, pixels_bytes);
        if (measure_cr)
            cairo_destroy(measure_cr);
        if (measure_surface)
            cairo_surface_destroy(measure_surface);
    }

    void drop_drawn_texts()
    {
        for (auto& entry : drawn_texts) {
            // Each entry owns its layout, and maybe a mask. Clearing the map without this would
            // leak both.
            g_object_unref(entry.second.layout);
            if (entry.second.mask)
                cairo_surface_destroy(entry.second.mask);
        }
        drawn_texts.clear();
        mask_bytes = 0;
    }

    // Frees only the masks. Layouts and sizes stay cached, and a mask is rendered again the next
    // time its text is drawn.
    void drop_masks()
    {
        for (auto& entry : drawn_texts) {
            if (entry.second.mask)
                cairo_surface_destroy(entry.second.mask);
            entry.second.mask = nullptr;
        }
        mask_bytes = 0;
    }

    // The back buffer's pixels inside a rect of logical coordinates, the clip and the buffer.
    rect device_box(const rect& area) const
    {
        // The sums are done in 64 bits, so a large origin cannot overflow. The clip is already in
        // device space and is not moved by the origin. Example: area (50 by 20 at 10,10), origin
        // (5,0), clip (40 by 100 at 0,0) and a 100-pixel-wide buffer give left 15, right min(65,
        // 100, 40) = 40 and top 10, so the box is 25 by 20 at (15,10).
        const int64_t left = std::max<int64_t>({int64_t{area.x} + origin.x, 0, clipped ? clip.x : 0});
        const int64_t top = std::max<int64_t>({int64_t{area.y} + origin.y, 0, clipped ? clip.y : 0});
        int64_t right = std::min<int64_t>(area.right() + origin.x, width);
        int64_t bottom = std::min<int64_t>(area.bottom() + origin.y, height);
        if (clipped) {
            right = std::min(right, clip.right());
            bottom = std::min(bottom, clip.bottom());
        }
        if (right <= left || bottom <= top)
            return rect();
        return rect(int32_t(right - left), int32_t(bottom - top), int32_t(left), int32_t(top));
    }

    // Direct access to the back buffer between cairo's drawing operations.
    pixel_blend::plane pixels()
    {
        // Cairo may hold drawing that is not yet in memory; the flush makes direct reads and
        // writes see it.
        cairo_surface_flush(surface);
        return {cairo_image_surface_get_data(surface), cairo_image_surface_get_stride(surface)};
    }

    void touched(const rect& box)
    {
        // Tells cairo that the pixels in the box changed behind its back. Every direct write
        // through pixels() is followed by this call before cairo draws again.
        cairo_surface_mark_dirty_rectangle(surface, box.x, box.y, box.width, box.height);
    }

    void drop_text_contexts()
    {
        drop_drawn_texts();
        for (PangoContext*& context : text_contexts) {
            if (context)
                g_object_unref(context);
            context = nullptr;
        }
        // After this, the next layout_for call on any context makes new text contexts.
        text_cr = nullptr;
    }

    // A layout of the text in the font for drawing or measuring on that cairo context.
    PangoLayout* layout_for(cairo_t* on, const font& f, const std::wstring& text)
    {
        // Layouts made by a pango context stay tied to the cairo context it was made for.
        // Switching contexts therefore discards every cached layout and mask.
        if (on != text_cr) {
            drop_text_contexts();
            text_cr = on;
        }
        PangoContext*& context = text_contexts[f.cleartype() ? 1 : 0];
        if (!context)
            context = make_text_context(on, f.cleartype());
        else
            pango_cairo_update_context(on, context);
        return make_layout(context, f, text);
    }

    cairo_t* measuring_context()
    {
        if (cr)
            return cr;
        if (!measure_cr) {
            // Measuring needs a cairo context but draws nothing, so a 1 by 1 surface is enough.
            measure_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
            measure_cr = cairo_create(measure_surface);
        }
        return measure_cr;
    }

    // Every drawing operation starts from device space with the clip applied, then moves to the
    // logical coordinates of the origin.
    bool begin()
    {
        // False without a back buffer. A caller that gets true must call end once to undo the
        // cairo_save.
        if (!cr)
            return false;
        cairo_save(cr);
        // Any earlier transform or clip on cr is dropped, so each operation depends only on origin
        // and clip as they are now.
        cairo_identity_matrix(cr);
        cairo_reset_clip(cr);
        if (clipped) {
            cairo_rectangle(cr, clip.x, clip.y, clip.width, clip.height);
            cairo_clip(cr);
        }
        cairo_translate(cr, origin.x, origin.y);
        return true;
    }

    void end() { cairo_restore(cr); }

    // Part of a bitmap into a destination rect: copied when the image is opaque at full opacity,
    // else blended source-over with the constant opacity on top of the image's own alpha.
    void draw_image(const rect& source, const rect& target, const bitmap& image, int opacity)
    {
        ++drawing_calls;
        // Opacity is treated as 0 to 255: zero or less draws nothing, and values above 255 are
        // clamped further down.
        if (image.empty() || source.is_empty() || target.is_empty() || opacity <= 0 || !cr)
            return;
        if (source.width == target.width && source.height == target.height && source.x >= 0 &&
            source.y >= 0 && source.right() <= image.width() && source.bottom() <= image.height()) {
            // Unscaled and inside the picture: blended here, without cairo's set-up per call.
            const rect box = device_box(target);
            if (box.is_empty())
                return;
            // The source origin moves by as much as device_box cut off the target's top-left.
            // Example: target.x = -5 with origin 0 gives box.x = 0, so the copy starts 5 columns
            // into the source.
            const point from(int32_t(source.x + (box.x - (int64_t{target.x} + origin.x))),
                             int32_t(source.y + (box.y - (int64_t{target.y} + origin.y))));
            const pixel_blend::const_plane picture{image.bits(), int32_t(image.stride())};
            // The plain copy is used only when opaque() proves every pixel opaque and opacity is
            // full; anything else is blended over the existing pixels.
            if (!image.opaque() || opacity < 255)
                pixel_blend::over(pixels(), box, picture, from, uint8_t(std::min(opacity, 255)));
            else
                pixel_blend::copy(pixels(), box, picture, from);
            touched(box);
            return;
        }
        // Scaled draws, and sources that reach past the image, go through cairo instead.
        if (!begin())
            return;
        cairo_surface_t* picture = surface_of(image);
        cairo_rectangle(cr, target.x, target.y, target.width, target.height);
        cairo_clip(cr);
        cairo_translate(cr, target.x, target.y);
        // The scale maps the source rect onto the target, for example a 10-pixel-wide source into
        // a 40-pixel-wide target scales x by 4.
        cairo_scale(cr, double(target.width) / source.width, double(target.height) / source.height);
        cairo_set_source_surface(cr, picture, -source.x, -source.y);
        // Nearest filtering repeats source pixels when stretching instead of smoothing between
        // them.
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        // This path decides by has_alpha, not by opaque(), so an image with an alpha channel is
        // always blended here.
        if (image.has_alpha() || opacity < 255) {
            cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
            cairo_paint_with_alpha(cr, std::min(opacity, 255) / 255.0);
        } else {
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_paint(cr);
        }
        cairo_surface_destroy(picture);
        end();
    }
};

canvas::canvas(size extent, uintptr_t native_window) : imp_(std::make_unique<canvas_imp>())
{
    imp_->native_window = native_window;
    if (extent.width <= 0 || extent.height <= 0)
        return;
    // Cairo picks the row stride for the width, and it may pad rows; zero or less means the width
    // is unusable, and the canvas is left without a back buffer.
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, extent.width);
    if (stride <= 0)
        return;
    const std::size_t bytes = std::size_t(stride) * std::size_t(extent.height);
    void* memory = allocate_pixels(bytes);
    if (!memory)
        return;
    cairo_surface_t* surface = cairo_image_surface_create_for_data(static_cast<unsigned char*>(memory),
                                                                   CAIRO_FORMAT_ARGB32, extent.width,
                                                                   extent.height, stride);
    // If the surface cannot be made, both the surface and its memory are freed, which leaves the
    // canvas without a back buffer.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        release_pixels(memory, bytes);
        return;
    }
    imp_->surface = surface;
    imp_->pixels_memory = memory;
    imp_->pixels_bytes = bytes;
    imp_->cr = cairo_create(surface);
    imp_->width = extent.width;
    imp_->height = extent.height;
    // The back buffer starts opaque black, not transparent.
    cairo_set_source_rgb(imp_->cr, 0, 0, 0);
    cairo_paint(imp_->cr);
    // The flush puts the paint into memory before anyone reads pixels() directly.
    cairo_surface_flush(surface);
}

canvas::~canvas() = default;

int32_t canvas::width() const
{
    return imp_->width;
}

int32_t canvas::height() const
{
    return imp_->height;
}

bool canvas::has_back_buffer() const
{
    return imp_->surface != nullptr;
}

const uint8_t* canvas::pixels() const
{
    if (!imp_->surface)
        return nullptr;
    // Flushing first means the caller sees everything cairo has drawn so far.
    cairo_surface_flush(imp_->surface);
    return cairo_image_surface_get_data(imp_->surface);
}

int32_t canvas::stride() const
{
    return imp_->surface ? cairo_image_surface_get_stride(imp_->surface) : 0;
}

std::size_t canvas::byte_count() const
{
    return std::size_t(stride()) * std::size_t(imp_->height);
}

uint64_t canvas::drawing_calls() const
{
    return imp_->drawing_calls;
}

void canvas::set_origin(point origin)
{
    imp_->origin = origin;
}

point canvas::origin() const
{
    return imp_->origin;
}

void canvas::set_clip(const rect& clip)
{
    imp_->clipped = true;
    // The clip is kept in device coordinates: begin applies it before moving to the origin, and
    // device_box compares it with origin-offset rects.
    imp_->clip = rect(clip.width, clip.height, clip.x, clip.y);
}

void canvas::clear_clip()
{
    imp_->clipped = false;
    imp_->clip = rect();
}

rect canvas::get_clip() const
{
    // Without a clip the result is an empty rect at (0, 0), which fill_pattern uses as a zero
    // offset.
    return imp_->clipped ? imp_->clip : rect();
}

void canvas::blit_to_window(const rect& area)
{
    if (!imp_->surface || !imp_->native_window || area.is_empty())
        return;
    x11_display* x = x11_display::current();
    if (!x)
        return;
    if (!imp_->window_surface) {
        imp_->window_surface =
            cairo_xlib_surface_create(x->display(), Window(imp_->native_window),
                                      DefaultVisual(x->display(), x->screen()), imp_->width, imp_->height);
    }
    cairo_t* cr = cairo_create(imp_->window_surface);
    // SOURCE copies the pixels as they are instead of blending them over what the window shows.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, imp_->surface, 0, 0);
    cairo_rectangle(cr, area.x, area.y, area.width, area.height);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(imp_->window_surface);
    // Xlib buffers its requests; this sends them to the server now.
    XFlush(x->display());
}

void canvas::frame_rect(colour c, const rect& area)
{
    ++imp_->drawing_calls;
    if (area.is_empty() || !imp_->begin())
        return;
    cairo_t* cr = imp_->cr;
    cairo_rectangle(cr, area.x, area.y, area.width, area.height);
    if (area.width > 2 && area.height > 2)
        cairo_rectangle(cr, area.x + area.width - 1, area.y + 1, -(area.width - 2), area.height - 2);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    set_source_colour(cr, c);
    // SOURCE replaces the frame's pixels instead of blending over them.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_fill(cr);
    imp_->end();
}

void canvas::fill_rect(const rect& area, colour c, int opacity)
{
    ++imp_->drawing_calls;
    if (area.is_empty() || opacity <= 0 || !imp_->cr)
        return;
    const rect box = imp_->device_box(area);
    if (box.is_empty())
        return;
    // A packed opaque pixel with alpha in the top byte, then red, green and blue. Alpha is 255, so
    // the values need no premultiplying.
    const uint32_t solid = 0xFF000000u | uint32_t(c.red()) << 16 | uint32_t(c.green()) << 8 | c.blue();
    if (opacity >= 255) {
        pixel_blend::fill(imp_->pixels(), box, solid);
    } else {
        pixel_blend::fill_over(imp_->pixels(), box, solid, uint8_t(opacity));
    }
    imp_->touched(box);
}

void canvas::fill_pattern(const rect& area, const bitmap& image)
{
    ++imp_->drawing_calls;
    if (area.is_empty() || image.empty() || !imp_->begin())
        return;
    cairo_t* cr = imp_->cr;
    // The tiles start at the top-left corner of the area being painted: the rect's corner offset by
    // the clip box (0, 0 without a clip), in device space.
    const rect clip = get_clip();
    const double tile_x = double(area.x) + clip.x;
    const double tile_y = double(area.y) + clip.y;
    // Drops the origin translation begin applied, while keeping its clip; the area's path is
    // therefore offset by the origin by hand.
    cairo_identity_matrix(cr);
    cairo_rectangle(cr, double(area.x) + imp_->origin.x, double(area.y) + imp_->origin.y, area.width,
                    area.height);
    cairo_surface_t* picture = surface_of(image);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(picture);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    cairo_matrix_t matrix;
    // The pattern matrix maps device space into the image, so pixel (0,0) of the tile falls at
    // (tile_x, tile_y) and repeats from there in both directions.
    cairo_matrix_init_translate(&matrix, -tile_x, -tile_y);
    cairo_pattern_set_matrix(pattern, &matrix);
    cairo_set_source(cr, pattern);
    // An image with alpha is blended over the area; one without it is copied in.
    cairo_set_operator(cr, image.has_alpha() ? CAIRO_OPERATOR_OVER : CAIRO_OPERATOR_SOURCE);
    cairo_fill(cr);
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(picture);
    imp_->end();
}

void canvas::draw_bitmap(point at, const bitmap& image, int opacity)
{
    imp_->draw_image(rect(image.width(), image.height(), 0, 0),
                     rect(image.width(), image.height(), at.x, at.y), image, opacity);
}

void canvas::draw_bitmap_stretched(const rect& area, const bitmap& image, int opacity)
{
    imp_->draw_image(rect(image.width(), image.height(), 0, 0), area, image, opacity);
}

void canvas::draw_bitmap_part(const rect& source, point at, const bitmap& image, int opacity)
{
    imp_->draw_image(source, rect(source.width, source.height, at.x, at.y), image, opacity);
}

void canvas::draw_bitmap_part_stretched(const rect& source, const rect& area, const bitmap& image,
                                        int opacity)
{
    imp_->draw_image(source, area, image, opacity);
}

void canvas::draw_bitmap_sliced(const insets& cuts, const rect& area, const bitmap& image, int opacity)
{
    // With no cuts the whole image is stretched over the area in one piece.
    if (cuts.left == 0 && cuts.right == 0 && cuts.top == 0 && cuts.bottom == 0) {
        draw_bitmap_stretched(area, image, opacity);
        return;
    }
    // Nine-slice drawing: the corners are drawn at their own size, the top and bottom edges are
    // stretched across, the left and right edges are stretched down, and the centre is stretched
    // both ways. Each piece goes through draw_image and adds to drawing_calls separately.
    const int32_t l = cuts.left, r = cuts.right, t = cuts.top, b = cuts.bottom;
    const int32_t bw = image.width(), bh = image.height();
    const int32_t x = area.x, y = area.y, w = area.width, h = area.height;
    // rect() clamps negative sizes at 0, and empty pieces draw nothing.
    auto piece = [&](rect source, rect target) { imp_->draw_image(source, target, image, opacity); };
    if (l && t)
        piece(rect(l, t, 0, 0), rect(l, t, x, y));
    if (r && t)
        piece(rect(r, t, bw - r, 0), rect(r, t, x + w - r, y));
    if (l && b)
        piece(rect(l, b, 0, bh - b), rect(l, b, x, y + h - b));
    if (r && b)
        piece(rect(r, b, bw - r, bh - b), rect(r, b, x + w - r, y + h - b));
    // Example: a 30 by 30 image with cuts of 10 on every side, drawn into 100 by 50, maps the top
    // edge's 10 by 10 source at (10,0) onto 80 by 10 at (x+10, y), and the centre's 10 by 10 onto
    // 80 by 30.
    if (t)
        piece(rect(bw - l - r, t, l, 0), rect(w - l - r, t, x + l, y));
    if (b)
        piece(rect(bw - l - r, b, l, bh - b), rect(w - l - r, b, x + l, y + h - b));
    if (l)
        piece(rect(l, bh - t - b, 0, t), rect(l, h - t - b, x, y + t));
    if (r)
        piece(rect(r, bh - t - b, bw - r, t), rect(r, h - t - b, x + w - r, y + t));
    piece(rect(bw - l - r, bh - t - b, l, t), rect(w - l - r, h - t - b, x + l, y + t));
}

void canvas::fill_path(const path& outline, colour c, int opacity)
{
    ++imp_->drawing_calls;
    if (outline.empty() || opacity <= 0 || !imp_->begin())
        return;
    cairo_t* cr = imp_->cr;
    trace(cr, outline);
    // Even-odd filling leaves holes where subpaths overlap an odd number of times.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    set_source_colour(cr, c, std::min(opacity, 255) / 255.0);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_fill(cr);
    imp_->end();
}

void canvas::stroke_path(const path& outline, double line_width, colour c, int opacity)
{
    ++imp_->drawing_calls;
    if (outline.empty() || opacity <= 0 || line_width <= 0 || !imp_->begin())
        return;
    cairo_t* cr = imp_->cr;
    trace(cr, outline);
    cairo_set_line_width(cr, line_width);
    // Round caps and joins, so ends and corners of the line are rounded.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    set_source_colour(cr, c, std::min(opacity, 255) / 255.0);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_stroke(cr);
    imp_->end();
}

void canvas::erase(const rect& area)
{
    ++imp_->drawing_calls;
    if (area.is_empty() || !imp_->begin())
        return;
    cairo_t* cr = imp_->cr;
    cairo_rectangle(cr, area.x, area.y, area.width, area.height);
    // CLEAR sets the pixels inside the clipped area to fully transparent.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_fill(cr);
    imp_->end();
}

void canvas::draw_text(colour c, const std::wstring& text, const rect& area, const font& f, int alignment)
{
    ++imp_->drawing_calls;
    cairo_t* cr = imp_->cr;
    if (area.is_empty() || !cr)
        return;
    // Alignments outside 0 to 9 fall back to top-left.
    if (alignment < 0 || alignment > 9)
        alignment = text_top_left;
    const canvas_imp::text_key_view key{f.description_id(), area.width, area.height, alignment, text};
    canvas_imp::drawn_text* entry = nullptr;
    // Cached entries belong to text_cr's pango contexts, so they are only looked up on that cairo
    // context. On another context, layout_for below empties the cache anyway.
    if (cr == imp_->text_cr) {
        const auto found = imp_->drawn_texts.find(key);
        if (found != imp_->drawn_texts.end())
            entry = &found->second;
    }
    if (!entry) {
        PangoLayout* layout = imp_->layout_for(cr, f, text);
        // The box width bounds the text, and each line is ellipsized or wrapped to fit it.
        pango_layout_set_width(layout, area.width * PANGO_SCALE);
        if (alignment == text_wrapped) {
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
        } else {
            // Long paths are shortened in the middle; every line is kept to one line.
            pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_MIDDLE);
            // Middle and later alignments keep all the text on one line, with newlines shown
            // instead of breaking the line.
            pango_layout_set_single_paragraph_mode(layout, alignment >= text_middle_left);
        }
        // The remainder picks the column, 0 for left, 1 for centre and 2 for right; wrapped text
        // is always left-aligned.
        const int column = alignment == text_wrapped ? 0 : alignment % 3;
        pango_layout_set_alignment(layout, column == 1   ? PANGO_ALIGN_CENTER
                                           : column == 2 ? PANGO_ALIGN_RIGHT
                                                         : PANGO_ALIGN_LEFT);
        // When the cache reaches 2048 entries, all of it is dropped, including the masks, before
        // the new entry is added.
        if (imp_->drawn_texts.size() >= imp_->max_drawn_texts)
            imp_->drop_drawn_texts();
        canvas_imp::drawn_text drawn;
        drawn.layout = layout;
        pango_layout_get_pixel_size(layout, &drawn.width, &drawn.height);
        entry = &imp_->drawn_texts
                     .emplace(canvas_imp::text_key{key.font, key.width, key.height, key.alignment, text}, drawn)
                     .first->second;
    }
    const int text_height = entry->height;
    int top = 0;
    // Example: in a 20-pixel-high box, text 14 pixels high gets top 3 when centred and 6 when
    // bottom-aligned. Text taller than its box gets a negative top, and its overflow is cut at the
    // box.
    if (alignment >= text_middle_left && alignment <= text_middle_right)
        top = (area.height - text_height) / 2;
    else if (alignment >= text_bottom_left && alignment <= text_bottom_right)
        top = area.height - text_height;
    // The mask covers the whole box and already holds the vertical offset. That is valid because
    // height and alignment are part of the key.
    if (!entry->mask && int64_t{area.width} * area.height <= canvas_imp::max_mask_pixels) {
        // The glyphs are rendered once into a coverage mask of the box, then blended.
        cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, area.width, area.height);
        if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(mask);
        } else {
            const std::size_t bytes = std::size_t(cairo_image_surface_get_stride(mask)) * area.height;
            // Adding a mask that would take the total past 16 MiB first drops every cached mask;
            // the new one is then counted from zero.
            if (imp_->mask_bytes + bytes > canvas_imp::max_mask_bytes)
                imp_->drop_masks();
            cairo_t* mask_cr = cairo_create(mask);
            cairo_move_to(mask_cr, 0, top);
            // The mask context's default source is opaque black, so the glyphs' coverage ends up
            // in the A8 bytes.
            pango_cairo_show_layout(mask_cr, entry->layout);
            cairo_destroy(mask_cr);
            cairo_surface_flush(mask);
            entry->mask = mask;
            entry->ink = ink_of(mask);
            imp_->mask_bytes += bytes;
        }
    }
    if (entry->mask) {
        const rect& ink = entry->ink;
        const int64_t ink_x = int64_t{area.x} + ink.x, ink_y = int64_t{area.y} + ink.y;
        // An empty ink rect (blank text) draws nothing. Boxes whose right or bottom edge would
        // pass the 32-bit range are skipped too.
        if (ink.is_empty() || ink_x + ink.width > INT32_MAX || ink_y + ink.height > INT32_MAX)
            return;
        const rect box = imp_->device_box(rect(ink.width, ink.height, int32_t(ink_x), int32_t(ink_y)));
        if (box.is_empty())
            return;
        // The offset of the clipped box inside the mask, which is needed when device_box cut off
        // part of the ink.
        const point from(int32_t(box.x - (int64_t{area.x} + imp_->origin.x)),
                         int32_t(box.y - (int64_t{area.y} + imp_->origin.y)));
        const pixel_blend::const_plane coverage{cairo_image_surface_get_data(entry->mask),
                                                cairo_image_surface_get_stride(entry->mask)};
        // The colour is passed without alpha; each pixel's coverage byte supplies the blend
        // amount.
        pixel_blend::colour_through_mask(imp_->pixels(), box,
                                         uint32_t(c.red()) << 16 | uint32_t(c.green()) << 8 | c.blue(),
                                         coverage, from);
        imp_->touched(box);
        return;
    }
    // Reached when the box is too large for a mask or the mask could not be made: the layout is
    // drawn straight through cairo, clipped to the box.
    if (!imp_->begin())
        return;
    cairo_rectangle(cr, area.x, area.y, area.width, area.height);
    cairo_clip(cr);
    set_source_colour(cr, c);
    cairo_move_to(cr, area.x, area.y + top);
    pango_cairo_show_layout(cr, entry->layout);
    imp_->end();
}

int32_t canvas::measure_text_height(const font& f, const std::wstring& text, int32_t width)
{
    // On a canvas without a back buffer this uses the 1 by 1 context, and switching to it empties
    // the cache of drawn texts.
    PangoLayout* layout = imp_->layout_for(imp_->measuring_context(), f, text);
    // Wrapped at the given width, with a negative width treated as zero. The layout is made for
    // measuring only, so it is released here rather than cached.
    pango_layout_set_width(layout, std::max(width, 0) * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    g_object_unref(layout);
    return std::max(h, 0);
}

size canvas::text_extent(const font& f, const std::wstring& text)
{
    PangoLayout* layout = imp_->layout_for(imp_->measuring_context(), f, text);
    // With no width set and a single paragraph, the size is that of the whole text on one line.
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    g_object_unref(layout);
    return size(w, h);
}

} // namespace tessaro
