#pragma once

#include "Decimator.h"
#include "EngineSnapshot.h"
#include "MidiOutQueue.h"
#include "patch/Sequence.h"

#include <vector>

/** The sound and performance engine: everything that runs on the audio thread
    between the processor's MIDI handling and its output copy.

    The processor writes the snapshot fields (panel, settings, effects, tempo,
    bend, mod wheel) and calls render() for sub-blocks of at most 64 samples.
    render() works in chunks of at most 32 host samples so that the
    oversampled buffers stay small; per-chunk constants are computed once per
    chunk and per-sample control values once per host sample, while the voice
    audio runs at factor times the host rate and is decimated back. */
class SynthEngine
{
public:
    static constexpr int maxChunk = 32;

    SynthEngine();

    /** Sets the rates and sizes every buffer (allocates); silences all voices. */
    void prepare (double sampleRate, int maxBlockSize, int factor);

    /** Renders numSamples host samples into left and right, overwriting them. */
    void render (float* left, float* right, int numSamples) noexcept;

    /** Releases every voice and forgets every held note; sends no note-offs. */
    void allNotesOff() noexcept;

    /** A key went down (note 0..127, velocity 0..1). */
    void noteOn (int note, float velocity) noexcept;

    /** A key went up. */
    void noteOff (int note) noexcept;

    int getFactor() const noexcept { return factor; }
    float getHostRate() const noexcept { return hostRate; }

    // Snapshot written by the processor before each render call.
    PanelValues panel {};
    EngineSettings settings;
    EffectsSettings effects;
    double tempo = 120.0;          // BPM
    double beatPosition = 0.0;     // beats, at the start of the render call
    bool hostPlaying = false;
    float bend = 0.0f;             // -1..1
    float modWheel = 0.0f;         // 0..1

    // The engine's private copy of the step sequence.
    kv::Sequence sequence;
    bool sequenceChanged = false;  // set when recording changed the copy

    // Performance state published to the interface after each block.
    bool lfoLed = false;
    bool recording = false;
    bool transposeArmed = false;
    int keyTranspose = 0;          // semitones, -12..24
    int sequencerStep = -1;
    int lastNote = -1;

    MidiOutQueue midiOut;
    int samplePosition = 0;        // host sample within the current render call

    // Keys currently held, in press order, most recent last.
    std::vector<int> heldNotes;
    std::array<float, 128> noteVelocities {};

private:
    void renderChunk (float* left, float* right, int count, int offset) noexcept;

    float hostRate = 48000.0f;
    float audioRate = 192000.0f;
    int factor = 4;
    int maxBlockSize = 512;

    Decimator decimatorLeft, decimatorRight;
    std::vector<float> oversampledLeft, oversampledRight;
};
