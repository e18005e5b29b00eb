#pragma once

#include "processor/RQ58Processor.h"

#include <benchmark/benchmark.h>

/** Times one second of audio at 48 kHz per iteration: 94 blocks of 512 with no incoming MIDI. */
inline void processOneSecondPerIteration (benchmark::State& state, RQ58Processor& processor,
                                          juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    for (auto _ : state)
    {
        for (int block = 0; block < 94; ++block)
        {
            midi.clear();
            processor.processBlock (buffer, midi);
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
}
