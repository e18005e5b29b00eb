// Boundary behaviour of the voice that a plausible slip in the formulas would
// break: caps and their order, fader and drive laws, envelope depth and
// accent, LFO rates, releases mid-attack, the voice pool at 8 x 3.

#include "support/Measure.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
constexpr double pi = 3.14159265358979323846;

/** A mono engine with an open filter and full sustain. */
struct OpenEngine : TestEngine
{
    explicit OpenEngine (int factorToUse = 4)
        : TestEngine (factorToUse)
    {
        panel[PanelIndex::vcfFreq] = 1.0f;
        panel[PanelIndex::vcfEnv] = 0.0f;
        panel[PanelIndex::envS] = 1.0f;
    }
};
} // namespace

TEST (VoiceEdges, FrequencyCapComesBeforeTheIncrementCap)
{
    const struct
    {
        double rate;
        int factor;
        float increment;
    } cases[] = {
        { 48000.0, 4, 20000.0f / 192000.0f },
        { 44100.0, 2, 20000.0f / 88200.0f }, // 0.227
        { 16000.0, 2, 0.45f },               // 0.45 of 32 kHz is below 20 kHz
    };

    for (const auto& c : cases)
    {
        OpenEngine engine (c.factor);
        engine.prepare (c.rate, 512, c.factor);
        engine.panel[PanelIndex::vcoRange] = 3.0f;  // 2'
        engine.panel[PanelIndex::transpose] = 2.0f; // H: 36 semitones up in all
        engine.noteOn (110, 1.0f);
        engine.run (1);
        EXPECT_NEAR (engine.lanes.increment[0], c.increment, 1e-5f) << c.rate << " x " << c.factor;
    }
}

TEST (VoiceEdges, PulseWidthZeroIsASquareFromEverySource)
{
    const struct
    {
        int source; // 0 LFO, 1 Man, 2 Env
        float pw, width;
    } cases[] = { { 0, 0.0f, 0.5f }, { 1, 0.0f, 0.5f }, { 2, 0.0f, 0.5f }, { 1, 1.0f, 0.03f } };

    for (const auto& c : cases)
    {
        OpenEngine engine;
        engine.panel[PanelIndex::pwmSrc] = (float) c.source;
        engine.panel[PanelIndex::pw] = c.pw;
        engine.noteOn (60, 1.0f);
        engine.run (2400);
        EXPECT_NEAR (engine.voices[0].previousWidth, c.width, 1e-6f) << "source " << c.source << " pw " << c.pw;
    }
}

TEST (VoiceEdges, FadersAreQuadraticAndDriveZeroKeepsTheCleanLevel)
{
    const auto fundamental = [] (float saw, float drive) {
        OpenEngine engine;
        engine.panel[PanelIndex::mixPulse] = 0.0f;
        engine.panel[PanelIndex::mixSaw] = saw;
        engine.settings.drive = drive;
        engine.noteOn (57, 1.0f); // 220 Hz: a whole number of cycles in 0.1 s
        const auto out = engine.run (24000);
        return measure::tone (out, 220.0, 48000.0, 19200, 4800).amplitude;
    };

    // Half the fader is a quarter of the level.
    EXPECT_NEAR (fundamental (0.25f, 0.0f) / fundamental (0.5f, 0.0f), 0.25, 0.005);

    // Drive 0 scales the mix by 0.55 and the filter's make-up restores it:
    // the saw's fundamental (2/pi) times the fader, the volume and the centre pan.
    const auto volume = 1.8 * 0.75 * 0.75;
    const auto expected = 0.2 * 0.2 * (2.0 / pi) * volume * 0.5 * 1.41;
    EXPECT_NEAR (measure::decibels (fundamental (0.2f, 0.0f) / expected), 0.0, 0.2);
}

TEST (VoiceEdges, EnvelopeDepthAndAccentInOctaves)
{
    const struct
    {
        float vcfEnv;
        bool accent;
        float accentAmount;
        float hertz;
    } cases[] = {
        { 1.0f, false, 0.5f, 10.0f * 1024.0f }, // ten octaves above 10 Hz
        { 0.5f, false, 1.0f, 10.0f * 32.0f },
        { 0.5f, true, 1.0f, 10.0f * 1024.0f }, // full accent doubles the depth
        { 0.5f, true, 0.5f, 10.0f * std::pow (2.0f, 7.5f) },
    };

    for (const auto& c : cases)
    {
        OpenEngine engine;
        engine.panel[PanelIndex::vcfFreq] = 0.0f;
        engine.panel[PanelIndex::vcfKybd] = 0.0f;
        engine.panel[PanelIndex::vcfEnv] = c.vcfEnv;
        engine.settings.accent = c.accentAmount;
        engine.monoNoteOn (60, 1.0f, false, false, c.accent, false);
        engine.run (960); // past the attack, held at full sustain
        ASSERT_FLOAT_EQ (engine.voices[0].envLevel, 1.0f);
        EXPECT_NEAR (engine.lanes.cutoff[0] / c.hertz, 1.0f, 2e-4f) << c.vcfEnv << " accent " << c.accent;
    }
}

TEST (VoiceEdges, LfoRatesAcrossTheKnob)
{
    const struct
    {
        float knob;
        double hertz;
    } cases[] = { { 0.0f, 0.1 }, { 0.55f, 0.1 * std::pow (300.0, 0.55) }, { 1.0f, 30.0 } };

    for (const auto& c : cases)
    {
        TestEngine engine;
        engine.panel[PanelIndex::lfoRate] = c.knob;

        // Rising edges of the LFO's square (its LED), found to 16 samples.
        std::vector<int> rises;
        auto wasLit = engine.lfoLed;
        const auto length = (int) (2.2 * 48000.0 / c.hertz) + 480;
        for (int s = 0; s < length; s += 16)
        {
            engine.run (16);
            if (engine.lfoLed && ! wasLit)
                rises.push_back (s);
            wasLit = engine.lfoLed;
        }

        ASSERT_GE (rises.size(), 2u) << c.knob;
        const auto period = (double) (rises.back() - rises.front()) / (double) (rises.size() - 1) / 48000.0;
        EXPECT_NEAR (1.0 / period / c.hertz, 1.0, 0.01) << "knob " << c.knob;
    }
}

TEST (VoiceEdges, ReleaseDuringTheAttackStartsFromTheCurrentLevel)
{
    OpenEngine engine;
    engine.panel[PanelIndex::envA] = 0.6f; // a slow attack
    engine.panel[PanelIndex::envR] = 0.5f;
    engine.noteOn (60, 1.0f);
    engine.run (4800);
    const auto level = engine.voices[0].envLevel;
    ASSERT_GT (level, 0.05f);
    ASSERT_LT (level, 0.9f);

    engine.noteOff (60);
    engine.run (1);
    EXPECT_EQ (engine.voices[0].envStage, Voice::release);
    EXPECT_NEAR (engine.voices[0].envLevel / level, 1.0f, 0.01f);
}

TEST (VoiceEdges, EightVoicesOfThreeLeaveTheSixteenthUnused)
{
    TestEngine engine;
    engine.settings.voices = 8;
    engine.settings.unison = 3;
    for (int note = 48; note < 60; ++note) // more notes than groups: stealing too
        engine.noteOn (note, 1.0f);
    engine.run (64);

    for (int v = 0; v < 15; ++v)
        EXPECT_TRUE (engine.voices[(size_t) v].active) << v;
    EXPECT_FALSE (engine.voices[15].active);
}
