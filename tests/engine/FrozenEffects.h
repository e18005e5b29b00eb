#pragma once

// The effects chain as it stood before its loops were reworked for speed:
// every stage a sample at a time in the plainest order. The tests hold the
// running code to these samples bit for bit, so a faster loop that changes
// the order of a single rounding shows up at once.

#include "engine/DspMath.h"
#include "engine/EngineSnapshot.h"
#include "engine/OutputStage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace frozen {

// ---- DelayLine.h
/** A circular buffer of samples read at a distance behind its write position.

    The capacity is the next power of two at or above the length asked for, so
    a position wraps with a mask. Owners never read further back than the
    length they asked for, so the extra room changes no sample. A distance of
    0 reads the sample written last (at the write position, before advance()). */
struct DelayLine
{
    std::vector<float> buffer;
    int mask = 0;
    int writePos = 0;

    /** Makes room for at least length samples, all zero, writing at 0 (allocates). */
    void setLength (int length)
    {
        int capacity = 1;
        while (capacity < length)
            capacity *= 2;

        buffer.assign ((std::size_t) capacity, 0.0f);
        mask = capacity - 1;
        writePos = 0;
    }

    void write (float x) noexcept { buffer[(std::size_t) writePos] = x; }
    void advance() noexcept { writePos = (writePos + 1) & mask; }

    /** True when the count slots from start onwards, wrapping, hold only zeros. */
    bool isZero (int start, int count) const noexcept
    {
        start &= mask;
        const auto first = std::min (count, mask + 1 - start);
        return dsp::allZero (buffer.data() + start, first) && dsp::allZero (buffer.data(), count - first);
    }

    /** The sample distance samples behind the write position. */
    float read (int distance) const noexcept { return buffer[(std::size_t) ((writePos - distance) & mask)]; }

    /** Linear interpolation distance samples (0 or more, fractional) behind the write position. */
    float readFractional (float distance) const noexcept
    {
        const auto whole = (int) distance;
        const auto fraction = distance - (float) whole;
        const auto newer = buffer[(std::size_t) ((writePos - whole) & mask)];
        const auto older = buffer[(std::size_t) ((writePos - whole - 1) & mask)];
        return newer + (older - newer) * fraction;
    }
};

// ---- StereoChorus.h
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

// ---- StereoChorus.cpp
inline void StereoChorus::prepare (float newSampleRate)
{
    if (newSampleRate == sampleRate && ! buffer.buffer.empty())
        return;

    // Contents written at another rate would replay at the wrong pitch and
    // time, so a new rate starts from a clear line.
    sampleRate = newSampleRate;
    buffer.setLength ((int) (0.05f * sampleRate) + 4);
    lfoPhase = 0.0f;
    highCut = {};
    lowCut = {};
    highCut.setCutoff (std::min (0.45f * sampleRate, 9000.0f), sampleRate);
    lowCut.setCutoff (std::min (0.45f * sampleRate, 90.0f), sampleRate);
    quietSamples = buffer.mask + 1;
}

namespace {
struct Mode
{
    float depth, rate; // seconds, Hz
};
constexpr Mode modes[] = { { 0.0016f, 0.5f }, { 0.0024f, 0.83f }, { 0.0012f, 1.0f } };
} // namespace

inline bool StereoChorus::isQuiet() const noexcept
{
    return quietSamples > buffer.mask && lowCut.state == 0.0f && highCut.state == 0.0f;
}

inline void StereoChorus::skip (int numSamples, int mode) noexcept
{
    const auto increment = modes[std::clamp (mode, 1, 3) - 1].rate / sampleRate;

    dsp::advanceWrappingPhase (lfoPhase, increment, numSamples);

    buffer.writePos = (buffer.writePos + numSamples) & buffer.mask;
}

inline void StereoChorus::process (float* left, float* right, int numSamples, int mode, float mix) noexcept
{
    // Only a silent input can leave the line silent; only then is it worth looking.
    const auto start = buffer.writePos;
    const auto silentInput = dsp::allZero (left, numSamples) && dsp::allZero (right, numSamples);
    const auto index = std::clamp (mode, 1, 3) - 1;
    const auto depthSamples = modes[index].depth * sampleRate;
    const auto increment = modes[index].rate / sampleRate;
    const auto withSeventh = index == 2;
    const auto base = 0.0036f * sampleRate;
    const auto wetGain = mix >= 0.0f ? (mix <= 1.0f ? mix : 1.0f) : 0.0f;
    const auto dryGain = 1.0f - 0.5f * wetGain;

    // In pieces: the filters, the writes and the LFO's phase run sample by
    // sample, the sweep of every sample of the piece in one loop the compiler
    // can vectorise, then the taps. The taps read at least a millisecond
    // back, and the line holds far more than a piece ahead, so writing the
    // piece first changes no sample a tap reads.
    constexpr int piece = 64;
    float sweep[piece];
    const auto* const line = buffer.buffer.data();
    const auto mask = buffer.mask;

    for (int done = 0; done < numSamples; done += piece)
    {
        const auto count = std::min (piece, numSamples - done);
        const auto firstWrite = buffer.writePos;

        for (int i = 0; i < count; ++i)
        {
            const auto m = (left[done + i] + right[done + i]) * 0.5f;
            const auto h = m - lowCut.process (m);
            const auto y = highCut.process (h);
            lowCut.state = dsp::sanitise (lowCut.state);
            highCut.state = dsp::sanitise (highCut.state);
            buffer.write (y);
            buffer.advance();

            lfoPhase += increment;
            if (lfoPhase >= 1.0f)
                lfoPhase -= 1.0f;
            sweep[i] = lfoPhase;
        }

        for (int i = 0; i < count; ++i)
        {
            const auto phase = sweep[i];
            const auto t = phase < 0.5f ? 4.0f * phase - 1.0f : 3.0f - 4.0f * phase;
            sweep[i] = withSeventh ? 0.4f * dsp::sinTurnsNonNegative (7.0f * phase) + 0.6f * t : t;
        }

        for (int i = 0; i < count; ++i)
        {
            const auto at = firstWrite + i;
            const auto read = [line, mask, at] (float distance) {
                const auto whole = (int) distance;
                const auto fraction = distance - (float) whole;
                const auto newer = line[(std::size_t) ((at - whole) & mask)];
                const auto older = line[(std::size_t) ((at - whole - 1) & mask)];
                return newer + (older - newer) * fraction;
            };

            const auto tapLeft = read (base + sweep[i] * depthSamples);
            const auto tapRight = read (base - sweep[i] * depthSamples);
            left[done + i] = dryGain * left[done + i] + wetGain * tapLeft;
            right[done + i] = dryGain * right[done + i] + wetGain * tapRight;
        }
    }

    quietSamples = silentInput && buffer.isZero (start, numSamples) ? std::min (quietSamples + numSamples, 1 << 30) : 0;
}

// ---- PingPongDelay.h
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

// ---- PingPongDelay.cpp
namespace {
inline float clampUnit (float x, float top) noexcept { return x >= 0.0f ? (x <= top ? x : top) : 0.0f; } // NaN reads 0
} // namespace

inline void PingPongDelay::prepare (float newSampleRate)
{
    if (newSampleRate == sampleRate && ! lineA.buffer.empty())
        return;

    // Contents written at another rate would replay at the wrong pitch and
    // time, so a new rate starts from clear lines.
    sampleRate = newSampleRate;
    const auto length = (int) (4.1f * sampleRate) + 4;
    lineA.setLength (length);
    lineB.setLength (length);
    toneA = toneB = lowCutA = lowCutB = {};
    delaySamples = 0.375 * sampleRate;
    smoothCoef = std::exp (-1.0f / std::max (0.08f * sampleRate, 1.0f));
    quietSamples = lineA.mask + 1;
}

inline float PingPongDelay::targetSamples (double beats, double bpm) const noexcept
{
    const auto tempo = std::isfinite (bpm) ? std::max (bpm, 20.0) : 120.0;
    const auto seconds = std::isfinite (beats) ? beats * 60.0 / tempo : 0.0;
    return (float) std::clamp (seconds * sampleRate, 4.0, 4.0 * sampleRate);
}

inline bool PingPongDelay::isQuiet() const noexcept
{
    return quietSamples > lineA.mask && toneA.state == 0.0f && toneB.state == 0.0f && lowCutA.state == 0.0f
           && lowCutB.state == 0.0f;
}

inline void PingPongDelay::skip (int numSamples, const EffectsSettings& settings, double bpm) noexcept
{
    const auto target = (double) targetSamples (settings.delayBeats, bpm);
    const auto smooth = (double) smoothCoef;

    for (int i = 0; i < numSamples && delaySamples != target; ++i)
        delaySamples = target + (delaySamples - target) * smooth;

    lineA.writePos = (lineA.writePos + numSamples) & lineA.mask;
    lineB.writePos = (lineB.writePos + numSamples) & lineB.mask;
}

inline void PingPongDelay::process (float* left, float* right, int numSamples, const EffectsSettings& settings,
                                    double bpm) noexcept
{
    // In single precision the glide would stall where a step, (delay - target)
    // times 1 - smoothCoef, falls below half a unit in the last place: 3.75
    // samples short at 0.5 s and 30 at 4 s. Double precision settles exactly.
    const auto target = (double) targetSamples (settings.delayBeats, bpm);
    const auto smooth = (double) smoothCoef;
    const auto tone = clampUnit (settings.delayTone, 1.0f);
    const auto feedback = clampUnit (settings.delayFeedback, 0.95f);
    const auto mix = clampUnit (settings.delayMix, 1.0f);

    toneA.setCutoff (std::clamp (1500.0f + 14000.0f * tone * tone, 1.0f, 0.45f * sampleRate), sampleRate);
    toneB.coef = toneA.coef;
    lowCutA.setCutoff (std::min (0.45f * sampleRate, 90.0f), sampleRate);
    lowCutB.coef = lowCutA.coef;

    // One crossing: tone, low cut, saturation.
    const auto shape = [] (float x, dsp::TptOnePole& toneFilter, dsp::TptOnePole& lowCut) {
        const auto y = toneFilter.process (x);
        const auto h = y - lowCut.process (y);
        toneFilter.state = dsp::sanitise (toneFilter.state);
        lowCut.state = dsp::sanitise (lowCut.state);
        return dsp::sanitise (1.25f * dsp::tanhPade (0.8f * h));
    };

    // Only a silent input can leave the lines silent; only then is it worth looking.
    const auto start = lineA.writePos;
    const auto silentInput = dsp::allZero (left, numSamples) && dsp::allZero (right, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        delaySamples = target + (delaySamples - target) * smooth;

        const auto tapA = lineA.readFractional ((float) delaySamples);
        const auto tapB = lineB.readFractional ((float) delaySamples);

        lineA.write (shape ((left[i] + right[i]) * 0.5f + feedback * tapB, toneA, lowCutA));
        lineA.advance();
        lineB.write (shape (feedback * tapA, toneB, lowCutB));
        lineB.advance();

        left[i] += mix * tapA;
        right[i] += mix * tapB;
    }

    const auto quiet = silentInput && lineA.isZero (start, numSamples) && lineB.isZero (start, numSamples);
    quietSamples = quiet ? std::min (quietSamples + numSamples, 1 << 30) : 0;
}

// ---- PlateReverb.h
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

struct PlateReverb
{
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
    float sampleRate = 0.0f;
    float excursion = 0.0f; // peak modulation, samples
    float lfoPhase = 0.0f;
    float lfoIncrement = 0.0f;
    float bandwidthState = 0.0f;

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

// ---- PlateReverb.cpp
namespace {
constexpr float referenceRate = 29761.0f;
constexpr int diffuserLengths[] = { 142, 107, 379, 277 };
constexpr float diffuserGains[] = { 0.75f, 0.75f, 0.625f, 0.625f };

struct HalfLengths
{
    int modulatedAllpass, delay1, allpass, delay2;
};
constexpr HalfLengths halfLengths[] = { { 672, 4453, 1800, 3720 }, { 908, 4217, 2656, 3163 } };

// Output taps in samples at 29761 Hz; the lines and signs are written out in process().
constexpr int tapsAt29761[] = { 266, 2974, 1913, 1996, 1990, 187, 1066, 353, 3627, 1228, 2673, 2111, 335, 121 };

inline float clampUnit (float x) noexcept { return x >= 0.0f ? (x <= 1.0f ? x : 1.0f) : 0.0f; } // NaN reads 0

} // namespace

inline int PlateReverb::scaled (int samplesAt29761, float rate) noexcept
{
    return std::max (1, (int) std::lround ((double) samplesAt29761 * rate / referenceRate));
}

inline void PlateReverb::prepare (float newSampleRate)
{
    if (newSampleRate == sampleRate && ! memory.empty())
        return;

    // Contents written at another rate would replay at the wrong pitch and
    // time, so a new rate starts from clear lines.
    sampleRate = newSampleRate;
    auto used = 0;
    const auto place = [&used] (Line& line, int length, int room) {
        line.length = length;
        used += room + 4; // a line reads at most room + 1 samples back
        line.base = used - 1;
    };

    for (size_t k = 0; k < diffusers.size(); ++k)
    {
        const auto length = scaled (diffuserLengths[k], sampleRate);
        place (diffusers[k], length, length);
    }

    place (preDelay, (int) (0.012f * sampleRate), (int) (0.1f * sampleRate));

    excursion = 16.0f * sampleRate / referenceRate;
    const auto modulationRoom = (int) std::ceil (32.0f * sampleRate / referenceRate);

    for (size_t h = 0; h < tank.size(); ++h)
    {
        auto& half = tank[h];
        const auto& lengths = halfLengths[h];
        const auto modulated = scaled (lengths.modulatedAllpass, sampleRate);
        place (half.modulatedAllpass, modulated, modulated + modulationRoom);
        place (half.delay1, scaled (lengths.delay1, sampleRate), scaled (lengths.delay1, sampleRate));
        // Half 1's all-pass is also tapped 1913 samples back, beyond its length.
        const auto allpassRoom = h == 0 ? scaled (2000, sampleRate) : scaled (lengths.allpass, sampleRate);
        place (half.allpass, scaled (lengths.allpass, sampleRate), allpassRoom);
        place (half.delay2, scaled (lengths.delay2, sampleRate), scaled (lengths.delay2, sampleRate));
        half.end = 0.0f;
        half.dampState = 0.0f;
    }

    int capacity = 1;
    while (capacity < used)
        capacity *= 2;

    memory.assign ((size_t) capacity, 0.0f);
    mask = capacity - 1;
    position = 0;

    for (size_t t = 0; t < tapDistances.size(); ++t)
        tapDistances[t] = scaled (tapsAt29761[t], sampleRate);

    lfoPhase = 0.0f;
    lfoIncrement = 1.0f / sampleRate;
    bandwidthState = 0.0f;
    quietSamples = capacity;
}

inline bool PlateReverb::isQuiet() const noexcept
{
    return quietSamples > mask && bandwidthState == 0.0f && tank[0].end == 0.0f && tank[1].end == 0.0f
           && tank[0].dampState == 0.0f && tank[1].dampState == 0.0f;
}

inline void PlateReverb::skip (int numSamples) noexcept
{
    dsp::advanceWrappingPhase (lfoPhase, lfoIncrement, numSamples);

    position = (position + numSamples) & mask;
}

inline bool PlateReverb::wroteOnlyZeros (int start, int numSamples) const noexcept
{
    // Every line writes at its own offset from the shared position.
    const auto range = [this, start, numSamples] (const Line& line) {
        const auto from = (start + line.base) & mask;
        const auto first = std::min (numSamples, mask + 1 - from);
        return dsp::allZero (memory.data() + from, first) && dsp::allZero (memory.data(), numSamples - first);
    };

    if (! range (preDelay))
        return false;

    for (const auto& line : diffusers)
        if (! range (line))
            return false;

    for (const auto& half : tank)
        if (! range (half.modulatedAllpass) || ! range (half.delay1) || ! range (half.allpass) || ! range (half.delay2))
            return false;

    return true;
}

inline void PlateReverb::process (float* left, float* right, int numSamples, const EffectsSettings& settings) noexcept
{
    // Only a silent input can leave the lines silent; only then is it worth looking.
    const auto silentInput = dsp::allZero (left, numSamples) && dsp::allZero (right, numSamples);
    const auto decay = 0.45f + 0.5f * clampUnit (settings.reverbSize);
    const auto dampCoef = 0.95f - 0.75f * clampUnit (settings.reverbDamping);
    const auto wetGain = 0.42f * clampUnit (settings.reverbMix);

    // The loop works on local copies: the compiler can keep them in registers,
    // which it could not for members that a store into the lines might alias.
    float* const m = memory.data();
    const auto wrap = (std::uint32_t) mask;
    auto p = (std::uint32_t) position; // unsigned: offsets wrap modulo 2^32, and the mask finishes the job
    auto bandwidth = bandwidthState, phase = lfoPhase;
    const auto increment = lfoIncrement, depth = excursion;

    // Every access as an offset from the shared write position.
    const auto behind = [] (const Line& line, int distance) { return (std::uint32_t) (line.base - distance); };
    const auto at = [m, wrap, &p] (std::uint32_t offset) -> float& { return m[(p + offset) & wrap]; };

    /** An all-pass at its length: v = x + g r is stored, r - g v leaves. */
    const auto allpass = [&at] (std::uint32_t writeAt, std::uint32_t readAt, float x, float g) {
        const auto r = at (readAt);
        const auto v = dsp::sanitise (x + g * r);
        at (writeAt) = v;
        return r - g * v;
    };

    /** A delay: writes x and returns what was written length - 1 samples ago. */
    const auto delay = [&at] (std::uint32_t writeAt, std::uint32_t readAt, float x) {
        at (writeAt) = x;
        return at (readAt);
    };

    struct Half
    {
        std::uint32_t modulatedAt;
        int modulatedLength;
        std::uint32_t delay1At, delay1Read, allpassAt, allpassRead, delay2At, delay2Read;
        float end, damp;
    };

    std::array<Half, 2> halves;
    for (size_t h = 0; h < 2; ++h)
    {
        const auto& half = tank[h];
        halves[h] = { (std::uint32_t) half.modulatedAllpass.base,
                      half.modulatedAllpass.length,
                      (std::uint32_t) half.delay1.base,
                      behind (half.delay1, half.delay1.length - 1),
                      (std::uint32_t) half.allpass.base,
                      behind (half.allpass, half.allpass.length),
                      (std::uint32_t) half.delay2.base,
                      behind (half.delay2, half.delay2.length - 1),
                      half.end,
                      half.dampState };
    }

    const auto runHalf = [&] (Half& half, float input, float modulation) {
        // Linear interpolation between the two samples around the swept delay.
        const auto distance = (float) half.modulatedLength + modulation;
        const auto whole = (int) distance;
        const auto fraction = distance - (float) whole;
        const auto newer = at (half.modulatedAt - (std::uint32_t) whole);
        const auto r = newer + (at (half.modulatedAt - (std::uint32_t) whole - 1u) - newer) * fraction;
        const auto v = dsp::sanitise (input - 0.7f * r);
        at (half.modulatedAt) = v;

        const auto delayed = delay (half.delay1At, half.delay1Read, r + 0.7f * v);
        half.damp = dsp::sanitise (half.damp + (delayed - half.damp) * dampCoef);
        half.end =
            delay (half.delay2At, half.delay2Read, allpass (half.allpassAt, half.allpassRead, decay * half.damp, 0.5f));
    };

    std::array<std::uint32_t, 4> diffuserAt, diffuserRead;
    for (size_t k = 0; k < 4; ++k)
    {
        diffuserAt[k] = (std::uint32_t) diffusers[k].base;
        diffuserRead[k] = behind (diffusers[k], diffusers[k].length);
    }

    // The taps look back from the next write, as the lines' own reads do.
    std::array<std::uint32_t, 14> tapAt;
    const Line* tapLines[] = { &tank[0].delay1,  &tank[0].delay1, &tank[0].allpass, &tank[0].delay2, &tank[1].delay1,
                               &tank[1].allpass, &tank[1].delay2, &tank[1].delay1,  &tank[1].delay1, &tank[1].allpass,
                               &tank[1].delay2,  &tank[0].delay1, &tank[0].allpass, &tank[0].delay2 };
    for (size_t t = 0; t < tapAt.size(); ++t)
        tapAt[t] = behind (*tapLines[t], tapDistances[t] - 1);

    const auto preDelayAt = (std::uint32_t) preDelay.base, preDelayRead = behind (preDelay, preDelay.length - 1);

    // The sweep of the modulated all-passes for a piece of samples at once, in
    // a loop the compiler can vectorise; the phase itself steps one by one.
    constexpr int piece = 64;
    float sweep[piece];

    for (int i = 0; i < numSamples; ++i)
    {
        const auto inPiece = i % piece;
        if (inPiece == 0)
        {
            const auto count = std::min (piece, numSamples - i);
            for (int k = 0; k < count; ++k)
            {
                phase += increment;
                if (phase >= 1.0f)
                    phase -= 1.0f;
                sweep[k] = phase;
            }

            for (int k = 0; k < count; ++k)
                sweep[k] = dsp::sinTurnsNonNegative (sweep[k]) * depth;
        }

        const auto pd = delay (preDelayAt, preDelayRead, (left[i] + right[i]) * 0.5f);
        bandwidth = dsp::sanitise (bandwidth + (pd - bandwidth) * 0.9995f);

        auto diffused = bandwidth;
        for (size_t k = 0; k < 4; ++k)
            diffused = allpass (diffuserAt[k], diffuserRead[k], diffused, diffuserGains[k]);

        const auto s = sweep[inPiece];

        runHalf (halves[0], diffused + decay * halves[1].end, s);
        runHalf (halves[1], diffused + decay * halves[0].end, -s);

        // yL = d1 + d1 - ap1 + d2 - d3 - ap2 - d4; yR = d3 + d3 - ap2 + d4 - d1 - ap1 - d2.
        const auto yL = at (tapAt[0]) + at (tapAt[1]) - at (tapAt[2]) + at (tapAt[3]) - at (tapAt[4]) - at (tapAt[5])
                        - at (tapAt[6]);
        const auto yR = at (tapAt[7]) + at (tapAt[8]) - at (tapAt[9]) + at (tapAt[10]) - at (tapAt[11]) - at (tapAt[12])
                        - at (tapAt[13]);

        left[i] += wetGain * yL;
        right[i] += wetGain * yR;
        p = (p + 1) & wrap;
    }

    const auto start = position;
    position = (int) p;
    quietSamples =
        silentInput && wroteOnlyZeros (start, numSamples) ? std::min (quietSamples + numSamples, 1 << 30) : 0;
    bandwidthState = bandwidth;
    lfoPhase = phase;
    for (size_t h = 0; h < 2; ++h)
    {
        tank[h].end = halves[h].end;
        tank[h].dampState = halves[h].damp;
    }
}

// ---- the chain
/** The three stages and the output stage in the engine's order, each skipped
    while its lines are quiet and its input silent. */
struct Chain
{
    StereoChorus chorus;
    PingPongDelay delay;
    PlateReverb reverb;
    bool skipSilence = true;
    bool outputSilent = false;

    void prepare (float rate)
    {
        chorus.prepare (rate);
        delay.prepare (rate);
        reverb.prepare (rate);
    }

    void apply (float* left, float* right, int numSamples, const EffectsSettings& fx, double tempo, float gain,
                bool inputSilent = false) noexcept
    {
        auto silent =
            skipSilence && (inputSilent || (dsp::allZero (left, numSamples) && dsp::allZero (right, numSamples)));
        const auto stillSilent = [&] {
            return silent && dsp::allZero (left, numSamples) && dsp::allZero (right, numSamples);
        };

        if (fx.chorusMode != 0)
        {
            if (silent && chorus.isQuiet())
                chorus.skip (numSamples, fx.chorusMode);
            else
            {
                chorus.process (left, right, numSamples, fx.chorusMode, fx.chorusMix);
                silent = stillSilent();
            }
        }

        if (fx.delayOn)
        {
            if (silent && delay.isQuiet())
                delay.skip (numSamples, fx, tempo);
            else
            {
                delay.process (left, right, numSamples, fx, tempo);
                silent = stillSilent();
            }
        }

        if (fx.reverbOn)
        {
            if (silent && reverb.isQuiet())
                reverb.skip (numSamples);
            else
            {
                reverb.process (left, right, numSamples, fx);
                silent = stillSilent();
            }
        }

        if (! silent)
            outputStage::process (left, right, numSamples, gain);

        outputSilent = silent;
    }
};
} // namespace frozen
