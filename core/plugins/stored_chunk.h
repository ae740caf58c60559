#pragma once
// The bytes of a plug-in chunk that a program keeps. One zero byte always follows
// them, not counted in the size: some plug-ins read the chunk handed back to them
// as zero-terminated text. The bytes never change once made and copies share them,
// so a copy held for another thread stays valid however the original is replaced.
#include <cstddef>
#include <memory>
#include <vector>

namespace tessaro
{

class plugin_interface;

class stored_chunk
{
  public:
    stored_chunk() = default;
    stored_chunk(const void* data, std::size_t size) { assign(data, size); }
    // What the plug-in gives now: its bank's chunk, or its current program's for a preset.
    static stored_chunk of(plugin_interface& plugin, bool preset);

    void assign(const void* data, std::size_t size);
    void clear() { bytes.reset(); }

    std::size_t size() const { return bytes ? bytes->size() - 1 : 0; }
    bool empty() const { return size() == 0; }
    // Never null: an empty chunk is a lone zero byte.
    const unsigned char* data() const;
    // For plug-in calls that take a non-const pointer; the bytes are not to be changed.
    void* pointer() const { return const_cast<unsigned char*>(data()); }
    const unsigned char* begin() const { return data(); }
    const unsigned char* end() const { return data() + size(); }
    bool same_bytes(const stored_chunk& other) const;

  private:
    std::shared_ptr<const std::vector<unsigned char>> bytes;
};

} // namespace tessaro
