#pragma once

#include <array>

/** A note the engine played, for the MIDI output. */
struct MidiOutEvent
{
    int sampleOffset = 0; // within the current sub-block
    bool isNoteOn = false;
    int note = 0;     // 0..127
    int velocity = 0; // 0 for note-offs
};

/** A fixed queue of 64 note events that never loses a note-off.

    Room for noteOffReserve note-offs is kept free of note-ons: at most that
    many notes can be on at the receiver at once (one per voice group and the
    mono stack), and a note-on is only taken while the queue could still hold
    a note-off for every one of them and for itself. So a note-off always
    fits; in a burst it is a note-on that is turned away, and the engine,
    told so, never sends the note-off that would have ended it. */
struct MidiOutQueue
{
    static constexpr int capacity = 64;
    static constexpr int noteOffReserve = 17;
    static constexpr int noteOnLimit = capacity - noteOffReserve;

    std::array<MidiOutEvent, capacity> events {};
    int count = 0;

    /** Queues an event (note clamped to 0..127); false when a note-on was turned away. */
    bool push (int sampleOffset, bool isNoteOn, int note, int velocity) noexcept
    {
        if (count >= (isNoteOn ? noteOnLimit : capacity))
            return false;

        events[(size_t) count++] = { sampleOffset, isNoteOn, note < 0 ? 0 : (note > 127 ? 127 : note), velocity };
        return true;
    }

    void clear() noexcept { count = 0; }
    const MidiOutEvent* begin() const noexcept { return events.data(); }
    const MidiOutEvent* end() const noexcept { return events.data() + count; }
};
