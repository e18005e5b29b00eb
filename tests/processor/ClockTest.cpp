// Step timing of the clock, read from the notes the sequencer sends: a step's
// note-on is the clock tick, its note-off the gate closing.

#include "support/TestProcessor.h"

#include <gtest/gtest.h>

namespace {
constexpr int stepSamples = 6000; // 1/16 at 120 BPM and 48 kHz

/** A prepared processor playing a four-note sequence on the Host Tempo clock. */
struct Clocked : TestProcessor
{
    HostPlayHead head;

    explicit Clocked (bool hostClock = true)
    {
        setPlayHead (&head);
        set ("analog", 0.0f);
        set ("quality", 0.0f);
        set ("clock_src", hostClock ? 1.0f : 0.0f);
        set ("clock_div", 3.0f); // 1/16
        editSequence ([] (kv::Sequence& s) {
            s = kv::Sequence::fromVar (juce::Array<juce::var> { "C3", "D3", "E3", "F3" });
        });
        set ("seq_play", 1.0f);
        prepareToPlay (48000.0, 512);
    }

    /** Renders without keeping the audio; returns the notes sent, at positions from the start. */
    std::vector<SentNote> run (std::int64_t length, int block = 512)
    {
        juce::MidiBuffer sent;
        for (std::int64_t start = 0; start < length; start += block)
        {
            const auto n = (int) std::min<std::int64_t> (block, length - start);
            juce::MidiBuffer midi;
            process (n, midi);
            sent.addEvents (midi, 0, n, (int) start);
        }
        return sentNotes (sent);
    }
};

std::vector<int> onsets (const std::vector<SentNote>& notes, bool on = true)
{
    std::vector<int> samples;
    for (const auto& n : notes)
        if (n.on == on)
            samples.push_back (n.sample);
    return samples;
}
} // namespace

TEST (Clock, HostTempoTicksOnTheGridWithGateLength)
{
    struct Case
    {
        const char* name;
        float swing;
        std::vector<int> ons, offs;
    };

    const std::vector<Case> cases = {
        { "straight", 0.0f, { 0, 6000, 12000, 18000 }, { 3000, 9000, 15000, 21000 } },
        { "swing 0.5 delays odd steps", 0.5f, { 0, 7500, 12000, 19500 }, { 3000, 9750, 15000, 21750 } },
    };

    for (const auto& c : cases)
    {
        Clocked p;
        p.set ("swing", c.swing);
        p.set ("gate_len", 0.5f);
        const auto notes = p.run (4 * stepSamples);
        EXPECT_EQ (onsets (notes), c.ons) << c.name;
        EXPECT_EQ (onsets (notes, false), c.offs) << c.name;
    }
}

TEST (Clock, NoDriftOverTenMinutes)
{
    // Host playing, and host stopped (the free-running counter): the same grid.
    for (const auto playing : { true, false })
    {
        Clocked p;
        p.head.playing = playing;
        const std::int64_t tenMinutes = 10 * 60 * 48000;
        const auto notes = p.run (tenMinutes, 8192);
        const auto ons = onsets (notes), offs = onsets (notes, false);

        ASSERT_EQ (ons.size(), (size_t) (tenMinutes / stepSamples)) << playing;
        ASSERT_EQ (offs.size(), ons.size()) << playing;
        for (size_t k = 0; k < ons.size(); ++k)
        {
            ASSERT_EQ (ons[k], (int) k * stepSamples) << "step " << k << (playing ? " playing" : " stopped");
            ASSERT_EQ (offs[k], (int) k * stepSamples + stepSamples / 2) << "step " << k;
        }
    }
}

TEST (Clock, HostTempoFollowsEveryWayAHostReportsItsTransport)
{
    using Reports = HostPlayHead::Reports;

    struct Case
    {
        const char* name;
        Reports reports;
        double startBeat;
    };

    const std::vector<Case> cases = {
        { "a position every block", Reports::everyBlock, 0.0 },
        { "a position only when it changes", Reports::onChangeOnly, 0.0 },
        { "a position only when it changes, from bar 3", Reports::onChangeOnly, 8.0 },
        { "the same position repeated while rolling", Reports::firstPositionRepeated, 0.0 },
        { "frames and tempo without a beat", Reports::framesWithoutBeat, 4.0 },
    };

    for (const auto& c : cases)
    {
        for (const auto block : { 64, 512, 4096 })
        {
            Clocked p;
            p.head.reports = c.reports;
            p.head.startBeat = c.startBeat;
            const auto ons = onsets (p.run (16 * stepSamples, block));

            ASSERT_EQ (ons.size(), 16u) << c.name << ", blocks of " << block;
            for (size_t k = 0; k < ons.size(); ++k)
                EXPECT_EQ (ons[k], (int) k * stepSamples) << c.name << ", blocks of " << block << ", step " << k;
        }
    }
}

TEST (Clock, HostThatReportsOnlyChangesStillStopsAndJumps)
{
    Clocked p;
    p.head.reports = HostPlayHead::Reports::onChangeOnly;
    p.run (2 * stepSamples + 100);

    // A locate: the host sends the new position once.
    p.head.startBeat = 0.25 * 7 + 0.1;
    p.head.samples = 0;
    auto notes = p.run (stepSamples);
    ASSERT_GE (notes.size(), 2u);
    EXPECT_EQ (notes[1], (SentNote { 0, true, 53, 95 })) << "the jump ticks at once on the host's step";

    // A stop: the host says so once; the clock then runs on its own counter.
    p.head.playing = false;
    p.head.samples = 0;
    notes = p.run (8 * stepSamples);
    EXPECT_EQ (onsets (notes).size(), 8u) << "the free-running counter keeps stepping";
}

TEST (Clock, HostStartInsideAStep)
{
    struct Case
    {
        const char* name;
        double startBeat;
        int firstTick;
        int firstNote;
    };

    // The sequence follows the song position: step index modulo the length of 4.
    const std::vector<Case> cases = {
        { "first half ticks at once", 2.55, 0, 52 },              // step 10.2: plays step 2 (E3)
        { "second half waits for the next step", 2.7, 1200, 53 }, // step 10.8: next is step 11 (F3)
    };

    for (const auto& c : cases)
    {
        Clocked p;
        p.head.startBeat = c.startBeat;
        const auto notes = p.run (stepSamples);
        ASSERT_FALSE (notes.empty()) << c.name;
        EXPECT_EQ (notes.front(), (SentNote { c.firstTick, true, c.firstNote, 95 })) << c.name;
    }
}

TEST (Clock, HostJumpResyncsTheSequencer)
{
    Clocked p;
    p.run (2 * stepSamples + 100); // steps 0 and 1, then 100 samples into step 2

    p.head.startBeat = 0.25 * 7 + 0.1; // loop to inside step 7 (plays step 3, F3)
    p.head.samples = 0;
    const auto notes = p.run (stepSamples);

    ASSERT_GE (notes.size(), 3u);
    EXPECT_EQ (notes[0], (SentNote { 0, false, 52, 0 })) << "the sounding step ends at the jump";
    EXPECT_EQ (notes[1], (SentNote { 0, true, 53, 95 })) << "the jump ticks at once on the host's step";
    EXPECT_EQ (notes[2], (SentNote { 600, false, 53, 0 })) << "and closes its gate halfway through that step";
}

TEST (Clock, HostStopFallsBackToTheFreeRunningCounter)
{
    Clocked p;
    p.head.startBeat = 10.1; // step 40.4: plays step 0, then step 41 (step 1) 3600 samples later
    p.run (stepSamples);
    p.head.playing = false;

    // The free-running counter stood still while the host played: beat 0, step 0, which ticks at once.
    const auto notes = p.run (stepSamples);
    ASSERT_GE (notes.size(), 2u);
    EXPECT_EQ (notes[0], (SentNote { 0, false, 50, 0 }));
    EXPECT_EQ (notes[1], (SentNote { 0, true, 52, 95 })) << "the sequence goes on from where it was";
}

TEST (Clock, ModulatorStepsOncePerLfoCycle)
{
    struct Case
    {
        float rate;
        double seconds;
        double period; // samples
    };

    for (const auto& c : { Case { 1.0f, 1.02, 48000.0 / 30.0 }, Case { 0.0f, 21.0, 480000.0 } })
    {
        Clocked p (false);
        p.set ("lfo_rate", c.rate);
        p.prepareToPlay (48000.0, 512);
        const auto notes = p.run ((std::int64_t) (c.seconds * 48000.0), 4096);
        const auto ons = onsets (notes), offs = onsets (notes, false);

        ASSERT_EQ (ons.front(), 0) << "the sequencer starts the LFO cycle and plays at once";
        ASSERT_EQ (ons.size(), (size_t) std::floor (c.seconds * 48000.0 / c.period) + 1) << c.rate;
        for (size_t k = 1; k < ons.size(); ++k)
            EXPECT_NEAR (ons[k] - ons[k - 1], c.period, c.period * 0.01) << c.rate << " step " << k;

        // The gate closes when the phase passes the gate length (0.5).
        ASSERT_GE (offs.size(), ons.size() - 1);
        for (size_t k = 0; k + 1 < ons.size(); ++k)
            EXPECT_NEAR (offs[k] - ons[k], c.period * 0.5, c.period * 0.01) << c.rate << " step " << k;
    }
}

TEST (Clock, RandomWaveStepsWithTheClock)
{
    // No arpeggio, no sequence: the Random wave still takes a new value at each grid step.
    TestProcessor p;
    p.set ("clock_src", 1.0f);
    p.set ("clock_div", 1.0f); // 1/8: 12000 samples
    p.set ("lfo_wave", 2.0f);
    p.prepareToPlay (48000.0, 512);

    std::vector<int> changes;
    auto previous = p.getEngine().lfo.random;
    for (int sample = 0; sample < 50000; ++sample)
    {
        p.process (1);
        if (p.getEngine().lfo.random != previous)
            changes.push_back (sample);
        previous = p.getEngine().lfo.random;
    }

    EXPECT_EQ (changes, (std::vector<int> { 0, 12000, 24000, 36000, 48000 }));
}

TEST (Clock, LfoTriggerModeRestartsHeldEnvelopesOnEveryTick)
{
    for (const auto trigger : { 1.0f /* Gate */, 2.0f /* LFO */ })
    {
        TestProcessor p;
        p.set ("clock_src", 1.0f);
        p.set ("clock_div", 3.0f); // a tick every 6000 samples
        p.set ("env_trig", trigger);
        p.set ("env_a", 0.0f);
        p.set ("env_d", 0.0f);
        p.set ("env_s", 0.3f);
        p.prepareToPlay (48000.0, 512);

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 0);
        p.process (6000, midi); // samples 0..5999
        const auto& voice = p.getEngine().voices[0];
        ASSERT_EQ (voice.envStage, Voice::decay) << "at sustain before the tick";

        p.process (1); // sample 6000: the tick
        EXPECT_EQ (voice.envStage, trigger > 1.5f ? Voice::attack : Voice::decay) << trigger;
    }
}
