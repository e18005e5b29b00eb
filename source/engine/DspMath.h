#pragma once

// Single-precision helpers shared by the sound and performance engines. They
// are deliberately approximations with fixed, documented error so that every
// platform computes the same samples: a 5th-order polynomial for 2^x, Padé
// approximants for tan and tanh, and a 32-bit xorshift generator.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace dsp {

constexpr float pi = 3.14159265358979f;

/** 2^x, clamped to -126..126; relative error below 1e-6 over the range. */
inline float fastExp2 (float x) noexcept
{
    x = x > -126.0f ? (x < 126.0f ? x : 126.0f) : -126.0f; // NaN reads as -126
    const auto n = std::floor (x);
    const auto f = x - n;
    const auto p =
        ((((0.00189439f * f + 0.00894063f) * f + 0.05587644f) * f + 0.24013177f) * f + 0.6931568f) * f + 0.99999976f;
    const auto bits = (std::uint32_t) ((int) n + 127) << 23;
    float scale;
    std::memcpy (&scale, &bits, sizeof (scale));
    return p * scale;
}

/** Per-sample coefficient of an exponential approach with time constant t seconds. */
inline float onePoleCoef (float t, float sampleRate) noexcept
{
    const auto samples = t * sampleRate;
    return 1.0f - fastExp2 (-1.442695f / (samples > 0.00001f ? samples : 0.00001f));
}

/** tan(x), accurate for |x| below about pi/2 * 0.9. */
inline float tanPade (float x) noexcept
{
    const auto x2 = x * x;
    return x * (135135.0f - x2 * (17325.0f - x2 * (378.0f - x2)))
           / (135135.0f - x2 * (62370.0f - x2 * (3150.0f - 28.0f * x2)));
}

/** tanh(x) with x clamped to +-4.97, where the approximant meets +-1. */
inline float tanhPade (float x) noexcept
{
    x = std::min (std::max (x, -4.97f), 4.97f); // min and max rather than branches: NaN stays NaN
    const auto x2 = x * x;
    return x * (135135.0f + x2 * (17325.0f + x2 * (378.0f + x2)))
           / (135135.0f + x2 * (62370.0f + x2 * (3150.0f + 28.0f * x2)));
}

/** sin(2 pi turns) for any finite phase in turns; absolute error below 4e-6.
    The phase is folded onto a quarter turn, where a 9th-order Taylor series
    is accurate enough for modulation and far cheaper than the library call. */
inline float sinTurns (float turns) noexcept
{
    auto q = turns - std::floor (turns) - 0.5f; // -0.5..0.5, and sin(2 pi turns) = -sin(2 pi q)
    q = q > 0.25f ? 0.5f - q : (q < -0.25f ? -0.5f - q : q);
    const auto x = 2.0f * pi * q;
    const auto x2 = x * x;
    return -x * (1.0f - x2 / 6.0f * (1.0f - x2 / 20.0f * (1.0f - x2 / 42.0f * (1.0f - x2 / 72.0f))));
}

/** The value, or zero when it is NaN, beyond +-1e15 or smaller than 1e-10 in
    magnitude (200 dB below full scale). Feedback paths store their states
    through this, so a decaying tail reaches exact zero instead of lingering
    in the slow denormal range, and a broken input cannot live on in a loop. */
inline float sanitise (float x) noexcept
{
    const auto magnitude = std::abs (x);
    return (magnitude > 1.0e-10f) & (magnitude < 1.0e15f) ? x : 0.0f; // & rather than &&: no branch
}

/** True when all count samples are zero (either sign); NaN is not zero. */
inline bool allZero (const float* x, int count) noexcept
{
    std::uint32_t bits = 0;
    for (int i = 0; i < count; ++i)
    {
        std::uint32_t b;
        std::memcpy (&b, x + i, sizeof (b));
        bits |= b << 1; // drops the sign; an or of the rest vectorises
    }
    return bits == 0;
}

/** Advances a xorshift32 state and returns it. */
inline std::uint32_t xorshift32 (std::uint32_t& state) noexcept
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

/** Advances a xorshift32 state; the result is uniform in [-1, 1). */
inline float nextBipolar (std::uint32_t& state) noexcept
{
    return (float) (std::int32_t) xorshift32 (state) * 4.656612873077393e-10f;
}

/** A one-pole low-pass in topology-preserving form; x - process(x) is the high-pass. */
struct TptOnePole
{
    float state = 0.0f;
    float coef = 0.5f; // G = g / (1 + g)

    /** Sets the corner in Hz for the given sample rate. */
    void setCutoff (float hertz, float sampleRate) noexcept
    {
        const auto g = tanPade (pi * hertz / sampleRate);
        coef = g / (1.0f + g);
    }

    float process (float x) noexcept
    {
        const auto v = (x - state) * coef;
        const auto y = state + v;
        state = y + v;
        return y;
    }
};

} // namespace dsp
