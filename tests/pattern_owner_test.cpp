// A clip reaches the settings, the librarian and the change kinds through its owner.
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/manager_imp.h"
#include "app/settings_imp.h"
#include "core/model/pattern_imp.h"
#include "seq_test_track.h"

#include <gtest/gtest.h>

using namespace tessaro;
using namespace tessaro::test;

TEST(PatternOwner, DefaultsLibrarianAndChangeKinds)
{
    temp_folder dir;
    instance app(from_utf8(dir.dir.string()));
    settings_imp& s = *app.imp->settings->imp;
    s.clip_bars = 2;
    s.clip_grid = 6;
    app.imp->gui_present = true;

    pattern_imp clip(&app, nullptr);
    clip.reset();
    EXPECT_EQ(clip.length, 7680);
    EXPECT_EQ(clip.grid, 6);
    EXPECT_TRUE(app.imp->changes.take().test(change_clip));

    // Saving registers the clip with the librarian and posts the file kinds.
    clip.name = L"Bass";
    clip.info = L"deep";
    clip.keywords = {L"bass"};
    clip.events.emplace(0, midi_event(0x90, 40, 100, 100));
    ASSERT_TRUE(clip.save_file(dir.file("Bass.tessaro_clip")));
    const auto& records = app.imp->manager->imp->types[manager::clip].records;
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].path, dir.file("Bass.tessaro_clip"));
    EXPECT_EQ(records[0].info, L"deep");
    const change_flags saved = app.imp->changes.take();
    for (int kind : {change_clip_files, change_files, change_librarian})
        EXPECT_TRUE(saved.test(kind)) << kind;

    // A failed save still posts them, and registers nothing.
    EXPECT_FALSE(clip.save_file(from_utf8((dir.dir / "no" / "x.tessaro_clip").string())));
    EXPECT_TRUE(app.imp->changes.take().test(change_clip_files));
    EXPECT_EQ(records.size(), 1u);

    // A reset clip of these settings is stored as false, and the clip of other defaults is not.
    pattern_imp plain(&app, nullptr);
    plain.reset();
    EXPECT_TRUE(plain.is_reset_state());
    s.clip_bars = 1;
    EXPECT_FALSE(plain.is_reset_state());

    // An imported clip is named after the file and placed in the clips folder.
    const std::string file = std::string("MThd\0\0\0\x06\0\0\0\x01\x03\xc0MTrk\0\0\0\x0d", 22) +
                             std::string("\0\x92\x3c\x64\x87\x40\x82\x3c\0\0\xff\x2f\0", 13);
    write_bytes(dir.dir / "Riff.mid", file);
    ASSERT_TRUE(clip.import_midi_file(dir.file("Riff.mid"), false));
    EXPECT_EQ(clip.name, L"Riff");
    EXPECT_EQ(clip.path, s.get_folder(settings::clips_folder) + L"/Riff");
    EXPECT_EQ(clip.channel, 2);
    EXPECT_TRUE(app.imp->changes.take().test(change_clip));

    clip.record_event(10, midi_event(0xB0, 1, 1));
    EXPECT_TRUE(app.imp->changes.take().test(change_clip_editor));
}
