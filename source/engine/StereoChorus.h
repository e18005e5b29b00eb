#pragma once

// A stereo chorus from one modulated delay line.
//
// The mono sum of the input is band-limited (one-pole high-pass at 90 Hz, then
// one-pole low-pass at 9 kHz, both topology-preserving) and written into a
// 50 ms line. One triangle LFO moves two read taps around a 3.6 ms base delay
// in opposite directions, the left tap by +t * depth and the right by
// -t * depth, so the two sides detune against each other and the image
// widens. Mode I sweeps 1.6 ms at 0.5 Hz, mode II 2.4 ms at 0.83 Hz, and
// I+II 1.2 ms at 1 Hz with a sine at seven times the rate mixed into the
// triangle (0.6 triangle + 0.4 sine) for a faster shimmer. The taps are read
// with linear interpolation. The mix keeps the dry level at 1 - mix / 2 and
// adds mix times the wet tap, so a mix of 1 gives half dry and full wet.

#include "DelayLine.h"
#include "DspMath.h"

struct StereoChorus
{
    DelayLine buffer;
    float sampleRate = 0.0f;
    float lfoPhase = 0.0f; // 0..1
    dsp::TptOnePole highCut, lowCut;

    /** Sizes the line for sampleRate Hz (allocates). At the rate it already
        has it keeps its contents; at a new one it starts from silence. */
    void prepare (float newSampleRate);

    int quietSamples = 0; // samples since the line last took a sample other than zero

    /** Processes numSamples in place; mode 1 I, 2 II, 3 I+II; mix 0..1. */
    void process (float* left, float* right, int numSamples, int mode, float mix) noexcept;

    /** True when the line and the filters hold only zeros: a silent input
        then comes out silent, and skip() may stand in for process(). */
    bool isQuiet() const noexcept;

    /** Advances the LFO and the line over numSamples of silence exactly as
        process() would, without touching the (silent) signal. */
    void skip (int numSamples, int mode) noexcept;
};
