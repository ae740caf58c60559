// Where a file dropped onto a track (rather than onto one of its slots) goes.
#pragma once

namespace tessaro
{

class instance;
class track_imp;

// The first slot of the track that holds no plug-in. When all eight are in use a message says so
// and the result is -1: the drop is refused rather than replacing a slot's plug-in.
int free_slot_for_drop(instance* app, track_imp& track);

} // namespace tessaro
