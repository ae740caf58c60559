// The songlist page: the 128 project paths that program changes on the songlist channel switch
// between, and that channel; load, save, reset, assign, reorder by drag, open an entry at once.
#pragma once

#include "gui/toolkit/flexbar.h"

#include <memory>

namespace tessaro
{

class gui_options_songlist_imp;
class instance;

class gui_options_songlist : public flexbar
{
  public:
    explicit gui_options_songlist(instance* app);
    ~gui_options_songlist() override;

    // A project load (change kind 2) refreshes the list.
    void update(const change_kinds& kinds) override;

    gui_options_songlist_imp& imp_songlist() { return *imp_; }

  private:
    std::unique_ptr<gui_options_songlist_imp> imp_;
};

} // namespace tessaro
