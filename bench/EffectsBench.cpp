/*
 * Measures how long the chorus, delay, reverb, output stage and the engine's complete effects
 * chain take for one second of stereo audio. A benchmark sets up its stage outside the timed loop
 * and hands it as a callback to a shared runner, which feeds it noise block by block. The
 * silent-tail case has its own loop, because its input must be zeros and its state must first
 * decay. Whatever a stage remembers carries over from one iteration to the next.
 */
#include "engine/DspMath.h"
#include "engine/OutputStage.h"
#include "engine/SynthEngine.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

// The effects per second of audio at 48 kHz, in the render calls of 64
// samples the processor makes, on full-scale noise.
namespace {
// The block size must divide the rate: 48000 / 64 = 750 blocks cover the noise exactly, the last
// one starting at sample 749 * 64 = 47936 and ending at 48000.
constexpr int rate = 48000, block = 64, blocksPerSecond = rate / block;

struct Noise
{
    std::vector<float> left, right;

    Noise()
        : left ((size_t) rate)
        , right ((size_t) rate)
    {
        // A fixed seed gives every benchmark the same input, so their times can be compared.
        std::uint32_t seed = 5;
        for (size_t i = 0; i < left.size(); ++i)
        {
            // Both channels draw in turn from one generator, so they differ from each other.
            left[i] = dsp::nextBipolar (seed);
            right[i] = dsp::nextBipolar (seed);
        }
    }
};

// Mode 3 is I+II in the parameter catalogue. Fields not set here keep the defaults of
// EffectsSettings.
EffectsSettings allOn()
{
    EffectsSettings fx;
    fx.chorusMode = 3;
    fx.delayOn = true;
    fx.reverbOn = true;
    return fx;
}

/** Times one second of a stage working in place on a copy of the noise. */
void runSecond (benchmark::State& state, const std::function<void (float*, float*, int)>& process)
{
    const Noise noise;
    std::vector<float> left ((size_t) block), right ((size_t) block);

    for (auto _ : state)
        for (int b = 0; b < blocksPerSecond; ++b)
        {
            // The stage overwrites its input, so each block needs a fresh copy; without it the
            // stage would process its own output again. The copying is part of the measured time.
            std::copy_n (noise.left.begin() + b * block, block, left.begin());
            std::copy_n (noise.right.begin() + b * block, block, right.begin());
            process (left.data(), right.data(), block);
            benchmark::DoNotOptimize (left.data());
        }
}
} // namespace

static void chorusOneSecond (benchmark::State& state)
{
    StereoChorus chorus;
    chorus.prepare ((float) rate);
    // Comes from the Arg values below: 1 is chorus I, 3 is I+II.
    const auto mode = (int) state.range (0);
    runSecond (state, [&] (float* l, float* r, int n) { chorus.process (l, r, n, mode, 0.5f); });
}
BENCHMARK (chorusOneSecond)->Arg (1)->Arg (3)->Unit (benchmark::kMicrosecond);

static void delayOneSecond (benchmark::State& state)
{
    PingPongDelay delay;
    delay.prepare ((float) rate);
    const auto fx = allOn();
    runSecond (state, [&] (float* l, float* r, int n) { delay.process (l, r, n, fx, 120.0); });
}
BENCHMARK (delayOneSecond)->Unit (benchmark::kMicrosecond);

// The delay some seconds after a new division, its glide come to rest.
static void delayAfterAChangeOneSecond (benchmark::State& state)
{
    PingPongDelay delay;
    delay.prepare ((float) rate);
    auto fx = allOn();
    fx.delayBeats = 0.5;
    std::vector<float> left ((size_t) block), right ((size_t) block);
    for (int b = 0; b < 5 * blocksPerSecond; ++b)
        delay.process (left.data(), right.data(), block, fx, 120.0);
    // The 5 * 750 = 3750 blocks above run untimed. The same delay object and settings must be used
    // here, or the glide would start over inside the measurement.
    runSecond (state, [&] (float* l, float* r, int n) { delay.process (l, r, n, fx, 120.0); });
}
BENCHMARK (delayAfterAChangeOneSecond)->Unit (benchmark::kMicrosecond);

static void reverbOneSecond (benchmark::State& state)
{
    PlateReverb reverb;
    reverb.prepare ((float) rate);
    const auto fx = allOn();
    runSecond (state, [&] (float* l, float* r, int n) { reverb.process (l, r, n, fx); });
}
BENCHMARK (reverbOneSecond)->Unit (benchmark::kMicrosecond);

static void outputStageOneSecond (benchmark::State& state)
{
    runSecond (state, [] (float* l, float* r, int n) { outputStage::process (l, r, n, 1.5f); });
}
BENCHMARK (outputStageOneSecond)->Unit (benchmark::kMicrosecond);

// The engine's whole chain with every stage on.
static void wholeChainOneSecond (benchmark::State& state)
{
    SynthEngine engine;
    engine.prepare (rate, 512, 4);
    engine.effects = allOn();
    // These are the upper ends of the catalogue's ranges for delay feedback and reverb size.
    engine.effects.delayFeedback = 0.95f;
    engine.effects.reverbSize = 1.0f;
    runSecond (state, [&] (float* l, float* r, int n) { engine.applyEffects (l, r, n); });
}
BENCHMARK (wholeChainOneSecond)->Unit (benchmark::kMicrosecond);

// The same chain on silence, long after loud noise: the tails have faded
// (at 200 s, to exact zeros) through the range where subnormal numbers
// would slow every operation.
static void wholeChainSilentTailOneSecond (benchmark::State& state)
{
    SynthEngine engine;
    engine.prepare (rate, 512, 4);
    engine.effects = allOn();
    engine.effects.delayFeedback = 0.95f;
    engine.effects.reverbSize = 1.0f;

    const Noise noise;
    // Copies, because applyEffects works in place and the noise is const.
    auto left = noise.left, right = noise.right;
    std::vector<float> silenceLeft ((size_t) block), silenceRight ((size_t) block);
    for (int b = 0; b < blocksPerSecond; ++b)
        engine.applyEffects (left.data() + b * block, right.data() + b * block, block);

    const auto seconds = (int) state.range (0);
    for (int b = 0; b < seconds * blocksPerSecond; ++b)
    {
        // After each call the buffers hold the effects' output. Without this refill the tail would
        // be fed back in as input and the chain would not be running on silence.
        std::fill (silenceLeft.begin(), silenceLeft.end(), 0.0f);
        std::fill (silenceRight.begin(), silenceRight.end(), 0.0f);
        engine.applyEffects (silenceLeft.data(), silenceRight.data(), block);
    }

    for (auto _ : state)
        for (int b = 0; b < blocksPerSecond; ++b)
        {
            std::fill (silenceLeft.begin(), silenceLeft.end(), 0.0f);
            std::fill (silenceRight.begin(), silenceRight.end(), 0.0f);
            engine.applyEffects (silenceLeft.data(), silenceRight.data(), block);
            benchmark::DoNotOptimize (silenceLeft.data());
        }
}
BENCHMARK (wholeChainSilentTailOneSecond)->Arg (20)->Arg (200)->Unit (benchmark::kMicrosecond);
