#include "Decimator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

double Decimator::besselI0 (double x) noexcept
{
    double sum = 1.0;
    double term = 1.0; // (x/2)^m / m!

    for (int m = 1; m <= 39; ++m)
    {
        term *= (x * 0.5) / m;
        sum += term * term;
    }

    return sum;
}

void Decimator::HalfBandStage::design (int taps, double beta)
{
    n = taps;
    const auto half = (n - 1) / 2;
    const auto pi = 3.14159265358979323846;

    coefficients.assign ((size_t) n, 0.0f);
    nonZeroTaps.clear();

    for (int k = -half; k <= half; ++k)
    {
        // sin(pi k / 2) vanishes for even k; writing the zero exactly lets the
        // filter skip those taps without changing a single output sample.
        const auto sincTerm = k == 0 ? 0.5 : (k % 2 == 0 ? 0.0 : std::sin (pi * k / 2.0) / (pi * k));
        const auto ratio = (double) k / half;
        const auto window = besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - ratio * ratio))) / besselI0 (beta);
        const auto coefficient = (float) (sincTerm * window);
        coefficients[(size_t) (k + half)] = coefficient;

        if (coefficient != 0.0f)
            nonZeroTaps.push_back (k + half);
    }

    // With half odd the non-zero taps sit at even offsets from the newest
    // sample, and the centre at an odd one, half samples back.
    evenHistory = half;
    oddHistory = (half + 1) / 2;
    evens.assign ((size_t) (evenHistory + blockSize), 0.0f);
    odds.assign ((size_t) (oddHistory + blockSize), 0.0f);
    sums.assign ((size_t) blockSize, 0.0f);
}

void Decimator::HalfBandStage::run (const float* input, int count) noexcept
{
    auto* __restrict even = evens.data();
    auto* __restrict odd = odds.data();
    auto* __restrict out = sums.data();

    for (int j = 0; j < count; ++j)
    {
        even[evenHistory + j] = input[2 * j];
        odd[oddHistory + j] = input[2 * j + 1];
    }

    // Kept sample j sees the input 2j - k through tap k: for even k the even
    // sample j - k/2, for the odd centre tap the odd sample j - oddHistory.
    // The kept samples go in groups that stay in registers through all the
    // taps, each summing its taps in ascending order from zero.
    const auto source = [&] (int k) { return (k % 2 == 0) ? even + evenHistory - k / 2 : odd; };
    const auto* taps = nonZeroTaps.data();
    const auto tapCount = nonZeroTaps.size();

    constexpr int group = 16;
    auto j0 = 0;
    for (; j0 + group <= count; j0 += group)
    {
        float sum[group] {};
        for (size_t t = 0; t < tapCount; ++t)
        {
            const auto c = coefficients[(size_t) taps[t]];
            const auto* __restrict from = source (taps[t]) + j0;
            for (int j = 0; j < group; ++j)
                sum[j] += from[j] * c;
        }
        std::copy_n (sum, group, out + j0);
    }

    for (int j = j0; j < count; ++j)
    {
        auto sum = 0.0f;
        for (size_t t = 0; t < tapCount; ++t)
            sum += source (taps[t])[j] * coefficients[(size_t) taps[t]];
        out[j] = sum;
    }

    std::memmove (even, even + count, sizeof (float) * (size_t) evenHistory);
    std::memmove (odd, odd + count, sizeof (float) * (size_t) oddHistory);
}

bool Decimator::HalfBandStage::isDrained() const noexcept
{
    const auto zero = [] (float x) { return x == 0.0f; };
    return std::all_of (evens.begin(), evens.begin() + evenHistory, zero)
           && std::all_of (odds.begin(), odds.begin() + oddHistory, zero);
}

namespace {
int stagesFor (int factor) noexcept { return factor >= 8 ? 3 : (factor >= 4 ? 2 : (factor >= 2 ? 1 : 0)); }
int tapsOfStage (int stage, int count) noexcept { return stage == count - 1 ? 95 : 31; }
} // namespace

void Decimator::configure (int factor)
{
    stageCount = stagesFor (factor);

    for (int s = 0; s < stageCount; ++s)
    {
        const auto isLast = s == stageCount - 1;
        stages[(size_t) s].design (tapsOfStage (s, stageCount), isLast ? 9.0 : 7.0);
    }
}

double Decimator::delayInHostSamples (int factor) noexcept
{
    const auto count = stagesFor (factor);
    double delay = 0.0;

    for (int s = 0; s < count; ++s)
        delay += (tapsOfStage (s, count) - 1) / 2.0 / (double) (1 << (count - s));

    return delay;
}

bool Decimator::isDrained() const noexcept
{
    for (int s = 0; s < stageCount; ++s)
        if (! stages[(size_t) s].isDrained())
            return false;

    return true;
}

void Decimator::process (const float* input, float* output, int count, float gain) noexcept
{
    // The first stage keeps at most blockSize samples per piece.
    const auto maxCount = stageCount == 0 ? count : std::max (1, (blockSize * 2) >> stageCount);

    while (count > maxCount)
    {
        processPiece (input, output, maxCount, gain);
        input += maxCount << stageCount;
        output += maxCount;
        count -= maxCount;
    }

    processPiece (input, output, count, gain);
}

void Decimator::processPiece (const float* input, float* output, int count, float gain) noexcept
{
    if (stageCount == 0)
    {
        for (int j = 0; j < count; ++j)
            output[j] += gain * input[j];

        return;
    }

    auto length = count << stageCount;
    const float* source = input;

    for (int s = 0; s < stageCount; ++s)
    {
        auto& stage = stages[(size_t) s];
        length /= 2;
        stage.run (source, length);
        source = stage.sums.data();
    }

    for (int j = 0; j < count; ++j)
        output[j] += gain * source[j];
}
