#!/usr/bin/env python3
"""Writes the golden settings and songlist archives token by token, independently of the C++ writer.

settings_v12.txt: a settings archive of class version 12, which holds only the folder lists,
the options, the skin, the font style and the spare text; it stores 12 folder lists, so the
Render list must come from the defaults, and an option int with bits above 15.
songlist_v27.txt: a songlist file of the current class version.

Rules as in tests/data/archive/make_sample.py: one blank between tokens, a class record
"tracking version" before a class's first body, collections as a count without an item
version, wide strings as UTF-16 unit count, a blank and UTF-16LE bytes, a final newline.
"""
import pathlib

here = pathlib.Path(__file__).parent

def wide(s):
    b = s.encode('utf-16-le')
    return str(len(b) // 2).encode() + b' ' + b

def settings_v12():
    tokens = [b'22', b'serialization::archive', b'3', b'0', b'12']
    names = ['Projects', 'Tracks', 'Slots', 'Programs', 'Clips', 'Grooves', 'Drummaps', 'Clipmaps',
             'Songlists', 'Plugins', 'VST', 'MIDIs']
    # The outer vector and its first inner vector carry class records; so does the first directory.
    tokens += [b'0', b'0', str(len(names)).encode()]
    for i, name in enumerate(names):
        if i == 0:
            tokens += [b'0', b'0', b'2', b'0', b'0']
            tokens += [wide('Mine'), wide('/home/m\u00fcller/Projekte'), wide('Old'), wide('/srv/old projects')]
        elif name == 'VST':
            tokens += [b'0']
        else:
            tokens += [b'1', wide(name), wide('/music/' + name)]
    tokens += [str(0x1_0005).encode()]          # options: bits 0 and 2, and bit 16 that is dropped
    tokens += [wide('Dark'), b'3', wide('spare\ntext')]
    return b' '.join(tokens) + b'\n'

def songlist_v27():
    tokens = [b'22', b'serialization::archive', b'3', b'0', b'27']
    tokens += [wide('a'), wide(''), b'5']
    tokens += [b'0', b'0', b'128']
    entries = [''] * 128
    entries[0] = '/songs/first.tessaro_project'
    entries[127] = '/songs/\u00e9t\u00e9 last.tessaro_project'
    tokens += [wide(e) for e in entries]
    return b' '.join(tokens) + b'\n'

(here / 'settings_v12.txt').write_bytes(settings_v12())
(here / 'songlist_v27.txt').write_bytes(songlist_v27())
