#include "gui/toolkit/filetree.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/scrollbar.h"
#include "test_files.h"
#include "widget_harness.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace tessaro;
using tessaro::test::test_folder;
using tessaro::test::widget_harness;
using tessaro::test::write_file;

namespace
{

// A folder with sub-folders and files of mixed case and extensions.
struct tree_folder : test_folder {
    tree_folder()
    {
        for (const char* d : {"beta", "Alpha", "alpha2", "empty", "hidden_only", "Kit.old", "kit.mid"})
            std::filesystem::create_directories(dir / d);
        for (const char* f : {"b.MID", "a.mid", "C.wav", "noext", "song.midi", "x.txt", "Alpha/inner.mid",
                              "Alpha/inner.txt", "hidden_only/.secret.mid"})
            write_file(dir / f, "x");
    }
};

std::vector<std::wstring> names(const filetree& t)
{
    std::vector<std::wstring> out;
    for (int i = 0; i < t.row_count(); ++i)
        out.push_back(std::wstring(std::size_t(t.row_node(i)->depth) * 2, L' ') + t.row_node(i)->entry.name);
    return out;
}

void rescan(filetree& t)
{
    t.scan(t.root_path(), t.root_node());
    t.rebuild();
    t.set_flags(t.flags() & ~filetree::rescan_needed);
}

int row_of(const filetree& t, const std::wstring& name)
{
    for (int i = 0; i < t.row_count(); ++i)
        if (t.row_node(i)->entry.name == name)
            return i;
    return -1;
}

// A file row that can be dragged onto a drop target; it remembers its path.
class file_row : public label
{
  public:
    explicit file_row(std::wstring p) : path(std::move(p)) { imp().set_flag(flag_left | flag_drag, true); }
    std::wstring path;
};

class drop_box : public widget
{
  public:
    bool can_drop(widget* source, point, bool) override { return dynamic_cast<file_row*>(source) != nullptr; }
    void drop(widget* source, point, bool) override { dropped = static_cast<file_row*>(source)->path; }
    std::wstring dropped;
};

} // namespace

TEST(filetree, folders_first_in_case_insensitive_order_with_whole_extensions)
{
    tree_folder folder;
    filetree t;
    t.set_root(folder.path());
    EXPECT_TRUE(t.flags() & filetree::rescan_needed);
    rescan(t);
    EXPECT_EQ(names(t), (std::vector<std::wstring>{L"Alpha", L"alpha2", L"beta", L"empty", L"hidden_only",
                                                   L"kit.mid", L"Kit.old", L"a.mid", L"b.MID", L"C.wav",
                                                   L"noext", L"song.midi", L"x.txt"}));

    // Whole extensions in any case: ".mid" does not admit ".midi", and files without one go.
    t.set_filter(L".MID.wav");
    t.rebuild();
    EXPECT_EQ(names(t), (std::vector<std::wstring>{L"Alpha", L"alpha2", L"beta", L"empty", L"hidden_only",
                                                   L"kit.mid", L"Kit.old", L"a.mid", L"b.MID", L"C.wav"}));
    t.set_filter(L".midi");
    t.rebuild();
    EXPECT_EQ(row_of(t, L"a.mid"), -1);
    EXPECT_NE(row_of(t, L"song.midi"), -1);

    // Folders with an extension are filtered too when asked; folders without one always stay.
    t.set_filter(L".mid");
    t.set_flags(filetree::filter_folders);
    t.rebuild();
    EXPECT_NE(row_of(t, L"kit.mid"), -1);
    EXPECT_EQ(row_of(t, L"Kit.old"), -1);
    EXPECT_NE(row_of(t, L"beta"), -1);

    t.set_flags(filetree::folders_only);
    t.rebuild();
    EXPECT_EQ(names(t), (std::vector<std::wstring>{L"Alpha", L"alpha2", L"beta", L"empty", L"hidden_only",
                                                   L"kit.mid", L"Kit.old"}));
}

TEST(filetree, expand_collapse_and_paths)
{
    tree_folder folder;
    filetree t;
    t.set_root(folder.path());
    t.set_filter(L".mid");
    rescan(t);
    const int alpha = row_of(t, L"Alpha");
    EXPECT_EQ(t.path_of(alpha), folder.file("Alpha"));
    EXPECT_EQ(t.path_of(row_of(t, L"a.mid")), folder.file("a.mid"));

    t.toggle(alpha);
    EXPECT_TRUE(t.row_node(alpha)->expanded);
    EXPECT_EQ(t.row_node(alpha + 1)->entry.name, L"inner.mid");
    EXPECT_EQ(t.row_node(alpha + 1)->depth, 1);
    EXPECT_EQ(t.row_node(alpha + 2)->entry.name, L"alpha2"); // inner.txt is filtered out
    EXPECT_EQ(t.path_of(alpha + 1), folder.file("Alpha/inner.mid"));

    // Collapsing and expanding again shows the nodes read the first time: no rescan.
    write_file(folder.dir / "Alpha" / "later.mid", "x");
    t.toggle(alpha);
    EXPECT_FALSE(t.row_node(alpha)->expanded);
    EXPECT_EQ(t.row_node(alpha + 1)->entry.name, L"alpha2");
    t.toggle(alpha);
    EXPECT_EQ(t.row_node(alpha + 2)->entry.name, L"alpha2");

    // An empty folder, and one whose entries are all hidden, stay collapsed.
    const int rows = t.row_count();
    for (const wchar_t* name : {L"empty", L"hidden_only"}) {
        const int r = row_of(t, name);
        t.toggle(r);
        EXPECT_FALSE(t.row_node(r)->expanded) << name;
        EXPECT_EQ(t.row_count(), rows);
    }
    // A folder removed after the listing yields no children and nothing changes.
    std::filesystem::remove_all(folder.dir / "beta");
    const int beta = row_of(t, L"beta");
    t.toggle(beta);
    EXPECT_FALSE(t.row_node(beta)->expanded);

    t.set_root(folder.path());
    EXPECT_FALSE(t.flags() & filetree::rescan_needed);
    t.set_root(folder.file("Alpha"));
    EXPECT_TRUE(t.flags() & filetree::rescan_needed);
    t.toggle(99);
    EXPECT_EQ(t.path_of(99), L"");
}

TEST(filetree, drives_at_an_empty_root)
{
    filetree t;
    rescan(t);
    ASSERT_GE(t.row_count(), 1);
    EXPECT_EQ(t.row_node(0)->entry.name, L"/");
    EXPECT_EQ(t.path_of(0), L"/");
    t.toggle(0);
    ASSERT_TRUE(t.row_node(0)->expanded);
    // Below the drive "/" the paths have one separator.
    EXPECT_EQ(t.path_of(1), L"/" + t.row_node(1)->entry.name);
}

TEST(filetree, rows_fill_the_view_and_a_file_row_drags_onto_a_target)
{
    tree_folder folder;
    widget_harness h(300, 200);
    auto* t = h.add(new filetree, 0, 0, 200, 100);
    auto* target = h.add(new drop_box, 220, 0, 60, 60);
    int made = 0;
    t->set_row_creator([&, t](int row) -> widget* {
        ++made;
        auto* r = new file_row(t->path_of(row));
        r->set_size(100, 20);
        return r;
    });
    t->set_root(folder.path());
    rescan(*t);
    h.frame();
    // 13 rows of 20 pixels in 100: five rows are made and the scroll bar shows.
    EXPECT_EQ(made, 5);
    EXPECT_EQ(t->visible_rows(), 5);
    EXPECT_TRUE(t->get_scrollbar().imp().is_visible());

    t->get_scrollbar().set_position(7); // rows 7.. : a.mid is row 7
    h.frame();
    h.left_drag(point(20, 10), {point(30, 12), point(120, 20), point(240, 20)});
    EXPECT_EQ(target->dropped, folder.file("a.mid"));
}
