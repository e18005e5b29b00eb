// The ladder's arithmetic was shortened (one reciprocal for the whole loop,
// one division per tanh ratio), which moves its samples by rounding only.
// Measured against the ladder as it was (LadderFilterBefore.h): below
// self-oscillation the relative RMS difference stays within 1e-4; in
// self-oscillation, where a rounding difference shifts the phase for good,
// the pitch stays within 0.1 cent and the level within 0.1 dB.

#include "LadderFilterBefore.h"
#include "VoiceScenarios.h"

#include "engine/LadderFilter.h"
#include "engine/VoiceKernel.h"
#include "support/Measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <limits>
#include <string>

namespace {
void renderVoicesBefore (VoiceLanes& lanes, int voiceCount, int firstRow, int samples, const VoiceLaneConstants& k,
                         float* outLeft, float* outRight) noexcept
{
    voicekernel::render<float, LadderFilterBefore> (lanes, voiceCount, firstRow, samples, k, outLeft, outRight);
}

/** sqrt (sum (a - b)^2 / sum b^2) over both channels. */
double relativeRmsDifference (const scenarios::Output& a, const scenarios::Output& b)
{
    double difference = 0.0, power = 0.0;
    for (const auto& [x, y] : { std::pair { &a.left, &b.left }, std::pair { &a.right, &b.right } })
        for (size_t i = 0; i < x->size(); ++i)
        {
            difference += ((double) (*x)[i] - (*y)[i]) * ((double) (*x)[i] - (*y)[i]);
            power += (double) (*y)[i] * (*y)[i];
        }
    return std::sqrt (difference / power);
}

double levelDifferenceDb (const scenarios::Output& a, const scenarios::Output& b)
{
    return measure::decibels (measure::rms (a.left) / measure::rms (b.left));
}

/** Feeds both ladders the same input; returns their outputs. */
template <typename Input>
std::pair<std::vector<float>, std::vector<float>> filterBoth (int length, float fc, float k, float fs, Input input)
{
    LadderFilter now;
    LadderFilterBefore<float> before;
    std::vector<float> a ((size_t) length), b ((size_t) length);
    for (int i = 0; i < length; ++i)
    {
        const auto x = input (i);
        a[(size_t) i] = now.process (x, fc, k, fs);
        b[(size_t) i] = before.process (x, fc, k, fs);
    }
    return { a, b };
}

double relativeRmsDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    return relativeRmsDifference (scenarios::Output { a, a }, scenarios::Output { b, b });
}
} // namespace

TEST (LadderAccuracy, EveryScenarioSoundsAsBefore)
{
    // Only the arpeggio's filter (vcf_res 1) self-oscillates; there the
    // samples drift apart in phase, and the level is what must hold.
    const bool selfOscillates[] = { false, false, false, false, true, false };
    ASSERT_EQ (scenarios::all().size(), std::size (selfOscillates));

#if defined(__x86_64__) && defined(__GLIBC__)
    // The scenarios' checksums as the voices rendered them with the ladder
    // before (recorded again when the oscillator's phase became an integer):
    // the reference here must still give exactly those.
    const std::uint64_t before[] = { 0x511901545120487d, 0x27593da68cb5a315, 0x7927b5f88b7f9783,
                                     0xe53d869297d0e92b, 0x6d79bb3d71e35311, 0xa71c40d840976d05 };
#endif

    for (size_t i = 0; i < scenarios::all().size(); ++i)
    {
        const auto& s = scenarios::all()[i];
        const auto reference = scenarios::render (s, [] (SynthEngine& e) {
            e.useVoiceKernel ({ renderVoicesBefore, 1, "scalar, ladder before" });
        });
        const auto now = scenarios::render (s);

#if defined(__x86_64__) && defined(__GLIBC__)
        EXPECT_EQ (scenarios::checksum (reference), before[i]) << s.name << ": the reference is not the ladder before";
#endif

        const auto relative = relativeRmsDifference (now, reference);
        const auto level = levelDifferenceDb (now, reference);
        std::printf ("%s: relative RMS difference %.3g, level %+.5f dB\n", s.name, relative, level);

        if (selfOscillates[i])
            EXPECT_LT (std::abs (level), 0.1) << s.name;
        else
            EXPECT_LT (relative, 1.0e-4) << s.name;
    }
}

TEST (LadderAccuracy, BelowSelfOscillationTheSamplesStayWithinTheBound)
{
    // A saw, from a whisper to hard drive, through every region of cutoff and
    // resonance short of oscillation, at the rates the voices run.
    const struct
    {
        float fc, k, amplitude, fs;
    } cases[] = {
        { 30.0f, 0.0f, 1.0f, 192000.0f },    { 500.0f, 2.0f, 0.01f, 96000.0f },  { 1000.0f, 3.6f, 1.0f, 192000.0f },
        { 1000.0f, 3.6f, 8.0f, 192000.0f },  { 4000.0f, 3.9f, 2.0f, 384000.0f }, { 12000.0f, 1.0f, 4.0f, 48000.0f },
        { 20000.0f, 3.0f, 1.0f, 192000.0f }, { 80.0f, 3.9f, 1.0f, 96000.0f },    { 2500.0f, 0.0f, 20.0f, 192000.0f },
        { 21000.0f, 2.5f, 1.0f, 48000.0f },
    };

    for (const auto& c : cases)
    {
        const auto period = c.fs / 110.0f;
        const auto [now, before] = filterBoth ((int) c.fs, c.fc, c.k, c.fs, [&c, period] (int i) {
            const auto phase = std::fmod ((float) i, period) / period;
            return c.amplitude * (2.0f * phase - 1.0f);
        });

        const auto relative = relativeRmsDifference (now, before);
        EXPECT_LT (relative, 1.0e-4) << "fc " << c.fc << " k " << c.k << " amplitude " << c.amplitude << " fs " << c.fs;
        EXPECT_GT (measure::rms (before), 1.0e-3 * c.amplitude) << "the case must pass sound";
    }
}

TEST (LadderAccuracy, SelfOscillationKeepsItsPitchAndLevel)
{
    const struct
    {
        float fc, k, fs;
    } cases[] = {
        { 1000.0f, 4.55f, 192000.0f },  { 200.0f, 4.55f, 96000.0f },  { 5000.0f, 4.2f, 192000.0f },
        { 12000.0f, 4.55f, 384000.0f }, { 3000.0f, 4.55f, 48000.0f }, { 60.0f, 4.3f, 192000.0f },
    };

    for (const auto& c : cases)
    {
        const auto length = (int) (2.0f * c.fs);
        const auto [now, before] = filterBoth (length, c.fc, c.k, c.fs, [] (int i) { return i == 0 ? 1.0f : 0.0f; });

        const auto from = length / 2;
        const auto pitchBefore = measure::pitchByZeroCrossings (before, c.fs, from);
        const auto cents = 1200.0 * std::log2 (measure::pitchByZeroCrossings (now, c.fs, from) / pitchBefore);
        const auto level = measure::decibels (measure::rms (now, from) / measure::rms (before, from));
        std::printf ("self-oscillation at fc %g Hz, k %g, fs %g Hz: %.2f Hz, %+.5f cent, %+.5f dB\n", c.fc, c.k, c.fs,
                     pitchBefore, cents, level);

        ASSERT_GT (measure::rms (before, from), 0.1) << "fc " << c.fc << ": the case must oscillate";
        EXPECT_LT (std::abs (cents), 0.1) << "fc " << c.fc << " fs " << c.fs;
        EXPECT_LT (std::abs (level), 0.1) << "fc " << c.fc << " fs " << c.fs;
    }
}

TEST (LadderAccuracy, StableForEveryCutoffResonanceAndDrive)
{
    // Noise of every strength at every corner of the controls: the output
    // stays finite, with the level the ladder before gave once it has
    // settled. Driven hard into self-oscillation the two wander apart like
    // any chaotic pair (as the ladder before does from itself computed in
    // double precision), so the level is held to 1 dB and the peak to a
    // quarter more; a ladder that ran away would reset itself to silence.
    for (const auto fs : { 48000.0f, 384000.0f })
        for (const auto fc : { 0.0f, 1.0f, 8.0f, 440.0f, 20000.0f, 0.45f * fs, 1.0e9f })
            for (const auto k : { 0.0f, 2.0f, 4.0f, 4.55f })
                for (const auto amplitude : { 1.0e-6f, 1.0f, 30.0f, 1.0e5f })
                {
                    std::uint32_t noise = 12345;
                    const auto [now, before] = filterBoth (
                        48000, fc, k, fs, [&noise, amplitude] (int) { return amplitude * dsp::nextBipolar (noise); });

                    const auto where = [&] {
                        return "fc " + std::to_string (fc) + " k " + std::to_string (k) + " amplitude "
                               + std::to_string (amplitude) + " fs " + std::to_string (fs);
                    };
                    for (const auto y : now)
                        ASSERT_TRUE (std::isfinite (y)) << where();
                    EXPECT_LT (std::abs (measure::decibels (measure::rms (now, 24000) / measure::rms (before, 24000))),
                               1.0)
                        << where();
                    EXPECT_LE (measure::peak (now), 1.25 * measure::peak (before) + 1.0e-3) << where();
                }
}
