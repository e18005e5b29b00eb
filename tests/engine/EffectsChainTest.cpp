#include "engine/SynthEngine.h"
#include "support/Measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace {
/** The engine's effects chain and output stage, driven directly in blocks of 64. */
struct Chain : SynthEngine
{
    explicit Chain (double rate = 48000.0) { prepare (rate, 512, 4); }

    void run (std::vector<float>& left, std::vector<float>& right)
    {
        for (size_t s = 0; s < left.size(); s += 64)
            applyEffects (left.data() + s, right.data() + s, (int) std::min<size_t> (64, left.size() - s));
    }

    /** Every line the effects keep. */
    std::vector<const std::vector<float>*> lines() const
    {
        return { &chorus.buffer.buffer, &delay.lineA.buffer, &delay.lineB.buffer, &reverb.memory };
    }

    /** Counts the samples held in the lines that are subnormal, not finite, or not zero. */
    struct Census
    {
        size_t subnormal = 0, notFinite = 0, nonZero = 0;
        float largest = 0.0f;
    };

    Census census() const
    {
        Census c;
        for (const auto* line : lines())
            for (const auto x : *line)
            {
                c.subnormal += std::fpclassify (x) == FP_SUBNORMAL;
                c.notFinite += ! std::isfinite (x);
                c.nonZero += x != 0.0f;
                c.largest = std::max (c.largest, std::abs (x));
            }
        return c;
    }
};

void switchAllOn (EffectsSettings& fx)
{
    fx.chorusMode = 3;
    fx.delayOn = true;
    fx.reverbOn = true;
}

bool isSubnormal (float x) { return std::fpclassify (x) == FP_SUBNORMAL; }
} // namespace

TEST (EffectsChain, LoudNoiseAtFullFeedbackStaysBoundedAndTheTailsEndInTrueSilence)
{
    Chain chain;
    switchAllOn (chain.effects);
    chain.effects.chorusMix = 1.0f;
    chain.effects.delayFeedback = 0.95f;
    chain.effects.delayTone = 1.0f;
    chain.effects.delayMix = 1.0f;
    chain.effects.reverbSize = 1.0f;
    chain.effects.reverbDamping = 0.0f;
    chain.effects.reverbMix = 1.0f;
    chain.settings.outputGain = 0.001f; // keeps the clipper out of the way, so the level is seen

    std::uint32_t seed = 7;
    std::vector<float> left (48000), right (48000);
    float loudest = 0.0f;

    for (int second = 0; second < 60; ++second)
    {
        for (size_t i = 0; i < left.size(); ++i)
        {
            left[i] = dsp::nextBipolar (seed);
            right[i] = dsp::nextBipolar (seed);
        }
        chain.run (left, right);

        for (size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (left[i]) && std::isfinite (right[i])) << second;
            loudest = std::max ({ loudest, std::abs (left[i]), std::abs (right[i]) });
        }
    }

    const auto held = chain.census();
    std::cout << "60 s of full-scale noise: output before the gain peaks at " << loudest / 0.001f
              << ", lines hold at most " << held.largest << "\n";
    EXPECT_LT (loudest / 0.001f, 100.0f);
    EXPECT_EQ (held.notFinite, 0u);
    for (const auto* line : { &chain.delay.lineA.buffer, &chain.delay.lineB.buffer })
        EXPECT_LE (measure::peak (*line), 1.25); // the saturator's ceiling
    EXPECT_LT (held.largest, 100.0f);

    // Silence in: the tails fade, never through subnormal numbers, to exact zeros.
    int silentFor = 0, seconds = 0;
    size_t subnormalOut = 0;
    for (; seconds < 600 && silentFor < 10; ++seconds)
    {
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        chain.run (left, right);

        auto silent = true;
        for (size_t i = 0; i < left.size(); ++i)
        {
            subnormalOut += (size_t) (isSubnormal (left[i]) || isSubnormal (right[i]));
            silent = silent && left[i] == 0.0f && right[i] == 0.0f;
        }
        silentFor = silent ? silentFor + 1 : 0;

        if (seconds % 20 == 0)
        {
            ASSERT_EQ (chain.census().subnormal, 0u) << seconds << " s into the tail";
        }
    }

    std::cout << "the tails reach exact silence " << seconds - silentFor << " s after the noise stops\n";
    EXPECT_EQ (silentFor, 10);
    EXPECT_EQ (subnormalOut, 0u);

    const auto after = chain.census();
    EXPECT_EQ (after.nonZero, 0u);
    EXPECT_EQ (after.subnormal, 0u);
}

TEST (EffectsChain, AStageSwitchedOffIsSkippedAndResumesWithWhatItHeld)
{
    // A stage interrupted by 2 s off (while noise plays dry) continues exactly
    // as if the time off had not happened: same tail, same modulation phase.
    const struct
    {
        const char* name;
        std::function<void (EffectsSettings&, bool)> enable;
    } stages[] = {
        { "chorus", [] (EffectsSettings& fx, bool on) { fx.chorusMode = on ? 2 : 0; } },
        { "delay", [] (EffectsSettings& fx, bool on) { fx.delayOn = on; } },
        { "reverb", [] (EffectsSettings& fx, bool on) { fx.reverbOn = on; } },
    };

    const int before = 6400, after = 24000;

    for (const auto& stage : stages)
    {
        const auto burst = measure::sine (440.0, 48000.0, before, 0.3);
        const auto next = measure::sine (660.0, 48000.0, after, 0.2);

        Chain reference;
        stage.enable (reference.effects, true);
        auto left = burst;
        left.insert (left.end(), next.begin(), next.end());
        auto right = left;
        reference.run (left, right);

        Chain interrupted;
        stage.enable (interrupted.effects, true);
        auto l1 = burst, r1 = burst;
        interrupted.run (l1, r1);

        stage.enable (interrupted.effects, false);
        std::uint32_t seed = 3;
        std::vector<float> noise (96000), l2 (96000), r2 (96000);
        for (size_t i = 0; i < noise.size(); ++i)
            l2[i] = r2[i] = noise[i] = 0.5f * dsp::nextBipolar (seed);
        interrupted.run (l2, r2);
        EXPECT_EQ (l2, noise) << stage.name; // off means untouched

        stage.enable (interrupted.effects, true);
        auto l3 = next, r3 = next;
        interrupted.run (l3, r3);

        EXPECT_EQ (l3, std::vector<float> (left.begin() + before, left.end())) << stage.name;
        EXPECT_EQ (r3, std::vector<float> (right.begin() + before, right.end())) << stage.name;
    }
}

TEST (EffectsChain, WetMixAddsToAnUnchangedDry)
{
    // Output minus input scales with the mix: the dry part stays at unity.
    const struct
    {
        const char* name;
        std::function<void (EffectsSettings&, float)> setMix;
    } stages[] = {
        { "delay",
          [] (EffectsSettings& fx, float mix) {
              fx.delayOn = true;
              fx.delayMix = mix;
              fx.delayBeats = 0.125;
          } },
        { "reverb",
          [] (EffectsSettings& fx, float mix) {
              fx.reverbOn = true;
              fx.reverbMix = mix;
          } },
    };

    const auto input = measure::sine (330.0, 48000.0, 24000, 0.2);

    for (const auto& stage : stages)
    {
        std::vector<std::vector<float>> wet;
        for (const auto mix : { 1.0f, 0.5f, 0.1f, 0.0f })
        {
            Chain chain;
            stage.setMix (chain.effects, mix);
            auto left = input, right = input;
            chain.run (left, right);
            for (size_t i = 0; i < left.size(); ++i)
                left[i] -= input[i];
            wet.push_back (left);
        }

        EXPECT_GT (measure::rms (wet[0]), 0.01) << stage.name;
        for (size_t i = 0; i < input.size(); ++i)
        {
            ASSERT_NEAR (wet[1][i], 0.5f * wet[0][i], 1.0e-6f) << stage.name << " " << i;
            ASSERT_NEAR (wet[2][i], 0.1f * wet[0][i], 1.0e-6f) << stage.name << " " << i;
            ASSERT_EQ (wet[3][i], 0.0f) << stage.name << " " << i;
        }
    }
}

TEST (EffectsChain, RecoversFromABrokenInput)
{
    // A block of NaN and infinities (a broken patch) never reaches the output,
    // and a few seconds later the stages work as before.
    Chain chain;
    switchAllOn (chain.effects);
    chain.effects.delayFeedback = 0.9f;

    const auto inf = std::numeric_limits<float>::infinity();
    auto left = measure::sine (200.0, 48000.0, 256, 0.5), right = left;
    left[5] = std::numeric_limits<float>::quiet_NaN();
    left[20] = -inf;
    right[40] = inf;
    right[70] = 1.0e38f;
    left[100] = right[100] = -3.0e38f;
    chain.run (left, right);

    for (size_t i = 0; i < left.size(); ++i)
    {
        EXPECT_TRUE (std::isfinite (left[i]) && std::abs (left[i]) <= 1.0f) << i;
        EXPECT_TRUE (std::isfinite (right[i]) && std::abs (right[i]) <= 1.0f) << i;
    }

    std::vector<float> l (48000 * 20, 0.0f), r (l.size(), 0.0f);
    chain.run (l, r);
    EXPECT_EQ (chain.census().notFinite, 0u);

    chain.effects.chorusMode = 0;
    chain.effects.reverbOn = false;
    std::vector<float> echo (20000, 0.0f), other (20000, 0.0f);
    echo[0] = 0.5f;
    chain.run (echo, other);
    EXPECT_GT (measure::peak (echo, 18000, 18100), 0.01);
    EXPECT_LT (measure::peak (echo, 18100, 20000), 0.1);
    EXPECT_LT (measure::rms (echo, 1, 17990), 0.001);
}

TEST (EffectsChain, PrepareKeepsTheTailsAtTheSameRateAndClearsThemAtANewOne)
{
    // An oversampling change prepares the engine at the same host rate: the
    // echo still arrives. A new host rate would replay stale lines at the wrong
    // pitch, so it starts from silence.
    for (const auto newRate : { 48000.0, 96000.0 })
    {
        Chain chain;
        chain.effects.delayOn = true;
        chain.effects.delayMix = 1.0f;
        chain.effects.reverbOn = true;
        chain.effects.chorusMode = 1;
        std::vector<float> left (1000, 0.0f), right (1000, 0.0f);
        left[0] = 0.5f;
        chain.run (left, right);

        chain.prepare (newRate, 512, 8);
        std::vector<float> l (40000, 0.0f), r (40000, 0.0f);
        chain.run (l, r);

        if (newRate == 48000.0)
        {
            EXPECT_GT (measure::rms (l, 0, 16000), 1.0e-4);              // the reverb's tail
            EXPECT_GT (measure::peak (l, 17000 - 64, 17000 + 64), 0.02); // the echo, 18000 after the impulse
        }
        else
        {
            EXPECT_EQ (measure::peak (l), 0.0);
            EXPECT_EQ (measure::peak (r), 0.0);
        }
    }
}

// The stages and the chain are pinned by checksums of what they rendered
// when they were plain per-sample code: every rate and every way a host cuts
// the audio into blocks must give exactly those samples. The stages' curves
// go through the C library's sin, exp and pow, whose last bits may differ
// elsewhere, so the figures hold for x86-64 with glibc; the block sizes are
// compared with each other everywhere.
namespace {
/** Three seconds that visit every path: full-scale noise, silence, decaying
    notes, silence, a burst four times over full scale, silence. */
struct Programme
{
    std::vector<float> left, right;

    explicit Programme (double rate)
    {
        const auto at = [rate] (double seconds) { return (size_t) (seconds * rate); };
        left.assign (at (3.0), 0.0f);
        right.assign (left.size(), 0.0f);

        std::uint32_t seed = 11;
        for (auto i = at (0.0); i < at (0.8); ++i)
        {
            left[i] = dsp::nextBipolar (seed);
            right[i] = dsp::nextBipolar (seed);
        }

        const double notes[][3] = { { 1.2, 110.0, 0.6 },
                                    { 1.5, 277.2, 0.4 },
                                    { 1.8, 1318.5, 0.3 } }; // start, Hz, level
        for (const auto& note : notes)
        {
            auto phase = 0.0;
            for (auto i = at (note[0]); i < at (2.4); ++i)
            {
                const auto saw =
                    (float) (note[2] * (2.0 * phase - 1.0) * std::exp (-3.0 * ((double) i / rate - note[0])));
                left[i] += saw;
                right[i] += 0.5f * saw;
                phase += note[1] / rate;
                phase -= std::floor (phase);
            }
        }

        for (auto i = at (2.7); i < at (2.8); ++i)
        {
            left[i] = 4.0f * dsp::nextBipolar (seed);
            right[i] = 4.0f * dsp::nextBipolar (seed);
        }
    }
};

/** What a renderer made of the programme, and after which blocks it said it was quiet. */
struct Rendered
{
    std::vector<float> left, right;
    std::vector<bool> quietAfter;
};

/** Runs the programme through a renderer in blocks of up to blockSize, the
    settings switching from the first to the second one at half time. A
    renderer takes (left, right, n, second half) and says whether it is quiet. */
template <typename Renderer>
Rendered render (double rate, int blockSize, Renderer&& renderer)
{
    const Programme programme (rate);
    Rendered out { programme.left, programme.right, {} };
    const auto total = (int) out.left.size();

    const auto half = total / 2;

    // a block never spans the switch, so every block size switches at the same sample
    for (int start = 0, n = 0; start < total; start += n)
    {
        n = std::min (blockSize, (start < half ? half : total) - start);
        out.quietAfter.push_back (renderer (out.left.data() + start, out.right.data() + start, n, start >= half));
    }

    return out;
}

/** FNV-1a over the samples' bits. */
std::uint64_t fnv1a (std::uint64_t hash, const std::vector<float>& samples)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (samples.data());
    for (size_t i = 0; i < samples.size() * sizeof (float); ++i)
        hash = (hash ^ bytes[i]) * 0x100000001b3u;
    return hash;
}

constexpr std::uint64_t fnvStart = 0xcbf29ce484222325u;

::testing::AssertionResult sameSamples (const Rendered& a, const Rendered& b)
{
    for (size_t i = 0; i < a.left.size(); ++i)
        if (std::memcmp (&a.left[i], &b.left[i], sizeof (float)) != 0
            || std::memcmp (&a.right[i], &b.right[i], sizeof (float)) != 0)
            return ::testing::AssertionFailure() << "sample " << i << ": " << a.left[i] << ", " << a.right[i]
                                                 << " against " << b.left[i] << ", " << b.right[i];
    return ::testing::AssertionSuccess();
}

constexpr double rates[] = { 8000.0, 22050.0, 44100.0, 48000.0, 96000.0 }; // at 8 kHz the reverb's pieces are shorter
constexpr int blockSizes[] = { 512, 1, 17, 64, 100 };                      // the first is the reference

/** For every rate, renders with a fresh renderer from make (rate) in every
    block size; they must agree sample for sample with the first, whose
    samples over all rates in order give the checksum returned. */
template <typename Make>
std::uint64_t checksumOverRatesAndBlockSizes (Make&& make)
{
    auto hash = fnvStart;
    for (const auto rate : rates)
    {
        Rendered reference;
        for (const auto blockSize : blockSizes)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz in blocks of " << blockSize);
            auto renderer = make (rate);
            auto rendered = render (rate, blockSize, renderer);
            if (blockSize == blockSizes[0])
            {
                hash = fnv1a (fnv1a (hash, rendered.left), rendered.right);
                reference = std::move (rendered);
            }
            else
            {
                EXPECT_TRUE (sameSamples (reference, rendered));
            }
        }
    }
    return hash;
}

/** The recorded checksum, where the figures hold. */
void expectChecksum (std::uint64_t measured, std::uint64_t recorded)
{
#if defined(__x86_64__) && defined(__GLIBC__)
    EXPECT_EQ (measured, recorded) << std::hex << "0x" << measured;
#else
    (void) measured;
    (void) recorded;
#endif
}

/** Settings before and after the switch, and the tempo with each. */
struct Change
{
    EffectsSettings first, second;
    double firstTempo = 120.0, secondTempo = 120.0;

    const EffectsSettings& settings (bool after) const { return after ? second : first; }
    double tempo (bool after) const { return after ? secondTempo : firstTempo; }
};

EffectsSettings delaySettings (double beats, float feedback, float tone, float mix)
{
    EffectsSettings fx;
    fx.delayOn = true;
    fx.delayBeats = beats;
    fx.delayFeedback = feedback;
    fx.delayTone = tone;
    fx.delayMix = mix;
    return fx;
}

EffectsSettings reverbSettings (float size, float damping, float mix)
{
    EffectsSettings fx;
    fx.reverbOn = true;
    fx.reverbSize = size;
    fx.reverbDamping = damping;
    fx.reverbMix = mix;
    return fx;
}
} // namespace

TEST (EffectsChain, ChorusRendersItsRecordedSamples)
{
    const struct
    {
        int mode;
        float mix;
        int secondMode;
        float secondMix;
        std::uint64_t recorded;
    } cases[] = { { 1, 0.5f, 2, 1.0f, 0xc2a1e8ddb5391c55 },
                  { 3, 0.3f, 1, 0.8f, 0xdb2884f17650ef60 },
                  { 2, 0.0f, 3, -1.0f, 0xe1fa67ff34427841 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "mode " << c.mode << " then " << c.secondMode);
        expectChecksum (checksumOverRatesAndBlockSizes ([&c] (double rate) {
                            auto chorus = std::make_shared<StereoChorus>();
                            chorus->prepare ((float) rate);
                            return [chorus, &c] (float* l, float* r, int n, bool after) {
                                chorus->process (l, r, n, after ? c.secondMode : c.mode, after ? c.secondMix : c.mix);
                                return chorus->isQuiet();
                            };
                        }),
                        c.recorded);
    }
}

TEST (EffectsChain, DelayRendersItsRecordedSamples)
{
    // A glide to a new division and tempo; the shortest and longest delays at
    // full feedback; no feedback and a dark tone rising; a glide down to a
    // delay shorter than a block.
    const std::pair<Change, std::uint64_t> cases[] = {
        { { delaySettings (0.75, 0.35f, 0.6f, 0.25f), delaySettings (0.25, 0.35f, 0.6f, 0.25f), 120.0, 97.0 },
          0x64e10e4988e5eefd },
        { { delaySettings (0.001, 0.95f, 1.0f, 1.0f), delaySettings (4.0, 0.95f, 1.0f, 1.0f), 120.0, 20.0 },
          0x7d8503204282ebe1 },
        { { delaySettings (0.5, 0.0f, 0.0f, 0.5f), delaySettings (1.0 / 3.0, 0.6f, 0.3f, 0.5f), 140.0, 140.0 },
          0x65a6f834c5242118 },
        { { delaySettings (0.5, 0.8f, 0.5f, 0.7f), delaySettings (0.002, 0.8f, 0.5f, 0.7f), 120.0, 120.0 },
          0xb6bc1c82f64128c7 },
    };

    for (const auto& [c, recorded] : cases)
    {
        SCOPED_TRACE (testing::Message() << "feedback " << c.first.delayFeedback << " then " << c.second.delayFeedback);
        expectChecksum (checksumOverRatesAndBlockSizes ([&c = c] (double rate) {
                            auto delay = std::make_shared<PingPongDelay>();
                            delay->prepare ((float) rate);

                            // Five seconds of silence first, so that the glide from the
                            // prepared delay has come to rest at the first setting.
                            std::vector<float> silence (512, 0.0f);
                            for (int done = 0; done < (int) (5.0 * rate); done += 512)
                                delay->process (silence.data(), silence.data(), 512, c.first, c.firstTempo);
                            const auto target = (double) delay->targetSamples (c.first.delayBeats, c.firstTempo);
                            EXPECT_EQ (target + (delay->delaySamples - target) * (double) delay->smoothCoef,
                                       delay->delaySamples);

                            return [delay, &c] (float* l, float* r, int n, bool after) {
                                delay->process (l, r, n, c.settings (after), c.tempo (after));
                                return delay->isQuiet();
                            };
                        }),
                        recorded);
    }
}

TEST (EffectsChain, ReverbRendersItsRecordedSamples)
{
    const std::pair<Change, std::uint64_t> cases[] = {
        { { reverbSettings (0.6f, 0.4f, 0.2f), reverbSettings (1.0f, 0.0f, 1.0f) }, 0x850f685a2e0ead80 },
        { { reverbSettings (0.0f, 1.0f, 0.5f), reverbSettings (0.3f, 0.7f, 0.2f) }, 0x81692cb6bffb6284 },
    };

    for (const auto& [c, recorded] : cases)
    {
        SCOPED_TRACE (testing::Message() << "size " << c.first.reverbSize << " then " << c.second.reverbSize);
        expectChecksum (checksumOverRatesAndBlockSizes ([&c = c] (double rate) {
                            auto reverb = std::make_shared<PlateReverb>();
                            reverb->prepare ((float) rate);
                            return [reverb, &c] (float* l, float* r, int n, bool after) {
                                reverb->process (l, r, n, c.settings (after));
                                return reverb->isQuiet();
                            };
                        }),
                        recorded);
    }
}

TEST (EffectsChain, AStageThatSaysItIsQuietRendersSilenceFromSilence)
{
    // The programme, then silence until the stage says it is quiet.
    const auto chorus = std::make_shared<StereoChorus>();
    const auto delay = std::make_shared<PingPongDelay>();
    const auto reverb = std::make_shared<PlateReverb>();
    chorus->prepare (48000.0f);
    delay->prepare (48000.0f);
    reverb->prepare (48000.0f);
    const auto echo = delaySettings (0.01, 0.2f, 0.5f, 0.5f);
    const auto room = reverbSettings (0.0f, 1.0f, 0.5f);
    const std::vector<std::function<bool (float*, float*, int, bool)>> stages = {
        [chorus] (float* l, float* r, int n, bool) {
            chorus->process (l, r, n, 1, 0.5f);
            return chorus->isQuiet();
        },
        [delay, echo] (float* l, float* r, int n, bool) {
            delay->process (l, r, n, echo, 120.0);
            return delay->isQuiet();
        },
        [reverb, room] (float* l, float* r, int n, bool) {
            reverb->process (l, r, n, room);
            return reverb->isQuiet();
        },
    };

    for (size_t s = 0; s < stages.size(); ++s)
    {
        SCOPED_TRACE (testing::Message() << "stage " << s);
        auto rendered = render (48000.0, 256, stages[s]);
        std::vector<float> l (256, 0.0f), r (256, 0.0f);
        for (int block = 0; block < 48000 * 30 / 256 && ! rendered.quietAfter.back(); ++block)
        {
            std::fill (l.begin(), l.end(), 0.0f);
            std::fill (r.begin(), r.end(), 0.0f);
            rendered.quietAfter.push_back (stages[s](l.data(), r.data(), 256, true));
        }
        ASSERT_TRUE (rendered.quietAfter.back()) << "never fell quiet";

        // nothing left in its lines that could still sound
        std::fill (l.begin(), l.end(), 0.0f);
        std::fill (r.begin(), r.end(), 0.0f);
        EXPECT_TRUE (stages[s](l.data(), r.data(), 256, true));
        for (int i = 0; i < 256; ++i)
            ASSERT_TRUE (l[(size_t) i] == 0.0f && r[(size_t) i] == 0.0f) << "quiet but sounding at " << i;
    }
}

namespace {
/** The whole chain over the programme, then over silence for tailSeconds, in
    blocks of blockSize; the samples of both parts in one vector each. */
Rendered renderChain (double rate, int blockSize, const Change& change, float gain, double tailSeconds,
                      bool* fellQuiet = nullptr)
{
    Chain running (rate);
    running.settings.outputGain = gain;

    const auto block = [&] (float* l, float* r, int n, bool after) {
        running.effects = change.settings (after);
        running.tempo = change.tempo (after);
        running.applyEffects (l, r, n);
        return running.renderedSilence();
    };

    auto out = render (rate, blockSize, block);

    std::vector<float> l ((size_t) blockSize), r ((size_t) blockSize);
    for (int done = 0; done < (int) (tailSeconds * rate); done += blockSize)
    {
        std::fill (l.begin(), l.end(), 0.0f);
        std::fill (r.begin(), r.end(), 0.0f);
        out.quietAfter.push_back (block (l.data(), r.data(), blockSize, true));
        out.left.insert (out.left.end(), l.begin(), l.end());
        out.right.insert (out.right.end(), r.begin(), r.end());
    }

    if (fellQuiet != nullptr)
        *fellQuiet = running.renderedSilence() && running.chorus.isQuiet() && running.delay.isQuiet()
                     && running.reverb.isQuiet();
    return out;
}

Change chainChange (int secondChorus, float secondFeedback)
{
    Change c;
    switchAllOn (c.first);
    c.first.delayFeedback = 0.9f;
    c.first.reverbSize = 1.0f;
    c.second = c.first;
    c.second.chorusMode = secondChorus;
    c.second.delayFeedback = secondFeedback;
    c.second.delayBeats = 0.5;
    c.second.reverbSize = 0.5f;
    c.second.reverbDamping = 0.9f;
    return c;
}
} // namespace

TEST (EffectsChain, WholeChainRendersItsRecordedSamples)
{
    // Loud (into the clipper) and quiet, with a stage switched off half-way.
    const struct
    {
        int secondChorus;
        float secondFeedback, gain;
        std::uint64_t recorded;
    } cases[] = { { 2, 0.5f, 1.5f, 0x31fb3eef0ff69874 }, { 0, 0.2f, 0.3f, 0x476bf6a967bd6fa0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "output gain " << c.gain);
        const auto change = chainChange (c.secondChorus, c.secondFeedback);
        expectChecksum (checksumOverRatesAndBlockSizes ([&] (double rate) {
                            auto chain = std::make_shared<Chain> (rate);
                            chain->settings.outputGain = c.gain;
                            return [chain, &change] (float* l, float* r, int n, bool after) {
                                chain->effects = change.settings (after);
                                chain->tempo = change.tempo (after);
                                chain->applyEffects (l, r, n);
                                return chain->renderedSilence();
                            };
                        }),
                        c.recorded);
    }
}

TEST (EffectsChain, WholeChainTailFadesToSilenceAsRecorded)
{
    // Long enough for the sanitised feedback to reach exact zeros and the
    // stages to fall back to skipping.
    bool quiet64 = false, quiet100 = false;
    const auto in64 = renderChain (48000.0, 64, chainChange (3, 0.3f), 1.0f, 40.0, &quiet64);
    const auto in100 = renderChain (48000.0, 100, chainChange (3, 0.3f), 1.0f, 40.0, &quiet100);
    EXPECT_TRUE (quiet64 && quiet100) << "the tail has not died away";

    // The two differ only in how far the tail runs past the programme.
    auto shorter = in64.left.size() < in100.left.size() ? in64 : in100;
    auto longer = in64.left.size() < in100.left.size() ? in100 : in64;
    longer.left.resize (shorter.left.size());
    longer.right.resize (shorter.right.size());
    EXPECT_TRUE (sameSamples (shorter, longer));
    expectChecksum (fnv1a (fnv1a (fnvStart, shorter.left), shorter.right), 0x33aca936d4904bbc);
}
