// A track state: a stored copy of one track's mix, slot programs and mixer values, clip selection,
// clip switches and groove, recalled through its launch mode.
#pragma once

#include "core/model/groove.h"
#include "platform/archive.h"

#include <memory>
#include <string>

namespace tessaro
{

class instance;
class track_imp;

class scene_imp
{
  public:
    static constexpr int slot_count = 8;
    static constexpr int clip_count = 128;

    // track is null for the copies a global state keeps; they capture and apply an explicit track.
    static std::unique_ptr<scene_imp> create(instance* app, track_imp* track);
    scene_imp(instance* app, track_imp* track);
    scene_imp(const scene_imp&) = delete;
    scene_imp& operator=(const scene_imp&) = delete;

    instance* app;
    track_imp* track;
    bool stored = false;
    std::wstring name;
    std::wstring info;
    // Capture does nothing while set.
    bool locked = false;
    bool recall_tracks = false;
    bool recall_slots = false;
    bool recall_programs = false;
    bool recall_clips = false;
    bool recall_groove = false;
    float volume = 2.0f;
    float pan = 0.5f;
    // The track's three send levels; the fourth is stored as 0.
    float sends[4] = {};
    bool mute = false;
    bool solo = false;
    int programs[slot_count] = {};
    int current_clip = 0;
    tessaro::groove groove;
    // Note that recalls the state; -1 none.
    int remote_note = -1;
    // 0 Bar, 1 Beat, 2 Instant.
    int launch_mode = 0;
    float slot_levels[slot_count] = {};
    float slot_pans[slot_count] = {};
    float slot_input_b[slot_count] = {};
    float slot_output_b[slot_count] = {};
    float slot_input_a[slot_count] = {};
    bool slot_mutes[slot_count] = {};
    bool slot_solos[slot_count] = {};
    bool clip_switches[clip_count] = {};

    // The recall flags are kept.
    void reset();
    void capture();
    void apply();
    // auto_lock: lock after capturing when the settings ask for it. The copies a global state keeps
    // are governed by the global state's own lock and pass false.
    void capture_from(track_imp& source, bool auto_lock = true);
    void apply_to(track_imp& target);
    // Audio thread: as apply, but the groove's name and info, whose copy would allocate, are
    // left for the GUI thread (track_imp::copy_recalled_groove_texts).
    void apply_in_block();
    void apply_to(track_imp& target, bool copy_texts);
    void set_locked(bool value);

    BOOST_SERIALIZATION_SPLIT_MEMBER()
    void save(oarchive& ar, unsigned version) const;
    void load(iarchive& ar, unsigned version);

  private:
    void reset_fields();
    void post(int kind) const;
    void post_state_group() const;
};

} // namespace tessaro

TESSARO_ARCHIVE_CLASS(tessaro::scene_imp, 27)
