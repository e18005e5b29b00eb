#include "PlateReverb.h"

#include "DspMath.h"

#include <algorithm>
#include <cmath>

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

/** One all-pass step with its delay at the line's length: v = x + g r is stored, r - g v leaves. */
float allpass (PlateReverb::Line& l, float x, float g) noexcept
{
    const auto r = l.line.read (l.length);
    const auto v = dsp::sanitise (x + g * r);
    l.line.write (v);
    l.line.advance();
    return r - g * v;
}

/** Writes x, advances and returns the sample written length samples ago. */
float delay (PlateReverb::Line& l, float x) noexcept
{
    l.line.write (x);
    l.line.advance();
    return l.line.read (l.length);
}
} // namespace

int PlateReverb::scaled (int samplesAt29761, float rate) noexcept
{
    return std::max (1, (int) std::lround ((double) samplesAt29761 * rate / referenceRate));
}

void PlateReverb::prepare (float newSampleRate)
{
    if (newSampleRate == sampleRate && ! preDelay.line.buffer.empty())
        return;

    // Contents written at another rate would replay at the wrong pitch and
    // time, so a new rate starts from clear lines.
    sampleRate = newSampleRate;
    const auto size = [this] (Line& l, int length, int room) {
        l.length = length;
        l.line.setLength (room + 4);
    };

    for (size_t k = 0; k < diffusers.size(); ++k)
    {
        const auto length = scaled (diffuserLengths[k], sampleRate);
        size (diffusers[k], length, length);
    }

    const auto preDelayRead = (int) (0.012f * sampleRate);
    size (preDelay, preDelayRead, (int) (0.1f * sampleRate));

    excursion = 16.0f * sampleRate / referenceRate;
    const auto modulationRoom = (int) std::ceil (32.0f * sampleRate / referenceRate);

    for (size_t h = 0; h < tank.size(); ++h)
    {
        auto& half = tank[h];
        const auto& lengths = halfLengths[h];
        const auto modulated = scaled (lengths.modulatedAllpass, sampleRate);
        size (half.modulatedAllpass, modulated, modulated + modulationRoom);
        size (half.delay1, scaled (lengths.delay1, sampleRate), scaled (lengths.delay1, sampleRate));
        // Half 1's all-pass is also tapped 1913 samples back, beyond its length.
        const auto allpassRoom = h == 0 ? scaled (2000, sampleRate) : scaled (lengths.allpass, sampleRate);
        size (half.allpass, scaled (lengths.allpass, sampleRate), allpassRoom);
        size (half.delay2, scaled (lengths.delay2, sampleRate), scaled (lengths.delay2, sampleRate));
        half.end = 0.0f;
        half.dampState = 0.0f;
    }

    for (size_t t = 0; t < tapDistances.size(); ++t)
        tapDistances[t] = scaled (tapsAt29761[t], sampleRate);

    lfoPhase = 0.0f;
    lfoIncrement = 1.0f / sampleRate;
    bandwidthState = 0.0f;
}

float PlateReverb::runHalf (TankHalf& half, float input, float modulation, float decay, float dampCoef) noexcept
{
    auto& ap = half.modulatedAllpass;
    const auto r = ap.line.readFractional ((float) ap.length + modulation);
    const auto v = dsp::sanitise (input - 0.7f * r);
    ap.line.write (v);
    ap.line.advance();

    const auto delayed = delay (half.delay1, r + 0.7f * v);
    half.dampState = dsp::sanitise (half.dampState + (delayed - half.dampState) * dampCoef);
    half.end = delay (half.delay2, allpass (half.allpass, decay * half.dampState, 0.5f));
    return half.end;
}

void PlateReverb::process (float* left, float* right, int numSamples, const EffectsSettings& settings) noexcept
{
    const auto decay = 0.45f + 0.5f * clampUnit (settings.reverbSize);
    const auto dampCoef = 0.95f - 0.75f * clampUnit (settings.reverbDamping);
    const auto wetGain = 0.42f * clampUnit (settings.reverbMix);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto pd = delay (preDelay, (left[i] + right[i]) * 0.5f);
        bandwidthState = dsp::sanitise (bandwidthState + (pd - bandwidthState) * 0.9995f);

        auto diffused = bandwidthState;
        for (size_t k = 0; k < diffusers.size(); ++k)
            diffused = allpass (diffusers[k], diffused, diffuserGains[k]);

        lfoPhase += lfoIncrement;
        if (lfoPhase >= 1.0f)
            lfoPhase -= 1.0f;
        const auto s = dsp::sinTurns (lfoPhase) * excursion;

        runHalf (tank[0], diffused + decay * tank[1].end, s, decay, dampCoef);
        runHalf (tank[1], diffused + decay * tank[0].end, -s, decay, dampCoef);

        const auto& d1 = tank[0].delay1.line;
        const auto& ap1 = tank[0].allpass.line;
        const auto& d2 = tank[0].delay2.line;
        const auto& d3 = tank[1].delay1.line;
        const auto& ap2 = tank[1].allpass.line;
        const auto& d4 = tank[1].delay2.line;
        const auto* t = tapDistances.data();
        const auto yL = d1.read (t[0]) + d1.read (t[1]) - ap1.read (t[2]) + d2.read (t[3]) - d3.read (t[4])
                        - ap2.read (t[5]) - d4.read (t[6]);
        const auto yR = d3.read (t[7]) + d3.read (t[8]) - ap2.read (t[9]) + d4.read (t[10]) - d1.read (t[11])
                        - ap1.read (t[12]) - d2.read (t[13]);

        left[i] += wetGain * yL;
        right[i] += wetGain * yR;
    }
}
