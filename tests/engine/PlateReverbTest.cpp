#include "engine/PlateReverb.h"
#include "engine/DspMath.h"
#include "support/Measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {
/** A reverb switched on with mix 1, driven in blocks of 64 like the engine. */
struct Reverb
{
    PlateReverb reverb;
    EffectsSettings settings;
    double rate;

    explicit Reverb (double sampleRate = 48000.0, float size = 0.6f, float damping = 0.4f)
        : rate (sampleRate)
    {
        settings.reverbOn = true;
        settings.reverbMix = 1.0f;
        settings.reverbSize = size;
        settings.reverbDamping = damping;
        reverb.prepare ((float) rate);
    }

    void run (std::vector<float>& left, std::vector<float>& right)
    {
        for (size_t s = 0; s < left.size(); s += 64)
            reverb.process (left.data() + s, right.data() + s, (int) std::min<size_t> (64, left.size() - s), settings);
    }

    /** The wet response to a unit impulse on both sides at sample 0. */
    std::pair<std::vector<float>, std::vector<float>> impulseResponse (double seconds)
    {
        std::vector<float> left ((size_t) (seconds * rate), 0.0f), right (left.size(), 0.0f);
        left[0] = right[0] = 1.0f;
        run (left, right);
        left[0] = right[0] = 0.0f; // the dry impulse
        return { left, right };
    }
};

int firstNonZero (const std::vector<float>& signal)
{
    for (size_t i = 0; i < signal.size(); ++i)
        if (signal[i] != 0.0f)
            return (int) i;
    return -1;
}

/** Seconds to fall 60 dB at a rate in dB per second. */
double rt60 (double decibelsPerSecond) { return -60.0 / decibelsPerSecond; }

/** The decay time of the tank's lowest frequencies: the loop of both halves
    (10645 + 10944 samples at 29761 Hz) passes the decay gain four times. */
double expectedRt60 (float size)
{
    const auto decay = 0.45 + 0.5 * size;
    return 3.0 * std::log (10.0) * (21589.0 / 29761.0) / (4.0 * -std::log (decay));
}
} // namespace

TEST (PlateReverb, WetArrivesAfterThePreDelayAndTheFirstTaps)
{
    // 12 ms of pre-delay, then the first left tap 266 and the first right tap
    // 353 samples (at 29761 Hz) into tank lines that the diffusers reach at once.
    for (const auto rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        Reverb r (rate);
        const auto [left, right] = r.impulseResponse (0.1);
        EXPECT_NEAR (firstNonZero (left), 0.012 * rate + 266.0 * rate / 29761.0, 3.0) << rate;
        EXPECT_NEAR (firstNonZero (right), 0.012 * rate + 353.0 * rate / 29761.0, 3.0) << rate;
    }
}

TEST (PlateReverb, DecayTimeGrowsWithSize)
{
    // The lowest band decays at the rate the tank's decay gain sets.
    double previous = 0.0;

    for (const auto size : { 0.0f, 0.5f, 1.0f })
    {
        Reverb r (48000.0, size, 0.0f);
        const auto seconds = 1.2 * expectedRt60 (size);
        const auto [left, right] = r.impulseResponse (seconds);
        const auto measured = rt60 (measure::bandDecayRate (left, 48000.0, 50.0, 400.0, -10.0, -50.0));

        EXPECT_NEAR (measured / expectedRt60 (size), 1.0, 0.15) << "size " << size << ": " << measured << " s";
        EXPECT_GT (measured, 1.5 * previous);
        previous = measured;
        std::cout << "reverb size " << size << ": low band decays 60 dB in " << measured << " s\n";
    }
}

TEST (PlateReverb, DampingShortensTheHighFrequenciesOnly)
{
    // Around 4 kHz each half of the loop also passes the damping low-pass
    // y += (x - y) c, c = 0.95 - 0.75 damping; the lowest band keeps its time.
    const auto loopSeconds = 21589.0 / 29761.0;
    const auto decay = 0.45 + 0.5 * 0.6;

    for (const auto damping : { 0.0f, 0.5f, 1.0f })
    {
        Reverb r (48000.0, 0.6f, damping);
        const auto [left, right] = r.impulseResponse (6.0);
        const auto low = rt60 (measure::bandDecayRate (left, 48000.0, 50.0, 400.0, -10.0, -40.0));
        const auto high = rt60 (measure::bandDecayRate (left, 48000.0, 3800.0, 4200.0, -10.0, -40.0));

        const auto c = 0.95 - 0.75 * damping, w = 2.0 * M_PI * 4000.0 / 48000.0;
        const auto gain = c / std::sqrt (1.0 - 2.0 * (1.0 - c) * std::cos (w) + (1.0 - c) * (1.0 - c));
        const auto expectedHigh =
            3.0 * std::log (10.0) * loopSeconds / (-4.0 * std::log (decay) - 2.0 * std::log (gain));

        std::cout << "reverb damping " << damping << ": 60 dB in " << low << " s below 400 Hz, " << high
                  << " s around 4 kHz\n";
        EXPECT_NEAR (low / expectedRt60 (0.6f), 1.0, 0.15) << damping;
        EXPECT_NEAR (high / expectedHigh, 1.0, 0.2) << damping;
    }
}

TEST (PlateReverb, SidesAreDecorrelated)
{
    // A mono noise input gives two wet signals that share little.
    Reverb r;
    std::uint32_t seed = 99;
    std::vector<float> left (96000), right (96000);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = right[i] = 0.5f * dsp::nextBipolar (seed);
    const auto dry = left;
    r.run (left, right);

    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] -= dry[i];
        right[i] -= dry[i];
    }

    const auto rho = measure::correlation (left, right, 24000);
    std::cout << "reverb left/right correlation for a mono input: " << rho << "\n";
    EXPECT_LT (std::abs (rho), 0.2);
    EXPECT_GT (measure::rms (left, 24000), 0.05);
    EXPECT_NEAR (measure::rms (left, 24000) / measure::rms (right, 24000), 1.0, 0.2);
}
