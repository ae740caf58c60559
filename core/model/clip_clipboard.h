#pragma once
// The clip editor's clipboard: copies of events with the place they were copied from. One per
// editor, shared by every clip and track, never saved.
#include "core/model/midi_event.h"

namespace tessaro
{

class pattern_imp;

class clip_clipboard
{
  public:
    // Copies of the copied events, keyed by the ticks they had in the clip.
    event_map events;
    // Earliest copied tick rounded down to a quarter note; 0 when nothing was copied.
    int origin = 0;
    // The clip's view start (quarter notes) at the time of the copy.
    int view_start = 0;

    bool empty() const { return events.empty(); }
    // Copies every selected event of the clip (any kind and channel).
    void copy(const pattern_imp& clip);
    // Inserts the copies selected, on the clip's edit channel, at the copied ticks when the view
    // has not scrolled since the copy, else from the view start on; lengthens the clip to hold
    // them. One undo step; false, with nothing done, when the clipboard is empty.
    bool paste(pattern_imp& clip) const;
};

} // namespace tessaro
