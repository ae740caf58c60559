#pragma once
// The names of the programs that a hosted effect names only while they are current. Reading such a
// name means switching to the program, which stops an effect's sound and would meet what a block
// does meanwhile (a program change, a learned controller), and a synth with thousands of programs
// costs a switch for each. So the names are read when first asked for, by switching a reader of
// their own (a second instance of the library, given the same banks, that no block ever reaches),
// and the table read is shared by every instance of the library opened with the same factory bank
// or given the same banks since. What an instance renames (a program renamed, a program chunk
// given) is kept beside the shared table, for that instance alone, until a bank replaces that
// program. Only an instance whose library gives no second instance reads its own, by switching
// with its slot held out of its blocks. The current program is always named as it stands, without
// a switch.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tessaro
{

class plugin_vst;

class vst_program_names
{
  public:
    using table = std::vector<std::optional<std::wstring>>;

    // GUI or loading thread: the effect was opened; nothing is read yet.
    void opened(plugin_vst& vst);
    // GUI or loading thread, outside a block: the effect's bank was replaced by these bytes, a bank
    // chunk or the bytes of a bank file, which gave programs 0 to replaced - 1 their names. Nothing
    // is read here, and the effect is not called.
    void bank_replaced(std::string bytes, bool chunk, int replaced);
    // GUI thread: the name kept for program n (renamed since, when it was); read first when none
    // was; none when the effect names it by index.
    std::optional<std::wstring> find(plugin_vst& vst, int n);
    // Program n was renamed (or given a name by a preset) while current.
    void rename(int n, const std::wstring& name);

    // Audio thread, without waiting or allocating: program n was given a program chunk in a block
    // and is now named so (narrow text as the effect wrote it). Kept for the other threads, which
    // take it at their next look; a later name of the same program takes its place. False when
    // names of more programs than the room holds wait to be taken.
    bool renamed_in_block(int n, const char* name);
    // Any thread but the audio thread: the renames blocks made join the names.
    void take_block_renames();

    // For the tests: the tables kept for sharing, and how many tables were read by switching.
    static std::size_t shared_tables();
    static unsigned tables_read();
    static void forget_shared_tables();

    struct given_bank {
        bool chunk;
        std::string bytes;
    };

  private:
    void take_block_renames_locked();

    // GUI and loading threads only; never taken by a block.
    mutable std::mutex mutex;
    // What the names are a function of, for sharing: the library and the banks given since it
    // opened; empty when they are this instance's own.
    std::string key;
    std::vector<std::shared_ptr<const given_bank>> banks;
    // Null until read.
    std::shared_ptr<const table> shared;
    std::map<int, std::wstring> renamed;

    // Renames made in blocks, the newest of each program: written by the audio thread alone, which
    // never waits, and taken under the mutex. An entry stays its program's until what it holds was
    // taken; its version is odd while the audio thread writes it, and a taker that finds it changed
    // over its copy copies again.
    // Blocks give chunks only by recalling a slot's stored programs, which name at most 128
    // programs: room for each, so that no rename waits for room while no idle pass takes them.
    static constexpr std::size_t block_rename_room = 128;
    static constexpr std::size_t block_name_words = 32;
    struct block_rename {
        std::atomic<int> program{-1};
        std::atomic<unsigned> version{0};
        // The version last taken, written by the taker alone.
        std::atomic<unsigned> taken{0};
        // The name's bytes, zero-terminated, in words that are copied while the version holds.
        std::array<std::atomic<std::uint64_t>, block_name_words> name{};
    };
    std::array<block_rename, block_rename_room> block_renames{};
    // Counted by the audio thread after every write, so that a look finds nothing new at once.
    std::atomic<std::size_t> renames_written{0};
    std::atomic<std::size_t> renames_seen{0};
};

} // namespace tessaro
