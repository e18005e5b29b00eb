// Every note the engine starts must end: its voices released and exactly one
// note-off sent with the number its note-on went out with, whatever changed
// in between (the voice layout, Hold, the key transpose).

#include "support/TestEngine.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {
/** Keys pressed and released with everything the engine sends kept. */
struct Player : TestEngine
{
    std::vector<MidiOutEvent> sent;

    void drain()
    {
        sent.insert (sent.end(), midiOut.begin(), midiOut.end());
        midiOut.clear();
    }

    void press (int note)
    {
        noteOn (note, 0.8f);
        drain();
    }

    void release (int note)
    {
        noteOff (note);
        drain();
    }

    /** Renders n samples, keeping what is sent. */
    void play (int n)
    {
        std::array<float, 64> left {}, right {};
        for (int s = 0; s < n; s += 64)
        {
            samplePosition = 0;
            render (left.data(), right.data(), std::min (64, n - s));
            drain();
        }
    }

    void layout (int voiceCount, int unisonCount)
    {
        settings.voices = voiceCount;
        settings.unison = unisonCount;
    }

    /** Note-ons minus note-offs per sent note number; empty when every note ended. */
    std::map<int, int> unbalanced() const
    {
        std::map<int, int> count;
        for (const auto& e : sent)
            count[e.note] += e.isNoteOn ? 1 : -1;
        for (auto it = count.begin(); it != count.end();)
            it = it->second == 0 ? count.erase (it) : std::next (it);
        return count;
    }

    int gatedVoices() const
    {
        return (int) std::count_if (voices.begin(), voices.end(), [] (const Voice& v) { return v.gate; });
    }

    int notesOnFor (int note) const
    {
        return (int) std::count_if (sent.begin(), sent.end(),
                                    [note] (const MidiOutEvent& e) { return e.isNoteOn && e.note == note; });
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

TEST (NoteLifecycle, ReleasingEveryKeyAfterALayoutChangeEndsEveryNote)
{
    const struct
    {
        const char* name;
        int voicesBefore, unisonBefore;
        std::vector<int> heldBefore;
        int voicesAfter, unisonAfter;
        std::vector<int> pressedAfter;
        std::vector<int> releaseOrder;
    } cases[] = {
        { "mono to 4 voices", 1, 1, { 60 }, 4, 1, {}, { 60 } },
        { "unison 1 to 2", 4, 1, { 60, 64 }, 4, 2, {}, { 60, 64 } },
        { "8 voices to 2", 8, 1, { 60, 62, 64, 65, 67 }, 2, 1, {}, { 60, 62, 64, 65, 67 } },
        { "poly to mono", 4, 1, { 60, 64 }, 1, 1, {}, { 60, 64 } },
        { "poly to mono, released in reverse", 4, 1, { 60, 64 }, 1, 1, {}, { 64, 60 } },
        { "mono to poly, then a poly key", 1, 1, { 60 }, 4, 1, { 64 }, { 60, 64 } },
        { "mono with two keys to poly", 1, 1, { 60, 64 }, 4, 1, {}, { 60, 64 } },
        { "poly to mono, then a mono key", 4, 1, { 60, 64 }, 1, 1, { 67 }, { 67, 64, 60 } },
        { "poly to mono unison 4, then a mono key", 4, 1, { 60, 64 }, 1, 4, { 67 }, { 60, 67, 64 } },
        { "8 x 1 to 2 x 4, stealing", 8, 1, { 48, 50, 52, 53 }, 2, 4, { 55, 57, 59 }, { 48, 50, 52, 53, 55, 57, 59 } },
        { "mono key struck again in poly", 1, 1, { 60 }, 4, 1, { 60 }, { 60 } },
        { "poly key struck again in mono", 4, 1, { 60 }, 1, 1, { 60 }, { 60 } },
    };

    for (const auto& c : cases)
    {
        Player p;
        p.layout (c.voicesBefore, c.unisonBefore);
        for (const auto note : c.heldBefore)
            p.press (note);
        p.play (256);

        p.layout (c.voicesAfter, c.unisonAfter);
        for (const auto note : c.pressedAfter)
            p.press (note);
        p.play (256);

        for (const auto note : c.releaseOrder)
            p.release (note);

        EXPECT_EQ (p.gatedVoices(), 0) << c.name;
        EXPECT_FALSE (p.monoOn) << c.name;
        EXPECT_TRUE (std::none_of (p.groups.begin(), p.groups.end(), [] (const VoiceGroup& g) { return g.gate; }))
            << c.name;
        EXPECT_TRUE (p.unbalanced().empty()) << c.name << ": note-ons minus note-offs " << describe (p.unbalanced());
    }
}

TEST (NoteLifecycle, ALayoutChangeStillAppliesOnlyToTheNextNotes)
{
    Player p;
    p.layout (4, 1);
    p.press (60);
    p.press (64);
    p.layout (4, 2);
    EXPECT_TRUE (p.voices[0].gate);
    EXPECT_TRUE (p.voices[1].gate) << "a sounding note keeps its voices";

    p.press (67); // the new layout: a silent pair of voices
    EXPECT_TRUE (p.voices[4].gate && p.voices[5].gate);
    p.release (64);
    EXPECT_FALSE (p.voices[1].gate) << "64 ends on the voice it started";
    EXPECT_TRUE (p.voices[0].gate && p.voices[4].gate && p.voices[5].gate);
}

TEST (NoteLifecycle, AKeyPressedAgainUnderHoldKeepsSoundingUntilReleased)
{
    for (const auto voices : { 4, 1 })
    {
        Player p;
        p.layout (voices, 1);
        p.panel[PanelIndex::hold] = 1.0f; // the sustain pedal reaches the engine as Hold
        p.play (32);
        p.press (60);
        p.release (60);
        p.press (60);
        p.panel[PanelIndex::hold] = 0.0f;
        p.play (32);
        EXPECT_TRUE (p.voices[0].gate) << voices << " voices: the key is still down";

        p.release (60);
        EXPECT_EQ (p.gatedVoices(), 0) << voices;
        ASSERT_FALSE (p.sent.empty());
        EXPECT_FALSE (p.sent.back().isNoteOn) << voices;
        EXPECT_EQ (p.sent.back().note, 60) << voices;
    }
}

TEST (NoteLifecycle, NoteOffsCarryTheNumberTheirNoteOnWentOutWith)
{
    const struct
    {
        const char* name;
        int voices;
        bool pressSecondKey; // legato in mono, a second group in poly
    } cases[] = {
        { "poly", 4, false }, { "mono", 1, false }, { "mono legato", 1, true }, { "poly two keys", 4, true }
    };

    for (const auto& c : cases)
    {
        Player p;
        p.layout (c.voices, 1);
        p.press (60); // goes out as 60
        p.keyTranspose = 4;
        if (c.pressSecondKey)
            p.press (62); // goes out as 66
        p.keyTranspose = -3;
        p.release (60);
        if (c.pressSecondKey)
            p.release (62);

        EXPECT_EQ (p.notesOnFor (64), 0) << c.name;
        EXPECT_TRUE (p.unbalanced().empty()) << c.name << ": " << describe (p.unbalanced());
    }

    // A held note struck again after the transpose moved ends its old number first.
    Player again;
    again.layout (4, 1);
    again.panel[PanelIndex::hold] = 1.0f;
    again.play (32);
    again.press (60);
    again.release (60);
    again.keyTranspose = 5;
    again.press (60);
    again.release (60);
    again.panel[PanelIndex::hold] = 0.0f;
    again.play (32);
    EXPECT_TRUE (again.unbalanced().empty()) << describe (again.unbalanced());
}

TEST (NoteLifecycle, AllNotesOffEndsEverySentNoteAndForgetsTheKeys)
{
    Player p;
    p.layout (4, 1);
    p.press (60);
    p.press (64);
    p.keyTranspose = 2; // the note-offs keep the numbers that went out
    p.layout (1, 1);
    p.press (67); // on the mono stack, as 69
    p.allNotesOff();
    p.drain();

    EXPECT_TRUE (p.unbalanced().empty()) << describe (p.unbalanced());
    EXPECT_TRUE (p.heldNotes.empty());
    EXPECT_EQ (p.gatedVoices(), 0);
    for (const auto& v : p.voices)
        EXPECT_TRUE (v.envStage == Voice::idle || v.envStage == Voice::release);

    const auto before = p.sent.size();
    p.release (60); // forgotten: nothing happens
    p.allNotesOff();
    p.drain();
    EXPECT_EQ (p.sent.size(), before) << "nothing is sounding, so nothing more is sent";
}
