#include "core/engine/midi_file.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace tessaro
{

namespace
{

void put_u16(std::string& out, unsigned v)
{
    out += char((v >> 8) & 0xFF);
    out += char(v & 0xFF);
}

void put_u32(std::string& out, std::uint32_t v)
{
    put_u16(out, v >> 16);
    put_u16(out, v & 0xFFFF);
}

void put_vlq(std::string& out, std::uint32_t v)
{
    char buffer[5];
    int n = 0;
    buffer[n++] = char(v & 0x7F);
    while (v >>= 7)
        buffer[n++] = char(0x80 | (v & 0x7F));
    while (n > 0)
        out += buffer[--n];
}

// Reads within one chunk; every read that would pass the end fails.
class chunk_reader
{
  public:
    explicit chunk_reader(std::string_view data) : data_(data) {}

    bool at_end() const { return pos_ >= data_.size(); }
    std::optional<unsigned> byte()
    {
        if (at_end())
            return std::nullopt;
        return std::uint8_t(data_[pos_++]);
    }
    std::optional<unsigned> peek() const
    {
        if (at_end())
            return std::nullopt;
        return std::uint8_t(data_[pos_]);
    }
    bool skip(std::uint64_t n)
    {
        if (n > data_.size() - pos_)
            return false;
        pos_ += std::size_t(n);
        return true;
    }
    // Skips up to and including the next byte of the value; false when there is none.
    bool skip_past(char value)
    {
        const auto found = data_.find(value, pos_);
        if (found == std::string_view::npos)
            return false;
        pos_ = found + 1;
        return true;
    }
    // A variable-length quantity of at most four bytes.
    std::optional<std::uint32_t> vlq()
    {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const auto b = byte();
            if (!b)
                return std::nullopt;
            v = (v << 7) | (*b & 0x7F);
            if (!(*b & 0x80))
                return v;
        }
        return std::nullopt;
    }

  private:
    std::string_view data_;
    std::size_t pos_ = 0;
};

std::uint32_t get_u32(std::string_view s, std::size_t at)
{
    return std::uint32_t(std::uint8_t(s[at])) << 24 | std::uint32_t(std::uint8_t(s[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(s[at + 2])) << 8 | std::uint32_t(std::uint8_t(s[at + 3]));
}

unsigned get_u16(std::string_view s, std::size_t at)
{
    return unsigned(std::uint8_t(s[at])) << 8 | unsigned(std::uint8_t(s[at + 1]));
}

// A meta event after its 0xFF; false rejects the file.
bool read_meta(chunk_reader& in, midi_file::contents& out, bool& time_signature_seen, bool& end_of_track)
{
    const auto type = in.byte();
    if (!type)
        return false;
    if ((*type >= 0x01 && *type <= 0x09) || *type == 0x7F) {
        const auto length = in.vlq();
        return length && in.skip(*length);
    }
    const auto length = in.byte();
    if (!length)
        return false;
    switch (*type) {
    case 0x20:
    case 0x21:
        return *length == 1 && in.skip(1);
    case 0x51:
        return *length == 3 && in.skip(3);
    case 0x54:
        return *length == 5 && in.skip(5);
    case 0x59:
        return *length == 2 && in.skip(2);
    case 0x2F:
        if (*length != 0)
            return false;
        end_of_track = true;
        return true;
    case 0x58: {
        if (*length != 4)
            return false;
        const auto numerator = in.byte();
        const auto power = in.byte();
        if (!numerator || !power || !in.skip(2))
            return false;
        // A numerator of 0 or an absurd denominator gives no usable time factor: such
        // a time signature is passed over.
        if (!time_signature_seen && *numerator > 0 && *power <= 8) {
            out.numerator = int(*numerator);
            out.denominator = 1 << *power;
            time_signature_seen = true;
        }
        return true;
    }
    default:
        return false;
    }
}

// Reads one track chunk. Its channel messages are counted, and stored when store is set.
bool read_track(std::string_view data, midi_file::contents& out, bool& time_signature_seen, bool store,
                std::size_t& messages)
{
    chunk_reader in(data);
    std::int64_t time = 0;
    unsigned running = 0;
    while (!in.at_end()) {
        const auto delta = in.vlq();
        if (!delta)
            return false;
        time += *delta;
        const auto first = in.peek();
        if (!first)
            return false;
        if (*first >= 0x80 && *first <= 0xEF) {
            running = *first;
            in.byte();
        } else if (*first >= 0xF0) {
            running = 0;
            in.byte();
            bool end_of_track = false;
            switch (*first) {
            case 0xF0:
                // SysEx: skipped up to and including its closing 0xF7.
                if (!in.skip_past(char(0xF7)))
                    return false;
                break;
            case 0xF1:
                if (!in.skip(1))
                    return false;
                break;
            case 0xF2:
                if (!in.skip(2))
                    return false;
                break;
            case 0xFF:
                if (!read_meta(in, out, time_signature_seen, end_of_track))
                    return false;
                break;
            default:
                return false;
            }
            if (end_of_track)
                return true;
            continue;
        } else if (running == 0) {
            return false;
        }
        const unsigned kind = running & 0xF0;
        const int count = kind == 0xC0 || kind == 0xD0 ? 1 : 2;
        const auto d1 = in.byte();
        const auto d2 = count == 2 ? in.byte() : std::optional<unsigned>(0);
        if (!d1 || !d2)
            return false;
        if (store)
            out.events.push_back({time, std::uint32_t(messages),
                                  std::uint32_t(running | (*d1 & 0xFF) << 8 | (*d2 & 0xFF) << 16)});
        ++messages;
    }
    return true;
}

} // namespace

midi_event midi_file::timed_message::event() const
{
    return midi_event(int(message & 0xFF), int((message >> 8) & 0xFF), int((message >> 16) & 0xFF));
}

float midi_file::contents::time_factor() const
{
    return (float(division_written) / float(division)) / (float(numerator) / float(denominator));
}

bool midi_file::encode(const event_map& events, const std::wstring& name, std::string& bytes)
{
    // Notes become a note-on and a note-off; a note of length 0 leaves only its note-off.
    std::multimap<std::int64_t, midi_event> scratch;
    for (const auto& [tick, e] : events) {
        switch (e.kind()) {
        case 0x90:
            if (e.length >= 1)
                scratch.emplace(tick, e);
            scratch.emplace(std::int64_t(tick) + e.length, midi_event(0x80 + e.channel(), e.data1(), 0));
            break;
        case 0xB0:
        case 0xC0:
        case 0xD0:
        case 0xE0:
            scratch.emplace(tick, e);
            break;
        default:
            break;
        }
    }

    std::string track;
    track += '\0';
    track += "\xFF\x03";
    put_vlq(track, std::uint32_t(name.size()));
    // One byte per character; characters outside Latin-1 become '?'.
    for (wchar_t c : name)
        track += std::uint32_t(c) <= 0xFF ? char(c) : '?';
    // Delta times count from the first event, so a lead-in before it is not kept.
    std::int64_t previous = scratch.empty() ? 0 : scratch.begin()->first;
    for (const auto& [tick, e] : scratch) {
        const std::int64_t delta = tick - previous;
        if (delta < 0 || delta > max_delta)
            return false;
        previous = tick;
        put_vlq(track, std::uint32_t(delta));
        track += char(e.status());
        track += char(e.data1() & 0x7F);
        if (e.kind() != 0xC0 && e.kind() != 0xD0)
            track += char(e.data2() & 0x7F);
    }
    track += std::string("\x00\xFF\x2F\x00", 4);

    bytes = "MThd";
    put_u32(bytes, 6);
    put_u16(bytes, 1);
    put_u16(bytes, 1);
    put_u16(bytes, division_written);
    bytes += "MTrk";
    put_u32(bytes, std::uint32_t(track.size()));
    bytes += track;
    return true;
}

namespace
{

// Reads every track; false when the file is malformed.
bool read_tracks(std::string_view bytes, midi_file::contents& out, bool store, std::size_t& count)
{
    out.numerator = 4;
    out.denominator = 4;
    if (bytes.size() < 14 || bytes.substr(0, 4) != "MThd")
        return false;
    // The header's length and format are not used: formats 0, 1 and 2 read alike.
    const unsigned tracks = get_u16(bytes, 10);
    const unsigned division = get_u16(bytes, 12);
    out.division = division == 0 ? 960 : division;
    std::size_t pos = 14;
    bool time_signature_seen = false;
    count = 0;
    for (unsigned i = 0; i < tracks; ++i) {
        if (bytes.size() - pos < 8 || bytes.substr(pos, 4) != "MTrk")
            return false;
        const std::uint32_t length = get_u32(bytes, pos + 4);
        pos += 8;
        if (length > bytes.size() - pos)
            return false;
        if (!read_track(bytes.substr(pos, length), out, time_signature_seen, store, count))
            return false;
        pos += length;
    }
    return true;
}

} // namespace

midi_file::verdict midi_file::read(std::string_view bytes, contents& out, std::size_t max_events)
{
    out = contents();
    // A first pass checks the file and counts; only a file within the limit is stored.
    std::size_t count = 0;
    if (!read_tracks(bytes, out, false, count))
        return verdict::malformed;
    if (count > max_events || count > std::numeric_limits<std::uint32_t>::max())
        return verdict::too_many_events;
    out.events.reserve(count);
    read_tracks(bytes, out, true, count);
    // Each track is in time order; merged, equal ticks keep the order read.
    std::sort(out.events.begin(), out.events.end(), [](const timed_message& a, const timed_message& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    return verdict::read;
}

bool midi_file::decode(std::string_view bytes, contents& out)
{
    return read(bytes, out, std::numeric_limits<std::size_t>::max()) == verdict::read;
}

} // namespace tessaro
