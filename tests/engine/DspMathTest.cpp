/*
 * Holds the fast DSP helpers to slower references: the standard library's functions, or plain
 * loops written out in the test. Approximations get an error bound, while the generator's state
 * and the closed-form shortcuts must match exactly. Several inputs sit at edges where rounding,
 * clamping or overflow decides the result.
 */
#include "engine/DspMath.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (DspMath, ApproximationsStayCloseToTheFunctionsTheyReplace)
{
    for (float x = -20.0f; x <= 20.0f; x += 0.01f)
        ASSERT_NEAR (dsp::fastExp2 (x) / std::exp2 (x), 1.0f, 2.0e-6f) << x;

    // The bound is absolute while |tan| is below 1 and relative above: at 1.4, where tan is 5.8,
    // it allows about 0.00116.
    for (float x = -1.4f; x <= 1.4f; x += 0.001f)
        ASSERT_NEAR (dsp::tanPade (x), std::tan (x), 2.0e-4f * std::max (1.0f, std::abs (std::tan (x)))) << x;

    for (float x = -8.0f; x <= 8.0f; x += 0.001f)
        ASSERT_NEAR (dsp::tanhPade (x), std::tanh (x), 1.0e-4f) << x;

    // Exponents below -126 clamp to that of the smallest normal float; at the top the result must
    // stay finite although 2^1000 overflows a float.
    EXPECT_EQ (dsp::fastExp2 (-1000.0f), dsp::fastExp2 (-126.0f));
    EXPECT_TRUE (std::isfinite (dsp::fastExp2 (1000.0f)));
}

TEST (DspMath, SineOfTurnsAndSanitise)
{
    for (float turns = -3.0f; turns <= 3.0f; turns += 0.0001f)
        ASSERT_NEAR (dsp::sinTurns (turns), std::sin (2.0 * M_PI * turns), 4.0e-6) << turns;

    // Tiny, huge and broken values become zero; everything else passes untouched.
    const float zeroed[] = { 0.0f, 1.0e-38f, -9.0e-11f, 1.0e-45f, 2.0e15f, -1.0e30f, INFINITY, -INFINITY, NAN };
    for (const auto x : zeroed)
        EXPECT_EQ (dsp::sanitise (x), 0.0f) << x;

    const float kept[] = { 1.1e-10f, -0.5f, 1.0f, 3.0e14f, -7.0e-9f };
    for (const auto x : kept)
        EXPECT_EQ (dsp::sanitise (x), x) << x;
}

TEST (DspMath, OnePoleCoefficientReachesTheTimeConstant)
{
    // After t*fs samples an exponential approach has covered 1 - 1/e.
    const auto coef = dsp::onePoleCoef (0.01f, 48000.0f);
    float state = 0.0f;
    for (int i = 0; i < 480; ++i)
        state += (1.0f - state) * coef;
    EXPECT_NEAR (state, 1.0f - std::exp (-1.0f), 1.0e-3f);

    EXPECT_NEAR (dsp::onePoleCoef (0.0f, 48000.0f), 1.0f, 1.0e-6f);
}

TEST (DspMath, XorshiftMatchesItsDefinition)
{
    std::uint32_t state = 24301, reference = 24301;

    for (int i = 0; i < 1000; ++i)
    {
        reference ^= reference << 13;
        reference ^= reference >> 17;
        reference ^= reference << 5;
        const auto value = dsp::nextBipolar (state);
        ASSERT_EQ (state, reference);
        // The state read as signed and divided by 2^31 gives the value: 0x40000000 becomes 0.5 and
        // 0x80000000 becomes -1.
        ASSERT_FLOAT_EQ (value, (float) (std::int32_t) reference / 2147483648.0f);
        ASSERT_GE (value, -1.0f);
        ASSERT_LT (value, 1.0f);
    }
}

TEST (DspMath, RepeatedSumsInClosedFormMatchTheSumsOneByOne)
{
    // Increments of the modulator's rates at 44.1 to 192 kHz, one that rounds
    // away entirely, and one lying half-way between grid points.
    const float increments[] = { 0.1f / 48000.0f, 2.3f / 44100.0f, 30.0f / 192000.0f, 0.37f, 1.0e-9f, 0x1.0p-25f };
    // Floats from 0.5 up lie 2^-24 apart, so adding 2^-25 is a tie that rounds to even: 0.5 stays
    // put, while the next float above it moves up once and then sticks.
    const float starts[] = { 0.0f, 1.0e-7f, 0.25f, 0.4999999f, 0.5f, 0x1.000002p-1f };
    const float limits[] = { 1.0f, 0.5f, 0.05f };

    for (const auto increment : increments)
        for (const auto start : starts)
            for (const auto limit : limits)
            {
                if (! (start < limit))
                    continue;

                for (const auto maxSteps : { 1, 33, 480000 })
                {
                    auto x = start;
                    const auto made = dsp::addWhileBelow (x, increment, limit, maxSteps);

                    auto y = start;
                    auto expected = 0;
                    // Each addition rounds, so a plain division could miscount. With 0.37 from 0
                    // below 1 there are two steps, to 0.74, as a third would give 1.11.
                    while (expected < maxSteps && y + increment < limit)
                    {
                        y += increment;
                        ++expected;
                    }

                    ASSERT_EQ (made, expected) << increment << " from " << start << " below " << limit;
                    ASSERT_EQ (x, y) << increment << " from " << start << " below " << limit;
                }
            }
}

TEST (DspMath, XorshiftJumpEqualsTheStepsOneByOne)
{
    for (const auto seed : { 1u, 24301u, 0x9E3779B9u, 0xffffffffu })
    {
        auto state = seed;
        for (std::uint32_t n = 0; n <= 70000; ++n)
        {
            // The state has taken n steps here, as it advances only after the check; n = 0 must
            // return the seed itself.
            if (n % 997 == 0 || n < 70)
            {
                ASSERT_EQ (dsp::xorshift32Jump (seed, n), state) << seed << " after " << n;
            }
            dsp::xorshift32 (state);
        }
    }
}

TEST (DspMath, SineOfNonNegativeTurnsIsTheSameSine)
{
    // Equality, not nearness: swapping one function for the other at these inputs must not change
    // a sample.
    for (float turns = 0.0f; turns < 8.0f; turns += 0.000123f)
        ASSERT_EQ (dsp::sinTurnsNonNegative (turns), dsp::sinTurns (turns)) << turns;
}
