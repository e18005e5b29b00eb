#include "processor/RQ58Processor.h"

#include <benchmark/benchmark.h>

// One second of audio at 48 kHz in blocks of 512 samples, no notes playing.
static void idleProcessBlockOneSecond (benchmark::State& state)
{
    RQ58Processor processor;
    processor.setPlayConfigDetails (0, 2, 48000.0, 512);
    processor.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        for (int block = 0; block < 94; ++block)
            processor.processBlock (buffer, midi);

        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
}
BENCHMARK (idleProcessBlockOneSecond)->Unit (benchmark::kMicrosecond);
