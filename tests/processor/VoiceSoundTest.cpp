/*
 * Plays notes through the synth offline and judges the result by measurement: pitch, level,
 * spectrum and outgoing MIDI. A test sets parameters on a synth of its own, renders a list of
 * notes given as number, start sample, end sample and velocity, and hands the samples to the
 * measuring helpers. Pitch and level checks usually start some thousand samples in, past the
 * attack. Successive renders on one instance continue from the state the last one left, so held
 * keys and armed commands carry over.
 */
#include "support/Measure.h"
#include "support/TestProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <numeric>

namespace {
// Positive when the measured pitch is sharp: 880 against 440 gives 1200. A measured 0 gives minus
// infinity, which fails a nearness check.
double cents (double measured, double expected) { return 1200.0 * std::log2 (measured / expected); }
} // namespace

TEST (VoiceSound, PitchFollowsNoteFootageAndTranspose)
{
    const struct
    {
        // Index in octave steps, with 1 as written pitch: note 69 at range 3 is 440 * 4 = 1760 Hz.
        float range;
        float transpose;
        int note;
        double hertz;
    } cases[] = {
        { 1, 1, 69, 440.0 }, { 0, 1, 69, 220.0 }, { 2, 1, 69, 880.0 }, { 3, 1, 69, 1760.0 },
        { 1, 0, 69, 220.0 }, { 1, 2, 69, 880.0 }, { 1, 1, 57, 220.0 }, { 1, 1, 60, 261.625565 },
    };

    for (const auto& c : cases)
    {
        // The note is never released, so a new instance per case keeps it from sounding into the
        // next measurement.
        OpenSaw synth;
        synth.set ("vco_range", c.range);
        synth.set ("transpose", c.transpose);
        // 1.1 s in total: the first 0.1 s is skipped, which leaves a full second to measure.
        const auto [left, right] = synth.render (48000 + 4800, { { c.note, 0 } });
        const auto hertz = measure::pitchByZeroCrossings (left, 48000.0, 4800);
        EXPECT_NEAR (cents (hertz, c.hertz), 0.0, 0.5) << "range " << c.range << " transpose " << c.transpose;
    }
}

TEST (VoiceSound, PowerOffSilencesAndMonoBusAverages)
{
    OpenSaw stereo;
    stereo.set ("spread", 1.0f);
    stereo.set ("unison", 1.0f); // two voices panned hard left and right
    const auto [left, right] = stereo.render (9600, { { 60, 0 } });
    // Without this, two silent renders would pass the mono comparison below.
    ASSERT_GT (measure::rms (left, 4800), 0.05);

    // Must have the same settings as the stereo instance, since the comparison needs both to
    // produce the same two voices.
    OpenSaw monoBus (48000.0, 1, false);
    monoBus.set ("spread", 1.0f);
    monoBus.set ("unison", 1.0f);
    const auto mono = monoBus.render (9600, { { 60, 0 } }).first;
    for (int i = 4800; i < 9600; i += 37)
        ASSERT_NEAR (mono[(size_t) i], 0.5f * (left[(size_t) i] + right[(size_t) i]), 1e-6f) << i;

    // The key from the first render is still down, so the exact zeros below come from the power
    // switch and not from a lack of notes.
    stereo.powerOn = false;
    const auto [offLeft, offRight] = stereo.render (4800, {});
    EXPECT_EQ (measure::peak (offLeft), 0.0);
    EXPECT_EQ (measure::peak (offRight), 0.0);
}

TEST (VoiceSound, BlockSizeDoesNotChangeTheSound)
{
    // Starts and ends fall inside blocks, not on their edges: 1203 is sample 179 of the third
    // block of 512. An event rounded to a block edge would change the output.
    const std::vector<TestProcessor::Note> notes {
        { 60, 0, 7000 }, { 64, 1203, 9000 }, { 67, 3001, 12000 }, { 48, 12500, 20000 }, { 72, 15000 },
    };

    const auto renderWith = [&] (int blockLength) {
        TestProcessor synth (48000.0, 8192); // drift at its default
        synth.set ("voices", 2.0f);
        synth.set ("unison", 1.0f);
        synth.set ("mix_sub", 0.7f);
        synth.set ("mix_noise", 0.3f);
        synth.set ("vco_mod", 0.3f);
        synth.set ("pwm_src", 0.0f);
        synth.set ("pw", 0.8f);
        synth.set ("mix_pulse", 0.8f);
        synth.set ("vcf_res", 0.7f);
        synth.set ("porta_mode", 0.0f);
        synth.set ("portamento", 0.4f);
        synth.prepareToPlay (48000.0, 8192); // start without a smoothing ramp
        return synth.render (24000, notes, blockLength).first;
    };

    const auto reference = renderWith (512);
    ASSERT_GT (measure::rms (reference), 0.01);

    // Compared without tolerance, so anything advanced once per block instead of by samples shows
    // up. 24000 is no multiple of 17 or 8192, which also covers a short last block.
    for (const auto blockLength : { 1, 17, 64, 8192 })
        EXPECT_EQ (renderWith (blockLength), reference) << "blocks of " << blockLength;

    // Drift longer than one of its periods, still independent of the blocks.
    const auto drifting = [] (int blockLength) {
        OpenSaw synth;
        synth.set ("analog", 1.0f);
        synth.set ("unison", 2.0f);
        return synth.render (4 * 48000, { { 57, 0 } }, blockLength).first;
    };
    EXPECT_EQ (drifting (17), drifting (4096));
}

TEST (VoiceSound, DriftWandersAFewCentsSlowly)
{
    OpenSaw synth;
    synth.set ("analog", 1.0f);
    const auto seconds = 20;
    const auto left = synth.render (seconds * 48000 + 4800, { { 60, 0 } }).first;

    std::vector<double> wander; // cents, in windows of 50 ms
    // 400 windows of 2400 samples, each holding about 13 cycles of the note.
    for (int start = 4800; start + 2400 <= (int) left.size(); start += 2400)
        wander.push_back (cents (measure::pitchByZeroCrossings (left, 48000.0, start, start + 2400), 261.625565));

    const auto [low, high] = std::minmax_element (wander.begin(), wander.end());
    EXPECT_GT (*high - *low, 3.0) << "audible wander";
    EXPECT_LT (std::max (-*low, *high), 5.5) << "within a few cents";

    // The time scale: the lag at which the wander's autocorrelation falls below 1/e.
    const auto mean = std::accumulate (wander.begin(), wander.end(), 0.0) / (double) wander.size();
    // Dividing by the number of pairs keeps long lags, which have fewer, from looking less
    // correlated than they are.
    const auto autocorrelation = [&] (size_t lag) {
        double sum = 0.0;
        for (size_t i = 0; i + lag < wander.size(); ++i)
            sum += (wander[i] - mean) * (wander[i + lag] - mean);
        return sum / (double) (wander.size() - lag);
    };
    size_t lag = 1;
    // Stops at half the windows, so the average has at least 200 pairs behind it. The check below
    // needs a lag of more than ten windows.
    while (lag < wander.size() / 2 && autocorrelation (lag) > autocorrelation (0) / std::exp (1.0))
        ++lag;
    EXPECT_GT ((double) lag * 0.05, 0.5) << "slow, not a vibrato";
    std::cout << "drift at analog 1 over " << seconds << " s: " << *low << " to " << *high
              << " cents; correlation time " << (double) lag * 0.05 << " s\n";

    OpenSaw steady; // analog 0
    const auto still = steady.render (2 * 48000, { { 60, 0 } }).first;
    EXPECT_NEAR (cents (measure::pitchByZeroCrossings (still, 48000.0, 4800), 261.625565), 0.0, 0.05);
}

TEST (VoiceSound, SynthNotesMidiOutput)
{
    OpenSaw synth;
    synth.set ("porta_mode", 0.0f);
    synth.keyTranspose = 0;
    // The second key goes down while the first is held, so the first note's off is sent at 700 and
    // its real release at 1500 sends nothing. An end of -1 leaves the key down.
    synth.render (2048, { { 60, 100, 1500, 100 }, { 62, 700, -1, 1 } });

    std::vector<std::tuple<int, bool, int, int>> events;
    for (const auto m : synth.lastMidiOut)
    {
        const auto message = m.getMessage();
        events.emplace_back (m.samplePosition, message.isNoteOn(), message.getNoteNumber(), message.getVelocity());
    }

    // Legato C then D: note-off C and note-on D at the same sample; velocity 1 is raised to 0.05 * 127.
    const std::vector<std::tuple<int, bool, int, int>> expected {
        { 100, true, 60, 100 },
        { 700, false, 60, 0 },
        { 700, true, 62, 6 },
    };
    EXPECT_EQ (events, expected);
}

TEST (VoiceSound, KeyTransposeCaptureShiftsOutgoingNotes)
{
    OpenSaw synth;
    synth.postCommand (UiCommand::ToggleTransposeArm);
    // The shift counts from note 60: 64 - 60 = 4.
    synth.render (256, { { 64, 10, 20 } }); // captured, not heard
    EXPECT_EQ (synth.keyTranspose.load(), 4);
    EXPECT_TRUE (synth.lastMidiOut.isEmpty());

    synth.lastMidiOut.clear();
    synth.render (256, { { 60, 10 }, { 125, 20 } });
    std::vector<int> notes;
    for (const auto m : synth.lastMidiOut)
        if (m.getMessage().isNoteOn())
            notes.push_back (m.getMessage().getNoteNumber());
    // 60 + 4 = 64, while 125 + 4 = 129 is held at 127, the highest MIDI note.
    EXPECT_EQ (notes, (std::vector<int> { 64, 127 }));

    // The capture ended with its one note, so it has to be armed again. Note 36 lies 24 below 60,
    // but the shift stops at -12.
    synth.postCommand (UiCommand::ToggleTransposeArm);
    synth.render (64, { { 36, 10 } });
    EXPECT_EQ (synth.keyTranspose.load(), -12);
}

namespace {
/** Energy of the spectrum off the harmonics of f0, relative to the harmonics, below a limit (dB). */
double inharmonicDb (const std::vector<double>& power, double f0, double binHz, double limitHz)
{
    double harmonic = 0.0, other = 0.0;

    for (size_t b = 1; b < power.size() && (double) b * binHz < limitHz; ++b)
    {
        const auto frequency = (double) b * binHz;
        // Keeps out the bins next to 0 Hz, which would otherwise count as close to a "harmonic"
        // number zero.
        if (frequency < 20.0)
            continue;
        // With f0 at 2093 Hz, 4190 Hz is 4 Hz from the second harmonic and counts as harmonic, as
        // 8 bins are about 11.7 Hz. 5000 Hz is 814 Hz away and counts as other.
        const auto nearest = std::round (frequency / f0) * f0;
        (std::abs (frequency - nearest) <= 8 * binHz ? harmonic : other) += power[b];
    }

    // A silent render gives 0 / 0, which is not a number and fails the limits.
    return 10.0 * std::log10 (other / harmonic);
}
} // namespace

TEST (VoiceSound, AliasingOfAHighSawStaysLowAtEveryOversamplingFactor)
{
    // Note 96 (2093 Hz) on the saw with the filter open: everything that is
    // not a harmonic below 20 kHz is aliasing folded back by the oscillator
    // or the decimator.
    const struct
    {
        // The factor is 2 << quality: 0, 1 and 2 give 2x, 4x and 8x.
        int quality;
        double limitFullBand, limitBelow5k; // dB
    } cases[] = { { 0, -55.0, -58.0 }, { 1, -61.0, -64.0 }, { 2, -67.0, -70.0 } };

    for (const auto& c : cases)
    {
        OpenSaw synth (48000.0, c.quality);
        const auto left = synth.render (48000, { { 96, 0 } }).first;
        const auto n = 32768;
        // Takes the last 32768 samples, so the first 0.3 s with the attack stays out of the
        // spectrum.
        const auto power = measure::powerSpectrum (left, 48000 - n, n);
        const auto binHz = 48000.0 / n;
        const auto f0 = 440.0 * std::pow (2.0, (96 - 69) / 12.0);
        const auto full = inharmonicDb (power, f0, binHz, 20000.0);
        const auto low = inharmonicDb (power, f0, binHz, 5000.0);
        std::printf ("aliasing at %dx: %.1f dB below 20 kHz, %.1f dB below 5 kHz\n", 2 << c.quality, full, low);
        EXPECT_LT (full, c.limitFullBand) << (2 << c.quality) << "x";
        EXPECT_LT (low, c.limitBelow5k) << (2 << c.quality) << "x";
    }
}

TEST (VoiceSound, FullResonanceSelfOscillatesAndStaysBounded)
{
    OpenSaw synth;
    synth.set ("vcf_res", 1.0f);
    synth.set ("vcf_freq", 0.5f);
    synth.set ("mix_sub", 1.0f);
    synth.set ("mix_noise", 1.0f);
    synth.set ("drive", 1.0f);
    synth.set ("volume", 1.0f);
    synth.set ("env_r", 0.0f);
    synth.prepareToPlay (48000.0, 512);

    const auto [left, right] = synth.render (96000, { { 36, 0, 48000 } });
    for (const auto sample : left)
        ASSERT_TRUE (std::isfinite (sample));
    // A loose bound that catches a runaway filter, not a limit on loudness.
    EXPECT_LT (measure::peak (left), 30.0);

    // Measured while the key is down, since a filter that had gone silent would pass the bound
    // above.
    EXPECT_GT (measure::rms (left, 24000, 48000), 0.3);

    // The filter may ring on by itself, but the released VCA closes on it.
    EXPECT_LT (measure::rms (left, 60000), 1.0e-4);
}
