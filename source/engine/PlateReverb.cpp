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
