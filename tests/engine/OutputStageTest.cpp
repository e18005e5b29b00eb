#include "engine/OutputStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST (OutputStage, LinearBelowTheKneeAndNeverBeyondOne)
{
    for (float x = -0.8f; x < 0.8f; x += 0.001f)
        ASSERT_EQ (outputStage::softClip (x), x) << x;

    const auto inf = std::numeric_limits<float>::infinity();
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const float inputs[] = { 0.8f, 0.81f, 1.0f, 1.5f, 4.0f, 1.0e6f, 3.0e38f, inf, nan, -0.81f, -1.0e9f, -inf, -nan };

    for (const auto x : inputs)
    {
        const auto y = outputStage::softClip (x);
        EXPECT_TRUE (std::isfinite (y)) << x;
        EXPECT_LE (std::abs (y), 1.0f) << x;

        if (! std::isnan (x))
        {
            EXPECT_EQ (std::signbit (y), std::signbit (x)) << x;
        }
    }

    EXPECT_EQ (outputStage::softClip (nan), 0.0f);
    EXPECT_NEAR (outputStage::softClip (1.0f), 0.8f + 0.2f * std::tanh (1.0f), 1.0e-4f);
    EXPECT_NEAR (outputStage::softClip (-1.0e9f), -1.0f, 1.0e-6f);
}

TEST (OutputStage, CurveIsContinuousAndRisingThroughTheKnee)
{
    // No step at 0.8, slope 1 on both sides of it, and never falling.
    auto previous = outputStage::softClip (-20.0f);
    for (float x = -20.0f; x <= 20.0f; x += 0.0005f)
    {
        const auto y = outputStage::softClip (x);
        ASSERT_GE (y, previous) << x;
        ASSERT_LE (y - previous, 0.0005f * 1.001f + 1.0e-6f) << x;
        previous = y;
    }

    const auto slopeAbove = (outputStage::softClip (0.8001f) - outputStage::softClip (0.8f)) / 0.0001f;
    EXPECT_NEAR (slopeAbove, 1.0f, 0.01f);
}

TEST (OutputStage, GainInDecibelsIsExactBelowTheKnee)
{
    for (const auto decibels : { -24.0f, -6.0f, 0.0f, 3.0f, 6.0f })
    {
        const auto gain = std::pow (10.0f, decibels / 20.0f);
        float left[] = { 0.1f, -0.3f, 0.0f }, right[] = { 0.2f, 0.25f, -0.001f };
        outputStage::process (left, right, 3, gain);

        EXPECT_NEAR (20.0f * std::log10 (left[0] / 0.1f), decibels, 1.0e-4f);
        EXPECT_NEAR (20.0f * std::log10 (-left[1] / 0.3f), decibels, 1.0e-4f);
        EXPECT_EQ (left[2], 0.0f);
        EXPECT_NEAR (20.0f * std::log10 (right[0] / 0.2f), decibels, 1.0e-4f);
        EXPECT_NEAR (20.0f * std::log10 (-right[2] / 0.001f), decibels, 1.0e-4f);
    }

    // Zero gain silences even a broken input.
    float left[] = { std::numeric_limits<float>::infinity() }, right[] = { 0.5f };
    outputStage::process (left, right, 1, 0.0f);
    EXPECT_EQ (left[0], 0.0f);
    EXPECT_EQ (right[0], 0.0f);
}
