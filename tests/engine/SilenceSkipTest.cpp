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

TEST (SilenceSkip, TheModulatorAndTheClockRunOnUnchangedThroughSilence)
{
    // Through silence the modulator's phase moves on in closed form and its
    // noise is replayed only before it is heard again; the clock's events
    // still fall on their samples. A note or a sequencer step after long
    // silences must sound exactly as on the full path.
    const struct
    {
        const char* name;
        float lfoWave, lfoRate;
        bool hostClock, sequencer;
    } cases[] = {
        { "noise wave, free-running modulator", 3.0f, 0.55f, false, false },
        { "random wave, slowest modulator", 2.0f, 0.0f, false, false },
        { "noise wave, fastest modulator", 3.0f, 1.0f, false, false },
        { "random wave on the host clock", 2.0f, 0.8f, true, false },
        { "sparse sequence with chance steps on the modulator", 3.0f, 0.7f, false, true },
        { "sparse sequence with chance steps on the host clock", 2.0f, 0.3f, true, true },
    };

    for (const auto& c : cases)
    {
        std::vector<float> left[2], right[2];
        std::vector<int> events[2];
        TestEngine skipping, full;
        TestEngine* engines[] = { &skipping, &full };
        full.skipSilence = false;

        for (int e = 0; e < 2; ++e)
        {
            auto& engine = *engines[e];
            engine.panel[PanelIndex::lfoWave] = c.lfoWave;
            engine.panel[PanelIndex::lfoRate] = c.lfoRate;
            engine.panel[PanelIndex::vcoMod] = 0.3f;
            engine.panel[PanelIndex::vcfMod] = 0.5f;
            engine.panel[PanelIndex::envR] = 0.0f;
            engine.settings.hostClock = c.hostClock;
            engine.settings.clockStep = 0.25;
            engine.settings.swing = 0.4f;
            engine.settings.gateLength = 0.3f;
            engine.tempo = 97.0;

            const auto render = [&] (int n) {
                const auto start = left[e].size();
                left[e].resize (start + (size_t) n);
                right[e].resize (start + (size_t) n);
                for (int s = 0; s < n; s += 64)
                {
                    const auto length = std::min (64, n - s);
                    engine.samplePosition = 0;
                    engine.render (left[e].data() + start + (size_t) s, right[e].data() + start + (size_t) s, length);
                    engine.beatPosition += length * engine.tempo / 60.0 / 48000.0;
                    for (const auto& event : engine.midiOut)
                        events[e].push_back ((int) (start + (size_t) s) + event.sampleOffset);
                    engine.midiOut.clear();
                }
            };

            if (c.sequencer)
            {
                engine.sequence = kv::Sequence::fromVar (
                    juce::Array<juce::var> { "C3 50%", "-", "-", "-", "-", "G2", "-", "-", "-", "-", "-" });
                engine.panel[PanelIndex::seqPlay] = 1.0f;
                render (48000 * 12);
            }
            else
            {
                engine.noteOn (60, 1.0f);
                render (9600);
                engine.noteOff (60);
                render (48000 * 12 + 17);
                engine.noteOn (67, 0.8f);
                render (48000);
            }
        }

        EXPECT_TRUE (left[0] == left[1] && right[0] == right[1]) << c.name << ": the skip changed the sound";
        EXPECT_EQ (events[0], events[1]) << c.name << ": the skip moved a note";
        EXPECT_GT (measure::rms (left[0], (int) left[0].size() - 48000), 0.001) << c.name << ": notes sound";
        EXPECT_EQ (skipping.lfo.phase, full.lfo.phase) << c.name;
        EXPECT_EQ (skipping.lfo.random, full.lfo.random) << c.name;
    }
}

TEST (SilenceSkip, SilenceLeftUnwrittenIsTheOnlyDifference)
{
    // A caller that clears its own output may have silent calls leave its
    // buffers as they were. A call that starts in silence and then sounds,
    // or whose effects still ring, must still write every sample: those are
    // rendered into buffers holding stale samples and compared with the same
    // engine writing everything. Sequencer notes start and end inside calls.
    const struct
    {
        const char* name;
        int chorusMode;
        bool delayOn, reverbOn;
        int callLength;
        bool fallsSilent; // between the notes (the reverb rings on)
    } cases[] = {
        { "dry, calls of 512", 0, false, false, 512, true },
        { "dry, calls of 100", 0, false, false, 100, true },
        { "chorus and delay, calls of 4096", 2, true, false, 4096, true },
        { "delay and reverb ringing through, calls of 512", 0, true, true, 512, false },
    };

    for (const auto& c : cases)
    {
        TestEngine writing, leaving;
        for (auto* engine : { &writing, &leaving })
        {
            engine->effects.chorusMode = c.chorusMode;
            engine->effects.delayOn = c.delayOn;
            engine->effects.reverbOn = c.reverbOn;
            engine->effects.delayFeedback = 0.3f;
            engine->panel[PanelIndex::envR] = 0.0f;
            engine->panel[PanelIndex::lfoRate] = 0.7f;
            engine->settings.gateLength = 0.3f;
            engine->sequence = kv::Sequence::fromVar (
                juce::Array<juce::var> { "C3", "-", "-", "-", "-", "-", "G2 50%", "-", "-", "-", "-", "-", "-" });
            engine->panel[PanelIndex::seqPlay] = 1.0f;
        }

        std::vector<float> expected[2], got[2];
        for (auto& b : expected)
            b.resize ((size_t) c.callLength);
        auto silentCalls = 0, callsStartingSilent = 0, differing = 0;

        for (int call = 0; call < 48000 * 8 / c.callLength; ++call)
        {
            for (auto& b : got)
                b.assign ((size_t) c.callLength, 0.25f); // stale
            writing.samplePosition = leaving.samplePosition = 0;
            writing.render (expected[0].data(), expected[1].data(), c.callLength);
            leaving.render (got[0].data(), got[1].data(), c.callLength, true);
            writing.midiOut.clear();
            leaving.midiOut.clear();

            EXPECT_EQ (leaving.renderedSilence(), writing.renderedSilence()) << c.name << ", call " << call;
            if (leaving.renderedSilence())
            {
                ++silentCalls;
                for (auto& b : got)
                    std::fill (b.begin(), b.end(), 0.0f); // the caller's own clearing
            }
            else if (expected[0][0] == 0.0f && expected[1][0] == 0.0f)
                ++callsStartingSilent;

            if (got[0] != expected[0] || got[1] != expected[1])
                ++differing;
        }

        EXPECT_EQ (differing, 0) << c.name;
        if (c.fallsSilent)
        {
            EXPECT_GT (silentCalls, 0) << c.name << ": some calls are silent";
            EXPECT_GT (callsStartingSilent, 0) << c.name << ": some calls start silent and sound later";
        }
    }
}
