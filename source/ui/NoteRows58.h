#pragma once

#include "patch/Sequence.h"

namespace kv {

/** The sequencer page's lowest row (a MIDI note, 12..96; the page shows 24 rows
    from it) that brings the sequence's notes into view: the notes centred when
    they span 24 rows or fewer, else the 24 rows that hold the most steps' notes
    (the one nearest the centre of all notes on a tie). Rests do not count. With
    no note in the sequence, or with keepWhenShown and every note already in
    view from current, the answer is current. */
int lowestRowForNotes (const Sequence& sequence, int current, bool keepWhenShown);

} // namespace kv
