#include "core/plugins/stored_chunk.h"

#include <cstring>

namespace tessaro
{

void stored_chunk::assign(const void* data, std::size_t size)
{
    if (!data || size == 0) {
        bytes.reset();
        return;
    }
    auto made = std::make_shared<std::vector<unsigned char>>(size + 1, static_cast<unsigned char>(0));
    std::memcpy(made->data(), data, size);
    bytes = std::move(made);
}

const unsigned char* stored_chunk::data() const
{
    static const unsigned char none = 0;
    return bytes ? bytes->data() : &none;
}

} // namespace tessaro
