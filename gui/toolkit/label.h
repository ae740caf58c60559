// The toolkit's text widget: draws its text with the font and colour its sets pick for its state
// and reports presses and clicks. An editable label keeps a cursor, scrolls its text so that the
// cursor stays in view while it has the focus, and edits its text with the keys; Return and the
// keys it does not use travel on to the page.
#pragma once

#include "gui/toolkit/widget.h"

#include "gui/toolkit/widget_signal.h"

#include <functional>
#include <memory>
#include <string>

namespace tessaro
{

class colour_set;
class font_set;

class label : public widget
{
  public:
    using handler = std::function<void()>;

    label();
    ~label() override;

    void paint(canvas& c) override;
    void on_mouse(int kind, point at) override;
    bool on_key(const key_event& key) override;

    // Replaces a different text; an editable label signals text changed. The cursor is clamped.
    void set_text(const std::wstring& text);
    void assign_text(const std::wstring& text) { set_text(text); }
    const std::wstring& text() const;
    void set_cursor(int cursor);
    int cursor() const;
    int first_visible() const;

    void set_font(const font_set* fonts);
    const font_set* fonts() const;
    void set_colour(const colour_set* colours);
    const colour_set* colours() const;
    void set_alignment(int alignment);
    int alignment() const;
    // Set directly by pages, together with the focus flag.
    void set_editable(bool editable);
    bool is_editable() const;

    // Height = the text wrapped to the inner width in the current font, plus padding and margin.
    void fit_height(canvas& c);

    // Connecting to clicked also makes the label take the left button.
    void connect_pressed(handler h);
    void connect_right_pressed(handler h);
    void connect_clicked(handler h);
    void connect_double_clicked(handler h);
    void connect_right_clicked(handler h);
    void connect_text_changed(handler h);

  protected:
    // The area the text is drawn in: the widget's rect less its padding.
    rect text_area() const;

  private:
    struct label_imp;
    std::unique_ptr<label_imp> l_;
};

} // namespace tessaro
