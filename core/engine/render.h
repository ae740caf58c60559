#pragma once
// The WAV render run without its page: checks, destination folder, master and track
// files, the block loop over the engine, and the closing of every file. The render
// page adds the wait cursor, the disabled main window and the messages.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tessaro
{

class instance;

struct render_options {
    int format = 0;
    int sample_rate = 44100;
    int bars = 1;
    int tail_bars = 0;
    bool to_tracks = false;
    int block_frames = 512;
    // The folder the files go to; empty when no render folder is chosen.
    std::wstring destination;
    // A file in the place of the destination folder is deleted (the page asks first).
    bool replace_file = false;
};

enum class render_status {
    finished,
    no_audio,         // "Cannot render project because no track processes audio!"
    empty_playlist,   // "Cannot render project because the playlist is empty!"
    no_render_folder, // no render folder is chosen in the settings
    too_long,         // a file would not fit the 32-bit sizes of a WAV header
    file_in_place,    // a file has the destination folder's name
    no_folder,        // "Cannot create destination directory\n\n" + folder
    no_master_file,   // the master file could not be created: the engine is not started
    failed,           // "An error occured while rendering!"
};

// The points of a run at which the page shows its state: the files are about to be opened (every
// check passed, nothing is written yet), the block loop has ended and the files are being closed.
enum class render_stage { opening, closing };

struct render_result {
    render_status status = render_status::failed;
    std::uint64_t total_frames = 0;
    std::uint64_t blocks = 0;
    std::wstring master_file;
    // The text of the message the page shows.
    std::wstring message;
};

class render
{
  public:
    // The folder a run writes into: the Render folder, then the project file's stem or "Noname";
    // empty when no Render folder is chosen.
    static std::wstring destination_folder(instance& app);
    // Frames per block: the audio driver's, else the settings' block size, else 512.
    static int block_frames(instance& app);
    // The most frames a WAV file of the format can hold.
    static std::uint64_t max_frames(int format);
    // Per-track file names: each track name made a plain file name and unique in the folder,
    // where the master file's name is taken already.
    static std::wstring unique_file_name(const std::wstring& name, std::vector<std::wstring>& taken);
    // Settings of the application: format, rate, bars, tail, tracks and the folder above.
    static render_options options_from_settings(instance& app);
    // Quarter notes to render and frames per quarter note, as the run computes them.
    static long long length_quarters(instance& app, const render_options& o);
    static long long frames_per_quarter(instance& app, const render_options& o);

    // Runs the render on the calling thread with the drivers stopped around it. progress
    // receives the percentage after every 32nd block; stage hears of the opening and closing
    // of the files (nothing when the run is refused).
    static render_result run(instance& app, const render_options& o,
                             const std::function<void(float percent)>& progress = {},
                             const std::function<void(render_stage)>& stage = {});
};

} // namespace tessaro
