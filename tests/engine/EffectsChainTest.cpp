#include "engine/SynthEngine.h"
#include "support/Measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace {
/** The engine's effects chain and output stage, driven directly in blocks of 64. */
struct Chain : SynthEngine
{
    explicit Chain (double rate = 48000.0) { prepare (rate, 512, 4); }

    void run (std::vector<float>& left, std::vector<float>& right)
    {
        for (size_t s = 0; s < left.size(); s += 64)
            applyEffects (left.data() + s, right.data() + s, (int) std::min<size_t> (64, left.size() - s));
    }

    /** Every line the effects keep. */
    std::vector<const std::vector<float>*> lines() const
    {
        return { &chorus.buffer.buffer, &delay.lineA.buffer, &delay.lineB.buffer, &reverb.memory };
    }

    /** Counts the samples held in the lines that are subnormal, not finite, or not zero. */
    struct Census
    {
        size_t subnormal = 0, notFinite = 0, nonZero = 0;
        float largest = 0.0f;
    };

    Census census() const
    {
        Census c;
        for (const auto* line : lines())
            for (const auto x : *line)
            {
                c.subnormal += std::fpclassify (x) == FP_SUBNORMAL;
                c.notFinite += ! std::isfinite (x);
                c.nonZero += x != 0.0f;
                c.largest = std::max (c.largest, std::abs (x));
            }
        return c;
    }
};

void switchAllOn (EffectsSettings& fx)
{
    fx.chorusMode = 3;
    fx.delayOn = true;
    fx.reverbOn = true;
}

bool isSubnormal (float x) { return std::fpclassify (x) == FP_SUBNORMAL; }
} // namespace

TEST (EffectsChain, LoudNoiseAtFullFeedbackStaysBoundedAndTheTailsEndInTrueSilence)
{
    Chain chain;
    switchAllOn (chain.effects);
    chain.effects.chorusMix = 1.0f;
    chain.effects.delayFeedback = 0.95f;
    chain.effects.delayTone = 1.0f;
    chain.effects.delayMix = 1.0f;
    chain.effects.reverbSize = 1.0f;
    chain.effects.reverbDamping = 0.0f;
    chain.effects.reverbMix = 1.0f;
    chain.settings.outputGain = 0.001f; // keeps the clipper out of the way, so the level is seen

    std::uint32_t seed = 7;
    std::vector<float> left (48000), right (48000);
    float loudest = 0.0f;

    for (int second = 0; second < 60; ++second)
    {
        for (size_t i = 0; i < left.size(); ++i)
        {
            left[i] = dsp::nextBipolar (seed);
            right[i] = dsp::nextBipolar (seed);
        }
        chain.run (left, right);

        for (size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (left[i]) && std::isfinite (right[i])) << second;
            loudest = std::max ({ loudest, std::abs (left[i]), std::abs (right[i]) });
        }
    }

    const auto held = chain.census();
    std::cout << "60 s of full-scale noise: output before the gain peaks at " << loudest / 0.001f
              << ", lines hold at most " << held.largest << "\n";
    EXPECT_LT (loudest / 0.001f, 100.0f);
    EXPECT_EQ (held.notFinite, 0u);
    for (const auto* line : { &chain.delay.lineA.buffer, &chain.delay.lineB.buffer })
        EXPECT_LE (measure::peak (*line), 1.25); // the saturator's ceiling
    EXPECT_LT (held.largest, 100.0f);

    // Silence in: the tails fade, never through subnormal numbers, to exact zeros.
    int silentFor = 0, seconds = 0;
    size_t subnormalOut = 0;
    for (; seconds < 600 && silentFor < 10; ++seconds)
    {
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        chain.run (left, right);

        auto silent = true;
        for (size_t i = 0; i < left.size(); ++i)
        {
            subnormalOut += (size_t) (isSubnormal (left[i]) || isSubnormal (right[i]));
            silent = silent && left[i] == 0.0f && right[i] == 0.0f;
        }
        silentFor = silent ? silentFor + 1 : 0;

        if (seconds % 20 == 0)
        {
            ASSERT_EQ (chain.census().subnormal, 0u) << seconds << " s into the tail";
        }
    }

    std::cout << "the tails reach exact silence " << seconds - silentFor << " s after the noise stops\n";
    EXPECT_EQ (silentFor, 10);
    EXPECT_EQ (subnormalOut, 0u);

    const auto after = chain.census();
    EXPECT_EQ (after.nonZero, 0u);
    EXPECT_EQ (after.subnormal, 0u);
}

TEST (EffectsChain, AStageSwitchedOffIsSkippedAndResumesWithWhatItHeld)
{
    // A stage interrupted by 2 s off (while noise plays dry) continues exactly
    // as if the time off had not happened: same tail, same modulation phase.
    const struct
    {
        const char* name;
        std::function<void (EffectsSettings&, bool)> enable;
    } stages[] = {
        { "chorus", [] (EffectsSettings& fx, bool on) { fx.chorusMode = on ? 2 : 0; } },
        { "delay", [] (EffectsSettings& fx, bool on) { fx.delayOn = on; } },
        { "reverb", [] (EffectsSettings& fx, bool on) { fx.reverbOn = on; } },
    };

    const int before = 6400, after = 24000;

    for (const auto& stage : stages)
    {
        const auto burst = measure::sine (440.0, 48000.0, before, 0.3);
        const auto next = measure::sine (660.0, 48000.0, after, 0.2);

        Chain reference;
        stage.enable (reference.effects, true);
        auto left = burst;
        left.insert (left.end(), next.begin(), next.end());
        auto right = left;
        reference.run (left, right);

        Chain interrupted;
        stage.enable (interrupted.effects, true);
        auto l1 = burst, r1 = burst;
        interrupted.run (l1, r1);

        stage.enable (interrupted.effects, false);
        std::uint32_t seed = 3;
        std::vector<float> noise (96000), l2 (96000), r2 (96000);
        for (size_t i = 0; i < noise.size(); ++i)
            l2[i] = r2[i] = noise[i] = 0.5f * dsp::nextBipolar (seed);
        interrupted.run (l2, r2);
        EXPECT_EQ (l2, noise) << stage.name; // off means untouched

        stage.enable (interrupted.effects, true);
        auto l3 = next, r3 = next;
        interrupted.run (l3, r3);

        EXPECT_EQ (l3, std::vector<float> (left.begin() + before, left.end())) << stage.name;
        EXPECT_EQ (r3, std::vector<float> (right.begin() + before, right.end())) << stage.name;
    }
}

TEST (EffectsChain, WetMixAddsToAnUnchangedDry)
{
    // Output minus input scales with the mix: the dry part stays at unity.
    const struct
    {
        const char* name;
        std::function<void (EffectsSettings&, float)> setMix;
    } stages[] = {
        { "delay",
          [] (EffectsSettings& fx, float mix) {
              fx.delayOn = true;
              fx.delayMix = mix;
              fx.delayBeats = 0.125;
          } },
        { "reverb",
          [] (EffectsSettings& fx, float mix) {
              fx.reverbOn = true;
              fx.reverbMix = mix;
          } },
    };

    const auto input = measure::sine (330.0, 48000.0, 24000, 0.2);

    for (const auto& stage : stages)
    {
        std::vector<std::vector<float>> wet;
        for (const auto mix : { 1.0f, 0.5f, 0.1f, 0.0f })
        {
            Chain chain;
            stage.setMix (chain.effects, mix);
            auto left = input, right = input;
            chain.run (left, right);
            for (size_t i = 0; i < left.size(); ++i)
                left[i] -= input[i];
            wet.push_back (left);
        }

        EXPECT_GT (measure::rms (wet[0]), 0.01) << stage.name;
        for (size_t i = 0; i < input.size(); ++i)
        {
            ASSERT_NEAR (wet[1][i], 0.5f * wet[0][i], 1.0e-6f) << stage.name << " " << i;
            ASSERT_NEAR (wet[2][i], 0.1f * wet[0][i], 1.0e-6f) << stage.name << " " << i;
            ASSERT_EQ (wet[3][i], 0.0f) << stage.name << " " << i;
        }
    }
}

TEST (EffectsChain, RecoversFromABrokenInput)
{
    // A block of NaN and infinities (a broken patch) never reaches the output,
    // and a few seconds later the stages work as before.
    Chain chain;
    switchAllOn (chain.effects);
    chain.effects.delayFeedback = 0.9f;

    const auto inf = std::numeric_limits<float>::infinity();
    auto left = measure::sine (200.0, 48000.0, 256, 0.5), right = left;
    left[5] = std::numeric_limits<float>::quiet_NaN();
    left[20] = -inf;
    right[40] = inf;
    right[70] = 1.0e38f;
    left[100] = right[100] = -3.0e38f;
    chain.run (left, right);

    for (size_t i = 0; i < left.size(); ++i)
    {
        EXPECT_TRUE (std::isfinite (left[i]) && std::abs (left[i]) <= 1.0f) << i;
        EXPECT_TRUE (std::isfinite (right[i]) && std::abs (right[i]) <= 1.0f) << i;
    }

    std::vector<float> l (48000 * 20, 0.0f), r (l.size(), 0.0f);
    chain.run (l, r);
    EXPECT_EQ (chain.census().notFinite, 0u);

    chain.effects.chorusMode = 0;
    chain.effects.reverbOn = false;
    std::vector<float> echo (20000, 0.0f), other (20000, 0.0f);
    echo[0] = 0.5f;
    chain.run (echo, other);
    EXPECT_GT (measure::peak (echo, 18000, 18100), 0.01);
    EXPECT_LT (measure::peak (echo, 18100, 20000), 0.1);
    EXPECT_LT (measure::rms (echo, 1, 17990), 0.001);
}

TEST (EffectsChain, PrepareKeepsTheTailsAtTheSameRateAndClearsThemAtANewOne)
{
    // An oversampling change prepares the engine at the same host rate: the
    // echo still arrives. A new host rate would replay stale lines at the wrong
    // pitch, so it starts from silence.
    for (const auto newRate : { 48000.0, 96000.0 })
    {
        Chain chain;
        chain.effects.delayOn = true;
        chain.effects.delayMix = 1.0f;
        chain.effects.reverbOn = true;
        chain.effects.chorusMode = 1;
        std::vector<float> left (1000, 0.0f), right (1000, 0.0f);
        left[0] = 0.5f;
        chain.run (left, right);

        chain.prepare (newRate, 512, 8);
        std::vector<float> l (40000, 0.0f), r (40000, 0.0f);
        chain.run (l, r);

        if (newRate == 48000.0)
        {
            EXPECT_GT (measure::rms (l, 0, 16000), 1.0e-4);              // the reverb's tail
            EXPECT_GT (measure::peak (l, 17000 - 64, 17000 + 64), 0.02); // the echo, 18000 after the impulse
        }
        else
        {
            EXPECT_EQ (measure::peak (l), 0.0);
            EXPECT_EQ (measure::peak (r), 0.0);
        }
    }
}
