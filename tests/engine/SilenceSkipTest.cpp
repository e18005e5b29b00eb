// When nothing sounds the engine skips the voice loop's decimation and every
// effect whose lines have died away. The skip must be invisible: the samples
// after it are those the full path would have rendered.

#include "support/Measure.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>

namespace {
/** Renders n samples in blocks of 64 into left and right. */
void renderInto (SynthEngine& engine, std::vector<float>& left, std::vector<float>& right, int n)
{
    const auto start = left.size();
    left.resize (start + (size_t) n);
    right.resize (start + (size_t) n);
    for (int s = 0; s < n; s += 64)
    {
        engine.samplePosition = 0;
        engine.render (left.data() + start + (size_t) s, right.data() + start + (size_t) s, std::min (64, n - s));
        engine.midiOut.clear();
    }
}

const struct
{
    const char* name;
    int chorusMode;
    bool delayOn, reverbOn;
    int factor;
} setups[] = {
    { "dry at 4x", 0, false, false, 4 },
    { "dry at 2x", 0, false, false, 2 },
    { "chorus, delay and reverb at 8x", 3, true, true, 8 },
    { "chorus I and reverb at 4x", 1, false, true, 4 },
    { "delay at 1x", 0, true, false, 1 },
};
} // namespace

TEST (SilenceSkip, ANoteAfterALongSilenceSoundsAsWithoutTheSkip)
{
    for (const auto& s : setups)
    {
        std::vector<float> left[2], right[2];
        TestEngine* engines[2];
        TestEngine skipping (s.factor), full (s.factor);
        engines[0] = &skipping;
        engines[1] = &full;
        full.skipSilence = false;

        for (int e = 0; e < 2; ++e)
        {
            auto& engine = *engines[e];
            engine.effects.chorusMode = s.chorusMode;
            engine.effects.delayOn = s.delayOn;
            engine.effects.reverbOn = s.reverbOn;
            engine.effects.delayFeedback = 0.6f;

            engine.noteOn (60, 1.0f);
            renderInto (engine, left[e], right[e], 9600);
            engine.noteOff (60);
            renderInto (engine, left[e], right[e], 48000 * 30); // the tails die away
            if (e == 0)
            {
                EXPECT_TRUE (engine.decimatorsAreDrained() || s.factor == 1) << s.name;
                EXPECT_TRUE (s.chorusMode == 0 || engine.chorus.isQuiet()) << s.name;
                EXPECT_TRUE (! s.delayOn || engine.delay.isQuiet()) << s.name;
                EXPECT_TRUE (! s.reverbOn || engine.reverb.isQuiet()) << s.name;
            }
            engine.noteOn (67, 0.8f);
            renderInto (engine, left[e], right[e], 24000);
        }

        EXPECT_TRUE (left[0] == left[1] && right[0] == right[1]) << s.name << ": the skip changed the sound";
        EXPECT_GT (measure::rms (left[0], (int) left[0].size() - 20000), 0.01) << s.name << ": the last note sounds";
    }
}

TEST (SilenceSkip, EffectsFallQuietAndWakeOnSignal)
{
    TestEngine engine;
    engine.effects.chorusMode = 2;
    engine.effects.delayOn = true;
    engine.effects.reverbOn = true;
    std::vector<float> left, right;

    engine.noteOn (60, 1.0f);
    renderInto (engine, left, right, 4800);
    EXPECT_FALSE (engine.chorus.isQuiet() || engine.delay.isQuiet() || engine.reverb.isQuiet());

    engine.noteOff (60);
    renderInto (engine, left, right, 48000 * 30);
    EXPECT_TRUE (engine.chorus.isQuiet() && engine.delay.isQuiet() && engine.reverb.isQuiet())
        << "the tails have reached zero";
    EXPECT_EQ (measure::peak (left, (int) left.size() - 4800), 0.0);

    engine.noteOn (60, 1.0f);
    renderInto (engine, left, right, 64);
    EXPECT_FALSE (engine.chorus.isQuiet() || engine.delay.isQuiet() || engine.reverb.isQuiet())
        << "the first block of signal wakes every stage";
}
