// Notes in a loaded tuning: which keys the voice manager sounds, at what
// pitch, and what goes out as MIDI, when a key the tuning leaves unmapped
// meets the mono note priority or a polyphonic group.

#include "support/TestEngine.h"

#include <gtest/gtest.h>

namespace {
/** Every key a quarter tone sharp, except key 61, which plays nothing. */
kv::TuningTable quarterSharpWithoutKey61()
{
    kv::TuningTable table;
    table.standard = false;
    for (int key = 0; key < 128; ++key)
    {
        table.pitch[(size_t) key] = (float) key + 0.5f;
        table.mapped[(size_t) key] = key != 61;
    }
    return table;
}

struct Sent
{
    bool on;
    int note;
    bool operator== (const Sent& o) const { return on == o.on && note == o.note; }
};

std::ostream& operator<< (std::ostream& out, const Sent& s) { return out << (s.on ? "on " : "off ") << s.note; }

std::vector<Sent> takeSent (SynthEngine& engine)
{
    std::vector<Sent> sent;
    for (const auto& e : engine.midiOut)
        sent.push_back ({ e.isNoteOn, e.note });
    engine.midiOut.clear();
    return sent;
}

struct TunedEngine : TestEngine
{
    explicit TunedEngine (int voiceCount)
    {
        settings.voices = voiceCount;
        tuning = quarterSharpWithoutKey61();
    }
};
} // namespace

TEST (TuningNotes, MonoAnUnmappedKeyIsNotAKeyAtAll)
{
    TunedEngine engine (1);
    engine.noteOn (60, 0.8f);
    EXPECT_FLOAT_EQ (engine.voices[0].targetPitch, 60.5f);
    EXPECT_EQ (takeSent (engine), (std::vector<Sent> { { true, 60 } })) << "the note number goes out";

    // Pressed and let go over a held key: nothing moves, nothing is sent.
    engine.noteOn (61, 0.8f);
    engine.run (256);
    EXPECT_EQ (engine.monoNote, 60);
    EXPECT_TRUE (engine.voices[0].gate);
    EXPECT_FLOAT_EQ (engine.voices[0].targetPitch, 60.5f);
    engine.noteOff (61);
    EXPECT_EQ (engine.monoNote, 60);
    EXPECT_TRUE (engine.voices[0].gate);
    EXPECT_TRUE (takeSent (engine).empty());

    engine.noteOn (62, 0.8f);
    EXPECT_FLOAT_EQ (engine.voices[0].targetPitch, 62.5f);
    EXPECT_FLOAT_EQ (engine.voices[0].notePitch, 62.5f);
    EXPECT_EQ (takeSent (engine), (std::vector<Sent> { { false, 60 }, { true, 62 } }));
}

TEST (TuningNotes, PolyAnUnmappedKeyTakesNoGroup)
{
    TunedEngine engine (4);
    engine.noteOn (61, 0.8f);
    engine.noteOn (64, 0.8f);
    EXPECT_EQ (engine.groups[0].note, 64) << "the first group goes to the first key that plays";
    EXPECT_EQ (engine.groups[1].note, -1);
    EXPECT_FLOAT_EQ (engine.voices[0].targetPitch, 64.5f);
    EXPECT_EQ (takeSent (engine), (std::vector<Sent> { { true, 64 } }));
}

TEST (TuningNotes, ANewTableMovesTheNextNotesOnly)
{
    TunedEngine engine (4);
    engine.noteOn (60, 0.8f);
    engine.run (64);

    // The table changes while the note sounds: it keeps its pitch until struck again.
    auto table = quarterSharpWithoutKey61();
    table.pitch[60] = 59.0f;
    table.mapped[64] = false;
    engine.tuning = table;
    engine.run (64);
    EXPECT_FLOAT_EQ (engine.voices[0].currentPitch, 60.5f);

    engine.noteOn (60, 0.8f);
    EXPECT_FLOAT_EQ (engine.voices[0].targetPitch, 59.0f);

    // A key that became unmapped while held in mono: when the priority falls
    // back to it, the stack is released instead of playing it.
    TunedEngine mono (1);
    mono.noteOn (64, 0.8f);
    mono.noteOn (67, 0.8f); // Gate+Trig: the newest key sounds
    EXPECT_EQ (mono.monoNote, 67);
    mono.tuning = table;
    takeSent (mono);
    mono.noteOff (67);
    EXPECT_EQ (mono.monoNote, -1);
    EXPECT_FALSE (mono.voices[0].gate);
    EXPECT_EQ (takeSent (mono), (std::vector<Sent> { { false, 67 } }));
}
