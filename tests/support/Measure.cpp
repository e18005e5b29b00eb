#include "support/Measure.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace measure {

namespace {
int endOf (const std::vector<float>& signal, int end)
{
    return end < 0 ? (int) signal.size() : std::min (end, (int) signal.size());
}

constexpr double twoPi = 6.283185307179586;
} // namespace

double rms (const std::vector<float>& signal, int start, int end)
{
    end = endOf (signal, end);
    double sum = 0.0;

    for (int i = start; i < end; ++i)
        sum += (double) signal[(size_t) i] * signal[(size_t) i];

    return end > start ? std::sqrt (sum / (end - start)) : 0.0;
}

double peak (const std::vector<float>& signal, int start, int end)
{
    end = endOf (signal, end);
    double largest = 0.0;

    for (int i = start; i < end; ++i)
        largest = std::max (largest, (double) std::abs (signal[(size_t) i]));

    return largest;
}

Tone tone (const std::vector<float>& signal, double frequency, double sampleRate, int start, int length)
{
    double re = 0.0, im = 0.0, windowSum = 0.0;

    for (int i = 0; i < length; ++i)
    {
        // Blackman-Harris window keeps leakage from other tones below -90 dB.
        const auto x = twoPi * i / (length - 1);
        const auto w = 0.35875 - 0.48829 * std::cos (x) + 0.14128 * std::cos (2 * x) - 0.01168 * std::cos (3 * x);
        const auto angle = twoPi * frequency * (start + i) / sampleRate;
        const auto sample = (double) signal[(size_t) (start + i)] * w;
        re += sample * std::cos (angle);
        im -= sample * std::sin (angle);
        windowSum += w;
    }

    return { 2.0 * std::hypot (re, im) / windowSum, std::atan2 (im, re) };
}

double pitchByZeroCrossings (const std::vector<float>& signal, double sampleRate, int start, int end)
{
    end = endOf (signal, end);
    double first = -1.0, last = -1.0;
    int crossings = 0;

    for (int i = std::max (start, 1); i < end; ++i)
    {
        const auto a = signal[(size_t) i - 1], b = signal[(size_t) i];

        if (a < 0.0f && b >= 0.0f)
        {
            const auto position = (i - 1) + (double) -a / ((double) b - a);

            if (first < 0.0)
                first = position;
            else
                ++crossings;

            last = position;
        }
    }

    return crossings > 0 ? crossings * sampleRate / (last - first) : 0.0;
}

std::vector<double> powerSpectrum (const std::vector<float>& signal, int start, int n)
{
    std::vector<std::complex<double>> data ((size_t) n);

    for (int i = 0; i < n; ++i)
    {
        const auto x = twoPi * i / n;
        const auto w = 0.35875 - 0.48829 * std::cos (x) + 0.14128 * std::cos (2 * x) - 0.01168 * std::cos (3 * x);
        data[(size_t) i] = signal[(size_t) (start + i)] * w;
    }

    // Iterative radix-2 FFT.
    for (int i = 1, j = 0; i < n; ++i)
    {
        int bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (data[(size_t) i], data[(size_t) j]);
    }

    for (int length = 2; length <= n; length <<= 1)
    {
        const std::complex<double> step (std::cos (-twoPi / length), std::sin (-twoPi / length));
        for (int i = 0; i < n; i += length)
        {
            std::complex<double> w (1.0, 0.0);
            for (int k = 0; k < length / 2; ++k)
            {
                const auto u = data[(size_t) (i + k)];
                const auto v = data[(size_t) (i + k + length / 2)] * w;
                data[(size_t) (i + k)] = u + v;
                data[(size_t) (i + k + length / 2)] = u - v;
                w *= step;
            }
        }
    }

    std::vector<double> power ((size_t) (n / 2 + 1));
    for (size_t b = 0; b < power.size(); ++b)
        power[b] = std::norm (data[b]);
    return power;
}

double decibels (double ratio) { return 20.0 * std::log10 (std::max (ratio, 1.0e-30)); }

std::vector<float> sine (double frequency, double sampleRate, int length, double amplitude)
{
    std::vector<float> samples ((size_t) length);

    for (int i = 0; i < length; ++i)
        samples[(size_t) i] = (float) (amplitude * std::sin (twoPi * frequency * i / sampleRate));

    return samples;
}

} // namespace measure
