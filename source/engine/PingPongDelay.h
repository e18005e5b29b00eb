#pragma once

// A tempo-synced stereo delay whose echoes alternate between the sides.
//
// Two lines of up to 4 s cross-feed each other: line A takes the mono input
// plus feedback times line B's output, line B takes feedback times line A's
// output. The first echo therefore leaves on the left, the next one a period
// later on the right, and so on. The period is the delay division in beats at
// the current tempo, clamped to 4 samples .. 4 s; a change glides there with
// an 80 ms one-pole, so the echoes bend in pitch during the glide as a tape
// would. Before entering a line every crossing passes a tone low-pass
// (1.5 kHz rising with the square of the tone control to 15.5 kHz), a 90 Hz
// high-pass and a soft saturator 1.25 tanh(0.8 x), which has unity slope at
// rest and keeps high feedback bounded. The wet taps are added to the dry
// signal, which passes unchanged.

#include "DelayLine.h"
#include "DspMath.h"
#include "EngineSnapshot.h"

struct PingPongDelay
{
    DelayLine lineA, lineB;
    dsp::TptOnePole toneA, toneB;
    dsp::TptOnePole lowCutA, lowCutB;
    double delaySamples = 0.0; // the gliding delay time, samples (double: see process())
    float smoothCoef = 0.0f;
    float sampleRate = 0.0f;

    /** Sizes the lines for sampleRate Hz (allocates). At the rate it already
        has it keeps its contents; at a new one it starts from silence with a
        0.375 s delay. */
    void prepare (float newSampleRate);

    /** Seconds for the echoes of a sound to fall 60 dB: the echo period (the
        division at bpm, at most 4 s) times one plus the number of crossings
        the feedback needs for it, the filters and saturator not counted. */
    static double tailSeconds (double beats, double bpm, float feedback) noexcept;

    /** The delay the division would have at bpm, in samples (4 .. 4 s). */
    float targetSamples (double beats, double bpm) const noexcept;

    int quietSamples = 0; // samples since either line last took a sample other than zero

    /** Processes numSamples in place with the delay settings at bpm. */
    void process (float* left, float* right, int numSamples, const EffectsSettings& settings, double bpm) noexcept;

    /** True when both lines and every filter hold only zeros: a silent input
        then comes out silent, and skip() may stand in for process(). */
    bool isQuiet() const noexcept;

    /** Advances the delay-time glide and the lines over numSamples of silence
        exactly as process() would, without touching the (silent) signal. */
    void skip (int numSamples, const EffectsSettings& settings, double bpm) noexcept;
};
