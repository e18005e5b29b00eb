#include "processor/RQ58Processor.h"

#include <benchmark/benchmark.h>

// One second of audio at 48 kHz, no notes playing: with the effects off
// (first argument 0), and with chorus, delay and reverb on after a note whose
// tails have died away (1); in blocks of the second argument's samples, at
// the quality of the third (0 for 2x, 1 for 4x, the default); the fourth
// is 1 for a host whose audio thread flushes denormals itself, as most do.
static void idleProcessBlockOneSecond (benchmark::State& state)
{
    const auto hostFlushes = state.range (3) != 0;
    juce::FloatVectorOperations::disableDenormalisedNumberSupport (hostFlushes);
    juce::FloatVectorOperations::enableFlushToZeroMode (hostFlushes);

    const auto effectsOn = state.range (0) != 0;
    const auto blockSize = (int) state.range (1);
    const auto blocksPerSecond = (48000 + blockSize - 1) / blockSize;

    RQ58Processor processor;
    processor.setPlayConfigDetails (0, 2, 48000.0, blockSize);
    processor.setParameterValue ("quality", (float) state.range (2));
    if (effectsOn)
    {
        processor.setParameterValue ("chorus", 1.0f);
        processor.setParameterValue ("dly_on", 1.0f);
        processor.setParameterValue ("rev_on", 1.0f);
    }
    processor.prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    if (effectsOn)
    {
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        processor.processBlock (buffer, midi);
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
        for (int block = 0; block < blocksPerSecond * 20; ++block) // 20 s: the tails die away
        {
            processor.processBlock (buffer, midi);
            midi.clear();
        }
    }

    for (auto _ : state)
    {
        for (int block = 0; block < blocksPerSecond; ++block)
            processor.processBlock (buffer, midi);

        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    juce::FloatVectorOperations::disableDenormalisedNumberSupport (false);
    juce::FloatVectorOperations::enableFlushToZeroMode (false);
}
BENCHMARK (idleProcessBlockOneSecond)
    ->ArgNames ({ "", "block", "quality", "ftz" })
    ->Args ({ 0, 512, 1, 0 })
    ->Args ({ 1, 512, 1, 0 })
    ->Args ({ 0, 256, 1, 0 })
    ->Args ({ 1, 256, 1, 0 })
    ->Args ({ 0, 256, 0, 0 })
    ->Args ({ 0, 512, 1, 1 })
    ->Args ({ 0, 256, 1, 1 })
    ->Unit (benchmark::kMicrosecond);
