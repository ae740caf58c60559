/*
 * Writes and reads preset and bank records as big-endian 32-bit fields. Writers append through the
 * put helpers. Readers go through a cursor whose every get fails rather than read past the end. A
 * read moves the caller's position only once the whole record has been read. Program records in a
 * bank are read one after another from a position that moves forward.
 */
#include "core/plugins/vst_files.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace tessaro
{

using namespace vst2;

namespace
{

void put(std::string& out, std::uint32_t v)
{
    // The most significant byte comes first: 0x01020304 is appended as 01 02 03 04.
    const char bytes[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    out.append(bytes, 4);
}

void put(std::string& out, VstInt32 v)
{
    put(out, static_cast<std::uint32_t>(v));
}

void put_float(std::string& out, float v)
{
    put(out, std::bit_cast<std::uint32_t>(v));
}

void put_chunk(std::string& out, const std::string& chunk)
{
    put(out, static_cast<VstInt32>(chunk.size()));
    out += chunk;
}

// A cursor that refuses to read past the end of the bytes.
class reader
{
  public:
    reader(const std::string& bytes, std::size_t pos) : bytes(bytes), pos(pos) {}

    // pos is never past the end here: read_vst_program checks it and read_vst_bank starts at 0. So
    // this never wraps.
    std::size_t left() const { return bytes.size() - pos; }
    std::size_t position() const { return pos; }

    bool get(std::uint32_t& v)
    {
        if (left() < 4)
            return false;
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + pos);
        v = (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
        pos += 4;
        return true;
    }
    bool get(VstInt32& v)
    {
        std::uint32_t u = 0;
        if (!get(u))
            return false;
        v = static_cast<VstInt32>(u);
        return true;
    }
    bool get_float(float& v)
    {
        std::uint32_t u = 0;
        if (!get(u))
            return false;
        v = std::bit_cast<float>(u);
        return true;
    }
    bool get_bytes(char* out, std::size_t n)
    {
        if (left() < n)
            return false;
        std::memcpy(out, bytes.data() + pos, n);
        pos += n;
        return true;
    }
    bool skip(std::size_t n)
    {
        if (left() < n)
            return false;
        pos += n;
        return true;
    }
    // A size field and that many bytes, all inside the file.
    bool get_chunk(std::string& chunk)
    {
        VstInt32 n = 0;
        // n < 0 catches a size field with its top bit set, and the check against left() keeps the
        // copy inside the bytes.
        if (!get(n) || n < 0 || static_cast<std::size_t>(n) > left())
            return false;
        chunk.assign(bytes, pos, static_cast<std::size_t>(n));
        pos += static_cast<std::size_t>(n);
        return true;
    }

  private:
    const std::string& bytes;
    std::size_t pos;
};

} // namespace

void write_vst_program(std::string& out, const vst_program_record& record)
{
    put(out, cMagic);
    put(out, VstInt32(0));
    put(out, record.fx_magic);
    put(out, record.version);
    put(out, record.fx_id);
    put(out, record.fx_version);
    put(out, record.num_params);
    // The name always takes exactly 28 bytes, without the record's own terminating zero.
    out.append(record.name, vst_program_name_size);
    if (record.fx_magic == chunkPresetMagic) {
        put_chunk(out, record.chunk);
    } else {
        for (float v : record.params)
            put_float(out, v);
    }
}

void write_vst_bank(std::string& out, const vst_bank_record& bank)
{
    put(out, cMagic);
    put(out, VstInt32(0));
    put(out, bank.fx_magic);
    put(out, bank.version);
    put(out, bank.fx_id);
    put(out, bank.fx_version);
    put(out, static_cast<VstInt32>(bank.programs.size()));
    // Seven 4-byte fields plus these 128 zero bytes make the 156-byte bank header.
    out.append(128, '\0');
    if (bank.fx_magic == chunkBankMagic) {
        put_chunk(out, bank.chunk);
    } else {
        for (const vst_program_record& record : bank.programs)
            write_vst_program(out, record);
    }
}

bool read_vst_program(const std::string& bytes, std::size_t& pos, const vst_effect_shape& effect,
                      vst_program_record& record)
{
    // A pos past the end would make left() wrap, so it is refused before the reader is built.
    if (pos > bytes.size())
        return false;
    reader in(bytes, pos);
    VstInt32 magic = 0, byte_size = 0;
    record = vst_program_record{};
    if (!in.get(magic) || magic != cMagic || !in.get(byte_size) || !in.get(record.fx_magic))
        return false;
    if (record.fx_magic != fMagic && record.fx_magic != chunkPresetMagic)
        return false;
    if (!in.get(record.version) || !in.get(record.fx_id) || !in.get(record.fx_version) ||
        !in.get(record.num_params) || !in.get_bytes(record.name, vst_program_name_size))
        return false;
    if (record.fx_magic == chunkPresetMagic) {
        if (!effect.chunks || !in.get_chunk(record.chunk))
            return false;
    } else {
        // The effect's parameter count sets how many floats are read, not num_params. Dividing
        // left() by 4 checks the room without multiplying: 10 parameters need 40 bytes after the
        // name.
        if (effect.params < 0 || in.left() / 4 < static_cast<std::size_t>(effect.params))
            return false;
        record.params.resize(static_cast<std::size_t>(effect.params));
        for (float& v : record.params)
            in.get_float(v);
    }
    // On failure the caller's pos stays where it was.
    pos = in.position();
    return true;
}

bool read_vst_bank(const std::string& bytes, const vst_effect_shape& effect, vst_bank_record& bank)
{
    reader in(bytes, 0);
    VstInt32 magic = 0, byte_size = 0, count = 0;
    bank = vst_bank_record{};
    if (!in.get(magic) || magic != cMagic || !in.get(byte_size) || !in.get(bank.fx_magic) ||
        !in.get(bank.version) || !in.get(bank.fx_id) || !in.get(bank.fx_version) || !in.get(count) ||
        !in.skip(128))
        return false;
    // The identifier is checked before the bank's type, so a bank for another effect is refused
    // whatever it holds.
    if (bank.fx_id != effect.unique_id)
        return false;
    if (bank.fx_magic == chunkBankMagic)
        return effect.chunks && in.get_chunk(bank.chunk);
    if (bank.fx_magic != bankMagic)
        return false;
    // Each program needs at least its 56-byte header, so a count the remaining bytes cannot hold
    // is refused before resizing. For example, 1000 bytes left allow at most 17 programs.
    if (count < 0 || count > effect.programs || in.left() / vst_program_header_size < std::size_t(count))
        return false;
    std::size_t pos = in.position();
    bank.programs.resize(static_cast<std::size_t>(count));
    for (vst_program_record& record : bank.programs)
        if (!read_vst_program(bytes, pos, effect, record))
            return false;
    return true;
}

} // namespace tessaro
