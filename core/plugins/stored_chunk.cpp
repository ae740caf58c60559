/*
 * Copies chunk bytes into a shared buffer that is never changed, with one zero byte after them;
 * null data, zero size or a negative size from the plug-in keeps no buffer.
 */
#include "core/plugins/stored_chunk.h"

#include "core/plugins/plugin_interface.h"

#include <algorithm>
#include <cstring>

namespace tessaro
{

void stored_chunk::assign(const void* data, std::size_t size)
{
    if (!data || size == 0) {
        bytes.reset();
        return;
    }
    // The vector holds size + 1 zero bytes, so the byte after the copy stays zero and size()
    // subtracts it again.
    auto made = std::make_shared<std::vector<unsigned char>>(size + 1, static_cast<unsigned char>(0));
    std::memcpy(made->data(), data, size);
    bytes = std::move(made);
}

stored_chunk stored_chunk::of(plugin_interface& plugin, bool preset)
{
    void* data = nullptr;
    const int size = plugin.get_chunk(&data, preset);
    return stored_chunk(data, std::size_t(std::max(size, 0)));
}

bool stored_chunk::same_bytes(const stored_chunk& other) const
{
    return std::equal(begin(), end(), other.begin(), other.end());
}

const unsigned char* stored_chunk::data() const
{
    static const unsigned char none = 0;
    return bytes ? bytes->data() : &none;
}

} // namespace tessaro
