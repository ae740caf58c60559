// The plug-in object as the application sees it: its one operation hands timed MIDI events to
// the host. The standalone program has none.
#pragma once

#include "core/model/midi_event.h"

#include <map>
#include <string>

namespace tessaro
{

class main_plugin
{
  public:
    virtual ~main_plugin() = default;
    // Events keyed by their frame in the current block, taken in key order.
    virtual void send_midi_events(const std::multimap<int, midi_event>& events) = 0;
    // The worker thread, under the worker gate: the plug-in's own loads (the host's session).
    virtual void worker_job() {}
    // The worker thread, under the worker gate: what the user is to be told, in a box that the
    // editor shows without waiting for its answer.
    virtual void notice(const std::wstring& /*caption*/, const std::wstring& /*text*/) {}
};

} // namespace tessaro
