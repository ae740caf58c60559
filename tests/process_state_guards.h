// Process-wide state that tests change, kept by guards that put back, as they go, what they found:
// the tests of one executable run in one process, and each must leave it as it found it.
#pragma once

#include "core/plugins/builtin_editors.h"
#include "core/plugins/slot_editor_pages.h"
#include "core/plugins/vst_page_maker.h"
#include "gui/toolkit/skin.h"
#include "platform/bitmap.h"
#include "platform/popup_colours.h"
#include "platform/window_icon.h"

#include <utility>

namespace tessaro::test
{

// The makers of the slots' in-app pages (the built-ins' generic page, the chord generator's page
// and the hosted plug-ins' page) and the slots' page deleter: the main window installs them as it
// is built, and some tests install their own.
class kept_page_makers
{
  public:
    kept_page_makers() = default;
    kept_page_makers(const kept_page_makers&) = delete;
    kept_page_makers& operator=(const kept_page_makers&) = delete;
    ~kept_page_makers()
    {
        vst_page_maker::install(std::move(vst));
        builtin_editors::install_default(std::move(generic));
        builtin_editors::install_chorder(std::move(chorder.first), std::move(chorder.second));
        slot_editor_pages::install(std::move(deleter));
    }

  private:
    vst_page_maker::maker vst = vst_page_maker::current();
    builtin_editors::default_maker generic = builtin_editors::current_default();
    std::pair<builtin_editors::chorder_maker, std::function<void(widget*)>> chorder =
        builtin_editors::current_chorder();
    slot_editor_pages::deleter deleter = slot_editor_pages::current();
};

// The process skin, with the popup colours and the window icon that loading it sets: while the
// guard lives the process has no skin loaded, as a process of its own would have, and what the
// test loads goes with the guard. Whatever was built on the test's skin must go first.
class skin_set_aside
{
  public:
    skin_set_aside() { swap_tables(get_skin(), aside); }
    skin_set_aside(const skin_set_aside&) = delete;
    skin_set_aside& operator=(const skin_set_aside&) = delete;
    ~skin_set_aside()
    {
        swap_tables(get_skin(), aside);
        set_popup_colours(colours);
        set_window_icon(icon);
    }

  private:
    static void swap_tables(skin& a, skin& b)
    {
        a.metrics.swap(b.metrics);
        a.colours.swap(b.colours);
        a.fonts.swap(b.fonts);
        a.backgrounds.swap(b.backgrounds);
        a.colour_sets.swap(b.colour_sets);
        a.font_sets.swap(b.font_sets);
        a.image_sets.swap(b.image_sets);
        a.solid_painters.swap(b.solid_painters);
        a.bitmap_painters.swap(b.bitmap_painters);
        a.dialog_painters.swap(b.dialog_painters);
        a.state_painters.swap(b.state_painters);
        a.pattern_painters.swap(b.pattern_painters);
    }

    popup_colours colours = get_popup_colours();
    bitmap icon = get_window_icon();
    skin aside; // the skin found, then the test's
};

} // namespace tessaro::test
