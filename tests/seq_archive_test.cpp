// Golden archives of clips, grooves, drum maps, clip remote maps and playlists.
#include "core/model/clipmap.h"
#include "core/model/drummap.h"
#include "core/model/groove.h"
#include "core/model/pattern_imp.h"
#include "core/model/playlist_imp.h"
#include "seq_test_track.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace tessaro;
using namespace tessaro::test;

namespace
{

// The name mixes accented letters with characters outside ASCII, one of them beyond U+FFFF, so the
// golden clip checks that every character survives a load.
const std::wstring clip_name = L"B\u00e4sse \u266a L\u00e4ufe \U0001F941";

// load_file and save_file take wide paths, while read_bytes takes the narrow path from golden_path
// directly; this helper bridges the two.
std::wstring golden_wide(const std::string& name)
{
    return from_utf8(golden_path(name));
}

// Loads a golden file, saves it, loads the copy and saves again: the two saves must match.
template <class T> std::string save_twice(T& object, const temp_folder& dir)
{
    // Each save goes to its own file in the temporary folder, so comparing the two byte strings
    // shows that a load followed by a save changes nothing. EXPECT rather than ASSERT lets the
    // caller still compare the returned bytes with a golden file after a failure.
    const std::wstring a = dir.file("a"), b = dir.file("b");
    EXPECT_TRUE(object.save_file(a));
    EXPECT_TRUE(object.load_file(a));
    EXPECT_TRUE(object.save_file(b));
    const std::string first = read_bytes(to_utf8(a)), second = read_bytes(to_utf8(b));
    EXPECT_EQ(first, second);
    return first;
}

// Returns the first keep bytes of a golden file, for example 90 bytes of the groove archive, as an
// input that ends in the middle of its data.
std::string truncated(const std::string& file, std::size_t keep)
{
    return read_bytes(golden_path(file)).substr(0, keep);
}

} // namespace

TEST(ClipArchive, CurrentVersionLoadsAndSavesByteIdentically)
{
    temp_folder dir;
    test_track track;
    pattern_imp clip(nullptr, &track);
    clip.reset();
    // A history of three steps with index 2 is set up before the load, so the checks after it can
    // see that the load cleared both.
    clip.undo_steps.resize(3);
    clip.undo_index = 2;
    // ASSERT stops the test here, so none of the field checks run against a clip that failed to
    // load.
    ASSERT_TRUE(clip.load_file(golden_wide("clip_v27.tessaro_clip")));
    // A successful load records the file it came from as the clip's path.
    EXPECT_EQ(clip.path, golden_wide("clip_v27.tessaro_clip"));
    EXPECT_EQ(clip.name, clip_name);
    EXPECT_EQ(clip.info, L"zwei\nZeilen ");
    EXPECT_EQ(clip.keywords, (wide_set{L"Drums", L"Gro\u00df"}));
    EXPECT_EQ(clip.length, 7680);
    EXPECT_EQ(clip.view_start, 960);
    EXPECT_EQ(clip.view_zoom, 32);
    EXPECT_EQ(clip.view_key, 48);
    EXPECT_EQ(clip.view_row_height, 9);
    EXPECT_EQ(clip.channel, 2);
    EXPECT_EQ(clip.grid, 5);
    EXPECT_EQ(clip.note_length, 3);
    EXPECT_EQ(clip.remote_mode, 2);
    EXPECT_EQ(clip.remote_key_low, 36);
    EXPECT_EQ(clip.remote_key_high, 48);
    EXPECT_EQ(clip.remote_root_key, 40);
    EXPECT_FALSE(clip.remote_transpose);
    EXPECT_EQ(clip.remote_sync, 0);
    EXPECT_EQ(clip.remote_sens, 75);
    EXPECT_EQ(clip.remote_rest, 20);
    EXPECT_TRUE(clip.remote_hold);
    EXPECT_EQ(clip.lane_view, 3);
    EXPECT_TRUE(clip.switched_on);
    EXPECT_TRUE(clip.remote_thru);
    ASSERT_EQ(clip.events.size(), 4u);
    // Events come back ordered by time. The second event is skipped. By the MIDI standard, status
    // 0x92 is a note-on and 0xE2 a pitch bend, both on channel index 2, which matches
    // clip.channel.
    auto it = clip.events.begin();
    EXPECT_EQ(it->first, 0);
    EXPECT_EQ(it->second.status(), 0x92);
    EXPECT_EQ(it->second.data1(), 36);
    EXPECT_EQ(it->second.data2(), 100);
    EXPECT_EQ(it->second.length, 480);
    EXPECT_TRUE(it->second.accented());
    ++it;
    ++it;
    EXPECT_EQ(it->first, 960);
    EXPECT_TRUE(it->second.muted());
    ++it;
    EXPECT_EQ(it->second.status(), 0xE2);
    // Loading empties the history and tells the track.
    EXPECT_TRUE(clip.undo_steps.empty());
    EXPECT_EQ(clip.undo_index, 0);
    // The track must see at least one clip change, exactly one song length update and no refresh
    // counted as unlocked.
    EXPECT_GE(track.clips_changed, 1);
    EXPECT_EQ(track.song_length_updates, 1);
    EXPECT_EQ(track.refreshes_unlocked, 0);

    // The reloaded clip must save to exactly the golden bytes, so a current-version file survives
    // load and save unchanged.
    const std::string saved = save_twice(clip, dir);
    EXPECT_EQ(saved, read_bytes(golden_path("clip_v27.tessaro_clip")));
}

TEST(ClipArchive, OlderVersionsFillWhatTheyLack)
{
    temp_folder dir;
    // Without a track, loading and saving must still work.
    pattern_imp clip(nullptr, nullptr);
    clip.reset();
    // The version 7 file carries the remote settings. Fields it lacks keep the values reset() gave
    // them.
    ASSERT_TRUE(clip.load_file(golden_wide("clip_v7.tessaro_clip")));
    EXPECT_EQ(clip.name, clip_name);
    EXPECT_EQ(clip.remote_mode, 2);
    EXPECT_EQ(clip.remote_rest, 20);
    EXPECT_TRUE(clip.remote_hold);
    EXPECT_EQ(clip.lane_view, 3);
    EXPECT_FALSE(clip.switched_on); // from version 8
    EXPECT_TRUE(clip.keywords.empty());
    EXPECT_FALSE(clip.remote_thru);
    save_twice(clip, dir);

    // This reuses the clip just loaded from version 7. remote_mode goes from 2 back to 0 here, so
    // a clip load starts from reset values rather than keeping those of the previous load.
    ASSERT_TRUE(clip.load_file(golden_wide("clip_v0.tessaro_clip")));
    EXPECT_EQ(clip.name, L"\u00dcnic\u00f6de");
    EXPECT_EQ(clip.events.size(), 1u);
    EXPECT_EQ(clip.length, 7680);
    EXPECT_EQ(clip.remote_mode, 0); // reset values
    EXPECT_EQ(clip.remote_sens, 50);
    EXPECT_EQ(clip.remote_key_high, 127);
    EXPECT_FALSE(clip.remote_hold);
    EXPECT_EQ(clip.lane_view, 0);
    // An old file saved again in the current format must also round trip byte for byte.
    save_twice(clip, dir);
}

TEST(ClipArchive, AClipWithoutEventsKeepsItsNameLengthAndRemote)
{
    temp_folder dir;
    pattern_imp clip(nullptr, nullptr);
    clip.reset();
    clip.set_name(L"Leer \u00e9");
    clip.length = 15360;
    clip.remote_mode = 1;
    clip.remote_key_low = 60;
    clip.remote_key_high = 72;
    clip.remote_root_key = 66;
    clip.remote_transpose = true;
    // Saving a clip with no events must still write its name, length and remote keys, and match
    // the golden bytes exactly.
    ASSERT_TRUE(clip.save_file(dir.file("e.tessaro_clip")));
    EXPECT_EQ(read_bytes(dir.dir / "e.tessaro_clip"),
              read_bytes(golden_path("clip_empty_named.tessaro_clip")));

    // A separate clip loads the golden file, so the values checked come from the file and not from
    // the clip that wrote it.
    pattern_imp back(nullptr, nullptr);
    back.reset();
    ASSERT_TRUE(back.load_file(golden_wide("clip_empty_named.tessaro_clip")));
    EXPECT_EQ(back.name, L"Leer \u00e9");
    EXPECT_EQ(back.length, 15360);
    EXPECT_EQ(back.remote_mode, 1);
    EXPECT_EQ(back.remote_root_key, 66);

    // A clip equal to a reset one is the single value false, and loads as a reset clip.
    pattern_imp reset(nullptr, nullptr);
    reset.reset();
    ASSERT_TRUE(reset.save_file(dir.file("r.tessaro_clip")));
    EXPECT_EQ(read_bytes(dir.dir / "r.tessaro_clip"), read_bytes(golden_path("clip_reset.tessaro_clip")));
    // back still holds the name and remote values from the previous load. Loading the reset
    // archive must clear all of them.
    ASSERT_TRUE(back.load_file(golden_wide("clip_reset.tessaro_clip")));
    EXPECT_TRUE(back.is_reset_state());
}

TEST(ClipArchive, LockedRemoteSettingsSurviveALoad)
{
    test_track track;
    // With lock_remote set on the track, the remote values set below must outlast a load of a file
    // that holds other ones (mode 2, keys 36 to 48, root 40).
    track.lock_remote = true;
    pattern_imp clip(nullptr, &track);
    clip.reset();
    clip.remote_mode = 3;
    clip.remote_key_low = 10;
    clip.remote_key_high = 20;
    clip.remote_root_key = 15;
    clip.remote_hold = true;
    clip.remote_thru = true;
    ASSERT_TRUE(clip.load_file(golden_wide("clip_v27.tessaro_clip")));
    // The name is still taken from the file; only the remote settings are held back.
    EXPECT_EQ(clip.name, clip_name);
    EXPECT_EQ(clip.remote_mode, 3);
    EXPECT_EQ(clip.remote_key_low, 10);
    EXPECT_EQ(clip.remote_key_high, 20);
    EXPECT_EQ(clip.remote_root_key, 15);
    EXPECT_TRUE(clip.remote_hold);
    EXPECT_TRUE(clip.remote_thru);
    EXPECT_FALSE(clip.keep_remote);
}

TEST(ClipArchive, MalformedFilesLeaveTheClipAsItWas)
{
    temp_folder dir;
    const std::string good = read_bytes(golden_path("clip_v27.tessaro_clip"));
    // The inputs are: half of the golden file, the golden file without its last four bytes, a
    // newer class version, an oversized count and an empty file. Each one must fail to load.
    const std::vector<std::string> bad = {
        good.substr(0, good.size() / 2),
        good.substr(0, good.size() - 4),
        "22 serialization::archive 3 0 28 1 0  0  3840",                                    // unknown version
        "22 serialization::archive 3 0 27 1 0  0  1 0 64 60 7 0 4 0 0 0 99999999999 0 0 0", // huge count
        "",
    };
    for (std::size_t i = 0; i < bad.size(); ++i) {
        // A fresh track and clip for each input keep one failed load from affecting the next.
        test_track track;
        pattern_imp clip(nullptr, &track);
        clip.reset();
        clip.set_name(L"live");
        clip.insert_event(0, midi_event(0x90, 1, 2, 3));
        // Each input gets its own file name, and streaming i into each check shows which input
        // failed.
        const std::wstring file = dir.file("bad" + std::to_string(i));
        write_bytes(to_utf8(file), bad[i]);
        EXPECT_FALSE(clip.load_file(file)) << i;
        EXPECT_EQ(clip.name, L"live") << i;
        EXPECT_EQ(clip.events.size(), 1u) << i;
        // A failed load must not take the bad file's path as the clip's path.
        EXPECT_EQ(clip.path, L"live") << i;
    }
}

TEST(ClipArchive, OutOfRangeValuesAreClamped)
{
    temp_folder dir;
    // length 0, view start -5, channel 99, grid 40, note length -1, keys 300 and -7, mode 9
    const std::string text = "22 serialization::archive 3 0 27 1 0  0  0 -5 64 60 7 99 40 -1 "
                             "0 0 1 0 0 0 0 0 5296 -4 7 " // one controller, negative length, flags 7
                             "9 -7 300 200 1 1 50 0 0 0 0 0 0 0 1\n";
    // The archive is written through the narrow path and loaded through the wide one, but both
    // name the same file.
    write_bytes(dir.dir / "c", text);
    pattern_imp clip(nullptr, nullptr);
    clip.reset();
    ASSERT_TRUE(clip.load_file(dir.file("c")));
    // Each value is pulled to the nearest end of its range: length 0 becomes 1, view start -5
    // becomes 0, channel 99 becomes 15, grid 40 becomes 13, mode 9 becomes 3, keys -7 and 300
    // become 0 and 127, and the root 200 becomes 127.
    EXPECT_EQ(clip.length, 1);
    EXPECT_EQ(clip.view_start, 0);
    EXPECT_EQ(clip.channel, 15);
    EXPECT_EQ(clip.grid, 13);
    EXPECT_EQ(clip.note_length, 0);
    EXPECT_EQ(clip.remote_mode, 3);
    EXPECT_EQ(clip.remote_key_low, 0);
    EXPECT_EQ(clip.remote_key_high, 127);
    EXPECT_EQ(clip.remote_root_key, 127);
    ASSERT_EQ(clip.events.size(), 1u);
    EXPECT_EQ(clip.events.begin()->second.flags, 3); // only bits 0 and 1 are kept
    EXPECT_EQ(clip.events.begin()->second.data1(), 0x14);
    // The event's negative length of -4 is raised to 0.
    EXPECT_EQ(clip.events.begin()->second.length, 0);

    // The clip editor divides by the zoom and sizes rows by the row height.
    for (const auto& [zoom_and_height, zoom, height] :
         {std::tuple{"0 60 100000", 3, 64}, std::tuple{"-9 60 -2", 3, 2},
          std::tuple{"100000 60 1", 512, 2}}) {
        std::string views = text;
        // The first match of the seven characters "64 60 7" is replaced, so only the zoom and the
        // row height change while the middle value stays 60. The results show a zoom range of 3 to
        // 512 and a row height range of 2 to 64; for example, -9 and -2 become 3 and 2.
        views.replace(views.find("64 60 7"), 7, zoom_and_height);
        write_bytes(dir.dir / "v", views);
        // The same clip is reloaded for each case. Clamping is not a failure, so every load must
        // succeed.
        ASSERT_TRUE(clip.load_file(dir.file("v"))) << zoom_and_height;
        EXPECT_EQ(clip.view_zoom, zoom) << zoom_and_height;
        EXPECT_EQ(clip.view_row_height, height) << zoom_and_height;
    }
}

TEST(GrooveArchive, VersionsAndRoundTrip)
{
    temp_folder dir;
    groove g;
    // These arp values are set before any load, so the checks can tell which fields each file
    // version replaces.
    g.arp_snap = 9;
    g.arp_mode = 5;
    g.arp_steps = 11;
    g.arp_padding = 2;
    ASSERT_TRUE(g.load_file(golden_wide("groove_v13.tessaro_groove")));
    EXPECT_EQ(g.name, L"Gr\u00fc\u00dfe");
    EXPECT_EQ(g.info, L"swing\n8th");
    EXPECT_EQ(g.out_transpose, -12);
    EXPECT_EQ(g.accent_transpose, -5);
    EXPECT_EQ(g.arp_snap, 9); // not in a version 13 archive: unchanged
    EXPECT_EQ(g.arp_mode, 5);
    EXPECT_EQ(g.arp_steps, 11);

    // Version 14 brings the arp fields but not steps or padding, which keep 11 and 2. Unlike a
    // clip, a groove keeps the fields an older file lacks.
    ASSERT_TRUE(g.load_file(golden_wide("groove_v14.tessaro_groove")));
    EXPECT_EQ(g.arp_snap, 6);
    EXPECT_EQ(g.arp_mode, 3);
    EXPECT_EQ(g.arp_octaves, 4);
    EXPECT_EQ(g.arp_semitones, 7);
    EXPECT_TRUE(g.arp_reverse);
    EXPECT_FALSE(g.arp_octaves_first);
    EXPECT_TRUE(g.arp_like_clip);
    EXPECT_EQ(g.arp_velocity_sens, 60);
    EXPECT_EQ(g.arp_steps, 11);
    EXPECT_EQ(g.arp_padding, 2);

    ASSERT_TRUE(g.load_file(golden_wide("groove_v27.tessaro_groove")));
    EXPECT_EQ(g.arp_steps, 7);
    EXPECT_EQ(g.arp_padding, 4);
    // Loading the version 27 file also records its path.
    EXPECT_EQ(g.file_path, golden_wide("groove_v27.tessaro_groove"));
    EXPECT_EQ(save_twice(g, dir), read_bytes(golden_path("groove_v27.tessaro_groove")));

    groove copy;
    copy.file_path = L"mine";
    // assign copies the content, including swing interval 4, but leaves the target's own file path
    // alone.
    copy.assign(g);
    EXPECT_EQ(copy.file_path, L"mine");
    EXPECT_EQ(copy.swing_interval, 4);
    // reset brings swing interval back to 2 and clears the file path, but keeps the name.
    copy.reset();
    EXPECT_EQ(copy.name, L"Gr\u00fc\u00dfe"); // kept
    EXPECT_EQ(copy.swing_interval, 2);
    EXPECT_TRUE(copy.file_path.empty());
}

TEST(GrooveArchive, BadValuesAreClampedAndBrokenFilesChangeNothing)
{
    temp_folder dir;
    // swing quantise 40, swing interval 0, human delay -9, arp snap 99, arp steps 16, padding -1
    write_bytes(dir.dir / "g", "22 serialization::archive 3 0 27 0  0  0 100 0 100 40 2 0 0 100 100 0 -9 0 "
                               "100 0 100 0 99 1 2 12 0 0 0 50 16 -1\n");
    groove g;
    ASSERT_TRUE(g.load_file(dir.file("g")));
    // Clamped results: swing quantise 40 becomes 12, interval 0 becomes 2, human delay -9 becomes
    // 0, arp snap 99 and arp steps 16 both become 15, and padding -1 becomes 0.
    EXPECT_EQ(g.swing_quantize, 12);
    EXPECT_EQ(g.swing_interval, 2);
    EXPECT_EQ(g.human_delay, 0);
    EXPECT_EQ(g.arp_snap, 15);
    EXPECT_EQ(g.arp_steps, 15);
    EXPECT_EQ(g.arp_padding, 0);

    g.out_velocity = 77;
    lock player;
    write_bytes(dir.dir / "t", truncated("groove_v27.tessaro_groove", 90));
    // A load of a file cut to 90 bytes fails even with a lock passed. It keeps the velocity of 77
    // and the path of the last good load, "g".
    EXPECT_FALSE(g.load_file(dir.file("t"), &player));
    EXPECT_EQ(g.out_velocity, 77);
    EXPECT_EQ(g.file_path, dir.file("g"));
    // Saving into a folder that does not exist must return false.
    EXPECT_FALSE(g.save_file(from_utf8((dir.dir / "no" / "g").string())));
}

TEST(DrummapArchive, GeneralMidiResetAndKeys)
{
    drummap map;
    map.reset_general_midi();
    // The General MIDI list runs from key 35 to key 81, so it has 81 - 35 + 1 = 47 keys. Keys
    // outside the list have no name, and row_of_key gives -1 for them.
    ASSERT_EQ(map.key_list.size(), 47u);
    EXPECT_EQ(map.key_list.front(), 35);
    EXPECT_EQ(map.key_list.back(), 81);
    EXPECT_EQ(map.names[35], L"Acoustic Bass Drum");
    EXPECT_EQ(map.names[36], L"Bass Drum 1");
    EXPECT_EQ(map.names[42], L"Closed Hi Hat");
    EXPECT_EQ(map.names[81], L"Open Triangle");
    EXPECT_TRUE(map.names[34].empty());
    EXPECT_TRUE(map.names[82].empty());
    EXPECT_EQ(map.row_of_key[35], 0);
    EXPECT_EQ(map.row_of_key[34], -1);

    map.key_out[36] = 40;
    map.velocity[36] = 90;
    map.channel[36] = 9;
    map.mute[36] = true;
    // swap_keys exchanges every per-key setting of the two keys. key_out[36] ends as 38 because
    // key 38 still had its default, which maps each key to itself.
    map.swap_keys(36, 38);
    EXPECT_EQ(map.names[38], L"Bass Drum 1");
    EXPECT_EQ(map.names[36], L"Acoustic Snare");
    EXPECT_EQ(map.key_out[38], 40);
    EXPECT_EQ(map.key_out[36], 38);
    EXPECT_EQ(map.velocity[38], 90);
    EXPECT_EQ(map.channel[38], 9);
    EXPECT_TRUE(map.mute[38]);
    EXPECT_FALSE(map.mute[36]);

    map.key_out[10] = 200;
    // output_key clamps the stored key to 0..127, so 200 gives 127 and -3 gives 0.
    EXPECT_EQ(map.output_key(10), 127);
    map.key_out[10] = -3;
    EXPECT_EQ(map.output_key(10), 0);

    // A plain reset lists all 128 keys and clears the General MIDI names.
    map.reset();
    EXPECT_EQ(map.key_list.size(), 128u);
    EXPECT_TRUE(map.names[36].empty());
}

TEST(DrummapArchive, GoldenLoadsAndRoundTrips)
{
    temp_folder dir;
    drummap map;
    ASSERT_TRUE(map.load_file(golden_wide("drummap_v0.tessaro_drummap")));
    EXPECT_EQ(map.name, L"Kit \u00f6");
    EXPECT_EQ(map.names[38], L"Snare \u00e4\n2");
    EXPECT_EQ(map.names[36], L"Bass Drum 1");
    EXPECT_EQ(map.key_out[36], 35);
    EXPECT_EQ(map.velocity[42], 80);
    EXPECT_EQ(map.channel[36], 9);
    // The channel -1 loads and is kept as it is; it lies inside the -1..15 range checked below.
    EXPECT_EQ(map.channel[37], -1);
    EXPECT_TRUE(map.mute[49]);
    ASSERT_EQ(map.key_list.size(), 48u);
    EXPECT_EQ(map.key_list.front(), 20);
    EXPECT_EQ(save_twice(map, dir), read_bytes(golden_path("drummap_v0.tessaro_drummap")));
}

TEST(DrummapArchive, CountsAndChannelsFromFilesAreChecked)
{
    temp_folder dir;
    std::string text = read_bytes(golden_path("drummap_v0.tessaro_drummap"));
    drummap map;
    map.reset_general_midi();
    // velocity[0] = 55 marks the map, so a failed load can be seen to leave the map untouched.
    map.velocity[0] = 55;

    // A count of 129 in the first array fails and leaves the map alone.
    std::string over = text;
    // The eleven characters replaced here are the first match of " 128 0 1 2 ", which raises that
    // array's count by one.
    over.replace(over.find(" 128 0 1 2 "), 11, " 129 0 1 2 ");
    write_bytes(dir.dir / "over", over);
    EXPECT_FALSE(map.load_file(dir.file("over")));
    EXPECT_EQ(map.velocity[0], 55);
    // key_out[36] still holds the identity value that reset_general_midi gave it.
    EXPECT_EQ(map.key_out[36], 36);

    write_bytes(dir.dir / "cut", text.substr(0, text.size() / 2));
    EXPECT_FALSE(map.load_file(dir.file("cut")));
    EXPECT_EQ(map.names[36], L"Bass Drum 1");

    // Channels outside -1..15 are clamped.
    std::string channels = text;
    // The first match of " 128 -1 " is the start of the channel array. Its first entry is set to
    // 40, which loads as 15.
    const auto at = channels.find(" 128 -1 ");
    channels.replace(at, 8, " 128 40 ");
    write_bytes(dir.dir / "ch", channels);
    ASSERT_TRUE(map.load_file(dir.file("ch")));
    EXPECT_EQ(map.channel[0], 15);

    // Velocities are brought into the page's 0..200 %.
    std::string velocities = text;
    const auto v = velocities.find(" 128 100 100 ");
    ASSERT_NE(v, std::string::npos);
    // 30000000 is lowered to 200 and -4 raised to 0, while the third entry keeps its 100.
    velocities.replace(v, 13, " 128 30000000 -4 ");
    write_bytes(dir.dir / "v", velocities);
    ASSERT_TRUE(map.load_file(dir.file("v")));
    EXPECT_EQ(map.velocity[0], 200);
    EXPECT_EQ(map.velocity[1], 0);
    EXPECT_EQ(map.velocity[2], 100);
}

TEST(ClipmapArchive, CaptureApplyAndFiles)
{
    temp_folder dir;
    std::vector<std::unique_ptr<pattern_imp>> clips;
    std::vector<pattern_imp*> ptrs;
    // There are 128 clips, one for each map entry; each gets a remote mode that capture must
    // ignore because the clip has no events.
    for (int i = 0; i < 128; ++i) {
        clips.push_back(std::make_unique<pattern_imp>(nullptr, nullptr));
        clips.back()->reset();
        clips.back()->remote_mode = 2; // ignored while the clip is empty
        ptrs.push_back(clips.back().get());
    }
    clipmap map;
    // capture takes const pointers, so the same pointers are copied into a vector of const ones.
    map.capture(std::vector<const pattern_imp*>(ptrs.begin(), ptrs.end()));
    for (const auto& e : map.entries)
        EXPECT_EQ(e, clipmap::remote());

    // Once clip 5 has an event, capture records its remote settings.
    clips[5]->events.emplace(0, midi_event(0x90, 60, 100, 10));
    clips[5]->remote_key_low = 40;
    map.capture(std::vector<const pattern_imp*>(ptrs.begin(), ptrs.end()));
    EXPECT_EQ(map.entries[5].remote_mode, 2);
    EXPECT_EQ(map.entries[5].remote_key_low, 40);

    // Entries the file sets come from the file; entry 1 shows that the others load as defaults.
    ASSERT_TRUE(map.load_file(golden_wide("clipmap_v27.tessaro_clipmap")));
    EXPECT_EQ(map.entries[0], (clipmap::remote{1, 36, 47, 36, 0, 80, 10, false, true}));
    EXPECT_EQ(map.entries[5], (clipmap::remote{3, 60, 72, 64, 1, 100, 0, true, true}));
    EXPECT_EQ(map.entries[127], (clipmap::remote{2, 0, 12, 6, 1, 50, 25, false, false}));
    EXPECT_EQ(map.entries[1], clipmap::remote());
    EXPECT_EQ(save_twice(map, dir), read_bytes(golden_path("clipmap_v27.tessaro_clipmap")));

    // Both flags are set true before apply and stay true afterwards, while the key and rest values
    // come from the map entries.
    clips[0]->remote_thru = true;
    clips[0]->switched_on = true;
    map.apply(ptrs);
    EXPECT_EQ(clips[0]->remote_key_high, 47);
    EXPECT_TRUE(clips[0]->remote_hold);
    EXPECT_TRUE(clips[0]->remote_thru);
    EXPECT_TRUE(clips[0]->switched_on);
    EXPECT_EQ(clips[127]->remote_rest, 25);

    // 129 entries fail and leave the map as it was.
    map.reset();
    map.entries[3].remote_rest = 9;
    EXPECT_FALSE(map.load_file(golden_wide("clipmap_129.tessaro_clipmap")));
    EXPECT_EQ(map.entries[3].remote_rest, 9);
    EXPECT_EQ(map.entries[0], clipmap::remote());
}

// Files a newer version of the program wrote, at the class version after the current one: the
// file's own class, and a class nested in it where the kind has one. Each is refused, says so, and
// leaves the object and its path as they were.
TEST(SeqArchives, NewerVersionsAreRefusedAndChangeNothing)
{
    temp_folder dir;
    // what labels the case and names its file, golden is the source archive, and the first match
    // of from is replaced by to.
    struct change {
        const char* what;
        const char* golden;
        std::string from, to;
    };
    // If the golden file no longer contains from, the failed EXPECT reports it, and the file is
    // written unchanged.
    auto newer_file = [&](const change& c) {
        std::string bytes = read_bytes(golden_path(c.golden));
        const auto at = bytes.find(c.from);
        EXPECT_NE(at, std::string::npos) << c.what;
        if (at != std::string::npos)
            bytes.replace(at, c.from.size(), c.to);
        const std::wstring file = dir.file(c.what);
        write_bytes(to_utf8(file), bytes);
        return file;
    };
    // The load runs first; its result and what it said of the file are checked after it.
    auto expect_refused = [](const std::function<bool(bool*)>& load, const char* what) {
        // newer starts false, so a true value can only come from the load.
        bool newer = false;
        EXPECT_FALSE(load(&newer)) << what;
        EXPECT_TRUE(newer) << what;
    };

    // The first change raises the clip's own class version. The second changes a single number
    // inside the event data, per the comment above the test.
    for (const change& c :
         {change{"clip", "clip_v27.tessaro_clip", "archive 3 0 27 ", "archive 3 0 28 "},
          change{"clip event", "clip_v27.tessaro_clip", " 4 0 0 0 0 0 6562962", " 4 0 0 0 0 1 6562962"}}) {
        test_track track;
        pattern_imp clip(nullptr, &track);
        clip.reset();
        clip.set_name(L"live");
        clip.insert_event(0, midi_event(0x90, 1, 2, 3));
        // newer_file runs inside the load lambda, so the file is written just before it is loaded.
        expect_refused([&](bool* newer) { return clip.load_file(newer_file(c), newer); }, c.what);
        EXPECT_EQ(clip.name, L"live") << c.what;
        EXPECT_EQ(clip.events.size(), 1u) << c.what;
        EXPECT_EQ(clip.path, L"live") << c.what;
    }
    {
        const change c{"groove", "groove_v27.tessaro_groove", "archive 3 0 27 ", "archive 3 0 28 "};
        groove g;
        g.out_velocity = 77;
        g.file_path = L"kept";
        lock player;
        expect_refused([&](bool* newer) { return g.load_file(newer_file(c), &player, newer); }, c.what);
        EXPECT_EQ(g.out_velocity, 77);
        // The name was never set, so a refused load must leave it empty.
        EXPECT_TRUE(g.name.empty());
        EXPECT_EQ(g.file_path, L"kept");
    }
    {
        // The drum map's current class version is 0, so 1 is the newer one.
        const change c{"drum map", "drummap_v0.tessaro_drummap", "archive 3 0 0 ", "archive 3 0 1 "};
        drummap map;
        map.reset();
        map.names[36] = L"Kick";
        map.file_path = L"kept";
        expect_refused([&](bool* newer) { return map.load_file(newer_file(c), nullptr, newer); }, c.what);
        EXPECT_EQ(map.names[36], L"Kick");
        // key_out[36] keeps the identity value that reset gave it.
        EXPECT_EQ(map.key_out[36], 36);
        EXPECT_EQ(map.file_path, L"kept");
    }
    for (const change& c :
         {change{"clip map", "clipmap_v27.tessaro_clipmap", "archive 3 0 27 ", "archive 3 0 28 "},
          change{"clip map entry", "clipmap_v27.tessaro_clipmap", "archive 3 0 27 128 0 0 1 ",
                 "archive 3 0 27 128 0 1 1 "}}) {
        clipmap map;
        map.reset();
        map.entries[0].remote_rest = 9;
        expect_refused([&](bool* newer) { return map.load_file(newer_file(c), newer); }, c.what);
        EXPECT_EQ(map.entries[0].remote_rest, 9) << c.what;
        // Key high 127 is the default value after reset and must survive the refused load.
        EXPECT_EQ(map.entries[0].remote_key_high, 127) << c.what;
    }
    // A damaged file is no newer one.
    groove g;
    write_bytes(dir.dir / "cut", truncated("groove_v27.tessaro_groove", 90));
    // newer is set true beforehand, so the check shows that a damaged file's load sets it back to
    // false.
    bool newer = true;
    EXPECT_FALSE(g.load_file(dir.file("cut"), nullptr, &newer));
    EXPECT_FALSE(newer);
}

TEST(PlaylistArchive, PartsRoundTripUnderTheLock)
{
    test_track track;
    playlist_imp list(nullptr, &track);
    // Parts are keyed by time, and two parts may share one. add_part returns the position of the
    // new part, which is used below to edit it.
    auto first = list.add_part(1920, 3);
    list.add_part(1920, 4);
    list.add_part(0, 200); // clip numbers stay within the track's clips
    EXPECT_EQ(list.parts.count(1920), 2u);
    EXPECT_EQ(list.parts.begin()->second.clip, 127);
    first->second.velocity = 80;
    first->second.transpose = -3;
    first->second.extra_4 = 7;

    // The saved text lists the part at time 0 first, then the two parts at 1920 in the order they
    // were added: clip 3, then clip 4.
    const std::string text = write_archive_text([&](oarchive& ar) { ar << std::as_const(list); });
    EXPECT_EQ(text, "22 serialization::archive 3 0 0 0 0 3 0 0 0 0 0 127 100 0 0 0 0 100 "
                    "1920 3 80 -3 0 0 0 7 1920 4 100 0 0 0 0 100\n");

    playlist_imp back(nullptr, &track);
    ASSERT_TRUE(read_archive_text(text, [&](iarchive& ar) { ar >> back; }));
    EXPECT_EQ(back.parts, list.parts);

    // The two successful reads below must add exactly one refresh each, and the truncated read
    // must add none, giving before + 2.
    const int before = track.refreshes;
    std::string bad = text;
    // Clip 999 in the first part at 1920 loads as 127.
    bad.replace(bad.find(" 1920 3 "), 8, " 1920 999 ");
    ASSERT_TRUE(read_archive_text(bad, [&](iarchive& ar) { ar >> back; }));
    EXPECT_EQ(std::next(back.parts.begin())->second.clip, 127);
    // Velocity and transpose are brought into the playlist page's ranges.
    bad.replace(bad.find(" 80 -3 "), 7, " 30000000 -1000 ");
    ASSERT_TRUE(read_archive_text(bad, [&](iarchive& ar) { ar >> back; }));
    EXPECT_EQ(std::next(back.parts.begin())->second.velocity, 200);
    EXPECT_EQ(std::next(back.parts.begin())->second.transpose, -64);
    // The first 60 bytes of the text do not load, and the three parts from the previous read
    // remain.
    EXPECT_FALSE(read_archive_text(text.substr(0, 60), [&](iarchive& ar) { ar >> back; }));
    EXPECT_EQ(back.parts.size(), 3u);
    EXPECT_EQ(track.refreshes, before + 2);

    back.remove_part(back.parts.begin());
    // remove_part followed by assign must bring back the original parts without any unlocked
    // refresh.
    back.assign(list);
    EXPECT_EQ(back.parts, list.parts);
    EXPECT_EQ(track.refreshes_unlocked, 0);
}
