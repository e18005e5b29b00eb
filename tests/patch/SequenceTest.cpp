/*
 * Checks how sequence steps turn into text and back, and how a sequence changes length. Note names
 * are tested first because step texts build on them, then single steps, then whole arrays going
 * through `fromVar` and `toVar`. What ties these together is the previous note: a rest's text does
 * not hold its note, so reading has to supply it from the step before. The length tests work on
 * the step storage directly, including steps beyond the length in use.
 */
#include "patch/Sequence.h"

#include <gtest/gtest.h>

using kv::Sequence;

namespace {
// The defaults describe a plain sounding step with probability 100, so a table row names just what
// differs. The flags go in the order rest, tie, accent, slide.
Sequence::Step step (int note, bool rest = false, bool tie = false, bool accent = false, bool slide = false,
                     int probability = 100)
{
    Sequence::Step s;
    s.note = (std::uint8_t) note;
    s.rest = rest;
    s.tie = tie;
    s.accent = accent;
    s.slide = slide;
    s.probability = (std::uint8_t) probability;
    return s;
}

Sequence fromTexts (std::initializer_list<const char*> texts)
{
    juce::Array<juce::var> array;
    for (auto* text : texts)
        array.add (juce::String (text));
    return Sequence::fromVar (array);
}
} // namespace

TEST (NoteNames, NameAndParseAgreeOnTheWholeRange)
{
    for (int note = 0; note < 128; ++note)
        EXPECT_EQ (kv::parseNoteName (kv::noteName (note)), note) << kv::noteName (note);

    EXPECT_EQ (kv::noteName (60), "C4");
    EXPECT_EQ (kv::noteName (0), "C-1");
    EXPECT_EQ (kv::noteName (127), "G9");
}

TEST (NoteNames, ParsesLenientlyAndRejectsWhatIsNotANote)
{
    // A result of -1 means the text is not a note. A well-formed name outside the MIDI range is
    // clamped instead: A#9 works out as 12 * 10 + 10 = 130 and gives 127, and C-9 falls below zero
    // and gives 0. Flats are not accepted.
    const struct
    {
        const char* text;
        int note;
    } cases[] = {
        { "C4", 60 }, { "c#3", 49 }, { "C-1", 0 }, { "A#9", 127 }, { "C-9", 0 }, { "g9", 127 },
        { "C", -1 },  { "Db4", -1 }, { "H2", -1 }, { "C4x", -1 },  { "", -1 },   { "#4", -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (kv::parseNoteName (c.text), c.note) << c.text;
}

TEST (StepText, ReadsEachFormWithThePreviousNote)
{
    const struct
    {
        const char* text;
        Sequence::Step expected;
    } cases[] = {
        { "C2", step (36) },
        { "C2 acc", step (36, false, false, true) },
        { "G2 slide 50%", step (43, false, false, false, true, 50) },
        { "D#2 75%", step (39, false, false, false, false, 75) },
        { "- acc 50%", step (52, true, false, true, false, 50) },
        { "  E3   tie  ", step (52, false, true) },
        { "", step (52, true) },
        { "slide", step (52) },                                // a flag word is never a note
        { "C2 ACC", step (36) },                               // flags are case-sensitive
        { "c2", step (36) },                                   // note names are not
        { "C2 150%", step (36) },                              // clamped to 100
        { "C2 x%", step (36, false, false, false, false, 0) }, // no digits reads 0
        { "C2 -20%", step (36, false, false, false, false, 0) },
        { "C2 33.9%", step (36, false, false, false, false, 33) },
        { "C2 bogus tie", step (36, false, true) },
    };

    // 52 stands for the note of the step before. It appears in the result when the text is a rest
    // or its first word is not a note.
    for (const auto& c : cases)
        EXPECT_EQ (Sequence::stepFromText (c.text, 52), c.expected) << c.text;
}

TEST (StepText, WritesTheCanonicalForm)
{
    // Flags are written in the order tie, acc, slide, with the probability last and left out at
    // 100. A rest writes "-" and loses its note, here 70.
    const struct
    {
        Sequence::Step step;
        const char* text;
    } cases[] = {
        { step (36), "C2" },
        { step (36, false, false, true), "C2 acc" },
        { step (43, false, false, false, true, 50), "G2 slide 50%" },
        { step (39, false, false, false, false, 75), "D#2 75%" },
        { step (70, true, false, true), "- acc" },
        { step (36, false, true, true, true, 0), "C2 tie acc slide 0%" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Sequence::stepToText (c.step), c.text);
}

TEST (SequenceJson, RestsAndUnreadableNotesInheritThePreviousNote)
{
    const auto s = fromTexts ({ "C4", "-", "slide" });

    ASSERT_EQ (s.length, 3);
    EXPECT_EQ (s.steps[0], step (60));
    EXPECT_EQ (s.steps[1], step (60, true));
    EXPECT_EQ (s.steps[2], step (60));

    EXPECT_EQ (fromTexts ({ "-" }).steps[0].note, 60); // the first step inherits 60
}

TEST (SequenceJson, NonArraysAndEmptyArraysGiveAnEmptySequence)
{
    EXPECT_EQ (Sequence::fromVar (juce::var()).length, 0);
    EXPECT_EQ (Sequence::fromVar (juce::var ("C4 D4")).length, 0);
    EXPECT_EQ (Sequence::fromVar (juce::var (42)).length, 0);
    EXPECT_EQ (Sequence::fromVar (juce::Array<juce::var>()).length, 0);
}

TEST (SequenceJson, KeepsTheFirstHundredSteps)
{
    // Step i holds note i, so finding note 99 at index 99 shows that the surplus is cut from the
    // end.
    juce::Array<juce::var> array;
    for (int i = 0; i < 120; ++i)
        array.add (kv::noteName (i));

    const auto s = Sequence::fromVar (array);
    ASSERT_EQ (s.length, 100);
    EXPECT_EQ (s.steps[99].note, 99);
}

TEST (SequenceJson, RoundTripKeepsEveryFieldButARestsNote)
{
    // A fixed seed gives the same steps on each run, so a failure can be repeated.
    juce::Random random (1234);
    Sequence original;
    original.length = 100;

    for (auto& s : original.steps)
        s = step (random.nextInt (128), random.nextBool(), random.nextBool(), random.nextBool(), random.nextBool(),
                  random.nextInt (101));

    const auto json = juce::JSON::toString (original.toVar());
    const auto copy = Sequence::fromVar (juce::JSON::parse (json));

    ASSERT_EQ (copy.length, original.length);

    for (int i = 0; i < original.length; ++i)
    {
        auto expected = original.steps[(size_t) i];
        // The expected note comes from the copy, not the original, because a run of rests passes
        // one note along. After a step on 40, two rests both read back as 40, whatever notes they
        // held before. A rest at index 0 gets 60.
        if (expected.rest)
            expected.note = i == 0 ? 60 : copy.steps[(size_t) i - 1].note;

        EXPECT_EQ (copy.steps[(size_t) i], expected) << "step " << i;
    }
}

TEST (SequenceJson, WritesOnlyTheStepsInUse)
{
    Sequence s;
    s.setLength (3);
    EXPECT_EQ (juce::JSON::toString (s.toVar(), true), R"(["-", "-", "-"])");
}

// Growing from 16 to 20 takes the note of step 15, but none of its flags or its probability. Step
// 17 already holds old data, which must be overwritten, not brought back.
TEST (SetLength, ExposedStepsBecomeRestsOnThePreviousNote)
{
    Sequence s;
    s.length = 16;
    s.steps[15] = step (50, false, true, true, true, 30);
    s.steps[17] = step (90, false, true, true, false, 10); // stale content beyond the length

    s.setLength (20);

    ASSERT_EQ (s.length, 20);
    for (int i = 16; i < 20; ++i)
        EXPECT_EQ (s.steps[(size_t) i], step (50, true)) << i;

    // With no step before the new ones, `setLength` falls back to note 48. This differs from
    // `fromVar`, where a leading rest gets 60.
    Sequence empty;
    empty.setLength (3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (empty.steps[(size_t) i], step (48, true));
}

TEST (SetLength, ShrinkingKeepsStepsAndTheRangeIsClamped)
{
    Sequence s;
    s.length = 10;
    s.steps[8] = step (70);

    s.setLength (5);
    EXPECT_EQ (s.length, 5);
    // Shrinking changes the length but leaves the stored steps alone, so step 8 is still there
    // although it is out of use.
    EXPECT_EQ (s.steps[8], step (70));

    s.setLength (-3);
    EXPECT_EQ (s.length, 0);
    s.setLength (1000);
    EXPECT_EQ (s.length, 100);
}
