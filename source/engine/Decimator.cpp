#include "Decimator.h"

#include <cmath>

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

    history.assign ((size_t) (2 * n), 0.0f);
    position = 0;
}

void Decimator::HalfBandStage::push (float x) noexcept
{
    position = (position == 0 ? n : position) - 1;
    history[(size_t) position] = x;
    history[(size_t) (position + n)] = x;
}

float Decimator::HalfBandStage::output() const noexcept
{
    const auto* newest = history.data() + position;
    float y = 0.0f;

    for (const auto k : nonZeroTaps)
        y += newest[k] * coefficients[(size_t) k];

    return y;
}

void Decimator::configure (int factor)
{
    stageCount = factor >= 8 ? 3 : (factor >= 4 ? 2 : (factor >= 2 ? 1 : 0));

    for (int s = 0; s < stageCount; ++s)
    {
        const auto isLast = s == stageCount - 1;
        stages[(size_t) s].design (isLast ? 95 : 31, isLast ? 9.0 : 7.0);
    }

    for (auto& half : scratch)
        half.assign ((size_t) scratchSize, 0.0f);
}

void Decimator::process (const float* input, float* output, int count, float gain) noexcept
{
    // The scratch halves hold one stage's output; longer calls go in pieces.
    const auto maxCount = (scratchSize * 2) >> stageCount;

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
        const auto isLast = s == stageCount - 1;
        auto* destination = scratch[(size_t) (s % 2)].data();
        length /= 2;

        for (int j = 0; j < length; ++j)
        {
            stage.push (source[2 * j]);
            const auto y = stage.output();
            stage.push (source[2 * j + 1]);

            if (isLast)
                output[j] += gain * y;
            else
                destination[j] = y;
        }

        source = destination;
    }
}
