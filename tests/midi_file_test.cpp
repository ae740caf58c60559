/*
 * Checks MIDI file import and export for a pattern clip. Exported bytes are compared with
 * hand-built golden bytes and with what an independent Python reader built on mido prints. Files
 * from that tool's writer and hand-assembled byte strings are imported, and broken, truncated or
 * randomly mutated input must be rejected or read without touching the clip. Small helpers
 * assemble Standard MIDI File bytes from spaced hex text, so each case reads as its raw events.
 * The fixture gives each test a reset clip over a test track and a temporary folder, and tests
 * needing the Python tool skip themselves when mido cannot be imported.
 */
#include "clip_rows.h"
#include "core/engine/midi_file.h"
#include "core/model/pattern_imp.h"
#include "seq_test_track.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>

using namespace tessaro;
using namespace tessaro::test;

namespace
{

const char* const python3_path = "/usr/bin/python3";

std::string tool()
{
    return golden_path("mido_tool.py");
}

bool have_mido()
{
    // Only the exit status of the import is used; stderr is discarded so a missing module leaves
    // the test log quiet.
    const std::string command = std::string(python3_path) + " -c 'import mido' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

// Runs the independent reader or writer and returns what it printed.
std::string run_tool(const std::string& mode, const std::string& arg)
{
    // Both paths are wrapped in single quotes so that folders with spaces survive the shell.
    const std::string command = std::string(python3_path) + " '" + tool() + "' " + mode + " '" + arg + "'";
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    // When the process cannot start, an empty string comes back and no exit status is checked.
    if (!pipe)
        return out;
    char buffer[4096];
    // fread returns 0 at the end of the tool's output, which ends the loop.
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, n);
    // A non-zero exit of the tool fails the test, with the full command in the message.
    EXPECT_EQ(::pclose(pipe), 0) << command;
    return out;
}

// Each byte becomes two lowercase digits, so a failed comparison prints readable bytes; b holds
// the two digits and the terminating NUL.
std::string hex(const std::string& bytes)
{
    std::string out;
    char b[3];
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, "%02x", c);
        out += b;
    }
    return out;
}

// Every non-hex character, spaces included, is dropped, so the spacing in the cases only aids
// reading; an odd last digit is ignored.
std::string unhex(const std::string& text)
{
    std::string out;
    std::string digits;
    for (char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += c;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        out += char(std::stoi(digits.substr(i, 2), nullptr, 16));
    return out;
}

std::string u32(std::uint32_t v)
{
    // Most significant byte first, as chunk lengths are stored: u32(6) gives 00 00 00 06.
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::string header(unsigned format, unsigned tracks, unsigned division)
{
    // The 14-byte header: "MThd", length 6, then format, track count and division as big-endian
    // 16-bit values; header(0, 1, 960) ends in 00 00 00 01 03 C0.
    return "MThd" + u32(6) + std::string{char(format >> 8), char(format),        char(tracks >> 8),
                                         char(tracks),      char(division >> 8), char(division)};
}

std::string chunk(const std::string& body, const char* id = "MTrk")
{
    // The id parameter lets a case build a chunk with an unknown id.
    return std::string(id) + u32(std::uint32_t(body.size())) + body;
}

const std::string end_of_track = unhex("00 ff 2f 00");

std::string file_with(const std::string& events, unsigned division = 960)
{
    // Format 0 with one track, with the end of track appended, so the cases hold only their
    // events.
    return header(0, 1, division) + chunk(events + end_of_track);
}

using note_row = row; // tick, status, d1, d2, length

struct midi_fixture : ::testing::Test {
    temp_folder dir;
    test_track track;
    // The clip is bound to the test track, whose refresh counter one test reads after an import.
    pattern_imp clip{nullptr, &track};
    void SetUp() override { clip.reset(); }

    bool import_bytes(const std::string& bytes, bool merge = false, const std::string& name = "in.mid")
    {
        write_bytes(dir.dir / name, bytes);
        // Import reads from disk, so the bytes are written first under the given name; tests with
        // merge show that the clip's name follows that file name.
        return clip.import_midi_file(dir.file(name), merge);
    }
};

} // namespace

TEST_F(midi_fixture, ExportMatchesTheGoldenBytes)
{
    clip.name = L"Bass";
    clip.events.emplace(960, midi_event(0x90, 60, 100, 480));
    clip.events.emplace(960, midi_event(0xB0, 1, 64));
    clip.events.emplace(1200, midi_event(0xE0, 0, 64));
    clip.events.emplace(1440, midi_event(0xC0, 3, 0));
    clip.events.emplace(1500, midi_event(0x91, 62, 80, 0)); // length 0: a lone note-off
    clip.events.emplace(1920, midi_event(0xD0, 40, 0));
    clip.events.emplace(1930, midi_event(0xA0, 40, 9)); // polyphonic pressure is left out
    ASSERT_TRUE(clip.export_midi_file(dir.file("out.mid")));
    // Format 1, one track, division 03C0 = 960. The body is 0x29 = 41 bytes: 8 name meta, 4
    // note-on, 4 controller, 5 pitch bend, 5 note-off, 3 program change, 4 lone note-off, 4
    // pressure, 4 end of track. The first event sits at tick 960 yet gets delta 0, so times count
    // from the earliest event; 8170 is 1×128 + 112 = 240 = 1200 − 960. The note-off ending at 1440
    // precedes the program change at the same tick.
    const std::string expected = unhex("4d546864 00000006 0001 0001 03c0"
                                       "4d54726b 00000029"
                                       "00ff0304 42617373"
                                       "00 903c64"
                                       "00 b00140"
                                       "8170 e00040"
                                       "8170 803c00"
                                       "00 c003"
                                       "3c 813e00"
                                       "8324 d028"
                                       "00ff2f00");
    EXPECT_EQ(hex(read_bytes(dir.dir / "out.mid")), hex(expected));
}

TEST_F(midi_fixture, ExportOfAnEmptyClipAndItsFailures)
{
    clip.name = L"Leer";
    ASSERT_TRUE(clip.export_midi_file(dir.file("empty.mid")));
    const std::string bytes = read_bytes(dir.dir / "empty.mid");
    // 14 header bytes, 8 for the chunk id and length, 4 for the name meta prefix and 4 name bytes
    // make 30, plus 4 for the end of track.
    EXPECT_EQ(bytes.size(), 30u + 4u);
    // substr(14) skips the file header; track length 0x0C is the 12 bytes of name meta and end of
    // track.
    EXPECT_EQ(hex(bytes.substr(14)), hex(unhex("4d54726b 0000000c 00ff0304") + "Leer" + end_of_track));

    // A file that cannot be created is a failure, and an old file stays as it was.
    EXPECT_FALSE(clip.export_midi_file(from_utf8((dir.dir / "no" / "such.mid").string())));
    // Distances beyond four-byte delta times cannot be written.
    clip.events.emplace(0, midi_event(0xB0, 1, 1));
    // 0x10000000 is 2^28 ticks after the first event, one past the 0x0FFFFFFF that four 7-bit
    // delta bytes can hold.
    clip.events.emplace(0x10000000, midi_event(0xB0, 1, 2));
    EXPECT_FALSE(clip.export_midi_file(dir.file("empty.mid")));
    // The failed export leaves the earlier empty-clip file unchanged byte for byte.
    EXPECT_EQ(read_bytes(dir.dir / "empty.mid"), bytes);
}

TEST_F(midi_fixture, TheIndependentReaderReadsTheExport)
{
    if (!have_mido())
        GTEST_SKIP() << "python3-mido is not installed";
    // A name longer than 127 characters needs a two-byte length; characters outside
    // Latin-1 are written as '?'.
    clip.name = std::wstring(150, L'x') + L"\u00e9\u266a";
    clip.events.emplace(480, midi_event(0x92, 48, 100, 960));
    clip.events.emplace(480, midi_event(0x92, 52, 90, 960));
    clip.events.emplace(1440, midi_event(0xB2, 74, 20));
    clip.events.emplace(300000, midi_event(0x95, 127, 1, 1));
    ASSERT_TRUE(clip.export_midi_file(dir.file("x.mid")));
    // é lies in Latin-1 and becomes the single byte E9, while ♪ becomes '?', giving 152 bytes, so
    // the length field takes two bytes.
    const std::string name = std::string(150, 'x') + "\xe9?";
    // The tool prints absolute ticks and message bytes. Every tick is 480 below the clip's because
    // the export starts at the earliest event: 300000 reads as 299520. Notes of length 960 end
    // with status 82 and velocity 0.
    const std::string expected = "format 1 division 960\n"
                                 "track " +
                                 hex(name) +
                                 "\n"
                                 "0 923064\n"
                                 "0 92345a\n"
                                 "960 823000\n" // note-offs were placed before the controller
                                 "960 823400\n"
                                 "960 b24a14\n"
                                 "299520 957f01\n"
                                 "299521 857f00\n";
    EXPECT_EQ(run_tool("read", to_utf8(dir.file("x.mid"))), expected);
}

TEST_F(midi_fixture, FilesOfTheIndependentWriterImport)
{
    if (!have_mido())
        GTEST_SKIP() << "python3-mido is not installed";
    // The tool writes its test files into the temporary folder; only its exit status is checked
    // here.
    run_tool("make", dir.dir.string());

    ASSERT_TRUE(clip.import_midi_file(dir.file("format0.mid"), false)); // division 480, running status
    EXPECT_EQ(rows(clip), (std::vector<note_row>{{0, 0xC1, 5, 0, 0},
                                                 {0, 0xB1, 7, 100, 0},
                                                 {0, 0x91, 60, 100, 960},
                                                 {480, 0xE1, 0, 64, 0},
                                                 {960, 0x91, 64, 90, 480}}));
    EXPECT_EQ(clip.name, L"format0");
    // Channel 1 matches the low nibble of the imported events' status bytes.
    EXPECT_EQ(clip.channel, 1);
    EXPECT_EQ(clip.length, 3840);

    ASSERT_TRUE(clip.import_midi_file(dir.file("format1.mid"), false));
    EXPECT_EQ(rows(clip), (std::vector<note_row>{
                              {0, 0x90, 36, 110, 960}, {1920, 0x93, 38, 80, 960}, {1930, 0xD3, 50, 0, 0}}));
    // Channel 0 although channel 3 events are present, matching the first note's channel.
    EXPECT_EQ(clip.channel, 0);

    ASSERT_TRUE(clip.import_midi_file(dir.file("six8.mid"), false));
    EXPECT_EQ(rows(clip), (std::vector<note_row>{{0, 0x90, 50, 64, 3840}, {3840, 0x90, 52, 64, 1920}}));
    EXPECT_EQ(clip.length, 7680);

    ASSERT_TRUE(clip.import_midi_file(dir.file("sysex.mid"), false));
    EXPECT_EQ(rows(clip), (std::vector<note_row>{{0, 0x90, 70, 100, 480}}));
    EXPECT_EQ(clip.name, L"sysex");
    // Importing must leave the track's unlocked refresh counter at zero.
    EXPECT_EQ(track.refreshes_unlocked, 0);
}

TEST_F(midi_fixture, NotesAndTimeConversion)
{
    struct import_case {
        const char* what;
        std::string file;
        std::vector<note_row> expected;
    };
    // Deltas are hex variable-length numbers: 64 is 100 ticks, 8740 is 7×128 + 64 = 960. At
    // division 960 in 4/4, ticks pass through unchanged. In 3/4 at division 480, 8B20 = 11×128 +
    // 32 = 1440 ticks, one bar, comes out as length 3840. In the first case both note-ons of key
    // 60 end at tick 200, giving lengths 200 and 100.
    const std::vector<import_case> cases = {
        {"two note-ons of one key end together",
         file_with(unhex("00 903c64  64 903c50  64 803c00")),
         {{0, 0x90, 60, 100, 200}, {100, 0x90, 60, 80, 100}}},
        {"a note without a note-off is dropped",
         file_with(unhex("00 903c64  64 b00102")),
         {{100, 0xB0, 1, 2, 0}}},
        {"a note-off at the start gives length 1",
         file_with(unhex("10 903c64  00 803c00")),
         {{16, 0x90, 60, 100, 1}}},
        {"polyphonic pressure neither ends a note nor is kept",
         file_with(unhex("00 903c64  10 a03c20  50 803c00")),
         {{0, 0x90, 60, 100, 96}}},
        {"division 0 is read as 960",
         file_with(unhex("00 903c64  8740 803c00"), 0),
         {{0, 0x90, 60, 100, 960}}},
        {"3/4 at division 480",
         file_with(unhex("00 ff5804 03021808  00 903c64  8b20 803c00"), 480),
         {{0, 0x90, 60, 100, 3840}}},
        {"a time signature with numerator 0 is passed over",
         file_with(unhex("00 ff5804 00021808  00 903c64  8740 803c00")),
         {{0, 0x90, 60, 100, 960}}},
        {"a huge denominator is passed over",
         file_with(unhex("00 ff5804 01c81808  00 903c64  8740 803c00")),
         {{0, 0x90, 60, 100, 960}}},
        {"data bytes are masked to 7 bits", file_with(unhex("00 b081ff")), {{0, 0xB0, 1, 0x7F, 0}}},
        {"end of track ends the chunk",
         header(0, 1, 960) + chunk(unhex("00 b00102 00ff2f00 00 f7")),
         {{0, 0xB0, 1, 2, 0}}},
        {"F1 and F2 skip their bytes", file_with(unhex("00 f101  00 f20203  00 c005")), {{0, 0xC0, 5, 0, 0}}},
    };
    // Each case starts from a reset clip; c.what names the failing case. The trailing 00 F7 after
    // an end of track is never read, while a bare F7 inside a track is rejected.
    for (const auto& c : cases) {
        clip.reset();
        ASSERT_TRUE(import_bytes(c.file)) << c.what;
        EXPECT_EQ(rows(clip), c.expected) << c.what;
    }
    clip.reset();
    ASSERT_TRUE(import_bytes(file_with(unhex("00 b00102")), false, "cc only.mid"));
    // The file is named, yet the name stays empty and the channel 0 when no note completes.
    EXPECT_TRUE(clip.name.empty()); // no note was completed
    EXPECT_EQ(clip.channel, 0);
}

TEST_F(midi_fixture, MergeKeepsTheEventsAndUndoRestoresThem)
{
    clip.set_name(L"mine");
    clip.insert_event(7680, midi_event(0x90, 40, 100, 100));
    // With merge set, the note the clip already holds at 7680 stays.
    ASSERT_TRUE(import_bytes(file_with(unhex("00 923c64 8740 823c00")), true, "add.mid"));
    EXPECT_EQ(rows(clip), (std::vector<note_row>{{0, 0x92, 60, 100, 960}, {7680, 0x90, 40, 100, 100}}));
    // 11520 is three times 3840 and covers the kept note, which ends at 7780.
    EXPECT_EQ(clip.length, 11520);
    // The name is the file's stem, replacing "mine"; the file has no name meta event.
    EXPECT_EQ(clip.name, L"add");
    EXPECT_EQ(clip.channel, 2);
    // One undo removes the whole import, not one event at a time.
    clip.undo();
    EXPECT_EQ(rows(clip), (std::vector<note_row>{{7680, 0x90, 40, 100, 100}}));

    // Without merge the earlier events are replaced.
    ASSERT_TRUE(import_bytes(file_with(unhex("00 923c64 8740 823c00")), false, "add.mid"));
    EXPECT_EQ(rows(clip), (std::vector<note_row>{{0, 0x92, 60, 100, 960}}));
}

TEST_F(midi_fixture, BrokenFilesAreRejectedAndTheClipStays)
{
    // A complete 960-tick note, so each broken file also carries valid events and only its fault
    // decides.
    const std::string note = unhex("00 903c64 8740 803c00");
    struct broken_case {
        const char* what;
        std::string file;
    };
    // The cases cover header and chunk framing, meta events the reader refuses, running status,
    // numbers past four bytes and data running past the chunk end; the nine maximal deltas of the
    // last case sum to 2415919095 ticks.
    const std::vector<broken_case> cases = {
        {"empty", ""},
        {"short header", "MThd" + u32(6) + "\0\0"},
        {"not a MIDI file", "RIFF" + u32(6) + std::string(6, '\0')},
        {"truncated chunk", header(0, 1, 960) + "MTrk" + u32(100) + note},
        {"huge chunk length", header(0, 1, 960) + "MTrk" + u32(0xFFFFFFFF) + note},
        {"missing chunk", header(1, 65535, 960) + chunk(note + end_of_track)},
        {"other chunk", header(0, 1, 960) + chunk(note + end_of_track, "XFIH")},
        {"sequence number meta", file_with(unhex("00 ff0002 0001") + note)},
        {"unknown meta", file_with(unhex("00 ff6001 00") + note)},
        {"time signature of wrong length", file_with(unhex("00 ff5803 040218") + note)},
        {"tempo of wrong length", file_with(unhex("00 ff5102 0102") + note)},
        {"end of track with a length", header(0, 1, 960) + chunk(note + unhex("00ff2f01 00"))},
        {"bare F7", file_with(unhex("00 f7 03 010203") + note)},
        {"undefined status F4", file_with(unhex("00 f4") + note)},
        {"data byte without running status", file_with(unhex("00 3c64") + note)},
        {"running status cleared by a meta event", file_with(unhex("00 903c64 00 ff0100 00 3c00"))},
        {"delta of five bytes", file_with(unhex("8080808000 b00102"))},
        {"event cut at the chunk end", header(0, 1, 960) + chunk(unhex("00 903c"))},
        {"delta without event", header(0, 1, 960) + chunk(unhex("00 b00102 00"))},
        {"SysEx without its end", header(0, 1, 960) + chunk(unhex("00 f0 05 0102030405"))},
        {"text longer than the chunk", header(0, 1, 960) + chunk(unhex("00 ff01 7f 414243"))},
        {"text length of five bytes", header(0, 1, 960) + chunk(unhex("00 ff01 8080808001 41"))},
        {"times beyond the clip range",
         file_with(std::string(unhex("ffffff7f b00102")) + unhex("ffffff7f b00102") +
                   unhex("ffffff7f b00102") + unhex("ffffff7f b00102") + unhex("ffffff7f b00102") +
                   unhex("ffffff7f b00102") + unhex("ffffff7f b00102") + unhex("ffffff7f b00102") +
                   unhex("ffffff7f b00102"))},
    };
    clip.set_name(L"live");
    clip.insert_event(0, midi_event(0x90, 1, 2, 3));
    // The undo step count is recorded to show that a rejected import adds none.
    const auto steps = clip.undo_steps.size();
    for (const auto& c : cases) {
        EXPECT_FALSE(import_bytes(c.file)) << c.what;
        EXPECT_EQ(rows(clip), (std::vector<note_row>{{0, 0x90, 1, 2, 3}})) << c.what;
        EXPECT_EQ(clip.name, L"live") << c.what;
        EXPECT_EQ(clip.undo_steps.size(), steps) << c.what;
    }
    EXPECT_FALSE(clip.import_midi_file(dir.file("missing.mid"), false));
}

TEST(MidiFileCodec, EveryTruncationAndMutationIsReadSafely)
{
    pattern_imp clip(nullptr, nullptr);
    clip.reset();
    clip.name = L"Fuzz";
    // Forty notes 97 ticks apart on channels 0 to 2, keys 40 to 79, lengths 50 to 89, so none
    // overlap the next.
    for (int i = 0; i < 40; ++i)
        clip.events.emplace(i * 97, midi_event(0x90 + (i % 3), 40 + i, 100, 50 + i));
    clip.events.emplace(5, midi_event(0xB0, 7, 100));
    std::string good;
    ASSERT_TRUE(midi_file::encode(clip.events, clip.name, good));
    // A SysEx, a 6/8 time signature and a text meta go before the final end-of-track bytes, so the
    // decoder also passes through those paths.
    good.insert(good.size() - 4, unhex("00 f0 03 010203 f7  00 ff5804 06031808  00 ff0103 414243"));
    // 22 is the 14-byte header plus the chunk id and length field; the new body length overwrites
    // that field at offset 18.
    const std::uint32_t track_length = std::uint32_t(good.size() - 22);
    good.replace(18, 4, u32(track_length));
    midi_file::contents contents;
    ASSERT_TRUE(midi_file::decode(good, contents));
    // 81 is 40 note-ons, 40 note-offs and the controller; the SysEx and meta events add no
    // entries.
    EXPECT_EQ(contents.events.size(), 81u);
    EXPECT_EQ(contents.numerator, 6);
    EXPECT_EQ(contents.denominator, 8);

    // Every proper prefix, the empty one included, must be rejected.
    for (std::size_t n = 0; n < good.size(); ++n)
        EXPECT_FALSE(midi_file::decode(std::string_view(good).substr(0, n), contents)) << n;

    // Mutated files may be read or rejected; the sanitizer run shows no read goes astray.
    std::mt19937 random(1234);
    // The fixed seed makes the 3000 rounds repeat identically; each round sets one to four random
    // bytes to random values.
    for (int round = 0; round < 3000; ++round) {
        std::string bad = good;
        const int changes = 1 + int(random() % 4);
        for (int c = 0; c < changes; ++c)
            bad[random() % bad.size()] = char(random());
        // A mutated file that is accepted must still give no negative tick.
        if (midi_file::decode(bad, contents)) {
            for (const auto& entry : contents.events)
                ASSERT_GE(entry.tick, 0);
        }
    }
}
