#pragma once

// The global modulator: triangle, square, a 60 Hz band-limited noise and a
// sample-and-hold random value, all from one phase and one xorshift state.

#include "DspMath.h"

#include <cmath>
#include <cstdint>

struct Lfo
{
    float phase = 0.0f;
    float triangle = 0.0f;
    float square = 1.0f;
    bool wrapped = false;
    float noiseLowpass = 0.0f;
    float noiseCoef = 0.5f;
    std::uint32_t rng = 24301;
    float noise = 0.0f;
    float random = 0.0f;

    /** Sets the noise smoothing corner to 60 Hz for the host rate. */
    void prepare (float hostRate) noexcept
    {
        const auto g = dsp::tanPade (dsp::pi * std::fmin (0.45f * hostRate, 60.0f) / hostRate);
        noiseCoef = g / (1.0f + g);
    }

    /** Advances one host sample at rate Hz. */
    void step (float rate, float hostRate) noexcept
    {
        phase += rate / hostRate;
        wrapped = false;

        if (phase >= 1.0f)
        {
            phase -= std::floor (phase);
            wrapped = true;
        }

        triangle = phase < 0.25f ? 4.0f * phase : (phase < 0.75f ? 2.0f - 4.0f * phase : 4.0f * phase - 4.0f);
        square = phase < 0.5f ? 1.0f : -1.0f;

        const auto r = dsp::nextBipolar (rng);
        const auto v = (r - noiseLowpass) * noiseCoef;
        const auto y = noiseLowpass + v;
        noiseLowpass = y + v;
        noise = std::fmax (-1.0f, std::fmin (1.0f, 6.0f * y));
    }

    /** A new sample-and-hold value, taken at every clock tick. */
    void sampleAndHold() noexcept { random = dsp::nextBipolar (rng); }

    /** The output for the wave switch: 0 triangle, 1 square, 2 random, 3 noise. */
    float value (int wave) const noexcept
    {
        switch (wave)
        {
            case 1: return square;
            case 2: return random;
            case 3: return noise;
            default: return triangle;
        }
    }
};
