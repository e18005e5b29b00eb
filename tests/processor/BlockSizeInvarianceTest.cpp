// How the host cuts its blocks must not change what the arpeggiator and the
// sequencer play: the same MIDI and transport rendered with blocks of 1 to
// 8192 samples give the same audio and the same MIDI output, sample for sample.

#include "support/Measure.h"
#include "support/TestProcessor.h"

#include <gtest/gtest.h>

namespace {
struct Scenario
{
    const char* name;
    bool sequencer;         // else the arpeggiator
    bool hostClock;         // else the Modulator
    bool hostPlays;         // a host transport playing from beat 3.3
    bool onSamples = false; // 120 BPM, 1/16, swing 0.5: steps, swing and gate points fall on samples
};

struct Rendered
{
    std::vector<float> left, right;
    std::vector<SentNote> notes;
};

Rendered renderScenario (const Scenario& s, int block)
{
    TestProcessor p (48000.0, block);
    HostPlayHead head;
    head.startBeat = 3.3;
    head.bpm = s.onSamples ? 120.0 : 133.0;
    head.playing = s.hostPlays;
    p.setPlayHead (&head);

    p.set ("quality", 0.0f);
    p.set ("voices", 2.0f);
    p.set ("clock_src", s.hostClock ? 1.0f : 0.0f);
    p.set ("clock_div", s.onSamples ? 3.0f : 4.0f); // 1/16 or 1/16 T
    p.set ("swing", s.onSamples ? 0.5f : 0.3f);
    p.set ("gate_len", 0.4f);
    p.set ("lfo_rate", 0.8f);
    p.set ("lfo_wave", 2.0f); // Random: steps with the clock, modulates the cutoff
    p.set ("vcf_mod", 0.3f);
    p.set ("portamento", 0.3f);

    if (s.sequencer)
    {
        p.editSequence ([] (kv::Sequence& q) {
            q = kv::Sequence::fromVar (
                juce::Array<juce::var> { "C3 acc", "D3 tie", "E3 slide", "-", "G3 50%", "A3", "C4 tie", "C4 slide" });
        });
        p.set ("seq_play", 1.0f);
    }
    else
    {
        p.set ("arp_mode", 2.0f); // U&D
        p.set ("arp_oct", 3.0f);  // 4 octaves
    }

    p.prepareToPlay (48000.0, block);

    std::vector<TestProcessor::Note> keys;
    if (s.sequencer)
        keys = { { 62, 30000, 31000 }, { 55, 40001 } }; // a transpose, then another
    else
        keys = { { 48, 777, 50000 }, { 55, 5000, 20000 }, { 52, 9999, 60000 }, { 60, 33333 } };

    Rendered r;
    std::tie (r.left, r.right) = p.render (72000, keys, block);
    r.notes = sentNotes (p.lastMidiOut);
    return r;
}
} // namespace

TEST (BlockSizeInvariance, ArpeggiatorAndSequencerOnEachClock)
{
    const std::vector<Scenario> scenarios = {
        { "arpeggiator, Modulator", false, false, false },
        { "arpeggiator, Host Tempo, no host", false, true, false },
        { "arpeggiator, Host Tempo, host playing", false, true, true },
        { "sequencer, Modulator", true, false, false },
        { "sequencer, Host Tempo, no host", true, true, false },
        { "sequencer, Host Tempo, host playing", true, true, true },
        { "sequencer, Host Tempo, host playing, points on samples", true, true, true, true },
        { "arpeggiator, Host Tempo, no host, points on samples", false, true, false, true },
    };

    for (const auto& s : scenarios)
    {
        const auto reference = renderScenario (s, 512);
        ASSERT_GT (reference.notes.size(), 10u) << s.name << ": it plays";

        for (const auto block : { 1, 17, 64, 8192 })
        {
            const auto r = renderScenario (s, block);
            EXPECT_EQ (r.notes, reference.notes) << s.name << ", blocks of " << block;
            EXPECT_TRUE (r.left == reference.left && r.right == reference.right)
                << s.name << ", blocks of " << block << ": the audio differs";
        }
    }
}

TEST (BlockSizeInvariance, ANoteAfterTheTailsDiedAway)
{
    // The decimators and the effects skip their work while silence passes
    // through them; where the blocks are cut must not change when they wake.
    const auto renderWithBlocks = [] (int block) {
        TestProcessor p (48000.0, block);
        p.set ("chorus", 1.0f);
        p.set ("dly_on", 1.0f);
        p.set ("dly_fb", 0.3f);
        p.prepareToPlay (48000.0, block);
        return p.render (48000 * 8, { { 60, 100, 4800 }, { 67, 48000 * 6 + 333, 48000 * 7 } }, block);
    };

    const auto reference = renderWithBlocks (512);
    ASSERT_GT (measure::peak (reference.first, 48000 * 6), 0.01) << "the second note sounds";

    for (const auto block : { 1, 17, 8192 })
    {
        const auto r = renderWithBlocks (block);
        EXPECT_TRUE (r.first == reference.first && r.second == reference.second) << "blocks of " << block;
    }
}

TEST (BlockSizeInvariance, SparseStepsWithSilenceBetweenThem)
{
    // Between the steps every voice falls silent and the engine only moves
    // the modulator and the clock on, from one clock event to the next; the
    // steps, the chance steps and the modulator's noise must not depend on
    // where the blocks are cut.
    for (const auto hostClock : { false, true })
    {
        const auto renderWithBlocks = [hostClock] (int block) {
            TestProcessor p (48000.0, block);
            HostPlayHead head;
            head.startBeat = 1.7;
            head.bpm = 141.0;
            head.playing = true;
            p.setPlayHead (&head);
            p.set ("clock_src", hostClock ? 1.0f : 0.0f);
            p.set ("clock_div", 3.0f);
            p.set ("gate_len", 0.2f);
            p.set ("lfo_rate", 0.75f);
            p.set ("lfo_wave", 3.0f); // Noise, on the pitch and the cutoff
            p.set ("vco_mod", 0.2f);
            p.set ("vcf_mod", 0.4f);
            p.set ("env_r", 0.0f);
            p.editSequence ([] (kv::Sequence& q) {
                q = kv::Sequence::fromVar (
                    juce::Array<juce::var> { "C3 60%", "-", "-", "-", "-", "-", "G2", "-", "-", "-", "-", "-", "-" });
            });
            p.set ("seq_play", 1.0f);
            p.prepareToPlay (48000.0, block);
            auto r = p.render (48000 * 6, {}, block);
            return std::make_pair (r, sentNotes (p.lastMidiOut));
        };

        const auto reference = renderWithBlocks (512);
        ASSERT_GT (reference.second.size(), 6u) << "it plays";

        for (const auto block : { 1, 17, 64, 8192 })
        {
            const auto r = renderWithBlocks (block);
            EXPECT_EQ (r.second, reference.second) << "blocks of " << block;
            EXPECT_TRUE (r.first == reference.first)
                << (hostClock ? "host clock" : "modulator") << ", blocks of " << block << ": the audio differs";
        }
    }
}
