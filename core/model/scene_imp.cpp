/*
 * Stores and recalls a track state. capture_from copies a track's mix, slot programs and mixer
 * values, clip selection, clip switches and groove into the scene's fields. apply_to writes back
 * only the groups whose recall flag is set, then posts the change kinds the views listen for. A
 * recall on the audio thread copies only the groove's values and leaves the track a pointer to
 * this scene's groove, whose texts the GUI thread copies later. Save and load use one fixed field
 * order; load reads each later field only from archive versions that hold it, then brings indexes
 * back into range.
 */
#include "core/model/scene_imp.h"

#include "app/change_kinds.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/model/pattern_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"

#include <boost/serialization/string.hpp>

namespace tessaro
{

namespace
{

// Reads a fixed-size array stored as a count and its items; a count above the size fails the load.
template <class T, std::size_t N> void load_array(iarchive& ar, T (&items)[N])
{
    // The count is read and checked before any item, so a file that claims more items than the
    // array holds throws before anything is written past its end. A smaller count leaves the
    // remaining items as they were.
    boost::serialization::collection_size_type count;
    ar >> count;
    if (std::size_t(count) > N)
        throw archive_error("array count exceeds its size");
    for (std::size_t i = 0; i < std::size_t(count); ++i)
        ar >> items[i];
}

template <class T, std::size_t N> void save_array(oarchive& ar, const T (&items)[N])
{
    // The full array size is always written, so a file saved here loads every item. For example,
    // sends writes a count of 4 and then four values.
    const boost::serialization::collection_size_type count(N);
    ar << count;
    for (const T& item : items)
        ar << item;
}

// The groove's playback values without its texts, so that nothing is allocated.
void copy_groove_values(tessaro::groove& to, const tessaro::groove& from)
{
    // Each value is assigned directly and the name and info strings are skipped, because copying
    // them could allocate. apply_to relies on this when it is called without copy_texts.
    to.out_transpose = from.out_transpose;
    to.out_velocity = from.out_velocity;
    to.out_delay = from.out_delay;
    to.out_length = from.out_length;
    to.swing_quantize = from.swing_quantize;
    to.swing_first = from.swing_first;
    to.swing_interval = from.swing_interval;
    to.swing_delay = from.swing_delay;
    to.swing_velocity = from.swing_velocity;
    to.swing_length = from.swing_length;
    to.human_velocity = from.human_velocity;
    to.human_delay = from.human_delay;
    to.human_length = from.human_length;
    to.accent_velocity = from.accent_velocity;
    to.accent_delay = from.accent_delay;
    to.accent_length = from.accent_length;
    to.accent_transpose = from.accent_transpose;
    to.arp_snap = from.arp_snap;
    to.arp_mode = from.arp_mode;
    to.arp_octaves = from.arp_octaves;
    to.arp_semitones = from.arp_semitones;
    to.arp_reverse = from.arp_reverse;
    to.arp_octaves_first = from.arp_octaves_first;
    to.arp_like_clip = from.arp_like_clip;
    to.arp_velocity_sens = from.arp_velocity_sens;
    to.arp_steps = from.arp_steps;
    to.arp_padding = from.arp_padding;
}

// The groove's layout as copy_groove_values knows it: a value added to the groove fails here.
struct groove_layout {
    // A member that changes the groove's size makes the assertion below fail to compile until this
    // layout and copy_groove_values are updated together.
    std::wstring texts[3];
    std::int32_t values[21];
    bool switches[3];
    std::int32_t arp_values[3];
};
static_assert(sizeof(tessaro::groove) == sizeof(groove_layout));

} // namespace

std::unique_ptr<scene_imp> scene_imp::create(instance* app, track_imp* track)
{
    auto scene = std::make_unique<scene_imp>(app, track);
    scene->reset_fields();
    return scene;
}

scene_imp::scene_imp(instance* app, track_imp* track) : app(app), track(track) {}

void scene_imp::post(int kind) const
{
    if (app && app->imp)
        app->imp->post_change(kind);
}

void scene_imp::post_state_group() const
{
    for (int kind : {change_track, change_slot, change_program, change_clip, change_clip_editor,
                     change_playlist, change_states})
        post(kind);
}

void scene_imp::reset_fields()
{
    // The recall flags, launch mode, info, slot mixer arrays and clip switches are not touched
    // here; only the fields listed below go back to their defaults.
    stored = false;
    name.clear();
    locked = false;
    volume = 2.0f;
    pan = 0.5f;
    for (float& s : sends)
        s = 0.0f;
    mute = false;
    solo = false;
    for (int& p : programs)
        p = 0;
    current_clip = 0;
    remote_note = -1;
    groove.reset();
}

void scene_imp::reset()
{
    reset_fields();
    post(change_states);
}

void scene_imp::capture()
{
    if (track)
        capture_from(*track);
}

void scene_imp::apply()
{
    if (track)
        apply_to(*track);
}

void scene_imp::apply_in_block()
{
    if (track)
        apply_to(*track, false);
}

void scene_imp::capture_from(track_imp& source, bool auto_lock)
{
    // A locked state keeps what it holds: a capture neither overwrites its values nor takes new
    // defaults.
    if (locked)
        return;
    // Only the first capture takes the launch mode and recall flags from the project's defaults.
    // With no project, a default-constructed set is used. Later captures keep whatever flags have
    // been set since.
    if (!stored) {
        const project_defaults* defaults = nullptr;
        if (app && app->imp && app->imp->project)
            defaults = app->imp->project->defaults.get();
        const project_defaults fallback;
        const project_defaults& d = defaults ? *defaults : fallback;
        launch_mode = d.launch_default;
        recall_tracks = d.recall_tracks;
        recall_slots = d.recall_slots;
        recall_programs = d.recall_programs;
        recall_clips = d.recall_clips;
        recall_groove = d.recall_grooves;
    }
    stored = true;
    volume = source.volume;
    pan = source.pan;
    mute = source.mute;
    solo = source.solo;
    for (int i = 0; i < 3; ++i)
        sends[i] = source.send_levels[i];
    // The track has three sends; the fourth entry is kept at 0 so the saved array stays four long.
    sends[3] = 0.0f;
    for (int i = 0; i < slot_count; ++i) {
        programs[i] = source.slot_program(i);
        const slot_mix m = source.get_slot_mix(i);
        slot_levels[i] = m.level;
        slot_pans[i] = m.pan;
        slot_input_b[i] = m.input_b;
        slot_output_b[i] = m.output_b;
        slot_input_a[i] = m.input_a;
        slot_mutes[i] = m.mute;
        slot_solos[i] = m.solo;
    }
    current_clip = source.current_clip;
    groove.assign(*source.groove);
    for (int i = 0; i < clip_count; ++i)
        clip_switches[i] = source.clip(i).switched_on;
    if (auto_lock && app && app->imp && app->imp->option(option_auto_lock))
        set_locked(true);
}

void scene_imp::apply_to(track_imp& target)
{
    apply_to(target, true);
}

void scene_imp::apply_to(track_imp& target, bool copy_texts)
{
    // A state that was never captured, or was loaded as not stored, has nothing to apply and
    // leaves the track untouched.
    if (!stored)
        return;
    if (recall_tracks) {
        target.volume = volume;
        target.pan = pan;
        target.mute = mute;
        target.solo = solo;
        for (int i = 0; i < 3; ++i)
            target.send_levels[i] = sends[i];
    }
    if (recall_programs) {
        for (int i = 0; i < slot_count; ++i) {
            // change_program is posted once per slot here, and once more by post_state_group at
            // the end.
            target.recall_slot_program(i, programs[i]);
            post(change_program);
        }
    }
    if (recall_slots) {
        for (int i = 0; i < slot_count; ++i)
            target.set_slot_mix(i, slot_mix{slot_levels[i], slot_pans[i], slot_input_b[i], slot_output_b[i],
                                            slot_input_a[i], slot_mutes[i], slot_solos[i]});
    }
    if (recall_clips) {
        // current_clip is never negative here, because load brings it into range. select_clip
        // therefore selects it directly instead of searching for an empty clip.
        target.select_clip(current_clip);
        for (int i = 0; i < clip_count; ++i)
            target.clip(i).switched_on = clip_switches[i];
    }
    if (recall_groove) {
        if (copy_texts) {
            target.groove->assign(groove);
            // Clearing the pointer means a text copy still waiting from an audio-thread recall
            // will not run later and overwrite the texts just copied.
            target.recalled_groove = nullptr;
        } else {
            copy_groove_values(*target.groove, groove);
            // The track keeps a pointer to this scene's groove. copy_recalled_groove_texts takes
            // it with an exchange and copies the name and info, so this scene has to outlive that
            // copy.
            target.recalled_groove = &groove;
            target.request_finish_recalls();
        }
    }
    post_state_group();
}

void scene_imp::set_locked(bool value)
{
    locked = value;
    post_state_group();
}

void scene_imp::save(oarchive& ar, unsigned) const
{
    ar << stored;
    if (!stored)
        return;
    ar << name << info;
    ar << recall_tracks << recall_programs << recall_clips << recall_groove;
    ar << volume << pan << mute << solo;
    const int program_count = slot_count;
    ar << program_count;
    for (int p : programs)
        ar << p;
    ar << current_clip;
    ar << groove;
    ar << remote_note;
    save_array(ar, sends);
    save_array(ar, slot_levels);
    save_array(ar, slot_pans);
    save_array(ar, slot_input_b);
    save_array(ar, slot_output_b);
    save_array(ar, slot_input_a);
    save_array(ar, slot_mutes);
    save_array(ar, slot_solos);
    ar << recall_slots;
    ar << launch_mode;
    save_array(ar, clip_switches);
    ar << locked;
}

void scene_imp::load(iarchive& ar, unsigned version)
{
    // Fields that a file of this version does not hold keep the defaults reset_fields gives them,
    // or their current values for the fields it leaves alone.
    reset_fields();
    ar >> stored;
    if (!stored)
        return;
    ar >> name >> info;
    ar >> recall_tracks >> recall_programs >> recall_clips >> recall_groove;
    ar >> volume >> pan >> mute >> solo;
    int program_count = 0;
    ar >> program_count;
    // A count outside 0..slot_count would write outside programs, so the file is refused. A
    // smaller count leaves the remaining programs at 0.
    if (program_count < 0 || program_count > slot_count)
        throw archive_error("track state program count out of range");
    for (int i = 0; i < program_count; ++i)
        ar >> programs[i];
    ar >> current_clip;
    ar >> groove;
    // Each later field is read only from versions that wrote it, in the same order save writes
    // them all.
    if (version >= 1)
        ar >> remote_note;
    if (version > 2)
        load_array(ar, sends);
    if (version > 4) {
        load_array(ar, slot_levels);
        load_array(ar, slot_pans);
        load_array(ar, slot_input_b);
        load_array(ar, slot_output_b);
        load_array(ar, slot_input_a);
        load_array(ar, slot_mutes);
        load_array(ar, slot_solos);
    }
    if (version > 5)
        ar >> recall_slots;
    if (version > 7) {
        ar >> launch_mode;
        load_array(ar, clip_switches);
    }
    if (version > 22)
        ar >> locked;
    // Values that index tables or select a clip are brought into range.
    if (current_clip < 0 || current_clip >= clip_count)
        current_clip = 0;
    if (remote_note < -1 || remote_note > 127)
        remote_note = -1;
    if (launch_mode < 0 || launch_mode > 2)
        launch_mode = 0;
}

} // namespace tessaro
