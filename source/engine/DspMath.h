#pragma once

// Single-precision helpers shared by the sound and performance engines. They
// are deliberately approximations with fixed, documented error so that every
// platform computes the same samples: a 5th-order polynomial for 2^x, Padé
// approximants for tan and tanh, and a 32-bit xorshift generator.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "LaneOps.h"

namespace dsp {

constexpr float pi = 3.14159265358979f;

/** 2^x, clamped to -126..126; relative error below 1e-6 over the range.
    F is float or a SIMD batch. */
template <typename F>
inline F fastExp2 (F x) noexcept
{
    using L = LaneOps<F>;
    x = L::select (x > F (-126.0f), L::select (x < F (126.0f), x, F (126.0f)), F (-126.0f)); // NaN reads as -126
    const auto n = L::floor (x);
    const auto f = x - n;
    const auto p =
        ((((F (0.00189439f) * f + F (0.00894063f)) * f + F (0.05587644f)) * f + F (0.24013177f)) * f + F (0.6931568f))
            * f
        + F (0.99999976f);
    return p * L::powerOfTwo (n);
}

/** Per-sample coefficient of an exponential approach with time constant t seconds. */
inline float onePoleCoef (float t, float sampleRate) noexcept
{
    const auto samples = t * sampleRate;
    return 1.0f - fastExp2 (-1.442695f / (samples > 0.00001f ? samples : 0.00001f));
}

/** tan(x), accurate for |x| below about pi/2 * 0.9. F is float or a SIMD batch. */
template <typename F>
inline F tanPade (F x) noexcept
{
    const auto x2 = x * x;
    return x * (F (135135.0f) - x2 * (F (17325.0f) - x2 * (F (378.0f) - x2)))
           / (F (135135.0f) - x2 * (F (62370.0f) - x2 * (F (3150.0f) - F (28.0f) * x2)));
}

/** tanh(x) with x clamped to +-4.97, where the approximant meets +-1. F is float or a SIMD batch. */
template <typename F>
inline F tanhPade (F x) noexcept
{
    using L = LaneOps<F>;
    x = L::min (L::max (x, F (-4.97f)), F (4.97f)); // min and max rather than branches: NaN stays NaN
    const auto x2 = x * x;
    return x * (F (135135.0f) + x2 * (F (17325.0f) + x2 * (F (378.0f) + x2)))
           / (F (135135.0f) + x2 * (F (62370.0f) + x2 * (F (3150.0f) + F (28.0f) * x2)));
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

/** sinTurns for phases of zero or more (and below 2^31), the same samples
    with truncation for the floor, which a vectorised loop can use. */
inline float sinTurnsNonNegative (float turns) noexcept
{
    auto q = turns - (float) (std::int32_t) turns - 0.5f;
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
    return ((magnitude > 1.0e-10f) & (magnitude < 1.0e15f)) ? x : 0.0f; // & rather than &&: no branch
}

/** Repeats x = x + increment, each sum rounded to float, while the sum stays
    below limit, at most maxSteps times; returns how many sums it made. x ends
    bit for bit where the sums one by one would have left it, in a handful of
    operations per binade instead of one per step: inside a binade
    [2^e, 2^(e+1)) every float is a multiple of the binade's ulp, so each
    rounded sum adds the same multiple q of it (the increment rounded to that
    grid) and j sums give x + j q exactly. q is read off one sum; the sum from
    the neighbouring float, of the other parity, tells an increment lying
    exactly half-way between grid points (whose rounding would alternate).
    Such increments, and the sums that leave the binade, go one at a time. */
inline int addWhileBelow (float& x, float increment, float limit, int maxSteps) noexcept
{
    auto done = 0;

    while (done < maxSteps)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        const auto exponent = bits >> 23; // 0 for zero and subnormals, 256 and up for negatives

        if (exponent > 0 && exponent < 253 && (bits & 0x7fffffu) != 0x7fffffu)
        {
            const auto neighbourBits = bits + 1, topBits = (exponent + 1) << 23;
            float neighbour, top;
            std::memcpy (&neighbour, &neighbourBits, sizeof (neighbour));
            std::memcpy (&top, &topBits, sizeof (top));
            const auto q = (x + increment) - x;

            if (q == (neighbour + increment) - neighbour)
            {
                const auto bound = (double) std::min (top, limit);
                const auto start = (double) x;
                const auto left = maxSteps - done;
                auto j = left;

                if (! (start + (double) left * (double) q < bound))
                {
                    j = std::clamp ((int) ((bound - start) / (double) q), 0, left);
                    while (j > 0 && start + (double) j * (double) q >= bound)
                        --j;
                    while (j < left && start + (double) (j + 1) * (double) q < bound)
                        ++j;
                }

                x = (float) (start + (double) j * (double) q);
                done += j;

                if (done >= maxSteps)
                    break;
            }
        }

        const auto next = x + increment;
        if (! (next < limit))
            break;

        x = next;
        ++done;
    }

    return done;
}

/** Moves a phase on by n samples of phase += increment, less 1 whenever it
    reaches 1, bit for bit as that loop would, in closed form between wraps. */
inline void advanceWrappingPhase (float& phase, float increment, int n) noexcept
{
    while (n > 0)
    {
        n -= addWhileBelow (phase, increment, 1.0f, n);

        if (n > 0)
        {
            phase += increment;
            if (phase >= 1.0f)
                phase -= 1.0f;
            --n;
        }
    }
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

/** Advances a xorshift32 state and returns it. U is std::uint32_t or a SIMD
    batch of them, one generator per lane. */
template <typename U>
inline U xorshift32 (U& state) noexcept
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

/** The xorshift32 state n steps after state, in a few hundred operations
    whatever n: the generator is linear over GF(2), so n steps are one 32 x 32
    bit matrix, the product of the table's powers of two for the bits of n. */
struct Xorshift32Jump
{
    std::uint32_t columns[32][32] {}; // columns[j][i]: 2^j steps from the state with only bit i set

    constexpr Xorshift32Jump()
    {
        for (int i = 0; i < 32; ++i)
        {
            auto x = 1u << i;
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            columns[0][i] = x;
        }

        for (int j = 1; j < 32; ++j)
            for (int i = 0; i < 32; ++i)
                columns[j][i] = apply (columns[j - 1], columns[j - 1][i]);
    }

    static constexpr std::uint32_t apply (const std::uint32_t (&matrix)[32], std::uint32_t x) noexcept
    {
        std::uint32_t y = 0;
        for (int i = 0; i < 32; ++i)
            y ^= matrix[i] & (0u - ((x >> i) & 1u));
        return y;
    }

    constexpr std::uint32_t operator() (std::uint32_t state, std::uint32_t n) const noexcept
    {
        for (int j = 0; n != 0; ++j, n >>= 1)
            if ((n & 1u) != 0)
                state = apply (columns[j], state);
        return state;
    }
};

inline constexpr Xorshift32Jump xorshift32Jump {};

/** Advances a xorshift32 state; the result is uniform in [-1, 1). F is float
    or a SIMD batch, one generator per lane. */
template <typename F = float>
inline F nextBipolar (typename LaneOps<F>::Bits& state) noexcept
{
    return LaneOps<F>::signedToFloat (xorshift32 (state)) * F (4.656612873077393e-10f);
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
