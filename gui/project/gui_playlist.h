// The playlist page (page 10): the tracks' arrangements as lanes of parts under a time ruler, with
// a toolbar of edit, selection and value commands. Its record lives in gui_playlist_imp.
#pragma once

#include "gui/toolkit/flexbar.h"

#include <memory>

namespace tessaro
{

class gui_playlist_imp;
class instance;

class gui_playlist : public flexbar
{
  public:
    explicit gui_playlist(instance* app);
    ~gui_playlist() override;

    // Refreshes from the project when change kind 23 or 24 arrives.
    void update(const change_kinds& kinds) override;

    instance* app() const { return app_; }
    gui_playlist_imp& imp_playlist() { return *imp_; }

  private:
    instance* app_;
    std::unique_ptr<gui_playlist_imp> imp_;
};

} // namespace tessaro
