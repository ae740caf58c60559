// The project's archive body, the bodies of its defaults and remote surface, and project files.
#include "app/change_kinds.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/manager.h"
#include "core/model/project_imp.h"
#include "core/model/save_rollback.h"
#include "core/model/snapshot_imp.h"
#include "core/model/track_imp.h"

#include <boost/serialization/set.hpp>
#include <boost/serialization/string.hpp>

#include <cmath>

namespace tessaro
{

namespace
{

// Set while this thread writes a rack copy: other threads' saves write the running transport.
thread_local bool writing_rack = false;

} // namespace

void project_defaults::save(oarchive& ar, unsigned) const
{
    ar << text_2 << text_3 << launch_default;
    ar << recall_master << recall_tracks << recall_slots << recall_programs << recall_clips << recall_grooves
       << indirect;
}

void project_defaults::load(iarchive& ar, unsigned)
{
    ar >> text_2 >> text_3 >> launch_default;
    ar >> recall_master >> recall_tracks >> recall_slots >> recall_programs >> recall_clips >>
        recall_grooves >> indirect;
    if (launch_default < 0 || launch_default > 2)
        launch_default = 0;
}

void project_surface::save(oarchive& ar, unsigned) const
{
    ar << text_2 << text_3;
    const int channel = remote_channel;
    ar << channel;
    for (const auto& n : note) {
        const int v = n;
        ar << v;
    }
}

void project_surface::load(iarchive& ar, unsigned)
{
    ar >> text_2 >> text_3;
    int channel = 0;
    ar >> channel;
    // 16 is "Off": no channel takes transport notes.
    remote_channel = channel >= -1 && channel <= 16 ? channel : 0;
    for (auto& n : note) {
        int v = -1;
        ar >> v;
        n = v >= 0 && v <= 127 ? v : -1;
    }
}

void project_imp::save(oarchive& ar, unsigned) const
{
    const transport_state* tr = transport();
    // A tempo asked for and not yet applied (no driver runs, or none has run yet) is the project's;
    // so is a loop switch.
    const double tempo = writing_rack ? double(tempo_request) : next_tempo();
    const bool loop_on = writing_rack || (pending_transport_requests() & (bit_loop_on | bit_loop_off))
                             ? bool(loop_request)
                             : tr && tr->loop_on;
    const double position = tr && !writing_rack ? double(tr->song_position) : 0.0;
    const bool playing = tr && !writing_rack && tr->playing;

    ar << name << notes;
    const int current = current_track_index, first_visible = first_visible_track;
    ar << current << first_visible;
    const bool clip_on = clip_switch, sync = host_sync;
    ar << clip_on << reserved_flag << sync << loop_on;
    ar << tempo << position;
    const int start = loop_start, length = loop_length;
    ar << start << length << playlist_zoom;
    const int track_total = track_count;
    ar << track_total;
    for (const auto& t : tracks)
        ar << *t;
    const int snapshot_total = snapshot_count;
    ar << snapshot_total;
    for (const auto& s : snapshots)
        ar << *s;
    ar << playing << legacy_remote_channel;
    const float left = master_left, right = master_right;
    ar << left << right;
    ar << *defaults;
    const int snapshot = current_snapshot;
    ar << snapshot;
    ar << note_velocity << clip_individual_view << audition << editor_toolbar;
    ar << info << keywords;
    ar << *surface;
    file_path.clear();
}

void project_imp::load(iarchive& ar, unsigned version)
{
    reset(false);
    bool loop_on = false, playing = false, clip_on = true, sync = false;
    double tempo = 120.0, position = 0.0;
    int current = 0, start = 0, length = 4, first_visible = 0;

    ar >> name >> notes;
    ar >> current >> first_visible;
    ar >> clip_on >> reserved_flag >> sync >> loop_on;
    ar >> tempo >> position;
    ar >> start >> length >> playlist_zoom;
    int count = 0;
    ar >> count;
    if (count != track_count)
        throw archive_error("a project holds 64 tracks");
    for (int i = 0; i < track_count; ++i) {
        track_at(i).index = i;
        ar >> track_at(i);
    }
    ar >> count;
    if (count != snapshot_count)
        throw archive_error("a project holds 128 global states");
    for (auto& s : snapshots)
        ar >> *s;
    if (version >= 1)
        ar >> playing >> legacy_remote_channel;
    float left = 1.0f, right = 1.0f;
    if (version > 4)
        ar >> left >> right;
    if (version > 7)
        ar >> *defaults;
    int snapshot = 0;
    if (version > 9)
        ar >> snapshot;
    if (version > 16)
        ar >> note_velocity >> clip_individual_view >> audition >> editor_toolbar;
    if (version > 20)
        ar >> info >> keywords;
    if (version > 22) {
        ar >> *surface;
    } else {
        const int channel = legacy_remote_channel;
        surface->remote_channel = channel >= -1 && channel <= 15 ? channel : 0;
    }

    // Values that select or index are brought into range; the pages and the engine index with them.
    current_track_index = current >= 0 && current < track_count ? current : 0;
    first_visible_track = first_visible >= 0 && first_visible <= track_count - 8 ? first_visible : 0;
    clip_switch = clip_on;
    current_snapshot = snapshot >= 0 && snapshot < snapshot_count ? snapshot : 0;
    set_master_left(left);
    set_master_right(right);
    if (!std::isfinite(tempo) || tempo <= 0.0)
        tempo = 120.0;
    if (!std::isfinite(position) || position < 0.0)
        position = 0.0;
    if (playlist_zoom < 1)
        playlist_zoom = 16;
    note_velocity = std::clamp(note_velocity, 1, 127);

    update_song_length();
    if (transport_state* tr = transport()) {
        tr->song_position = position;
        tr->beat_ahead = false;
        tr->bar_ahead = false;
    }
    // The engine pushes every transport value again. A project file or a song switches host sync
    // off and starts from the top when it was saved playing; the host's session comes back as it
    // was saved, and starting it is left to the host or the user.
    const bool starts = playing && !session_load;
    request_host_sync(session_load && sync);
    request_tempo(tempo);
    // The load's own stop leaves the stored position where it is, "Rewind on Stop" or not.
    request_loaded_position(starts ? 0.0 : position);
    set_loop(loop_on);
    if (starts)
        set_playing(true);
    request_loop_start(start);
    set_loop_length(length);
    // The current global state stays selected without a recall: the mix comes back as it was
    // saved, and a recall asked for in the project the load replaced is dropped.
    pending_snapshot = -1;
    rebuild_remote_table = true;
    file_path.clear();
}

void project_imp::hold_for_save(save_rollback& held)
{
    held.keep_path(file_path);
    for (const auto& t : tracks)
        t->hold_for_save(held);
}

std::string project_imp::archive_copy()
{
    // Writing the body empties the paths and drops the clips' histories as a save does: a copy is
    // no save, so everything is given back, written or not.
    save_rollback held;
    hold_for_save(held);
    std::string bytes = write_archive_text([this](oarchive& ar) { ar << *this; });
    held.finish(false);
    return bytes;
}

std::string project_imp::rack_copy()
{
    struct rack_scope {
        rack_scope() { writing_rack = true; }
        ~rack_scope() { writing_rack = false; }
    } scope;
    return archive_copy();
}

write_result project_imp::save_file(std::wstring path)
{
    // A save that fails leaves the project and what it holds as they were: the next save still goes
    // to the same files.
    save_rollback held;
    hold_for_save(held);
    const write_result ok = write_archive_file(path, [this](oarchive& ar) { ar << *this; });
    held.finish(ok.written());
    if (ok) {
        file_path = path;
        if (app && app->imp && app->imp->manager)
            app->imp->manager->add_file(info, path, manager::project, L"", keywords);
    }
    post(change_project_files);
    post(change_files);
    post(change_librarian);
    post(change_project);
    return ok;
}

bool project_imp::load_file(const std::wstring& path)
{
    // A file that cannot be read at all leaves the open project as it is.
    std::string bytes;
    if (!read_whole_file(path, bytes) || !is_archive_text(bytes))
        return false;
    return load_file(path, bytes);
}

bool project_imp::reads_as_project(const std::string& bytes, bool* newer)
{
    // A project of its own, outside the application: it creates no plug-ins, posts nothing and
    // leaves the transport alone.
    project_imp scratch(nullptr);
    scratch.indexing = true;
    scratch.create_snapshots();
    return read_archive_text(
        bytes, [&](iarchive& ar) { ar >> scratch; }, newer);
}

bool project_imp::load_file(const std::wstring& path, const std::string& bytes, bool checked, bool session)
{
    if (!checked && !reads_as_project(bytes))
        return false;
    bool ok = false;
    {
        lock_scope guard(*project_lock);
        session_load = session;
        // The live plug-ins can still refuse what the check could not see (a program that no
        // longer fits a plug-in's parameters), so the open project is kept to be read back.
        const archive_replace result = replace_from_archive(*this, bytes, file_path, path);
        ok = result == archive_replace::read;
        if (result == archive_replace::lost) {
            // Nothing whole is left: a new project without a path, so that no save overwrites a file.
            reset(false);
            apply_settings_to_tracks();
            update_song_length();
            file_path.clear();
        }
        session_load = false;
        rebuild_track_order();
    }
    post(change_project);
    post(change_files);
    post(change_librarian);
    return ok;
}

} // namespace tessaro
