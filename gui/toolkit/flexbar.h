// A bar in which one child, the flexible one, takes the room the others leave. Every page of the
// program derives from it. The flexible child is given by pointer or by index; the pointer wins.
#pragma once

#include "gui/toolkit/bar.h"

#include <memory>

namespace tessaro
{

class flexbar : public bar
{
  public:
    flexbar();
    explicit flexbar(int arrangement);
    ~flexbar() override;

    // Sizes the flexible child, then lays out as a bar.
    void arrange() override;

    // Each takes effect at the next layout.
    void set_flexible(widget* child);
    void set_flexible_index(int index);
    widget* flexible() const;
    int flexible_index() const;
    // The flexible child this layout would use: the pointer, else the child at the index, or null.
    widget* flexible_child() const;

  private:
    struct flexbar_imp;
    std::unique_ptr<flexbar_imp> flex_imp_;
};

} // namespace tessaro
