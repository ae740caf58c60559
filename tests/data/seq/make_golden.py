#!/usr/bin/env python3
"""Writes the golden clip, groove, drum map and clip remote map archives token by token
from the field lists, independently of the C++ writer.

Rules: header "22 serialization::archive 3"; every token after the first is preceded by one
blank; a class record "tracking version" precedes a class's first body in the archive (a
collection of primitive items, a C array and a wide string have none); collections are a
count without an item version; a wide string is its UTF-16 unit count, a blank and the raw
UTF-16LE bytes; bools are 0 or 1; the archive ends with a newline.
"""
import pathlib

HERE = pathlib.Path(__file__).parent
HEADER = [b'22', b'serialization::archive', b'3']


def wide(s):
    b = s.encode('utf-16-le')
    return str(len(b) // 2).encode() + b' ' + b


def ints(*values):
    return [str(int(v)).encode() for v in values]


def write(name, tokens):
    (HERE / name).write_bytes(b' '.join(HEADER + tokens) + b'\n')


def message(status, d1, d2):
    return status | d1 << 8 | d2 << 16


# ---- clips (pattern_imp, class version 27; midi_event version 0) ----
CLIP_NAME = 'B\u00e4sse \u266a L\u00e4ufe \U0001F941'
CLIP_INFO = 'zwei\nZeilen '
CLIP_EVENTS = [  # tick, status, d1, d2, length, flags
    (0, 0x92, 36, 100, 480, 2),
    (480, 0xB2, 7, 90, 0, 0),
    (960, 0x92, 38, 80, 240, 1),
    (960, 0xE2, 0, 64, 0, 0),
]


def events(evs):
    t = ints(0, 0, len(evs))  # multimap record, count
    first = True
    for tick, status, d1, d2, length, flags in evs:
        if first:
            t += ints(0, 0)  # pair record
        t += ints(tick)
        if first:
            t += ints(0, 0)  # midi_event record
        t += ints(message(status, d1, d2), length, flags)
        first = False
    return t


def clip(version, name, info, head, evs, remote=None, rest=None, hold=None, lane_view=None,
         switched_on=None, keywords=None, thru=None):
    t = ints(0, version, 1) + [wide(name), wide(info)] + ints(*head) + events(evs)
    if version >= 1:
        t += ints(*remote)
    if version >= 4:
        t += ints(rest)
    if version >= 5:
        t += ints(hold)
    if version >= 7:
        t += ints(lane_view)
    if version >= 8:
        t += ints(switched_on)
    if version >= 21:
        t += ints(0, 0, len(keywords)) + [wide(k) for k in sorted(keywords)]
    if version >= 25:
        t += ints(thru)
    return t


HEAD = (7680, 960, 32, 48, 9, 2, 5, 3)  # length, view start/zoom/key/row height, channel, grid, note length
REMOTE = (2, 36, 48, 40, 0, 0, 75)      # mode, key low, key high, root, transpose, sync, sens
write('clip_v27.tessaro_clip', clip(27, CLIP_NAME, CLIP_INFO, HEAD, CLIP_EVENTS, REMOTE, 20, 1, 3, 1,
                                    ['Gro\u00df', 'Drums'], 1))
write('clip_v7.tessaro_clip', clip(7, CLIP_NAME, CLIP_INFO, HEAD, CLIP_EVENTS, REMOTE, 20, 1, 3))
write('clip_v0.tessaro_clip', clip(0, '\u00dcnic\u00f6de', '', HEAD, CLIP_EVENTS[:1]))
# A clip without events that carries a name, a length and remote settings.
write('clip_empty_named.tessaro_clip', clip(27, 'Leer \u00e9', '', (15360, 0, 64, 60, 7, 0, 4, 0), [],
                                            (1, 60, 72, 66, 1, 1, 50), 0, 0, 0, 0, [], 0))
# A reset clip is the single value false.
write('clip_reset.tessaro_clip', ints(0, 27, 0))

# ---- groove (class version 27) ----
GROOVE_VALUES = (-12, 110, 5, 90, 3, 1, 4, 25, 50, 80, 10, 20, 30, 120, 15, 110, -5)
GROOVE_ARP = (6, 3, 4, 7, 1, 0, 1, 60)
GROOVE_STEPS = (7, 4)


def groove(version):
    t = ints(0, version) + [wide('Gr\u00fc\u00dfe'), wide('swing\n8th')] + ints(*GROOVE_VALUES)
    if version > 13:
        t += ints(*GROOVE_ARP)
    if version > 14:
        t += ints(*GROOVE_STEPS)
    return t


write('groove_v27.tessaro_groove', groove(27))
write('groove_v14.tessaro_groove', groove(14))
write('groove_v13.tessaro_groove', groove(13))

# ---- drum map (class version 0) ----
GM = ['Acoustic Bass Drum', 'Bass Drum 1', 'Side Stick', 'Acoustic Snare', 'Hand Clap', 'Electric Snare',
      'Low Floor Tom', 'Closed Hi Hat', 'High Floor Tom', 'Pedal Hi-Hat', 'Low Tom', 'Open Hi-Hat',
      'Low-Mid Tom', 'Hi Mid Tom', 'Crash Cymbal 1', 'High Tom', 'Ride Cymbal 1', 'Chinese Cymbal',
      'Ride Bell', 'Tambourine', 'Splash Cymbal', 'Cowbell', 'Crash Cymbal 2', 'Vibraslap',
      'Ride Cymbal 2', 'Hi Bongo', 'Low Bongo', 'Mute Hi Conga', 'Open Hi Conga', 'Low Conga',
      'High Timbale', 'Low Timbale', 'High Agogo', 'Low Agogo', 'Cabasa', 'Maracas', 'Short Whistle',
      'Long Whistle', 'Short Guiro', 'Long Guiro', 'Claves', 'Hi Wood Block', 'Low Wood Block',
      'Mute Cuica', 'Open Cuica', 'Mute Triangle', 'Open Triangle']
names = [''] * 35 + GM + [''] * 46
names[38] = 'Snare \u00e4\n2'
key_out = list(range(128))
key_out[36] = 35
velocity = [100] * 128
velocity[42] = 80
channel = [-1] * 128
channel[36] = 9
spare = [3] * 128
mute = [0] * 128
mute[49] = 1
show = [1 if 35 <= k <= 81 else 0 for k in range(128)]
show[20] = 1


def array(values):
    return ints(len(values)) + ints(*values)


write('drummap_v0.tessaro_drummap',
      ints(0, 0) + [wide('Kit \u00f6'), wide('')] + array(key_out) + ints(128) + [wide(n) for n in names] +
      array(velocity) + array(channel) + array(spare) + array(mute) + array(show))

# ---- clip remote map (class version 27; entries version 0) ----
RESET = (0, 0, 127, 60, 1, 50, 0, 1, 0)


def clipmap(count, changed):
    t = ints(0, 27, count)
    for i in range(count):
        if i == 0:
            t += ints(0, 0)
        t += ints(*changed.get(i, RESET))
    return t


CHANGED = {0: (1, 36, 47, 36, 0, 80, 10, 0, 1), 5: (3, 60, 72, 64, 1, 100, 0, 1, 1),
           127: (2, 0, 12, 6, 1, 50, 25, 0, 0)}
write('clipmap_v27.tessaro_clipmap', clipmap(128, CHANGED))
write('clipmap_129.tessaro_clipmap', clipmap(129, CHANGED))
