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

namespace {
// Both phases are those of one cosine at the estimate, counted from sample
// 0: what the tone gains on it over a distance is its offset from the
// estimate. Two windows side by side first take the estimate to within a
// few cents (a sixteenth of the frequency at worst), then the whole span
// measures the rest.
double pitchByPhaseGain (const std::vector<float>& signal, double nominal, double sampleRate, int start, int end,
                         int window)
{
    end = endOf (signal, end);
    if (end - start < 2 * window)
        return 0.0;

    const auto refine = [&] (double estimate, int distance) {
        const auto gained = tone (signal, estimate, sampleRate, start + distance, window).phase
                            - tone (signal, estimate, sampleRate, start, window).phase;
        return estimate + std::remainder (gained, twoPi) / twoPi * sampleRate / distance;
    };
    return refine (refine (nominal, window), end - window - start);
}
} // namespace

double pitchByPhaseSlope (const std::vector<float>& signal, double nominal, double sampleRate, int start, int end)
{
    return pitchByPhaseGain (signal, nominal, sampleRate, start, end,
                             std::max (1024, (int) std::ceil (8.0 * sampleRate / nominal)));
}

double pitchAmongOthers (const std::vector<float>& signal, double nominal, double sampleRate, int start, int end)
{
    return pitchByPhaseGain (signal, nominal, sampleRate, start, end, 8192);
}

double spectralCentroid (const std::vector<float>& signal, double sampleRate, int start, int n)
{
    const auto power = powerSpectrum (signal, start, n);
    double weighted = 0.0, total = 1.0e-300;
    for (size_t b = 1; b < power.size(); ++b)
    {
        weighted += power[b] * (double) b * sampleRate / n;
        total += power[b];
    }
    return weighted / total;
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

double bandDecayRate (const std::vector<float>& signal, double sampleRate, double lowHz, double highHz, double topDb,
                      double bottomDb)
{
    constexpr int n = 4096, hop = 2048;
    std::vector<double> levels; // dB per frame

    for (int start = 0; start + n <= (int) signal.size(); start += hop)
    {
        const auto power = powerSpectrum (signal, start, n);
        double sum = 1.0e-300;
        for (size_t b = 0; b < power.size(); ++b)
        {
            const auto hz = (double) b * sampleRate / n;
            if (hz >= lowHz && hz <= highHz)
                sum += power[b];
        }
        levels.push_back (10.0 * std::log10 (sum));
    }

    if (levels.empty())
        return 0.0;

    const auto loudest = (size_t) (std::max_element (levels.begin(), levels.end()) - levels.begin());
    double st = 0.0, sl = 0.0, stt = 0.0, stl = 0.0;
    int count = 0;

    for (auto f = loudest; f < levels.size(); ++f)
    {
        const auto relative = levels[f] - levels[loudest];
        if (relative > topDb || relative < bottomDb)
            continue;

        const auto t = (double) f * hop / sampleRate;
        st += t;
        sl += levels[f];
        stt += t * t;
        stl += t * levels[f];
        ++count;
    }

    return count >= 2 ? (count * stl - st * sl) / (count * stt - st * st) : 0.0;
}

double correlation (const std::vector<float>& a, const std::vector<float>& b, int start, int end)
{
    end = std::min (endOf (a, end), endOf (b, end));
    double ab = 0.0, aa = 0.0, bb = 0.0;

    for (int i = start; i < end; ++i)
    {
        ab += (double) a[(size_t) i] * b[(size_t) i];
        aa += (double) a[(size_t) i] * a[(size_t) i];
        bb += (double) b[(size_t) i] * b[(size_t) i];
    }

    return aa > 0.0 && bb > 0.0 ? ab / std::sqrt (aa * bb) : 0.0;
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
