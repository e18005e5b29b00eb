#include "support/AllocationCounter.h"
#include "support/TestProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {
/** Processes one block inside an allocation-counting scope. */
std::size_t allocationsDuring (TestProcessor& processor, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    allocations::Scope scope;
    processor.processBlock (buffer, midi);
    return scope.count();
}
} // namespace

namespace {
// Keeps the compiler from eliding the allocations under test.
void* volatile sink = nullptr;
} // namespace

TEST (RealtimeSafety, CounterSeesEveryKindOfAllocation)
{
    allocations::Scope scope;
    auto* a = new int (3);
    sink = a;
    delete a;
    sink = std::malloc (16);
    std::free (sink);
    sink = std::calloc (2, 8);
    std::free (sink);
    sink = std::realloc (nullptr, 8);
    std::free (sink);
    juce::HeapBlock<float> block (64);
    sink = block.get();
    juce::MemoryBlock memory (100);
    sink = memory.getData();
    struct alignas (64) Wide
    {
        float lanes[16];
    };
    auto* wide = new Wide(); // the aligned operator new
    sink = wide;
    delete wide;
    EXPECT_EQ (scope.count(), 7u);
}

TEST (RealtimeSafety, BlockProcessingNeverAllocates)
{
    TestProcessor processor (48000.0, 512);
    processor.recordSubBlocks = false;
    processor.set ("quality", 2.0f);
    processor.set ("voices", 4.0f);
    processor.set ("unison", 1.0f);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi; // as the standalone player's: no capacity of its own

    // One block to let the quality change re-prepare the engine (allowed to allocate).
    processor.processBlock (buffer, midi);

    juce::Random random (17);

    for (int block = 0; block < 400; ++block)
    {
        midi.clear();

        // Enough events to cut many sub-blocks, notes starting, stealing and releasing.
        for (int e = 0; e < 24; ++e)
        {
            const auto position = random.nextInt (512);
            const auto note = 36 + random.nextInt (48);
            midi.addEvent (random.nextBool()
                               ? juce::MidiMessage::noteOn (1, note, (juce::uint8) (1 + random.nextInt (127)))
                               : juce::MidiMessage::noteOff (1, note),
                           position);
        }
        midi.addEvent (juce::MidiMessage::pitchWheel (1, random.nextInt (16384)), random.nextInt (512));
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, random.nextInt (128)), random.nextInt (512));
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, random.nextBool() ? 127 : 0), random.nextInt (512));

        if (block % 7 == 0)
            processor.postCommand (UiCommand::ToggleTransposeArm);
        if (block % 50 == 0)
            processor.postCommand (UiCommand::AllNotesOff);
        if (block % 3 == 0)
            processor.editSequence ([block] (kv::Sequence& s) { s.setLength (block % 100); });

        processor.set ("midi_out", (float) (block % 3));
        processor.set ("vcf_freq", random.nextFloat());

        ASSERT_EQ (allocationsDuring (processor, buffer, midi), 0u) << "block " << block;
    }
}

TEST (RealtimeSafety, ExpressionNeverAllocates)
{
    // Notes on the members of an MPE zone that keeps changing, with every kind
    // of expression moving and every amount up.
    TestProcessor processor (48000.0, 512);
    processor.recordSubBlocks = false;
    processor.set ("voices", 4.0f);
    processor.set ("pressure_vcf", 2.0f);
    processor.set ("pressure_lfo", 0.5f);
    processor.set ("pressure_vca", 0.7f);
    processor.set ("slide_vcf", -1.5f);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    juce::Random random (23);

    for (int block = 0; block < 400; ++block)
    {
        midi.clear();
        for (int e = 0; e < 24; ++e)
        {
            const auto position = random.nextInt (512);
            const auto channel = 1 + random.nextInt (16);
            const auto note = 48 + random.nextInt (12); // shared numbers across channels
            switch (random.nextInt (7))
            {
                case 0: midi.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) 100), position); break;
                case 1: midi.addEvent (juce::MidiMessage::noteOff (channel, note), position); break;
                case 2:
                    midi.addEvent (juce::MidiMessage::pitchWheel (channel, random.nextInt (16384)), position);
                    break;
                case 3:
                    midi.addEvent (juce::MidiMessage::channelPressureChange (channel, random.nextInt (128)), position);
                    break;
                case 4:
                    midi.addEvent (juce::MidiMessage::aftertouchChange (channel, note, random.nextInt (128)), position);
                    break;
                case 5:
                    midi.addEvent (juce::MidiMessage::controllerEvent (channel, 74, random.nextInt (128)), position);
                    break;
                default:
                    // a configuration message, or the members' bend range
                    midi.addEvent (juce::MidiMessage::controllerEvent (channel, 101, 0), position);
                    midi.addEvent (juce::MidiMessage::controllerEvent (channel, 100, random.nextBool() ? 6 : 0),
                                   position);
                    midi.addEvent (juce::MidiMessage::controllerEvent (channel, 6, random.nextInt (16)), position);
                    break;
            }
        }

        if (block % 40 == 0)
            processor.set ("mpe_mode", (float) (block / 40 % 4));

        ASSERT_EQ (allocationsDuring (processor, buffer, midi), 0u) << "block " << block;
    }
}

TEST (RealtimeSafety, HostBufferWithoutCapacityIsNeverGrownByTheProcessor)
{
    TestProcessor processor (48000.0, 256);
    processor.recordSubBlocks = false;
    processor.set ("voices", 8.0f);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer host; // as the standalone player's: no capacity of its own
    juce::Random random (5);

    for (int block = 0; block < 200; ++block)
    {
        host.clear();
        // Every group is held, so each incoming note also steals one and sends
        // its note-off: the output outgrows the room the input left.
        for (int note = 0; note < 8; ++note)
            host.addEvent (juce::MidiMessage::noteOn (1, 40 + random.nextInt (40), (juce::uint8) 100), 1 + note);

        allocations::Scope scope;
        processor.processBlock (buffer, host);
        ASSERT_EQ (scope.count(), 0u) << "block " << block;
        ASSERT_GE (host.getNumEvents(), 8) << "the generated notes reach the host";
    }
}

TEST (RealtimeSafety, PresetLoadsAndStateRestoresReachTheAudioThreadWithoutAllocating)
{
    TestProcessor processor (48000.0, 256);
    processor.recordSubBlocks = false;
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    juce::MemoryBlock state;
    processor.editSequence ([] (kv::Sequence& s) { s.setLength (32); });
    processor.getStateInformation (state);
    processor.processBlock (buffer, midi);

    for (int block = 0; block < 120; ++block)
    {
        // The message thread's side, between blocks: parameters, the sequence, the key transpose.
        if (block % 3 == 0)
            processor.loadPreset (block % (int) processor.presets.size());
        else if (block % 3 == 1)
            processor.setStateInformation (state.getData(), (int) state.getSize());
        else
            processor.randomPatch();

        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, 48 + block % 24, (juce::uint8) 100), block % 200);

        allocations::Scope scope;
        processor.processBlock (buffer, midi);
        ASSERT_EQ (scope.count(), 0u) << "block " << block;
    }
}

TEST (RealtimeSafety, UndoAndRedoReachTheAudioThreadWithoutAllocating)
{
    TestProcessor processor (48000.0, 256);
    processor.recordSubBlocks = false;
    processor.set ("voices", 8.0f);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    // A history of every kind of step: presets, a drag, sequence edits, a key transpose, a learn map.
    auto& history = processor.history;
    history.record (kv::EditScope::everything, [&] { processor.loadPreset (5); });
    history.record (kv::EditScope::everything, [&] { processor.randomPatch(); });
    auto* cutoff = processor.parameters.getParameter ("vcf_freq");
    cutoff->beginChangeGesture();
    processor.set ("vcf_freq", 0.9f);
    cutoff->endChangeGesture();
    history.record (kv::EditScope::sequence,
                    [&] { processor.editSequence ([] (kv::Sequence& s) { s.setLength (64); }); });
    history.record (kv::EditScope::keyTranspose, [&] { processor.setKeyTranspose (7); });
    processor.clearMidiLearn ("vcf_freq");
    processor.startMidiLearn ("vcf_res");
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 40, 3), 0);
    processor.processBlock (buffer, midi);
    processor.processBlock (buffer, midi);
    history.poll();
    ASSERT_GE (history.getNumStoredSteps(), 6);

    for (int block = 0; block < 240; ++block)
    {
        // Back and forth through the whole history between blocks while notes play.
        if ((block / 8) % 2 == 0)
            history.undo();
        else
            history.redo();

        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, 40 + block % 30, (juce::uint8) 100), block % 256);
        midi.addEvent (juce::MidiMessage::noteOff (1, 40 + (block + 20) % 30), (block * 7) % 256);

        allocations::Scope scope;
        processor.processBlock (buffer, midi);
        ASSERT_EQ (scope.count(), 0u) << "block " << block;
    }
}

TEST (RealtimeSafety, TuningsLoadedWhileNotesPlayReachTheAudioThreadWithoutAllocating)
{
    TestProcessor processor (48000.0, 256);
    processor.recordSubBlocks = false;
    processor.set ("voices", 4.0f);
    processor.set ("arp_mode", 3.0f); // the arpeggiator and keys both look notes up
    processor.set ("lfo_rate", 1.0f);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);

    const char* const scales[] = { "19\n19\n63.2\n126.3\n189.5\n252.6\n315.8\n378.9\n442.1\n505.3\n568.4\n631.6\n"
                                   "694.7\n757.9\n821.1\n884.2\n947.4\n1010.5\n1073.7\n1136.8\n2/1\n",
                                   "just\n7\n9/8\n5/4\n4/3\n3/2\n5/3\n15/8\n2/1\n" };
    const char* const whiteKeys = "12\n0\n127\n60\n60\n261.6256\n7\n0\nx\n1\nx\n2\n3\nx\n4\nx\n5\nx\n6\n";
    auto changes = 0;

    for (int block = 0; block < 240; ++block)
    {
        // The message thread's side, between blocks: a new scale, a map, or standard tuning.
        if (block % 4 == 0)
        {
            const auto which = (block / 4) % 4;
            const auto problem = which == 3 ? (processor.resetTuning(), juce::String())
                                            : processor.loadTuning (scales[which % 2], which == 2 ? whiteKeys : "");
            ASSERT_TRUE (problem.isEmpty()) << problem;
        }

        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, 48 + block % 24, (juce::uint8) 100), block % 200);
        if (block % 3 == 2)
            midi.addEvent (juce::MidiMessage::noteOff (1, 48 + (block - 2) % 24), 220);

        const auto wasStandard = processor.getEngine().tuning.standard;
        ASSERT_EQ (allocationsDuring (processor, buffer, midi), 0u) << "block " << block;
        changes += processor.getEngine().tuning.standard != wasStandard ? 1 : 0;
    }

    EXPECT_GT (changes, 20) << "the tables did reach the engine";
}

TEST (RealtimeSafety, EffectsNeverAllocateAtAnyRate)
{
    // Every stage on at 8x while the stages switch and the delay time changes;
    // prepare sizes every line once for each rate.
    for (const auto rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        TestProcessor processor (rate, 512);
        processor.recordSubBlocks = false;
        processor.set ("quality", 2.0f);
        processor.set ("voices", 2.0f);
        processor.set ("chorus", 3.0f);
        processor.set ("dly_on", 1.0f);
        processor.set ("rev_on", 1.0f);
        processor.set ("dly_fb", 0.95f);

        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        midi.ensureSize (1024);
        processor.processBlock (buffer, midi); // the quality change re-prepares the engine here

        for (int block = 0; block < 48; ++block)
        {
            midi.clear();
            if (block % 8 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 40 + block, (juce::uint8) 100), block % 512);
            if (block % 8 == 5)
                midi.addEvent (juce::MidiMessage::noteOff (1, 40 + block - 5), 100);

            processor.set ("dly_time", (float) (block % 12));
            processor.set ("chorus", (float) (block % 4));
            processor.set ("dly_on", block % 5 == 4 ? 0.0f : 1.0f);
            processor.set ("rev_on", block % 7 == 6 ? 0.0f : 1.0f);

            ASSERT_EQ (allocationsDuring (processor, buffer, midi), 0u) << rate << " Hz, block " << block;
        }
    }
}

TEST (RealtimeSafety, ClockArpeggiatorAndSequencerNeverAllocate)
{
    TestProcessor processor (48000.0, 512);
    processor.recordSubBlocks = false;
    HostPlayHead head;
    head.bpm = 300.0;
    processor.setPlayHead (&head);
    processor.set ("voices", 2.0f);
    processor.set ("clock_src", 1.0f);
    processor.set ("clock_div", 5.0f); // 1/32: a step every 1200 samples at 300 BPM
    processor.set ("swing", 0.4f);
    processor.set ("arp_oct", 3.0f); // four octaves
    processor.set ("lfo_wave", 2.0f);
    processor.set ("lfo_rate", 1.0f);
    processor.set ("env_trig", 2.0f);
    processor.editSequence ([] (kv::Sequence& s) {
        s.setLength (100);
        for (int i = 0; i < 100; ++i)
        {
            auto& step = s.steps[(size_t) i];
            step = { (std::uint8_t) (36 + (i * 7) % 36),    i % 9 == 4, i % 5 == 1, i % 3 == 0, i % 4 == 2,
                     (std::uint8_t) (i % 6 == 5 ? 50 : 100) };
        }
    });

    // The editor hands the sequencer new sequences the whole time the audio thread plays.
    std::atomic<bool> stop { false };
    std::thread editor ([&] {
        int edit = 0;
        while (! stop.load())
        {
            processor.editSequence ([edit] (kv::Sequence& s) {
                s.setLength (100);
                s.steps[(size_t) (edit % 100)].note = (std::uint8_t) (40 + edit % 30);
            });
            ++edit;
            std::this_thread::yield();
        }
    });

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (8192);
    juce::Random random (23);
    std::array<int, 3> notesSent {};

    for (int block = 0; block < 900; ++block)
    {
        const auto phase = block / 300; // sequencer, arpeggiator, recording
        midi.clear();

        if (block % 300 == 0)
        {
            processor.set ("seq_play", phase == 0 ? 1.0f : 0.0f);
            processor.set ("arp_mode", phase == 1 ? 2.0f : 0.0f);
            processor.set ("clock_src", phase == 1 ? 0.0f : 1.0f);
            if (phase == 2)
                processor.postCommand (UiCommand::ToggleRecord);
        }

        if (phase == 0 && block % 40 == 39)
        {
            head.startBeat = random.nextDouble() * 64.0; // a host loop
            head.samples = 0;
        }

        if (phase == 1 && block % 25 == 0)
            processor.set ("hold", (float) ((block / 25) % 2));

        if (phase == 2)
        {
            if (block % 11 == 0)
                processor.postCommand (UiCommand::RecordTie);
            if (block % 13 == 0)
                processor.postCommand (UiCommand::RecordRest);
            if (! processor.recording.load())
                processor.postCommand (UiCommand::ToggleRecord);
        }

        for (int e = 0; e < 6; ++e)
        {
            const auto note = 36 + random.nextInt (48);
            midi.addEvent (random.nextBool()
                               ? juce::MidiMessage::noteOn (1, note, (juce::uint8) (1 + random.nextInt (127)))
                               : juce::MidiMessage::noteOff (1, note),
                           random.nextInt (512));
        }

        const auto count = allocationsDuring (processor, buffer, midi);
        head.samples += 512;
        ASSERT_EQ (count, 0u) << "block " << block;

        for (const auto metadata : midi)
            notesSent[(size_t) phase] += metadata.getMessage().isNoteOn() ? 1 : 0;
    }

    stop.store (true);
    editor.join();

    for (const auto sent : notesSent)
        EXPECT_GT (sent, 50) << "each phase plays";
}

TEST (RealtimeSafety, SystemExclusiveAndBrokenMessagesNeverAllocate)
{
    TestProcessor processor (48000.0, 256);
    processor.recordSubBlocks = false;
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    processor.processBlock (buffer, midi);

    std::vector<juce::uint8> sysex (300, 0x21);
    sysex.front() = 0xf0;
    sysex.back() = 0xf7;
    const juce::uint8 cutShort[] = { 0x90, 60 }, runningStatus[] = { 62, 100 }, realtime[] = { 0xf8 };

    for (int block = 0; block < 50; ++block)
    {
        midi.clear();
        midi.addEvent (sysex.data(), 12 + block * 5, block); // unterminated when cut
        midi.addEvent (sysex.data(), (int) sysex.size(), 100);
        midi.addEvent (cutShort, 2, 101);
        midi.addEvent (runningStatus, 2, 102);
        midi.addEvent (realtime, 1, 103);
        midi.addEvent (juce::MidiMessage::noteOn (1, 48 + block % 12, (juce::uint8) 100), 104);
        ASSERT_EQ (allocationsDuring (processor, buffer, midi), 0u) << "block " << block;
    }
}
