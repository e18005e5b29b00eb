#include "patch/RandomPatch.h"

#include <gtest/gtest.h>

TEST (RandomPatch, DrawsMusicalRangesAndKeepsThePerformanceControls)
{
    juce::Random random (1234);
    std::array<int, 33> zeros {};
    std::array<float, 33> lowest, highest;
    lowest.fill (1e9f);
    highest.fill (-1e9f);
    const auto presses = 4000;

    for (int press = 0; press < presses; ++press)
    {
        std::array<float, 33> panel;
        panel.fill (-5.0f); // a marker that only the kept values still carry
        kv::drawRandomPanel (panel, random);

        for (const auto kept : { 22, 23, 25, 26, 27, 28, 29, 30, 31, 32 })
            ASSERT_EQ (panel[(size_t) kept], -5.0f) << "index " << kept << " is not drawn";

        for (size_t i = 0; i < 33; ++i)
        {
            lowest[i] = std::min (lowest[i], panel[i]);
            highest[i] = std::max (highest[i], panel[i]);
            zeros[i] += panel[i] == 0.0f ? 1 : 0;
        }
    }

    const struct
    {
        int index;
        float low, high;
    } ranges[] = {
        { 0, 0.2f, 0.85f },   { 1, 0, 3 },        { 3, 0, 2 },         { 4, 0, 0.8f },
        { 5, 0, 2 },          { 7, 0.3f, 1.0f },  { 9, 0, 2 },         { 11, 0.2f, 0.75f },
        { 12, 0, 0.85f },     { 13, 0.1f, 0.8f }, { 15, 0.3f, 1.0f },  { 17, 0, 2 },
        { 19, 0.15f, 0.75f }, { 20, 0, 0.9f },    { 21, 0.05f, 0.6f }, { 24, 0.0f, 0.5f },
    };
    for (const auto& r : ranges)
    {
        EXPECT_GE (lowest[(size_t) r.index], r.low) << r.index;
        EXPECT_LE (highest[(size_t) r.index], r.high) << r.index;
        EXPECT_GT (highest[(size_t) r.index] - lowest[(size_t) r.index], 0.8f * (r.high - r.low)) << r.index;
    }
    EXPECT_EQ (highest[3], 2.0f) << "2' is never drawn";
    EXPECT_EQ (highest[1], 3.0f) << "every wave";

    // How often a conditional value is zero: 1/2 for the faders, 3/4 for vco_mod, and so on.
    const struct
    {
        int index;
        double zeroShare;
    } shares[] = {
        { 6, 0.5 }, { 8, 0.5 }, { 2, 0.75 }, { 10, 0.8 }, { 14, 0.7 }, { 16, 0.8 }, { 18, 0.7 }, { 24, 0.7 }
    };
    for (const auto& s : shares)
        EXPECT_NEAR ((double) zeros[(size_t) s.index] / presses, s.zeroShare, 0.03) << "index " << s.index;
}
