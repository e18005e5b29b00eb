/*
 * Sends single MIDI messages through the processor and reads back what they changed: published
 * atomics such as benderPosition, the engine's gates and held notes, the pitch of the rendered
 * sound, and parameters moved by learned controllers. Messages take effect while a block is
 * processed, so each check follows a processed block. Learning needs two steps: startMidiLearn
 * arms it and the next controller is captured, but the map shows the assignment only one block
 * later, which sets the order of calls in the learning tests.
 */
#include "support/Measure.h"
#include "support/TestProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
juce::MidiBuffer single (const juce::MidiMessage& message, int position = 0)
{
    juce::MidiBuffer midi;
    midi.addEvent (message, position);
    return midi;
}

// The value is in the parameter's own units, not scaled to 0..1: a choice reads as its index. The
// id must exist, as the pointer for an unknown one is null.
float valueOf (TestProcessor& p, const char* id) { return p.parameters.getRawParameterValue (id)->load(); }

/** Sends one message in a block of 64 samples. */
void send (TestProcessor& p, const juce::MidiMessage& message)
{
    // process takes the buffer by non-const reference, so it needs a named one.
    auto midi = single (message);
    p.process (64, midi);
}
} // namespace

// The centre 8192 is subtracted and the rest divided by 8192: 4096 gives -4096 / 8192 = -0.5. The
// top value 16383 gives 8191 / 8192, just short of 1.
TEST (MidiInput, PitchBendMapsToMinusOneToAlmostOne)
{
    const struct
    {
        int wheel;
        float position;
    } cases[] = { { 0, -1.0f }, { 8192, 0.0f }, { 16383, 8191.0f / 8192.0f }, { 4096, -0.5f } };

    for (const auto& c : cases)
    {
        TestProcessor p;
        send (p, juce::MidiMessage::pitchWheel (5, c.wheel));
        EXPECT_FLOAT_EQ (p.benderPosition.load(), c.position) << c.wheel;
    }
}

TEST (MidiInput, ControllersOnAnyChannel)
{
    TestProcessor p;
    send (p, juce::MidiMessage::controllerEvent (9, 1, 127));
    EXPECT_FLOAT_EQ (p.modWheel.load(), 1.0f);
    // The pedal switches between 63 and 64, so both sides of the border are tried.
    send (p, juce::MidiMessage::controllerEvent (2, 64, 64));
    EXPECT_TRUE (p.sustainPedal.load());
    send (p, juce::MidiMessage::controllerEvent (2, 64, 63));
    EXPECT_FALSE (p.sustainPedal.load());

    send (p, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    EXPECT_EQ (p.getEngine().heldNotes.size(), 1u);
    // All notes off arrives on channel 16 for a note played on channel 1, and still has to end it.
    send (p, juce::MidiMessage::controllerEvent (16, 123, 0));
    EXPECT_TRUE (p.getEngine().heldNotes.empty());
    EXPECT_FALSE (p.getEngine().voices[0].gate);
}

TEST (MidiInput, BendAndModWheelMovePitch)
{
    OpenSaw p;
    send (p, juce::MidiMessage::pitchWheel (1, 16383));
    const auto bent = p.render (48000, { { 69, 0 } }).first;
    // Full bend at a depth of 0.2 is 2.4 semitones, so A at 440 Hz should be heard at about 505.4
    // Hz. The measurement skips the first 4800 samples.
    const auto expected = 440.0 * std::pow (2.0, 0.2 * 12.0 * (8191.0 / 8192.0) / 12.0);
    EXPECT_NEAR (1200.0 * std::log2 (measure::pitchByZeroCrossings (bent, 48000.0, 4800) / expected), 0.0, 0.5);

    // Full mod wheel with "LFO Mod" at 0.5: vibrato of +-0.375 semitone from the triangle.
    send (p, juce::MidiMessage::pitchWheel (1, 8192));
    send (p, juce::MidiMessage::controllerEvent (1, 1, 127));
    // No new note is given: key 69 was never released and sounds on, now with vibrato.
    const auto wobbling = p.render (96000, {}).first;
    double lowest = 1e9, highest = 0.0;
    // Windows of 1200 samples, or 25 ms, overlap by half, short enough to follow the vibrato.
    for (int start = 0; start + 1200 < 96000; start += 600)
    {
        const auto hz = measure::pitchByZeroCrossings (wobbling, 48000.0, start, start + 1200);
        lowest = std::min (lowest, hz);
        highest = std::max (highest, hz);
    }
    // From -0.375 to +0.375 is 0.75 semitone. The tolerance leaves room for each window averaging
    // the pitch around a turning point.
    EXPECT_NEAR (12.0 * std::log2 (highest / lowest), 0.75, 0.08);
}

TEST (MidiInput, BendAndModWheelTakeEffectAtTheirEventPosition)
{
    const auto bentHz = 440.0 * std::pow (2.0, 0.2 * (8191.0 / 8192.0)); // "Bender VCO" 0.2: 2.4 semitones

    // At 0 the whole block must be bent; at 1024 the first half must keep the old pitch.
    for (const auto position : { 0, 1024 })
    {
        OpenSaw p;
        p.set ("bend_lfo", 0.0f); // the wheel's vibrato would blur the pitch
        // The note is already sounding before the tested block, so its first half has a steady 440
        // Hz to measure.
        p.render (4800, { { 69, 0 } });

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::pitchWheel (1, 16383), position);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 127), position);
        const auto block = p.process (2048, midi);
        const std::vector<float> left (block.getReadPointer (0), block.getReadPointer (0) + 2048);

        // Leaves 128 samples after the event for the pitch to settle. The tolerance is wider than
        // in the long render because 1024 samples hold only about nine periods of 440 Hz.
        const auto after = measure::pitchByZeroCrossings (left, 48000.0, position + 128, 2048);
        EXPECT_NEAR (1200.0 * std::log2 (after / bentHz), 0.0, 3.0) << "bent from sample " << position;
        if (position > 0)
        {
            const auto before = measure::pitchByZeroCrossings (left, 48000.0, 0, position);
            EXPECT_NEAR (1200.0 * std::log2 (before / 440.0), 0.0, 3.0) << "unbent before " << position;
        }
        EXPECT_FLOAT_EQ (p.getEngine().modWheel, 1.0f) << "the wheel reached the engine in the same block";
    }
}

TEST (MidiInput, SustainPedalActsLikeHold)
{
    TestProcessor p;
    p.set ("voices", 2.0f);
    send (p, juce::MidiMessage::controllerEvent (1, 64, 127));
    send (p, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    send (p, juce::MidiMessage::noteOff (1, 60));
    EXPECT_TRUE (p.getEngine().groups[0].gate) << "the pedal keeps the released key sounding";

    send (p, juce::MidiMessage::controllerEvent (1, 64, 0));
    // One more block, so the release may come a block after the pedal goes up.
    p.process (64);
    EXPECT_FALSE (p.getEngine().groups[0].gate);
}

TEST (MidiLearn, AssignsTheNextControllerAndDispatchesIt)
{
    TestProcessor p;
    p.startMidiLearn ("vcf_freq");
    EXPECT_TRUE (p.learnArmed.load());

    send (p, juce::MidiMessage::controllerEvent (3, 1, 10)); // captured: the mod wheel does not move
    EXPECT_FALSE (p.learnArmed.load());
    EXPECT_FLOAT_EQ (p.modWheel.load(), 0.0f);
    EXPECT_EQ (p.midiLearnMap[1].load(), -1) << "takes effect at the next block";

    // The pending assignment is entered first, so this same message already moves the cutoff to
    // the top.
    send (p, juce::MidiMessage::controllerEvent (1, 1, 127));
    EXPECT_EQ (p.midiLearnMap[1].load(), PanelIndex::vcfFreq);
    EXPECT_FLOAT_EQ (valueOf (p, "vcf_freq"), 1.0f);
    EXPECT_FLOAT_EQ (p.modWheel.load(), 0.0f) << "a learned controller 1 no longer modulates";

    // A choice parameter steps through its choices across the controller's range.
    p.startMidiLearn ("lfo_wave");
    // The first message is only captured; the second is the one that moves the parameter.
    send (p, juce::MidiMessage::controllerEvent (1, 20, 0));
    send (p, juce::MidiMessage::controllerEvent (1, 20, 127));
    EXPECT_FLOAT_EQ (valueOf (p, "lfo_wave"), 3.0f);
    // 50 / 127 of the way from choice 0 to choice 3 is about 1.18, which lands on choice 1.
    send (p, juce::MidiMessage::controllerEvent (1, 20, 50));
    EXPECT_FLOAT_EQ (valueOf (p, "lfo_wave"), 1.0f);
}

TEST (MidiLearn, OneControllerPerParameterAndOneParameterPerController)
{
    TestProcessor p;
    // The short extra block lets the captured assignment reach the map before it is checked.
    const auto learn = [&p] (const char* id, int controller) {
        p.startMidiLearn (id);
        send (p, juce::MidiMessage::controllerEvent (1, controller, 0));
        p.process (16);
    };

    learn ("vcf_res", 21);
    learn ("vcf_res", 22); // the parameter moves to the new controller
    EXPECT_EQ (p.midiLearnMap[21].load(), -1);
    EXPECT_EQ (p.midiLearnMap[22].load(), PanelIndex::vcfRes);

    learn ("detune", 22); // the controller moves to the new parameter
    // Panel parameters and settings share one run of indices in the map, with the settings counted
    // on from numPanelParams.
    EXPECT_EQ (p.midiLearnMap[22].load(), numPanelParams + SettingIndex::detune);

    learn ("no_such_parameter", 23); // discarded, the controller is consumed
    EXPECT_EQ (p.midiLearnMap[23].load(), -1);
    EXPECT_FALSE (p.learnArmed.load());

    // Clearing shows in the map at once, with no block in between. The unknown id after it only
    // has to return without harm.
    p.clearMidiLearn ("detune");
    EXPECT_EQ (p.midiLearnMap[22].load(), -1);
    p.clearMidiLearn ("no_such_parameter");
}
