/*
 * Holds the process-wide platform record and the X11 queries around it. globals::get builds one
 * record on first use; its constructor reads the executable's path from /proc/self/exe and derives
 * the stem and a class name from it. data_folder runs find_data_folder lazily and caches the
 * answer until set_program_path changes the path. The modifier queries answer from the innermost
 * live key_event_modifiers on the calling thread, and otherwise read the present keyboard state
 * from the server. poll_note_keys looks up the piano keys' codes once and compares each poll with
 * the state stored in the record.
 */
#include "platform/globals.h"

#include "platform/dialogs.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/utf.h"
#include "platform/window_imp.h"
#include "platform/x11_display.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace tessaro
{

namespace fs = std::filesystem;

// Compared with the keyboard's XKB key names over XkbKeyNameLength characters; index i becomes bit
// i of the piano key set, so the count must match the 25 bits of piano_key_state.
const std::array<const char*, 25> globals::piano_key_names = {
    "AB01", "AC02", "AB02", "AC03", "AB03", "AB04", "AC05", "AB05", "AC06", "AB06", "AC07", "AB07", "AD01",
    "AE02", "AD02", "AE03", "AD03", "AD04", "AE05", "AD05", "AE06", "AD06", "AE07", "AD07", "AD08"};

namespace
{

bool path_exists(const std::wstring& path)
{
    std::error_code error;
    // An empty path counts as missing without touching the file system; the error_code overload
    // turns an unreadable location into false instead of an exception.
    return !path.empty() && fs::exists(fs::path(to_native_path(path)), error);
}

// Whether any key producing the key symbol is down at this moment.
bool key_down(const char keymap[32], Display* d, KeySym symbol)
{
    const KeyCode code = XKeysymToKeycode(d, symbol);
    // XKeysymToKeycode gives 0 when no key produces the symbol, which reads as up. XQueryKeymap's
    // 32 bytes hold one bit per key code, low bit first: code 37 is bit 5 of byte 4.
    return code != 0 && (keymap[code / 8] & (1 << (code % 8))) != 0;
}

bool any_key_down(std::initializer_list<KeySym> symbols)
{
    x11_display* x = x11_display::current();
    // Without a display every modifier reads as up.
    if (!x)
        return false;
    char keymap[32];
    // One keymap snapshot serves all the symbols, so they are tested at the same moment.
    XQueryKeymap(x->display(), keymap);
    for (KeySym s : symbols)
        if (key_down(keymap, x->display(), s))
            return true;
    return false;
}

// Key codes of the piano keys, looked up once by their key names.
std::vector<unsigned> piano_key_codes(Display* d)
{
    std::vector<unsigned> codes(globals::piano_key_names.size(), 0);
    // A code stays 0 for any name the keyboard lacks, and poll_note_keys then never reports that
    // key down.
    XkbDescPtr keyboard = XkbGetMap(d, 0, XkbUseCoreKbd);
    if (!keyboard)
        return codes;
    if (XkbGetNames(d, XkbKeyNamesMask, keyboard) == Success && keyboard->names && keyboard->names->keys) {
        for (int code = keyboard->min_key_code; code <= keyboard->max_key_code; ++code) {
            const char* name = keyboard->names->keys[code].name;
            for (std::size_t i = 0; i < codes.size(); ++i)
                if (std::strncmp(name, globals::piano_key_names[i], XkbKeyNameLength) == 0 && !codes[i])
                    codes[i] = unsigned(code);
        }
    }
    // Frees the map together with the names fetched into it.
    XkbFreeKeyboard(keyboard, 0, True);
    return codes;
}

} // namespace

std::wstring find_data_folder(const std::wstring& program_path, std::wstring* problem)
{
    if (problem)
        problem->clear();
    // Overwritten by each candidate tried, so on failure the function returns the last place
    // looked at.
    std::wstring folder;
    // Every place named on the way, for a quiet search's text.
    std::vector<std::wstring> looked;
    // Records each non-empty place once, sets folder even when the place is missing, and reports
    // whether it exists.
    const auto look = [&](const std::wstring& place) {
        folder = place;
        if (!place.empty() && std::find(looked.begin(), looked.end(), place) == looked.end())
            looked.push_back(place);
        return path_exists(place);
    };
    try {
        const fs::path program(to_native_path(program_path));
        // The registry value comes first; the ini file is read only when that value is missing or
        // names no existing folder.
        if (!look(read_registry_string(L"Software\\Vandelmoor\\Tessaro", L"path"))) {
            // Binary mode keeps CR bytes, which the loop below strips along with any newline.
            std::ifstream ini(program.parent_path() / "Tessaro.ini", std::ios::binary);
            std::string line;
            if (ini && std::getline(ini, line)) {
                // Caps the line at 1023 characters before it is converted to a path.
                if (line.size() > 1023)
                    line.resize(1023);
                while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
                    line.pop_back();
                look(from_native_path(line));
            }
        }
        // Re-tests folder because the ini line may have named an existing folder. For a program at
        // /opt/t/bin/prog the last candidate is /opt/t/Tessaro.
        if (!path_exists(folder) &&
            !look(from_native_path((program.parent_path().parent_path() / "Tessaro").string()))) {
            // Quiet callers get the full list of places; otherwise the box names only the last
            // candidate.
            if (problem) {
                *problem = L"No data folder was found. It was looked for here:\n";
                for (const std::wstring& place : looked)
                    *problem += L"\n" + place;
            } else {
                show_message_box(0, L"Initialization Error", L"The directory\n\n" + folder + L"\n\ndoes not exist!",
                                 box_error);
            }
        }
    } catch (...) {
        // A failed search leaves the folder as far as it got; start-up goes on.
    }
    return folder;
}

globals::globals()
{
    std::error_code error;
    // On failure the error code is set and program stays empty, so path and stem stay empty until
    // set_program_path.
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    program_path_ = from_native_path(program.string());
    program_stem_ = from_native_path(program.stem().string());
    // The record's address, in hexadecimal, is appended to the prefix.
    class_name_ =
        format_wstring(L"vandelmoor.%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)));
}

void globals::set_program_path(const std::wstring& path)
{
    // The same path keeps the cached data folder; a new one clears it, so the next data_folder
    // call searches again with the new path.
    if (path == program_path_)
        return;
    program_path_ = path;
    data_folder_known_ = false;
    data_folder_problem_.clear();
    program_stem_ = from_native_path(fs::path(to_native_path(path)).stem().string());
}

const std::wstring& globals::data_folder(bool quiet)
{
    if (!data_folder_known_) {
        // Set before the search, so later calls never repeat it, even with a different quiet flag:
        // the flag counts only on the first call.
        data_folder_known_ = true;
        data_folder_ = find_data_folder(program_path_, quiet ? &data_folder_problem_ : nullptr);
    }
    return data_folder_;
}

globals& globals::get()
{
    // A function-local static, built on the first call; C++11 makes that initialization
    // thread-safe.
    static globals the_globals;
    return the_globals;
}

namespace
{

// Top of a per-thread stack of key_event_modifiers; each entry reaches the one it hides through
// outer_.
thread_local const key_event_modifiers* handled_key = nullptr;

} // namespace

key_event_modifiers::key_event_modifiers(bool control, bool shift, bool alt)
    : control(control), shift(shift), alt(alt), outer_(handled_key)
{
    // Pushes this onto the calling thread's stack. The destructor pops it by restoring outer_, so
    // nested objects must end in reverse order of creation, as automatic objects do.
    handled_key = this;
}

key_event_modifiers::~key_event_modifiers()
{
    handled_key = outer_;
}

bool is_control_down()
{
    // The innermost live event answers if there is one; otherwise the keys held at this moment
    // answer.
    return handled_key ? handled_key->control : any_key_down({XK_Control_L, XK_Control_R});
}

bool is_shift_down()
{
    return handled_key ? handled_key->shift : any_key_down({XK_Shift_L, XK_Shift_R});
}

bool is_alt_down()
{
    // Meta keys count as Alt too.
    return handled_key ? handled_key->alt : any_key_down({XK_Alt_L, XK_Alt_R, XK_Meta_L, XK_Meta_R});
}

void set_cursor_shape(int kind)
{
    // Stored even without a display, so the kind is kept although nothing is shown.
    globals::get().cursor_kind = kind;
    if (x11_display* x = x11_display::current())
        x->set_cursor_kind(kind);
}

void show_cursor_shape(int kind)
{
    // Leaves cursor_kind alone, so code reading the stored kind still sees the last
    // set_cursor_shape value.
    if (x11_display* x = x11_display::current())
        x->set_cursor_kind(kind);
}

size screen_size()
{
    x11_display* x = x11_display::get();
    if (!x)
        return size();
    // Pixel size of the screen x->screen() of this connection.
    return size(DisplayWidth(x->display(), x->screen()), DisplayHeight(x->display(), x->screen()));
}

bool poll_note_keys(std::bitset<25>& keys)
{
    globals& g = globals::get();
    std::bitset<25> now;
    if (x11_display* x = x11_display::get()) {
        // Looked up once for the process, on the first poll that finds a display.
        static const std::vector<unsigned> codes = piano_key_codes(x->display());
        char keymap[32];
        XQueryKeymap(x->display(), keymap);
        for (std::size_t i = 0; i < codes.size(); ++i)
            now[i] = codes[i] != 0 && (keymap[codes[i] / 8] & (1 << (codes[i] % 8))) != 0;
    }
    // Without a display, now stays all clear, so keys held at the last poll count as released and
    // the call reports a change.
    const bool changed = now != g.piano_key_state;
    g.piano_key_state = now;
    keys = now;
    return changed;
}

bool open_display()
{
    return x11_display::get() != nullptr;
}

void close_display()
{
    x11_display::close();
}

void run_message_loop()
{
    globals& g = globals::get();
    x11_display* x = x11_display::current();
    // Returns before the flag is set, so a nested call made while the loop runs returns at once.
    if (!x || g.loop_running || !window_imp::any_visible_top_level())
        return;
    g.loop_running = true;
    // A quit left over from a window destroyed before the loop started must not end it at once.
    x->take_quit();
    // take_quit is the loop's only exit test; each pass pumps with -1, waiting for events without
    // a timeout.
    while (!x->take_quit()) {
        try {
            x->pump(-1);
        } catch (...) {
            // One failing handler must not end the program.
        }
    }
    g.loop_running = false;
}

} // namespace tessaro
