// A long run with everything on: 8x oversampling, every effect, eight voices
// in unison pairs, the sequencer and the arpeggiator taking turns on the host
// clock, every parameter but the structural ones automated, and MIDI of every
// kind: notes, controllers, bends, SysEx, data bytes as a running status
// leaves them, and broken messages. The audio thread must never allocate, the
// output must stay finite and within the ceiling, and no block may cost far
// more than the average (no denormal or allocation stalls).
//
// CI runs 20 seconds of audio and reports the block times; RQ58_SOAK_SECONDS
// sets another length and also holds the slowest block to four times the mean.

#include "support/AllocationCounter.h"
#include "support/TestProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iostream>

namespace {
double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

/** Random MIDI as hosts and broken devices deliver it. */
void addRandomMidi (juce::MidiBuffer& midi, juce::Random& random, int blockLength)
{
    for (int e = random.nextInt (6); --e >= 0;)
    {
        const auto position = random.nextInt (blockLength);
        const auto note = (juce::uint8) (24 + random.nextInt (72));

        switch (random.nextInt (12))
        {
            case 0:
            case 1:
            case 2:
                midi.addEvent (
                    juce::MidiMessage::noteOn (1 + random.nextInt (16), note, (juce::uint8) (1 + random.nextInt (127))),
                    position);
                break;
            case 3:
            case 4: midi.addEvent (juce::MidiMessage::noteOff (1, note), position); break;
            case 5:
                midi.addEvent (juce::MidiMessage::controllerEvent (1, random.nextInt (128), random.nextInt (128)),
                               position);
                break;
            case 6: midi.addEvent (juce::MidiMessage::pitchWheel (1, random.nextInt (16384)), position); break;
            case 7:
            {
                juce::uint8 sysex[40] = { 0xf0, 0x7d };
                const auto length = 3 + random.nextInt (37);
                for (int i = 2; i < length - 1; ++i)
                    sysex[i] = (juce::uint8) random.nextInt (128);
                sysex[length - 1] = 0xf7;
                midi.addEvent (sysex, length, position);
                break;
            }
            case 8:
            {
                // The data bytes of a note under running status, without their status byte.
                const juce::uint8 data[] = { note, (juce::uint8) random.nextInt (128) };
                midi.addEvent (data, 2, position);
                break;
            }
            case 9:
            {
                // A message cut short, or with a data byte that has its top bit set.
                const juce::uint8 bytes[] = { (juce::uint8) (0x80 | random.nextInt (0x80)),
                                              (juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256) };
                midi.addEvent (bytes, 1 + random.nextInt (3), position);
                break;
            }
            case 10:
            {
                const juce::uint8 realtime = (juce::uint8) (0xf8 + random.nextInt (8));
                midi.addEvent (&realtime, 1, position);
                break;
            }
            default: midi.addEvent (juce::MidiMessage::allNotesOff (1), position); break;
        }
    }
}
} // namespace

TEST (Soak, EightTimesEveryEffectEightVoicesSequencerArpeggiatorRandomAutomationAndMidi)
{
    const auto seconds =
        juce::jmax (1, juce::SystemStats::getEnvironmentVariable ("RQ58_SOAK_SECONDS", "20").getIntValue());
    constexpr double rate = 48000.0;
    constexpr int blockLength = 512;

    TestProcessor synth (rate, blockLength);
    synth.recordSubBlocks = false;
    HostPlayHead head;
    head.bpm = 132.0;
    synth.setPlayHead (&head);

    const std::pair<const char*, float> structure[] = {
        { "quality", 2.0f },  { "voices", 4.0f },   { "unison", 1.0f },   { "chorus", 3.0f },
        { "dly_on", 1.0f },   { "rev_on", 1.0f },   { "drive", 0.6f },    { "clock_src", 1.0f },
        { "arp_mode", 2.0f }, { "seq_play", 1.0f }, { "midi_out", 2.0f },
    };
    juce::StringArray fixed;
    for (const auto& [id, value] : structure)
    {
        synth.set (id, value);
        fixed.add (id);
    }
    synth.editSequence ([] (kv::Sequence& s) {
        s.setLength (24);
        for (int i = 0; i < 24; ++i)
            s.steps[(size_t) i] = {
                (std::uint8_t) (36 + (i * 5) % 24),    i % 7 == 3, i % 5 == 2, i % 3 == 0, i % 4 == 1,
                (std::uint8_t) (i % 6 == 5 ? 60 : 100)
            };
    });

    // Host automation arrives on the audio thread; the structure stays as set.
    juce::Array<juce::AudioProcessorParameter*> automated;
    for (auto* p : synth.getParameters())
        if (! fixed.contains (dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID()))
            automated.add (p);

    auto* sequencerPlay = synth.parameters.getParameter ("seq_play");

    juce::AudioBuffer<float> buffer (2, blockLength);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    juce::Random random (58);

    // One block outside the count: the quality change re-prepares the engine there.
    synth.processBlock (buffer, midi);

    const auto blocks = (int) std::ceil (seconds * rate / blockLength);
    const auto blocksPerPhase = (int) (4.0 * rate / blockLength);
    std::size_t allocations = 0;
    double total = 0.0, slowest = 0.0;
    float peak = 0.0f;
    int slowestBlock = 0;

    for (int b = 0; b < blocks; ++b)
    {
        midi.clear();
        addRandomMidi (midi, random, blockLength);
        const auto phaseStart = b % blocksPerPhase == 0;
        const auto sequencerTurn = (b / blocksPerPhase) % 2 == 0;

        const allocations::Scope scope;
        const auto start = threadCpuSeconds();

        if (phaseStart)
            sequencerPlay->setValue (sequencerTurn ? 1.0f : 0.0f);
        for (int k = 0; k < 3; ++k)
            automated[random.nextInt (automated.size())]->setValue (random.nextFloat());

        synth.processBlock (buffer, midi);

        const auto elapsed = threadCpuSeconds() - start;
        allocations += scope.count();
        ASSERT_EQ (scope.count(), 0u) << "block " << b;

        total += elapsed;
        if (elapsed > slowest && b > 0)
        {
            slowest = elapsed;
            slowestBlock = b;
        }

        head.samples += blockLength;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockLength; ++i)
            {
                const auto s = buffer.getSample (c, i);
                ASSERT_TRUE (std::isfinite (s)) << "block " << b;
                ASSERT_LE (std::abs (s), 1.0f) << "block " << b;
                peak = std::max (peak, std::abs (s));
            }
    }

    const auto mean = total / blocks;
    std::cout << "soak: " << seconds << " s of audio in " << blocks << " blocks of " << blockLength << ", "
              << allocations << " allocations, peak " << peak << ", block cost mean " << mean * 1.0e6 << " us, slowest "
              << slowest * 1.0e6 << " us (block " << slowestBlock << ", " << slowest / mean << " x the mean), "
              << total / seconds * 100.0 << " % of real time" << std::endl;

    EXPECT_GT (peak, 0.05f) << "it played";

    // Block times depend on the machine and whatever else runs on it, so the
    // suite only reports them; a soak asked for by length also judges them.
    const auto timed = juce::SystemStats::getEnvironmentVariable ("RQ58_SOAK_SECONDS", {}).isNotEmpty();
    if (timed)
    {
        EXPECT_LT (slowest, 4.0 * mean) << "no block costs more than a few times the average";
    }
}
