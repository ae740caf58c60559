// The librarian page (page 1): finds saved projects, tracks, slots, programs and clips by their
// keywords, classifies the open objects, edits the keyword lists and rebuilds a type's index.
#pragma once

#include "gui/toolkit/flexbar.h"

#include <memory>

namespace tessaro
{

class gui_manager_imp;
class instance;

class gui_manager : public flexbar
{
  public:
    explicit gui_manager(instance* app);
    ~gui_manager() override;

    // Change kind 17 (the librarian) refreshes the page.
    void update(const change_kinds& kinds) override;

    instance* app() const;
    gui_manager_imp& imp_manager() { return *imp_; }

  private:
    std::unique_ptr<gui_manager_imp> imp_;
};

} // namespace tessaro
