/*
 * Keeps two smoothed channel levels in meter_imp and draws them from the bitmap the image set
 * picks for the widget's state. The meter draws either at natural size, offset 3 pixels in, or
 * stretched into its box. set_levels runs each new value through follow and repaints only when a
 * channel's rounded pixel height changes. Levels are clamped to 0..1 in fitted mode only.
 */
#include "gui/toolkit/meter.h"

#include "gui/toolkit/image_set.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/canvas.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tessaro
{

struct meter::meter_imp {
    meter* owner = nullptr;
    const image_set* picture = nullptr;
    float left = 0;
    float right = 0;
    // The fraction of the remaining distance a falling level covers per update.
    float release = 0.1f;
    // Keeps the falling levels away from denormal numbers; its sign flips on every update.
    float offset = 1.1920929e-07f;
    bool dimmed = false;
    bool fitted = false;

    // A rise jumps to x, capped at 1. A fall moves release of the way: level 0.5 and x 0 give 0.45
    // plus the offset. A non-finite x is turned into 0 first, so it counts as a fall.
    void follow(float& level, float x) const
    {
        if (!std::isfinite(x))
            x = 0;
        if (x >= level)
            level = std::min(x, 1.0f);
        else
            level = (1 - release) * level + release * x + offset;
    }
};

meter::meter() : m_(std::make_unique<meter_imp>())
{
    m_->owner = this;
    // The meter takes the left button; on_mouse repaints on a click.
    imp().set_flag(flag_left, true);
}

meter::~meter() = default;

void meter::set_levels(float left, float right)
{
    // Fed on every tick: only a change of the drawn columns asks for a repaint.
    const bitmap* b = m_->picture ? m_->picture->normal() : nullptr;
    // Levels are turned into pixels with the same height paint uses. That is the box height
    // (height less 2, floored at 0) when fitted, else the base bitmap's height, and 0 with no
    // picture. This uses normal(), while paint uses the picked variant.
    const float h = !b ? 0.0f : m_->fitted ? float(std::max(0, height() - 2)) : float(b->height());
    // Example: h = 100 and a level of 0.504 give column 50. A fall to 0.499 still rounds to 50, so
    // no repaint follows.
    const auto columns = [&] { return std::pair(int(m_->left * h + 0.5f), int(m_->right * h + 0.5f)); };
    const auto before = columns();
    m_->follow(m_->left, left);
    m_->follow(m_->right, right);
    // With no base bitmap every call repaints.
    if (!b || columns() != before)
        repaint();
    // The sign flips once both channels are updated, so successive updates alternate the offset.
    m_->offset = -m_->offset;
}

float meter::left_level() const
{
    return m_->left;
}

float meter::right_level() const
{
    return m_->right;
}

void meter::set_image(const image_set* picture)
{
    if (picture == m_->picture)
        return;
    m_->picture = picture;
    repaint();
}

void meter::set_dimmed(bool dimmed)
{
    if (dimmed == m_->dimmed)
        return;
    m_->dimmed = dimmed;
    repaint();
}

void meter::set_fitted(bool fitted)
{
    if (fitted == m_->fitted)
        return;
    m_->fitted = fitted;
    repaint();
}

void meter::paint(canvas& c)
{
    if (!m_->picture)
        return;
    const bitmap* b = m_->picture->pick(*this);
    if (!b || b->empty())
        return;
    const int w = b->width();
    const int h = b->height();
    const int half = w / 2;
    const int opacity = m_->dimmed ? 128 : 255;
    const float levels[2] = {m_->left, m_->right};
    if (m_->fitted) {
        // Each channel's half of the picture, scaled to half the box; the level shows its lower part.
        const int box_w = width() - 2, box_h = height() - 2;
        const int column_w = box_w / 2;
        // A box too small for a column, or a picture whose half is less than 1 pixel wide, draws
        // nothing.
        if (column_w <= 0 || box_h <= 0 || half <= 0)
            return;
        for (int channel = 0; channel < 2; ++channel) {
            const float level = std::clamp(levels[channel], 0.0f, 1.0f);
            const int shown = int(level * float(box_h) + 0.5f);
            // Example: level 0.5, box_h 40, h 100 give shown 20 and source 50. The lowest 50 rows
            // of the channel's half are stretched into the box's bottom 20 rows.
            const int source = int(level * float(h) + 0.5f);
            if (shown <= 0 || source <= 0)
                continue;
            c.draw_bitmap_part_stretched(
                rect(half, source, channel * half, h - source),
                rect(column_w, shown, 1 + channel * (box_w - column_w), 1 + box_h - shown), *b, opacity);
        }
        return;
    }
    for (int channel = 0; channel < 2; ++channel) {
        const int column = int(levels[channel] * float(h) + 0.5f);
        if (column <= 0)
            continue;
        // At natural size the column is capped at the picture height and bottom-aligned, with a
        // 3-pixel inset.
        const int shown = std::min(column, h);
        c.draw_bitmap_part(rect(half, shown, channel * half, h - shown),
                           point(channel * half + 3, 3 + h - shown), *b, opacity);
    }
}

void meter::on_mouse(int kind, point)
{
    // Only a left click repaints; every other kind is ignored.
    if (kind == mouse_left_click)
        repaint();
}

} // namespace tessaro
