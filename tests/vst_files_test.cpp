// VST preset (.fxp) and bank (.fxb) files: layout, round trips and refusals that
// leave the effect as it was.
#include "core/plugins/vst_files.h"
#include "platform/archive.h"
#include "plugins/fake_host.h"
#include "tests/vstplugins/vst_test_support.h"

#include "tests/test_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <unistd.h>

using namespace tessaro;
using namespace tessaro_test;
using namespace vst2;
namespace fs = std::filesystem;

namespace
{

// Reads the four bytes from `at` as one big-endian number, first byte highest: bytes 00 00 00 02
// give 2. Nothing checks the string's length, so callers keep `at + 4` within it.
std::uint32_t be(const std::string& bytes, std::size_t at)
{
    // Taken as unsigned char so that a byte above 0x7F is not sign-extended before the shifts.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// Overwrites four bytes already in the string with `v`, big-endian; the string never grows.
void set_be(std::string& bytes, std::size_t at, std::uint32_t v)
{
    // i = 0 stores v >> 24 and i = 3 stores v itself, so v = 4 writes 00 00 00 04.
    for (int i = 0; i < 4; ++i)
        bytes[at + std::size_t(i)] = char(v >> (24 - 8 * i));
}

// Each test gets a folder of its own, removed afterwards; every opened effect shares the one fake
// host.
class VstFiles : public testing::Test
{
  protected:
    void SetUp() override { folder = test::make_test_folder("tessaro_fx"); }
    void TearDown() override { fs::remove_all(folder); }

    // A failed open is recorded, but the object is still returned, so callers may go on with it.
    std::unique_ptr<opened_vst> open(const std::string& kind)
    {
        auto v = open_vst(test_vst_path(kind), &host);
        EXPECT_TRUE(v->opened);
        return v;
    }
    std::wstring file(const std::string& name) const { return from_utf8((folder / name).string()); }
    static std::string read(const std::wstring& path)
    {
        std::string bytes;
        EXPECT_TRUE(read_whole_file(path, bytes));
        return bytes;
    }
    static void write(const std::wstring& path, const std::string& bytes)
    {
        ASSERT_TRUE(write_file_atomically(path, bytes));
    }
    // Everything a file could change: every program's name and parameters, and the current program.
    static std::string snapshot(opened_vst& v)
    {
        // The current program leads the text, so two snapshots differ when only the current
        // program differs.
        std::string all = std::to_string(v.imp().dispatch(effGetProgram)) + "|";
        // Kept so that the switches below, which the snapshot itself makes, can be undone before
        // returning.
        const int current = int(v.imp().dispatch(effGetProgram));
        for (int p = 0; p < v.imp().effect->numPrograms; ++p) {
            // Every program is switched to in turn, because the effect names and reports only its
            // current program.
            v.imp().dispatch(effSetProgram, 0, p);
            all += to_utf8(v.imp().current_program_name()) + ":";
            for (int n = 0; n < v.vst->parameter_count(); ++n)
                all += std::to_string(v.vst->get_parameter(n)) + ",";
        }
        // Without this, comparing snapshots would always find the last program current.
        v.imp().dispatch(effSetProgram, 0, current);
        return all;
    }

    fs::path folder;
    fake_host host;
};

// With two parameters the program header ends at 56: magic at 0, a zero at 4, kind at 8, format
// version at 12, id at 16, plug-in version at 20, count at 24, 28 bytes of name at 28, then
// big-endian floats.
TEST_F(VstFiles, PresetLayoutInParameterAndChunkForm)
{
    auto fx = open("effect");
    // Program 1 is the one named "Loud", with parameter 1 at 0.21.
    fx->vst->set_program(1);
    ASSERT_TRUE(fx->imp().save_preset_file(file("fx.fxp")));
    const std::string params = read(file("fx.fxp"));
    ASSERT_EQ(params.size(), vst_program_header_size + 2 * 4);
    EXPECT_EQ(params.substr(0, 4), "CcnK");
    EXPECT_EQ(be(params, 4), 0u);
    EXPECT_EQ(params.substr(8, 4), "FxCk");
    EXPECT_EQ(be(params, 12), std::uint32_t(test_vst::plugin_version));
    EXPECT_EQ(params.substr(16, 4), "TsFx");
    EXPECT_EQ(be(params, 20), std::uint32_t(test_vst::plugin_version));
    EXPECT_EQ(be(params, 24), 2u);
    EXPECT_EQ(params.substr(28, 28), std::string("Loud") + std::string(24, '\0'));
    EXPECT_EQ(std::bit_cast<float>(be(params, 56)), fx->vst->get_parameter(0));
    EXPECT_EQ(std::bit_cast<float>(be(params, 60)), fx->vst->get_parameter(1));
    EXPECT_FLOAT_EQ(std::bit_cast<float>(be(params, 60)), 0.21f);

    // The instrument keeps chunks, so its preset holds the chunk's byte size at 56 and the chunk's
    // bytes from 60.
    auto synth = open("instrument");
    ASSERT_TRUE(synth->imp().save_preset_file(file("synth.fxp")));
    const std::string chunk = read(file("synth.fxp"));
    EXPECT_EQ(chunk.substr(8, 4), "FPCh");
    EXPECT_EQ(be(chunk, 4), 0u);
    void* data = nullptr;
    const int size = synth->vst->get_chunk(&data, true);
    ASSERT_EQ(be(chunk, 56), std::uint32_t(size));
    EXPECT_EQ(chunk.substr(60), std::string(static_cast<const char*>(data), std::size_t(size)));
}

// The preset goes into whatever program is current; the effect stays on program 2 and takes the
// file's name and values.
TEST_F(VstFiles, PresetLoadsIntoTheCurrentProgramAndKeepsIt)
{
    auto fx = open("effect");
    fx->vst->set_parameter(0, 0.9f);
    fx->imp().set_program_name(L"Mine");
    ASSERT_TRUE(fx->imp().save_preset_file(file("a.fxp")));

    auto other = open("effect");
    other->vst->set_program(2);
    ASSERT_TRUE(other->imp().load_preset_file(file("a.fxp")));
    EXPECT_EQ(other->imp().dispatch(effGetProgram), 2);
    EXPECT_EQ(other->imp().current_program_name(), L"Mine");
    EXPECT_FLOAT_EQ(other->vst->get_parameter(0), 0.9f);
}

// The id and the count in the file are not checked against the effect: as many floats are read as
// the effect has parameters.
TEST_F(VstFiles, PresetOfAnotherPluginLoadsAndTheEffectsCountOfFloatsIsRead)
{
    auto fx = open("effect");
    fx->vst->set_parameter(0, 0.3f);
    fx->vst->set_parameter(1, 0.6f);
    ASSERT_TRUE(fx->imp().save_preset_file(file("a.fxp")));
    std::string bytes = read(file("a.fxp"));
    std::memcpy(&bytes[16], "Othr", 4); // another plug-in's id
    set_be(bytes, 24, 1);               // claims one parameter, holds two
    write(file("b.fxp"), bytes);

    auto other = open("effect");
    ASSERT_TRUE(other->imp().load_preset_file(file("b.fxp")));
    EXPECT_FLOAT_EQ(other->vst->get_parameter(0), 0.3f);
    EXPECT_FLOAT_EQ(other->vst->get_parameter(1), 0.6f);
}

// For both kinds, a bank written, read into a fresh effect and written again must give the same
// bytes.
TEST_F(VstFiles, BankSavedLoadedAndSavedAgainIsByteIdentical)
{
    for (const char* kind : {"effect", "instrument"}) {
        auto a = open(kind);
        a->vst->set_program(1);
        a->vst->set_parameter(0, 0.42f);
        a->imp().set_program_name(L"Edited");
        // Back on program 0 before saving, so that the bank records 0 as current and the load can
        // be checked against it.
        a->vst->set_program(0);
        ASSERT_TRUE(a->imp().save_bank_file(file("a.fxb")));

        auto b = open(kind);
        ASSERT_TRUE(b->imp().load_bank_file(file("a.fxb")));
        ASSERT_TRUE(b->imp().save_bank_file(file("b.fxb")));
        const std::string first = read(file("a.fxb")), second = read(file("b.fxb"));
        EXPECT_EQ(first, second) << kind;
        EXPECT_EQ(first.substr(0, 4), "CcnK");
        EXPECT_EQ(be(first, 4), 0u);
        EXPECT_EQ(first.substr(8, 4), std::string(kind) == "effect" ? "FxBk" : "FBCh");
        EXPECT_EQ(be(first, 24), std::uint32_t(a->imp().effect->numPrograms));
        // The 128 bytes after the count stay zero in every bank saved.
        EXPECT_EQ(first.substr(28, 128), std::string(128, '\0'));
        EXPECT_EQ(snapshot(*a), snapshot(*b)) << kind;
        EXPECT_EQ(b->imp().dispatch(effGetProgram), 0);
    }
}

// With reload_on_select the effect would reload program 1 when switched to it, so a bank save that
// goes through every program must write the live edits of program 1 and leave them in place.
TEST_F(VstFiles, ABankSavedFromAnEffectThatReloadsOnSwitchingKeepsAndHoldsItsLiveEdits)
{
    auto fx = open("effect");
    fx->state().reload_on_select = true;
    fx->vst->set_program(1);
    fx->vst->set_parameter(0, 0.9f);
    fx->imp().set_program_name(L"Live");
    ASSERT_TRUE(fx->imp().save_bank_file(file("live.fxb")));
    EXPECT_EQ(fx->imp().dispatch(effGetProgram), 1);
    EXPECT_FLOAT_EQ(fx->vst->get_parameter(0), 0.9f);
    EXPECT_EQ(fx->imp().current_program_name(), L"Live");
    // Program 1's record: after the bank header and program 0's record of two parameters.
    const std::string bank = read(file("live.fxb"));
    // Program 1's record starts after the bank header and program 0's record, which is the 56-byte
    // program header plus two floats.
    const std::size_t record = vst_bank_header_size + (vst_program_header_size + 2 * 4);
    ASSERT_GE(bank.size(), record + vst_program_header_size + 2 * 4);
    // Five bytes, so that the terminator after "Live" is compared too.
    EXPECT_EQ(bank.substr(record + 28, 5), std::string("Live", 5));
    EXPECT_EQ(std::bit_cast<float>(be(bank, record + vst_program_header_size)), 0.9f);
}

TEST_F(VstFiles, ForeignOrDamagedFilesAreRefusedBeforeTheEffectIsTouched)
{
    auto fx = open("effect");
    ASSERT_TRUE(fx->imp().save_bank_file(file("bank.fxb")));
    ASSERT_TRUE(fx->imp().save_preset_file(file("preset.fxp")));
    const std::string bank = read(file("bank.fxb"));
    const std::string preset = read(file("preset.fxp"));

    // Each case is either a bank or a preset, so the matching load is called for it.
    struct damaged {
        const char* name;
        std::string bytes;
        bool is_bank;
    };
    std::vector<damaged> cases;
    std::string foreign = bank;
    std::memcpy(&foreign[16], "Othr", 4);
    cases.push_back({"bank of another plug-in", foreign, true});
    cases.push_back({"truncated preset", preset.substr(0, preset.size() - 1), false});
    cases.push_back({"preset header only", preset.substr(0, 40), false});
    cases.push_back({"truncated bank", bank.substr(0, bank.size() - 3), true});
    std::string bad_magic = preset;
    bad_magic[0] = 'X';
    cases.push_back({"preset chunk magic", bad_magic, false});
    std::string bad_kind = preset;
    std::memcpy(&bad_kind[8], "FxQq", 4);
    cases.push_back({"preset kind", bad_kind, false});
    std::string bad_record = bank;
    // vst_bank_header_size + vst_program_header_size + 8 is where the second record starts; 8 more
    // is that record's kind field.
    std::memcpy(&bad_record[vst_bank_header_size + vst_program_header_size + 8 + 8], "XXXX", 4);
    cases.push_back({"second bank record", bad_record, true});
    std::string too_many = bank;
    set_be(too_many, 24, 4); // the effect has 3
    cases.push_back({"more programs than the effect", too_many, true});
    std::string huge = bank;
    // The largest positive 32-bit count, far beyond the three programs the effect has.
    set_be(huge, 24, 0x7FFFFFFF);
    cases.push_back({"absurd program count", huge, true});
    std::string chunk_kind = bank;
    std::memcpy(&chunk_kind[8], "FBCh", 4);
    cases.push_back({"chunk bank for an effect without chunks", chunk_kind, true});

    // The state is moved away from a freshly opened effect, so a load that changed anything shows
    // in the snapshot.
    fx->vst->set_program(1);
    fx->vst->set_parameter(0, 0.77f);
    const std::string before = snapshot(*fx);
    for (const damaged& c : cases) {
        write(file("damaged"), c.bytes);
        // Cleared for each case, so the check below sees only the calls made by that case's load.
        fx->state().log.clear();
        const bool loaded = c.is_bank ? fx->imp().load_bank_file(file("damaged"))
                                      : fx->imp().load_preset_file(file("damaged"));
        EXPECT_FALSE(loaded) << c.name;
        EXPECT_TRUE(fx->state().log.empty()) << c.name; // not even a program switch
        EXPECT_EQ(snapshot(*fx), before) << c.name;
    }
}

// Each size is far more than the bytes that follow it in the file; 0xFFFFFFFF read as a signed
// 32-bit value is -1.
TEST_F(VstFiles, ChunkSizesAreCheckedAgainstTheFile)
{
    auto synth = open("instrument");
    ASSERT_TRUE(synth->imp().save_preset_file(file("p.fxp")));
    ASSERT_TRUE(synth->imp().save_bank_file(file("b.fxb")));
    const std::string before = snapshot(*synth);
    for (std::uint32_t size : {0x7FFFFFFFu, 0xFFFFFFFFu, 100000u}) {
        std::string preset = read(file("p.fxp"));
        // The chunk size of a preset sits right after the program header, at 56.
        set_be(preset, vst_program_header_size, size);
        write(file("x.fxp"), preset);
        EXPECT_FALSE(synth->imp().load_preset_file(file("x.fxp"))) << size;
        std::string bank = read(file("b.fxb"));
        set_be(bank, vst_bank_header_size, size);
        write(file("x.fxb"), bank);
        EXPECT_FALSE(synth->imp().load_bank_file(file("x.fxb"))) << size;
    }
    // The refused loads together must leave every program's name and values as they were.
    EXPECT_EQ(snapshot(*synth), before);
}

TEST_F(VstFiles, ProgramNameIsTakenAsATerminatedText)
{
    auto fx = open("effect");
    ASSERT_TRUE(fx->imp().save_preset_file(file("p.fxp")));
    std::string bytes = read(file("p.fxp"));
    std::memset(&bytes[28], 'N', 28); // all 28 bytes used, no terminator
    write(file("p.fxp"), bytes);
    ASSERT_TRUE(fx->imp().load_preset_file(file("p.fxp")));
    // The effect keeps what fits its own name field.
    EXPECT_EQ(fx->imp().current_program_name(), std::wstring(kVstMaxProgNameLen - 1, L'N'));
}

TEST_F(VstFiles, EmptyPathMissingFileAndThrowingEffect)
{
    auto fx = open("effect");
    // An empty path counts as success, both when loading and when saving.
    EXPECT_TRUE(fx->imp().load_preset_file(L""));
    EXPECT_TRUE(fx->imp().save_bank_file(L""));
    EXPECT_FALSE(fx->imp().load_preset_file(file("missing.fxp")));
    EXPECT_FALSE(fx->imp().load_bank_file(file("missing.fxb")));
    // A save that cannot write gives the file and the system's reason, for the box that tells it.
    const std::wstring lost = from_utf8((folder / "no" / "such" / "x.fxp").string());
    // The result is false, and it carries the path and the system's text for the error.
    const write_result missing_folder = fx->imp().save_preset_file(lost);
    EXPECT_FALSE(missing_folder);
    EXPECT_EQ(missing_folder.path, lost);
    EXPECT_EQ(missing_folder.reason, L"No such file or directory");
    {
        // The braces close the stream, so the plain file is written before a folder is looked for
        // under it.
        std::ofstream(folder / "plain") << "x";
    }
    const write_result under_a_file = fx->imp().save_bank_file(from_utf8((folder / "plain" / "b.fxb").string()));
    EXPECT_EQ(under_a_file.reason, L"Not a directory");

    auto synth = open("instrument");
    // The test plug-in throws on this opcode, so the save gets no chunk to write.
    synth->state().throw_on_opcode = effGetChunk;
    EXPECT_EQ(synth->imp().save_bank_file(file("s.fxb")).reason, L"The plug-in did not give its state");
    // A save that fails leaves no file behind.
    EXPECT_FALSE(fs::exists(folder / "s.fxb"));
    // The previous file survives a failed save.
    synth->state().throw_on_opcode = -1;
    ASSERT_TRUE(synth->imp().save_bank_file(file("s.fxb")));
    const std::string saved = read(file("s.fxb"));
    synth->state().throw_on_opcode = effGetChunk;
    EXPECT_FALSE(synth->imp().save_bank_file(file("s.fxb")));
    EXPECT_EQ(read(file("s.fxb")), saved);
}

// The load throws while naming a program in the middle of the bank; the effect must still end on
// program 2, the one it was on before.
TEST_F(VstFiles, AProgramRecordThatFailsLeavesTheProgramSwitchedBack)
{
    auto fx = open("effect");
    fx->vst->set_program(2);
    ASSERT_TRUE(fx->imp().save_bank_file(file("b.fxb")));
    fx->state().throw_on_opcode = effSetProgramName;
    EXPECT_FALSE(fx->imp().load_bank_file(file("b.fxb")));
    fx->state().throw_on_opcode = -1;
    EXPECT_EQ(fx->imp().dispatch(effGetProgram), 2);
}

} // namespace
