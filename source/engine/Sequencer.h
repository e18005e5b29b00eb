#pragma once

// The step sequencer's playback and recording state. Playback advances one
// step per clock tick through the engine's private copy of the sequence:
// a rest or a failed probability draw releases the sounding note, a tie (or a
// sliding successor) keeps it into the next step, accented steps play at full
// velocity and others at 0.75. Recording appends the keys played, one step
// per key, with rests and ties entered by command.

#include "patch/Sequence.h"

#include <cstdint>

struct Sequencer
{
    static constexpr float accentVelocity = 1.0f;
    static constexpr float normalVelocity = 0.75f;

    bool playing = false;     // the play switch as last seen
    int position = -1;        // index of the current step; -1 before the first
    int note = -1;            // the note the sequencer is sounding
    bool onMonoStack = false; // that note was played on the mono stack, not in a voice group
    bool gated = false;       // that note's gate is open
    bool tie = false;         // that note continues into the next step
    int transpose = 0;        // semitones added to every step's note
    bool recording = false;   // LOAD mode
    bool tiePending = false;  // the next recorded note ties the previous step into it

    /** What one step asks the engine to play. */
    struct Step
    {
        bool plays = false;
        int note = 60; // 0..127, transposed
        float velocity = 0.75f;
        bool accent = false;
        bool slide = false;
        bool tieOut = false; // the note holds into the next step (tie, or the next step slides)
    };

    /** Moves to the next step of sequence (wrapping at its length) and decides it.
        A step with a probability below 100 draws one number from rng; 100 draws none. */
    Step advance (const kv::Sequence& sequence, std::uint32_t& rng) noexcept;

    /** Switches recording on or off; switching on empties the sequence. Returns
        true when the sequence changed. */
    bool toggleRecord (kv::Sequence& sequence) noexcept;

    /** Appends a played key while recording; returns true when the sequence changed. */
    bool recordNote (kv::Sequence& sequence, int key) noexcept;

    /** Appends a rest while recording; returns true when the sequence changed. */
    bool recordRest (kv::Sequence& sequence) noexcept;

    /** While recording, ties the previous step into the next recorded note. */
    void recordTie() noexcept;
};
