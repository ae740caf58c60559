// A 32-bit image ready for alpha blending: skin images loaded from PNG files and drag images copied
// from a canvas.
#pragma once

#include "platform/geometry.h"
#include "platform/pixel_memory.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

struct png_struct_def;
struct png_info_def;

namespace tessaro
{

class canvas;

// Pixels are 4 bytes each in the order blue, green, red, alpha with premultiplied colours, rows
// top-down without padding (the layout of a cairo ARGB32 surface on a little-endian machine).
class bitmap
{
  public:
    // The empty bitmap.
    bitmap() = default;
    // Loads name + ".png"; a missing, corrupt, unsupported or oversized file gives the empty bitmap.
    explicit bitmap(const std::wstring& name);
    // The same, but only the file's header is read now (the size and kind are known at once); the
    // pixels are decoded when they are first asked for, on that thread. A file that breaks in the
    // meantime gives transparent pixels of the size read. For skins, whose pictures of the pages
    // not shown need never be decoded.
    static bitmap deferred(const std::wstring& name);

    // A copy of an area of the canvas's back buffer (no alpha); parts outside it stay transparent.
    void copy_from_canvas(const rect& area, const canvas& source);

    bool empty() const { return width_ == 0; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    bool has_alpha() const { return has_alpha_; }
    // Every pixel is fully opaque: no alpha, or an alpha that a loaded file holds at 255
    // throughout. Drawing it over anything then gives its own pixels.
    bool opaque() const { return !has_alpha_ || (settle(), !has_alpha_ || opaque_alpha_); }
    std::size_t byte_count() const { return std::size_t(width_) * std::size_t(height_) * 4; }
    int32_t stride() const { return width_ * 4; }
    const uint8_t* bits() const
    {
        settle();
        return pixels_.data();
    }
    // Writing may make pixels transparent: the image is no longer known to be opaque.
    uint8_t* bits()
    {
        settle();
        opaque_alpha_ = false;
        return pixels_.data();
    }

    // Gives the bitmap a blank pixel array of that size; false (and empty) when it is too large.
    bool allocate(int32_t width, int32_t height, bool has_alpha);
    // The same without clearing, for a caller that writes every pixel next.
    bool allocate_unset(int32_t width, int32_t height, bool has_alpha);

    // The largest side a bitmap may have (the limit of the drawing library's image surfaces).
    static constexpr int32_t max_side = 32767;
    // The largest pixel array in bytes; bigger images are refused rather than allocated.
    static constexpr uint64_t max_bytes = uint64_t{1} << 30;

  private:
    void load(const std::wstring& name, bool defer);
    // Fills the pixels from a reader at the first row; false when the rows are broken.
    bool decode(png_struct_def* png, png_info_def* info) const;
    void decode_pending() const;
    // The pixels of a deferred load, decoded.
    void settle() const
    {
        if (!pending_.empty())
            decode_pending();
    }

    // Sizing the pixels leaves them unset; clearing is asked for where it is needed. Large pixel
    // buffers are mapped whole (allocate_pixels).
    template <typename T> struct unset_allocator : std::allocator<T> {
        template <typename U> struct rebind {
            using other = unset_allocator<U>;
        };
        unset_allocator() = default;
        template <typename U> unset_allocator(const unset_allocator<U>&) {}
        T* allocate(std::size_t n)
        {
            if (void* p = allocate_pixels(n * sizeof(T)))
                return static_cast<T*>(p);
            throw std::bad_alloc();
        }
        void deallocate(T* p, std::size_t n) { release_pixels(p, n * sizeof(T)); }
        template <typename U> void construct(U* p) { ::new (static_cast<void*>(p)) U; }
        template <typename U, typename... A> void construct(U* p, A&&... a)
        {
            ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
        }
    };

    int32_t width_ = 0;
    int32_t height_ = 0;
    // Settled on the first use of the pixels of a deferred load.
    mutable bool has_alpha_ = false;
    mutable bool opaque_alpha_ = false;
    mutable std::vector<uint8_t, unset_allocator<uint8_t>> pixels_;
    // The file of a deferred load until its pixels are decoded.
    mutable std::string pending_;
};

std::unique_ptr<bitmap> make_bitmap(const std::wstring& name);
std::unique_ptr<bitmap> make_bitmap_from_canvas(const rect& area, const canvas& source);

} // namespace tessaro
