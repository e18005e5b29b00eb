#include "engine/PingPongDelay.h"
#include "engine/DelaySaturator.h"
#include "support/Measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {
/** A delay with the default settings switched on, driven in blocks of 64 like the engine. */
struct Delay
{
    PingPongDelay delay;
    EffectsSettings settings;
    double bpm = 120.0;
    double rate;

    explicit Delay (double sampleRate = 48000.0)
        : rate (sampleRate)
    {
        settings.delayOn = true;
        settings.delayMix = 1.0f;
        delay.prepare ((float) rate);
    }

    void run (std::vector<float>& left, std::vector<float>& right)
    {
        for (size_t s = 0; s < left.size(); s += 64)
            delay.process (left.data() + s, right.data() + s, (int) std::min<size_t> (64, left.size() - s), settings,
                           bpm);
    }

    /** Runs seconds of silence, long enough for a change of delay time to settle. */
    void settle (double seconds = 1.5)
    {
        std::vector<float> left ((size_t) (seconds * rate)), right (left.size());
        run (left, right);
    }
};

int firstNonZero (const std::vector<float>& signal, int from)
{
    for (auto i = (size_t) from; i < signal.size(); ++i)
        if (signal[i] != 0.0f)
            return (int) i;
    return -1;
}

/** Gain of a topology-preserving one-pole (a bilinear low-pass) at frequency f, corner fc. */
double lowPassGain (double f, double fc, double rate)
{
    const auto w = std::tan (M_PI * f / rate), wc = std::tan (M_PI * fc / rate);
    return wc / std::hypot (w, wc);
}

double highPassGain (double f, double fc, double rate)
{
    const auto w = std::tan (M_PI * f / rate), wc = std::tan (M_PI * fc / rate);
    return w / std::hypot (w, wc);
}
} // namespace

TEST (PingPongDelay, EchoesAlternateSidesAtTheTempoDivision)
{
    // The default 1/8 D at 120 BPM: 0.375 s, 18000 samples at 48 kHz.
    Delay d;
    const int at = 1000, period = 18000;
    std::vector<float> left (4 * period, 0.0f), right (left.size(), 0.0f);
    left[at] = 1.0f;
    d.run (left, right);

    EXPECT_EQ (left[at], 1.0f); // the dry signal passes unchanged
    EXPECT_EQ (firstNonZero (left, at + 1), at + period);
    EXPECT_EQ (firstNonZero (right, 0), at + 2 * period);

    // Left carries the first and third echoes, right the second.
    const auto energy = [] (const std::vector<float>& s, int from) { return measure::rms (s, from, from + 2000); };
    EXPECT_GT (energy (left, at + period), 0.003);
    EXPECT_EQ (energy (left, at + 2 * period), 0.0);
    EXPECT_GT (energy (right, at + 2 * period), 0.001);
    EXPECT_EQ (energy (right, at + 3 * period), 0.0);
    EXPECT_GT (energy (left, at + 3 * period), 0.0002);
}

TEST (PingPongDelay, EachCrossingIsScaledByTheFeedbackAndFiltered)
{
    // A 0.1 sine burst on both sides; each echo is the mono input through the
    // tone low-pass and the 90 Hz high-pass once more, times the feedback.
    const struct
    {
        double frequency;
        float tone, feedback;
    } cases[] = { { 1000.0, 0.6f, 0.35f }, { 150.0, 0.6f, 0.5f }, { 5000.0, 0.0f, 0.8f }, { 5000.0, 1.0f, 0.95f } };

    for (const auto& c : cases)
    {
        Delay d;
        d.settings.delayTone = c.tone;
        d.settings.delayFeedback = c.feedback;
        const int at = 1000, period = 18000, burst = 6000;
        std::vector<float> left (4 * period, 0.0f), right (left.size(), 0.0f);
        const auto sine = measure::sine (c.frequency, 48000.0, burst, 0.1);
        std::copy (sine.begin(), sine.end(), left.begin() + at);
        std::copy (sine.begin(), sine.end(), right.begin() + at);
        d.run (left, right);

        const auto h = lowPassGain (c.frequency, 1500.0 + 14000.0 * c.tone * c.tone, 48000.0)
                       * highPassGain (c.frequency, 90.0, 48000.0);
        const auto level = [&] (const std::vector<float>& s, int echo) {
            return measure::tone (s, c.frequency, 48000.0, at + echo * period + 1500, 3000).amplitude;
        };

        EXPECT_NEAR (level (left, 1) / (0.1 * h), 1.0, 0.01) << c.frequency << " Hz, tone " << c.tone;
        EXPECT_NEAR (level (right, 2) / (0.1 * h * h * c.feedback), 1.0, 0.01) << c.frequency << " Hz";
        EXPECT_NEAR (level (left, 3) / (0.1 * h * h * h * c.feedback * c.feedback), 1.0, 0.015) << c.frequency;
    }
}

TEST (PingPongDelay, EchoPositionFollowsTheTempoWithinItsLimits)
{
    const struct
    {
        double rate, bpm, beats;
        double samples; // the expected delay
    } cases[] = {
        { 44100.0, 120.0, 0.75, 16537.5 },      // 1/8 D
        { 48000.0, 140.0, 1.0, 20571.4286 },    // 1/4
        { 96000.0, 90.0, 1.0 / 6.0, 10666.67 }, // 1/16 T
        { 44100.0, 200.0, 0.5, 6615.0 },        // 1/8
        { 48000.0, 20.0, 4.0, 192000.0 },       // 1 bar would be 12 s: capped at 4 s
        { 48000.0, 5.0, 1.0, 144000.0 },        // tempo counts as 20 BPM at least: 3 s
        { 48000.0, 1.0e6, 0.125, 4.0 },         // at least 4 samples
        { 96000.0, 0.0, 0.25, 72000.0 },        // a host reporting 0 BPM
    };

    for (const auto& c : cases)
    {
        Delay d (c.rate);
        d.bpm = c.bpm;
        d.settings.delayBeats = c.beats;
        d.settle (2.0);

        const auto length = (size_t) (c.samples + 2000);
        std::vector<float> left (length, 0.0f), right (length, 0.0f);
        left[10] = 1.0f;
        d.run (left, right);

        // The first sample the echo touches lies less than one sample before the delay.
        const auto arrival = firstNonZero (left, 11) - 10;
        EXPECT_GT (arrival, c.samples - 1.0) << c.rate << " Hz, " << c.bpm << " BPM";
        EXPECT_LE (arrival, c.samples) << c.rate << " Hz, " << c.bpm << " BPM";
    }
}

TEST (PingPongDelay, ANewDivisionGlidesThereIn80Milliseconds)
{
    Delay d;
    d.settings.delayBeats = 1.0; // 0.375 s to 0.5 s
    std::vector<float> left (3840, 0.0f), right (3840, 0.0f);
    d.run (left, right);

    // One time constant covers 1 - 1/e of the way.
    EXPECT_NEAR (d.delay.delaySamples, 24000.0 - 6000.0 * std::exp (-1.0), 1.0);
    d.settle (2.0);
    EXPECT_NEAR (d.delay.delaySamples, 24000.0, 0.001);
}

TEST (PingPongDelay, TheSaturatorOverARunGivesTheScalarSamplesBitForBit)
{
    // Bit patterns across the whole float range, both signs, and the values
    // where the paths could part: the clamp's ends, zeros, the limits of
    // dsp::sanitise, infinities and NaN. Runs of odd length reach the tail.
    std::vector<float> inputs;
    for (std::uint64_t bits = 0; bits < (1ull << 32); bits += 65521)
    {
        const auto b = (std::uint32_t) bits;
        float x;
        std::memcpy (&x, &b, sizeof (x));
        inputs.push_back (x);
    }
    const auto inf = std::numeric_limits<float>::infinity();
    for (const auto x : { 6.2125f, 6.2125001f, 6.2124996f, 0.0f, -0.0f, 1.0e-10f, 8.0e-11f, 1.0e15f, 8.0e14f, 2.0e15f,
                          inf, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min() })
    {
        inputs.push_back (x);
        inputs.push_back (-x);
    }

    for (const auto runLength : { 1, 3, 4, 7, 64 })
    {
        auto outputs = inputs;
        for (size_t s = 0; s < outputs.size(); s += (size_t) runLength)
            delaySaturator::process (outputs.data() + s,
                                     (int) std::min<size_t> ((size_t) runLength, outputs.size() - s));

        for (size_t i = 0; i < inputs.size(); ++i)
        {
            const auto expected = dsp::sanitise (1.25f * dsp::tanhPade (0.8f * inputs[i]));
            ASSERT_EQ (std::memcmp (&expected, &outputs[i], sizeof (float)), 0)
                << inputs[i] << " gives " << outputs[i] << ", not " << expected;
        }
    }
}
