#include "core/model/midi_event.h"

namespace tessaro
{

void midi_event::assign(int status, int data1, int data2, int length_)
{
    message = (status & 0xFF) | ((data1 & 0xFF) << 8) | ((data2 & 0xFF) << 16);
    length = length_;
    port = 0;
    selected = false;
    flags = 0;
}

void midi_event::set_data(int data1, int data2)
{
    message = (message & 0xFF) | ((data1 & 0xFF) << 8) | ((data2 & 0xFF) << 16);
}

void midi_event::save(oarchive& ar, unsigned) const
{
    ar << message << length << flags;
}

void midi_event::load(iarchive& ar, unsigned version)
{
    if (version > 0)
        throw archive_error("midi_event version not supported");
    std::int32_t m = 0;
    int len = 0, f = 0;
    ar >> m >> len >> f;
    // Bits 24-31 of a message are always zero; a negative length would end a note before it starts.
    message = m & 0x00FFFFFF;
    length = len < 0 ? 0 : len;
    flags = f & (flag_muted | flag_accented);
    port = 0;
    selected = false;
}

} // namespace tessaro
