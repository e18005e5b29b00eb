#include "patch/SequenceEdits.h"

#include <gtest/gtest.h>

#include <set>

using kv::Sequence;
namespace edits = kv::SequenceEdits;

namespace {
Sequence withNotes (std::initializer_list<int> notes)
{
    Sequence s;
    for (auto note : notes)
    {
        s.steps[(size_t) s.length].note = (std::uint8_t) note;
        s.steps[(size_t) s.length].rest = false;
        ++s.length;
    }
    return s;
}

std::vector<int> notesOf (const Sequence& s)
{
    std::vector<int> notes;
    for (int i = 0; i < s.length; ++i)
        notes.push_back (s.steps[(size_t) i].note);
    return notes;
}
} // namespace

TEST (SequenceEdits, LengthAndRotationTable)
{
    using Edit = void (*) (Sequence&);

    const struct
    {
        const char* name;
        Edit edit;
        std::vector<int> before;
        std::vector<int> after;
    } cases[] = {
        { "shift left", edits::shiftLeft, { 57, 59, 60 }, { 59, 60, 57 } },
        { "shift right", edits::shiftRight, { 57, 59, 60 }, { 60, 57, 59 } },
        { "shift left one step", edits::shiftLeft, { 57 }, { 57 } },
        { "shift right empty", edits::shiftRight, {}, {} },
        { "length down at one", edits::lengthDown, { 57 }, { 57 } },
        { "length down", edits::lengthDown, { 57, 59 }, { 57 } },
        { "length down empty", edits::lengthDown, {}, { 48 } },
        { "length up", edits::lengthUp, { 57, 59 }, { 57, 59, 59 } },
    };

    for (const auto& c : cases)
    {
        Sequence s;
        for (auto note : c.before)
        {
            s.steps[(size_t) s.length].note = (std::uint8_t) note;
            ++s.length;
        }

        c.edit (s);
        EXPECT_EQ (notesOf (s), c.after) << c.name;
    }
}

TEST (SequenceEdits, RotationCarriesEveryFieldAndLeavesUnusedStepsAlone)
{
    auto s = withNotes ({ 40, 41, 42, 43 });
    s.steps[0].accent = true;
    s.steps[0].probability = 20;
    s.steps[50].note = 99;

    edits::shiftRight (s);

    EXPECT_TRUE (s.steps[1].accent);
    EXPECT_EQ (s.steps[1].probability, 20);
    EXPECT_EQ (s.steps[0].note, 43);
    EXPECT_EQ (s.steps[50].note, 99);
}

TEST (SequenceEdits, LengthUpStopsAtOneHundred)
{
    Sequence s;
    s.setLength (100);
    edits::lengthUp (s);
    EXPECT_EQ (s.length, 100);
}

TEST (SequenceEdits, TransposeClampsAndMovesRestsToo)
{
    auto s = withNotes ({ 120, 5, 60 });
    s.steps[2].rest = true;

    edits::transpose (s, 12);
    EXPECT_EQ (notesOf (s), (std::vector<int> { 127, 17, 72 }));

    edits::transpose (s, -12);
    edits::transpose (s, -12);
    EXPECT_EQ (notesOf (s), (std::vector<int> { 103, 0, 48 }));
}

TEST (SequenceEdits, ClearGivesSixteenRestsOnC2)
{
    for (auto length : { 0, 5, 64 })
    {
        Sequence s;
        s.setLength (length);
        s.steps[3].accent = true;

        edits::clear (s);

        ASSERT_EQ (s.length, 16);
        for (int i = 0; i < 16; ++i)
        {
            EXPECT_TRUE (s.steps[(size_t) i].rest);
            EXPECT_EQ (s.steps[(size_t) i].note, 48);
            EXPECT_FALSE (s.steps[(size_t) i].accent);
        }
    }
}

TEST (SequenceEdits, RandomiseKeepsItsRangesAndLength)
{
    const struct
    {
        int lengthBefore;
        int lengthAfter;
    } cases[] = { { 0, 16 }, { 5, 16 }, { 8, 8 }, { 40, 40 }, { 100, 100 } };

    juce::Random random (42);

    for (const auto& c : cases)
    {
        for (int trial = 0; trial < 50; ++trial)
        {
            Sequence s;
            s.setLength (c.lengthBefore);
            for (auto& step : s.steps)
                step.accent = true; // stale flags that randomise must reset

            edits::randomise (s, random);

            ASSERT_EQ (s.length, c.lengthAfter);
            EXPECT_FALSE (s.steps[0].rest);
            EXPECT_FALSE (s.steps[0].slide);

            for (int i = 0; i < s.length; ++i)
            {
                const auto& step = s.steps[(size_t) i];
                EXPECT_GE (step.note, 36);
                EXPECT_LE (step.note, 77);
                EXPECT_EQ (step.probability, 100);
                EXPECT_FALSE (step.rest && (step.slide || step.tie));
            }

            for (int i = s.length; i < Sequence::maxSteps; ++i)
                EXPECT_EQ (s.steps[(size_t) i], Sequence::Step {});
        }
    }
}

TEST (SequenceEdits, RandomiseDrawsInTheDocumentedOrder)
{
    // Replays the generator's draws step by step for a known seed.
    juce::Random random (7), replay (7);
    Sequence s;
    s.setLength (8);
    edits::randomise (s, random);

    const auto pentatonic = replay.nextBool();
    const auto root = replay.nextInt (8);
    const int penta[] = { 0, 3, 5, 7, 10 }, minor[] = { 0, 2, 3, 5, 7, 9, 10 };

    for (int i = 0; i < 8; ++i)
    {
        const auto degree = pentatonic ? penta[replay.nextInt (5)] : minor[replay.nextInt (7)];
        int octave = 0;
        if (replay.nextFloat() < 0.22f)
            octave = 12;
        else if (replay.nextFloat() < 0.08f)
            octave = 24;
        auto note = 36 + root + degree + octave;
        if (i % 4 == 0 && replay.nextFloat() < 0.5f)
            note = (replay.nextBool() ? 36 : 48) + root;
        const auto rest = i > 0 && replay.nextFloat() < 0.2f;
        const auto accent = replay.nextFloat() < 0.25f;
        const auto slide = i > 0 && ! rest && replay.nextFloat() < 0.15f;
        const auto tie = ! rest && replay.nextFloat() < 0.06f;

        const auto& step = s.steps[(size_t) i];
        EXPECT_EQ (step.note, note) << i;
        EXPECT_EQ (step.rest, rest) << i;
        EXPECT_EQ (step.accent, accent) << i;
        EXPECT_EQ (step.slide, slide) << i;
        EXPECT_EQ (step.tie, tie) << i;
    }

    EXPECT_EQ (random.nextInt (1000000), replay.nextInt (1000000)); // no draw more, none less
}

TEST (SequenceEdits, MutateMakesTheStatedNumberOfChanges)
{
    const struct
    {
        int length;
        int changes;
    } cases[] = { { 1, 2 }, { 10, 2 }, { 30, 5 }, { 100, 16 } };

    for (const auto& c : cases)
    {
        juce::Random random (99), replay (99);
        Sequence s;
        s.setLength (c.length);
        edits::mutate (s, random);

        for (int i = 0; i < c.changes; ++i)
        {
            replay.nextInt (c.length);
            if (replay.nextInt (4) == 0)
                replay.nextBool();
        }

        EXPECT_EQ (random.nextInt (1000000), replay.nextInt (1000000)) << "length " << c.length;
        EXPECT_EQ (s.length, c.length);
    }
}

TEST (SequenceEdits, MutateOfAnEmptySequenceRandomises)
{
    juce::Random random (5);
    Sequence s;
    edits::mutate (s, random);
    EXPECT_EQ (s.length, 16);
}
