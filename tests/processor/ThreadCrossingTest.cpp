// The message thread and the audio thread at work together, as in a host:
// the audio thread plays with the transport running while the message thread
// edits the sequence, loads presets, restores and saves states, learns MIDI
// controllers, moves controls in the open editor (whose timers poll the
// processor), and a host thread automates parameters and asks for the state.
// Under the thread sanitizer (-DRQ58_TSAN=ON) every crossing is checked.

#include "support/HostPlayHead.h"
#include "ui/RQ58Editor.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace {
/** Plays blocks on its own thread until stopped: notes, a learned controller, a transport. */
struct AudioThread
{
    explicit AudioThread (RQ58Processor& p)
        : synth (p)
    {
        head.sampleRate = 48000.0;
        synth.setPlayHead (&head);
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
        synth.setPlayHead (nullptr);
    }

    void run()
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        midi.ensureSize (2048);
        juce::Random random (3);

        while (running)
        {
            midi.clear();
            const auto note = 40 + random.nextInt (36);
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), random.nextInt (256));
            midi.addEvent (juce::MidiMessage::noteOff (1, 40 + random.nextInt (36)), random.nextInt (256));
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, random.nextInt (128)), random.nextInt (256));
            buffer.clear();
            synth.processBlock (buffer, midi);
            head.samples += 256;

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)) || std::abs (buffer.getSample (c, i)) > 1.0f)
                        ++badSamples;
            ++blocks;
        }
    }

    RQ58Processor& synth;
    HostPlayHead head;
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 }, badSamples { 0 };
    std::thread thread;
};

/** Waits (delivering messages) until the audio thread has run n more blocks. */
void waitForBlocks (AudioThread& audio, int n)
{
    const auto target = audio.blocks.load() + n;
    const auto giveUp = juce::Time::getMillisecondCounter() + 20000;
    while (audio.blocks.load() < target && juce::Time::getMillisecondCounter() < giveUp)
        pumpMessages (1);
}
} // namespace

TEST (ThreadCrossing, EditingLoadingRestoringAndLearningWhilePlaying)
{
    UiTestProcessor synth;
    synth.set ("voices", 2.0f);
    synth.set ("clock_src", 1.0f);
    synth.set ("seq_play", 1.0f);
    juce::MemoryBlock state;
    synth.getStateInformation (state);

    AudioThread audio (synth);

    // The host's own thread: automation and state requests at any moment.
    std::atomic<bool> hostRunning { true };
    std::thread host ([&] {
        juce::Random random (5);
        auto* freq = synth.parameters.getParameter ("vcf_freq");
        auto* delay = synth.parameters.getParameter ("dly_mix");
        while (hostRunning)
        {
            freq->setValueNotifyingHost (random.nextFloat());
            delay->setValue (random.nextFloat());
            juce::MemoryBlock saved;
            synth.getStateInformation (saved);
            std::this_thread::yield();
        }
    });

    for (int round = 0; round < 40; ++round)
    {
        synth.editSequence ([round] (kv::Sequence& s) {
            s.setLength (8 + round % 9);
            s.steps[(size_t) (round % 8)].note = (std::uint8_t) (36 + round);
        });
        synth.loadPreset (round % (int) synth.presets.size());
        synth.editSequence ([] (kv::Sequence& s) { s.setLength (16); });
        synth.set ("seq_play", 1.0f);
        synth.setPanelValue (11, (float) (round % 10) / 10.0f);
        synth.setSettingValue (SettingIndex::detune, (float) round);
        synth.postCommand (round % 2 == 0 ? UiCommand::ToggleTransposeArm : UiCommand::ResetTranspose);

        if (round % 5 == 0)
            synth.setStateInformation (state.getData(), (int) state.getSize());

        if (round % 4 == 0)
        {
            synth.startMidiLearn ("vcf_res"); // controller 74 arrives with the next block
            waitForBlocks (audio, 2);
            EXPECT_EQ (synth.midiLearnMap[74].load(), 12) << "round " << round;
            synth.clearMidiLearn ("vcf_res");
        }

        const auto sequence = synth.getSequence();
        EXPECT_LE (sequence.length, kv::Sequence::maxSteps);
        waitForBlocks (audio, 1);
    }

    hostRunning = false;
    host.join();
    waitForBlocks (audio, 4);
    audio.stop();

    EXPECT_GT (audio.blocks.load(), 40);
    EXPECT_EQ (audio.badSamples.load(), 0);
}

TEST (ThreadCrossing, TheEditorsTimersAndControlsWhilePlaying)
{
    UiTestProcessor synth;
    synth.set ("arp_mode", 3.0f);
    AudioThread audio (synth);

    for (int round = 0; round < 6; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> made (synth.createEditor());
        auto& editor = dynamic_cast<kv::RQ58Editor&> (*made);
        Mouse mouse (editor.panel);

        // Every control once: sliders, knobs, switches, buttons and keys.
        for (const auto& control : editor.panel.getControls())
        {
            const auto centre = control.hit.getCentre();
            mouse.down (centre);
            mouse.drag (centre - juce::Point<float> (0.0f, 6.0f));
            mouse.up (centre);
        }

        synth.loadPreset (round * 7 % (int) synth.presets.size()); // reaches the editor as a callback
        pumpMessages (120);                                         // the timers poll the processor's status
        made.reset();
        waitForBlocks (audio, 2);
    }

    audio.stop();
    EXPECT_EQ (audio.badSamples.load(), 0);
}
