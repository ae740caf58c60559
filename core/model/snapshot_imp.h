// A global state: one track state per track, the master levels and the tempo.
#pragma once

#include "core/model/scene_imp.h"
#include "platform/archive.h"

#include <memory>
#include <string>
#include <vector>

namespace tessaro
{

class instance;
class project_imp;

class snapshot_imp
{
  public:
    static constexpr int track_count = 64;

    static std::unique_ptr<snapshot_imp> create(instance* app, project_imp* project);
    snapshot_imp(instance* app, project_imp* project);
    ~snapshot_imp();
    snapshot_imp(const snapshot_imp&) = delete;
    snapshot_imp& operator=(const snapshot_imp&) = delete;

    instance* app;
    project_imp* project;
    bool stored = false;
    std::wstring name;
    std::wstring info;
    int remote_note = -1;
    bool locked = false;
    bool recall_master = false;
    bool recall_tracks = false;
    bool recall_slots = false;
    bool recall_programs = false;
    bool recall_clips = false;
    bool recall_grooves = false;
    // Recall each track's own stored state instead of the copy.
    bool indirect = false;
    // Each track's current track state at capture, for Indirect.
    std::vector<int> track_states;
    // One per track, made when the global state is first stored or read as stored: a global state
    // never stored has none.
    std::vector<std::unique_ptr<scene_imp>> copies;
    float master_left = 1.0f;
    float master_right = 1.0f;
    int launch_mode = 0;
    double tempo = 120.0;
    int current_track = -1;

    void reset();
    void capture();
    // Engine (audio thread) or project load (under the project lock).
    void apply();
    // Audio thread: as apply in parts, with the grooves' texts left for the GUI thread: each
    // track (under its slot lock), then the project's part.
    void apply_track_in_block(int track);
    void apply_project_in_block();

    // Each setter also sets the flag of all 64 copies.
    void set_recall_tracks(bool value);
    void set_recall_slots(bool value);
    void set_recall_programs(bool value);
    void set_recall_clips(bool value);
    void set_recall_grooves(bool value);

    BOOST_SERIALIZATION_SPLIT_MEMBER()
    void save(oarchive& ar, unsigned version) const;
    void load(iarchive& ar, unsigned version);

  private:
    void apply(bool copy_texts);
    void apply_track(int track, bool copy_texts);
    void apply_project();
    void reset_fields();
    void make_copies();
    void post(int kind) const;
};

} // namespace tessaro

TESSARO_ARCHIVE_CLASS(tessaro::snapshot_imp, 27)
