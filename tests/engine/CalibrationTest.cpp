// The calibrated gains and shapes of the voice path, each measured on its own:
// output level and pan law, the poly and unison gain, the drive gain, the
// resonance scale and the ladder's self-oscillation, the decimators' stop
// bands and the oscillators' alias residue. Every one of these would also show
// in the golden windows, but only here does a change name its cause.

#include "engine/Decimator.h"
#include "engine/LadderFilter.h"
#include "engine/Oscillator.h"
#include "support/Measure.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace {
constexpr double rate = 48000.0;

/** A quiet, linear patch: the voice gain is 1 (sustain 1, no velocity), the
    volume knob gives unity, the filter is wide open and untracked, there is no
    drift, spread or detune. */
struct QuietEngine : TestEngine
{
    QuietEngine (float sawMix, float noiseMix, int voiceCount, int unisonCount)
    {
        panel[PanelIndex::mixSaw] = sawMix;
        panel[PanelIndex::mixNoise] = noiseMix;
        panel[PanelIndex::vcfFreq] = 1.0f;
        panel[PanelIndex::vcfEnv] = 0.0f;
        panel[PanelIndex::vcfKybd] = 0.0f;
        panel[PanelIndex::envA] = 0.0f;
        panel[PanelIndex::envS] = 1.0f;
        panel[PanelIndex::volume] = std::sqrt (1.0f / 1.8f);
        settings.voices = voiceCount;
        settings.unison = unisonCount;
        settings.spread = 0.0f;
        settings.detune = 0.0f;
        settings.velVca = 0.0f;
        settings.velVcf = 0.0f;
    }

    /** Holds note 69 (440 Hz) for n samples; returns left and right. */
    std::pair<std::vector<float>, std::vector<float>> hold (int n)
    {
        noteOn (69, 1.0f);
        std::vector<float> left ((size_t) n), right ((size_t) n);
        for (int s = 0; s < n; s += 64)
        {
            samplePosition = 0;
            render (left.data() + s, right.data() + s, std::min (64, n - s));
            midiOut.clear();
        }
        return { left, right };
    }
};

/** Largest magnitude in dB of the FIR taps' response over [from, to] of its input rate. */
double peakResponseDb (const std::vector<float>& taps, double from, double to)
{
    double worst = 0.0;
    for (double f = from; f <= to; f += 0.0005)
    {
        std::complex<double> sum = 0.0;
        for (size_t k = 0; k < taps.size(); ++k)
            sum += (double) taps[k] * std::polar (1.0, -2.0 * M_PI * f * (double) k);
        worst = std::max (worst, std::abs (sum));
    }
    return measure::decibels (worst);
}
} // namespace

TEST (Calibration, SawLevelAndPanLaw)
{
    // A small saw stays linear through drive and ladder: its 440 Hz harmonic
    // (2/pi of the saw gain) reaches each side times the centred pan
    // 0.5 * 1.41, times 0.7 once the engine plays more than one voice.
    for (const auto voiceCount : { 1, 2 })
    {
        QuietEngine engine (0.1f, 0.0f, voiceCount, 1);
        const auto [left, right] = engine.hold (48000);
        const auto expected = 0.01 * 2.0 / M_PI * 0.5 * 1.41 * (voiceCount >= 2 ? 0.7 : 1.0);

        for (const auto* side : { &left, &right })
        {
            const auto level = measure::tone (*side, 440.0, rate, 4800, 43200).amplitude;
            EXPECT_NEAR (measure::decibels (level / expected), 0.0, 0.02) << "voices " << voiceCount;
        }
    }
}

TEST (Calibration, PolyAndUnisonGainKeepTheNoisePower)
{
    // Unison voices carry independent noise, so their powers add: the
    // 1 / sqrt(unison) gain keeps the level of one voice; 0.7 for poly.
    QuietEngine reference (0.0f, 0.2f, 1, 1);
    const auto referenceRms = measure::rms (reference.hold (96000).first, 9600);

    const struct
    {
        int voices, unison;
        double gain;
    } cases[] = { { 1, 2, 1.0 }, { 1, 4, 1.0 }, { 2, 1, 0.7 }, { 2, 2, 0.7 }, { 4, 4, 0.7 } };

    for (const auto& c : cases)
    {
        QuietEngine engine (0.0f, 0.2f, c.voices, c.unison);
        const auto level = measure::rms (engine.hold (96000).first, 9600);
        EXPECT_NEAR (measure::decibels (level / referenceRms / c.gain), 0.0, 0.15)
            << "voices " << c.voices << " unison " << c.unison;
    }
}

TEST (Calibration, DriveGainOfASmallSignal)
{
    // The drive gain is 1.65 * drive + 0.55, and the filter output is scaled
    // by 1 / 0.55: a small signal passes at (1.65 * drive + 0.55) / 0.55.
    QuietEngine plain (0.02f, 0.0f, 1, 1);
    const auto [plainLeft, plainRight] = plain.hold (24000);
    const auto plainLevel = measure::tone (plainLeft, 440.0, rate, 4800, 19200).amplitude;

    for (const auto drive : { 0.25f, 0.5f, 1.0f })
    {
        QuietEngine engine (0.02f, 0.0f, 1, 1);
        engine.settings.drive = drive;
        const auto [left, right] = engine.hold (24000);
        const auto level = measure::tone (left, 440.0, rate, 4800, 19200).amplitude;
        EXPECT_NEAR (level / plainLevel, (1.65 * drive + 0.55) / 0.55, 0.005) << "drive " << drive;
    }
}

TEST (Calibration, ResonancePeakAtTheCutoff)
{
    // Small noise through the ladder at a 1 kHz cutoff: a linear four-pole
    // ladder with feedback k has |H(fc)| / |H(0)| = (1 + k) / (4 - k), with
    // k = 4.55 * vcf_res. Power spectra of the noise over one-tenth octaves.
    for (const auto res : { 0.25f, 0.5f })
    {
        QuietEngine engine (0.0f, 0.1f, 1, 1);
        engine.panel[PanelIndex::vcfFreq] = (float) (std::log (100.0) / std::log (2000.0)); // 10 * 2000^f = 1 kHz
        engine.panel[PanelIndex::vcfRes] = res;
        const auto [left, right] = engine.hold (48000 * 8 + 4800);

        const int n = 8192;
        std::vector<double> power ((size_t) n / 2 + 1, 0.0);
        for (int start = 4800; start + n <= (int) left.size(); start += n / 2)
        {
            const auto frame = measure::powerSpectrum (left, start, n);
            for (size_t b = 0; b < power.size(); ++b)
                power[b] += frame[b];
        }

        const auto band = [&] (double centre) {
            const auto low = (size_t) (centre * std::pow (2.0, -0.05) * n / rate);
            const auto high = (size_t) (centre * std::pow (2.0, 0.05) * n / rate);
            double sum = 0.0;
            for (auto b = low; b <= high; ++b)
                sum += power[b];
            return sum / (double) (high - low + 1);
        };

        const auto k = 4.55 * res;
        const auto measured = 10.0 * std::log10 (band (1000.0) / band (100.0));
        const auto expected = measure::decibels ((1.0 + k) / (4.0 - k));
        EXPECT_NEAR (measured, expected, 0.6) << "vcf_res " << res;
    }
}

TEST (Calibration, SelfOscillationLevel)
{
    // Above the loop gain of 4 the ladder oscillates at a level set by its
    // stage saturation and the feedback compensation tanh(y / 1.15) / (y / 1.15).
    {
        LadderFilter filter;
        const auto fs = 192000.0f;
        std::vector<float> output (192000);
        for (size_t i = 0; i < output.size(); ++i)
            output[i] = filter.process (i == 0 ? 1.0f : 0.0f, 1000.0f, 4.55f, fs);

        EXPECT_NEAR (measure::rms (output, 96000), 0.3787, 0.004);
    }

    // Through the whole voice: vcf_res 1 (k = 4.55) at a 1 kHz cutoff, excited
    // by the noise floor only.
    QuietEngine engine (0.0f, 0.0f, 1, 1);
    engine.panel[PanelIndex::vcfFreq] = (float) (std::log (100.0) / std::log (2000.0));
    engine.panel[PanelIndex::vcfRes] = 1.0f;
    const auto [left, right] = engine.hold (48000);
    EXPECT_NEAR (measure::rms (left, 24000), 0.4855, 0.005);
    EXPECT_NEAR (measure::pitchByZeroCrossings (left, rate, 24000) / 1000.0, 1.0, 0.15);
}

TEST (Calibration, DecimatorStopBands)
{
    // The Kaiser window's shape sets the stop-band floor of each half-band:
    // -76.7 dB for the short stages (beta 7) beyond 0.36 of their input rate and
    // -94.6 dB for the last (beta 9) beyond 0.3; half a step of beta moves them
    // by about 4 dB.
    Decimator decimator;
    decimator.configure (4);
    const auto& shortStage = decimator.getStage (0);
    const auto& longStage = decimator.getStage (1);

    EXPECT_NEAR (peakResponseDb (shortStage.coefficients, 0.36, 0.5), -76.7, 1.5);
    EXPECT_NEAR (peakResponseDb (longStage.coefficients, 0.30, 0.5), -94.6, 1.5);
}

TEST (Calibration, PolyBlepAliasResidue)
{
    // A 4111 Hz saw and pulse at 48 kHz: the first harmonics above Nyquist
    // fold back to 19223 Hz (7th) and 15112 Hz (8th). The two-sample
    // polynomial residual holds them to a fixed level below the fundamental.
    const double f0 = 4111.0;
    const auto n = 48000;
    const auto dt = (float) (f0 / rate);
    std::vector<float> saw ((size_t) n), pulse ((size_t) n);
    float phase = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        saw[(size_t) i] = osc::blepSaw (phase, dt);
        pulse[(size_t) i] = osc::blepPulse (phase, dt, 0.3f);
        phase += dt;
        if (phase >= 1.0f)
            phase -= 1.0f;
    }

    const struct
    {
        const std::vector<float>* wave;
        double harmonic, levelDb; // relative to the fundamental
    } cases[] = { { &saw, 7, -28.55 }, { &saw, 8, -34.29 }, { &pulse, 7, -36.91 }, { &pulse, 8, -32.89 } };

    for (const auto& c : cases)
    {
        const auto fundamental = measure::tone (*c.wave, f0, rate, 0, n).amplitude;
        const auto level = measure::tone (*c.wave, rate - c.harmonic * f0, rate, 0, n).amplitude;
        EXPECT_NEAR (measure::decibels (level / fundamental), c.levelDb, 1.0)
            << (c.wave == &saw ? "saw, harmonic " : "pulse, harmonic ") << c.harmonic;
    }
}
