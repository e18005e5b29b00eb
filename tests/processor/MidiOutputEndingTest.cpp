// Nothing the synthesizer sent may be left hanging on the receiving
// instrument: panic, the power switch and a quality change end every note
// with a note-off, and so does every note the keys, the arpeggiator and the
// sequencer play side by side, across changes between mono and poly, and in
// a burst too large for one sub-block's queue.

#include "support/TestProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {
/** Note-ons minus note-offs per note number in a MIDI buffer. */
std::map<int, int> hanging (const juce::MidiBuffer& midi)
{
    std::map<int, int> count;
    for (const auto m : midi)
    {
        const auto message = m.getMessage();
        if (message.isNoteOn())
            ++count[message.getNoteNumber()];
        else if (message.isNoteOff())
            --count[message.getNoteNumber()];
    }
    for (auto it = count.begin(); it != count.end();)
        it = it->second == 0 ? count.erase (it) : std::next (it);
    return count;
}
} // namespace

TEST (MidiOutputEnding, PanicPowerAndQualityEndEverySentNote)
{
    const struct
    {
        const char* name;
        std::function<void (TestProcessor&, juce::MidiBuffer&)> act;
    } cases[] = {
        { "all notes off",
          [] (TestProcessor&, juce::MidiBuffer& m) {
              m.addEvent (juce::MidiMessage::controllerEvent (3, 123, 0), 100);
          } },
        { "all sound off",
          [] (TestProcessor&, juce::MidiBuffer& m) {
              m.addEvent (juce::MidiMessage::controllerEvent (1, 120, 0), 0);
          } },
        { "panic command", [] (TestProcessor& p, juce::MidiBuffer&) { p.postCommand (UiCommand::AllNotesOff); } },
        { "power off", [] (TestProcessor& p, juce::MidiBuffer&) { p.powerOn = false; } },
        { "quality change", [] (TestProcessor& p, juce::MidiBuffer&) { p.set ("quality", 2.0f); } },
    };

    for (const auto& c : cases)
    {
        TestProcessor p;
        p.set ("voices", 4.0f);
        p.render (512, { { 60, 10 }, { 64, 20 } });
        p.keyTranspose = 0;
        ASSERT_EQ (hanging (p.lastMidiOut).size(), 2u);

        juce::MidiBuffer midi;
        c.act (p, midi);
        auto block = p.process (256, midi);
        p.lastMidiOut.addEvents (midi, 0, -1, 512);
        EXPECT_TRUE (hanging (p.lastMidiOut).empty()) << c.name;
        EXPECT_FALSE (p.getEngine().voices[0].gate) << c.name;
    }
}

namespace {
constexpr int C3 = 48, E3 = 52, C4 = 60, E4 = 64, G4 = 67;
constexpr int step16th = 6000; // 1/16 at 120 BPM and 48 kHz

kv::Sequence sequenceOf (std::vector<const char*> texts)
{
    juce::Array<juce::var> items;
    for (auto* t : texts)
        items.add (t);
    return kv::Sequence::fromVar (items);
}

/** A processor played in blocks of 64 samples, keeping every note it sends
    at its sample position in the whole session. */
struct Session : TestProcessor
{
    std::vector<SentNote> sent;
    int now = 0;
    juce::MidiBuffer pending; // taken by the next block, at its start

    explicit Session (int voicesIndex)
    {
        set ("analog", 0.0f);
        set ("quality", 0.0f);
        set ("voices", (float) voicesIndex);
        prepareToPlay (48000.0, 512);
    }

    void useSequence (std::vector<const char*> steps)
    {
        const auto s = sequenceOf (steps);
        editSequence ([&s] (kv::Sequence& live) { live = s; });
    }

    void press (int note) { pending.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0); }
    void release (int note) { pending.addEvent (juce::MidiMessage::noteOff (1, note), 0); }

    /** Plays on to sample `until` of the session (at least one block, so that pending events are taken). */
    void playTo (int until)
    {
        do
        {
            const auto n = juce::jlimit (1, 64, until - now);
            auto midi = pending;
            pending.clear();
            process (n, midi);
            for (const auto& s : sentNotes (midi))
                sent.push_back ({ s.sample + now, s.on, s.note, s.velocity });
            now += n;
        } while (now < until);
    }

    /** Note-ons minus note-offs per note number of everything sent. */
    std::map<int, int> unbalanced() const
    {
        std::map<int, int> count;
        for (const auto& s : sent)
            count[s.note] += s.on ? 1 : -1;
        for (auto it = count.begin(); it != count.end();)
            it = it->second == 0 ? count.erase (it) : std::next (it);
        return count;
    }

    std::vector<int> gatedNotes() const
    {
        std::vector<int> notes;
        for (const auto& v : getEngine().voices)
            if (v.gate)
                notes.push_back (v.note);
        return notes;
    }

    int gatedVoicesOn (int note) const
    {
        const auto notes = gatedNotes();
        return (int) std::count (notes.begin(), notes.end(), note);
    }

    int noteOffsOf (int note, int from, int to) const
    {
        return (int) std::count_if (sent.begin(), sent.end(), [=] (const SentNote& s) {
            return ! s.on && s.note == note && s.sample >= from && s.sample < to;
        });
    }
};

std::string describe (const std::map<int, int>& counts)
{
    std::string text;
    for (const auto& [note, difference] : counts)
        text += std::to_string (note) + ":" + std::to_string (difference) + " ";
    return text;
}
} // namespace

TEST (MidiOutputEnding, ASequencerSlideTakesOnlyTheSequencersOwnNote)
{
    // 4 voices, keys play along with the sequence; its second step slides.
    Session p (2);
    p.set ("clock_src", 1.0f);
    p.set ("seq_keytr", 0.0f);
    p.useSequence ({ "C3", "E3 slide", "E3", "E3" });
    p.set ("seq_play", 1.0f);

    p.playTo (2400); // 0.05 s
    p.press (G4);
    p.playTo (step16th + 1000); // the slide has happened
    EXPECT_EQ (p.gatedVoicesOn (G4), 1) << "the held key keeps its voice";
    p.playTo (14400); // 0.3 s
    EXPECT_EQ (p.noteOffsOf (G4, 0, 14400), 0) << "no note-off while the key is down";
    p.release (G4);
    p.playTo (19200); // 0.4 s
    p.set ("seq_play", 0.0f);
    p.playTo (48000);

    EXPECT_EQ (p.noteOffsOf (G4, 14400, 48000), 1);
    EXPECT_TRUE (p.gatedNotes().empty());
    EXPECT_TRUE (p.unbalanced().empty()) << describe (p.unbalanced());
}

TEST (MidiOutputEnding, ArpeggioAndSequenceNotesEndAcrossAChangeBetweenMonoAndPoly)
{
    // Mono arpeggio Up over C4 + E4, then 8 voices, then let go.
    {
        Session p (0);
        p.set ("arp_mode", 3.0f);
        p.press (C4);
        p.press (E4);
        p.playTo (4800);
        p.set ("voices", 4.0f);
        p.playTo (48000); // the arpeggio steps on in the new layout
        p.release (C4);
        p.release (E4);
        p.playTo (60000);
        EXPECT_TRUE (p.gatedNotes().empty()) << "mono to poly";
        EXPECT_TRUE (p.unbalanced().empty()) << "mono to poly: " << describe (p.unbalanced());
    }

    // A sequence at 8 voices whose tied first note is sounding when the patch goes mono, and back.
    for (const auto& [before, after] : { std::pair { 4, 0 }, std::pair { 0, 4 } })
    {
        Session p (before);
        p.set ("clock_src", 1.0f);
        p.useSequence ({ "C3 tie", "D3", "E3 tie", "F3" });
        p.set ("seq_play", 1.0f);
        p.playTo (3000); // inside the tied C3
        p.set ("voices", (float) after);
        p.playTo (4 * step16th + 3000);
        p.set ("seq_play", 0.0f);
        p.playTo (48000);
        EXPECT_TRUE (p.gatedNotes().empty()) << before << " to " << after;
        EXPECT_TRUE (p.unbalanced().empty()) << before << " to " << after << ": " << describe (p.unbalanced());
    }
}

TEST (MidiOutputEnding, KeysPlayedBesideTheSequenceEndWhenItStopsUnderAnArpeggioMode)
{
    // An arpeggio mode and the sequencer switched on together, as a state or automation can.
    for (const auto voicesIndex : { 2, 0 })
    {
        Session p (voicesIndex);
        p.set ("seq_keytr", 0.0f);
        p.useSequence ({ "C3", "E3" });
        p.set ("arp_mode", 3.0f);
        p.set ("seq_play", 1.0f);
        p.playTo (1000);
        p.press (E4);
        p.press (G4);
        p.playTo (12000);
        p.set ("seq_play", 0.0f);
        p.playTo (40000);
        p.release (E4);
        p.release (G4);
        p.playTo (60000);
        EXPECT_TRUE (p.gatedNotes().empty()) << voicesIndex;
        EXPECT_TRUE (p.unbalanced().empty()) << voicesIndex << ": " << describe (p.unbalanced());
    }
}

TEST (MidiOutputEnding, ASequenceArrivingUnderAPlayingArpeggioEndsTheArpeggioNote)
{
    // Play on with no steps leaves the arpeggiator running until a sequence arrives.
    for (const auto voicesIndex : { 2, 0 })
    {
        Session p (voicesIndex);
        p.set ("seq_keytr", 0.0f);
        p.useSequence ({});
        p.set ("arp_mode", 3.0f);
        p.set ("seq_play", 1.0f);
        p.press (C4);
        p.playTo (4800);
        ASSERT_FALSE (p.gatedNotes().empty()) << voicesIndex << ": the arpeggio plays";

        p.useSequence ({ "C3 tie", "-" });
        p.playTo (9000);
        p.release (C4);
        p.playTo (20000);
        EXPECT_EQ (p.gatedVoicesOn (C4), 0) << voicesIndex << ": the arpeggio note ended when the sequence took over";
        p.set ("seq_play", 0.0f);
        p.playTo (40000);
        EXPECT_TRUE (p.gatedNotes().empty()) << voicesIndex;
        EXPECT_TRUE (p.unbalanced().empty()) << voicesIndex << ": " << describe (p.unbalanced());
    }
}

TEST (MidiOutputEnding, ABurstOfNotesNeverLosesANoteOffForANoteThatWentOut)
{
    // 40 keys on one sample at 8 voices: each past the eighth steals a group.
    Session p (4);
    for (int note = 24; note < 64; ++note)
        p.press (note);
    p.playTo (64);
    for (int note = 24; note < 64; ++note)
        p.release (note);
    p.playTo (4800);

    ASSERT_FALSE (p.sent.empty());
    EXPECT_TRUE (p.gatedNotes().empty());
    EXPECT_TRUE (p.unbalanced().empty()) << describe (p.unbalanced());

    // Never a note-off for a note that is not on.
    std::map<int, int> on;
    for (const auto& s : p.sent)
        EXPECT_GE (on[s.note] += s.on ? 1 : -1, 0) << s;
}
