#include "support/Measure.h"
#include "support/TestProcessor.h"

#include <gtest/gtest.h>

namespace {
/** A host play head reporting a tempo and nothing else. */
struct TempoPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override { return info; }
    PositionInfo info;
};

/** A short saw pluck, centred, so the dry signal is the same on both sides. */
struct Pluck : OpenSaw
{
    Pluck()
    {
        set ("env_d", 0.05f);
        set ("env_s", 0.0f);
        set ("env_r", 0.05f);
        prepareToPlay (48000.0, 512);
    }
};

int firstAbove (const std::vector<float>& signal, float threshold)
{
    for (size_t i = 0; i < signal.size(); ++i)
        if (std::abs (signal[i]) > threshold)
            return (int) i;
    return -1;
}
} // namespace

TEST (Effects, EchoFollowsTheHostTempo)
{
    // 1/8 D: 0.375 s at the 120 BPM assumed without a host tempo, 0.5 s at 90.
    const struct
    {
        double bpm; // 0: no play head
        const char* division;
        float index;
        int samples;
    } cases[] = { { 0.0, "1/8 D", 6.0f, 18000 }, { 90.0, "1/8 D", 6.0f, 24000 }, { 150.0, "1/4", 8.0f, 19200 } };

    for (const auto& c : cases)
    {
        Pluck synth;
        TempoPlayHead head;
        if (c.bpm > 0.0)
        {
            head.info.setBpm (c.bpm);
            synth.setPlayHead (&head);
        }
        synth.set ("dly_on", 1.0f);
        synth.set ("dly_time", c.index);
        synth.set ("dly_mix", 1.0f);
        synth.set ("dly_fb", 0.0f);

        // The delay starts at 0.375 s and glides to the tempo's time: the note waits 1.5 s.
        const auto [left, right] = synth.render (72000 + c.samples + 4000, { { 48, 72000, 73000 } });
        std::vector<float> difference (left.size());
        for (size_t i = 0; i < left.size(); ++i)
            difference[i] = left[i] - right[i];

        // Dry on both sides alike; the first echo on the left only.
        const auto dry = firstAbove (left, 0.001f);
        const auto echo = firstAbove (difference, 0.001f);
        EXPECT_NEAR (echo - dry, c.samples, 3) << c.bpm << " BPM, " << c.division;
        EXPECT_GT (measure::rms (difference, echo, echo + 2000), 0.01);
        synth.setPlayHead (nullptr);
    }
}

TEST (Effects, OutputGainIsExactBelowTheKneeAndTheOutputNeverPassesOne)
{
    OpenSaw quiet;
    const auto [reference, unused] = quiet.render (9600, { { 48, 0, 6000 } });
    ASSERT_LT (measure::peak (reference), 0.8);
    ASSERT_GT (measure::peak (reference), 0.3);

    OpenSaw lower;
    lower.set ("output", -6.0f);
    const auto [left, right] = lower.render (9600, { { 48, 0, 6000 } });
    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_NEAR (left[i], reference[i] * 0.5011872f, 1.0e-6f) << i;

    // Everything loud at once: eight resonant, driven voices through every stage at full mix.
    TestProcessor loud;
    for (const auto& [id, value] : std::initializer_list<std::pair<const char*, float>> { { "voices", 4.0f },
                                                                                          { "volume", 1.0f },
                                                                                          { "drive", 1.0f },
                                                                                          { "vcf_res", 1.0f },
                                                                                          { "mix_pulse", 1.0f },
                                                                                          { "mix_sub", 1.0f },
                                                                                          { "mix_noise", 1.0f },
                                                                                          { "output", 6.0f },
                                                                                          { "chorus", 3.0f },
                                                                                          { "chorus_mix", 1.0f },
                                                                                          { "dly_on", 1.0f },
                                                                                          { "dly_fb", 0.95f },
                                                                                          { "dly_tone", 1.0f },
                                                                                          { "dly_mix", 1.0f },
                                                                                          { "rev_on", 1.0f },
                                                                                          { "rev_size", 1.0f },
                                                                                          { "rev_mix", 1.0f } })
        loud.set (id, value);

    std::vector<TestProcessor::Note> chord;
    for (int n = 0; n < 8; ++n)
        chord.push_back ({ 36 + 5 * n, 0, 60000 });
    const auto [l, r] = loud.render (96000, chord);

    EXPECT_LE (measure::peak (l), 1.0);
    EXPECT_LE (measure::peak (r), 1.0);
    EXPECT_GT (measure::rms (l), 0.5);
}
