// Two test pages that show every styled widget kind of the toolkit in every state it can show,
// drawn with the process skin: one row per kind, one column per state. Normal, selected and
// disabled states are set on the widgets; hover and pressed belong to one widget of a dialog at a
// time, so those cells are staged: each is painted once while the dialog names it as its
// highlight or pressed widget, and keeps its pixels until something repaints it.
#pragma once

#include "gui/toolkit/cpu_meter.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dialog_imp.h"
#include "gui/toolkit/dragger.h"
#include "gui/toolkit/flexbar.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/image_dragger.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/meter.h"
#include "gui/toolkit/sash.h"
#include "gui/toolkit/scrollbar.h"
#include "gui/toolkit/sheet.h"
#include "gui/toolkit/skin.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/slider.h"
#include "gui/toolkit/styling.h"
#include "gui/toolkit/view.h"
#include "gui/toolkit/widget_imp.h"

#include <functional>
#include <string>
#include <vector>

namespace tessaro::test
{

enum gallery_state : int {
    st_normal,
    st_hover,
    st_pressed,
    st_selected,
    st_selected_hover,
    st_disabled,
    st_disabled_selected,
    st_count
};

inline const wchar_t* const gallery_state_names[st_count] = {
    L"normal", L"_o hover", L"_d pressed", L"_s selected", L"_os", L"_x disabled", L"_xs"};

class widget_gallery
{
  public:
    static constexpr int caption_width = 108;
    static constexpr int column_width = 126;

    explicit widget_gallery(int width, int height)
    {
        root = new widget;
        root->set_size(width, height);
    }
    // The dialog that showed the page must be gone by now: it does not own the tree.
    ~widget_gallery() { delete root; }
    widget_gallery(const widget_gallery&) = delete;
    widget_gallery& operator=(const widget_gallery&) = delete;

    // A caption at the left and one widget per state; make() builds the widget for a state.
    // Returns the widgets by state.
    template <class W> std::vector<W*> add_row(const std::wstring& caption, const std::function<W*()>& make)
    {
        std::vector<W*> row;
        int tallest = 0;
        for (int s = 0; s < st_count; ++s) {
            W* w = make();
            place(w, caption_width + s * column_width, y_);
            tallest = std::max(tallest, w->height());
            apply_state(w, s);
            row.push_back(w);
        }
        add_caption(caption, tallest);
        y_ += tallest + 6;
        return row;
    }

    // A heading above the state columns.
    void add_heading(const std::wstring& text)
    {
        y_ += 4;
        auto* h = style_label(new label, 8, text);
        h->set_width(caption_width - 6);
        place(h, 0, y_);
        for (int s = 0; s < st_count; ++s) {
            auto* c = style_label(new label, 4, gallery_state_names[s]);
            apply_skin_label_colours(6, *c);
            c->set_width(column_width - 6);
            place(c, caption_width + s * column_width, y_);
        }
        y_ += 24;
    }

    // A free widget placed on its own row part.
    template <class W> W* place(W* w, int x, int y)
    {
        root->imp().add_child(w);
        w->imp().set_position(x, y);
        return w;
    }

    int next_y() const { return y_; }
    void skip(int pixels) { y_ += pixels; }

    // Paints the staged cells: each hover or pressed widget once in that state.
    void stage(dialog& d)
    {
        dialog_imp& di = d.imp();
        for (const staged& s : staged_) {
            if (s.hover)
                di.highlight = &s.w->imp();
            if (s.pressed)
                di.pressed = &s.w->imp();
            s.w->repaint();
            di.run_frame();
            // Cleared without flagging, so the staged pixels stay in the back buffer.
            di.highlight = nullptr;
            di.pressed = nullptr;
        }
    }

    widget* root = nullptr;

  private:
    struct staged {
        widget* w;
        bool hover;
        bool pressed;
    };

    void add_caption(const std::wstring& text, int height)
    {
        auto* c = style_label(new label, 4, text);
        apply_skin_label_colours(6, *c);
        c->set_size(caption_width - 6, std::max(18, height));
        place(c, 0, y_);
    }

    void apply_state(widget* w, int s)
    {
        if (s == st_selected || s == st_selected_hover || s == st_disabled_selected)
            w->set_selected(true);
        if (s == st_disabled || s == st_disabled_selected)
            w->set_enabled(false);
        if (s == st_hover || s == st_selected_hover)
            staged_.push_back({w, true, false});
        if (s == st_pressed)
            staged_.push_back({w, false, true});
    }

    int y_ = 6;
    std::vector<staged> staged_;
};

} // namespace tessaro::test
