// Draws a widget's background or foreground. Painters belong to the skin set; widgets only point
// to them, so one painter serves many widgets.
#pragma once

namespace tessaro
{

class canvas;
class widget;

class widget_painter
{
  public:
    virtual ~widget_painter() = default;
    // The canvas origin is the widget's top-left corner and the canvas is clipped to it.
    virtual void paint(widget& w, canvas& c) = 0;
    // Whether the painter gives every pixel a value of its window place alone, whatever was there
    // and whichever widget it paints for: then a widget inside one it has just painted already
    // shows what it would paint, and the toolkit leaves that painting out.
    virtual bool paints_by_place(const widget& w) const
    {
        (void)w;
        return false;
    }
};

} // namespace tessaro
