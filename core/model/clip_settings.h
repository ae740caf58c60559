#pragma once
// What the clip player reads of a clip besides its events: its length and the remote settings
// that shape a voice. A clip has them, and so has the copy of it the player reads while an edit
// holds the player lock.

namespace tessaro
{

struct clip_settings {
    static constexpr int default_length = 3840;

    int length = default_length;
    int remote_mode = 0;
    int remote_root_key = 60;
    int remote_sync = 1;
    int remote_sens = 100;
    int remote_rest = 0;
    bool remote_transpose = true;
    bool remote_hold = false;

    bool same_settings(const clip_settings& o) const
    {
        return length == o.length && remote_mode == o.remote_mode && remote_root_key == o.remote_root_key &&
               remote_sync == o.remote_sync && remote_sens == o.remote_sens && remote_rest == o.remote_rest &&
               remote_transpose == o.remote_transpose && remote_hold == o.remote_hold;
    }
};

} // namespace tessaro
