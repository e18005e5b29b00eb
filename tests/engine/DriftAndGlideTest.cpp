/*
 * Drives the whole engine and reads pitch state straight from its voices instead of judging the
 * sound. One test samples the drift of four unison voices every 10 ms and checks its size, speed
 * and independence. The other prepares one engine at two sample rates in turn and checks that a
 * glide lasts equally long at both.
 */
#include "support/TestEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace {
/** Pearson correlation of two equally long series. */
double correlation (const std::vector<double>& a, const std::vector<double>& b)
{
    const auto n = (double) a.size();
    const auto meanA = std::accumulate (a.begin(), a.end(), 0.0) / n;
    const auto meanB = std::accumulate (b.begin(), b.end(), 0.0) / n;
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        ab += (a[i] - meanA) * (b[i] - meanB);
        aa += (a[i] - meanA) * (a[i] - meanA);
        bb += (b[i] - meanB) * (b[i] - meanB);
    }
    // A constant series makes this 0/0, a NaN, which fails a less-than check.
    return ab / std::sqrt (aa * bb);
}
} // namespace

TEST (Drift, EachVoiceWandersOnItsOwnAndAnalogZeroStaysInTune)
{
    TestEngine engine;
    engine.settings.analog = 1.0f;
    engine.settings.unison = 4; // four voices on one note
    engine.noteOn (60, 1.0f);

    std::array<std::vector<double>, 4> drift;
    for (int step = 0; step < 2000; ++step) // 20 s in steps of 10 ms
    {
        engine.run (480);
        for (size_t v = 0; v < 4; ++v)
            drift[v].push_back (engine.voices[v].drift);
    }

    for (size_t v = 0; v < 4; ++v)
    {
        const auto [low, high] = std::minmax_element (drift[v].begin(), drift[v].end());
        // Drift is in semitones, and the larger excursion on either side of zero counts: -0.04 and
        // 0.02 give 0.04, or 4 cents.
        EXPECT_LE (std::max (-*low, *high), 0.05) << "voice " << v << " stays within 5 cents";
        EXPECT_GE (*high - *low, 0.03) << "voice " << v << " wanders audibly";

        for (size_t i = 1; i < drift[v].size(); ++i)
            ASSERT_LT (std::abs (drift[v][i] - drift[v][i - 1]), 0.001) << "slowly: voice " << v << " at " << i;
    }

    for (size_t v = 1; v < 4; ++v)
        EXPECT_LT (std::abs (correlation (drift[0], drift[v])), 0.6) << "voices 0 and " << v << " move independently";

    engine.settings.analog = 0.0f;
    engine.run (64);
    for (size_t v = 0; v < 4; ++v)
        EXPECT_EQ (engine.voices[v].drift, 0.0f);
}

TEST (Glide, TakesItsTimeAfterTheRateChanges)
{
    const struct
    {
        double firstRate, secondRate;
    } cases[] = { { 48000.0, 96000.0 }, { 96000.0, 44100.0 } };

    for (const auto& c : cases)
    {
        // Both glides share this engine, so a coefficient left over from the first rate would
        // show: kept from 48 kHz, it would cover two time constants at 96 kHz and reach 58.4.
        TestEngine engine;
        engine.panel[PanelIndex::portamento] = 0.5f; // 0.1545 s
        engine.panel[PanelIndex::portaMode] = 2.0f;  // On
        const auto playGlide = [&engine] (double sampleRate) {
            engine.prepare (sampleRate, 512, 4);
            engine.noteOn (48, 1.0f);
            engine.run ((int) (1.5 * sampleRate)); // settled on 48
            engine.noteOn (60, 1.0f);
            engine.run ((int) std::lround (0.15454546 * sampleRate)); // one time constant
            engine.noteOff (60);
            engine.noteOff (48);
            return engine.voices[0].currentPitch;
        };

        // One time constant covers 1 - 1/e of the octave: 48 + 12 * 0.632 = 55.59.
        const auto expected = 48.0f + 12.0f * (1.0f - std::exp (-1.0f));
        EXPECT_NEAR (playGlide (c.firstRate), expected, 0.1f) << c.firstRate;
        EXPECT_NEAR (playGlide (c.secondRate), expected, 0.1f) << c.firstRate << " then " << c.secondRate;
    }
}
