#include "PlateReverb.h"

#include "DspMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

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

float clampUnit (float x) noexcept { return x >= 0.0f ? (x <= 1.0f ? x : 1.0f) : 0.0f; } // NaN reads 0

} // namespace

double PlateReverb::tailSeconds (float size) noexcept
{
    const auto decay = 0.45 + 0.5 * (std::isfinite (size) ? std::clamp ((double) size, 0.0, 1.0) : 0.0);
    double loop = 0.0;

    for (const auto& half : halfLengths)
        loop += half.modulatedAllpass + half.delay1 + half.allpass + half.delay2;

    loop /= referenceRate;
    const auto trips = std::log (0.001) / (4.0 * std::log (decay));
    return loop * (1.0 + trips);
}

int PlateReverb::scaled (int samplesAt29761, float rate) noexcept
{
    return std::max (1, (int) std::lround ((double) samplesAt29761 * rate / referenceRate));
}

void PlateReverb::prepare (float newSampleRate)
{
    if (newSampleRate == sampleRate && ! memory.empty())
        return;

    // Contents written at another rate would replay at the wrong pitch and
    // time, so a new rate starts from clear lines.
    sampleRate = newSampleRate;
    auto used = 0;
    const auto place = [&used] (Line& line, int length, int room) {
        line.length = length;
        used += room + 4 + maxPiece; // a line reads at most room + 1 samples back, and writes a piece ahead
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

    // The piece may not reach a sample it reads from within itself: the
    // all-passes read their length back, the swept ones at least their
    // length less the sweep, and the tank's delays, whose outputs enter the
    // one-pole loop and the other half ahead of their own writes, length - 1.
    // (Below about 100 Hz, where the pre-delay or a tank delay shrinks to a
    // sample or none, a piece of one still reads some lines in another order
    // than sample by sample would; no audio runs at such rates.)
    auto shortest = maxPiece;
    for (const auto& line : diffusers)
        shortest = std::min (shortest, line.length);
    for (const auto& half : tank)
        shortest = std::min ({ shortest, half.modulatedAllpass.length - (int) std::ceil (excursion) - 1,
                               half.delay1.length - 1, half.allpass.length, half.delay2.length - 1 });
    pieceLength = std::max (1, shortest);

    lfoPhase = 0.0f;
    lfoIncrement = 1.0f / sampleRate;
    bandwidthState = 0.0f;
    quietSamples = capacity;
}

bool PlateReverb::isQuiet() const noexcept
{
    return quietSamples > mask && bandwidthState == 0.0f && tank[0].end == 0.0f && tank[1].end == 0.0f
           && tank[0].dampState == 0.0f && tank[1].dampState == 0.0f;
}

void PlateReverb::skip (int numSamples) noexcept
{
    dsp::advanceWrappingPhase (lfoPhase, lfoIncrement, numSamples);

    position = (position + numSamples) & mask;
}

bool PlateReverb::wroteOnlyZeros (int start, int numSamples) const noexcept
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

void PlateReverb::process (float* left, float* right, int numSamples, const EffectsSettings& settings) noexcept
{
    // Only a silent input can leave the lines silent; only then is it worth looking.
    const auto silentInput = dsp::allZero (left, numSamples) && dsp::allZero (right, numSamples);
    const auto decay = 0.45f + 0.5f * clampUnit (settings.reverbSize);
    const auto dampCoef = 0.95f - 0.75f * clampUnit (settings.reverbDamping);
    const auto wetGain = 0.42f * clampUnit (settings.reverbMix);

    // The loops work on local copies: the compiler can keep them in registers,
    // which it could not for members that a store into the lines might alias.
    float* const m = memory.data();
    const auto wrap = (std::uint32_t) mask;
    const auto size = wrap + 1u;
    auto p = (std::uint32_t) position; // unsigned: offsets wrap modulo 2^32, and the mask finishes the job
    auto bandwidth = bandwidthState, phase = lfoPhase;
    const auto increment = lfoIncrement, depth = excursion;

    // Every access as an offset from the shared write position.
    const auto behind = [] (const Line& line, int distance) { return (std::uint32_t) (line.base - distance); };

    /** count samples of the ring from offset on: in place when they do not
        wrap around its end, else gathered into scratch. */
    const auto run = [m, wrap, size, &p] (std::uint32_t offset, int count, float* scratch) -> const float* {
        const auto from = (p + offset) & wrap;
        const auto first = std::min ((std::uint32_t) count, size - from);
        if (first == (std::uint32_t) count)
            return m + from;
        std::copy_n (m + from, first, scratch);
        std::copy_n (m, (std::uint32_t) count - first, scratch + first);
        return scratch;
    };

    /** Where to put count samples for the ring from offset on: in place when
        they do not wrap around its end, else local, for finish() to copy. */
    const auto target = [m, wrap, size, &p] (std::uint32_t offset, int count, float* local) -> float* {
        const auto from = (p + offset) & wrap;
        return from + (std::uint32_t) count <= size ? m + from : local;
    };

    /** Writes count samples into the ring from offset on. */
    const auto store = [m, wrap, size, &p] (std::uint32_t offset, const float* x, int count) {
        const auto from = (p + offset) & wrap;
        const auto first = std::min ((std::uint32_t) count, size - from);
        std::copy_n (x, first, m + from);
        std::copy_n (x + first, (std::uint32_t) count - first, m);
    };

    struct Half
    {
        std::uint32_t modulatedAt;
        float modulatedLength;
        std::uint32_t delay1At, delay1Read, allpassAt, allpassRead, delay2At, delay2Read;
        float end, damp;
    };

    std::array<Half, 2> halves;
    for (size_t h = 0; h < 2; ++h)
    {
        const auto& half = tank[h];
        halves[h] = { (std::uint32_t) half.modulatedAllpass.base,
                      (float) half.modulatedAllpass.length,
                      (std::uint32_t) half.delay1.base,
                      behind (half.delay1, half.delay1.length - 1),
                      (std::uint32_t) half.allpass.base,
                      behind (half.allpass, half.allpass.length),
                      (std::uint32_t) half.delay2.base,
                      behind (half.delay2, half.delay2.length - 1),
                      half.end,
                      half.dampState };
    }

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

    constexpr int piece = maxPiece;
    float sweep[piece], x[piece], v[piece], wet[piece], damped[2][piece];
    float fraction[piece], newer[piece], older[piece];
    std::uint32_t readAt[piece];
    float scratch[4][piece];

    for (int done = 0; done < numSamples; done += pieceLength)
    {
        const auto count = std::min (pieceLength, numSamples - done);
        float* const l = left + done;
        float* const r = right + done;

        // Pre-delay: written first, since at its shortest it returns this very sample.
        {
            float* const in = target (preDelayAt, count, x);
            for (int j = 0; j < count; ++j)
                in[j] = (l[j] + r[j]) * 0.5f;
            if (in == x)
                store (preDelayAt, x, count);
        }
        const auto* const delayed = run (preDelayRead, count, scratch[0]);

        // What steps sample by sample, side by side: the phase of the sweep
        // and the three one-pole states. The dampers' inputs, the outputs of
        // the tank's first delays, were written before this piece.
        {
            const auto* const tankIn0 = run (halves[0].delay1Read, count, scratch[1]);
            const auto* const tankIn1 = run (halves[1].delay1Read, count, scratch[2]);
            auto damp0 = halves[0].damp, damp1 = halves[1].damp;
            for (int j = 0; j < count; ++j)
            {
                phase += increment;
                if (phase >= 1.0f)
                    phase -= 1.0f;
                sweep[j] = phase;
                bandwidth = dsp::sanitise (bandwidth + (delayed[j] - bandwidth) * 0.9995f);
                x[j] = bandwidth;
                damp0 = dsp::sanitise (damp0 + (tankIn0[j] - damp0) * dampCoef);
                damped[0][j] = damp0;
                damp1 = dsp::sanitise (damp1 + (tankIn1[j] - damp1) * dampCoef);
                damped[1][j] = damp1;
            }
            halves[0].damp = damp0;
            halves[1].damp = damp1;
        }

        for (int j = 0; j < count; ++j)
            sweep[j] = dsp::sinTurnsNonNegative (sweep[j]) * depth;

        // The diffusers: an all-pass stores v = x + g r and passes r - g v.
        for (size_t k = 0; k < 4; ++k)
        {
            const auto g = diffuserGains[k];
            const auto* const back = run (diffuserRead[k], count, scratch[0]);
            float* const out = target (diffuserAt[k], count, v);
            for (int j = 0; j < count; ++j)
            {
                const auto rk = back[j];
                out[j] = dsp::sanitise (x[j] + g * rk);
                x[j] = rk - g * out[j];
            }
            if (out == v)
                store (diffuserAt[k], v, count);
        }

        // The tank's halves, each fed by the other's end: half 0 by half 1's
        // from the sample before, half 1 by half 0's from the same sample.
        const float* const ends[] = { run (halves[0].delay2Read, count, scratch[1]),
                                      run (halves[1].delay2Read, count, scratch[2]) };

        for (size_t h = 0; h < 2; ++h)
        {
            auto& half = halves[h];
            const auto sign = h == 0 ? 1.0f : -1.0f;

            if (h == 0)
            {
                wet[0] = x[0] + decay * halves[1].end;
                for (int j = 1; j < count; ++j)
                    wet[j] = x[j] + decay * ends[1][j - 1];
            }
            else
                for (int j = 0; j < count; ++j)
                    wet[j] = x[j] + decay * ends[0][j];

            // The swept all-pass, read by linear interpolation around the sweep:
            // where to read and how far between, then the reads, then the sums.
            for (int j = 0; j < count; ++j)
            {
                const auto distance = half.modulatedLength + sign * sweep[j];
                const auto whole = (int) distance;
                fraction[j] = distance - (float) whole;
                readAt[j] = p + (std::uint32_t) j + half.modulatedAt - (std::uint32_t) whole;
            }

            for (int j = 0; j < count; ++j)
            {
                newer[j] = m[readAt[j] & wrap];
                older[j] = m[(readAt[j] - 1u) & wrap];
            }

            float* const stored = target (half.modulatedAt, count, v);
            float* const passed = target (half.delay1At, count, scratch[3]);
            for (int j = 0; j < count; ++j)
            {
                const auto rk = newer[j] + (older[j] - newer[j]) * fraction[j];
                stored[j] = dsp::sanitise (wet[j] - 0.7f * rk);
                passed[j] = rk + 0.7f * stored[j];
            }
            if (stored == v)
                store (half.modulatedAt, v, count);
            if (passed == scratch[3])
                store (half.delay1At, scratch[3], count);

            // The all-pass after the damper, then the second delay.
            const auto* const back = run (half.allpassRead, count, scratch[0]);
            float* const diffused = target (half.allpassAt, count, v);
            float* const delayed2 = target (half.delay2At, count, wet);
            for (int j = 0; j < count; ++j)
            {
                const auto rk = back[j];
                diffused[j] = dsp::sanitise (decay * damped[h][j] + 0.5f * rk);
                delayed2[j] = rk - 0.5f * diffused[j];
            }
            if (diffused == v)
                store (half.allpassAt, v, count);
            if (delayed2 == wet)
                store (half.delay2At, wet, count);
        }

        halves[0].end = ends[0][count - 1];
        halves[1].end = ends[1][count - 1];

        // The outputs, from the taps after this piece's writes.
        // yL = d1 + d1 - ap1 + d2 - d3 - ap2 - d4; yR = d3 + d3 - ap2 + d4 - d1 - ap1 - d2.
        for (size_t side = 0; side < 2; ++side)
        {
            const auto* const t = tapAt.data() + 7 * side;
            float* const out = side == 0 ? l : r;
            const auto* const a = run (t[0], count, scratch[0]);
            const auto* const b = run (t[1], count, scratch[1]);
            for (int j = 0; j < count; ++j)
                wet[j] = a[j] + b[j];
            const auto* const c = run (t[2], count, scratch[0]);
            const auto* const d = run (t[3], count, scratch[1]);
            for (int j = 0; j < count; ++j)
                wet[j] = wet[j] - c[j] + d[j];
            const auto* const e = run (t[4], count, scratch[0]);
            const auto* const f = run (t[5], count, scratch[1]);
            for (int j = 0; j < count; ++j)
                wet[j] = wet[j] - e[j] - f[j];
            const auto* const g = run (t[6], count, scratch[0]);
            for (int j = 0; j < count; ++j)
                out[j] += wetGain * (wet[j] - g[j]);
        }

        p = (p + (std::uint32_t) count) & wrap;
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
