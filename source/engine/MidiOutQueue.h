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

/** A fixed queue of 64 note events; what does not fit is dropped. */
struct MidiOutQueue
{
    static constexpr int capacity = 64;

    std::array<MidiOutEvent, capacity> events {};
    int count = 0;

    void push (int sampleOffset, bool isNoteOn, int note, int velocity) noexcept
    {
        if (count >= capacity)
            return;

        events[(size_t) count++] = { sampleOffset, isNoteOn, note < 0 ? 0 : (note > 127 ? 127 : note), velocity };
    }

    void clear() noexcept { count = 0; }
    const MidiOutEvent* begin() const noexcept { return events.data(); }
    const MidiOutEvent* end() const noexcept { return events.data() + count; }
};
