#include "gui/toolkit/meter.h"

#include "gui/toolkit/image_set.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/canvas.h"

#include <cmath>

namespace tessaro
{

struct meter::meter_imp {
    meter* owner = nullptr;
    const image_set* picture = nullptr;
    float left = 0;
    float right = 0;
    float release = 0.1f;
    // Keeps the falling levels away from denormal numbers; its sign flips on every update.
    float offset = 1.1920929e-07f;
    bool dimmed = false;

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
    imp().set_flag(flag_left, true);
}

meter::~meter() = default;

void meter::set_levels(float left, float right)
{
    m_->follow(m_->left, left);
    m_->follow(m_->right, right);
    repaint();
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
    for (int channel = 0; channel < 2; ++channel) {
        const int column = int(levels[channel] * float(h) + 0.5f);
        if (column <= 0)
            continue;
        const int shown = std::min(column, h);
        c.draw_bitmap_part(rect(half, shown, channel * half, h - shown),
                           point(channel * half + 3, 3 + h - shown), *b, opacity);
    }
}

void meter::on_mouse(int kind, point)
{
    if (kind == mouse_left_click)
        repaint();
}

} // namespace tessaro
