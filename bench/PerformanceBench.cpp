#include "OneSecond.h"
#include "engine/Clock.h"
#include "processor/RQ58Processor.h"

#include <benchmark/benchmark.h>

namespace {
/** One second of audio at 48 kHz in blocks of 512, after setup has set the patch and held its keys. */
template <typename Setup>
void renderOneSecond (benchmark::State& state, Setup&& setup)
{
    RQ58Processor processor;
    processor.setPlayConfigDetails (0, 2, 48000.0, 512);

    juce::MidiBuffer midi;
    setup (processor, midi);
    processor.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    processor.processBlock (buffer, midi);

    processOneSecondPerIteration (state, processor, buffer, midi);
}

void sequencePatch (RQ58Processor& p, juce::MidiBuffer&)
{
    p.setParameterValue ("clock_src", 1.0f);
    p.setParameterValue ("clock_div", 3.0f); // 1/16 at 120 BPM: 8 steps a second
    p.editSequence ([] (kv::Sequence& s) {
        s = kv::Sequence::fromVar (juce::Array<juce::var> { "C2 acc", "C2", "C3 slide", "-", "D#2 tie", "D#2", "G2 50%",
                                                            "A#2 acc", "C2", "C3", "-", "G2 slide", "F2", "D#2 acc",
                                                            "C2 tie", "C2" });
    });
    p.setParameterValue ("seq_play", 1.0f);
}
} // namespace

// The baseline for the two below: one mono note held for the whole second.
static void heldMonoNote (benchmark::State& state)
{
    renderOneSecond (state, [] (RQ58Processor&, juce::MidiBuffer& midi) {
        midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 0);
    });
}
BENCHMARK (heldMonoNote)->Unit (benchmark::kMillisecond);

// A 16-step mono sequence with ties, slides, accents and probability on the Host Tempo clock.
static void sequencerPlaying (benchmark::State& state) { renderOneSecond (state, sequencePatch); }
BENCHMARK (sequencerPlaying)->Unit (benchmark::kMillisecond);

// A four-voice arpeggio, Up & Down over four octaves of a three-key chord, 1/32 at 120 BPM.
static void arpeggioRunning (benchmark::State& state)
{
    renderOneSecond (state, [] (RQ58Processor& p, juce::MidiBuffer& midi) {
        p.setParameterValue ("voices", 2.0f);
        p.setParameterValue ("clock_src", 1.0f);
        p.setParameterValue ("clock_div", 5.0f);
        p.setParameterValue ("arp_mode", 2.0f);
        p.setParameterValue ("arp_oct", 3.0f);
        for (const auto note : { 48, 52, 55 })
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
    });
}
BENCHMARK (arpeggioRunning)->Unit (benchmark::kMillisecond);

// An idle engine on each clock source: the clock runs on every sample either way.
static void idleOnClockSource (benchmark::State& state)
{
    const auto source = (float) state.range (0);
    renderOneSecond (state,
                     [source] (RQ58Processor& p, juce::MidiBuffer&) { p.setParameterValue ("clock_src", source); });
}
BENCHMARK (idleOnClockSource)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

// The Host Tempo clock alone for one second of samples: its share of an idle engine.
static void hostTempoClockOneSecond (benchmark::State& state)
{
    Clock clock;
    const auto stepsPerSample = 2.0 / 48000.0 / 0.25;

    for (auto _ : state)
    {
        int ticks = 0;
        for (int i = 0; i < 48000; ++i)
            ticks += clock.hostTempo ((double) i * stepsPerSample + 0.1, 0.3f, 0.5f).tick ? 1 : 0;
        benchmark::DoNotOptimize (ticks);
        clock.restart();
    }
}
BENCHMARK (hostTempoClockOneSecond)->Unit (benchmark::kMicrosecond);
