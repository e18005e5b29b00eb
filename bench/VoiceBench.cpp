#include "OneSecond.h"
#include "engine/SynthEngine.h"
#include "processor/RQ58Processor.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {
/** One second of audio at 48 kHz in blocks of 512 with voices held. */
void renderHeldVoices (benchmark::State& state, int quality, int voicesIndex, int unisonIndex, int notes,
                       bool effectsOn = false)
{
    RQ58Processor processor;
    processor.setPlayConfigDetails (0, 2, 48000.0, 512);

    const auto set = [&] (const char* id, float value) { processor.setParameterValue (id, value); };
    set ("quality", (float) quality);
    set ("voices", (float) voicesIndex);
    set ("unison", (float) unisonIndex);
    set ("env_s", 1.0f);
    set ("mix_pulse", 0.7f);
    set ("mix_sub", 0.5f);
    if (effectsOn)
    {
        set ("chorus", 3.0f);
        set ("dly_on", 1.0f);
        set ("rev_on", 1.0f);
    }
    processor.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int n = 0; n < notes; ++n)
        midi.addEvent (juce::MidiMessage::noteOn (1, 48 + 3 * n, (juce::uint8) 100), 0);
    processor.processBlock (buffer, midi);

    processOneSecondPerIteration (state, processor, buffer, midi);
}
} // namespace

// The cost of one voice per oversampling factor, per second of audio.
static void oneVoice (benchmark::State& state) { renderHeldVoices (state, (int) state.range (0), 0, 0, 1); }
BENCHMARK (oneVoice)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);

// The worst case: 8 voices with 2-voice unison (16 voices) at 8x.
static void sixteenVoicesAt8x (benchmark::State& state) { renderHeldVoices (state, 2, 4, 1, 8); }
BENCHMARK (sixteenVoicesAt8x)->Unit (benchmark::kMillisecond);

// The same with chorus I+II, delay and reverb on: the heaviest patch there is.
static void sixteenVoicesAt8xAllEffects (benchmark::State& state) { renderHeldVoices (state, 2, 4, 1, 8, true); }
BENCHMARK (sixteenVoicesAt8xAllEffects)->Unit (benchmark::kMillisecond);

// An eight-note chord on eight voices at each factor: divide by 8 for the cost per voice.
static void eightNoteChord (benchmark::State& state) { renderHeldVoices (state, (int) state.range (0), 4, 0, 8); }
BENCHMARK (eightNoteChord)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);

// One voice, four and eight notes at 4x with each voice kernel the CPU runs:
// 0 one voice at a time, 1 the baseline vectors, 2 the widest, 3 the automatic choice.
static void voicesByKernel (benchmark::State& state)
{
    const auto notes = (int) state.range (1);
    SynthEngine engine;
    engine.settings.voices = notes == 1 ? 1 : 8;
    engine.settings.analog = 0.3f;
    engine.panel[PanelIndex::envS] = 1.0f;
    engine.panel[PanelIndex::mixSaw] = 1.0f;
    engine.panel[PanelIndex::mixPulse] = 0.7f;
    engine.panel[PanelIndex::mixSub] = 0.5f;
    engine.panel[PanelIndex::volume] = 0.6f;
    engine.panel[PanelIndex::vcfFreq] = 0.6f;
    const VoiceKernelChoice choices[] = { VoiceKernelChoice::scalar, VoiceKernelChoice::narrowest,
                                          VoiceKernelChoice::widest, VoiceKernelChoice::automatic };
    engine.useVoiceKernels (choices[state.range (0)]);
    engine.prepare (48000.0, 512, 4);
    for (int n = 0; n < notes; ++n)
        engine.noteOn (48 + 3 * n, 0.8f);

    std::vector<float> left (512), right (512);
    for (auto _ : state)
        for (int block = 0; block < 48000 / 64; ++block)
        {
            engine.samplePosition = 0;
            engine.render (left.data(), right.data(), 64);
            engine.midiOut.clear();
        }
    state.SetLabel (engine.voiceKernelSet().kernels[engine.voiceKernelSet().count - 1].name);
}
BENCHMARK (voicesByKernel)->ArgsProduct ({ { 0, 1, 2, 3 }, { 1, 4, 8 } })->Unit (benchmark::kMillisecond);
