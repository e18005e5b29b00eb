#!/usr/bin/python3
"""Puts MIDI regions into a saved Ardour 7 session.

Ardour's headless Lua tool cannot make a MIDI region, so the driver saves the
session, writes a Standard MIDI File into the session's interchange folder and
adds a Source and a Region for it (in the session's region list and in the
track's playlist) here, then opens the session again.

Usage: session_edit.py SESSION_DIR PLAYLIST=NOTES [PLAYLIST=NOTES ...] [--loop=BEATS]

NOTES is a list of "key@beat+beats" items separated by commas, e.g.
"57@0+2,60@4+2,64@4+2" (MIDI key, start beat, length in beats, velocity 100),
each on MIDI channel 1 or, with ":channel" after it, on that one (1..16); an
item "bend:channel:value@beat" is a pitch bend (0..16383) on a channel.
The session runs at 120 BPM from its start, so a beat is half a second.
--loop=BEATS sets the session's loop range to its first BEATS beats (a loop
in music time, which follows the tempo).
"""
import os
import struct
import sys
import xml.etree.ElementTree as ET

TICKS_PER_BEAT = 1920  # Ardour's own resolution, so its beat times are exact
SUPERCLOCK_PER_SECOND = 282240000
SECONDS_PER_BEAT = 0.5


def parse_notes(text):
    """Notes as (key, start, length, channel) and bends as ("bend", start, value, channel)."""
    notes = []
    for item in text.split(","):
        if item.startswith("bend:"):
            _, channel, rest = item.split(":")
            value, start = rest.split("@")
            notes.append(("bend", float(start), int(value), int(channel)))
            continue
        item, _, channel = item.partition(":")
        key, rest = item.split("@")
        start, length = rest.split("+")
        notes.append((int(key), float(start), float(length), int(channel or 1)))
    return notes


def variable_length(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, (value & 0x7F) | 0x80)
        value >>= 7
    return bytes(out)


def smf_bytes(notes, length_beats):
    """A one-track file (format 0) at 120 BPM holding the notes."""
    events = []
    for key, start, length, channel in notes:
        c = channel - 1
        if key == "bend":
            events.append((round(start * TICKS_PER_BEAT), 1, bytes([0xE0 | c, length & 0x7F, length >> 7])))
            continue
        on = round(start * TICKS_PER_BEAT)
        off = round((start + length) * TICKS_PER_BEAT)
        events.append((off, 0, bytes([0x80 | c, key, 0])))
        events.append((on, 1, bytes([0x90 | c, key, 100])))
    events.sort(key=lambda e: (e[0], e[1]))

    track = bytearray()
    track += variable_length(0) + bytes([0xFF, 0x51, 0x03]) + (500000).to_bytes(3, "big")
    now = 0
    for tick, _, message in events:
        track += variable_length(tick - now) + message
        now = tick
    end = max(now, round(length_beats * TICKS_PER_BEAT))
    track += variable_length(end - now) + bytes([0xFF, 0x2F, 0x00])

    header = b"MThd" + struct.pack(">IHHH", 6, 0, 1, TICKS_PER_BEAT)
    return header + b"MTrk" + struct.pack(">I", len(track)) + bytes(track)


def next_id(root):
    highest = 0
    for element in root.iter():
        for name in ("id", "orig-track-id"):
            value = element.get(name)
            if value and value.isdigit():
                highest = max(highest, int(value))
    return highest + 1


def add_region(root, session_dir, playlist_name, notes, identifier):
    playlist = next((p for p in root.iter("Playlist") if p.get("name") == playlist_name), None)
    if playlist is None:
        sys.exit(f"no playlist named {playlist_name}")

    length_beats = max(start + (length if key != "bend" else 0) for key, start, length, _ in notes) + 1.0
    file_name = f"{playlist_name}-notes.mid"
    midi_dir = os.path.join(session_dir, "interchange", os.path.basename(session_dir), "midifiles")
    os.makedirs(midi_dir, exist_ok=True)
    with open(os.path.join(midi_dir, file_name), "wb") as out:
        out.write(smf_bytes(notes, length_beats))

    source_id, region_id, whole_id = identifier, identifier + 1, identifier + 2
    ET.SubElement(root.find("Sources"), "Source",
                  {"name": file_name, "type": "midi", "flags": "", "id": str(source_id), "origin": ""})

    ticks = round(length_beats * TICKS_PER_BEAT)
    region = {
        "name": f"{playlist_name}-notes", "muted": "0", "opaque": "1", "locked": "0", "video-locked": "0",
        "automatic": "0", "whole-file": "1", "import": "0", "external": "0", "sync-marked": "0",
        "left-of-split": "0", "right-of-split": "0", "hidden": "0", "position-locked": "0",
        "valid-transients": "0", "start": "b0", "length": f"b{ticks}@a0", "position": "a0",
        "sync-position": "b0", "ancestral-start": "b0", "ancestral-length": f"b{ticks}@a0",
        "stretch": "1", "shift": "1", "layering-index": "0", "tags": "", "contents": "0",
        "type": "midi", "first-edit": "nothing", "source-0": str(source_id), "master-source-0": str(source_id),
    }
    # The whole-file region in the session's list, and a copy of it in the playlist.
    ET.SubElement(root.find("Regions"), "Region", dict(region, id=str(whole_id)))
    in_playlist = dict(region, id=str(region_id), **{"whole-file": "0"})
    ET.SubElement(playlist, "Region", in_playlist)
    return ticks


def add_loop(root, beats, identifier):
    locations = root.find("Locations")
    for location in locations.findall("Location"):
        if "IsAutoLoop" in location.get("flags", ""):
            locations.remove(location)
    ET.SubElement(locations, "Location", {
        "id": str(identifier), "name": "Loop", "start": "a0", "end": f"b{round(beats * TICKS_PER_BEAT)}",
        "flags": "IsAutoLoop,IsHidden", "locked": "0", "timestamp": "0", "cue": "0"})


def main():
    session_dir = os.path.abspath(sys.argv[1])
    path = os.path.join(session_dir, os.path.basename(session_dir) + ".ardour")
    tree = ET.parse(path)
    root = tree.getroot()
    identifier = next_id(root) + 1000
    for argument in sys.argv[2:]:
        if argument.startswith("--loop="):
            add_loop(root, float(argument.split("=", 1)[1]), identifier)
            identifier += 10
            continue
        playlist_name, notes = argument.split("=", 1)
        add_region(root, session_dir, playlist_name, parse_notes(notes), identifier)
        identifier += 10
    root.set("id-counter", str(identifier + 10))
    tree.write(path, encoding="UTF-8", xml_declaration=True)


if __name__ == "__main__":
    main()
