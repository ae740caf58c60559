#!/usr/bin/python3
"""The independent MIDI file reader and writer of the MIDI file tests (python3-mido).

mido_tool.py read FILE    prints "format F division D", then per track "track NAME" and one
                          line "ABSTICK HEXBYTES" per channel or sysex message
mido_tool.py make FOLDER  writes the files the import tests expect
"""
import sys

import mido
from mido import Message, MetaMessage, MidiFile, MidiTrack


def read(path):
    f = MidiFile(path)
    print('format', f.type, 'division', f.ticks_per_beat)
    for track in f.tracks:
        name = ''
        lines = []
        tick = 0
        for msg in track:
            tick += msg.time
            if msg.is_meta:
                if msg.type == 'track_name':
                    name = msg.name
            else:
                lines.append('%d %s' % (tick, msg.hex().replace(' ', '').lower()))
        print('track', name.encode('latin-1').hex())
        print('\n'.join(lines))


def note(track, delta, n, v, ch):
    track.append(Message('note_on', note=n, velocity=v, channel=ch, time=delta))


def make(folder):
    # Format 0 at division 480 with running status, controllers and a program change.
    f = MidiFile(type=0, ticks_per_beat=480)
    t = MidiTrack()
    f.tracks.append(t)
    t.append(MetaMessage('track_name', name='Zero', time=0))
    t.append(MetaMessage('time_signature', numerator=4, denominator=4, time=0))
    t.append(Message('program_change', program=5, channel=1, time=0))
    t.append(Message('control_change', control=7, value=100, channel=1, time=0))
    note(t, 0, 60, 100, 1)
    t.append(Message('pitchwheel', pitch=0, channel=1, time=240))
    note(t, 240, 60, 0, 1)
    note(t, 0, 64, 90, 1)
    t.append(Message('note_off', note=64, velocity=0, channel=1, time=240))
    f.save(folder + '/format0.mid')

    # Format 1 at division 960: a conductor track and two note tracks.
    f = MidiFile(type=1, ticks_per_beat=960)
    conductor, a, b = MidiTrack(), MidiTrack(), MidiTrack()
    f.tracks += [conductor, a, b]
    conductor.append(MetaMessage('set_tempo', tempo=500000, time=0))
    conductor.append(MetaMessage('key_signature', key='C', time=0))
    conductor.append(MetaMessage('marker', text='Intro', time=0))
    note(a, 0, 36, 110, 0)
    note(a, 960, 36, 0, 0)
    note(b, 1920, 38, 80, 3)
    b.append(Message('aftertouch', value=50, channel=3, time=10))
    note(b, 950, 38, 0, 3)
    f.save(folder + '/format1.mid')

    # 6/8 at division 96: a bar of 288 ticks.
    f = MidiFile(type=1, ticks_per_beat=96)
    t = MidiTrack()
    f.tracks.append(t)
    t.append(MetaMessage('time_signature', numerator=6, denominator=8, time=0))
    note(t, 0, 50, 64, 0)
    note(t, 288, 50, 0, 0)
    note(t, 0, 52, 64, 0)
    note(t, 144, 52, 0, 0)
    f.save(folder + '/six8.mid')

    # SysEx between notes, and a sequencer-specific meta event.
    f = MidiFile(type=0, ticks_per_beat=960)
    t = MidiTrack()
    f.tracks.append(t)
    t.append(Message('sysex', data=[0x7E, 0x7F, 0x09, 0x01], time=0))
    note(t, 0, 70, 100, 0)
    t.append(MetaMessage('sequencer_specific', data=[1, 2, 3], time=100))
    t.append(Message('sysex', data=[0x41, 0x10, 0x42], time=0))
    note(t, 380, 70, 0, 0)
    f.save(folder + '/sysex.mid')


if __name__ == '__main__':
    {'read': read, 'make': make}[sys.argv[1]](sys.argv[2])
