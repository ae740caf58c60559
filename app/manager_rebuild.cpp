// Rebuilding one type of the librarian index from the folders of the settings. Every file is read
// into a scratch object of the open project (the project itself, track 1, slot 1 of track 1, clip 1
// of track 1, or a program of a temporary slot) and registered again.
#include "app/constants.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/manager_imp.h"
#include "app/settings.h"
#include "core/model/pattern_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "core/plugins/program_imp.h"
#include "core/plugins/slot_handle.h"

namespace tessaro
{

namespace
{

project_imp* open_project(instance* owner)
{
    return owner && owner->imp ? owner->imp->project.get() : nullptr;
}

// Reads one file into its scratch object and registers it. False when the file does not read as
// its kind (a stray file in a programs folder, a damaged archive): the index then lacks it.
bool classify_file(manager_imp& librarian, project_imp& project, manager::filetypes type,
                   const std::wstring& path)
{
    switch (type) {
    case manager::project: {
        project.reset(true);
        if (!project.load_file(path))
            return false;
        librarian.add_file(project.info, path, type, {}, project.keywords);
        return true;
    }
    case manager::track: {
        // A track reads itself as the selected track.
        if (project.current_track_index != 0)
            project.select_track(0);
        track_imp& t = project.track_at(0);
        t.reset(false, true);
        if (!t.load_file(path))
            return false;
        librarian.add_file(t.info, path, type, {}, t.keywords);
        return true;
    }
    case manager::slot: {
        plugin_imp& s = project.track_at(0).slot(0);
        s.unload_plugin(false, true);
        if (!s.load_file(path))
            return false;
        librarian.add_file(s.info, path, type, {}, s.keywords);
        return true;
    }
    case manager::program: {
        slot_handle scratch;
        plugin_imp::create(project.app, scratch, project.services());
        std::unique_ptr<program_imp> program = program_imp::create(scratch.get());
        program->index_only = true;
        struct scratch_release {
            slot_handle& slot;
            std::unique_ptr<program_imp>& program;
            ~scratch_release()
            {
                delete_program_imp(program);
                slot.delete_plugin_imp();
            }
        } release{scratch, program};
        if (!program->load_file(path))
            return false;
        librarian.add_file(program->info, path, type, program->plugin_stem, program->keywords);
        return true;
    }
    case manager::clip: {
        pattern_imp& c = project.track_at(0).clip(0);
        c.reset();
        if (!c.load_file(path))
            return false;
        librarian.add_file(c.info, path, type, {}, c.keywords);
        return true;
    }
    }
    return false;
}

void classify_node(manager_imp& librarian, project_imp& project, manager::filetypes type, const file_node& n,
                   std::vector<std::wstring>& skipped)
{
    if (n.value.flags & fileinfo::file) {
        if (librarian.reading_file)
            librarian.reading_file(n.value.name);
        if (!classify_file(librarian, project, type, n.value.name))
            skipped.push_back(n.value.name);
    }
    for (const auto& child : n.children)
        classify_node(librarian, project, type, *child, skipped);
}

// Sets the busy flag and gives back its earlier value however the reading ends.
struct indexing_scope {
    project_imp& project;
    bool before;
    explicit indexing_scope(project_imp& p) : project(p), before(p.indexing) { project.indexing = true; }
    ~indexing_scope() { project.indexing = before; }
};

// Stops the drivers and the song requests for a rebuild and starts them again on every way out,
// an exception included: the track order is made whole, MIDI opened, audio run, then the busy flag
// is given back.
struct rebuild_scope {
    instance_imp& app;
    project_imp& project;
    bool before;
    rebuild_scope(instance_imp& a, project_imp& p) : app(a), project(p), before(p.indexing)
    {
        app.close_midi();
        app.stop_audio();
        project.indexing = true;
    }
    ~rebuild_scope()
    {
        try {
            project.rebuild_track_order_locked();
        } catch (...) {
            app.write_log("librarian rebuild: the track order could not be rebuilt\n");
        }
        app.open_midi();
        app.run_audio();
        project.indexing = before;
    }
    rebuild_scope(const rebuild_scope&) = delete;
    rebuild_scope& operator=(const rebuild_scope&) = delete;
};

} // namespace

std::vector<std::wstring> manager_imp::classify(manager::filetypes type, const file_node& tree)
{
    std::vector<std::wstring> skipped;
    if (type < manager::project || type > manager::clip)
        return skipped;
    if (project_imp* project = open_project(owner)) {
        // Slots read for the index create no plug-ins, also when a tree is classified on its own.
        indexing_scope busy(*project);
        classify_node(*this, *project, type, tree, skipped);
    }
    return skipped;
}

std::vector<std::wstring> manager_imp::rebuild(manager::filetypes type)
{
    std::vector<std::wstring> skipped;
    if (type < manager::project || type > manager::clip)
        return skipped;
    project_imp* project = open_project(owner);
    if (!project)
        return skipped;
    instance_imp& app = *owner->imp;

    // Song requests wait and slots create no plug-ins while the files are read.
    rebuild_scope running(app, *project);

    typedata& data = types[type];
    data.records.clear();
    data.keyword_index.clear();

    // Program files carry their plug-in's stem as extension: every file is a candidate.
    const std::wstring filter = type == manager::program ? std::wstring() : get_constant(15 + unsigned(type));
    for (const settings::directory& folder : app.settings->folder_list(int(type))) {
        file_node tree;
        scan_folder_tree(folder.path, filter, tree, nullptr);
        std::vector<std::wstring> missed = classify(type, tree);
        skipped.insert(skipped.end(), missed.begin(), missed.end());
    }
    return skipped;
}

} // namespace tessaro
