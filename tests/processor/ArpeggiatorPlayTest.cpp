// The arpeggiator played through the processor on the Host Tempo clock (no
// host: 120 BPM from the free-running counter, a 1/16 step every 6000
// samples), read from the notes it sends.

#include "support/TestProcessor.h"

#include <gtest/gtest.h>

namespace {
constexpr int C = 60, E = 64, G = 67;
constexpr int step = 6000;

struct Arp : TestProcessor
{
    Arp (int mode, int octaves = 1, bool mono = false)
    {
        set ("analog", 0.0f);
        set ("quality", 0.0f);
        set ("clock_src", 1.0f);
        set ("clock_div", 3.0f);
        set ("voices", mono ? 0.0f : 2.0f); // Mono or 4 voices
        set ("arp_mode", (float) mode);
        set ("arp_oct", (float) (octaves - 1));
        prepareToPlay (48000.0, 512);
    }

    std::vector<SentNote> play (int length, const std::vector<Note>& notes)
    {
        lastMidiOut.clear();
        render (length, notes);
        return sentNotes (lastMidiOut);
    }
};

std::vector<int> notesOn (const std::vector<SentNote>& sent)
{
    std::vector<int> notes;
    for (const auto& n : sent)
        if (n.on)
            notes.push_back (n.note);
    return notes;
}
} // namespace

TEST (ArpeggiatorPlay, PatternsThroughTheProcessor)
{
    struct Case
    {
        const char* name;
        int mode, octaves;
        std::vector<int> pressed; // in this order at sample 100, velocities 40, 70, 90
        std::vector<int> expected;
    };

    // The first key sounds on its press, alone; the walk then runs over all the keys.
    const std::vector<Case> cases = {
        { "up", 3, 1, { C, E, G }, { C, E, G, C, E, G } },
        { "up two octaves", 3, 2, { C, E, G }, { C, E, G, C + 12, E + 12, G + 12, C } },
        { "up and down", 2, 1, { C, E, G }, { C, E, G, E, C, E, G } },
        { "down", 1, 1, { C, E, G }, { C, G, E, C, G, E } },
        { "keys sorted whatever the press order", 3, 1, { G, C, E }, { G, E, G, C, E, G } },
    };

    for (const auto& c : cases)
    {
        for (const auto mono : { false, true })
        {
            Arp p (c.mode, c.octaves, mono);
            const auto sent = p.play (
                (int) c.expected.size() * step - 1,
                { { c.pressed[0], 100, -1, 40 }, { c.pressed[1], 100, -1, 70 }, { c.pressed[2], 100, -1, 90 } });
            const auto name = juce::String (c.name) + (mono ? " mono" : " poly");
            EXPECT_EQ (notesOn (sent), c.expected) << name;

            int count = 0;
            for (const auto& n : sent)
            {
                if (! n.on)
                    continue;
                EXPECT_EQ (n.sample, count == 0 ? 100 : count * step) << name;
                EXPECT_EQ (n.velocity, count == 0 ? 40 : 90) << name << ": the last key's velocity";
                ++count;
            }

            // Every note ends before the next starts: one note sounding at a time.
            int open = 0;
            for (const auto& n : sent)
            {
                open += n.on ? 1 : -1;
                EXPECT_LE (open, 1) << name << " at " << n.sample;
            }
        }
    }
}

TEST (ArpeggiatorPlay, OneKeyIsNotRestruck)
{
    for (const auto octaves : { 1, 2 })
    {
        Arp p (3, octaves);
        const auto sent = p.play (4 * step, { { 50, 100 } });
        const auto expected = octaves == 1 ? std::vector<int> { 50 } : std::vector<int> { 50, 62, 50, 62 };
        EXPECT_EQ (notesOn (sent), expected) << octaves << " octaves";
    }
}

TEST (ArpeggiatorPlay, ReleasingTheKeysStopsTheArpeggio)
{
    Arp p (3);
    const auto sent = p.play (4 * step, { { C, 100, 8000 }, { E, 100, 9000 } });
    ASSERT_FALSE (sent.empty());
    EXPECT_EQ (sent.back(), (SentNote { 9000, false, E, 0 })) << "the note sounding at the last release stops";
    EXPECT_EQ (notesOn (sent), (std::vector<int> { C, E }));
}

TEST (ArpeggiatorPlay, HoldLatchesAndANewChordReplacesIt)
{
    Arp p (3);
    p.set ("hold", 1.0f);
    auto sent = p.play (4 * step, { { C, 100, 1000 }, { E, 100, 1000 } });
    EXPECT_EQ (notesOn (sent), (std::vector<int> { C, E, C, E })) << "the chord runs on after its release";

    // A new key after letting go: the old chord is dropped and the walk starts again from the new key,
    // which Hold strikes on every step. The grid step at sample 0 still belongs to the old chord.
    sent = p.play (3 * step, { { G, 100 } });
    EXPECT_EQ (notesOn (sent), (std::vector<int> { C, G, G, G }));
    EXPECT_EQ (sent[2], (SentNote { 100, false, C, 0 }));
    EXPECT_EQ (sent[3], (SentNote { 100, true, G, 100 }));
}

TEST (ArpeggiatorPlay, MonoGlidesOnlyWithPortamentoOn)
{
    for (const auto portaMode : { 0.0f /* Auto */, 2.0f /* On */ })
    {
        Arp p (3, 1, true);
        p.set ("porta_mode", portaMode);
        p.set ("portamento", 0.5f);
        p.prepareToPlay (48000.0, 512);
        p.play (step + 10, { { C, 100 }, { G, 100 } });

        const auto& voice = p.getEngine().voices[0];
        EXPECT_EQ (voice.targetPitch, (float) G);
        if (portaMode > 1.0f)
            EXPECT_LT (voice.currentPitch, (float) G - 1.0f) << "gliding up from C";
        else
            EXPECT_EQ (voice.currentPitch, (float) G) << "Auto does not glide between arpeggio notes";
    }
}

TEST (ArpeggiatorPlay, SwitchingOffWhileKeysAreHeldPlaysThemDirectly)
{
    for (const auto mono : { false, true })
    {
        Arp p (3, 1, mono);
        p.play (step + 100, { { E, 100 }, { C, 100 }, { G, 100 } });
        p.set ("arp_mode", 0.0f);
        const auto sent = p.play (1000, {});

        std::vector<int> on;
        for (const auto& n : sent)
            if (n.on)
                on.push_back (n.note);

        if (mono)
            EXPECT_EQ (on, (std::vector<int> { G })) << "the mono priority note (Gate+Trig: the last pressed)";
        else
            EXPECT_EQ (on, (std::vector<int> { E, C, G })) << "the held chord, in press order";
    }
}
