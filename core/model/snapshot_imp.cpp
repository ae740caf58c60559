/*
 * Keeps a global state. capture records each track's current track state index and a full
 * track-state copy of every track, plus the master levels, current track and tempo. apply either
 * writes each copy back to its track or, when indirect, points each track at its recorded state
 * index, and then recalls the master part. The recall flags live on the global state, and the
 * setters and make_copies push them into the copies. The copies are made on first capture or load,
 * and reset clears them without destroying them.
 */
#include "core/model/snapshot_imp.h"

#include "app/change_kinds.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"

#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

#include <algorithm>

namespace tessaro
{

std::unique_ptr<snapshot_imp> snapshot_imp::create(instance* app, project_imp* project)
{
    return std::make_unique<snapshot_imp>(app, project);
}

// track_states starts with one 0 per track and copies with one null pointer per track; make_copies
// fills the pointers.
snapshot_imp::snapshot_imp(instance* app, project_imp* project)
    : app(app), project(project), track_states(track_count, 0), copies(track_count)
{
}

snapshot_imp::~snapshot_imp() = default;

void snapshot_imp::post(int kind) const
{
    if (app && app->imp)
        app->imp->post_change(kind);
}

void snapshot_imp::make_copies()
{
    // Made as the setters left them: reset, with the global state's recall flags.
    for (auto& copy : copies) {
        // Copies already made are kept, so a second call only fills gaps.
        if (copy)
            continue;
        copy = scene_imp::create(app, nullptr);
        copy->recall_tracks = recall_tracks;
        copy->recall_slots = recall_slots;
        copy->recall_programs = recall_programs;
        copy->recall_clips = recall_clips;
        copy->recall_groove = recall_grooves;
    }
}

void snapshot_imp::reset_fields()
{
    name.clear();
    std::fill(track_states.begin(), track_states.end(), 0);
    // Copies are reset, not destroyed, so a later capture reuses them.
    for (auto& copy : copies)
        if (copy)
            copy->reset();
    remote_note = -1;
    current_track = -1;
    locked = false;
    stored = false;
}

void snapshot_imp::reset()
{
    reset_fields();
}

void snapshot_imp::capture()
{
    if (locked || !project)
        return;
    if (!stored) {
        // The first capture takes launch mode, master recall, indirect and the recall flags from
        // the project defaults. The setters run before make_copies, which then gives each new copy
        // the same flags.
        const project_defaults& d = *project->defaults;
        launch_mode = d.launch_default;
        recall_master = d.recall_master;
        indirect = d.indirect;
        set_recall_tracks(d.recall_tracks);
        set_recall_slots(d.recall_slots);
        set_recall_programs(d.recall_programs);
        set_recall_clips(d.recall_clips);
        set_recall_grooves(d.recall_grooves);
    }
    make_copies();
    stored = true;
    for (int i = 0; i < track_count; ++i) {
        track_imp& t = project->track_at(i);
        track_states[std::size_t(i)] = t.current_scene;
        // auto_lock is false: the per-track copies never lock themselves, and the global state's
        // own lock below governs all of them.
        copies[std::size_t(i)]->capture_from(t, false);
    }
    master_left = project->master_left;
    master_right = project->master_right;
    current_track = project->current_track_index;
    tempo = project->tempo_request;
    if (app && app->imp && app->imp->option(option_auto_lock)) {
        locked = true;
        post(change_project);
    }
}

void snapshot_imp::apply()
{
    apply(true);
}

void snapshot_imp::apply_track_in_block(int track)
{
    apply_track(track, false);
}

void snapshot_imp::apply_project_in_block()
{
    apply_project();
}

void snapshot_imp::apply(bool copy_texts)
{
    for (int i = 0; i < track_count; ++i)
        apply_track(i, copy_texts);
    apply_project();
}

void snapshot_imp::apply_track(int i, bool copy_texts)
{
    // A state never stored, a missing project or a track index outside 0..track_count-1 does
    // nothing.
    if (!stored || !project || i < 0 || i >= track_count)
        return;
    track_imp& t = project->track_at(i);
    if (t.exclude_from_global_state)
        return;
    if (!indirect) {
        if (scene_imp* copy = copies[std::size_t(i)].get())
            copy->apply_to(t, copy_texts);
    } else {
        const int n = track_states[std::size_t(i)];
        // Indirect recall only points the track at its own stored state. It sets pending_scene as
        // select_scene does when recalling, so no values are applied here.
        t.current_scene = n;
        t.pending_scene = n;
        post(change_states);
    }
}

void snapshot_imp::apply_project()
{
    if (!stored || !project)
        return;
    if (recall_master) {
        project->set_master_left(master_left);
        project->set_master_right(master_right);
        // With host sync the stored tempo is not requested; the master levels still are.
        if (!project->host_sync)
            project->request_tempo(tempo);
    }
    post(change_project);
}

void snapshot_imp::set_recall_tracks(bool value)
{
    recall_tracks = value;
    for (auto& copy : copies)
        if (copy)
            copy->recall_tracks = value;
}

void snapshot_imp::set_recall_slots(bool value)
{
    recall_slots = value;
    for (auto& copy : copies)
        if (copy)
            copy->recall_slots = value;
}

void snapshot_imp::set_recall_programs(bool value)
{
    recall_programs = value;
    for (auto& copy : copies)
        if (copy)
            copy->recall_programs = value;
}

void snapshot_imp::set_recall_clips(bool value)
{
    recall_clips = value;
    for (auto& copy : copies)
        if (copy)
            copy->recall_clips = value;
}

void snapshot_imp::set_recall_grooves(bool value)
{
    recall_grooves = value;
    for (auto& copy : copies)
        if (copy)
            copy->recall_groove = value;
}

void snapshot_imp::save(oarchive& ar, unsigned) const
{
    ar << stored;
    if (!stored)
        return;
    ar << name << info;
    ar << track_states;
    ar << remote_note << recall_tracks << recall_programs << recall_clips << recall_grooves << indirect;
    const int count = track_count;
    ar << count;
    // Copies exist whenever stored is set, because capture and load both call make_copies.
    for (const auto& copy : copies)
        ar << *copy;
    ar << recall_slots << recall_master << master_left << master_right;
    ar << launch_mode << tempo;
    ar << current_track;
    ar << locked;
}

void snapshot_imp::load(iarchive& ar, unsigned version)
{
    reset_fields();
    ar >> stored;
    if (!stored)
        return;
    make_copies();
    ar >> name >> info;
    std::vector<int> states;
    ar >> states;
    // The list is indexed for every track: anything but one entry per track is a malformed file.
    if (states.size() != std::size_t(track_count))
        throw archive_error("global state does not hold one track state per track");
    // An index outside the track's state range is replaced by 0 instead of failing the load.
    for (int& s : states)
        if (s < 0 || s >= track_imp::scene_count)
            s = 0;
    track_states = std::move(states);
    // Files older than version 1 hold no copies; the copies then stay as make_copies and
    // reset_fields left them.
    if (version >= 1) {
        ar >> remote_note >> recall_tracks >> recall_programs >> recall_clips >> recall_grooves >> indirect;
        int count = 0;
        ar >> count;
        // The loop below reads exactly one copy per slot, so a different count would misread the
        // rest of the file.
        if (count != track_count)
            throw archive_error("global state does not hold one copy per track");
        for (auto& copy : copies)
            ar >> *copy;
    }
    if (version >= 5)
        ar >> recall_slots >> recall_master >> master_left >> master_right;
    if (version > 7)
        ar >> launch_mode >> tempo;
    if (version > 14)
        ar >> current_track;
    if (version > 22)
        ar >> locked;
    // For example, a remote_note of 200 becomes -1 and a launch_mode of 3 becomes 0.
    if (remote_note < -1 || remote_note > 127)
        remote_note = -1;
    if (launch_mode < 0 || launch_mode > 2)
        launch_mode = 0;
}

} // namespace tessaro
