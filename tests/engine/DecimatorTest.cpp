#include "engine/Decimator.h"
#include "support/Measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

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
        EXPECT_NEAR (Decimator::delayInHostSamples (f.factor), delay, 0.01) << "the delay reported for " << f.factor;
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

TEST (Decimator, PolyphaseMatchesTheDirectFormToTheBit)
{
    // The direct form: a circular history of n samples, newest first, and the
    // full sum over the non-zero taps in index order for every kept sample.
    struct Direct
    {
        std::vector<float> taps, history;
        int position = 0;

        float step (float even, float odd)
        {
            const auto n = (int) taps.size();
            position = (position + n - 1) % n;
            history[(size_t) position] = even;
            float y = 0.0f;
            for (int k = 0; k < n; ++k)
                if (taps[(size_t) k] != 0.0f)
                    y += history[(size_t) ((position + k) % n)] * taps[(size_t) k];
            position = (position + n - 1) % n;
            history[(size_t) position] = odd;
            return y;
        }
    };

    std::uint32_t seed = 12345;
    std::vector<float> input (8 * 5000);
    for (auto& x : input)
        x = (float) (std::int32_t) (seed = seed * 1664525u + 1013904223u) * 4.656612873077393e-10f;

    for (const auto& f : factors)
    {
        Decimator decimator;
        decimator.configure (f.factor);
        std::vector<Direct> direct;
        for (int s = 0; s < decimator.getStageCount(); ++s)
        {
            const auto& taps = decimator.getStage (s).coefficients;
            direct.push_back ({ taps, std::vector<float> (taps.size(), 0.0f), 0 });
        }

        const auto count = (int) input.size() / f.factor;
        std::vector<float> expected ((size_t) count, 0.0f), actual ((size_t) count, 0.0f);
        for (int j = 0; j < count; ++j)
        {
            std::vector<float> signal (input.begin() + j * f.factor, input.begin() + (j + 1) * f.factor);
            for (auto& stage : direct)
            {
                for (size_t i = 0; i < signal.size() / 2; ++i)
                    signal[i] = stage.step (signal[2 * i], signal[2 * i + 1]);
                signal.resize (signal.size() / 2);
            }
            expected[(size_t) j] = 0.25f * signal[0];
        }

        // Calls of varied length, some longer than one piece.
        for (int j = 0, call = 1; j < count; j += call, call = call * 3 % 1300 + 1)
            decimator.process (input.data() + j * f.factor, actual.data() + j, std::min (call, count - j), 0.25f);

        EXPECT_EQ (actual, expected) << "factor " << f.factor;
    }
}

TEST (Decimator, DrainsToZeroOnSilence)
{
    Decimator decimator;
    decimator.configure (8);
    EXPECT_TRUE (decimator.isDrained());

    const auto loud = measure::sine (5000.0, hostRate * 8, 32 * 8, 1.0);
    std::vector<float> output (32, 0.0f);
    decimator.process (loud.data(), output.data(), 32, 1.0f);
    EXPECT_FALSE (decimator.isDrained());

    // The longest history, 47 samples at the last stage, is gone after 2 chunks.
    const std::vector<float> silence (32 * 8, 0.0f);
    decimator.process (silence.data(), output.data(), 32, 1.0f);
    EXPECT_FALSE (decimator.isDrained());
    decimator.process (silence.data(), output.data(), 32, 1.0f);
    EXPECT_TRUE (decimator.isDrained());
}
