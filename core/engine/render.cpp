/*
 * Renders the project to WAV files by running the engine's block step without an audio driver. run
 * checks that some track feeds the master and that there is something to play, and fixes the
 * length in frames before any file is made. It then creates the destination folder and opens the
 * master file, hands that file to the project through begin_render, and gives each track its own
 * file or none through prepare_render. Blocks run until the transport passes the length and every
 * frame is written; after that every file is closed and end_render is called.
 */
#include "core/engine/render.h"

#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "core/engine/wav_writer.h"
#include "core/model/playlist_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "platform/file_system.h"
#include "platform/text.h"
#include "platform/utf.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

namespace tessaro
{

namespace
{

namespace fs = std::filesystem;

// Every std::filesystem call here takes its path through to_native_path.
fs::path native(const std::wstring& path)
{
    return fs::path(to_native_path(path));
}

} // namespace

// The folder is the render root, a separator and the project file's stem; an unsaved project uses
// "Noname" as its stem.
std::wstring render::destination_folder(instance& app)
{
    const settings& s = *app.imp->settings;
    const std::wstring root = s.get_folder(settings::render_folder);
    // Without a chosen folder the stem would land at the file system's root.
    if (root.empty())
        return {};
    const std::wstring& file = app.imp->project->file_path;
    return root + path_separator() + path_stem(file.empty() ? L"Noname" : file);
}

// The driver's block size comes first, then the block size in the settings, then 512 when neither
// is positive.
int render::block_frames(instance& app)
{
    // Before any driver ran it reports no block size.
    const int driver = app.imp->audio_block_size();
    if (driver > 0)
        return driver;
    const int chosen = app.imp->settings->imp->block_size;
    return chosen > 0 ? chosen : 512;
}

// A worked case: at 4 bytes per frame this gives (4294967295 - 36) / 4 = 1073741814 frames,
// rounded down.
std::uint64_t render::max_frames(int format)
{
    // The RIFF size holds the data size plus the 36 header bytes after it.
    return (std::uint64_t(0xFFFFFFFFu) - 36) / std::uint64_t(wav_writer::frame_bytes(format));
}

// Appends " (2)", " (3)" and so on until the name is not in taken, then records it. For example,
// with taken holding "Bass" and "Bass (2)", the name "Bass" becomes "Bass (3)". The comparison is
// an exact string match.
std::wstring render::unique_file_name(const std::wstring& name, std::vector<std::wstring>& taken)
{
    const std::wstring base = make_file_name(name);
    std::wstring candidate = base;
    for (int n = 2; std::find(taken.begin(), taken.end(), candidate) != taken.end(); ++n)
        candidate = base + format_wstring(L" (%d)", n);
    taken.push_back(candidate);
    return candidate;
}

render_options render::options_from_settings(instance& app)
{
    const settings_imp& s = *app.imp->settings->imp;
    render_options o;
    o.format = std::clamp(s.render_format, 0, wav_writer::format_count - 1);
    o.sample_rate = s.render_rate;
    o.bars = s.render_bars;
    o.tail_bars = s.render_tail;
    o.to_tracks = s.render_tracks;
    o.block_frames = block_frames(app);
    o.destination = destination_folder(app);
    return o;
}

// Assumes 4 quarters per bar, and negative values count as 0. Without clip switching, song_end is
// taken in 960ths of a quarter and rounded down. For example, song_end 38400 with a 2-bar tail
// gives 40 + 8 = 48 quarters.
long long render::length_quarters(instance& app, const render_options& o)
{
    project_imp& project = *app.imp->project;
    if (project.clip_switch)
        return (long long)std::max(o.bars, 0) * 4;
    return (long long)std::max<int>(project.song_end, 0) / 960 + (long long)std::max(o.tail_bars, 0) * 4;
}

// The result is truncated: 48000 Hz at 120 BPM gives 24000 frames, and 44100 Hz at 130 BPM gives
// 20353. A tempo or rate that is not positive gives 0, which run treats as a failure.
long long render::frames_per_quarter(instance& app, const render_options& o)
{
    // The tempo asked for last, also when no driver has applied it yet: the render plays at it.
    const double tempo = app.imp->project->next_tempo();
    if (!(tempo > 0.0) || o.sample_rate <= 0)
        return 0;
    return (long long)std::trunc(o.sample_rate * 60.0 / tempo);
}

// Each early return before begin_render leaves the engine and the tracks untouched; only the
// folder may have been created by then.
render_result render::run(instance& app, const render_options& o, const std::function<void(float)>& progress,
                          const std::function<void(render_stage)>& stage)
{
    render_result result;
    project_imp& project = *app.imp->project;
    transport_state& tr = *app.imp->transport;

    const int block = o.block_frames > 0 ? o.block_frames : 512;
    // Before any driver ran no track was prepared for blocks: prepare them for the render's.
    if (app.imp->audio_block_size() <= 0 && project.render_block_frames != block) {
        project.render_block_frames = block;
        project.rebuild_track_order_locked();
    }

    // 1-3: something to render.
    bool audio = false, parts = false;
    for (int i = 0; i < project_imp::track_count; ++i) {
        track_imp& t = project.track_at(i);
        audio = audio || t.outputs_to_master();
        parts = parts || !t.playlist->parts.empty();
    }
    if (!audio) {
        result.status = render_status::no_audio;
        result.message = L"Cannot render project because no track processes audio!";
        return result;
    }
    // With clip switching the length comes from the chosen bars, so an empty playlist is still
    // rendered.
    if (!parts && !project.clip_switch) {
        result.status = render_status::empty_playlist;
        result.message = L"Cannot render project because the playlist is empty!";
        return result;
    }

    const std::wstring& folder = o.destination;
    if (folder.empty()) {
        result.status = render_status::no_render_folder;
        result.message = L"No render folder is chosen.\n\nChoose a folder of the kind \"Render\" on the "
                         L"Folders options page, then start the render again.";
        return result;
    }

    // 6: length, decided before anything is written.
    const int format = std::clamp(o.format, 0, wav_writer::format_count - 1);
    const long long quarters = length_quarters(app, o);
    const long long per_quarter = frames_per_quarter(app, o);
    if (per_quarter <= 0 || o.sample_rate <= 0) {
        result.status = render_status::failed;
        result.message = L"An error occured while rendering!";
        return result;
    }
    // For example, 48 quarters of 24000 frames give 1152000 frames, which is 2250 blocks of 512.
    // The block count is at least 1, so the progress division and the loop limit below stay
    // meaningful for a very short render.
    const std::uint64_t total = std::uint64_t(std::max(quarters, 0LL)) * std::uint64_t(per_quarter);
    const std::uint64_t expected_blocks = std::max<std::uint64_t>(total / std::uint64_t(block), 1);
    result.total_frames = total;
    // The message converts the largest frame count that fits into whole bars and into minutes and
    // seconds at the chosen rate.
    if (total > max_frames(format)) {
        const std::uint64_t fit_quarters = max_frames(format) / std::uint64_t(per_quarter);
        const std::uint64_t seconds = max_frames(format) / std::uint64_t(o.sample_rate);
        result.status = render_status::too_long;
        result.message =
            format_wstring(L"The render is too long for a WAV file.\n\nAt this format and "
                           L"sample rate at most %llu bars (%llu:%02llu min) fit.",
                           (unsigned long long)(fit_quarters / 4), (unsigned long long)(seconds / 60),
                           (unsigned long long)(seconds % 60));
        return result;
    }

    // 4-5: the destination folder.
    std::error_code ec;
    // A file sitting at the folder's path is removed only when replace_file is set. Errors from
    // remove and create_directories go into ec and are judged only by the is_folder check after
    // them.
    if (file_exists(folder) && !is_folder(folder)) {
        if (!o.replace_file) {
            result.status = render_status::file_in_place;
            result.message =
                L"Cannot create destination directory\n\n" + folder +
                L"\n\nsince a file with the same name already exists. Delete this file an proceed?";
            return result;
        }
        fs::remove(native(folder), ec);
    }
    fs::create_directories(native(folder), ec);
    if (!is_folder(folder)) {
        result.status = render_status::no_folder;
        result.message = L"Cannot create destination directory\n\n" + folder;
        return result;
    }

    // 10: the master file. Without it the engine is not started.
    if (stage)
        stage(render_stage::opening);
    // The master file takes the folder's stem, which is the project's stem.
    result.master_file = folder + path_separator() + path_stem(folder) + L".wav";
    wav_writer master;
    if (!master.open(result.master_file, format, o.sample_rate)) {
        result.status = render_status::no_master_file;
        result.message = L"Cannot create the file\n\n" + result.master_file;
        return result;
    }

    // 11-12: the engine, and the files of the tracks.
    project.begin_render(master.file(), format, block, double(o.sample_rate), total);
    std::vector<std::unique_ptr<wav_writer>> track_files(project_imp::track_count);
    // The master's stem is reserved first, so no track file can take the master's name.
    std::vector<std::wstring> taken{path_stem(folder)};
    for (int i = 0; i < project_imp::track_count; ++i) {
        track_imp& t = project.track_at(i);
        if (o.to_tracks && t.outputs_to_master()) {
            // Track names come from project files: a name is made a plain file name, so it
            // can never lead out of the destination folder, and unique, so that two tracks of
            // one name (or a track named like the master) never share a file.
            const std::wstring name =
                t.name.empty() ? format_wstring(L"Track %d", i + 1) : std::wstring(t.name);
            auto w = std::make_unique<wav_writer>();
            const std::wstring file = unique_file_name(name, taken);
            if (w->open(folder + path_separator() + file + L".wav", format, o.sample_rate)) {
                t.prepare_render(w->file(), block, format, total);
                track_files[std::size_t(i)] = std::move(w);
                continue;
            }
        }
        // A track that is not rendered to its own file, or whose file failed to open, is given no
        // file and zero frames.
        t.prepare_render(nullptr, block, format, 0);
    }
    // 13-15: the block loop.
    bool success = true;
    // Only two output channels are given to the engine, and no driver inputs.
    std::vector<float> left(std::size_t(block), 0.0f), right(std::size_t(block), 0.0f);
    float* outputs[2] = {left.data(), right.data()};
    // Every open stream's error flag is checked after each block, so a full disk ends the loop
    // early.
    const auto write_failed = [&] {
        if (std::ferror(master.file()))
            return true;
        for (const auto& w : track_files)
            if (w && std::ferror(w->file()))
                return true;
        return false;
    };
    try {
        // A block count far past the expected one ends a run whose transport does not move.
        const std::uint64_t limit = expected_blocks * 2 + 64;
        do {
            project.process_block(nullptr, 2, outputs, block);
            ++result.blocks;
            if (write_failed()) {
                // A failed write ends the render as a failure.
                success = false;
                break;
            }
            // Progress is reported as a percentage every 32 blocks; it can pass 100 when more
            // blocks run than expected.
            if (progress && result.blocks % 32 == 0)
                progress(float(result.blocks) / float(expected_blocks) * 100.0f);
            if (result.blocks > limit) {
                success = false;
                break;
            }
        } while (double(tr.song_position) < double(quarters) || project.render_frames_written < total);
    } catch (...) {
        success = false;
    }
    // Even a loop that ended normally fails unless exactly the computed number of frames reached
    // the master.
    success = success && project.render_frames_written == total;
    if (stage)
        stage(render_stage::closing);

    // 16-18: patch and close every file.
    for (int i = 0; i < project_imp::track_count; ++i) {
        track_imp& t = project.track_at(i);
        auto& w = track_files[std::size_t(i)];
        if (w) {
            // close is written before && success so that it runs even after a failure; the track's
            // byte count goes to close.
            success = w->close(t.render_bytes_written) && success;
            w.reset();
        }
        // Every track's render state is cleared, including tracks that had no file.
        t.prepare_render(nullptr, block, format, 0);
    }
    project.render_file = nullptr;
    // As with the track files, the master is closed whatever the outcome, using the byte count the
    // engine kept.
    success = master.close(project.render_bytes_written) && success;

    // 19.
    project.end_render();
    result.status = success ? render_status::finished : render_status::failed;
    result.message = success ? L"Rendering finished successfully!" : L"An error occured while rendering!";
    return result;
}

} // namespace tessaro
