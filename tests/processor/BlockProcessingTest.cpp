#include "support/TestProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#if JUCE_USE_SSE_INTRINSICS
#include <xmmintrin.h>
#endif

namespace {
/** A host play head with a fixed answer. */
struct FixedPlayHead : juce::AudioPlayHead
{
    // Answers with whatever info holds at the time of the call, so a test moves the transport by
    // editing info between blocks.
    juce::Optional<PositionInfo> getPosition() const override { return info; }
    PositionInfo info;
};

using Cuts = std::vector<std::pair<int, int>>;
} // namespace

TEST (BlockProcessing, SubBlocksAreCutAtMidiEvents)
{
    // While a control glides (or the host's tempo clocks the steps) a block
    // runs in sub-blocks of at most 64 samples; once the panel has settled on
    // the Modulator's clock, only events cut it.
    const struct
    {
        // Sample offsets in the block; they may repeat or lie past its end.
        std::vector<int> eventPositions;
        int blockLength;
        // Each pair is a sub-block's start and its end, exclusive. For events { 10, 10 } in 128
        // samples the first cut is at 10, the second event adds no empty piece, and the 64-sample
        // limit counts on from there: 10 to 74, then 74 to 128.
        Cuts gliding, settled;
    } cases[] = {
        { {}, 128, { { 0, 64 }, { 64, 128 } }, { { 0, 128 } } },
        { { 10, 10 }, 128, { { 0, 10 }, { 10, 74 }, { 74, 128 } }, { { 0, 10 }, { 10, 128 } } },
        { { 0 }, 100, { { 0, 64 }, { 64, 100 } }, { { 0, 100 } } },
        { { 127 }, 128, { { 0, 64 }, { 64, 127 }, { 127, 128 } }, { { 0, 127 }, { 127, 128 } } },
        { { 3, 4, 5 }, 8, { { 0, 3 }, { 3, 4 }, { 4, 5 }, { 5, 8 } }, { { 0, 3 }, { 3, 4 }, { 4, 5 }, { 5, 8 } } },
        { { 200 }, 128, { { 0, 64 }, { 64, 128 } }, { { 0, 128 } } }, // beyond the block: handled after it
        { {}, 1, { { 0, 1 } }, { { 0, 1 } } },
        { {}, 0, {}, {} },
    };

    for (const auto& c : cases)
        for (const auto settled : { false, true })
        {
            // A fresh processor for each run, since a glide or log left by the previous case would
            // change the cuts.
            TestProcessor processor;
            if (! settled)
                processor.set ("vcf_freq", 0.9f); // the cutoff glides to it over many sub-blocks

            juce::MidiBuffer midi;
            for (auto position : c.eventPositions)
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, 1), position);

            processor.process (c.blockLength, midi);
            EXPECT_EQ (processor.subBlocks, settled ? c.settled : c.gliding)
                << "block of " << c.blockLength << (settled ? ", settled" : ", gliding");
        }

    TestProcessor onHostTempo;
    onHostTempo.set ("clock_src", 1.0f);
    onHostTempo.process (128);
    // Only the second block is judged, so the first block's entries are dropped.
    onHostTempo.subBlocks.clear();
    onHostTempo.process (128);
    EXPECT_EQ (onHostTempo.subBlocks, (Cuts { { 0, 64 }, { 64, 128 } })) << "the host's beat is read every 64 samples";
}

TEST (BlockProcessing, FreeRunningBeatAdvancesAtOneHundredAndTwentyBpm)
{
    TestProcessor processor (44100.0, 512);
    processor.set ("clock_src", 1.0f); // the host's clock, read every sub-block; no host here

    // 300 samples make four sub-blocks of 64 and one of 44, so three blocks log 15 beats and
    // entries 0, 5 and 10 are the block starts.
    for (int block = 0; block < 3; ++block)
        processor.process (300);

    // Blocks start at 0, 300 * 2 / 44100 and twice that; sub-blocks add s * 2 / rate.
    ASSERT_EQ (processor.beatsAtSubBlock.size(), 15u);
    EXPECT_DOUBLE_EQ (processor.beatsAtSubBlock[5], 300 * 2.0 / 44100.0);
    EXPECT_DOUBLE_EQ (processor.beatsAtSubBlock[10], 600 * 2.0 / 44100.0);
    // The second sub-block of the third block, 64 samples in. The tolerance allows for rounding
    // when the offset is added to the block's beat.
    EXPECT_NEAR (processor.beatsAtSubBlock[11], (600 + 64) * 2.0 / 44100.0, 1e-12);
}

TEST (BlockProcessing, HostTempoAndPosition)
{
    TestProcessor processor;
    processor.set ("clock_src", 1.0f);
    FixedPlayHead head;
    processor.setPlayHead (&head);

    head.info.setBpm (90.0);
    head.info.setIsPlaying (true);
    processor.process (64);
    EXPECT_EQ (processor.getEngine().tempo, 90.0);
    EXPECT_TRUE (processor.getEngine().hostPlaying);
    EXPECT_EQ (processor.beatsAtSubBlock.back(), 0.0); // playing without a position reads beat 0

    head.info.setPpqPosition (16.0);
    processor.process (128);
    // The 128 samples run as two sub-blocks and the last starts at 64. At 90 BPM that is 64 * 1.5
    // / 48000 = 0.002 beats after the host's 16.
    EXPECT_DOUBLE_EQ (processor.beatsAtSubBlock.back(), 16.0 + 64 * 90.0 / 60.0 / 48000.0);

    head.info.setIsPlaying (false); // stopped: the free-running counter, at the host's tempo
    processor.process (64);
    processor.process (64);
    // The first stopped block starts the counter at beat 0, so the second starts 64 samples on.
    // The blocks played under the host did not advance it.
    EXPECT_DOUBLE_EQ (processor.beatsAtSubBlock.back(), 64 * 90.0 / 60.0 / 48000.0);
    EXPECT_FALSE (processor.getEngine().hostPlaying);

    // head is declared after processor and so destroyed first; detaching it keeps the processor
    // from holding a dangling pointer.
    processor.setPlayHead (nullptr);
}

TEST (BlockProcessing, CommandQueueDropsWhatDoesNotFit)
{
    TestProcessor processor;

    // An odd number of toggles leaves the arm on and an even number leaves it off, so the flag
    // alone tells 63 accepted commands from 64.
    for (int i = 0; i < 64; ++i)
        processor.postCommand (UiCommand::ToggleTransposeArm);

    processor.process (32);
    EXPECT_TRUE (processor.transposeArmed.load()) << "63 toggles fit, the 64th is dropped";

    // The block before has emptied the queue, so both commands fit: the toggle disarms and the
    // reset must not arm again.
    processor.postCommand (UiCommand::ToggleTransposeArm);
    processor.postCommand (UiCommand::ResetTranspose);
    processor.process (32);
    EXPECT_FALSE (processor.transposeArmed.load());
}

TEST (BlockProcessing, ZeroLengthBlockKeepsTheLoadMeterFinite)
{
    TestProcessor processor;
    // A block of no samples lasts no time, and a load measured against it would divide by zero.
    // The normal block that follows shows that no infinity or NaN lingers in the meter.
    processor.process (0);
    processor.process (64);
    EXPECT_TRUE (std::isfinite (processor.cpuLoad.load()));
    EXPECT_GE (processor.cpuLoad.load(), 0.0f);
}

TEST (BlockProcessing, LoadMeterFollowsWithinASecondAtAnyBlockLength)
{
    // Only some blocks are timed: however long the blocks, a figure far off
    // (here a stale 100 %) gives way to the real one within a second.
    for (const auto blockLength : { 1, 16, 256, 4096 })
    {
        TestProcessor processor (48000.0, blockLength);
        processor.cpuLoad = 100.0f;

        juce::MidiBuffer noteOn;
        noteOn.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        processor.process (blockLength, noteOn);
        for (int done = blockLength; done < 48000; done += blockLength)
            processor.process (blockLength);

        EXPECT_LT (processor.cpuLoad.load(), 1.0f) << blockLength << "-sample blocks";
        EXPECT_GE (processor.cpuLoad.load(), 0.0f) << blockLength << "-sample blocks";
    }
}

TEST (BlockProcessing, BusLayouts)
{
    TestProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout));
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout));
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::create5point1();
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout));
}

TEST (BlockProcessing, MidiThruCopiesEventsInsideTheBlock)
{
    TestProcessor processor;
    processor.set ("midi_out", 1.0f);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (3, 7, 100), 0);
    midi.addEvent (juce::MidiMessage::programChange (2, 5), 127);
    // Valid offsets in a 128-sample block are 0 to 127, so this event is one past the end and must
    // not come out.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 1), 128);
    processor.process (128, midi);

    std::vector<int> positions;
    for (const auto m : midi)
        positions.push_back (m.samplePosition);
    EXPECT_EQ (positions, (std::vector<int> { 0, 127 }));
    EXPECT_TRUE (processor.midiOutActivity.load());

    processor.set ("midi_out", 0.0f);
    // midi still holds the two events sent by the last block; with the output off these and the
    // new one must all be removed.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 1), 5);
    processor.process (128, midi);
    EXPECT_TRUE (midi.isEmpty());
}

TEST (BlockProcessing, ProgramsAndNotification)
{
    TestProcessor processor;
    EXPECT_EQ (processor.getNumPrograms(), (int) processor.presets.size());
    EXPECT_EQ (processor.getProgramName (0), "Init");

    int calls = 0;
    processor.onPresetChanged = [&calls] { ++calls; };
    processor.set ("vcf_freq", 0.1f);
    processor.set ("output", -6.0f);
    processor.setCurrentProgram (0);

    EXPECT_EQ (calls, 1); // on the message thread the callback runs at once
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("vcf_freq")->load(), 0.62f);
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("volume")->load(), 0.524f); // the factory Init
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("output")->load(), -6.0f);  // global: kept
}

TEST (BlockProcessing, SetValueSnapsToTheRange)
{
    TestProcessor processor;
    processor.setSettingValue (SettingIndex::output, 40.0f);
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("output")->load(), 6.0f);
    processor.setPanelValue (PanelIndex::vcoRange, 2.0f);
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("vco_range")->load(), 2.0f);
    processor.setPanelValue (99, 1.0f); // no such row: ignored
}

TEST (BlockProcessing, SwitchingMidiOutTakesEffectNextBlock)
{
    TestProcessor processor;
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 5);
    processor.process (64, midi);
    // The note-on went out, so a note is still open at the receiver when the mode changes.
    ASSERT_EQ (midi.getNumEvents(), 1);

    processor.set ("midi_out", 0.0f);
    midi.clear();
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 5);
    processor.process (64, midi);
    EXPECT_TRUE (midi.isEmpty()) << "released under Off: no note-off is sent";
}

TEST (BlockProcessing, OnScreenKeyboardNotesAreMergedAndPassedThru)
{
    TestProcessor processor;
    processor.set ("midi_out", 1.0f);
    processor.keyboardState.noteOn (1, 67, 0.5f);

    juce::MidiBuffer midi;
    // The buffer goes in empty, so the note found in it afterwards can only come from the
    // on-screen keyboard.
    processor.process (64, midi);

    EXPECT_EQ (processor.getEngine().heldNotes, (std::vector<int> { 67 }));
    ASSERT_EQ (midi.getNumEvents(), 1);
    EXPECT_EQ ((*midi.begin()).getMessage().getNoteNumber(), 67);
    EXPECT_TRUE (processor.midiInActivity.load());
}

TEST (BlockProcessing, OnScreenKeysPlayedAfterIdleBlocksReachTheEngine)
{
    // The keyboard's notes are taken only after it reported a key: pressed
    // and released from another thread, between blocks with nothing to take.
    TestProcessor processor;
    for (int block = 0; block < 4; ++block)
        processor.process (64);

    std::thread ([&processor] { processor.keyboardState.noteOn (1, 67, 0.5f); }).join();
    processor.process (64);
    EXPECT_EQ (processor.getEngine().heldNotes, (std::vector<int> { 67 }));

    for (int block = 0; block < 4; ++block)
        processor.process (64);
    std::thread ([&processor] { processor.keyboardState.noteOff (1, 67, 0.0f); }).join();
    processor.process (64);
    EXPECT_TRUE (processor.getEngine().heldNotes.empty());
}

TEST (BlockProcessing, ABlockPartlySilentSoundsAsInBlocksOfOneSample)
{
    // A block of silence is cleared in the host's buffer without the engine
    // writing its zeros; a block that is silent only in part must still hold
    // zeros there, not what an earlier block left in the render buffers.
    // Blocks of one sample are never silent in part.
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);               // through three blocks
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 3 * 2048 + 100);                    // ends early in the fourth,
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 2, 50), 3 * 2048 + 1500);        // which a controller cuts
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 5 * 2048 + 1500); // after a silent fifth
    midi.addEvent (juce::MidiMessage::noteOff (1, 64), 6 * 2048);

    for (const auto stereo : { true, false })
    {
        std::vector<float> out[2][2];
        for (int b = 0; b < 2; ++b)
        {
            const auto block = b == 0 ? 2048 : 1;
            TestProcessor p (48000.0, block, stereo);
            p.set ("env_r", 0.0f);
            p.set ("env_s", 1.0f);
            p.prepareToPlay (48000.0, block);

            for (int start = 0; start < 7 * 2048; start += block)
            {
                juce::MidiBuffer events;
                events.addEvents (midi, start, block, -start);
                const auto buffer = p.process (block, events);
                for (int c = 0; c < 2; ++c)
                {
                    const auto* samples = buffer.getReadPointer (stereo ? c : 0);
                    out[b][c].insert (out[b][c].end(), samples, samples + block);
                }
            }
        }

        const auto& reference = out[1][0];
        const auto zeros = [&] (int from, int to) {
            return std::all_of (reference.begin() + from, reference.begin() + to, [] (float x) { return x == 0.0f; });
        };
        ASSERT_FALSE (zeros (3 * 2048, 3 * 2048 + 200)) << "the first note sounds into the fourth block";
        ASSERT_TRUE (zeros (3 * 2048 + 1500, 5 * 2048 + 1500)) << "and ends before the controller";
        ASSERT_FALSE (zeros (5 * 2048 + 1500, 6 * 2048)) << "the second note sounds";

        EXPECT_TRUE (out[0][0] == out[1][0]) << (stereo ? "stereo" : "mono");
        EXPECT_TRUE (out[0][1] == out[1][1]) << (stereo ? "stereo" : "mono");
    }
}

TEST (BlockProcessing, DenormalsAreFlushedInsideABlockAndTheHostsFlagsComeBack)
{
#if JUCE_USE_SSE_INTRINSICS
    // A host that sets flush-to-zero and denormals-are-zero finds them set
    // after the block, one that sets neither or only one finds the same
    // flags as before; inside the block both are set either way.
    constexpr unsigned int ftz = 0x8000, daz = 0x0040;

    struct FlagsInside : TestProcessor
    {
        void renderSubBlock (int start, int end) override
        {
            flags = _mm_getcsr() & (ftz | daz);
            TestProcessor::renderSubBlock (start, end);
        }
        unsigned int flags = 0;
    };

    const auto hostStatus = _mm_getcsr();
    FlagsInside processor;

    for (const auto hostFlags : { 0u, ftz, daz, ftz | daz })
    {
        for (int block = 0; block < 3; ++block)
        {
            _mm_setcsr ((hostStatus & ~(ftz | daz)) | hostFlags);
            processor.flags = 0;
            processor.process (256);
            const auto after = _mm_getcsr();
            _mm_setcsr (hostStatus);

            EXPECT_EQ (processor.flags, ftz | daz) << "host flags " << hostFlags;
            EXPECT_EQ (after & (ftz | daz), hostFlags) << "host flags " << hostFlags;
        }
    }
#else
    GTEST_SKIP() << "the SSE control register only";
#endif
}

TEST (BlockProcessing, NotifyUiFromAnotherThreadRunsOnTheMessageThreadWhileTheProcessorLives)
{
    int alive = 0, gone = 0;
    // Held by pointer so that one processor can be destroyed while its notification is still
    // queued.
    auto living = std::make_unique<TestProcessor>();
    auto leaving = std::make_unique<TestProcessor>();
    living->onPresetChanged = [&alive] {
        EXPECT_TRUE (juce::MessageManager::existsAndIsCurrentThread());
        ++alive;
    };
    leaving->onPresetChanged = [&gone] { ++gone; };

    std::thread worker ([&] {
        living->notifyUi (living->onPresetChanged);
        leaving->notifyUi (leaving->onPresetChanged);
    });
    // Joining first makes sure both notifications are posted before anything is checked or
    // destroyed.
    worker.join();

    EXPECT_EQ (alive, 0) << "posted, not run on the calling thread";
    leaving.reset(); // gone before its message is delivered

    // The dispatch loop runs once per process: deliver what is queued, then stop.
    juce::MessageManager::getInstance()->stopDispatchLoop();
    // The stop request is queued behind the notifications, so they are handled before the loop
    // returns.
    juce::MessageManager::getInstance()->runDispatchLoop();

    EXPECT_EQ (alive, 1);
    EXPECT_EQ (gone, 0);
}

TEST (BlockProcessing, AChangeAfterTheValuesSettledIsHeard)
{
    // Once the panel has settled, a block reads no parameter value until a
    // parameter changes: a change made then, to a panel control or to a
    // setting, must still reach the sound.
    const struct
    {
        const char* id;
        float value;
    } cases[] = { { "volume", 0.2f }, { "output", -12.0f } };

    for (const auto& c : cases)
    {
        TestProcessor processor;
        juce::MidiBuffer on;
        on.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 0);
        processor.process (512, on);
        // 200 blocks of 512 are 102400 samples, about 2.1 seconds at 48 kHz, with the note held
        // throughout.
        for (int i = 0; i < 200; ++i) // settled: idle blocks do not read the values
            processor.process (512);

        // Averages 20 blocks, because a single one may catch an uneven part of the waveform.
        const auto level = [&processor] {
            auto sum = 0.0;
            for (int i = 0; i < 20; ++i)
                sum += processor.process (512).getRMSLevel (0, 0, 512);
            return sum / 20.0;
        };
        const auto before = level();
        // Guards the comparison below, which would say nothing about a note that is almost silent.
        ASSERT_GT (before, 1.0e-3) << c.id << ": the note must sound";

        processor.set (c.id, c.value);
        for (int i = 0; i < 40; ++i) // the panel's smoothing
            processor.process (512);

        EXPECT_LT (level(), 0.5 * before) << c.id;
    }
}
