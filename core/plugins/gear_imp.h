#pragma once
// The plug-in registry: the libraries found in the plug-in folders and the four
// built-in components, as a tree for the pages, as a stored list for
// "plugins.ini" (so that start-up needs no folder scan), and as a map from file
// name to path that finds a library whose stored path no longer exists.
#include "platform/archive.h"
#include "platform/file_system.h"

#include <map>
#include <string>
#include <vector>

namespace tessaro
{

class instance;

class gear_imp
{
  public:
    struct stored_item {
        // Index of the parent item in the stored list, -1 for a child of the root.
        int parent = -1;
        std::wstring path;
        std::wstring name;
        unsigned flags = 0;
        // The tree entry made for this item by the last rebuild; never archived.
        file_node* entry = nullptr;

        template <class A> void serialize(A& ar, unsigned) { ar& parent& path& name& flags; }
    };

    explicit gear_imp(instance* application);
    ~gear_imp();
    gear_imp(const gear_imp&) = delete;
    gear_imp& operator=(const gear_imp&) = delete;

    // GUI thread. Without force and with a stored list, rebuilds the tree from
    // the list and touches no disk; otherwise scans the plug-in folders.
    void scan_plugins(bool force, const scan_progress& progress);
    // The registered path of the file name of name (case does not matter), or "".
    std::wstring find_plugin_path(const std::wstring& name) const;
    bool save_file(const std::wstring& path) const;
    // On failure the registry keeps what it had and is flagged for a rescan; newer, when given,
    // tells whether the file was refused as written by a newer version of the program.
    bool load_file(const std::wstring& path, bool* newer = nullptr);

    instance* application;
    // The folder settings changed since the last scan, or "plugins.ini" could not be read.
    bool changed = true;
    file_node tree;
    // Moves each time the tree is rebuilt, which frees its old nodes: pages that keep node
    // pointers rebuild their rows when it differs from the count they built them at.
    unsigned tree_version = 0;
    std::map<std::wstring, std::wstring> name_map;
    std::vector<stored_item> stored_list;

    BOOST_SERIALIZATION_SPLIT_MEMBER()
    void save(oarchive& ar, unsigned version) const;
    void load(iarchive& ar, unsigned version);

  private:
    void scan_folders(const scan_progress& progress);
    void rebuild_tree();
    void add_builtins();
    void rebuild_name_map();
};

} // namespace tessaro

TESSARO_ARCHIVE_CLASS(tessaro::gear_imp, 27)
TESSARO_ARCHIVE_CLASS(tessaro::gear_imp::stored_item, 0)
