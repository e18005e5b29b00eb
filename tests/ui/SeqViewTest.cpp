// The sequencer page driven with synthesized mouse events: the grid, the
// lanes, the length, the buttons, LOAD and PLAY, audition, following the
// playing step, what it repaints, and the export's file handling.

#include "UiTestSupport.h"
#include "patch/SequenceEdits.h"
#include "ui/SeqView58.h"

#include <gtest/gtest.h>

#include <iostream>

namespace {

using Step = kv::Sequence::Step;

// Parses one text per step with the same reader that takes a saved sequence's step list. A text is
// a note name with optional words, as in "C2 acc" or "A#2 50%", and "-" is a rest. The names count
// C2 as note 36, so E3 is 52. A rest takes the note of the step before it, which the tests of
// clicks on rests rely on.
kv::Sequence sequenceOf (std::initializer_list<const char*> steps)
{
    juce::Array<juce::var> texts;
    for (const auto* s : steps)
        texts.add (juce::String (s));
    return kv::Sequence::fromVar (texts);
}

// Gives every step the same note, so a step that a gesture changed stands out against its
// neighbours.
kv::Sequence repeated (const char* step, int count)
{
    juce::Array<juce::var> texts;
    for (int i = 0; i < count; ++i)
        texts.add (juce::String (step));
    return kv::Sequence::fromVar (texts);
}

/** Delivers messages until done() or about two seconds have passed. */
template <typename Done>
void pumpUntil (Done done)
{
    // Waits at most 200 rounds of 10 ms and then returns without reporting a failure, so callers
    // must check the condition again afterwards. Passing a done() that stays false turns this into
    // a fixed wait of about two seconds.
    for (int i = 0; i < 200 && ! done(); ++i)
        pumpMessages (10);
}

// Carries the left button along with shift, since the modifiers passed to a click replace the
// plain left button.
const auto shift = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);

// The page is built on the processor and the mouse on the page, so the three members must stay in
// this order: they are constructed from the top down and destroyed in reverse. Tests act through
// the mouse, then read the result from the processor. Few of them deliver messages, so in the
// others the page refreshes only where a test calls tick().
struct SeqPage : testing::Test
{
    UiTestProcessor synth;
    kv::SeqView58 page { synth };
    Mouse mouse { page };

    ~SeqPage() override
    {
        // This body runs before the members are destroyed, so notes still held by a test are
        // released while the page and the processor both exist.
        for (int n = 0; n < 128; ++n)
            synth.keyboardState.noteOff (1, n, 0.0f);
    }

    void load (const kv::Sequence& s)
    {
        // Swaps the whole sequence through the processor's own edit path, the one that edits()
        // counts. Tests that count edits therefore take their starting figure after loading.
        synth.editSequence ([&s] (kv::Sequence& live) { live = s; });
    }
    kv::Sequence sequence() const { return synth.getSequence(); }
    const Step& step (int i) const
    {
        // The result is a reference into cached, because one into the copy returned by sequence()
        // would dangle. The next call overwrites it, so two results can't be held side by side;
        // copy the step or take sequence() once to compare steps.
        cached = sequence();
        return cached.steps[(size_t) i];
    }
    // Only differences and equality between two readings mean anything here; no test relies on the
    // number itself.
    int edits() const { return synth.sequenceVersion.load(); }

    juce::Point<float> cell (int column, int note) const { return page.cellCentre (column, note); }
    juce::Point<float> lane (int laneIndex, int column, float fromTop = -1.0f) const
    {
        // Aims at the middle of a column, so rounding at the column edges can't pick a neighbour.
        // A negative fromTop stands for the lane's mid height; otherwise it is a distance in
        // pixels below the lane's top edge, which the probability lane needs.
        const auto b = page.laneBounds (laneIndex);
        return { b.getX() + ((float) column + 0.5f) * page.columnWidth(),
                 fromTop < 0.0f ? b.getCentreY() : b.getY() + fromTop };
    }
    juce::Point<float> button (const juce::String& id) const
    {
        for (const auto& b : page.buttons())
            if (b.id == id)
                return b.bounds.getCentre();
        // An unknown id fails the test but doesn't stop it: the caller goes on with the point (0,
        // 0).
        ADD_FAILURE() << "no button " << id;
        return {};
    }
    void press (const juce::String& id) { mouse.click (button (id)); }
    void setPlaying (bool on) { synth.set ("seq_play", on ? 1.0f : 0.0f); }
    bool sounding (int note) const { return synth.keyboardState.isNoteOn (1, note); }
    bool anySounding() const
    {
        // The mask covers all 16 MIDI channels, whereas sounding() looks at channel 1 only, so a
        // note started on the wrong channel is caught here.
        for (int n = 0; n < 128; ++n)
            if (synth.keyboardState.isNoteOnForChannels (0xffff, n))
                return true;
        return false;
    }

    // Mutable so that the const step() can refill it.
    mutable kv::Sequence cached;
};

//==============================================================================
TEST_F (SeqPage, StartsOnTheFirstPageWithC2AtTheBottomAndFollowOn)
{
    EXPECT_EQ (page.getWidth(), 1523);
    EXPECT_EQ (page.getHeight(), 842);
    EXPECT_EQ (page.getPage(), 0);
    EXPECT_EQ (page.getLowestRow(), 36);
    EXPECT_TRUE (page.isFollowing());
    // The grid leaves 160 of the page's 1523 pixels free at its sides, so 32 columns share 1363
    // pixels, about 42.6 each. The width is fractional, so column positions must be worked out in
    // floating point.
    EXPECT_FLOAT_EQ (page.columnWidth(), (1523.0f - 160.0f) / 32.0f);

    const auto b = page.buttons();
    ASSERT_EQ (b.size(), 14u);
    EXPECT_EQ (b.front().bounds, juce::Rectangle<float> (412, 60, 40, 18));
    EXPECT_EQ (b[11].id, "export");
    EXPECT_EQ (b[11].bounds.getX(), 1080.0f);
    EXPECT_EQ (b.back().id, "play");
    EXPECT_EQ (b.back().bounds.getX(), 1222.0f);
    EXPECT_EQ (b.back().led, 1);
}

TEST_F (SeqPage, ClickBeyondTheEndExtendsWithRestsAndPlacesTheNote)
{
    // The sequence is still empty here, so a click in column 5 has to create six steps: rests in 0
    // to 4 and the note in 5.
    mouse.click (cell (5, 48));
    const auto s = sequence();
    ASSERT_EQ (s.length, 6);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_TRUE (s.steps[(size_t) i].rest) << i;
        // The filling rests carry the placed note, so clicking one of them on that row makes it
        // sound there.
        EXPECT_EQ (s.steps[(size_t) i].note, 48) << i;
    }
    EXPECT_FALSE (s.steps[5].rest);
    EXPECT_EQ (s.steps[5].note, 48);
}

TEST_F (SeqPage, ClickingPlacesMovesAndRestsANote)
{
    // Step 0 is E3 in each case, which gives the "-" cases their note: that rest stands on 52, so
    // a click on row 52 hits its own row and one on 55 hits another.
    const struct
    {
        const char* what;
        const char* before; // step 1, after an E3
        int clicked;        // note clicked in column 1
        int note;
        bool rest;
    } cases[] = {
        { "the note itself becomes a rest that keeps it", "C3", 48, 48, true },
        { "another row moves the note", "C3", 50, 50, false },
        { "a rest (on E3, the note before it) plays again on that row", "-", 52, 52, false },
        { "a rest on another row takes the new note", "-", 55, 55, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        load (sequenceOf ({ "E3", c.before }));
        mouse.click (cell (1, c.clicked));
        EXPECT_EQ (step (1).note, c.note);
        EXPECT_EQ (step (1).rest, c.rest);
        EXPECT_EQ (step (0).note, 52) << "other steps stay";
        EXPECT_EQ (sequence().length, 2);
    }
}

TEST_F (SeqPage, DragsPaintOrEraseAsThePressDecidedAndEditEachCellOnce)
{
    // Placing: every new cell crossed takes the note under the pointer.
    load (repeated ("C2", 4));
    // Step 0 holds 36, so a press on row 40 is not on its note and starts a placing drag. Column 3
    // is never crossed and must keep its 36.
    mouse.down (cell (0, 40));
    mouse.drag (cell (1, 40));
    mouse.drag (cell (2, 41));
    mouse.up (cell (2, 41));
    EXPECT_EQ (step (0).note, 40);
    EXPECT_EQ (step (1).note, 40);
    EXPECT_EQ (step (2).note, 41);
    EXPECT_FALSE (step (2).rest);
    EXPECT_EQ (step (3).note, 36);

    // Erasing: only steps whose note is under the pointer become rests.
    load (sequenceOf ({ "C2", "D2", "C2", "C2" }));
    // This press is on step 0's own note and so starts an erasing drag. Column 1 holds 38 while
    // the pointer passes on row 36, and column 3 holds 36 while the pointer is on row 38, so both
    // must survive.
    mouse.down (cell (0, 36));
    mouse.drag (cell (1, 36));
    mouse.drag (cell (2, 36));
    mouse.drag (cell (3, 38));
    mouse.up (cell (3, 38));
    EXPECT_TRUE (step (0).rest);
    EXPECT_FALSE (step (1).rest);
    EXPECT_EQ (step (1).note, 38);
    EXPECT_TRUE (step (2).rest);
    EXPECT_FALSE (step (3).rest);
    EXPECT_EQ (step (3).note, 36);

    // Moving about inside one cell edits it once.
    load (repeated ("C2", 4));
    const auto before = edits();
    const auto centre = cell (1, 43);
    mouse.down (centre);
    // The offsets are small enough to stay inside the cell, and the last returns to the exact
    // point of the press. A press, four drags and a release must still add up to one edit.
    for (const auto offset : { juce::Point<float> (3, 2), { -4, -5 }, { 5, 6 }, { 0, 0 } })
        mouse.drag (centre + offset);
    mouse.up (centre);
    EXPECT_EQ (edits() - before, 1);
    EXPECT_EQ (step (1).note, 43);
}

TEST_F (SeqPage, ShiftClickTogglesAccentOnlyAndItsDragPaintsNothing)
{
    load (sequenceOf ({ "C2", "-", "D2" }));
    mouse.click (cell (0, 50), shift);
    EXPECT_TRUE (step (0).accent);
    EXPECT_EQ (step (0).note, 36) << "the note stays, whatever row was clicked";
    EXPECT_FALSE (step (0).rest);
    mouse.click (cell (1, 36), shift);
    EXPECT_TRUE (step (1).accent) << "rests take the accent too";
    EXPECT_TRUE (step (1).rest);
    mouse.click (cell (0, 36), shift);
    EXPECT_FALSE (step (0).accent);
    EXPECT_FALSE (anySounding()) << "no audition";

    mouse.down (cell (0, 36), shift);
    // The drags come without shift, as if the key had been let go. Row 38 is step 2's own note,
    // which an erasing drag would silence, and row 45 is a different one, which a placing drag
    // would move it to, so both kinds are ruled out.
    mouse.drag (cell (2, 38));
    mouse.drag (cell (2, 45));
    mouse.up (cell (2, 45));
    EXPECT_EQ (step (2).note, 38) << "a gesture that began with a shift-click places nothing";
    EXPECT_FALSE (step (2).rest) << "and erases nothing";
}

TEST_F (SeqPage, RowsScrollByOctaveButtonsAndByTheWheel)
{
    const juce::Point<float> down (1523 - 346, 160), up (1523 - 310, 160);
    // From the starting row 36 the view goes down by 12 to row 12 and stops there; the repeated
    // value checks the lower limit. The climb below ends at 96 in the same way.
    const int expectedDown[] = { 24, 12, 12 };
    for (const auto expected : expectedDown)
    {
        mouse.click (down);
        EXPECT_EQ (page.getLowestRow(), expected);
    }
    for (const auto expected : { 24, 36, 48, 60, 72, 84, 96, 96 })
    {
        mouse.click (up);
        EXPECT_EQ (page.getLowestRow(), expected);
    }

    mouse.down (down);
    EXPECT_EQ (page.getPressedButton(), "oct_dn");
    mouse.up (down);
    EXPECT_TRUE (page.getPressedButton().isEmpty());

    // The press and release just above were one more click on the down button, which took the view
    // from 96 to 84.
    ASSERT_EQ (page.getLowestRow(), 84);
    // Worked out once, so this is a fixed place on the page; the rows move beneath it while the
    // wheel turns.
    const auto inGrid = cell (10, 100);
    mouse.wheel (inGrid, -0.2f);
    EXPECT_EQ (page.getLowestRow(), 83);
    // Two movements of 0.05 are not enough to shift the rows and the third is, so the page has to
    // keep the remainder between events. The large movements further down still shift a single row
    // each.
    mouse.wheel (inGrid, 0.05f);
    mouse.wheel (inGrid, 0.05f);
    EXPECT_EQ (page.getLowestRow(), 83) << "small movements add up before the rows move";
    mouse.wheel (inGrid, 0.05f);
    EXPECT_EQ (page.getLowestRow(), 84);
    mouse.wheel (inGrid, 0.5f);
    EXPECT_EQ (page.getLowestRow(), 85) << "one semitone per move";
    mouse.wheel ({ 60, 300 }, 1.0f);
    EXPECT_EQ (page.getLowestRow(), 85) << "the wheel works over the grid only";
    // Eleven movements take the lowest row from 85 to 96; the other nine push against the upper
    // limit.
    for (int i = 0; i < 20; ++i)
        mouse.wheel (inGrid, 1.0f);
    EXPECT_EQ (page.getLowestRow(), 96);
}

TEST_F (SeqPage, FlagLanesSetOrClearAlongADrag)
{
    const struct
    {
        int lane;
        // A pointer to member lets one loop check all three lanes, each against the flag it edits.
        bool Step::*flag;
    } lanes[] = { { 0, &Step::accent }, { 1, &Step::slide }, { 2, &Step::tie } };

    for (const auto& l : lanes)
    {
        SCOPED_TRACE (l.lane);
        auto s = repeated ("C2", 6);
        // Puts a set step in the way of a drag that began on a clear one. If each step were
        // toggled instead of set, this one would end up clear.
        s.steps[2].*l.flag = true;
        load (s);

        // Starting on a clear step sets every step crossed, the set one included.
        mouse.down (lane (l.lane, 0));
        for (int column = 1; column < 4; ++column)
            mouse.drag (lane (l.lane, column));
        mouse.up (lane (l.lane, 3));
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ (step (i).*l.flag, i < 4) << i;

        // Starting on a set step clears.
        mouse.down (lane (l.lane, 3));
        mouse.drag (lane (l.lane, 2));
        mouse.drag (lane (l.lane, 1));
        mouse.up (lane (l.lane, 1));
        EXPECT_TRUE (step (0).*l.flag);
        EXPECT_FALSE (step (1).*l.flag);
        EXPECT_FALSE (step (2).*l.flag) << "crossed on the way";
        EXPECT_FALSE (step (3).*l.flag);
    }
}

TEST_F (SeqPage, ProbabilityLaneSetsQuartersByHeight)
{
    load (repeated ("C2", 4));
    const auto laneHeight = page.laneBounds (3).getHeight();
    // The heights below are pixel offsets chosen for a lane of 44, so the test stops here if the
    // lane's size changes.
    ASSERT_EQ (laneHeight, 44.0f);
    // The top of the lane is 100 and the bottom 0. The offsets 13, 22 and 31 lie 9 pixels apart
    // and give 75, 50 and 25, while 38 and 43.9, just inside the lower edge, both give 0.
    const struct
    {
        float fromTop;
        int probability;
    } cases[] = { { 44 - 6, 0 }, { 22, 50 }, { 2, 100 }, { 31, 25 }, { 13, 75 }, { 43.9f, 0 } };
    for (const auto& c : cases)
    {
        mouse.click (lane (3, 1, c.fromTop));
        EXPECT_EQ (step (1).probability, c.probability) << c.fromTop;
    }

    // A drag sets each step crossed by its height.
    mouse.down (lane (3, 0, 2));
    // The pointer jumps from column 0 to column 2, so no event falls on step 1 and its value is
    // left unchecked.
    mouse.drag (lane (3, 2, 22));
    mouse.up (lane (3, 2, 22));
    EXPECT_EQ (step (0).probability, 100);
    EXPECT_EQ (step (2).probability, 50);
}

TEST_F (SeqPage, OutsideTheStepsNothingIsEdited)
{
    load (repeated ("C2", 4));

    // Lanes past the end of the sequence.
    const auto before = edits();
    // Column 5 lies past a length of 4. A click there in the grid would lengthen the sequence, but
    // the lanes only change steps that exist.
    for (int l = 0; l < 4; ++l)
        mouse.click (lane (l, 5));
    EXPECT_EQ (edits(), before);
    EXPECT_EQ (sequence().length, 4);

    // Page 4 has steps 97..100 only.
    mouse.click ({ 120 + 92 * 3 + 30, 160 });
    // The tabs stand 92 pixels apart from x = 120, and index 3 is the fourth. Its first column is
    // step 3 * 32 = 96, so only columns 0 to 3 fit below the limit of 100 steps.
    ASSERT_EQ (page.getPage(), 3);
    mouse.click (cell (4, 48)); // step 100
    mouse.click (cell (31, 48));
    EXPECT_EQ (edits(), before);
    mouse.click (cell (3, 48)); // step 99, the last there is
    EXPECT_EQ (sequence().length, 100);
    EXPECT_EQ (step (99).note, 48);

    // Clicks beside the grid.
    const auto after = edits();
    // The three points lie left of the grid, which starts at x = 120, right of its end at 1483,
    // and on the LED strip above it.
    mouse.click ({ 60, 300 });
    mouse.click ({ 1500, 300 });
    mouse.click ({ 700, 200 });
    EXPECT_EQ (edits(), after);
}

TEST_F (SeqPage, LengthReadoutDragsFourPixelsAStepWithinOneToAHundred)
{
    // The pixels are divided by four and the rest is dropped: 40 up gives 16 + 10 = 26, 3 up gives
    // nothing and 5 down takes off one step. The result is then held within 1 and 100, so an empty
    // sequence comes out as 1 even when the drag is too short to count.
    const struct
    {
        int length;
        float dy; // negative is upwards
        int expected;
    } cases[] = {
        { 16, -40, 26 }, { 16, -3, 16 }, { 16, 5, 15 }, { 95, -40, 100 }, { 5, 100, 1 }, { 0, -2, 1 }, { 0, -8, 2 },
    };
    for (const auto& c : cases)
    {
        kv::Sequence s;
        s.setLength (c.length);
        load (s);
        const juce::Point<float> readout (360, 60);
        mouse.down (readout);
        mouse.drag (readout + juce::Point<float> (0, c.dy));
        // Read before the button is released, because the length must follow the pointer during
        // the drag.
        EXPECT_EQ (sequence().length, c.expected) << c.length << " " << c.dy;
        mouse.up (readout);
    }
}

TEST_F (SeqPage, OperationButtonsRunTheSequenceEdits)
{
    // Mixes an accent, a tie, a rest, a slide and a probability, so an edit that loses or
    // misplaces one of them shows up.
    const auto start = sequenceOf ({ "C2 acc", "D2 tie", "-", "G2 slide", "A#2 50%" });
    const struct
    {
        const char* id;
        void (*edit) (kv::Sequence&);
    } cases[] = {
        { "len_dn", kv::SequenceEdits::lengthDown },
        { "len_up", kv::SequenceEdits::lengthUp },
        { "shift_l", kv::SequenceEdits::shiftLeft },
        { "shift_r", kv::SequenceEdits::shiftRight },
        { "tr_dn", [] (kv::Sequence& s) { kv::SequenceEdits::transpose (s, -1); } },
        { "tr_up", [] (kv::Sequence& s) { kv::SequenceEdits::transpose (s, 1); } },
        { "oct_tr_dn", [] (kv::Sequence& s) { kv::SequenceEdits::transpose (s, -12); } },
        { "oct_tr_up", [] (kv::Sequence& s) { kv::SequenceEdits::transpose (s, 12); } },
        { "clear", kv::SequenceEdits::clear },
    };
    for (const auto& c : cases)
    {
        load (start);
        auto expected = start;
        // The expected result comes from calling the edit directly on a copy. The test therefore
        // shows that each button runs its own edit, not that the edit itself is right.
        c.edit (expected);
        const auto before = edits();
        press (c.id);
        const auto s = sequence();
        EXPECT_EQ (s.length, expected.length) << c.id;
        // Compares steps past the length too, so an edit that leaves something different in the
        // unused part fails.
        for (int i = 0; i < kv::Sequence::maxSteps; ++i)
            EXPECT_EQ (s.steps[(size_t) i], expected.steps[(size_t) i]) << c.id << " step " << i;
        EXPECT_EQ (edits(), before + 1) << c.id << ": one edit through the processor";
    }

    // RANDOM keeps a length of eight or more and draws notes from its scales.
    load (repeated ("C2", 40));
    press ("random");
    auto s = sequence();
    EXPECT_EQ (s.length, 40);
    // The notes are random, so only their range can be checked.
    for (int i = 0; i < s.length; ++i)
        EXPECT_TRUE (s.steps[(size_t) i].note >= 36 && s.steps[(size_t) i].note <= 77) << i;
    EXPECT_FALSE (s.steps[0].rest);

    // MUTATE makes at most length / 6 changes, and from nothing makes a phrase.
    const auto randomised = s;
    press ("mutate");
    s = sequence();
    int changed = 0;
    // Counts steps that differ in any way. For 40 steps the limit is 40 / 6 = 6, and fewer is
    // fine, since a random change may leave a step as it was.
    for (int i = 0; i < s.length; ++i)
        changed += s.steps[(size_t) i] != randomised.steps[(size_t) i] ? 1 : 0;
    EXPECT_LE (changed, 6);
    EXPECT_EQ (s.length, 40);
    load ({});
    press ("mutate");
    EXPECT_EQ (sequence().length, 16);
}

TEST_F (SeqPage, PlayAndLoadSwitchPlaybackArpeggioAndRecording)
{
    // Set to something other than 0, so that PLAY switching the arpeggio off can be seen.
    synth.set ("arp_mode", 3.0f);
    press ("play");
    EXPECT_EQ (synth.value ("seq_play"), 1.0f);
    EXPECT_EQ (synth.value ("arp_mode"), 0.0f) << "the arpeggio gives way";
    press ("play");
    EXPECT_EQ (synth.value ("seq_play"), 0.0f);

    // LOAD while playing stops and records; LOAD again stops recording.
    setPlaying (true);
    press ("load");
    // The checks on recording follow a block of audio, whereas those on PLAY's parameters above
    // are made straight after the click.
    synth.block();
    EXPECT_EQ (synth.value ("seq_play"), 0.0f);
    EXPECT_TRUE (synth.recording.load());
    press ("load");
    synth.block();
    EXPECT_FALSE (synth.recording.load());

    // PLAY while recording ends the recording first.
    press ("load");
    synth.block();
    // Without a recording under way the next press would only test an ordinary PLAY, so the test
    // stops here if none began.
    ASSERT_TRUE (synth.recording.load());
    press ("play");
    synth.block();
    EXPECT_FALSE (synth.recording.load());
    EXPECT_EQ (synth.value ("seq_play"), 1.0f);
}

TEST_F (SeqPage, PlacedNotesSoundBrieflyUnlessTheSequencerPlays)
{
    mouse.click (cell (0, 50));
    EXPECT_TRUE (sounding (50));
    // The page keeps a count of holds for each note rather than a flag. That count lets a second
    // strike outlive the end of the first, as checked below.
    EXPECT_EQ (page.getAuditionsHeld()[50], 1);
    pumpUntil ([&] { return ! sounding (50); });
    EXPECT_FALSE (sounding (50)) << "the timer ends it";
    EXPECT_EQ (page.getAuditionsHeld()[50], 0);

    // Struck again before its end, a note lasts until the second strike's end.
    // (The framework's timers may fire late, or early by up to a timer
    // period, so the ends are called here rather than waited for.)
    page.audition (52);
    page.audition (52);
    // Two strikes bring the count to 2; this end lowers it to 1, and only the next one, reaching
    // 0, releases the key.
    page.endAudition (52);
    EXPECT_TRUE (sounding (52)) << "the first strike's end leaves the second sounding";
    page.endAudition (52);
    EXPECT_FALSE (sounding (52));
    // Each audition() also started its own timed end. Waiting the full two seconds lets both
    // arrive now, at a count of 0, rather than during the checks that follow.
    pumpUntil ([] { return false; }); // the two pending ends find nothing held

    // Erasing and shift-clicking are silent; so is placing while the sequence plays.
    mouse.click (cell (0, 50));
    mouse.click (cell (1, 45), shift);
    EXPECT_FALSE (anySounding());
    setPlaying (true);
    mouse.click (cell (3, 55));
    EXPECT_EQ (step (3).note, 55);
    EXPECT_FALSE (anySounding());
}

TEST (SeqPageAudition, ClosingThePageEndsItsNotes)
{
    // No fixture here, since its page would live until the test ends. The inner block destroys the
    // page while the processor lives on to be asked about its keys.
    UiTestProcessor synth;
    {
        kv::SeqView58 page (synth);
        Mouse (page).click (page.cellCentre (0, 48));
        EXPECT_TRUE (synth.keyboardState.isNoteOn (1, 48));
    }
    EXPECT_FALSE (synth.keyboardState.isNoteOn (1, 48)) << "not left hanging";
    pumpMessages (250); // the pending note-off finds the page gone and does nothing
    EXPECT_FALSE (synth.keyboardState.isNoteOn (1, 48));
}

//==============================================================================
TEST_F (SeqPage, TabsTurnFollowOffAndFollowJumpsToThePlayingPage)
{
    load (repeated ("C2", 100));
    setPlaying (true);
    // The page is the playing step divided by 32, rounded down: 31 is still on page 0, 32 opens
    // page 1 and 70 lies on page 2. The last entry jumps back from 99 to 5, as when a sequence
    // starts over.
    const struct
    {
        int playing;
        int page;
    } steps[] = { { 0, 0 }, { 31, 0 }, { 32, 1 }, { 70, 2 }, { 99, 3 }, { 5, 0 } };
    for (const auto& s : steps)
    {
        // The test plays both other parts by hand: it sets the step in place of the audio side and
        // calls tick() in place of the timer.
        synth.sequencerStep = s.playing;
        page.tick();
        EXPECT_EQ (page.getPage(), s.page) << s.playing;
    }

    mouse.click ({ 120 + 92 * 2 + 10, 160 });
    EXPECT_EQ (page.getPage(), 2);
    EXPECT_FALSE (page.isFollowing()) << "choosing a page stops following";
    // Step 40 belongs to page 1, so staying on page 2 shows that following is off.
    synth.sequencerStep = 40;
    page.tick();
    EXPECT_EQ (page.getPage(), 2);

    mouse.click ({ 540, 160 });
    EXPECT_TRUE (page.isFollowing());
    // Taken after the click on the follow button, so any repaint by the click itself is left out
    // and only the jump made by tick() counts.
    const auto repaints = page.getRepaintCount();
    page.tick();
    EXPECT_EQ (page.getPage(), 1);
    EXPECT_EQ (page.getRepaintCount() - repaints, 1) << "the jump shows, though the step stood still";
    EXPECT_EQ (page.getLastRepaintArea(), page.getLocalBounds());

    setPlaying (false);
    // Step 80 would be page 2. Following is still on, so only the stopped sequencer keeps the view
    // on page 1.
    synth.sequencerStep = 80;
    page.tick();
    EXPECT_EQ (page.getPage(), 1) << "a stopped sequencer is not followed";
}

TEST_F (SeqPage, RepaintsOnlyWhenWhatItShowsChanges)
{
    load (repeated ("C2", 16));
    // Uses up the repaint owed to the loaded sequence, so that the count below starts from a
    // settled page.
    page.tick();
    auto count = page.getRepaintCount();
    for (int i = 0; i < 30; ++i)
        page.tick();
    EXPECT_EQ (page.getRepaintCount(), count) << "idle";

    // A step moving repaints the LED strip only.
    setPlaying (true);
    synth.sequencerStep = 0;
    page.tick();
    count = page.getRepaintCount();
    synth.sequencerStep = 1;
    page.tick();
    // The second tick finds the same step and must add nothing, which is why the count may rise by
    // one only.
    page.tick();
    EXPECT_EQ (page.getRepaintCount(), count + 1);
    EXPECT_EQ (page.getLastRepaintArea(), page.stepLedStrip());
    // The strip must span all 32 columns, 1363 pixels from x = 120; a narrower one would leave old
    // LEDs lit on the screen.
    EXPECT_TRUE (page.stepLedStrip().contains (juce::Rectangle<int> (120, 188, 1363, 16)));

    // Anything else the page shows repaints it whole, once.
    const std::function<void()> changes[] = {
        [&] { synth.editSequence ([] (kv::Sequence& s) { s.steps[3].accent = true; }); },
        [&] { synth.recording = true; },
        [&] { synth.recording = false; },
        [&] { synth.set ("body", 2.0f); },
        [&] { setPlaying (false); },
    };
    // The changes run in this order for a reason: recording has to be on before it can be turned
    // off, and the last entry stops the playback started above, leaving the sequencer stopped for
    // the final check.
    for (const auto& change : changes)
    {
        change();
        count = page.getRepaintCount();
        page.tick();
        page.tick();
        EXPECT_EQ (page.getRepaintCount(), count + 1);
        EXPECT_EQ (page.getLastRepaintArea(), page.getLocalBounds());
    }

    // Playing with the stopped sequencer's step standing at -1 and its PLAY LED lit still shows.
    synth.sequencerStep = -1;
    // Settles the page on step -1 while stopped. Starting playback then leaves the step as it is,
    // so a page that compared only steps would miss the change.
    page.tick();
    count = page.getRepaintCount();
    setPlaying (true);
    page.tick();
    EXPECT_EQ (page.getRepaintCount(), count + 1) << "PLAY's LED";
}

TEST_F (SeqPage, TimerRepaintsOncePerStepWhileTheSequencePlays)
{
    // Audio and the page's timer in step, in audio time: 33 ms of audio per tick.
    load (repeated ("C2", 16));
    synth.set ("lfo_rate", 0.7f);
    // Plays the given time in ticks of 33 ms and returns the step changes seen together with the
    // repaints made. For 2.0 seconds that is 60 whole ticks, for 0.1 it is 3.
    const auto run = [&] (double seconds) {
        int steps = 0, last = synth.sequencerStep.load();
        const auto before = page.getRepaintCount();
        const auto samplesPerTick = 48000 * 33 / 1000;
        for (int t = 0; t < (int) (seconds * 1000 / 33); ++t)
        {
            // Whole blocks only: 48000 * 33 / 1000 is 1584 samples, which takes seven rounds of
            // 256.
            for (int done = 0; done < samplesPerTick; done += 256)
                synth.block();
            // A stopped sequencer counts as -1 whatever step it holds, so a leftover value is not
            // taken for movement.
            const auto now = synth.value ("seq_play") > 0.5f ? synth.sequencerStep.load() : -1;
            // Looks once per tick, as the page does, so several steps within one tick count as one
            // and the figure can be compared with the repaints.
            steps += now != last ? 1 : 0;
            last = now;
            page.tick();
        }
        return std::make_pair (steps, page.getRepaintCount() - before);
    };

    // Three ticks whose result is dropped; they take up the repaint for the loaded sequence before
    // the stopped page is measured.
    run (0.1);
    const auto [stoppedSteps, stoppedRepaints] = run (2.0);
    EXPECT_EQ (stoppedSteps, 0);
    EXPECT_EQ (stoppedRepaints, 0) << "stopped: no repaints";

    setPlaying (true);
    // Does the same for the start of playback, whose whole-page repaint would otherwise be counted
    // among the steps.
    run (0.1);
    const auto [playingSteps, playingRepaints] = run (2.0);
    EXPECT_GT (playingSteps, 4) << "the sequence moves";
    EXPECT_EQ (playingRepaints, playingSteps) << "one repaint per step seen";
    std::cout << "[ figures  ] playing: " << playingRepaints / 2.0 << " repaints/s at " << playingSteps / 2.0
              << " steps/s; stopped: " << stoppedRepaints / 2.0 << " repaints/s\n";
}

TEST_F (SeqPage, TheRunningTimerLeavesAnIdlePageAlone)
{
    load (repeated ("C2", 16));
    // Here the page's own timer runs while messages are delivered, with no tick() called by hand.
    // This first wait lets it show the loaded sequence before the count is read.
    pumpMessages (100);
    const auto count = page.getRepaintCount();
    pumpMessages (400);
    EXPECT_EQ (page.getRepaintCount(), count);
    synth.editSequence ([] (kv::Sequence& s) { s.steps[0].tie = true; });
    pumpUntil ([&] { return page.getRepaintCount() > count; });
    // Gives the timer time to run again, so that a second repaint for the same edit would be
    // noticed.
    pumpMessages (100);
    EXPECT_EQ (page.getRepaintCount(), count + 1) << "an edit from elsewhere shows, once";
}

//==============================================================================
TEST_F (SeqPage, ExportOfAnEmptySequenceOpensNoDialogAndSaysWhy)
{
    juce::StringArray told;
    page.onExportFailed = [&] (const juce::String& message) { told.add (message); };
    press ("export");
    EXPECT_FALSE (page.hasExportDialog());
    ASSERT_EQ (told.size(), 1);
    EXPECT_TRUE (told[0].contains ("empty")) << told[0];
}

TEST_F (SeqPage, AnExportThatWritesNothingSaysWhereAndWhy)
{
    const auto scratch = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile ("rq58-export-failures-" + juce::Uuid().toString());
    ASSERT_TRUE (scratch.createDirectory());
    // A plain file standing where a folder is expected: the path exists, but nothing can be
    // created below it.
    const auto inTheWay = scratch.getChildFile ("plain file");
    ASSERT_TRUE (inTheWay.replaceWithText ("not a folder"));
    const auto line = sequenceOf ({ "C2", "D2" });

    juce::StringArray told;
    page.onExportFailed = [&] (const juce::String& message) { told.add (message); };
    // The first three paths lack a usable parent folder: one is missing, one is a plain file and
    // one is missing two levels deep. The last two must stay silent, one because nothing was
    // chosen and one because the export succeeds.
    const struct
    {
        juce::File chosen;
        const char* says; // empty: no message
        juce::String names;
    } cases[] = {
        { scratch.getChildFile ("no such folder").getChildFile ("line.mid"), "There is no folder",
          scratch.getChildFile ("no such folder").getFullPathName() },
        { inTheWay.getChildFile ("line.mid"), "There is no folder", inTheWay.getFullPathName() },
        { scratch.getChildFile ("line.mid").getChildFile ("deeper").getChildFile ("x.mid"), "There is no folder", {} },
        { juce::File(), "", {} }, // the dialog was cancelled
        { scratch.getChildFile ("fine.mid"), "", {} },
    };
    for (const auto& c : cases)
    {
        told.clear();
        page.exportChosen (c.chosen, line);
        if (juce::String (c.says).isEmpty())
        {
            EXPECT_TRUE (told.isEmpty()) << c.chosen.getFullPathName() << ": " << told.joinIntoString ("|");
            continue;
        }
        ASSERT_EQ (told.size(), 1) << c.chosen.getFullPathName();
        EXPECT_TRUE (told[0].contains (c.says)) << told[0];
        EXPECT_TRUE (told[0].contains (c.names)) << told[0];
        // The failed export must not create the missing folders on its way either.
        EXPECT_FALSE (c.chosen.exists());
    }
    EXPECT_TRUE (scratch.getChildFile ("fine.mid").existsAsFile());

    // a folder that exists but takes no file of that name: here a folder holds the name
    told.clear();
    ASSERT_TRUE (scratch.getChildFile ("taken.mid").createDirectory());
    // A file inside keeps the folder from being removed as an empty one to make room for the
    // export.
    ASSERT_TRUE (scratch.getChildFile ("taken.mid").getChildFile ("inside").replaceWithText ("x"));
    page.exportChosen (scratch.getChildFile ("taken.mid"), line);
    ASSERT_EQ (told.size(), 1);
    EXPECT_TRUE (told[0].contains ("could not be written")) << told[0];
    EXPECT_TRUE (told[0].contains (scratch.getChildFile ("taken.mid").getFullPathName())) << told[0];

    scratch.deleteRecursively();
}

TEST_F (SeqPage, ARightClickRunsNoButton)
{
    load (sequenceOf ({ "C2", "D2 acc", "E2" }));
    // PLAY sets this to 0 when it starts the sequence, so a value of 2 that survives shows PLAY
    // did not run.
    synth.set ("arp_mode", 2.0f);
    const auto version = edits();
    for (const auto& b : page.buttons())
        mouse.click (b.bounds.getCentre(), juce::ModifierKeys::rightButtonModifier);
    // LOAD's effect on recording is read after a block of audio in the other tests, so one runs
    // here before recording is checked.
    synth.block();
    EXPECT_EQ (edits(), version);
    EXPECT_EQ (sequence().length, 3);
    EXPECT_EQ (synth.value ("seq_play"), 0.0f);
    EXPECT_EQ (synth.value ("arp_mode"), 2.0f);
    EXPECT_FALSE (synth.recording.load());
    EXPECT_FALSE (page.hasExportDialog());
}

TEST_F (SeqPage, PlayIsMarkedWhileItsParameterWaitsForMidiLearn)
{
    // Settles the page first, so that each of the two repaints counted below belongs to a change
    // of the mark.
    page.tick();
    const auto count = page.getRepaintCount();
    synth.startMidiLearn ("seq_play");
    page.tick();
    EXPECT_TRUE (page.isPlayLearnMarked());
    EXPECT_EQ (page.getRepaintCount(), count + 1);
    synth.cancelMidiLearn();
    page.tick();
    EXPECT_FALSE (page.isPlayLearnMarked());
    EXPECT_EQ (page.getRepaintCount(), count + 2);
    // Learning some other parameter must leave PLAY unmarked; the mark depends on which parameter
    // is waiting, not on learning being under way.
    synth.startMidiLearn ("vcf_freq");
    page.tick();
    EXPECT_FALSE (page.isPlayLearnMarked());
}

TEST (SeqPageExport, WritesAMidFileAndRemembersTheFolder)
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    // The remembered folder is not tied to a page object and can outlast a test. One that has
    // since been deleted gives the documents folder as well, as the end of this test shows.
    EXPECT_EQ (kv::SeqView58::exportStartFile(), documents.getChildFile ("RQ58 Sequence.mid"))
        << "the documents folder before the first export";

    const auto folder = makeUniqueFolder ("rq58-export");
    const auto sequence = sequenceOf ({ "C2 tie", "C2", "D2", "-" });
    ASSERT_TRUE (kv::SeqView58::exportTo (folder.getChildFile ("line.txt"), sequence));
    const auto written = folder.getChildFile ("line.mid");
    EXPECT_TRUE (written.existsAsFile()) << "the extension becomes .mid";
    EXPECT_FALSE (folder.getChildFile ("line.txt").exists());
    EXPECT_EQ (kv::SeqView58::exportStartFile(), folder.getChildFile ("RQ58 Sequence.mid"));

    // A failed export keeps the file that was there.
    const auto before = written.loadFileAsString();
    // An empty sequence is the simplest export that fails.
    EXPECT_FALSE (kv::SeqView58::exportTo (written, {}));
    EXPECT_EQ (written.loadFileAsString(), before);
    // One entry means that neither export left a temporary file beside the result.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);

    folder.deleteRecursively();
    EXPECT_EQ (kv::SeqView58::exportStartFile(), documents.getChildFile ("RQ58 Sequence.mid"))
        << "a folder that is gone is not offered";
}

} // namespace
