// The voices run side by side in SIMD lanes. Whatever the width, every voice
// must render exactly the samples it renders alone in the scalar kernel.

#include "VoiceScenarios.h"

#include "engine/LadderFilter.h"
#include "engine/LaneOpsBatch.h"
#include "engine/VoiceKernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>

namespace {
double energy (const std::vector<float>& x)
{
    double sum = 0.0;
    for (const auto v : x)
        sum += (double) v * v;
    return sum;
}

/** Every kernel this CPU runs but the scalar reference: each lane width the
    automatic choice may pick, the single voice's other encodings, and AVX2's
    lanes. */
std::vector<VoiceKernelInfo> everyKernel()
{
    std::vector<VoiceKernelInfo> list;
    const auto lanes = voiceKernels (VoiceKernelChoice::automatic);
    for (int i = 0; i < lanes.count; ++i)
        if (lanes.kernels[i].lanes > 1)
            list.push_back (lanes.kernels[i]);
    const auto scalars = scalarVoiceKernels();
    for (int i = 1; i < scalars.count; ++i)
        list.push_back (scalars.kernels[i]);
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    // Where AVX-512 runs, the automatic choice takes its encodings of the
    // narrower lanes; CPUs without it take AVX2's own.
    if (__builtin_cpu_supports ("avx2"))
        list.push_back ({ renderVoicesAvx2, 8, "AVX2", controlVoicesAvx2 });
#endif
    return list;
}

/** The first sample at which two renders differ, or -1. */
long firstDifference (const scenarios::Output& a, const scenarios::Output& b)
{
    for (size_t i = 0; i < a.left.size(); ++i)
        if (a.left[i] != b.left[i] || a.right[i] != b.right[i])
            return (long) i;
    return -1;
}

/** Renders a scenario with the scalar voices, then with every choice of lanes and every kernel
    alone, each of which must give the scalar samples; returns the scalar render. */
scenarios::Output expectEveryKernelRendersTheScalarSamples (const scenarios::Scenario& s)
{
    const auto reference =
        scenarios::render (s, [] (SynthEngine& e) { e.useVoiceKernels (VoiceKernelChoice::scalar); });
    EXPECT_GT (energy (reference.left), 10.0) << s.name << ": the scenario must sound";

    for (const auto choice : { VoiceKernelChoice::narrowest, VoiceKernelChoice::widest, VoiceKernelChoice::automatic })
    {
        const auto kernels = voiceKernels (choice);
        const auto lanes = scenarios::render (s, [choice] (SynthEngine& e) { e.useVoiceKernels (choice); });
        EXPECT_EQ (firstDifference (reference, lanes), -1)
            << s.name << " with " << kernels.kernels[kernels.count - 1].name << " lanes";
    }

    for (const auto& kernel : everyKernel())
    {
        const auto alone = scenarios::render (s, [&kernel] (SynthEngine& e) { e.useVoiceKernel (kernel); });
        EXPECT_EQ (firstDifference (reference, alone), -1) << s.name << " with the " << kernel.name << " kernel alone";
    }
    return reference;
}
} // namespace

TEST (VoiceLanes, EveryKernelRendersTheScalarSamples)
{
    for (const auto& s : scenarios::all())
        expectEveryKernelRendersTheScalarSamples (s);
}

// Checksums of every scenario's output as the voices render it one at a
// time, in plain scalar code, recorded again when the ladder's stages came
// to be taken each from the loop input (a relative RMS difference of 1e-6),
// before that when the oscillator's phase became an
// integer that accumulates exactly (before that, when the ladder's arithmetic
// was last changed, which LadderAccuracy measures against the ladder before):
// the lanes and everything hoisted out of the per-sample work must keep
// them. The patches' curves go through the C library's pow, exp and log2,
// whose last bits may differ elsewhere, so the figures hold for x86-64 with
// glibc.
TEST (VoiceLanes, ScenariosRenderTheSamplesOfTheScalarVoice)
{
#if defined(__x86_64__) && (defined(__GLIBC__) || defined(_WIN32))
    // (MinGW's builds, run under Wine, render the same bits)
    const std::uint64_t recorded[] = { 0x670a40474b7e0e5d, 0xa2dd728921a38125, 0x1059c530faee5e66,
                                       0xb47a6fc6f3d5b47b, 0x69713a5bbefbc6e1, 0xb89d01c5f0e9c23d };

    ASSERT_EQ (scenarios::all().size(), std::size (recorded));
    for (size_t i = 0; i < scenarios::all().size(); ++i)
        EXPECT_EQ (scenarios::checksum (scenarios::render (scenarios::all()[i])), recorded[i])
            << scenarios::all()[i].name;
#else
    GTEST_SKIP() << "checksums recorded on x86-64 with glibc and MinGW";
#endif
}

namespace {
/** Per-note expression through every term of the control rate: channel
    bends, pressure into the vibrato, the cutoff and the level, slide into
    the cutoff, on notes that end in their own time while others hold, and
    a drift redraw inside a chunk. */
const std::vector<scenarios::Scenario>& expressionScenarios()
{
    using P = SynthEngine;
    const auto amounts = [] (P& e) {
        e.expression.pressureCutoff = 1.5f;
        e.expression.pressureVibrato = 0.6f;
        e.expression.pressureLevel = 0.7f;
        e.expression.slideCutoff = -2.0f;
        e.panel[PanelIndex::vcfRes] = 0.6f;
        e.panel[PanelIndex::envR] = 0.3f;
    };
    static const std::vector<scenarios::Scenario> list {
        { "six notes on their own channels, bent, pressed and slid, at 4x", 4,
          [amounts] (P& e) {
              amounts (e);
              e.settings.voices = 6;
              e.settings.analog = 0.5f;
              e.panel[PanelIndex::pwmSrc] = 2.0f;
              e.panel[PanelIndex::mixPulse] = 0.6f;
          },
          [] (P& e, int b) {
              if (b < 6)
                  e.noteOn (45 + 5 * b, 0.5f + 0.08f * (float) b, b + 1);
              if (b >= 10 && b < 400 && b % 10 == 0)
                  for (int c = 1; c <= 6; ++c)
                  {
                      e.setChannelBend (c, 0.02f * (float) ((b / 10 * c) % 40) - 0.4f);
                      e.setChannelPressure (c, (float) ((b / 10 + c * 3) % 11) / 10.0f);
                      e.setChannelSlide (c, 64 + (b / 10 * (c + 1)) % 50);
                  }
              if (b == 150)
                  e.setCommonPressure (0.3f);
              if (b == 200)
                  e.setKeyPressure (50, 2, 0.9f);
              if (b >= 250 && b < 256)
                  e.noteOff (45 + 5 * (b - 250), b - 249); // one after another, through the rest's spans
              if (b == 600)
                  e.noteOn (47, 0.7f, 7); // still sounding at the drift's first redraw, 1.5 s in
          },
          1300 },
        { "a bent and pressed mono note with gate VCA, at 2x", 2,
          [amounts] (P& e) {
              amounts (e);
              e.panel[PanelIndex::vcaMode] = 1.0f;
              e.panel[PanelIndex::lfoRate] = 0.8f;
          },
          [] (P& e, int b) {
              if (b == 0)
                  e.noteOn (52, 0.9f, 3);
              if (b > 0 && b < 300 && b % 7 == 0)
              {
                  e.setChannelBend (3, (float) (b % 5) - 2.0f);
                  e.setChannelPressure (3, (float) (b % 9) / 8.0f);
              }
              if (b == 300)
                  e.noteOff (52, 3);
          },
          500 },
    };
    return list;
}
} // namespace

// Checksums of the expression scenarios as the voices rendered them one at a
// time, before the control rate ran in lanes: every kernel, the scalar one
// included, must give exactly those samples. x86-64 with glibc, as above.
TEST (VoiceLanes, ExpressionRendersTheSamplesOfTheScalarVoiceInEveryKernel)
{
    const auto& list = expressionScenarios();

    for (size_t i = 0; i < list.size(); ++i)
    {
        const auto& s = list[i];
        [[maybe_unused]] const auto reference = expectEveryKernelRendersTheScalarSamples (s);

#if defined(__x86_64__) && (defined(__GLIBC__) || defined(_WIN32))
        const std::uint64_t recorded[] = { 0xc17d377ac4c04f19, 0xa224d904bf129371 };
        ASSERT_EQ (list.size(), std::size (recorded));
        EXPECT_EQ (scenarios::checksum (reference), recorded[i]) << s.name;
#endif
    }
}

namespace {
/** Two held keys arpeggiated on two voices: each note sounds for a step, so
    the first voice plays every other step and its release decides whether
    it has ended before its next note. */
void setUpAlternatingNotes (SynthEngine& e, float release)
{
    e.settings.voices = 2;
    e.panel[PanelIndex::arpMode] = 2.0f;
    e.panel[PanelIndex::lfoRate] = 0.9f;
    e.panel[PanelIndex::envA] = 0.0f;
    e.panel[PanelIndex::envR] = release;
    e.panel[PanelIndex::vcfRes] = 0.8f;
    e.noteOn (50, 0.8f);
    e.noteOn (53, 0.8f);
}

struct FirstVoiceEnd
{
    int sample = -1;          // the first on which it ends, or -1
    bool startsAgain = false; // on the next sample
};

/** Rendering one sample per call through the first voice's second note. */
FirstVoiceEnd firstVoiceEnd (float release)
{
    TestEngine e (1);
    setUpAlternatingNotes (e, release);
    FirstVoiceEnd found;
    auto wasActive = false;
    for (int n = 0; n < 6000; ++n)
    {
        float left = 0.0f, right = 0.0f;
        e.samplePosition = 0;
        e.render (&left, &right, 1);
        e.midiOut.clear();
        const auto active = e.voices[0].active;
        if (found.sample >= 0)
            return { found.sample, active };
        if (wasActive && ! active)
            found.sample = n;
        wasActive = active;
    }
    return found;
}
} // namespace

// The kernel renders a span of host samples per call, with the lanes' state
// in registers between them. Spans must give exactly the samples of one host
// sample per call: where the voices change and where a voice that ended on
// the last sample starts again with its filter cleared.
TEST (VoiceLanes, SpansOfHostSamplesRenderWhatOneAtATimeRenders)
{
    for (const auto& s : scenarios::all())
    {
        const auto one = scenarios::render (s, [] (SynthEngine& e) { e.limitVoiceSpans (1); });
        EXPECT_EQ (firstDifference (one, scenarios::render (s)), -1) << s.name;
    }

    // The longest release with which the first voice still ends before its
    // next note: it ends on the sample before that note starts it again.
    auto ends = 0.0f, lasts = 0.6f;
    ASSERT_GE (firstVoiceEnd (ends).sample, 0);
    ASSERT_LT (firstVoiceEnd (lasts).sample, 0);
    for (int i = 0; i < 40; ++i)
    {
        const auto middle = 0.5f * (ends + lasts);
        (firstVoiceEnd (middle).sample >= 0 ? ends : lasts) = middle;
    }
    ASSERT_TRUE (firstVoiceEnd (ends).startsAgain) << "ends on sample " << firstVoiceEnd (ends).sample;

    const scenarios::Scenario restarts { "a voice ending on the sample before it starts again", 1,
                                         [release = ends] (SynthEngine& e) { setUpAlternatingNotes (e, release); },
                                         [] (SynthEngine&, int) {}, 250 };
    const auto one = scenarios::render (restarts, [] (SynthEngine& e) { e.limitVoiceSpans (1); });
    const auto spans = scenarios::render (restarts);
    EXPECT_GT (energy (spans.left), 1.0);
    EXPECT_EQ (firstDifference (one, spans), -1);
}

TEST (VoiceLanes, TheAutomaticChoiceTakesTheNarrowestLanesThatHoldTheVoices)
{
    const auto set = voiceKernels (VoiceKernelChoice::automatic);
    ASSERT_GE (set.count, 1);
    EXPECT_EQ (set.forVoices (1, 1).lanes, 1);
    EXPECT_EQ (set.forVoices (16, 16).lanes, set.kernels[set.count - 1].lanes);
    EXPECT_EQ (set.forVoices (16, 1).lanes, 1) << "a single voice, however high, renders alone";
    EXPECT_EQ (set.forVoices (6, 2).lanes, set.forVoices (6, 6).lanes) << "two voices share lanes";
    for (int voices = 1; voices <= VoiceLanes::count; ++voices)
    {
        const auto& k = set.forVoices (voices, std::min (voices, 2));
        EXPECT_TRUE (k.lanes >= voices || &k == &set.kernels[set.count - 1]) << voices;
        EXPECT_EQ (VoiceLanes::count % k.lanes, 0) << k.name;
    }

    std::printf ("voice kernels on this CPU:");
    for (int i = 0; i < set.count; ++i)
        std::printf (" %s (%d)", set.kernels[i].name, set.kernels[i].lanes);
    std::printf ("\n");
}

TEST (VoiceLanes, EachLaneOfTheLadderIsTheScalarLadderAndAFaultStaysInItsLane)
{
    using Batch = xsimd::batch<float>;
    constexpr int width = (int) Batch::size;
    constexpr float fs = 192000.0f;

    LadderFilterLanes<Batch> lanes;
    LadderFilter scalar[width];

    alignas (64) float x[width], fc[width], y[width];
    for (int i = 0; i < 4000; ++i)
    {
        for (int lane = 0; lane < width; ++lane)
        {
            x[lane] = std::sin (0.001f * (float) (i * (lane + 3))) * (1.0f + 2.0f * (float) lane);
            fc[lane] = 200.0f * (float) (lane + 1) + 50.0f * (float) (i % 40);
        }
        if (i == 1000)
            x[0] = std::numeric_limits<float>::infinity(); // lane 0 breaks, starts again from rest
        if (i == 2000)
            x[width - 1] = std::numeric_limits<float>::quiet_NaN();

        const auto out = lanes.process (Batch::load_aligned (x), Batch::load_aligned (fc), 4.3f, fs);
        out.store_aligned (y);

        for (int lane = 0; lane < width; ++lane)
        {
            const auto expected = scalar[lane].process (x[lane], fc[lane], 4.3f, fs);
            ASSERT_TRUE (y[lane] == expected || (std::isnan (y[lane]) && std::isnan (expected)))
                << "sample " << i << " lane " << lane << ": " << y[lane] << " vs " << expected;
            ASSERT_TRUE (std::isfinite (y[lane])) << "sample " << i << " lane " << lane;
        }
    }
}
