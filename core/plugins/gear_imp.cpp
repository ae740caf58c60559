/*
 * Builds the registry along one path. scan_plugins clears the tree and bumps tree_version. It then
 * either rebuilds the tree from stored_list or scans the folders and flattens the result back into
 * stored_list, and finally appends the built-ins and rebuilds the name map. The built-ins are
 * added after flattening, so they never enter stored_list and are never archived. load_file reads
 * the list through load, which checks parent order, and then rebuilds without a folder scan while
 * that list holds items.
 */
#include "core/plugins/gear_imp.h"

#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings.h"
#include "platform/text.h"

#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>


namespace tessaro
{

namespace
{

const wchar_t* const library_filter = L".so";

constexpr int container_flags = fileinfo::container_bits;

struct builtin_entry {
    const wchar_t* group;
    const wchar_t* name;
    const wchar_t* class_name;
};

const builtin_entry builtins[] = {
    {L"Audio", L"Gainer", L"plugin_audio_gain"},
    {L"Audio", L"Filter", L"plugin_audio_filter"},
    {L"MIDI", L"MIDI Thru", L"plugin_midi_thru"},
    {L"MIDI", L"Chorder", L"plugin_chorder"},
};

// Built-ins are registered under "\" and their class name, which no file path begins with.
bool is_builtin_path(const std::wstring& path)
{
    return !path.empty() && path[0] == L'\\';
}

// Walks the tree depth-first in pre-order, and each item records the list index of its container.
// For example, a folder at index 0 (parent -1) holding two libraries gives items 1 and 2 with
// parent 0. Only containers are descended into.
void flatten(const file_node& node, int parent, std::vector<gear_imp::stored_item>& list)
{
    for (const auto& child : node.children) {
        const fileinfo& info = child->value;
        list.push_back({parent, info.name, info.title, unsigned(info.flags), nullptr});
        if (info.flags & container_flags)
            flatten(*child, int(list.size()) - 1, list);
    }
}

} // namespace

gear_imp::gear_imp(instance* application) : application(application) {}

gear_imp::~gear_imp() = default;

void gear_imp::scan_plugins(bool force, const scan_progress& progress)
{
    tree.clear();
    ++tree_version;
    // An empty stored list falls back to a folder scan even without force.
    if (!force && !stored_list.empty())
        rebuild_tree();
    else
        scan_folders(progress);
    add_builtins();
    rebuild_name_map();
    changed = false;
}

void gear_imp::scan_folders(const scan_progress& progress)
{
    if (application && application->imp && application->imp->settings) {
        for (const settings::directory& folder :
             application->imp->settings->folder_list(settings::vst_folder)) {
            // An empty path would list the drives and scan the whole file system.
            if (folder.path.empty())
                continue;
            file_node& group = tree.add_child(fileinfo(folder.path, fileinfo::folder, folder.name));
            scan_folder_tree(folder.path, library_filter, group, progress);
        }
    }
    stored_list.clear();
    flatten(tree, -1, stored_list);
}

void gear_imp::rebuild_tree()
{
    // load() has checked that every parent comes before its child.
    for (stored_item& item : stored_list) {
        // The parent's entry is already set because its index is lower: flatten pushes a container
        // before its contents, and load checks the same order.
        file_node& parent = item.parent < 0 ? tree : *stored_list[std::size_t(item.parent)].entry;
        item.entry = &parent.add_child(fileinfo(item.path, int(item.flags & 0x3FF), item.name));
    }
}

void gear_imp::add_builtins()
{
    file_node& group = tree.add_child(fileinfo(L"", fileinfo::folder, L"Built-in Components"));
    file_node* sub = nullptr;
    std::wstring sub_name;
    for (const builtin_entry& b : builtins) {
        // A new subfolder starts whenever the group changes between neighbouring entries, so each
        // group's entries must stay together in the table; here that gives Audio and MIDI with two
        // entries each.
        if (!sub || sub_name != b.group) {
            sub_name = b.group;
            sub = &group.add_child(fileinfo(L"", fileinfo::folder, b.group));
        }
        // The path is a backslash followed by the class name, for example \plugin_chorder.
        sub->add_child(fileinfo(std::wstring(L"\\") + b.class_name, fileinfo::file, b.name));
    }
}

void gear_imp::rebuild_name_map()
{
    name_map.clear();
    std::vector<const file_node*> pending{&tree};
    // Pre-order, so that the first library of a file name in tree order wins.
    while (!pending.empty()) {
        const file_node* node = pending.back();
        pending.pop_back();
        const fileinfo& info = node->value;
        // Folders, entries without a path and built-ins stay out. emplace leaves an existing key
        // alone, so when two folders hold the same file name, the one met first keeps the map
        // entry.
        if ((info.flags & fileinfo::file) && !info.name.empty() && !is_builtin_path(info.name))
            name_map.emplace(to_lower(path_file_name(info.name)), info.name);
        // Children go on the stack in reverse, so the first child is popped first. The root is
        // expanded whatever its own flags say.
        if (node == &tree || (info.flags & container_flags))
            for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
                pending.push_back(it->get());
    }
}

std::wstring gear_imp::find_plugin_path(const std::wstring& name) const
{
    const auto it = name_map.find(to_lower(path_file_name(name)));
    return it == name_map.end() ? std::wstring() : it->second;
}

bool gear_imp::save_file(const std::wstring& path) const
{
    return write_archive_file(path, [&](oarchive& ar) { ar << *this; }).written();
}

bool gear_imp::load_file(const std::wstring& path, bool* newer)
{
    if (!read_archive_file(
            path, [&](iarchive& ar) { ar >> *this; }, newer)) {
        changed = true;
        return false;
    }
    changed = false;
    scan_plugins(false, {});
    return true;
}

void gear_imp::save(oarchive& ar, unsigned) const
{
    ar << stored_list;
}

void gear_imp::load(iarchive& ar, unsigned)
{
    std::vector<stored_item> list;
    ar >> list;
    // The tree is rebuilt in list order: a parent must come before its child.
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].parent < -1 || list[i].parent >= int(i))
            throw archive_error("plug-in list: parent out of order");
    stored_list = std::move(list);
}

} // namespace tessaro
