#include "engine/Decimator.h"
#include "support/Measure.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
constexpr double hostRate = 48000.0;

/** Decimates a whole signal in engine-sized calls of 32 output samples. */
std::vector<float> decimate (int factor, const std::vector<float>& input)
{
    Decimator decimator;
    decimator.configure (factor);
    std::vector<float> output (input.size() / (size_t) factor, 0.0f);

    for (size_t j = 0; j < output.size(); j += 32)
    {
        const auto count = (int) std::min<size_t> (32, output.size() - j);
        decimator.process (input.data() + j * (size_t) factor, output.data() + j, count, 1.0f);
    }

    return output;
}

const struct
{
    int factor;
    double groupDelay; // host samples
} factors[] = { { 2, 23.5 }, { 4, 27.25 }, { 8, 29.125 } };
} // namespace

TEST (Decimator, StagesAreKaiserHalfBands)
{
    Decimator d;
    d.configure (8);
    ASSERT_EQ (d.getStageCount(), 3);

    const int taps[] = { 31, 31, 95 };
    for (int s = 0; s < 3; ++s)
    {
        const auto& stage = d.getStage (s);
        ASSERT_EQ (stage.n, taps[s]);
        const auto half = stage.n / 2;
        EXPECT_FLOAT_EQ (stage.coefficients[(size_t) half], 0.5f);

        for (int k = 1; k <= half; ++k)
        {
            EXPECT_EQ (stage.coefficients[(size_t) (half + k)], stage.coefficients[(size_t) (half - k)]);
            if (k % 2 == 0)
            {
                EXPECT_EQ (stage.coefficients[(size_t) (half + k)], 0.0f);
            }
        }
    }

    EXPECT_NEAR (Decimator::besselI0 (0.0), 1.0, 1e-15);
    EXPECT_NEAR (Decimator::besselI0 (9.0), 1093.588354511375, 1e-9);

    Decimator none;
    none.configure (1);
    EXPECT_EQ (none.getStageCount(), 0);
}

TEST (Decimator, DcGainIsUnity)
{
    // Each stage passes DC within 0.0001 of unity, so a cascade of s stages
    // stays within s times that.
    for (const auto& f : factors)
    {
        Decimator d;
        d.configure (f.factor);

        for (int s = 0; s < d.getStageCount(); ++s)
        {
            double sum = 0.0;
            for (auto c : d.getStage (s).coefficients)
                sum += c;
            EXPECT_NEAR (sum, 1.0, 1.0e-4) << "factor " << f.factor << " stage " << s;
        }

        const auto tolerance = 1.0e-4f * (float) d.getStageCount();
        const auto output = decimate (f.factor, std::vector<float> ((size_t) (4096 * f.factor), 1.0f));
        for (size_t i = 200; i < output.size(); ++i)
            ASSERT_NEAR (output[i], 1.0f, tolerance) << "factor " << f.factor << " sample " << i;
    }
}

TEST (Decimator, PassBandIsFlatAndStopBandIsDeep)
{
    // Everything above 0.57 of the host rate at the oversampled rate would
    // fold into the audible band. The long last stage alone removes it by
    // 85 dB or more; above twice the host rate the short early stages
    // (beta 7) set the floor near 75 dB.
    for (const auto& f : factors)
    {
        const auto floorDb = f.factor == 2 ? -85.0 : -75.0;
        const auto oversampledRate = hostRate * f.factor;
        const auto length = 8192;

        for (const auto frequency : { 100.0, 1000.0, 10000.0, 19000.0 })
        {
            const auto out = decimate (f.factor, measure::sine (frequency, oversampledRate, length * f.factor));
            const auto gain = measure::tone (out, frequency, hostRate, 512, length - 512).amplitude;
            EXPECT_NEAR (measure::decibels (gain), 0.0, 0.01) << "factor " << f.factor << " at " << frequency;
        }

        for (double frequency = 0.57 * hostRate; frequency < 0.5 * oversampledRate; frequency += 0.0237 * hostRate)
        {
            const auto out = decimate (f.factor, measure::sine (frequency, oversampledRate, length * f.factor));
            const auto aliased = std::abs (std::remainder (frequency, hostRate));
            const auto level = measure::tone (out, aliased, hostRate, 512, length - 512).amplitude;
            EXPECT_LT (measure::decibels (level), floorDb) << "factor " << f.factor << " at " << frequency;
        }
    }
}

TEST (Decimator, GroupDelayMatchesTheTapCounts)
{
    for (const auto& f : factors)
    {
        const auto frequency = 250.0; // one period (192 samples) is longer than any delay
        const auto length = 9600;     // whole periods at the host rate
        const auto out = decimate (f.factor, measure::sine (frequency, hostRate * f.factor, (length + 512) * f.factor));
        const auto measured = measure::tone (out, frequency, hostRate, 256, length);
        // A sine is a cosine delayed by a quarter turn; the rest is the filter's delay.
        const auto phaseDelay = -(measured.phase + M_PI / 2.0);
        const auto delay = std::remainder (phaseDelay, 2.0 * M_PI) / (2.0 * M_PI * frequency) * hostRate;
        EXPECT_NEAR (delay, f.groupDelay, 0.01) << "factor " << f.factor;
    }
}

TEST (Decimator, LongCallsGiveTheSameSamplesAsShortOnes)
{
    const auto input = measure::sine (3000.0, hostRate * 8, 70000 * 8);
    Decimator a, b;
    a.configure (8);
    b.configure (8);
    std::vector<float> one (70000, 0.0f), many (70000, 0.0f);
    a.process (input.data(), one.data(), 70000, 0.5f);
    for (int j = 0; j < 70000; j += 32)
        b.process (input.data() + j * 8, many.data() + j, std::min (32, 70000 - j), 0.5f);
    EXPECT_EQ (one, many);
}

TEST (Decimator, ReconfiguringStartsFromSilence)
{
    // Old history would come out reordered after a quality change: a click.
    Decimator decimator;
    decimator.configure (4);
    const auto loud = measure::sine (5000.0, hostRate * 4, 4096, 1.0);
    std::vector<float> output (1024, 0.0f);
    decimator.process (loud.data(), output.data(), 1024, 1.0f);

    decimator.configure (4);
    const std::vector<float> silence (4096, 0.0f);
    std::fill (output.begin(), output.end(), 0.0f);
    decimator.process (silence.data(), output.data(), 1024, 1.0f);
    EXPECT_EQ (measure::peak (output), 0.0);
}
