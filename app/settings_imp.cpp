/*
 * Holds the settings' values, gives each a default and keeps them within the ranges the rest of
 * the program expects. set_defaults fills everything, including a default folder list per kind
 * built by make_default_folders from the data and user-data folders. load starts from those
 * defaults, reads only the fields the archive version carries, and normalize then pads the folder
 * lists and port tables and clamps the numbers. save writes every field in the order the newest
 * version reads them, so the two must change together.
 */
#include "app/settings_imp.h"

#include "app/change_kinds.h"
#include "app/constants.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/plugins/gear.h"
#include "platform/file_system.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/utf.h"

#include <algorithm>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace tessaro
{

namespace
{

std::wstring folder_kind_name(int kind)
{
    // Constant 11 holds the kind names separated by '|', taken by kind number; a kind past the
    // list gives an empty name.
    const std::vector<std::wstring> names = split_text(get_constant(11), L"|");
    return kind >= 0 && std::size_t(kind) < names.size() ? names[std::size_t(kind)] : std::wstring();
}

std::wstring join(const std::wstring& a, const std::wstring& b)
{
    // The separator is added even when a is empty, so an empty base gives a path from the root;
    // create_userdata_folders guards against that.
    return a + path_separator() + b;
}

// Plug-in folders of this platform, in search order, used when the registry names none.
std::vector<std::wstring> platform_vst_folders()
{
    std::vector<std::wstring> out;
    auto add_list = [&](const char* variable) {
        // Each variable is a colon-separated list; empty pieces from doubled or trailing colons
        // are dropped, and the variables come before the fixed folders, so they are searched
        // first.
        const char* value = std::getenv(variable);
        if (!value)
            return;
        for (const std::wstring& piece : split_text(from_native_path(value), L":"))
            if (!piece.empty())
                out.push_back(piece);
    };
    add_list("VST_PATH");
    add_list("LXVST_PATH");
    for (const wchar_t* folder :
         {L"/usr/lib/vst", L"/usr/lib/lxvst", L"/usr/local/lib/vst", L"/usr/local/lib/lxvst"})
        out.push_back(folder);
    const char* home = std::getenv("HOME");
    // Only an absolute HOME is used, so a relative one cannot name folders under the working
    // directory.
    if (home && home[0] == '/') {
        out.push_back(join(from_native_path(home), L".vst"));
        out.push_back(join(from_native_path(home), L".lxvst"));
    }
    std::vector<std::wstring> existing;
    // Only folders that exist are kept, each once, at its first position.
    for (const std::wstring& folder : out)
        if (is_folder(folder) && std::find(existing.begin(), existing.end(), folder) == existing.end())
            existing.push_back(folder);
    return existing;
}

void resize_ports(std::vector<int>& ports, int count)
{
    // New entries are -1 and any value below -1 is raised to it, so every entry is -1 or above;
    // e.g. {0, -5} resized to 4 gives {0, -1, -1, -1}.
    ports.resize(std::size_t(count), -1);
    for (int& p : ports)
        p = std::max(p, -1);
}

} // namespace

settings_imp::settings_imp(instance* owner)
    : owner(owner), audio_inputs(audio_port_count, -1), audio_outputs(audio_port_count, -1),
      midi_inputs(midi_port_count, -1), midi_outputs(midi_port_count, -1), songs(std::make_unique<songlist>())
{
    set_defaults();
}

settings_imp::~settings_imp() = default;

void settings_imp::set_defaults()
{
    // Every kind chooses its first folder.
    chosen_folders.assign(settings::folder_kind_count, 0);
    folder_lists.resize(settings::folder_kind_count);
    for (int kind = 0; kind < settings::folder_kind_count; ++kind)
        folder_lists[std::size_t(kind)] = make_default_folders(kind);
    // Options are or-ed with the defaults, so bits already set stay set; load assigns the stored
    // options afterwards.
    options |= default_options;
    skin_name = L"Default";
    font_style = 0;
    spare_text.clear();
    audio_driver = 0;
    sample_rate = 44100.0;
    block_size = 0;
    resize_ports(audio_inputs, audio_port_count);
    resize_ports(audio_outputs, audio_port_count);
    resize_ports(midi_inputs, midi_port_count);
    resize_ports(midi_outputs, midi_port_count);
    // resize_ports keeps existing entries, so only these five are reset here: audio input and
    // output ports 0 and 1 get 0 and 1, MIDI input 0 gets 0.
    audio_inputs[0] = 0;
    audio_inputs[1] = 1;
    audio_outputs[0] = 0;
    audio_outputs[1] = 1;
    midi_inputs[0] = 0;
    host_inputs = host_outputs = 16;
    host_inputs_next = host_outputs_next = 16;
    track_channel = -1;
    recall_channel = -1;
    clip_bars = 1;
    record_bars = 0;
    clip_grid = 4;
    render_tracks = false;
    render_format = 0;
    render_rate = 44100;
    render_bars = 1;
    render_tail = 0;
    midi_delay = 0;
}

void settings_imp::create_userdata_folders() const
{
    // Without a data folder the defaults would name folders at the root.
    if (!owner || !owner->imp || owner->imp->get_data_folder().empty())
        return;
    for (int kind = 0; kind < settings::folder_kind_count; ++kind) {
        // Plug-in and VST folders are not created; every other kind's default folders are.
        if (kind == settings::plugins_folder || kind == settings::vst_folder)
            continue;
        for (const settings::directory& folder : make_default_folders(kind)) {
            std::error_code error;
            // The error_code overload reports instead of throwing, so one folder that cannot be
            // made does not stop the rest; the error is not looked at.
            std::filesystem::create_directories(std::filesystem::path(to_native_path(folder.path)), error);
        }
    }
}

settings::folder_list_type settings_imp::make_default_folders(int kind) const
{
    // Without an owner both bases are empty, so the defaults become paths from the root, e.g.
    // /Plugins/Native.
    const std::wstring data = owner && owner->imp ? owner->imp->get_data_folder() : std::wstring();
    const std::wstring userdata = owner && owner->imp ? owner->imp->get_userdata_folder() : std::wstring();
    settings::folder_list_type list;
    switch (kind) {
    case settings::plugins_folder:
        list.push_back({L"Plugins", join(join(data, L"Plugins"), L"Native")});
        break;
    case settings::vst_folder: {
        // A registry value, when present, is the only VST folder.
        const std::wstring configured = read_registry_string(L"Software\\Vandelmoor\\Tessaro", L"pathvst");
        if (!configured.empty()) {
            list.push_back({L"VST", configured});
        } else {
            for (const std::wstring& folder : platform_vst_folders())
                list.push_back({list.empty() ? std::wstring(L"VST") : folder, folder});
        }
        break;
    }
    case settings::midis_folder:
        list.push_back({L"MIDI", join(userdata, L"MIDIs")});
        break;
    default:
        // Every other known kind uses its name from folder_kind_name both as label and as
        // subfolder of the user-data folder.
        if (kind >= 0 && kind < settings::folder_kind_count) {
            const std::wstring name = folder_kind_name(kind);
            list.push_back({name, join(userdata, name)});
        }
        break;
    }
    return list;
}

std::wstring settings_imp::get_folder(int kind) const
{
    // An unknown kind, or a chosen entry outside its list, gives an empty path rather than
    // failing.
    if (kind < 0 || std::size_t(kind) >= folder_lists.size() || std::size_t(kind) >= chosen_folders.size())
        return {};
    const int chosen = chosen_folders[std::size_t(kind)];
    const settings::folder_list_type& list = folder_lists[std::size_t(kind)];
    if (chosen < 0 || std::size_t(chosen) >= list.size())
        return {};
    return list[std::size_t(chosen)].path;
}

void settings_imp::choose_folder(int entry, int kind)
{
    if (kind < 0 || kind >= settings::folder_kind_count || entry < 0)
        return;
    // An entry past the kind's list is ignored, so a choice made here always names a list entry.
    if (std::size_t(entry) < folder_lists[std::size_t(kind)].size())
        chosen_folders[std::size_t(kind)] = entry;
}

void settings_imp::set_directories(const std::vector<settings::folder_list_type>& lists)
{
    folder_lists = lists;
    // normalize pads or cuts the given lists to the known kinds and fills missing ones with
    // defaults.
    normalize();
    if (owner && owner->imp) {
        owner->imp->post_change(change_folders);
        // The plug-in folders may have changed: the registry rescans before its next search.
        if (owner->imp->gear)
            owner->imp->gear->set_changed();
    }
}

void settings_imp::save(oarchive& ar, unsigned) const
{
    // Options go out as an int of their bits; load keeps only the low 16, one per option.
    const int stored_options = int(options.to_ulong());
    ar << folder_lists << stored_options;
    ar << skin_name << font_style << spare_text;
    ar << audio_driver << sample_rate << block_size << audio_inputs << audio_outputs << midi_inputs
       << midi_outputs << host_inputs_next << host_outputs_next;
    ar << chosen_folders << track_channel << recall_channel;
    ar << midi_delay;
    ar << clip_bars << render_tracks << render_format << render_rate << render_bars << render_tail;
    ar << record_bars;
    ar << *songs;
    ar << clip_grid;
}

void settings_imp::load(iarchive& ar, unsigned version)
{
    // Starting from the defaults means fields an older version lacks keep their default values.
    set_defaults();
    try {
        ar >> folder_lists;
        int stored_options = 0;
        ar >> stored_options;
        options = unsigned(stored_options) & 0xFFFFu;
        if (version >= 5)
            ar >> skin_name;
        if (version >= 7)
            ar >> font_style;
        if (version >= 8)
            ar >> spare_text;
        if (version >= 13) {
            ar >> audio_driver >> sample_rate >> block_size >> audio_inputs >> audio_outputs >> midi_inputs >>
                midi_outputs >> host_inputs_next >> host_outputs_next;
            // Only the next host counts are stored, so the active ones take those values on load.
            host_inputs = host_inputs_next;
            host_outputs = host_outputs_next;
        }
        if (version >= 16)
            ar >> chosen_folders >> track_channel >> recall_channel;
        if (version >= 19)
            ar >> midi_delay;
        if (version >= 20)
            ar >> clip_bars >> render_tracks >> render_format >> render_rate >> render_bars >> render_tail;
        if (version >= 22)
            ar >> record_bars;
        if (version >= 23)
            ar >> *songs;
        if (version >= 24)
            ar >> clip_grid;
    } catch (...) {
        // Half-read fields are still brought into range before the error goes on, so the object
        // stays usable.
        normalize();
        throw;
    }
    normalize();
}

void settings_imp::normalize()
{
    // Kinds a file lacks get their default lists; kinds beyond the known ones are dropped.
    const std::size_t stored = folder_lists.size();
    // Longer lists lose the extra kinds; e.g. a file with 10 lists keeps them and gets defaults
    // for kinds 10 to 12.
    folder_lists.resize(settings::folder_kind_count);
    for (std::size_t kind = stored; kind < folder_lists.size(); ++kind)
        folder_lists[kind] = make_default_folders(int(kind));
    // New choices are 0; a stored choice outside its list is left for get_folder to reject.
    chosen_folders.resize(settings::folder_kind_count, 0);

    resize_ports(audio_inputs, audio_port_count);
    resize_ports(audio_outputs, audio_port_count);
    resize_ports(midi_inputs, midi_port_count);
    resize_ports(midi_outputs, midi_port_count);

    // The ranges the option pages offer.
    font_style = std::clamp(font_style, 0, 12);
    block_size = std::max(block_size, 0);
    // A rate of zero, below zero or not a number would reach the drivers and the WAV writer.
    if (!std::isfinite(sample_rate) || sample_rate <= 0.0)
        sample_rate = 44100.0;
    if (render_rate <= 0)
        render_rate = 44100;
    // A value out of range in a file is pulled to the nearest bound, e.g. a host input count of 40
    // becomes 32 and a clip_bars of 0 becomes 1.
    host_inputs_next = std::clamp(host_inputs_next, 2, 32);
    host_outputs_next = std::clamp(host_outputs_next, 2, 32);
    host_inputs = std::clamp(host_inputs, 2, 32);
    host_outputs = std::clamp(host_outputs, 2, 32);
    track_channel = std::clamp(track_channel, -2, 16);
    recall_channel = std::clamp(recall_channel, -2, 16);
    midi_delay = std::clamp(midi_delay, 0, 1000);
    clip_bars = std::clamp(clip_bars, 1, 256);
    record_bars = std::clamp(record_bars, 0, 256);
    clip_grid = std::clamp(clip_grid, 0, 13);
    render_format = std::clamp(render_format, 0, 4);
    render_bars = std::clamp(render_bars, 1, 256);
    render_tail = std::clamp(render_tail, 0, 256);
}

} // namespace tessaro
