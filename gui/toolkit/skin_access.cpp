/*
 * Looks up single entries of the process skin by index and hands them to widgets, stopping the
 * program with a message on a bad index. The returned pointers stay owned by the skin tables.
 */
#include "gui/toolkit/skin_access.h"

#include "gui/toolkit/dragger.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/skin.h"
#include "gui/toolkit/solid_painter.h"
#include "gui/toolkit/state_painter.h"

#include <cstdio>
#include <cstdlib>

namespace tessaro
{

namespace
{

template <class T> T* entry(const std::vector<std::unique_ptr<T>>& table, int n, const char* what)
{
    // The index is checked before indexing, so a negative or too large index aborts instead of
    // reading past the table.
    if (n < 0 || std::size_t(n) >= table.size()) {
        std::fprintf(stderr, "Invalid skin index: %s %d of %zu\n", what, n, table.size());
        std::abort();
    }
    return table[std::size_t(n)].get();
}

} // namespace

colour_set* get_skin_colours(int n)
{
    return entry(get_skin().colour_sets, n, "colour set");
}

font_set* get_skin_fonts(int n)
{
    return entry(get_skin().font_sets, n, "font set");
}

image_set* get_skin_images(int n)
{
    return entry(get_skin().image_sets, n, "image set");
}

solid_painter* get_skin_solid_painter()
{
    // This is always the table's first entry, which make_painters fills with a colour 50 painter
    // during loading.
    return entry(get_skin().solid_painters, 0, "solid painter");
}

state_painter* get_skin_painter(int n)
{
    return entry(get_skin().state_painters, n, "state painter");
}

int skin_unit()
{
    const skin& s = get_skin();
    return s.metrics.empty() ? 6 : s.metrics[0];
}

void apply_skin_painter(int n, widget& w)
{
    w.set_background(get_skin_painter(n));
}

void apply_skin_label_colours(int n, label& l)
{
    l.set_colour(get_skin_colours(n));
}

void apply_skin_dragger_colours(int n, dragger& d)
{
    d.set_colours(get_skin_colours(n));
}

void apply_skin_min_size(widget& w)
{
    const int u = skin_unit();
    // With the default unit 6, the minimum is 18 by 18 pixels.
    w.set_min_size(3 * u, 3 * u);
}

} // namespace tessaro
