// What per-note expression costs: eight voices held on the members of an MPE
// zone, with every expression amount up, per second of audio at 48 kHz (4x).
//   0  the same chord on channel 1 with MPE off: no expression at all
//   1  the zone, with the expression standing still
//   2  the zone, each member bending, pressing and sliding twice a block
//      (every 5 ms, as an expressive controller sends), which also cuts the
//      blocks into many more sub-blocks
// Run them interleaved and take the best of several:
//   rq58_bench --benchmark_filter=eightExpressiveVoices --benchmark_repetitions=5
//              --benchmark_enable_random_interleaving=true
#include "processor/RQ58Processor.h"

#include <benchmark/benchmark.h>

namespace {
void eightExpressiveVoices (benchmark::State& state)
{
    const auto kind = (int) state.range (0);
    RQ58Processor processor;
    processor.setPlayConfigDetails (0, 2, 48000.0, 512);

    const std::pair<const char*, float> settings[] = {
        { "voices", 4.0f },       { "env_s", 1.0f },        { "mix_pulse", 0.7f },
        { "mix_sub", 0.5f },      { "pressure_vcf", 1.5f }, { "pressure_lfo", 0.3f },
        { "pressure_vca", 0.5f }, { "slide_vcf", 1.0f },    { "mpe_mode", kind == 0 ? 0.0f : 1.0f },
    };
    for (const auto& [id, value] : settings)
        processor.setParameterValue (id, value);
    processor.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int n = 0; n < 8; ++n)
        midi.addEvent (juce::MidiMessage::noteOn (kind == 0 ? 1 : 2 + n, 48 + 3 * n, (juce::uint8) 100), 0);
    processor.processBlock (buffer, midi);

    int step = 0;
    for (auto _ : state)
    {
        for (int block = 0; block < 94; ++block)
        {
            midi.clear();
            if (kind == 2)
                for (int n = 0; n < 8; ++n)
                    for (const auto at : { 31 * n, 256 + 31 * n })
                    {
                        const auto phase = (step + n * 5 + at) % 128;
                        midi.addEvent (juce::MidiMessage::pitchWheel (2 + n, 8192 + 40 * (phase - 64)), at);
                        midi.addEvent (juce::MidiMessage::channelPressureChange (2 + n, phase), at);
                        midi.addEvent (juce::MidiMessage::controllerEvent (2 + n, 74, 127 - phase), at);
                    }
            ++step;
            processor.processBlock (buffer, midi);
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
}
} // namespace

BENCHMARK (eightExpressiveVoices)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
