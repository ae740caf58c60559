#include "core/plugins/vst_program_names.h"

#include "core/plugins/host_interface.h"
#include "core/plugins/plugin_vst.h"
#include "core/plugins/plugin_vst_imp.h"
#include "core/plugins/vst_kept_state.h"
#include "platform/utf.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <thread>

namespace tessaro
{

namespace
{

// The tables read so far, by what they are a function of. Kept past the instances that read them
// (a songlist switch closes and opens the same synths), a bounded number of them.
class shared_names
{
  public:
    static shared_names& get()
    {
        static shared_names cache;
        return cache;
    }
    std::shared_ptr<const vst_program_names::table> find(const std::string& key)
    {
        std::lock_guard<std::mutex> guard(mutex);
        const auto found = tables.find(key);
        return found == tables.end() ? nullptr : found->second;
    }
    void keep(const std::string& key, std::shared_ptr<const vst_program_names::table> names)
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (!tables.insert_or_assign(key, std::move(names)).second)
            return;
        order.push_back(key);
        while (order.size() > kept_tables) {
            tables.erase(order.front());
            order.pop_front();
        }
    }
    std::size_t size()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return tables.size();
    }
    void clear()
    {
        std::lock_guard<std::mutex> guard(mutex);
        tables.clear();
        order.clear();
    }

  private:
    static constexpr std::size_t kept_tables = 16;
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<const vst_program_names::table>> tables;
    std::deque<std::string> order;
};

std::atomic<unsigned> tables_read_count{0};

std::uint64_t hash_of(const void* bytes, std::size_t size)
{
    std::uint64_t h = 14695981039346656037ull;
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < size; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h;
}

// Which programs the effect names only while they are current (not by index).
std::vector<bool> unindexed_programs(plugin_vst& vst)
{
    std::vector<bool> unindexed(std::size_t(std::max(vst.program_count(), 0)));
    for (std::size_t n = 0; n < unindexed.size(); ++n)
        unindexed[n] = !vst.indexed_program_name(int(n));
    return unindexed;
}

std::string key_of(const std::vector<bool>& unindexed)
{
    std::string bits(unindexed.size(), '0');
    for (std::size_t n = 0; n < unindexed.size(); ++n)
        if (unindexed[n])
            bits[n] = '1';
    return std::to_string(bits.size()) + ":" + std::to_string(hash_of(bits.data(), bits.size()));
}

// The name of every program marked (those the instance read for does not give by index): by index
// where this effect gives it so, the current one as it stands, each other one by a switch there,
// with the effect's state kept across.
vst_program_names::table read_by_switching(plugin_vst& vst, const std::vector<bool>& unindexed, bool hold)
{
    vst_program_names::table read_names(unindexed.size(), std::nullopt);
    std::vector<int> switched;
    const int current = vst.current_program();
    for (std::size_t n = 0; n < unindexed.size(); ++n) {
        if (!unindexed[n])
            continue;
        if (std::optional<std::wstring> indexed = vst.indexed_program_name(int(n)))
            read_names[n] = std::move(indexed);
        else if (int(n) == current)
            read_names[n] = vst.imp->current_program_name();
        else
            switched.push_back(int(n));
    }
    if (!switched.empty()) {
        std::optional<plugin_vst_imp::effect_hold> held;
        if (hold)
            held.emplace(*vst.imp);
        vst_kept_state kept(vst);
        for (const int n : switched) {
            vst.set_program(n);
            read_names[std::size_t(n)] = vst.imp->current_program_name();
        }
    }
    tables_read_count.fetch_add(1, std::memory_order_relaxed);
    return read_names;
}

// The names read by a second instance of the effect's library, given the same banks: no block
// reaches it, so it is switched freely. None when it cannot be opened.
std::optional<vst_program_names::table>
read_by_a_reader(plugin_vst& vst, const std::vector<bool>& unindexed,
                 const std::vector<std::shared_ptr<const vst_program_names::given_bank>>& banks)
{
    host_interface* live = vst.host();
    idle_host host(live ? live->sample_rate() : 44100, live ? live->block_size() : 512);
    plugin_vst reader(&host, vst.imp->application);
    if (!reader.imp->open(vst.imp->library_path, vst.imp->library) ||
        reader.program_count() != vst.program_count())
        return std::nullopt;
    try {
        for (const auto& bank : banks) {
            if (bank->chunk)
                reader.imp->dispatch(vst2::effSetChunk, 0, vst2::VstIntPtr(bank->bytes.size()),
                                     const_cast<char*>(bank->bytes.data()));
            else if (!reader.imp->apply_bank(bank->bytes, false))
                return std::nullopt;
        }
    } catch (...) {
        return std::nullopt;
    }
    return read_by_switching(reader, unindexed, false);
}

} // namespace

void vst_program_names::opened(plugin_vst& vst)
{
    std::lock_guard<std::mutex> guard(mutex);
    take_block_renames_locked();
    key = "open\n" + to_utf8(vst.imp->library_path);
    banks.clear();
    shared.reset();
    renamed.clear();
}

void vst_program_names::bank_replaced(std::string bytes, bool chunk, int replaced)
{
    std::lock_guard<std::mutex> guard(mutex);
    take_block_renames_locked();
    // A reader given the same banks names the programs the bank replaced as this instance does; a
    // program it left keeps what it was renamed to. Read when next asked for, as at the open.
    if (!key.empty()) {
        key += std::string(chunk ? "\nbank chunk " : "\nbank file ") + std::to_string(bytes.size()) + ":" +
               std::to_string(hash_of(bytes.data(), bytes.size()));
        banks.push_back(std::make_shared<const given_bank>(given_bank{chunk, std::move(bytes)}));
    }
    shared.reset();
    renamed.erase(renamed.begin(), renamed.lower_bound(replaced));
}

std::optional<std::wstring> vst_program_names::find(plugin_vst& vst, int n)
{
    std::unique_lock<std::mutex> guard(mutex);
    take_block_renames_locked();
    if (const auto found = renamed.find(n); found != renamed.end())
        return found->second;
    if (!shared && !key.empty()) {
        const std::vector<bool> unindexed = unindexed_programs(vst);
        const std::string full_key = key + "\nnamed " + key_of(unindexed);
        shared = shared_names::get().find(full_key);
        if (!shared) {
            std::optional<table> read = read_by_a_reader(vst, unindexed, banks);
            if (read) {
                shared = std::make_shared<const table>(std::move(*read));
                shared_names::get().keep(full_key, shared);
            }
        }
    }
    if (!shared) {
        // No reader could be opened: the instance itself is read, with its slot held out of its
        // blocks (never waited for under this mutex: a bank load holds the slot and comes here).
        guard.unlock();
        auto own = std::make_shared<const table>(read_by_switching(vst, unindexed_programs(vst), true));
        guard.lock();
        if (!shared) {
            shared = std::move(own);
            key.clear();
            banks.clear();
        }
    }
    if (n < 0 || std::size_t(n) >= shared->size())
        return std::nullopt;
    return (*shared)[std::size_t(n)];
}

void vst_program_names::rename(int n, const std::wstring& name)
{
    std::lock_guard<std::mutex> guard(mutex);
    take_block_renames_locked();
    if (n >= 0)
        renamed[n] = name;
}

bool vst_program_names::renamed_in_block(int n, const char* name)
{
    // The entry of the program, else one whose name was taken.
    block_rename* entry = nullptr;
    for (block_rename& e : block_renames)
        if (e.program.load(std::memory_order_relaxed) == n) {
            entry = &e;
            break;
        }
    for (std::size_t i = 0; !entry && i < block_renames.size(); ++i) {
        block_rename& e = block_renames[i];
        if (e.program.load(std::memory_order_relaxed) < 0 ||
            e.taken.load(std::memory_order_acquire) == e.version.load(std::memory_order_relaxed))
            entry = &e;
    }
    if (!entry)
        return false;
    char bytes[block_name_words * sizeof(std::uint64_t)] = {};
    std::memcpy(bytes, name, std::min(std::strlen(name), sizeof bytes - 1));
    // The odd version goes before the contents: each of their stores releases it, so that a taker
    // that reads any of them then reads the version changed.
    const unsigned version = entry->version.load(std::memory_order_relaxed);
    entry->version.store(version + 1, std::memory_order_relaxed);
    entry->program.store(n, std::memory_order_release);
    for (std::size_t w = 0; w < block_name_words; ++w) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + w * sizeof word, sizeof word);
        entry->name[w].store(word, std::memory_order_release);
    }
    entry->version.store(version + 2, std::memory_order_release);
    renames_written.fetch_add(1, std::memory_order_release);
    return true;
}

void vst_program_names::take_block_renames()
{
    if (renames_written.load(std::memory_order_acquire) == renames_seen.load(std::memory_order_relaxed))
        return;
    std::lock_guard<std::mutex> guard(mutex);
    take_block_renames_locked();
}

void vst_program_names::take_block_renames_locked()
{
    const std::size_t written = renames_written.load(std::memory_order_acquire);
    if (written == renames_seen.load(std::memory_order_relaxed))
        return;
    for (block_rename& e : block_renames) {
        for (;;) {
            const unsigned version = e.version.load(std::memory_order_acquire);
            if (version == e.taken.load(std::memory_order_relaxed))
                break;
            if (version & 1) {
                // The audio thread is writing it: a copy of a few words away.
                std::this_thread::yield();
                continue;
            }
            const int program = e.program.load(std::memory_order_acquire);
            char bytes[block_name_words * sizeof(std::uint64_t)];
            for (std::size_t w = 0; w < block_name_words; ++w) {
                const std::uint64_t word = e.name[w].load(std::memory_order_acquire);
                std::memcpy(bytes + w * sizeof word, &word, sizeof word);
            }
            // Written over meanwhile: copied again.
            if (e.version.load(std::memory_order_relaxed) != version)
                continue;
            bytes[sizeof bytes - 1] = 0;
            if (program >= 0)
                renamed[program] = from_utf8(bytes);
            e.taken.store(version, std::memory_order_release);
            break;
        }
    }
    renames_seen.store(written, std::memory_order_relaxed);
}

std::size_t vst_program_names::shared_tables()
{
    return shared_names::get().size();
}

unsigned vst_program_names::tables_read()
{
    return tables_read_count.load(std::memory_order_relaxed);
}

void vst_program_names::forget_shared_tables()
{
    shared_names::get().clear();
}

} // namespace tessaro
