// The info page (page 13, the start page): the "About" heading, eight topic labels with the
// version text, and one large picture per topic from the skin.
#pragma once

#include "gui/toolkit/flexbar.h"

#include <memory>

namespace tessaro
{

class gui_info_imp;
class instance;

class gui_info : public flexbar
{
  public:
    explicit gui_info(instance* app);
    ~gui_info() override;

    gui_info_imp& imp_info() { return *imp_; }

  private:
    std::unique_ptr<gui_info_imp> imp_;
};

} // namespace tessaro
