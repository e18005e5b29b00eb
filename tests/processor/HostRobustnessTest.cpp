/*
 * Drives the processor with block sizes, MIDI bytes, sequence text and parameter values that a
 * well-behaved host would hardly send, and checks that it comes through unharmed. Most tests send
 * events through a processor and then look at the audio with allFinite or at public state such as
 * held notes and the mod wheel; the sequence test needs no processor and calls the reader
 * directly. Random input comes from fixed seeds, so a failing block or trial comes back on the
 * next run. Within a test the processor usually lives on from case to case, so damage done by one
 * input can also show up in a later one.
 */
#include "support/Measure.h"
#include "support/TestProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
// A NaN or an infinity in one sample is enough to fail. A buffer without channels or samples
// passes, so for those sizes the test only shows that processBlock returned.
bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}
} // namespace

TEST (HostRobustness, OddBlocksAndBuffers)
{
    RQ58Processor processor; // not prepared: some hosts process before preparing
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);

    juce::AudioBuffer<float> unprepared (2, 256);
    processor.processBlock (unprepared, midi);
    EXPECT_TRUE (allFinite (unprepared));

    // No inputs and two outputs, which is why channels from index 2 up are expected to stay
    // untouched below.
    processor.setPlayConfigDetails (0, 2, 44100.0, 128);
    processor.prepareToPlay (44100.0, 128);

    // The first case is 64 times the 128 samples announced to prepareToPlay. The others cover an
    // empty block, no channels, fewer channels than the two outputs, more than two, and a single
    // sample.
    const struct
    {
        int channels, samples;
    } cases[] = { { 2, 8192 }, { 2, 0 }, { 0, 64 }, { 1, 64 }, { 6, 300 }, { 2, 1 } };

    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> buffer (c.channels, c.samples);
        // A new AudioBuffer holds whatever was in memory. Without this the silence check on the
        // extra channels would read leftovers.
        buffer.clear();
        midi.clear();
        // Half of 0 samples is position 0, so the empty block carries an event that lies past its
        // end.
        midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), c.samples / 2);
        processor.processBlock (buffer, midi);
        EXPECT_TRUE (allFinite (buffer)) << c.channels << " x " << c.samples;

        for (int ch = 2; ch < c.channels; ++ch)
            EXPECT_EQ (buffer.getMagnitude (ch, 0, c.samples), 0.0f) << "channel " << ch << " is not ours";
    }

    processor.prepareToPlay (96000.0, 2048); // a device change
    juce::AudioBuffer<float> buffer (2, 2048);
    midi.clear();
    processor.processBlock (buffer, midi);
    EXPECT_TRUE (allFinite (buffer));
}

// High resonance, stacked voices and a stream of arbitrary messages run for 300 blocks on one
// processor, so that controller and note state piles up.
TEST (HostRobustness, RandomMidiNeverBreaksTheSound)
{
    TestProcessor processor;
    processor.set ("voices", 3.0f);
    processor.set ("unison", 2.0f);
    processor.set ("vcf_res", 1.0f);
    juce::Random random (2024);
    juce::AudioBuffer<float> buffer (2, 256);

    for (int block = 0; block < 300; ++block)
    {
        juce::MidiBuffer midi;

        for (int e = 0; e < 12; ++e)
        {
            // The status byte runs from 0x80 to 0xff, which takes in channel messages as well as
            // system ones. Both data bytes stay below 0x80.
            juce::uint8 bytes[3] = { (juce::uint8) (0x80 | random.nextInt (0x80)), (juce::uint8) random.nextInt (128),
                                     (juce::uint8) random.nextInt (128) };
            const auto length = juce::MidiMessage::getMessageLengthFromFirstByte (bytes[0]);

            if (bytes[0] == 0xf0) // a short system-exclusive message
            {
                const juce::uint8 sysex[] = { 0xf0, 0x7d, (juce::uint8) random.nextInt (128), 0xf7 };
                midi.addEvent (sysex, 4, random.nextInt (256));
            }
            else
            {
                // The limit keeps the byte count within the three-byte array. Positions run from
                // -20 to 279 in a block of 256 samples, so some events fall before its start and
                // some after its end.
                midi.addEvent (bytes, juce::jlimit (1, 3, length), random.nextInt (300) - 20);
            }
        }

        // Arms learning for the cutoff at blocks 0, 80, 160 and for the voice count at 40, 120,
        // 200, so that random controllers can take hold of these parameters too.
        if (block % 40 == 0)
            processor.startMidiLearn (block % 80 == 0 ? "vcf_freq" : "voices");

        buffer.clear();
        processor.processBlock (buffer, midi);
        ASSERT_TRUE (allFinite (buffer)) << "block " << block;
        // A filter running away may stay finite for a long time; the bound catches it earlier.
        ASSERT_LT (buffer.getMagnitude (0, 256), 100.0f) << "block " << block;
    }
}

TEST (HostRobustness, SequenceReaderTakesAnyText)
{
    juce::Random random (77);
    const char* const words[] = { "C4",  "-", "tie", "acc", "slide",         "%", "50%", "-5%", "G#-1",    "c#9",
                                  "A#9", "",  " ",   "x",   "999999999999%", "C", "-%",  "Z7",  "slide50%" };

    // Each trial has 0 to 129 steps of 0 to 5 words. The space after a word is left to chance, so
    // "C4" and "50%" can also run together as "C450%".
    for (int trial = 0; trial < 2000; ++trial)
    {
        juce::Array<juce::var> steps;
        for (int s = random.nextInt (130); --s >= 0;)
        {
            juce::String text;
            for (int w = random.nextInt (6); --w >= 0;)
                text << words[random.nextInt ((int) std::size (words))] << (random.nextBool() ? " " : "");
            // About one step in twenty is a bare number, so the reader meets items that are not
            // text.
            steps.add (random.nextInt (20) == 0 ? juce::var (random.nextInt()) : juce::var (text));
        }

        const auto sequence = kv::Sequence::fromVar (steps);
        ASSERT_LE (sequence.length, kv::Sequence::maxSteps);
        for (int i = 0; i < sequence.length; ++i)
        {
            ASSERT_LE (sequence.steps[(size_t) i].note, 127);
            ASSERT_LE (sequence.steps[(size_t) i].probability, 100);
        }

        // What was read writes back to itself.
        ASSERT_EQ (juce::JSON::toString (kv::Sequence::fromVar (sequence.toVar()).toVar()),
                   juce::JSON::toString (sequence.toVar()));
    }
}

TEST (HostRobustness, MalformedAndLongMessages)
{
    TestProcessor processor;
    juce::MidiBuffer midi;
    // Read as it stands, 0xc8 is controller 200, beyond the 0 to 127 a controller number can have.
    const juce::uint8 badController[] = { 0xb0, 0xc8, 0x10 }; // a data byte with its top bit set
    midi.addEvent (badController, 3, 0);
    std::vector<juce::uint8> sysex (300, 0x11);
    sysex.front() = 0xf0;
    sysex.back() = 0xf7;
    midi.addEvent (sysex.data(), (int) sysex.size(), 1);
    processor.process (64, midi);
    EXPECT_FLOAT_EQ (processor.modWheel.load(), 0.0f);
}

// Runs once with the lowest voice setting and once with a higher one: the list of held keys has to
// take all 128 notes however few of them can sound.
TEST (HostRobustness, EveryNoteHeldAndReleased)
{
    for (const auto voices : { 0.0f, 4.0f })
    {
        TestProcessor processor;
        processor.set ("voices", voices);
        processor.set ("env_r", 0.0f);

        juce::MidiBuffer midi;
        // The remainder puts two notes on each sample, such as 0 and 64 on sample 0.
        for (int note = 0; note < 128; ++note)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), note % 64);
        processor.process (64, midi);
        EXPECT_EQ (processor.getEngine().heldNotes.size(), 128u);

        // The processor takes this buffer by reference and can write its own output there, so it
        // is emptied before the note-offs go in.
        midi.clear();
        for (int note = 0; note < 128; ++note)
            midi.addEvent (juce::MidiMessage::noteOff (1, note), note % 64);
        processor.process (64, midi);
        // A closed gate still leaves the release to fade. With env_r at 0 these 4096 samples must
        // be enough for every voice to go inactive.
        processor.process (4096);

        EXPECT_TRUE (processor.getEngine().heldNotes.empty());
        for (const auto& voice : processor.getEngine().voices)
            EXPECT_FALSE (voice.active) << "voices " << voices;
    }
}

namespace {
// Leaves a pattern on the stack the next calls will use, so that anything
// read from memory nobody wrote is not zero by luck.
[[gnu::noinline]] void scribbleOnTheStack()
{
    // Volatile keeps the writes from being optimized away. The byte 0x7b is 123, a valid data
    // byte, so a velocity read from here would start a note instead of passing for zero.
    volatile unsigned char scratch[16384];
    for (auto& b : scratch)
        b = 0x7b;
}
} // namespace

TEST (HostRobustness, MessagesCutShortDoNothing)
{
    TestProcessor processor;
    processor.set ("env_r", 0.0f);
    const juce::uint8 noteOn[] = { 0x90, 60 }, controller[] = { 0xb0, 1 }, bend[] = { 0xe0 }, lone[] = { 0x90 };

    for (int round = 0; round < 20; ++round)
    {
        juce::MidiBuffer midi;
        midi.addEvent (noteOn, 2, 0);
        midi.addEvent (controller, 2, 1);
        midi.addEvent (bend, 1, 2);
        midi.addEvent (lone, 1, 3);
        // Has to come directly before process, whose calls then reuse the stack just written.
        scribbleOnTheStack();
        processor.process (64, midi);

        EXPECT_TRUE (processor.getEngine().heldNotes.empty()) << "a note-on without its velocity";
        EXPECT_EQ (processor.modWheel.load(), 0.0f) << "a controller without its value";
        EXPECT_EQ (processor.benderPosition.load(), 0.0f) << "a bend without its position";
    }
}

TEST (HostRobustness, AValueThatIsNotANumberFromTheHostLeavesTheSoundIntact)
{
    // A host hands the parameters what it has; a NaN from a broken automation
    // lane must not stay in the sound once the lane is sane again.
    TestProcessor processor;
    // Delay, reverb and chorus carry past sound into later blocks, where a NaN could go round long
    // after its cause has gone.
    processor.set ("dly_on", 1.0f);
    processor.set ("rev_on", 1.0f);
    processor.set ("chorus", 3.0f);
    processor.set ("voices", 2.0f);
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    // Returns the mean RMS level of the left channel, or -1 as soon as a block is not finite. The
    // note-off comes 15 blocks after its note-on and works out the same key: block 20 starts 57 +
    // 20 % 7 = 63, and block 35 ends 57 + 20 % 7 = 63.
    const auto play = [&processor] (int blocks) {
        double energy = 0.0;
        for (int b = 0; b < blocks; ++b)
        {
            juce::MidiBuffer midi;
            if (b % 20 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 57 + b % 7, (juce::uint8) 100), 0);
            if (b % 20 == 15)
                midi.addEvent (juce::MidiMessage::noteOff (1, 57 + (b - 15) % 7), 0);
            const auto buffer = processor.process (256, midi);
            if (! allFinite (buffer))
                return -1.0;
            energy += buffer.getRMSLevel (0, 0, 256);
        }
        return energy / blocks;
    };

    for (auto* parameter : processor.getParameters())
    {
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const auto id = ranged->getParameterID();
        const auto before = parameter->getValue();

        parameter->setValueNotifyingHost (nan); // as the plug-in wrappers pass on a host's value
        // Ten blocks are too few to reach the note-off, so key 57 is still down when the longer
        // run below starts.
        ASSERT_GE (play (10), 0.0) << id << " not a number: the output is not either";
        ASSERT_TRUE (std::isfinite (processor.getTailLengthSeconds())) << id << ": the tail told to the host";

        // Puts the old value back before the next parameter has its turn, so each is tried alone.
        parameter->setValueNotifyingHost (before);
        const auto level = play (40);
        // Finite output is not enough, since a processor gone silent would pass that check; the
        // level shows that notes still sound.
        ASSERT_GT (level, 0.05) << id << " is a number again and the synthesizer sounds";
    }
}
