#!/usr/bin/env python3
"""Writes the golden project and track archives of older class versions, token by token from the
archive rules (header, class records "tracking version" at a class's first occurrence, counts before
items, wide strings as UTF-16 unit count, blank, UTF-16LE bytes) and the field lists of the bodies."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def w(text):
    data = text.encode("utf-16-le")
    return str(len(data) // 2).encode() + b" " + data


def n(*values):
    return [str(v).encode() for v in values]


class archive:
    def __init__(self):
        self.tokens = [b"22 serialization::archive 3"]
        self.seen = set()

    def cls(self, name, version):
        # Class record at the first occurrence only; every class is untracked.
        if name not in self.seen:
            self.seen.add(name)
            self.tokens += n(0, version)

    def add(self, *tokens):
        for t in tokens:
            if isinstance(t, list):
                self.tokens += t
            else:
                self.tokens.append(t)

    def bytes(self):
        return b" ".join(self.tokens) + b"\n"


def groove(a, transpose=0):
    a.cls("groove", 27)
    a.add(w(""), w(""))
    a.add(n(transpose, 100, 0, 100, 0, 2, 2, 0, 100, 100, 0, 0, 0, 100, 0, 100, 0))
    a.add(n(4, 1, 2, 12, 0, 0, 0, 50))
    a.add(n(0, 0))


def drummap(a):
    a.cls("drummap", 0)
    a.add(w("Kit"), w(""))
    a.add(n(128, *range(128)))
    a.add(n(128), [w("") for _ in range(128)])
    a.add(n(128, *([100] * 128)), n(128, *([-1] * 128)), n(128, *([3] * 128)))
    a.add(n(128, *([0] * 128)), n(128, *([1] * 128)))


def empty(a, name, version, count):
    """count objects of a class stored as the single value false, after their count."""
    a.add(n(count))
    for _ in range(count):
        a.cls(name, version)
        a.add(n(0))


def track(a, version, name, item6=False, item9=False, item17=True, merge=-1):
    a.cls("track_imp", version)
    a.add(n(1), w(name), w("info"))
    a.add(n(0, 0, 0))           # selected slot, current state, current clip
    a.add(n("1.5", "0.25"))     # volume, pan
    a.add(n(1, 0, 0, 0))        # on, mute, solo, chain
    a.add(n(int(item6)))        # audio input switch before version 13
    a.add(n(0, 3))              # partner offset, input channel
    a.add(n(int(item9)))        # MIDI output switch before version 13
    groove(a, transpose=5)
    empty(a, "plugin_imp", 27, 8)
    empty(a, "scene_imp", 27, 128)
    empty(a, "pattern_imp", 27, 128)
    a.cls("playlist_imp", 0)
    a.cls("part multimap", 0)   # the standard multimap has a class record of its own
    a.add(n(0))
    if version >= 1:
        a.add(n(4, merge, 0))   # recall channel, merge track, Always
    if version > 2:
        a.add(n(3, -1, -1, -1), n(3, 1, 1, 1), n(0))
    if version > 4:
        a.add(n(int(item17)))
    if version > 6:
        drummap(a)
        a.add(n(1))             # drum grid editor
    if version > 8:
        a.add(n(1))             # clip mode Playlist
    if version > 10:
        a.add(n(0))             # play only the selected clip: off
    if version > 12:
        a.add(n(-1, -1, 2, 3))  # MIDI in, MIDI out, audio in, audio out
    if version > 19:
        a.add(n(1, 0))
    if version > 20:
        a.cls("wstring set", 0)     # so has the standard set, at its first occurrence
        a.add(n(1), [w("word")])
    if version > 21:
        a.add(n("0.5"))
    if version > 25:
        a.add(n(1))
    if version > 26:
        a.add(n(0))


def project(version, playing, legacy_channel):
    a = archive()
    a.cls("project_imp", version)
    a.add(w("Golden"), w("notes"))
    a.add(n(2, 0))                  # current track, first visible track
    a.add(n(1, 1, 0, 1))            # clip switch, reserved, host sync, loop on
    a.add(n("133.5", "9.75"))       # tempo, song position
    a.add(n(8, 16, 24))             # loop start, loop length, playlist zoom
    a.add(n(64))
    for i in range(64):
        if i == 2:
            track(a, 27, "second")
        else:
            a.cls("track_imp", 27)
            a.add(n(0))
    empty(a, "snapshot_imp", 27, 128)
    if version >= 1:
        a.add(n(int(playing), legacy_channel))
    if version > 4:
        a.add(n("0.5", "0.75"))
    if version > 7:
        a.cls("project_defaults", 0)
        a.add(w(""), w(""), n(1), n(1, 1, 0, 0, 1, 0, 0))
    if version > 9:
        a.add(n(0))
    if version > 16:
        a.add(n(90, 1, 0, 1))
    if version > 20:
        a.add(w("project info"))
        a.cls("wstring set", 0)
        a.add(n(0))
    if version > 22:
        a.cls("project_surface", 0)
        a.add(w(""), w(""), n(5), n(60, 61, 62, 63, 64, 65, 66, 67, -1))
    return a.bytes()


def track_file(version, **kw):
    a = archive()
    track(a, version, "old", **kw)
    return a.bytes()


FILES = {
    "track_v12.tessaro_track": track_file(12, item6=True, item9=True, item17=False, merge=3),
    "track_v19.tessaro_track": track_file(19),
    "project_v22_playing.tessaro_project": project(22, True, 7),
    "project_v27_stopped.tessaro_project": project(27, False, -1),
}

if __name__ == "__main__":
    for name, data in FILES.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)
