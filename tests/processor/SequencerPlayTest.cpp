// Sequencer playback and recording through the processor, read from the
// notes it sends. The Host Tempo clock without a host runs at 120 BPM from
// the free-running counter: a 1/16 step every 6000 samples.

#include "support/TestProcessor.h"

#include <gtest/gtest.h>

#include <set>

namespace {
// At 48 kHz and 120 BPM a beat is 24000 samples, and a 1/16 is a quarter of it.
constexpr int step = 6000;
// Octaves are named so that C4 is note 60.
constexpr int C3 = 48, D3 = 50, E3 = 52, F3 = 53, G3 = 55;

// Turns step texts such as "D3 tie" into a sequence through the same parser that reads a stored
// one.
kv::Sequence sequenceOf (std::vector<const char*> texts)
{
    juce::Array<juce::var> items;
    for (auto* t : texts)
        items.add (t);
    return kv::Sequence::fromVar (items);
}

// A processor set up with a sequence and clock for these tests. Parameters and sequence are in
// place before prepareToPlay, so playback can begin at the first rendered sample.
struct Seq : TestProcessor
{
    explicit Seq (std::vector<const char*> steps, bool mono = false, bool hostClock = true, bool play = true)
    {
        set ("analog", 0.0f);
        set ("quality", 0.0f);
        set ("clock_src", hostClock ? 1.0f : 0.0f);
        set ("clock_div", 3.0f);
        set ("voices", mono ? 0.0f : 2.0f);
        const auto s = sequenceOf (steps);
        editSequence ([&s] (kv::Sequence& live) { live = s; });
        set ("seq_play", play ? 1.0f : 0.0f);
        prepareToPlay (48000.0, 512);
    }

    // Renders on from where the last call stopped and returns the notes sent. The output list is
    // cleared first, so the sample positions count from the start of this call.
    std::vector<SentNote> play (int length, const std::vector<Note>& notes = {}, int block = 512)
    {
        lastMidiOut.clear();
        render (length, notes, block);
        return sentNotes (lastMidiOut);
    }
};

// 95 is the velocity expected of a step without an accent; accented ones are expected at 127.
SentNote on (int sample, int note, int velocity = 95) { return { sample, true, note, velocity }; }
SentNote off (int sample, int note) { return { sample, false, note, 0 }; }
} // namespace

// Walks one loop through each step type. Where one note gives way to another at the same sample,
// the note-off must come first.
TEST (SequencerPlay, RestsTiesSlidesAndAccents)
{
    const std::vector<SentNote> expected = {
        on (0, C3, 127), off (3000, C3),                  // accent, gate 0.5
                                                          // step 1 rests
        on (12000, D3),                                   // tied: no gate-off
        off (18000, D3), on (18000, E3),                  // struck again after the tie
        off (24000, E3), on (24000, F3),                  // F3 slides: E3 held into it
        off (27000, F3), on (30000, G3), off (33000, G3), //
        on (36000, C3, 127),                              // the loop
    };

    for (const auto mono : { false, true })
    {
        // The one extra sample past six steps catches the first note of the next loop, at 36000.
        Seq p ({ "C3 acc", "-", "D3 tie", "E3", "F3 slide", "G3" }, mono);
        EXPECT_EQ (p.play (6 * step + 1), expected) << (mono ? "mono" : "poly");
    }
}

TEST (SequencerPlay, TiesAndSlidesAcrossTheLoop)
{
    struct Case
    {
        const char* name;
        std::vector<const char*> steps;
        std::vector<SentNote> expected;
    };

    // Each loop has two steps and returns to step 0 at sample 12000. A plain D3 from 6000 would
    // end at 9000 with the half-length gate, so an end at 12000 shows the hold across the loop.
    const std::vector<Case> cases = {
        { "a tie on the last step holds into step 0",
          { "C3", "D3 tie" },
          { on (0, C3), off (3000, C3), on (6000, D3), off (12000, D3), on (12000, C3) } },
        { "a slide on step 0 holds the last step into it",
          { "C3 slide", "D3" },
          { on (0, C3), off (3000, C3), on (6000, D3), off (12000, D3), on (12000, C3) } },
        { "a rest after a tied step stops the note at the rest",
          { "C3 tie", "-" },
          { on (0, C3), off (6000, C3), on (12000, C3) } },
        { "probability 0 never plays", { "C3 0%", "D3" }, { on (6000, D3), off (9000, D3) } },
    };

    for (const auto& c : cases)
        for (const auto mono : { false, true })
            EXPECT_EQ (Seq (c.steps, mono).play (2 * step + 1), c.expected) << c.name << (mono ? " mono" : " poly");
}

// Stops 100 samples into the sliding step and looks at the voice itself, since the sent notes do
// not show the glide.
TEST (SequencerPlay, SlideGlidesInMono)
{
    Seq p ({ "C3", "G3 slide" }, true);
    p.play (step + 100);
    const auto& voice = p.getEngine().voices[0];
    EXPECT_EQ (voice.targetPitch, (float) G3);
    // The target is already 55, but the current pitch must lie strictly between 48 and 54.5.
    EXPECT_LT (voice.currentPitch, (float) G3 - 0.5f) << "still gliding 100 samples into the sliding step";
    EXPECT_GT (voice.currentPitch, (float) C3);
}

// With a gate as long as the step, a repeated note still needs its own note-off and note-on at the
// boundary, or the second C3 would not be struck.
TEST (SequencerPlay, FullGateLengthStrikesAgainWithoutAGap)
{
    for (const auto mono : { false, true })
    {
        Seq p ({ "C3", "C3", "D3" }, mono);
        p.set ("gate_len", 1.0f);
        EXPECT_EQ (p.play (3 * step + 1),
                   (std::vector<SentNote> { on (0, C3), off (6000, C3), on (6000, C3), off (12000, C3), on (12000, D3),
                                            off (18000, D3), on (18000, C3) }))
            << (mono ? "mono" : "poly");
    }
}

// A key sets the transposition by its distance from C4, and takes effect at the next step.
TEST (SequencerPlay, KeysTransposeTheFollowingSteps)
{
    Seq p ({ "C3", "C3" });
    // Pressed at 7000, inside the step that began at 6000, the key leaves that step alone. The one
    // at 12000 plays 48 + 2 = 50, although the key was released at 8000.
    const auto sent = p.play (3 * step, { { 62, 7000, 8000 } }); // D4: +2, not heard
    EXPECT_EQ (sent, (std::vector<SentNote> { on (0, C3), off (3000, C3), on (6000, C3), off (9000, C3),
                                              on (12000, C3 + 2), off (15000, C3 + 2) }));

    // With key transpose off the key sounds as an ordinary note, and the sequence keeps its own
    // pitch.
    Seq heard ({ "C3", "C3" });
    heard.set ("seq_keytr", 0.0f);
    const auto both = heard.play (2 * step, { { 62, 7000, 8000 } });
    EXPECT_NE (std::find (both.begin(), both.end(), on (7000, 62, 100)), both.end()) << "keys play along";
    EXPECT_EQ (both.back(), off (9000, C3)) << "and do not transpose";
}

TEST (SequencerPlay, StartRules)
{
    struct Case
    {
        const char* name;
        bool hostClock;
        int switchAt; // sample at which seq_play turns on (a block boundary)
        int firstTick;
    };

    // Half a step is 3000 samples. Switching on at 1000 falls before it and plays late but at
    // once; 4000 falls after it and waits for 6000.
    const std::vector<Case> cases = {
        { "Modulator restarts the LFO and plays at once", false, 1000, 1000 },
        { "Host Tempo, first half of a step: plays at once", true, 1000, 1000 },
        { "Host Tempo, second half: waits for the grid", true, 4000, 6000 },
    };

    for (const auto& c : cases)
    {
        Seq p ({ "C3", "D3" }, false, c.hostClock, false);
        p.set ("lfo_rate", 0.3f);
        p.prepareToPlay (48000.0, 512);
        // Rendering the lead-in as a single block of switchAt samples makes the switch land
        // exactly on a block boundary.
        EXPECT_TRUE (p.play (c.switchAt, {}, c.switchAt).empty()) << c.name;
        p.set ("seq_play", 1.0f);
        const auto sent = p.play (step);
        ASSERT_FALSE (sent.empty()) << c.name;
        // Positions restart with each play call, so a first tick at 6000 after switching at 4000
        // is expected at 2000.
        EXPECT_EQ (sent.front(), on (c.firstTick - c.switchAt, C3)) << c.name;
    }
}

// The tied step has no gate-off of its own, so stopping the sequencer has to send it, or the note
// would hang.
TEST (SequencerPlay, SwitchingOffEndsTheNote)
{
    Seq p ({ "C3 tie" });
    p.play (step);
    p.set ("seq_play", 0.0f);
    EXPECT_EQ (p.play (100), (std::vector<SentNote> { off (0, C3) }));
    EXPECT_EQ (p.sequencerStep.load(), -1);
}

// Records a key, a tie, another key and a rest, then checks the steps and plays them back.
TEST (SequencerPlay, RecordingFromTheKeyboard)
{
    Seq p ({ "C3", "D3" }, false, true, false);
    const auto version = p.sequenceVersion.load();

    p.postCommand (UiCommand::ToggleRecord);
    // Commands wait for the audio thread, so a block has to run before their effect can be seen.
    p.process (64);
    EXPECT_TRUE (p.recording.load());
    EXPECT_EQ (p.getSequence().length, 0) << "recording starts with an empty sequence";
    EXPECT_GT (p.sequenceVersion.load(), version) << "handed back to the live sequence";

    auto sent = p.play (2000, { { 43, 100, 200 } });
    EXPECT_EQ (sent.front(), on (100, 43, 100)) << "a recorded key also sounds";

    // A tie marks the step recorded last and adds none: it lands on note 43, and the next key
    // becomes step 1.
    p.postCommand (UiCommand::RecordTie);
    p.play (1000, { { 45, 100, 200 } });
    // A rest does add a step, and that step carries over the note before it, 45.
    p.postCommand (UiCommand::RecordRest);
    p.play (1000);

    const auto s = p.getSequence();
    ASSERT_EQ (s.length, 3);
    EXPECT_EQ (s.steps[0].note, 43);
    EXPECT_TRUE (s.steps[0].tie);
    EXPECT_EQ (s.steps[1].note, 45);
    EXPECT_FALSE (s.steps[1].tie);
    EXPECT_TRUE (s.steps[2].rest);
    EXPECT_EQ (s.steps[2].note, 45);

    p.postCommand (UiCommand::ToggleRecord);
    p.play (100);
    EXPECT_FALSE (p.recording.load());

    // The recorded sequence plays.
    p.set ("seq_play", 1.0f);
    // Runs long enough for a start that has to wait for the grid.
    sent = p.play (step + 100);
    ASSERT_FALSE (sent.empty());
    EXPECT_EQ (sent.front().note, 43);
}

// Plays one key more than a sequence can hold: the hundredth ends recording, and the last must not
// be stored.
TEST (SequencerPlay, HundredthStepEndsRecording)
{
    Seq p ({}, false, true, false);
    p.postCommand (UiCommand::ToggleRecord);
    std::vector<TestProcessor::Note> keys;
    // Key k is struck at 100 * k + 10 and released 50 samples later, so keys do not overlap.
    for (int k = 0; k < 101; ++k)
        keys.push_back ({ 40 + k % 30, 100 * k + 10, 100 * k + 60 });
    p.play (101 * 100 + 100, keys);

    EXPECT_FALSE (p.recording.load());
    const auto s = p.getSequence();
    ASSERT_EQ (s.length, 100);
    // Step 99 holds the hundredth key, 40 + 9 = 49. The extra key would have been 50.
    EXPECT_EQ (s.steps[99].note, 40 + 99 % 30);
}

TEST (SequencerPlay, SentNotesAreThePlayedNotes)
{
    // Sample by sample, the notes the voices hold open are the notes the MIDI output holds open:
    // for the sequencer and for the arpeggiator, mono and poly.
    for (const auto arpeggio : { false, true })
    {
        for (const auto mono : { false, true })
        {
            const auto name = juce::String (arpeggio ? "arpeggio " : "sequence ") + (mono ? "mono" : "poly");
            // The LFO clock is used here. For the arpeggio runs the sequencer stays off, so its
            // notes cannot mix in.
            Seq p ({ "C3 acc", "D3 tie", "E3 slide", "-", "G3 50%", "A3", "C4 tie", "C4" }, mono, false, ! arpeggio);
            p.set ("lfo_rate", 0.75f);
            p.set ("gate_len", 0.3f);
            p.set ("arp_mode", arpeggio ? 2.0f : 0.0f);
            p.set ("arp_oct", 1.0f);
            p.prepareToPlay (48000.0, 512);
            // A multiset, because the same note may be open more than once.
            std::multiset<int> sent;
            int mismatches = 0, changes = 0;

            // Blocks of one sample let the engine state be compared with the output after each
            // sample.
            for (int sample = 0; sample < 96000; ++sample)
            {
                juce::MidiBuffer midi;
                // Keys 48, 51, 54 and so on start every 20000 samples and are released 14900
                // later, leaving gaps with no new key down.
                if (arpeggio && sample % 20000 == 100)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 48 + (sample / 20000) * 3, (juce::uint8) 90), 0);
                if (arpeggio && sample % 20000 == 15000)
                    midi.addEvent (juce::MidiMessage::noteOff (1, 48 + (sample / 20000) * 3), 0);
                // This key is never released, so the arpeggiator has two keys until 35000 and
                // keeps at least one from then on.
                if (arpeggio && sample == 30000)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 43, (juce::uint8) 70), 0);
                p.process (1, midi);

                for (const auto n : sentNotes (midi))
                {
                    ++changes;
                    if (n.on)
                        sent.insert (n.note);
                    else if (sent.count (n.note) > 0)
                        sent.erase (sent.find (n.note));
                    else
                        ++mismatches; // a note-off for a note not sent
                }

                const auto& e = p.getEngine();
                std::multiset<int> played;
                // Mono keeps its sounding note in monoOn and monoNote, while poly has one gate per
                // group, so the two are read differently.
                if (mono)
                {
                    if (e.monoOn)
                        played.insert (e.monoNote);
                }
                else
                {
                    for (const auto& g : e.groups)
                        if (g.gate)
                            played.insert (g.note);
                }

                if (played != sent)
                    ++mismatches;
            }

            EXPECT_EQ (mismatches, 0) << name;
            // Two empty sets also match, so a silent run would pass without this check.
            EXPECT_GT (changes, 20) << name << ": it played";
        }
    }
}
