// The transport bar of the footer: loop and clip-mode switches, start, stop, record, the song
// position, rewind and bar steps, the tempo box and host sync. Its buttons only leave requests for
// the engine; every GUI tick it follows the transport record.
#pragma once

#include "gui/toolkit/flexbar.h"

#include <memory>

namespace tessaro
{

class gui_transport_imp;
class instance;

class gui_transport : public flexbar
{
  public:
    explicit gui_transport(instance* app);
    ~gui_transport() override;

    // Kind 2: the clip-mode switch follows the new project.
    void update(const change_kinds& kinds) override;

    gui_transport_imp& imp_transport() { return *imp_; }

  private:
    std::unique_ptr<gui_transport_imp> imp_;
};

} // namespace tessaro
