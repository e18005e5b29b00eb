#include "engine/DspMath.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (DspMath, ApproximationsStayCloseToTheFunctionsTheyReplace)
{
    for (float x = -20.0f; x <= 20.0f; x += 0.01f)
        ASSERT_NEAR (dsp::fastExp2 (x) / std::exp2 (x), 1.0f, 2.0e-6f) << x;

    for (float x = -1.4f; x <= 1.4f; x += 0.001f)
        ASSERT_NEAR (dsp::tanPade (x), std::tan (x), 2.0e-4f * std::max (1.0f, std::abs (std::tan (x)))) << x;

    for (float x = -8.0f; x <= 8.0f; x += 0.001f)
        ASSERT_NEAR (dsp::tanhPade (x), std::tanh (x), 1.0e-4f) << x;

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
        ASSERT_FLOAT_EQ (value, (float) (std::int32_t) reference / 2147483648.0f);
        ASSERT_GE (value, -1.0f);
        ASSERT_LT (value, 1.0f);
    }
}
