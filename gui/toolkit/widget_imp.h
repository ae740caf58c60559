// The record behind every widget: its place in the tree, geometry, flags, painters and kept signal
// connections, and the three passes the dialog runs over the tree (layout_tree, paint_tree,
// notify_tree) plus the hit test. Pages use the tree and geometry operations here directly
// (add_child, set_padding, set_margin, set_visible, ...).
#pragma once

#include "gui/toolkit/widget.h"

#include <boost/signals2/connection.hpp>

#include <array>
#include <memory>
#include <vector>

namespace tessaro
{

class dialog_imp;

// Left, right, top, bottom.
struct spacing4 {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    friend bool operator==(const spacing4&, const spacing4&) = default;
};

class widget_imp
{
  public:
    explicit widget_imp(widget& owner);
    ~widget_imp();
    widget_imp(const widget_imp&) = delete;
    widget_imp& operator=(const widget_imp&) = delete;

    widget& owner() const { return owner_; }
    dialog_imp* host() const { return host_; }
    widget_imp* parent() const { return parent_; }
    const std::vector<widget_imp*>& children() const { return children_; }

    // Tree. The parent owns its children; each of these flags the widget for layout.
    // Appends the child (which must not have a parent yet) and takes ownership; returns it.
    widget* add_child(widget* child);
    template <class W> W* add(W* child)
    {
        add_child(child);
        return child;
    }
    // Deletes that child and closes the gap.
    void remove_child_at(int index);
    void clear_children();
    // Takes the child out of the tree without deleting it, for a widget owned elsewhere; the dialog
    // forgets the whole subtree. Returns the child, or null when it is not one.
    widget* release_child(widget* child);
    // Its index, or -1.
    int index_of_child(const widget* child) const;

    // Geometry.
    point position() const { return position_; }
    point offset() const { return offset_; }
    // In window coordinates, refreshed by every layout pass.
    point absolute_position() const { return absolute_; }
    size get_size() const { return size_; }
    size min_size() const { return min_; }
    size max_size() const { return max_; }
    // The visible part in window coordinates, refreshed by every layout pass.
    const rect& clip() const { return clip_; }
    const spacing4& padding() const { return padding_; }
    const spacing4& margin() const { return margin_; }
    void set_position(int x, int y);
    void set_offset(int x, int y);
    void set_padding(int left, int right, int top, int bottom);
    void set_margin(int left, int right, int top, int bottom);
    void set_size(int width, int height);
    void set_min_size(int width, int height);
    void set_max_size(int width, int height);
    size clamp_size(size wanted) const;

    // Flags.
    unsigned flags() const { return flags_; }
    bool has(unsigned flag) const { return (flags_ & flag) == flag; }
    // Sets or clears input and style bits (hover, buttons, focus, drag); no flagging.
    void set_flag(unsigned flag, bool on);
    bool is_visible() const { return has(flag_visible); }
    bool is_shown() const { return has(flag_shown); }
    bool is_enabled() const { return has(flag_enabled | flag_parent_enabled); }
    bool is_selected() const { return has(flag_selected); }
    void set_visible(bool visible);
    void set_shown(bool shown);
    void set_enabled(bool enabled);
    void set_selected(bool selected);

    // Flagging: layout also asks for a repaint; both reach the host dialog.
    void relayout();
    void repaint();
    // Flags the parent (when there is one), then the widget.
    void relayout_parent();

    // Painters are not owned.
    widget_painter* background() const { return background_; }
    widget_painter* foreground() const { return foreground_; }
    void set_background(widget_painter* painter);
    void set_foreground(widget_painter* painter);

    // Keeps a connection so that it ends with the widget.
    void add_connection(boost::signals2::connection connection);
    void disconnect_all();
    std::size_t connection_count() const { return connections_.size(); }
    // Keeps an object until the widget is destroyed (after its connections end), for
    // registrations elsewhere that must end with the widget.
    void keep(std::shared_ptr<void> guard) { kept_.push_back(std::move(guard)); }

    // The passes, started by the dialog at the root.
    void layout_tree(dialog_imp* host, const rect& parent_clip);
    // backdrop_shown: the clip already shows the dialog painter's backdrop and nothing over it.
    void paint_tree(canvas& target, rect& dirty, bool force, bool backdrop_shown = false);
    void notify_tree(dialog_imp* host, const change_kinds& kinds);
    // The topmost visible and shown widget under the point (window coordinates), or null.
    widget_imp* hit_test(point at);

    // The dialog forgets this whole subtree (it is about to be destroyed with its dialog).
    void clear_host();

  private:
    void detach_from_parent();
    void forget_host_tree();

    widget& owner_;
    dialog_imp* host_ = nullptr;
    widget_imp* parent_ = nullptr;
    std::vector<widget_imp*> children_;
    point position_;
    point offset_;
    point absolute_;
    size size_;
    size min_;
    size max_;
    rect clip_;
    spacing4 padding_;
    spacing4 margin_;
    widget_painter* background_ = nullptr;
    widget_painter* foreground_ = nullptr;
    unsigned flags_ = flag_visible | flag_shown | flag_enabled | flag_parent_enabled;
    std::vector<boost::signals2::connection> connections_;
    std::vector<std::shared_ptr<void>> kept_;
};

} // namespace tessaro
