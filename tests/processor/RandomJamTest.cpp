// Random jam sessions. A seeded player works everything a musician can reach
// while notes sound (keys, the sustain pedal, Hold, every arpeggio mode and
// octave range, the sequencer switch, the voice count and unison, the key
// transpose, panic) through short sessions cut into small blocks, then lets go
// of everything. Keys go down on any channel, in MPE zones or none, among
// bends, pressure, slides and zone configuration messages; the same note
// number may be held on two channels. Each session must end with no voice gated and, per note
// number, exactly one note-off sent for every note-on, never a note-off for a
// note that is not on.
//
// RQ58_JAM_SEED=n replays session n alone and prints what the player did.

#include "support/TestProcessor.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {
constexpr int firstSeed = 1;
constexpr int sessionCount = 3000;
constexpr double jamRate = 24000.0; // half the usual rate: twice the steps for the same work

/** The player's dice: splitmix64, so that a seed replays the same session on every platform. */
struct Dice
{
    std::uint64_t state;

    explicit Dice (std::uint32_t seed)
        : state (seed)
    {}

    std::uint32_t next()
    {
        auto z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return (std::uint32_t) ((z ^ (z >> 31)) >> 32);
    }

    int below (int n) { return (int) (next() % (std::uint32_t) n); }
    int between (int low, int high) { return low + below (high - low + 1); } // inclusive
    bool chance (double percent) { return (double) (next() % 10000u) < percent * 100.0; }
    float unit() { return (float) (next() >> 8) / 16777216.0f; }
};

/** One session: a processor with Synth Notes output, played by the dice. */
struct Jam : TestProcessor
{
    Dice dice;
    Dice touch; // channels and expression, apart from the dice so that those play as they always have
    HostPlayHead head;
    bool tracing;
    std::ostringstream trace;

    std::set<std::pair<int, int>> keysDown; // channel and key, whatever the engine made of them
    bool pedalDown = false;
    std::array<int, 128> balance {}; // note-ons minus note-offs sent, per note number
    std::string trouble;             // the first thing that went wrong
    int now = 0;                     // samples played

    Jam (std::uint32_t seed, bool traceActions)
        : TestProcessor (jamRate, 64)
        , dice (seed)
        , touch (seed ^ 0x5eed7000u)
        , tracing (traceActions)
    {
        set ("analog", 0.0f);
        set ("quality", 0.0f);
        set ("midi_out", 2.0f);
        set ("env_r", 0.05f);
        prepareToPlay (jamRate, 64);

        head.sampleRate = jamRate;
        head.bpm = dice.between (150, 300);
        head.playing = dice.chance (50);
        setPlayHead (&head);

        // Fast clocks, so that a fraction of a second holds several steps.
        change ("clock_src", (float) dice.below (2));
        change ("lfo_rate", 0.9f + 0.1f * dice.unit());
        change ("clock_div", (float) dice.between (4, 5));
        change ("swing", dice.chance (30) ? 0.5f * dice.unit() : 0.0f);
        change ("gate_len", 0.05f + 0.95f * dice.unit());
        change ("voices", (float) dice.below (5));
        change ("unison", dice.chance (60) ? 0.0f : (float) dice.below (4));
        change ("env_trig", (float) dice.below (3));
        change ("porta_mode", (float) dice.below (3));
        change ("arp_oct", (float) dice.below (4));
        change ("seq_keytr", (float) dice.below (2));
        change ("arp_mode", dice.chance (50) ? (float) dice.between (1, 3) : 0.0f);
        change ("seq_play", dice.chance (40) ? 1.0f : 0.0f);
        change ("hold", dice.chance (15) ? 1.0f : 0.0f);
        change ("mpe_mode", (float) touch.below (4));
        change ("pressure_vcf", touch.chance (50) ? 2.0f : 0.0f);
        change ("pressure_vca", touch.chance (50) ? 0.7f : 0.0f);

        // A short sequence in the keys' range, with rests, ties, slides, accents and chance.
        kv::Sequence steps;
        steps.length = dice.between (1, 8);
        for (int i = 0; i < steps.length; ++i)
        {
            auto& s = steps.steps[(size_t) i];
            s.note = (std::uint8_t) dice.between (48, 72);
            s.rest = dice.chance (15);
            s.tie = dice.chance (25);
            s.slide = dice.chance (35);
            s.accent = dice.chance (20);
            s.probability = (std::uint8_t) (dice.chance (15) ? 50 : 100);
        }
        editSequence ([&steps] (kv::Sequence& live) { live = steps; });
    }

    void change (const char* id, float value)
    {
        set (id, value);
        if (tracing)
            trace << "  @" << now << " " << id << " = " << value << "\n";
    }

    void command (UiCommand c, const char* name)
    {
        postCommand (c);
        if (tracing)
            trace << "  @" << now << " " << name << "\n";
    }

    void add (juce::MidiBuffer& midi, const juce::MidiMessage& m, int position)
    {
        midi.addEvent (m, position);
        if (tracing)
            trace << "  @" << now + position << " " << m.getDescription() << "\n";
    }

    /** A block of n samples in which the player does what the dice say. */
    void playBlock (int n)
    {
        juce::MidiBuffer midi;
        const auto at = [&] { return dice.below (n); };

        // A key let go in this block was pressed in an earlier one, on its
        // own channel, now and then (a zone changed under it) on another.
        if (dice.chance (30) && ! keysDown.empty())
        {
            auto key = keysDown.begin();
            std::advance (key, dice.below ((int) keysDown.size()));
            const auto channel = touch.chance (3) ? touch.between (1, 16) : key->first;
            add (midi, juce::MidiMessage::noteOff (channel, key->second), at());
            keysDown.erase (key);
        }

        if (dice.chance (35) && keysDown.size() < 10)
        {
            const auto key = dice.between (48, 76);
            // Mostly channel 1 or a lower zone's members, so that keys share numbers across channels.
            const auto channel = touch.chance (40) ? 1 : touch.between (2, touch.chance (80) ? 5 : 16);
            if (keysDown.insert ({ channel, key }).second)
                add (midi, juce::MidiMessage::noteOn (channel, key, (juce::uint8) dice.between (1, 127)), at());
        }

        // Expression on any channel, and now and then a zone changes.
        const auto anyChannel = [&] { return touch.between (1, 6); };
        if (touch.chance (20))
            add (midi, juce::MidiMessage::pitchWheel (anyChannel(), touch.below (16384)), at());
        if (touch.chance (20))
            add (midi, juce::MidiMessage::channelPressureChange (anyChannel(), touch.below (128)), at());
        if (touch.chance (10) && ! keysDown.empty())
            add (midi,
                 juce::MidiMessage::aftertouchChange (keysDown.begin()->first, keysDown.begin()->second,
                                                      touch.below (128)),
                 at());
        if (touch.chance (15))
            add (midi, juce::MidiMessage::controllerEvent (anyChannel(), 74, touch.below (128)), at());
        if (touch.chance (1.5))
        {
            const auto manager = touch.chance (70) ? 1 : 16;
            const auto position = at();
            add (midi, juce::MidiMessage::controllerEvent (manager, 101, 0), position);
            add (midi, juce::MidiMessage::controllerEvent (manager, 100, 6), position);
            add (midi, juce::MidiMessage::controllerEvent (manager, 6, touch.below (16)), position);
        }
        if (touch.chance (1))
            change ("mpe_mode", (float) touch.below (4));

        if (dice.chance (3))
        {
            pedalDown = ! pedalDown;
            add (midi, juce::MidiMessage::controllerEvent (1, 64, pedalDown ? 127 : 0), at());
        }

        if (dice.chance (2))
            change ("hold", (float) dice.below (2));
        if (dice.chance (2.5))
            change ("arp_mode", (float) dice.below (4));
        if (dice.chance (1.5))
            change ("arp_oct", (float) dice.below (4));
        if (dice.chance (2))
            change ("seq_play", (float) dice.below (2));
        if (dice.chance (1.5))
            change ("seq_keytr", (float) dice.below (2));
        if (dice.chance (2))
            change ("voices", (float) dice.below (5));
        if (dice.chance (1.5))
            change ("unison", (float) dice.below (4));
        if (dice.chance (1.5))
            change ("env_trig", (float) dice.below (3));
        if (dice.chance (1))
            change ("clock_src", (float) dice.below (2));

        if (dice.chance (3)) // the next key sets the key transpose, or it returns to 0
            dice.chance (70) ? command (UiCommand::ToggleTransposeArm, "transpose arm")
                             : command (UiCommand::ResetTranspose, "transpose reset");

        if (dice.chance (1.5))
        {
            switch (dice.below (3))
            {
                case 0: command (UiCommand::AllNotesOff, "panic"); break;
                case 1: add (midi, juce::MidiMessage::allNotesOff (1), at()); break;
                default: add (midi, juce::MidiMessage::allSoundOff (1), at()); break;
            }
        }

        run (n, midi);
    }

    /** Processes one block, checking every note the processor sends. */
    void run (int n, juce::MidiBuffer& midi)
    {
        process (n, midi);

        for (const auto& s : sentNotes (midi))
        {
            if (tracing)
                trace << "    sent " << SentNote { s.sample + now, s.on, s.note, s.velocity } << "\n";

            if ((balance[(size_t) s.note] += s.on ? 1 : -1) < 0 && trouble.empty())
                trouble = "a note-off for " + std::to_string (s.note) + ", which is not on, at "
                          + std::to_string (s.sample + now);
        }

        now += n;
    }

    /** Lets go of every key, the pedal, Hold and the sequencer, and plays on a little. */
    void letGo()
    {
        juce::MidiBuffer midi;
        for (const auto& [channel, key] : keysDown)
            add (midi, juce::MidiMessage::noteOff (channel, key), 0);
        keysDown.clear();
        add (midi, juce::MidiMessage::controllerEvent (1, 64, 0), 0);
        change ("hold", 0.0f);
        change ("seq_play", 0.0f);
        run (64, midi);

        for (int i = 0; i < 4; ++i)
        {
            juce::MidiBuffer none;
            run (64, none);
        }
    }

    /** What is wrong at the end of the session, or nothing. */
    std::string verdict()
    {
        std::ostringstream out;

        if (! trouble.empty())
            out << trouble << "; ";

        for (int note = 0; note < 128; ++note)
            if (balance[(size_t) note] != 0)
                out << "note " << note << " on " << balance[(size_t) note] << " more times than off; ";

        for (int v = 0; v < SynthEngine::numVoices; ++v)
            if (const auto& voice = getEngine().voices[(size_t) v]; voice.gate)
                out << "voice " << v << " gated on " << voice.note << " with no key; ";

        return out.str();
    }
};

/** Plays session seed; returns what went wrong, or nothing. */
std::string playSession (std::uint32_t seed, bool tracing = false)
{
    Jam jam (seed, tracing);
    const auto blocks = jam.dice.between (50, 160);

    for (int b = 0; b < blocks; ++b)
        jam.playBlock (jam.dice.between (8, 64));

    jam.letGo();

    if (tracing)
        std::cout << "session " << seed << ":\n" << jam.trace.str();

    return jam.verdict();
}
} // namespace

TEST (RandomJam, EverySessionEndsWithEveryNoteEnded)
{
    if (const auto* only = std::getenv ("RQ58_JAM_SEED"))
    {
        const auto seed = (std::uint32_t) std::strtoul (only, nullptr, 10);
        EXPECT_EQ (playSession (seed, true), "") << "session " << seed;
        return;
    }

    std::vector<std::pair<int, std::string>> failed;

    for (int seed = firstSeed; seed < firstSeed + sessionCount; ++seed)
        if (auto what = playSession ((std::uint32_t) seed); ! what.empty())
            failed.emplace_back (seed, std::move (what));

    std::ostringstream report;
    for (size_t i = 0; i < failed.size() && i < 25; ++i)
        report << "\n  session " << failed[i].first << ": " << failed[i].second;

    EXPECT_TRUE (failed.empty()) << failed.size() << " of " << sessionCount << " sessions (seeds " << firstSeed << ".."
                                 << firstSeed + sessionCount - 1 << ") left notes on:" << report.str();
}
