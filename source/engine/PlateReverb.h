#pragma once

// A plate reverb after the figure-of-eight tank J. Dattorro published in
// "Effect Design, Part 1" (J. Audio Eng. Soc., 1997), with his line lengths,
// given in samples at 29761 Hz, scaled to the running rate.
//
// The mono input passes a 12 ms pre-delay, a gentle one-pole input filter and
// four all-pass diffusers in series, which smear an impulse into a dense
// burst. The burst feeds a loop of two halves. Each half is a modulated
// all-pass (its delay swept +-16 samples at 29761 Hz by a 1 Hz sine, the two
// halves in opposite directions, which keeps the tail from ringing on fixed
// modes), a delay, a one-pole damping low-pass, an all-pass and a second
// delay; each half's end feeds the other half's start through the decay gain,
// which also scales the signal entering each half's all-pass. The decay gain
// (0.45 .. 0.95 from the size control) thus sets the decay time and the
// damping (the one-pole keeps 0.95 .. 0.2 of each new sample) makes high
// frequencies die faster. The two outputs are sums of seven taps spread over
// the six tank lines with signs that decorrelate the left and right sides.
// The wet sum is added to the dry signal, which passes unchanged.
//
// All thirteen lines live side by side in one circular buffer and share one
// write position, which advances once per sample: every line is written
// exactly once per sample, so each keeps its own delay, and an access costs
// an add and a mask instead of a line's own bookkeeping.
//
// The work runs stage by stage over pieces of up to 64 samples: each stage
// takes the whole piece in one loop before the next stage starts, so the
// loops vectorise and only the three one-pole states (input filter and the
// two dampers) step sample by sample, together in one loop. That gives the
// same samples as running every stage per sample because no line is read,
// inside a piece, at a sample the same piece writes: a piece is never longer
// than the shortest read distance, and the lines sit a piece apart so that
// one line's writes ahead never land where its neighbour still reads.

#include "EngineSnapshot.h"

#include <array>
#include <vector>

struct PlateReverb
{
    /** Seconds for the tank to fall 60 dB at this size (the decay gain is
        applied twice in each half), the damping not counted, plus one trip
        around the loop. */
    static double tailSeconds (float size) noexcept;

    /** A line: where it sits in the shared buffer and the delay it is read at. */
    struct Line
    {
        int base = 0;   // offset of its newest sample from the shared write position
        int length = 1; // samples at the running rate
    };

    /** One half of the tank. */
    struct TankHalf
    {
        Line modulatedAllpass, delay1, allpass, delay2;
        float end = 0.0f;       // the last output of delay2
        float dampState = 0.0f; // the damping low-pass
    };

    std::vector<float> memory; // every line, in one ring of a power-of-two size
    int mask = 0;
    int position = 0; // the shared write position

    std::array<Line, 4> diffusers;
    Line preDelay;
    std::array<TankHalf, 2> tank;
    std::array<int, 14> tapDistances {}; // samples: 7 for the left output, then 7 for the right
    int pieceLength = 1;                 // samples a stage runs over at once (1 .. maxPiece)
    float sampleRate = 0.0f;
    float excursion = 0.0f; // peak modulation, samples
    float lfoPhase = 0.0f;
    float lfoIncrement = 0.0f;
    float bandwidthState = 0.0f;

    static constexpr int maxPiece = 64;

    /** The length in samples at sampleRate of a length in samples at 29761 Hz. */
    static int scaled (int samplesAt29761, float sampleRate) noexcept;

    /** Sizes the lines for sampleRate Hz (allocates). At the rate it already
        has it keeps its contents; at a new one it starts from silence. */
    void prepare (float newSampleRate);

    int quietSamples = 0; // samples since a line last took a sample other than zero

    /** Processes numSamples in place with the reverb settings. */
    void process (float* left, float* right, int numSamples, const EffectsSettings& settings) noexcept;

    /** True when every line and state holds only zeros: a silent input then
        comes out silent, and skip() may stand in for process(). */
    bool isQuiet() const noexcept;

    /** Advances the LFO and the write position over numSamples of silence
        exactly as process() would, without touching the (silent) signal. */
    void skip (int numSamples) noexcept;

    /** True when this call's writes, numSamples from start, were all zero. */
    bool wroteOnlyZeros (int start, int numSamples) const noexcept;

    /** The sample a line holds distance samples behind this sample's write. */
    float read (const Line& line, int distance) const noexcept
    {
        return memory[(std::size_t) ((position + line.base - distance) & mask)];
    }

    void write (const Line& line, float x) noexcept { memory[(std::size_t) ((position + line.base) & mask)] = x; }
};
