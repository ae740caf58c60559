// One skin image with its state variants, and the rule that picks the one for a widget's state.
//
// The seven entries are loaded from name + "", "_o" (hover), "_d" (pressed), "_s" (selected),
// "_os" (selected hover), "_x" (disabled) and "_xs" (disabled selected). A missing variant falls
// back: "_os" to the selected image, "_xs" to the disabled image, every other one to the base.
// Pick order, first match wins: disabled (selected or not), pressed, selected and hover, hover,
// selected, normal.
#pragma once

#include "gui/toolkit/widget_state.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"

#include <array>
#include <memory>
#include <string>

namespace tessaro
{

class widget;

enum image_entry : int {
    image_base = 0,
    image_hover = 1,
    image_pressed = 2,
    image_selected = 3,
    image_selected_hover = 4,
    image_disabled = 5,
    image_disabled_selected = 6,
    image_entry_count = 7,
};

class image_set
{
  public:
    image_set() = default;
    image_set(bool sliced, insets cuts) : sliced(sliced), cuts(cuts) {}
    // The picks point into the set, so it stays where it was made.
    image_set(const image_set&) = delete;
    image_set& operator=(const image_set&) = delete;

    // The file-name suffix of an entry ("" for the base).
    static const wchar_t* suffix(int entry);

    // Replaces one loaded image (for images drawn in memory) and refreshes the fallbacks.
    void set_image(int entry, bitmap image);
    // The loaded image of an entry (may be empty).
    const bitmap& loaded(int entry) const { return images_[entry]; }
    // The image shown for an entry after the fallbacks, or null.
    const bitmap* get(int entry) const { return resolved_[entry]; }
    const bitmap* normal() const { return resolved_[image_base]; }

    const bitmap* pick(const widget_state& s) const;
    const bitmap* pick(const widget& w) const;

    bool sliced = false;
    insets cuts;

  private:
    void resolve();
    std::array<bitmap, image_entry_count> images_;
    std::array<const bitmap*, image_entry_count> resolved_{};
};

// Loads name + suffix + ".png" for each of the seven entries.
std::unique_ptr<image_set> load_image_set(bool sliced, insets cuts, const std::wstring& name);

} // namespace tessaro
