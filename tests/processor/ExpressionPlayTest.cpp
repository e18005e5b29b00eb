// Expressive playing from MIDI: MPE zones, per-channel bends, channel and key
// pressure, slide, and the zone's configuration messages.

#include "support/Measure.h"
#include "support/TestProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {
constexpr double rate = 48000.0;

double hz (double pitch) { return 440.0 * std::pow (2.0, (pitch - 69.0) / 12.0); }
double cents (double measured, double pitch) { return 1200.0 * std::log2 (measured / hz (pitch)); }

/** The pitch-wheel value that bends by semitones over a range. */
int wheel (double semitones, double range) { return 8192 + (int) std::lround (semitones / range * 8192.0); }

/** The messages that set a registered parameter on a channel (1..16). */
std::vector<juce::MidiMessage> registeredParameter (int channel, int parameter, int msb, int lsb = -1)
{
    std::vector<juce::MidiMessage> out { juce::MidiMessage::controllerEvent (channel, 101, parameter >> 7),
                                         juce::MidiMessage::controllerEvent (channel, 100, parameter & 127),
                                         juce::MidiMessage::controllerEvent (channel, 6, msb) };
    if (lsb >= 0)
        out.push_back (juce::MidiMessage::controllerEvent (channel, 38, lsb));
    return out;
}

/** A steady saw for measurements: no drift, no envelope on the cutoff, eight voices. */
struct Expressive : TestProcessor
{
    Expressive (float mpeMode)
    {
        set ("analog", 0.0f);
        set ("vcf_env", 0.0f);
        set ("env_s", 1.0f);
        set ("voices", 4.0f);
        set ("mpe_mode", mpeMode);
        process (512);
    }

    /** Messages timed in samples, then length samples of output (left). */
    std::vector<float> play (const std::vector<std::pair<int, juce::MidiMessage>>& events, int length)
    {
        juce::MidiBuffer all;
        for (const auto& [at, message] : events)
            all.addEvent (message, at);

        std::vector<float> left;
        for (int start = 0; start < length; start += 512)
        {
            const auto n = std::min (512, length - start);
            juce::MidiBuffer midi;
            midi.addEvents (all, start, n, -start);
            const auto buffer = process (n, midi);
            left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
            lastOut.addEvents (midi, 0, n, start);
        }
        return left;
    }

    juce::MidiBuffer lastOut;

    using RQ58Processor::getMpeZone;
};

constexpr float mpeOff = 0.0f, lowerZone = 1.0f, upperZone = 2.0f, automatic = 3.0f;

using Events = std::vector<std::pair<int, juce::MidiMessage>>;

void add (Events& events, int at, const std::vector<juce::MidiMessage>& messages)
{
    for (const auto& m : messages)
        events.emplace_back (at, m);
}
} // namespace

TEST (ExpressionPlay, MemberChannelBendsMoveOnlyTheirNotes)
{
    // Channels 2 and 3 bend apart while channel 4's note stays, at the
    // members' default range and at ranges set by registered parameter 0
    // (on any member: it is the whole zone's), in either zone.
    const struct
    {
        const char* what;
        float mode;
        int first; // the first member channel; the others follow away from the manager
        double range;
        int rangeFrom; // the member channel that sets it, 0 for the default
        int cents;     // the range's fine part
    } cases[] = {
        { "lower zone, default range", lowerZone, 2, 48.0, 0, 0 },
        { "lower zone, range 16 from channel 5", lowerZone, 2, 16.0, 5, 0 },
        { "lower zone, range 12.5 from channel 2", lowerZone, 2, 12.5, 2, 50 },
        { "upper zone, range 32", upperZone, 15, 32.0, 14, 0 },
    };
    // Bends each range gives exactly in 14 bits, or within a hundredth of a cent.
    for (const auto& c : cases)
    {
        Expressive synth (c.mode);
        const auto step = c.first == 2 ? 1 : -1;
        const int channels[] = { c.first, c.first + step, c.first + 2 * step };
        const double bends[] = { c.range == 48.0 ? 12.0 : 2.0, c.range == 48.0 ? -24.0 : -5.0, 0.0 };
        const int notes[] = { 57, 69, 74 };

        Events events;
        if (c.rangeFrom > 0)
            add (events, 0, registeredParameter (c.rangeFrom, 0, (int) c.range, c.cents));
        for (int i = 0; i < 3; ++i)
            events.emplace_back (0, juce::MidiMessage::noteOn (channels[i], notes[i], (juce::uint8) 100));
        for (int i = 0; i < 2; ++i)
            events.emplace_back (2400, juce::MidiMessage::pitchWheel (channels[i], wheel (bends[i], c.range)));

        const auto out = synth.play (events, 48000);
        for (int i = 0; i < 3; ++i)
        {
            const auto pitch = notes[i] + bends[i];
            EXPECT_NEAR (cents (measure::pitchAmongOthers (out, hz (pitch), rate, 4800, 48000), pitch), 0.0, 0.1)
                << c.what << ", channel " << channels[i];
        }
    }
}

TEST (ExpressionPlay, OutsideAZoneEveryBendIsTheLevers)
{
    // MPE off, or a channel past the zone's members: the bend moves the
    // bender lever, as it always has, and no note bends by itself.
    const struct
    {
        const char* what;
        float mode;
        std::vector<juce::MidiMessage> setup;
        int channel;
    } cases[] = {
        { "MPE off", mpeOff, {}, 3 },
        { "past a zone of 4 members", lowerZone, registeredParameter (1, 6, 4), 7 },
        { "the manager channel", lowerZone, {}, 1 },
        { "before a configuration message", automatic, {}, 2 },
    };

    for (const auto& c : cases)
    {
        Expressive synth (c.mode);
        Events events;
        add (events, 0, c.setup);
        events.emplace_back (0, juce::MidiMessage::noteOn (c.channel, 60, (juce::uint8) 100));
        events.emplace_back (0, juce::MidiMessage::pitchWheel (c.channel, 16383));
        synth.play (events, 2048);

        EXPECT_NEAR (synth.benderPosition.load(), 1.0f, 0.001f) << c.what;
        for (const auto& voice : synth.getEngine().voices)
            EXPECT_EQ (voice.noteBend, 0.0f) << c.what;
    }
}

TEST (ExpressionPlay, ConfigurationMessagesTurnTheZoneOnAndOff)
{
    // Auto: a zone only once the controller configures one; its size counts,
    // and 0 turns it off. Lower Zone listens on channel 1 only.
    Expressive synth (automatic);
    const auto zone = [&] { return synth.getMpeZone(); };
    EXPECT_EQ (zone().roleOf (1), MpeZone::Role::none);

    const auto send = [&] (const std::vector<juce::MidiMessage>& messages) {
        Events events;
        add (events, 0, messages);
        synth.play (events, 64);
    };

    send (registeredParameter (1, 6, 3));
    EXPECT_EQ (zone().roleOf (0), MpeZone::Role::manager);
    EXPECT_EQ (zone().roleOf (3), MpeZone::Role::member) << "channel 4, the third member";
    EXPECT_EQ (zone().roleOf (4), MpeZone::Role::none) << "channel 5";

    send (registeredParameter (16, 6, 0));
    EXPECT_EQ (zone().memberCount(), 3) << "turning off a zone that is not there changes nothing";

    send (registeredParameter (16, 6, 15));
    EXPECT_EQ (zone().roleOf (15), MpeZone::Role::manager);
    EXPECT_EQ (zone().roleOf (0), MpeZone::Role::member);

    send (registeredParameter (16, 6, 0));
    EXPECT_EQ (zone().memberCount(), 0);
    EXPECT_EQ (zone().roleOf (0), MpeZone::Role::none);

    // The fixed zones start whole and take only their own manager's message.
    Expressive lower (lowerZone);
    EXPECT_EQ (lower.getMpeZone().memberCount(), 15);
    Events events;
    add (events, 0, registeredParameter (16, 6, 2));
    add (events, 0, registeredParameter (1, 6, 7));
    lower.play (events, 64);
    EXPECT_EQ (lower.getMpeZone().managerChannel(), 0);
    EXPECT_EQ (lower.getMpeZone().memberCount(), 7);
}

TEST (ExpressionPlay, AConfigurationMessageResetsTheBendRange)
{
    Expressive synth (lowerZone);
    Events events;
    add (events, 0, registeredParameter (2, 0, 12));
    synth.play (events, 64);
    EXPECT_FLOAT_EQ (synth.getMpeZone().memberBendRange(), 12.0f);

    events.clear();
    add (events, 0, registeredParameter (1, 0, 5)); // the manager's own range is the lever's
    synth.play (events, 64);
    EXPECT_FLOAT_EQ (synth.getMpeZone().memberBendRange(), 12.0f);

    // Data entry for a non-registered parameter is not the bend range's.
    events = { { 0, juce::MidiMessage::controllerEvent (2, 99, 0) },
               { 0, juce::MidiMessage::controllerEvent (2, 98, 0) },
               { 0, juce::MidiMessage::controllerEvent (2, 6, 3) } };
    synth.play (events, 64);
    EXPECT_FLOAT_EQ (synth.getMpeZone().memberBendRange(), 12.0f);

    events.clear();
    add (events, 0, registeredParameter (1, 6, 15));
    synth.play (events, 64);
    EXPECT_FLOAT_EQ (synth.getMpeZone().memberBendRange(), 48.0f);
}

TEST (ExpressionPlay, MemberNoteOffsEndTheRightNoteOfASharedNumber)
{
    // Channels 2 and 3 both play note 60, bent apart; channel 2 lets go
    // first, and what sounds on is channel 3's note at its own pitch.
    Expressive synth (lowerZone);
    synth.set ("env_r", 0.0f);
    Events events { { 0, juce::MidiMessage::pitchWheel (2, wheel (3.0, 48.0)) },
                    { 0, juce::MidiMessage::pitchWheel (3, wheel (-3.0, 48.0)) },
                    { 0, juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100) },
                    { 0, juce::MidiMessage::noteOn (3, 60, (juce::uint8) 100) },
                    { 4800, juce::MidiMessage::noteOff (2, 60) } };
    const auto out = synth.play (events, 48000);

    EXPECT_NEAR (cents (measure::pitchByPhaseSlope (out, hz (57.0), rate, 24000, 48000), 57.0), 0.0, 0.1);
    EXPECT_GT (measure::tone (out, hz (63.0), rate, 0, 4096).amplitude, 0.01) << "channel 2's note, bent up";
    EXPECT_LT (measure::tone (out, hz (63.0), rate, 24000, 16384).amplitude, 1.0e-4) << "and gone";

    events = { { 0, juce::MidiMessage::noteOff (3, 60) } };
    synth.play (events, 64);
    for (const auto& voice : synth.getEngine().voices)
        EXPECT_FALSE (voice.gate);
}

TEST (ExpressionPlay, ChannelPressureMovesTheCutoffAsTheKnobDoes)
{
    // Without MPE: channel pressure swept from 0 to 127 with pressure to VCF
    // at +2 octaves ends where a cutoff knob turned up two octaves is, and
    // half-way it is half-way, by the spectral centroid.
    const auto render = [] (float freqOctaves, float pressureOctaves, int pressure) {
        Expressive synth (mpeOff);
        synth.set ("vcf_freq", 0.55f + freqOctaves / std::log2 (2000.0f));
        synth.set ("pressure_vcf", pressureOctaves);
        synth.process (512);
        Events events { { 0, juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100) } };
        for (int v = 0; v <= pressure; ++v)
            events.emplace_back (v * 96, juce::MidiMessage::channelPressureChange (1, v)); // 0.25 s up
        return synth.play (events, 36000);
    };

    const auto centroid = [] (const std::vector<float>& out) {
        return measure::spectralCentroid (out, rate, 36000 - 16384, 16384);
    };

    const auto flat = centroid (render (0.0f, 0.0f, -1));
    const auto pressed = centroid (render (0.0f, 2.0f, 127));
    const auto turned = centroid (render (2.0f, 0.0f, -1));
    const auto halfPressed = centroid (render (0.0f, 2.0f, 64));
    const auto halfTurned = centroid (render (64.0f / 127.0f * 2.0f, 0.0f, -1));

    EXPECT_GT (turned / flat, 1.25) << "two octaves of cutoff brighten the note";
    EXPECT_NEAR (pressed / turned, 1.0, 0.002);
    EXPECT_NEAR (halfPressed / halfTurned, 1.0, 0.002);
}

TEST (ExpressionPlay, KeyPressureChangesOnlyItsOwnNote)
{
    // Pressure to VCA at half: a pressed key's note is 6 dB louder, the
    // chord's other notes keep their level.
    const auto render = [] (bool press) {
        Expressive synth (mpeOff);
        synth.set ("pressure_vca", 0.5f);
        synth.process (512);
        Events events;
        for (const auto note : { 57, 64, 74 })
            events.emplace_back (0, juce::MidiMessage::noteOn (1, note, (juce::uint8) 100));
        if (press)
            events.emplace_back (0, juce::MidiMessage::aftertouchChange (1, 64, 127));
        return synth.play (events, 24000);
    };

    const auto plain = render (false), pressed = render (true);
    const auto level = [] (const std::vector<float>& out, int note) {
        return measure::tone (out, hz (note), rate, 4800, 16384).amplitude;
    };

    EXPECT_NEAR (measure::decibels (level (pressed, 64) / level (plain, 64)), 6.02, 0.1);
    EXPECT_NEAR (measure::decibels (level (pressed, 57) / level (plain, 57)), 0.0, 0.05);
    EXPECT_NEAR (measure::decibels (level (pressed, 74) / level (plain, 74)), 0.0, 0.05);
}

TEST (ExpressionPlay, SlideMovesTheCutoffOfItsNote)
{
    // A member's CC 74: the first value after the note-on is where the slide
    // starts, the next moves it; without MPE CC 74 does nothing.
    const auto render = [] (float mode, int channel, float slideOctaves, float freqOctaves) {
        Expressive synth (mode);
        synth.set ("vcf_freq", 0.45f + freqOctaves / std::log2 (2000.0f));
        synth.set ("slide_vcf", slideOctaves);
        synth.process (512);
        Events events { { 0, juce::MidiMessage::noteOn (channel, 48, (juce::uint8) 100) },
                        { 0, juce::MidiMessage::controllerEvent (channel, 74, 0) },
                        { 100, juce::MidiMessage::controllerEvent (channel, 74, 127) } };
        return synth.play (events, 24000);
    };

    const auto slid = render (lowerZone, 2, 2.0f, 0.0f);
    const auto turned = render (lowerZone, 2, 0.0f, 2.0f);
    const auto flat = render (lowerZone, 2, 0.0f, 0.0f);
    EXPECT_GT (measure::correlation (slid, turned, 4800), 0.9999);
    EXPECT_LT (measure::correlation (slid, flat, 4800), 0.99);

    EXPECT_EQ (render (mpeOff, 2, 2.0f, 0.0f), render (mpeOff, 2, 0.0f, 0.0f)) << "without MPE CC 74 is no slide";
}

TEST (ExpressionPlay, MonoTakesTheNewChannelsBendOnALegatoChange)
{
    Expressive synth (lowerZone);
    synth.set ("voices", 0.0f);
    synth.process (512);
    Events events { { 0, juce::MidiMessage::pitchWheel (2, wheel (12.0, 48.0)) },
                    { 0, juce::MidiMessage::pitchWheel (3, wheel (-12.0, 48.0)) },
                    { 0, juce::MidiMessage::noteOn (2, 57, (juce::uint8) 100) },
                    { 12000, juce::MidiMessage::noteOn (3, 64, (juce::uint8) 100) } };
    const auto out = synth.play (events, 36000);

    EXPECT_NEAR (cents (measure::pitchByPhaseSlope (out, hz (69.0), rate, 2400, 12000), 69.0), 0.0, 0.1);
    EXPECT_NEAR (cents (measure::pitchByPhaseSlope (out, hz (52.0), rate, 14400, 36000), 52.0), 0.0, 0.1);
}

TEST (ExpressionPlay, MidiOutputPassesExpressionOnAndSendsItsNotesOnChannelOne)
{
    const std::vector<juce::MidiMessage> played {
        juce::MidiMessage::noteOn (3, 60, (juce::uint8) 100), juce::MidiMessage::pitchWheel (3, 12000),
        juce::MidiMessage::channelPressureChange (3, 90),     juce::MidiMessage::aftertouchChange (3, 60, 70),
        juce::MidiMessage::controllerEvent (3, 74, 33),       juce::MidiMessage::noteOff (3, 60),
    };

    // The messages ten samples apart, with MIDI OUT at the given choice.
    const auto playWith = [&played] (Expressive& synth, float midiOut) {
        synth.set ("midi_out", midiOut);
        Events events;
        for (size_t i = 0; i < played.size(); ++i)
            events.emplace_back ((int) i * 10, played[i]);
        synth.play (events, 512);
    };

    // Thru: every message as it came, in order.
    {
        Expressive synth (lowerZone);
        playWith (synth, 1.0f);

        std::vector<juce::MidiMessage> sent;
        for (const auto metadata : synth.lastOut)
            sent.push_back (metadata.getMessage());
        ASSERT_EQ (sent.size(), played.size());
        for (size_t i = 0; i < sent.size(); ++i)
            EXPECT_EQ (juce::MemoryBlock (sent[i].getRawData(), (size_t) sent[i].getRawDataSize()),
                       juce::MemoryBlock (played[i].getRawData(), (size_t) played[i].getRawDataSize()))
                << i;
    }

    // Synth Notes: the note a member channel played goes out on channel 1.
    {
        Expressive synth (lowerZone);
        playWith (synth, 2.0f);

        auto notes = 0;
        for (const auto metadata : synth.lastOut)
        {
            const auto m = metadata.getMessage();
            EXPECT_TRUE (m.isNoteOnOrOff());
            EXPECT_EQ (m.getChannel(), 1);
            ++notes;
        }
        EXPECT_EQ (notes, 2);
    }
}

TEST (ExpressionPlay, FilesFromBeforeTheExpressionSettingsLoadThemAtZero)
{
    // A preset and a state block saved before these settings existed: the
    // amounts come back 0, and the MPE setting, which belongs to the
    // installation, is untouched by the preset and Off from the state.
    const char* amounts[] = { "pressure_vcf", "pressure_lfo", "pressure_vca", "slide_vcf" };
    const auto value = [] (TestProcessor& p, const char* id) { return p.parameters.getRawParameterValue (id)->load(); };
    const auto setAll = [&] (TestProcessor& p) {
        for (const auto* id : amounts)
            p.set (id, 0.5f);
        p.set ("mpe_mode", lowerZone);
    };

    TestProcessor fromPreset;
    setAll (fromPreset);
    fromPreset.loadPreset (0); // a factory file, which names none of them
    for (const auto* id : amounts)
        EXPECT_EQ (value (fromPreset, id), 0.0f) << id;
    EXPECT_EQ (value (fromPreset, "mpe_mode"), lowerZone);

    // A state as an older version wrote it: no PARAM for the new settings.
    TestProcessor older;
    juce::MemoryBlock block;
    older.getStateInformation (block);
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    for (auto* node = xml->getFirstChildElement(); node != nullptr;)
    {
        auto* next = node->getNextElement();
        const auto id = node->getStringAttribute ("id");
        if (id == "mpe_mode" || id.startsWith ("pressure_") || id == "slide_vcf")
            xml->removeChildElement (node, true);
        node = next;
    }
    auto params = 0;
    for (auto* node : xml->getChildWithTagNameIterator ("PARAM"))
        params += node != nullptr ? 1 : 0;
    ASSERT_EQ (params, 64) << "the parameters an older version had";
    juce::MemoryBlock oldBlock;
    juce::AudioProcessor::copyXmlToBinary (*xml, oldBlock);

    TestProcessor restored;
    setAll (restored);
    restored.setStateInformation (oldBlock.getData(), (int) oldBlock.getSize());
    for (const auto* id : amounts)
        EXPECT_EQ (value (restored, id), 0.0f) << id;
    EXPECT_EQ (value (restored, "mpe_mode"), mpeOff);

    // And the new settings travel with a preset and a state of today.
    TestProcessor now;
    setAll (now);
    const auto preset = now.capturePreset ("Touch", "User");
    for (const auto* id : amounts)
        EXPECT_EQ ((float) preset.settings[id], 0.5f) << id;
    EXPECT_FALSE (preset.settings.contains ("mpe_mode"));
}

TEST (ExpressionPlay, ExpressionMessagesCutNoSubBlocksOfTheirOwn)
{
    // An expressive controller's stream (pressure every 8 samples, a member's
    // bend and slide every 16) is taken up to a sub-block early instead of
    // cutting the block at each message; a note-on still starts its own.
    Expressive synth (lowerZone);
    synth.process (2048); // the panel settled
    juce::MidiBuffer midi;
    for (int at = 0; at < 512; at += 8)
    {
        midi.addEvent (juce::MidiMessage::channelPressureChange (2, at / 4), at);
        if (at % 16 == 0)
        {
            midi.addEvent (juce::MidiMessage::pitchWheel (2, 8192 + at), at);
            midi.addEvent (juce::MidiMessage::controllerEvent (2, 74, at / 4), at);
        }
    }
    midi.addEvent (juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100), 300);
    synth.subBlocks.clear();
    synth.process (512, midi);

    EXPECT_LE (synth.subBlocks.size(), 512u / 64u + 2u);
    auto noteStartsOne = false;
    for (const auto& [start, end] : synth.subBlocks)
    {
        noteStartsOne = noteStartsOne || start == 300;
        if (start < 300 && end < 300)
        {
            EXPECT_EQ ((end - start) % 32, 0) << start << ".." << end << ": whole render chunks";
        }
    }
    EXPECT_TRUE (noteStartsOne);
}

TEST (ExpressionPlay, TheKeyDisplaySeesEveryChannelAndTheLeverOnlyTheManager)
{
    Expressive synth (lowerZone);
    Events events { { 0, juce::MidiMessage::noteOn (5, 61, (juce::uint8) 100) },
                    { 0, juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100) },
                    { 0, juce::MidiMessage::pitchWheel (5, 16383) } };
    synth.play (events, 512);

    for (const auto note : { 61, 62 })
        EXPECT_TRUE (synth.keyboardState.isNoteOnForChannels (0xffff, note)) << note;
    EXPECT_EQ (synth.benderPosition.load(), 0.0f) << "a member's bend is its note's";

    events = { { 0, juce::MidiMessage::pitchWheel (1, 0) } };
    synth.play (events, 64);
    EXPECT_EQ (synth.benderPosition.load(), -1.0f) << "the manager's moves the lever";
}
