// The track's archive body and track files.
#include "app/change_kinds.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/manager.h"
#include "app/settings_imp.h"
#include "core/model/drummap.h"
#include "core/model/groove.h"
#include "core/model/pattern_imp.h"
#include "core/model/playlist_imp.h"
#include "core/model/project_imp.h"
#include "core/model/save_rollback.h"
#include "core/model/scene_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "core/plugins/slot_handle.h"

#include <boost/serialization/set.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <utility>

namespace tessaro
{

namespace
{

int in_range(int v, int low, int high, int fallback)
{
    return v >= low && v <= high ? v : fallback;
}

float finite_or(float v, float low, float high, float fallback)
{
    return std::isfinite(v) ? std::clamp(v, low, high) : fallback;
}

// Reads "count, then the objects" for a fixed number of nested objects; any other count is malformed.
void expect_count(iarchive& ar, int expected, const char* what)
{
    int count = 0;
    ar >> count;
    if (count != expected)
        throw archive_error(what);
}

// A state the archive holds as not stored is made only when one was made before: read into a new
// state, it leaves that as made.
void load_track_states(track_imp& track, iarchive& ar)
{
    std::unique_ptr<scene_imp> spare;
    for (int i = 0; i < track_imp::scene_count; ++i) {
        if (scene_imp* s = track.scenes.find(i)) {
            ar >> *s;
            continue;
        }
        if (!spare)
            spare = scene_imp::create(track.app, &track);
        try {
            ar >> *spare;
        } catch (...) {
            // What was read before the error stays.
            if (spare->stored)
                track.scenes.adopt(i, std::move(spare));
            throw;
        }
        if (spare->stored)
            track.scenes.adopt(i, std::move(spare));
    }
}

} // namespace

void track_imp::save(oarchive& ar, unsigned) const
{
    const bool content = stored_in_full();
    ar << content;
    if (content)
        save_body(ar);
    file_path.clear();
}

bool track_imp::stored_in_full() const
{
    if (has_content())
        return true;
    // Volume, groove, drum map, clip names and every other value count as well: only a track
    // that would be written exactly as a reset one is stored as the single value false.
    const std::string body = write_archive_text([this](oarchive& ar) { save_body(ar); });
    return body != reset_body_text();
}

std::string track_imp::reset_body_text() const
{
    // The only values of a reset track that the settings decide are its two default channels.
    const bool settled = app && app->imp && app->imp->settings;
    const int input = settled ? app->imp->settings->imp->track_channel : int(channel_all);
    const int recall = settled ? app->imp->settings->imp->recall_channel : int(channel_all);
    static std::mutex cache_lock;
    static std::map<std::pair<int, int>, std::string> cache;
    std::lock_guard<std::mutex> guard(cache_lock);
    auto it = cache.find({input, recall});
    if (it == cache.end()) {
        track_imp fresh(nullptr, nullptr);
        fresh.input_channel = input;
        fresh.recall_channel = recall;
        it = cache
                 .emplace(std::pair{input, recall},
                          write_archive_text([&](oarchive& ar) { fresh.save_body(ar); }))
                 .first;
    }
    return it->second;
}

void track_imp::save_body(oarchive& ar) const
{
    ar << name << info;
    const int slot_index = selected_slot, scene_index = current_scene, clip_index = current_clip;
    ar << slot_index << scene_index << clip_index;
    const float v = volume, p = pan;
    ar << v << p;
    const bool on_ = on, mute_ = mute, solo_ = solo, chain_ = chain;
    ar << on_ << mute_ << solo_ << chain_;
    const bool legacy = false;
    ar << legacy;
    const int partner = partner_offset, channel = input_channel;
    ar << partner << channel;
    ar << legacy;
    ar << *groove;
    const int slot_total = slot_count;
    ar << slot_total;
    for (const auto& s : slots)
        ar << *s->get();
    const int scene_total = scene_count;
    ar << scene_total;
    // A state not made yet is written as a reset one is.
    scene_imp blank(nullptr, nullptr);
    for (int i = 0; i < scene_count; ++i) {
        const scene_imp* s = scenes.find(i);
        ar << (s ? *s : blank);
    }
    const int clip_total = clip_count;
    ar << clip_total;
    // The audio thread plays and records the clips and the playlist under the player lock: each
    // clip and the playlist hold it only while they copy their events or parts, one at a time,
    // and write the copy without it.
    for (const auto& c : clips)
        ar << *c;
    ar << *playlist;
    const int recall = recall_channel, merge = merge_track;
    const bool always = clip_mode == 2;
    ar << recall << merge << always;
    std::vector<int> targets;
    std::vector<float> levels;
    for (int i = 0; i < send_count; ++i) {
        targets.push_back(send_targets[std::size_t(i)]);
        levels.push_back(send_levels[std::size_t(i)]);
    }
    ar << targets << levels << show_sends;
    ar << legacy;
    ar << *drum_map << editor_mode;
    const int mode = clip_mode;
    ar << mode;
    const bool only_selected = play_only_selected_clip;
    ar << only_selected;
    const int in_port = midi_input_port, out_port = midi_output_port, audio_in = audio_input_port,
              audio_out = audio_output_port;
    ar << in_port << out_port << audio_in << audio_out;
    const bool post_ = sends_post, thru = send_thru;
    ar << post_ << thru;
    ar << keywords;
    ar << fade_inertia;
    const bool chain_slots_ = chain_slots;
    ar << chain_slots_;
    const bool lock_remote = lock_clip_remote_;
    ar << lock_remote;
}

void track_imp::load(iarchive& ar, unsigned version)
{
    reset(false, false);
    load_body(ar, version);
    drum_map->update_key_list();
    // The current state stays selected; what was saved after its recall stands, so nothing is
    // recalled until the musician or a note asks.
    post(change_states);
    update_note_table();
    refresh_player_locked();
    file_path.clear();
}

void track_imp::load_body(iarchive& ar, unsigned version)
{
    bool content = false;
    ar >> content;
    if (!content)
        return;
    ar >> name >> info;
    int slot_index = 0, scene_index = 0, clip_index = 0;
    ar >> slot_index >> scene_index >> clip_index;
    selected_slot = in_range(slot_index, 0, slot_count - 1, 0);
    current_scene = in_range(scene_index, 0, scene_count - 1, 0);
    current_clip = in_range(clip_index, 0, clip_count - 1, 0);
    float v = 2.0f, p = 0.5f;
    ar >> v >> p;
    volume = finite_or(v, 0.0f, 1e6f, 2.0f);
    pan = finite_or(p, 0.0f, 1.0f, 0.5f);
    bool on_ = true, mute_ = false, solo_ = false, chain_ = false;
    ar >> on_ >> mute_ >> solo_ >> chain_;
    on = on_;
    mute = mute_;
    solo = solo_;
    chain = chain_;
    bool audio_switch = false;
    ar >> audio_switch;
    if (version < 13)
        audio_input_port = audio_switch ? 0 : -1;
    int partner = 0, channel = -1;
    ar >> partner >> channel;
    partner_offset = in_range(partner, -63, 63, 0);
    input_channel = in_range(channel, channel_selected, channel_off, channel_all);
    bool midi_switch = false;
    ar >> midi_switch;
    if (version < 13)
        midi_output_port = midi_switch ? port_internal : -1;
    ar >> *groove;
    expect_count(ar, slot_count, "a track holds 8 slots");
    for (auto& s : slots)
        ar >> *s->get();
    expect_count(ar, scene_count, "a track holds 128 track states");
    load_track_states(*this, ar);
    expect_count(ar, clip_count, "a track holds 128 clips");
    {
        // One copy for the player, not one per clip.
        publish_scope once(this);
        for (auto& c : clips)
            ar >> *c;
        ar >> *playlist;
    }
    if (version >= 1) {
        int recall = -1, merge = -1;
        bool always = false;
        ar >> recall >> merge >> always;
        recall_channel = in_range(recall, channel_selected, channel_off, channel_all);
        if (version < 21) {
            // Older archives stored the merge source relative to nothing; it is made an index here.
            merge = merge != 0 ? merge - index : -1;
        }
        merge_track = in_range(merge, -1, 63, -1);
        clip_mode = always ? 2 : (version < 9 ? 0 : int(clip_mode));
    }
    if (version > 2) {
        std::vector<int> targets;
        std::vector<float> levels;
        ar >> targets >> levels >> show_sends;
        if (targets.size() > std::size_t(send_count) || levels.size() > std::size_t(send_count))
            throw archive_error("more than three sends");
        for (std::size_t i = 0; i < targets.size(); ++i)
            send_targets[i] = in_range(targets[i], -1, 63, -1);
        for (std::size_t i = 0; i < levels.size(); ++i)
            send_levels[i] = finite_or(levels[i], 0.0f, 1e6f, 1.0f);
    }
    if (version > 4) {
        bool input_on = true;
        ar >> input_on;
        if (version < 13 && !input_on)
            input_channel = channel_off;
    }
    if (version > 6) {
        int mode = 0;
        ar >> *drum_map >> mode;
        editor_mode = in_range(mode, 0, 1, 0);
    }
    if (version > 8) {
        int mode = -1;
        ar >> mode;
        clip_mode = in_range(mode, -1, 2, -1);
    }
    if (version > 10) {
        bool only_selected = true;
        ar >> only_selected;
        play_only_selected_clip = only_selected;
    }
    if (version > 12) {
        int in_port = -1, out_port = -1, audio_in = -1, audio_out = 0;
        ar >> in_port >> out_port >> audio_in >> audio_out;
        midi_input_port = in_range(in_port, -2, port_internal, -1);
        midi_output_port = in_range(out_port, -1, port_internal, -1);
        audio_input_port = in_range(audio_in, -1, 31, -1);
        audio_output_port = in_range(audio_out, -1, 31, 0);
    }
    if (version > 19) {
        bool post_ = true, thru = false;
        ar >> post_ >> thru;
        sends_post = post_;
        send_thru = thru;
    } else {
        sends_post = false;
        send_thru = true;
    }
    if (version > 20)
        ar >> keywords;
    if (version > 21) {
        float inertia = 0.0f;
        ar >> inertia;
        init_fade_inertia(inertia);
    }
    if (version > 25) {
        bool chain_slots_ = true;
        ar >> chain_slots_;
        chain_slots = chain_slots_;
    }
    if (version > 26) {
        bool lock_remote = false;
        ar >> lock_remote;
        lock_clip_remote_ = lock_remote;
    }
}

void track_imp::hold_for_save(save_rollback& held)
{
    held.keep_path(file_path);
    held.keep_path(groove->file_path);
    held.keep_path(drum_map->file_path);
    for (const auto& s : slots)
        s->get()->hold_for_save(held);
    for (const auto& c : clips)
        held.defer(*c);
}

write_result track_imp::save_file(const std::wstring& path)
{
    // A save that fails leaves the track and what it holds as they were.
    save_rollback held;
    hold_for_save(held);
    const write_result ok = write_archive_file(path, [this](oarchive& ar) { ar << *this; });
    held.finish(ok.written());
    if (ok) {
        file_path = path;
        if (app && app->imp && app->imp->manager)
            app->imp->manager->add_file(info, path, manager::track, L"", keywords);
    }
    post(change_track_files);
    post(change_files);
    post(change_librarian);
    return ok;
}

bool track_imp::load_file(const std::wstring& path, bool* newer)
{
    // The file is read before the project lock is taken, and into a track of its own that creates
    // no plug-ins: one that does not read whole changes nothing.
    if (newer)
        *newer = false;
    std::string bytes;
    if (!read_whole_file(path, bytes))
        return false;
    {
        track_imp scratch(nullptr, nullptr);
        scratch.index = project ? int(project->current_track_index) : index;
        if (!read_archive_text(
                bytes, [&](iarchive& ar) { ar >> scratch; }, newer))
            return false;
    }
    bool ok = false;
    {
        std::unique_ptr<lock_scope> guard;
        if (project) {
            guard = std::make_unique<lock_scope>(*project->project_lock);
            index = project->current_track_index;
        }
        // The live plug-ins can still refuse a program the check could not test against them: the
        // track as it was is kept to be read back.
        ok = replace_from_archive(*this, bytes, file_path, path) == archive_replace::read;
        if (project)
            project->rebuild_track_order();
    }
    post(change_files);
    post(change_librarian);
    return ok;
}

} // namespace tessaro
