/*
 * Tests the dialog layer through what its calls return and record: the argument list built for the
 * external file chooser, answers scripted through dialog_script, and the conversion of dropped and
 * dragged URI lists. dialog_script::begin starts a script whose queued answers the window's ask
 * calls take in order. Each call is recorded whether or not an answer was waiting, and end closes
 * the script.
 */
#include "platform/dialog_script.h"
#include "platform/dialogs.h"
#include "platform/uri_list.h"
#include "platform/utf.h"
#include "platform/window.h"
#include "platform/window_imp.h"

#include <gtest/gtest.h>

using namespace tessaro;

TEST(Dialogs, FileDialogArgumentsKeepLongFiltersWhole)
{
    // A program filter that ends with a plug-in's long file stem.
    const std::wstring stem(300, L'p');
    const std::wstring filter = L"Program|*." + stem + L"|All|*.a;*.b";
    // Each filter's name and pattern become one argument with ';' turned into spaces, and the
    // 300-character stem is not cut. The file name is joined to the folder as one argument, so its
    // shell characters stay plain text. true selects save mode, which also adds the overwrite
    // confirmation.
    const auto args = file_dialog_arguments(true, L"/music", L"Save Program", filter, L"name; rm -rf $HOME");
    EXPECT_EQ(args, (std::vector<std::string>{"--file-selection", "--title=Save Program", "--save",
                                              "--confirm-overwrite", "--filename=/music/name; rm -rf $HOME",
                                              "--file-filter=Program | *." + std::string(300, 'p'),
                                              "--file-filter=All | *.a *.b"}));
}

TEST(Dialogs, ScriptedAnswersAndCancels)
{
    dialog_script::begin();
    window w;
    // Each answer is a button code with optional text, taken one per call in order; code 1 accepts
    // and 0 cancels.
    dialog_script::add_answer(1, L"/music/song");
    dialog_script::add_answer(0);
    dialog_script::add_answer(1, L"My Track");
    EXPECT_EQ(w.ask_save_file(L"/music", L"Save", L"Project|*.tessaro_project", L"tessaro_project", L"x"),
              L"/music/song.tessaro_project");
    EXPECT_EQ(w.ask_open_file(L"/music", L"Open", L"MIDI|*.mid", L"mid"), L"");
    EXPECT_EQ(w.ask_text(L"Rename", L"Old", 1), L"My Track");
    EXPECT_EQ(w.ask_text(L"Rename", L"Old", 1), L"IDCANCEL"); // no answer: cancelled

    dialog_script::add_answer(1);
    dialog_script::add_answer(2);
    EXPECT_TRUE(w.ask_yes_no(L"Warning", L"Reset Project?"));
    EXPECT_EQ(w.imp().ask_yes_no_cancel(L"Warning", L"Save?"), 2);
    // With the queue empty the three-way question returns 2, the same as a cancel.
    EXPECT_EQ(w.imp().ask_yes_no_cancel(L"Warning", L"Save?"), 2); // none left: cancel
    EXPECT_FALSE(w.ask_yes_no(L"Warning", L"Again?"));
    w.show_message(L"Info", L"Done");
    std::wstring folder = L"unchanged";
    EXPECT_FALSE(w.imp().ask_folder(L"/", L"Pick", folder));
    EXPECT_EQ(folder, L"unchanged");

    const auto& records = dialog_script::records();
    // Save, open, two texts, two yes/no questions, two three-way questions, the message and the
    // folder chooser make ten records.
    ASSERT_EQ(records.size(), 10u);
    EXPECT_EQ(records[0].kind, "save_file");
    EXPECT_EQ(records[8].kind, "message");
    EXPECT_EQ(records[8].text, L"Done");
    // The folder chooser's title is short; the text given says what the folder is for.
    EXPECT_EQ(records[9].kind, "folder");
    EXPECT_EQ(records[9].caption, folder_dialog_title);
    EXPECT_EQ(records[9].text, L"Pick");
    EXPECT_EQ(records[9].items, std::vector<std::wstring>{L"/"});
    dialog_script::end();
}

TEST(Dialogs, DroppedUriListsBecomePaths)
{
    // Comments and non-file URIs are dropped, as are files on another host and names with a
    // percent-encoded NUL. localhost counts as this machine, and %20 decodes to a space.
    EXPECT_EQ(parse_uri_list("# comment\r\nfile:///home/u/My%20Song.mid\r\nfile://localhost/tmp/a.wav\r\n"
                             "http://example.com/x\r\nfile://otherhost/x\r\nfile:///bad%00name\r\n"),
              (std::vector<std::wstring>{L"/home/u/My Song.mid", L"/tmp/a.wav"}));
    // Percent-encoded bytes are read as UTF-8.
    EXPECT_EQ(parse_uri_list("file:///caf%C3%A9"), (std::vector<std::wstring>{L"/caf\u00e9"}));
}

// Names read from the file system that are not UTF-8 leave as their own bytes and come back the same.
TEST(Dialogs, DraggedOutNamesKeepTheirBytes)
{
    const std::vector<std::wstring> paths = {from_native_path("/tmp/Song \xff.mid"),
                                             from_native_path("/tmp/Song \xfe.mid"), L"/tmp/caf\u00e9 1.mid"};
    // Bytes that are not UTF-8 are percent-encoded as they are, other characters as their UTF-8
    // bytes, and each URI ends in CRLF.
    const std::string list = make_uri_list(paths);
    EXPECT_EQ(
        list,
        "file:///tmp/Song%20%FF.mid\r\nfile:///tmp/Song%20%FE.mid\r\nfile:///tmp/caf%C3%A9%201.mid\r\n");
    EXPECT_EQ(parse_uri_list(list), paths);
}
