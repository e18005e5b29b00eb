#include "engine/Decimator.h"

#include <benchmark/benchmark.h>

#include <vector>

// One second of audio at 48 kHz, decimated in the engine's chunks of 32 host
// samples. The time per iteration is the cost per second of audio.
static void decimateOneSecond (benchmark::State& state)
{
    const auto factor = (int) state.range (0);
    Decimator decimator;
    decimator.configure (factor);

    std::vector<float> input ((size_t) (32 * factor));
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = (float) ((i * 7919) % 1000) * 0.001f - 0.5f;

    std::vector<float> output (32, 0.0f);

    for (auto _ : state)
    {
        for (int chunk = 0; chunk < 1500; ++chunk)
            decimator.process (input.data(), output.data(), 32, 1.0f);

        benchmark::DoNotOptimize (output.data());
    }
}
BENCHMARK (decimateOneSecond)->Arg (2)->Arg (4)->Arg (8)->Unit (benchmark::kMicrosecond);
