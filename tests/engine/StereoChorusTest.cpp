#include "engine/StereoChorus.h"
#include "support/Measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {
constexpr double rate = 48000.0;

void run (StereoChorus& chorus, std::vector<float>& left, std::vector<float>& right, int mode, float mix)
{
    for (size_t s = 0; s < left.size(); s += 64)
        chorus.process (left.data() + s, right.data() + s, (int) std::min<size_t> (64, left.size() - s), mode, mix);
}

/** Phase in radians that a topology-preserving one-pole pair (90 Hz high-pass, 9 kHz low-pass) adds at f. */
double bandPhase (double f)
{
    const auto w = std::tan (M_PI * f / rate);
    return std::atan2 (std::tan (M_PI * 90.0 / rate), w) - std::atan2 (w, std::tan (M_PI * 9000.0 / rate));
}

double bandGain (double f)
{
    const auto w = std::tan (M_PI * f / rate);
    const auto low = std::tan (M_PI * 90.0 / rate), high = std::tan (M_PI * 9000.0 / rate);
    return w / std::hypot (w, low) * high / std::hypot (w, high);
}

/** The triangle of the chorus LFO at phase p: -1 at 0, +1 at 0.5. */
double triangle (double p) { return p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p; }
} // namespace

TEST (StereoChorus, EachModeSweepsTheDelayOfBothSidesInOppositeDirections)
{
    // A 180 Hz sine through the wet path only (mix 1, dry taken off again):
    // the phase of short windows against the input gives the delay of each side.
    const struct
    {
        int mode;
        double depth, rate; // seconds, Hz
        bool seventh;
        double tolerance; // seconds: the fast wobble of I+II bends the phase within a window
    } modes[] = { { 1, 0.0016, 0.5, false, 20e-6 },
                  { 2, 0.0024, 0.83, false, 20e-6 },
                  { 3, 0.0012, 1.0, true, 40e-6 } };

    const auto f = 150.0; // a period of 6.7 ms is longer than any delay
    const int length = (int) (2.5 * rate), window = 1200, hop = 480;

    for (const auto& m : modes)
    {
        StereoChorus chorus;
        chorus.prepare ((float) rate);
        const auto input = measure::sine (f, rate, length, 0.5);
        auto left = input, right = input;
        run (chorus, left, right, m.mode, 1.0f);

        for (int i = 0; i < length; ++i)
        {
            left[(size_t) i] -= 0.5f * input[(size_t) i];
            right[(size_t) i] -= 0.5f * input[(size_t) i];
        }

        double worst = 0.0;
        for (int start = 2400; start + window < length; start += hop)
        {
            // The modulation as the window sees it: its Blackman-Harris weighted mean.
            double t = 0.0, weights = 0.0;
            for (int i = 0; i < window; ++i)
            {
                const auto x = 2.0 * M_PI * i / (window - 1);
                const auto w =
                    0.35875 - 0.48829 * std::cos (x) + 0.14128 * std::cos (2 * x) - 0.01168 * std::cos (3 * x);
                const auto phase = std::fmod ((start + i + 1) * m.rate / rate, 1.0);
                auto value = triangle (phase);
                if (m.seventh)
                    value = 0.4 * std::sin (2.0 * M_PI * 7.0 * phase) + 0.6 * value;
                t += w * value;
                weights += w;
            }
            t /= weights;

            for (const auto side : { 1.0, -1.0 })
            {
                const auto& wet = side > 0 ? left : right;
                const auto measured = measure::tone (wet, f, rate, start, window);
                EXPECT_NEAR (measured.amplitude, 0.5 * bandGain (f), 0.01);

                // The wet cosine phase is the input's (-pi/2) plus the filters' minus 2 pi f delay.
                auto cycles = (-M_PI / 2.0 + bandPhase (f) - measured.phase) / (2.0 * M_PI);
                cycles -= std::floor (cycles);
                const auto delay = cycles / f;
                const auto expected = 0.0036 + side * t * m.depth;
                worst = std::max (worst, std::abs (delay - expected));
            }
        }

        std::cout << "chorus mode " << m.mode << ": delay within " << worst * 1.0e6 << " us of its course\n";
        EXPECT_LT (worst, m.tolerance) << "mode " << m.mode;
    }
}

TEST (StereoChorus, MixKeepsHalfTheDryAndAddsTheWet)
{
    // DC never reaches the wet path (90 Hz high-pass): what remains is the dry gain.
    // A 1 kHz tone less the dry part is the wet gain.
    for (const auto mix : { 0.0f, 0.3f, 0.5f, 1.0f })
    {
        StereoChorus chorus;
        chorus.prepare ((float) rate);
        std::vector<float> left (24000, 0.25f), right (24000, 0.25f);
        run (chorus, left, right, 1, mix);
        EXPECT_NEAR (left.back() / 0.25f, 1.0f - 0.5f * mix, 1.0e-4f) << mix;
        EXPECT_NEAR (right.back() / 0.25f, 1.0f - 0.5f * mix, 1.0e-4f) << mix;

        // The wet tone's pitch wavers as the delay moves, so its level is taken by RMS.
        const auto tone = measure::sine (1000.0, rate, 24000, 0.5);
        left = tone;
        right = tone;
        run (chorus, left, right, 2, mix);
        for (size_t i = 0; i < tone.size(); ++i)
            left[i] -= (1.0f - 0.5f * mix) * tone[i];
        EXPECT_NEAR (measure::rms (left, 4800), 0.5 * mix * bandGain (1000.0) / std::sqrt (2.0), 0.002) << mix;
    }

    // Mix 0 passes the input bit for bit.
    StereoChorus chorus;
    chorus.prepare ((float) rate);
    const auto noise = measure::sine (313.0, rate, 4800, 0.9);
    auto left = noise, right = noise;
    run (chorus, left, right, 3, 0.0f);
    EXPECT_EQ (left, noise);
    EXPECT_EQ (right, noise);
}
