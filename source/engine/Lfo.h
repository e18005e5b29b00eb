#pragma once

// The global modulator: triangle, square, a 60 Hz band-limited noise and a
// sample-and-hold random value, all from one phase and one xorshift state.
//
// While no voice listens, the engine moves the phase on in closed form and
// defers the noise: it only counts the draws the noise low-pass is owed. The
// generator is linear, so its state jumps over any number of draws at once;
// the low-pass forgets its past at 2G per sample, so catching up replays just
// the last replayLength draws (after which an old state weighs e^-40, far
// below a float's resolution) before the noise is next read.

#include "DspMath.h"

#include <array>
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
    std::uint32_t rng = 24301; // call settle() before drawing from it directly
    float noise = 0.0f;
    float random = 0.0f;

    /** Sets the noise smoothing corner to 60 Hz for the host rate. */
    void prepare (float hostRate) noexcept
    {
        const auto g = dsp::tanPade (dsp::pi * std::fmin (0.45f * hostRate, 60.0f) / hostRate);
        noiseCoef = g / (1.0f + g);
        replayLength = (int) std::ceil (20.0f / noiseCoef);
    }

    /** Advances one host sample at rate Hz. */
    void step (float rate, float hostRate) noexcept
    {
        if (spanCount != 0 || owedDraws != 0)
            catchUpNoise();

        stepPhase (rate, hostRate);
        stepNoise (dsp::nextBipolar (rng));
    }

    /** Advances the phase and its waves one host sample at rate Hz, leaving the noise alone. */
    void stepPhase (float rate, float hostRate) noexcept
    {
        phase += rate / hostRate;
        wrapped = false;

        if (phase >= 1.0f)
        {
            phase -= std::floor (phase);
            wrapped = true;
        }

        updateWaves();
    }

    /** The triangle and square for the current phase. */
    void updateWaves() noexcept
    {
        triangle = phase < 0.25f ? 4.0f * phase : (phase < 0.75f ? 2.0f - 4.0f * phase : 4.0f * phase - 4.0f);
        square = phase < 0.5f ? 1.0f : -1.0f;
    }

    /** Owes the noise low-pass n draws of the generator, taken later by catchUpNoise(). */
    void deferNoise (int n) noexcept
    {
        owedDraws += n;
        if (owedDraws > (1 << 30))
            settle();
    }

    /** Brings rng up to date with the deferred draws, so it can be drawn from. */
    void settle() noexcept
    {
        if (owedDraws == 0)
            return;

        if (spanCount == (int) spans.size())
        {
            firstSpan = (firstSpan + 1) % (int) spans.size();
            --spanCount;
        }

        spans[(size_t) ((firstSpan + spanCount) % (int) spans.size())] = { rng, owedDraws };
        ++spanCount;
        rng = dsp::xorshift32Jump (rng, (std::uint32_t) owedDraws);
        owedDraws = 0;
    }

    /** Runs the noise low-pass over the deferred draws it still needs. */
    void catchUpNoise() noexcept
    {
        settle();

        auto first = spanCount - 1;
        auto needed = replayLength;
        for (; first > 0 && needed > span (first).draws; --first)
            needed -= span (first).draws;

        for (auto i = first; i < spanCount; ++i)
        {
            auto state = span (i).state;
            auto draws = span (i).draws;

            if (i == first && draws > needed)
            {
                state = dsp::xorshift32Jump (state, (std::uint32_t) (draws - needed));
                draws = needed;
            }

            for (int d = 0; d < draws; ++d)
                stepNoise (dsp::nextBipolar (state));
        }

        spanCount = 0;
        firstSpan = 0;
    }

    /** A new sample-and-hold value, taken at every clock tick. */
    void sampleAndHold() noexcept
    {
        settle();
        random = dsp::nextBipolar (rng);
    }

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

private:
    void stepNoise (float r) noexcept
    {
        const auto v = (r - noiseLowpass) * noiseCoef;
        const auto y = noiseLowpass + v;
        noiseLowpass = y + v;
        noise = std::fmax (-1.0f, std::fmin (1.0f, 6.0f * y));
    }

    /** A run of draws from one generator state that the low-pass has not taken. */
    struct Span
    {
        std::uint32_t state;
        int draws;
    };

    const Span& span (int index) const noexcept { return spans[(size_t) ((firstSpan + index) % (int) spans.size())]; }

    std::array<Span, 64> spans {};
    int firstSpan = 0, spanCount = 0;
    int owedDraws = 0; // draws after rng the low-pass is owed, not yet taken from rng
    int replayLength = 40;
};
