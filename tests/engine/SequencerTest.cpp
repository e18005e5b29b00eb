#include "engine/Sequencer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
kv::Sequence sequenceOf (std::vector<const char*> texts)
{
    juce::Array<juce::var> items;
    for (auto* t : texts)
        items.add (t);
    return kv::Sequence::fromVar (items);
}
} // namespace

TEST (Sequencer, StepDecisions)
{
    const auto sequence = sequenceOf ({ "C2 acc", "-", "D2 tie", "E2", "F2 slide" });
    Sequencer sequencer;
    std::uint32_t rng = 1234;

    const auto s0 = sequencer.advance (sequence, rng);
    EXPECT_TRUE (s0.plays);
    EXPECT_EQ (s0.note, 36);
    EXPECT_FLOAT_EQ (s0.velocity, 1.0f);
    EXPECT_TRUE (s0.accent);
    EXPECT_FALSE (s0.tieOut);

    EXPECT_FALSE (sequencer.advance (sequence, rng).plays) << "rest";

    const auto s2 = sequencer.advance (sequence, rng);
    EXPECT_TRUE (s2.tieOut) << "tie";
    EXPECT_FLOAT_EQ (s2.velocity, 0.75f);

    const auto s3 = sequencer.advance (sequence, rng);
    EXPECT_TRUE (s3.tieOut) << "the next step slides, so this one holds into it";

    const auto s4 = sequencer.advance (sequence, rng);
    EXPECT_TRUE (s4.slide);
    EXPECT_FALSE (s4.tieOut) << "step 0 does not slide";
    EXPECT_EQ (sequencer.position, 4);

    sequencer.advance (sequence, rng);
    EXPECT_EQ (sequencer.position, 0) << "wraps at the length";
    EXPECT_EQ (rng, 1234u) << "steps at 100 % draw no random number";
}

TEST (Sequencer, TieAndSlideAcrossTheLoop)
{
    Sequencer sequencer;
    std::uint32_t rng = 1;

    const auto tiedLast = sequenceOf ({ "C2", "D2 tie" });
    sequencer.advance (tiedLast, rng);
    EXPECT_TRUE (sequencer.advance (tiedLast, rng).tieOut) << "the last step ties into step 0";

    const auto slidingFirst = sequenceOf ({ "C2 slide", "D2" });
    sequencer = {};
    sequencer.advance (slidingFirst, rng);
    EXPECT_TRUE (sequencer.advance (slidingFirst, rng).tieOut) << "step 0 slides: the last step holds into it";
}

TEST (Sequencer, ProbabilityAndTranspose)
{
    Sequencer sequencer;
    std::uint32_t rng = 99;

    const auto never = sequenceOf ({ "C2 0%" });
    for (int i = 0; i < 200; ++i)
        ASSERT_FALSE (sequencer.advance (never, rng).plays);

    const auto half = sequenceOf ({ "C2 50%" });
    int played = 0;
    for (int i = 0; i < 2000; ++i)
        played += sequencer.advance (half, rng).plays ? 1 : 0;
    EXPECT_NEAR (played, 1000, 120);

    const auto high = sequenceOf ({ "G9", "C-1" });
    sequencer = {};
    sequencer.transpose = 5;
    EXPECT_EQ (sequencer.advance (high, rng).note, 127) << "clamped";
    sequencer.transpose = -5;
    EXPECT_EQ (sequencer.advance (high, rng).note, 0) << "clamped";
}

TEST (Sequencer, Recording)
{
    kv::Sequence sequence = sequenceOf ({ "C2", "D2", "E2" });
    Sequencer sequencer;

    EXPECT_FALSE (sequencer.recordNote (sequence, 50)) << "not recording";
    sequencer.recordTie();
    EXPECT_FALSE (sequencer.tiePending);

    EXPECT_TRUE (sequencer.toggleRecord (sequence));
    EXPECT_EQ (sequence.length, 0) << "recording empties the sequence";

    sequencer.recordTie(); // before the first note: nothing to tie
    EXPECT_TRUE (sequencer.recordRest (sequence));
    EXPECT_EQ (sequence.steps[0].note, 60) << "a first rest takes note 60";
    EXPECT_TRUE (sequence.steps[0].rest);
    EXPECT_FALSE (sequence.steps[0].tie);

    EXPECT_TRUE (sequencer.recordNote (sequence, 43));
    EXPECT_TRUE (sequence.steps[0].tie) << "a rest between a tie and the next note receives the tie";
    sequencer.recordTie();
    EXPECT_TRUE (sequencer.recordNote (sequence, 45));
    EXPECT_TRUE (sequencer.recordRest (sequence));

    ASSERT_EQ (sequence.length, 4);
    EXPECT_FALSE (sequence.steps[1].rest);
    EXPECT_EQ (sequence.steps[1].note, 43);
    EXPECT_TRUE (sequence.steps[1].tie) << "the tie marks the step before the next note";
    EXPECT_FALSE (sequence.steps[2].tie);
    EXPECT_EQ (sequence.steps[3].note, 45) << "a rest keeps the note before it";
    EXPECT_EQ (sequence.steps[3].probability, 100);

    while (sequence.length < 99)
        sequencer.recordNote (sequence, 48);
    EXPECT_TRUE (sequencer.recording);
    EXPECT_TRUE (sequencer.recordNote (sequence, 50));
    EXPECT_EQ (sequence.length, 100);
    EXPECT_FALSE (sequencer.recording) << "the 100th step ends recording";
    EXPECT_FALSE (sequencer.recordRest (sequence));

    EXPECT_TRUE (sequencer.toggleRecord (sequence));
    EXPECT_FALSE (sequencer.toggleRecord (sequence)) << "switching off changes nothing";
    EXPECT_EQ (sequence.length, 0);
}
