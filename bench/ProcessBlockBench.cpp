#include "processor/RQ58Processor.h"

#include <benchmark/benchmark.h>

// One second of audio at 48 kHz in blocks of 512 samples, no notes playing:
// with the effects off (argument 0), and with chorus, delay and reverb on
// after a note whose tails have died away (argument 1).
static void idleProcessBlockOneSecond (benchmark::State& state)
{
    RQ58Processor processor;
    processor.setPlayConfigDetails (0, 2, 48000.0, 512);
    const auto effectsOn = state.range (0) != 0;
    if (effectsOn)
    {
        processor.setParameterValue ("chorus", 1.0f);
        processor.setParameterValue ("dly_on", 1.0f);
        processor.setParameterValue ("rev_on", 1.0f);
    }
    processor.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    if (effectsOn)
    {
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        processor.processBlock (buffer, midi);
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
        for (int block = 0; block < 94 * 20; ++block) // 20 s: the tails die away
        {
            processor.processBlock (buffer, midi);
            midi.clear();
        }
    }

    for (auto _ : state)
    {
        for (int block = 0; block < 94; ++block)
            processor.processBlock (buffer, midi);

        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
}
BENCHMARK (idleProcessBlockOneSecond)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
