#pragma once

#include <cstdint>

/** One voice's control-rate state: note, envelope, glide, drift, pan and
    the targets it last handed to the audio-rate lanes (VoiceLanes). */
struct Voice
{
    enum EnvelopeStage : int
    {
        idle = 0,
        attack = 1,
        decay = 2, // decay and sustain
        release = 4
    };

    int envStage = idle;
    float envLevel = 0.0f;
    bool gate = false;
    bool active = false;
    bool accent = false;
    int note = 60; // as triggered, without key transpose
    int group = 0; // owning voice group, or monoStack
    static constexpr int monoStack = -1;
    float notePitch = 60.0f;    // the note's pitch in the tuning, semitones (the note number in standard tuning)
    float currentPitch = 60.0f; // semitones, sounding: targetPitch + glideDistance
    float targetPitch = 60.0f;
    float glideDistance = 0.0f; // semitones still to glide, shrinking toward 0
    float velocity = 0.8f;
    float amp = 0.0f;       // VCA gain of the last host sample
    float glideTime = 0.0f; // seconds; 0 jumps
    float cachedGlideTime = -1.0f;
    float glideCoef = 1.0f;
    float detune = 0.0f; // semitones
    float pan = 0.0f;    // -1..1
    float drift = 0.0f;  // semitones
    float driftTarget = 0.0f;
    std::uint32_t driftState = 1;
    float previousWidth = 0.5f;

    // Expression. channel is the MIDI channel whose bend, pressure and slide
    // the note follows (0..15), or -1 for a note that follows none (no zone,
    // the arpeggiator, the sequencer). The smoothed values are what reaches
    // the sound; they start at their targets with each note.
    int channel = -1;
    float keyPressure = 0.0f; // the note's own key pressure, 0..1
    float noteBend = 0.0f;    // semitones
    float pressure = 0.0f;    // 0..1
    float slide = 0.0f;       // -1..1

    /** Starts the attack from the current level. */
    void trigger() noexcept { envStage = attack; }

    /** Closes the gate and releases the envelope. */
    void releaseGate() noexcept
    {
        gate = false;
        if (envStage != idle)
            envStage = release;
    }
};

/** Who started a note. Keys, the arpeggiator and the sequencer may sound the
    same note number at once; each ends, strikes again or slides only its own. */
enum class NoteSource : std::uint8_t
{
    key,
    arpeggiator,
    sequencer
};

/** A polyphonic note's voices: unison voices g*U .. g*U + U - 1. */
struct VoiceGroup
{
    int note = -1;
    int sentNote = -1; // the note number its note-on went out with (key transpose applied); -1 when none did
    bool gate = false;
    std::uint32_t age = 0;
    NoteSource source = NoteSource::key;
    int channel = -1; // the key's MIDI channel in a zone, else -1
};
