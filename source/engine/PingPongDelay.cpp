#include "PingPongDelay.h"

#include "DelaySaturator.h"

#include <algorithm>
#include <cmath>

namespace {
float clampUnit (float x, float top) noexcept { return x >= 0.0f ? (x <= top ? x : top) : 0.0f; } // NaN reads 0
} // namespace

void PingPongDelay::prepare (float newSampleRate)
{
    if (newSampleRate == sampleRate && ! lineA.buffer.empty())
        return;

    // Contents written at another rate would replay at the wrong pitch and
    // time, so a new rate starts from clear lines.
    sampleRate = newSampleRate;
    const auto length = (int) (4.1f * sampleRate) + 4;
    lineA.setLength (length);
    lineB.setLength (length);
    toneA = toneB = lowCutA = lowCutB = {};
    delaySamples = 0.375 * sampleRate;
    smoothCoef = std::exp (-1.0f / std::max (0.08f * sampleRate, 1.0f));
    quietSamples = lineA.mask + 1;
}

double PingPongDelay::tailSeconds (double beats, double bpm, float feedback) noexcept
{
    const auto tempo = std::isfinite (bpm) ? std::max (bpm, 20.0) : 120.0;
    const auto period = std::clamp (std::isfinite (beats) ? beats * 60.0 / tempo : 0.0, 0.0, 4.0);
    const auto gain = std::isfinite (feedback) ? std::clamp ((double) feedback, 0.0, 0.95) : 0.0;
    const auto crossings = gain > 0.001 ? std::log (0.001) / std::log (gain) : 0.0;
    return period * (1.0 + crossings);
}

float PingPongDelay::targetSamples (double beats, double bpm) const noexcept
{
    const auto tempo = std::isfinite (bpm) ? std::max (bpm, 20.0) : 120.0;
    const auto seconds = std::isfinite (beats) ? beats * 60.0 / tempo : 0.0;
    return (float) std::clamp (seconds * sampleRate, 4.0, 4.0 * sampleRate);
}

bool PingPongDelay::isQuiet() const noexcept
{
    return quietSamples > lineA.mask && toneA.state == 0.0f && toneB.state == 0.0f && lowCutA.state == 0.0f
           && lowCutB.state == 0.0f;
}

void PingPongDelay::skip (int numSamples, const EffectsSettings& settings, double bpm) noexcept
{
    const auto target = (double) targetSamples (settings.delayBeats, bpm);
    const auto smooth = (double) smoothCoef;

    for (int i = 0; i < numSamples && delaySamples != target; ++i)
        delaySamples = target + (delaySamples - target) * smooth;

    lineA.writePos = (lineA.writePos + numSamples) & lineA.mask;
    lineB.writePos = (lineB.writePos + numSamples) & lineB.mask;
}

void PingPongDelay::process (float* left, float* right, int numSamples, const EffectsSettings& settings,
                             double bpm) noexcept
{
    // In single precision the glide would stall where a step, (delay - target)
    // times 1 - smoothCoef, falls below half a unit in the last place: 3.75
    // samples short at 0.5 s and 30 at 4 s. In double precision it comes to
    // rest about 1e-9 samples short of the target, which no one hears.
    const auto target = (double) targetSamples (settings.delayBeats, bpm);
    const auto smooth = (double) smoothCoef;
    const auto tone = clampUnit (settings.delayTone, 1.0f);
    const auto feedback = clampUnit (settings.delayFeedback, 0.95f);
    const auto mix = clampUnit (settings.delayMix, 1.0f);

    toneA.setCutoff (std::clamp (1500.0f + 14000.0f * tone * tone, 1.0f, 0.45f * sampleRate), sampleRate);
    toneB.coef = toneA.coef;
    lowCutA.setCutoff (std::min (0.45f * sampleRate, 90.0f), sampleRate);
    lowCutB.coef = lowCutA.coef;

    // Only a silent input can leave the lines silent; only then is it worth looking.
    const auto start = lineA.writePos;
    const auto silentInput = dsp::allZero (left, numSamples) && dsp::allZero (right, numSamples);

    // In pieces whose taps all read samples written before the piece: the
    // taps, the crossings' inputs, the saturator and the writes each in a
    // loop over the piece, which the compiler can vectorise, and only the
    // filters' states step sample by sample, all four in one loop.
    constexpr int piece = 64;
    double glide[piece];
    float distance[piece], scratch[2][piece], tapA[piece], tapB[piece], a[piece], b[piece];
    // The four filters work on local copies, which the compiler keeps in registers.
    auto toneLocalA = toneA, toneLocalB = toneB, lowCutLocalA = lowCutA, lowCutLocalB = lowCutB;

    // One crossing's tone low-pass and low cut; the states are sanitised after each step.
    const auto cross = [] (float x, dsp::TptOnePole& toneFilter, dsp::TptOnePole& lowCut) {
        const auto y = toneFilter.process (x);
        const auto h = y - lowCut.process (y);
        toneFilter.state = dsp::sanitise (toneFilter.state);
        lowCut.state = dsp::sanitise (lowCut.state);
        return h;
    };

    for (int done = 0; done < numSamples;)
    {
        auto count = std::min (piece, numSamples - done);
        // A step that leaves the glide where it is leaves it there for good,
        // and the delay is the same for every sample. The glide comes to such
        // a rest within a few seconds: on the target, or a hair (some 1e-9
        // samples) short of it, where each rounded step returns the same value.
        const auto steady = target + (delaySamples - target) * smooth == delaySamples;

        if (steady)
        {
            // A tap reads whole and whole + 1 samples back: ahead of this
            // piece's writes for its first whole samples.
            count = std::clamp ((int) (float) delaySamples, 1, count);
        }
        else
        {
            auto d = delaySamples;
            for (int j = 0; j < count; ++j)
            {
                d = target + (d - target) * smooth;
                glide[j] = d;
                distance[j] = (float) d;
            }

            for (int j = 1; j < count; ++j)
                if ((int) distance[j] <= j)
                {
                    count = j;
                    break;
                }

            delaySamples = glide[count - 1];
        }

        float* const l = left + done;
        float* const r = right + done;

        if (steady)
        {
            const auto at = (float) delaySamples;
            const auto whole = (int) at;
            const auto fraction = at - (float) whole;
            const auto* const newerA = lineA.run (whole, count, scratch[0]);
            const auto* const olderA = lineA.run (whole + 1, count, scratch[1]);
            for (int j = 0; j < count; ++j)
                tapA[j] = newerA[j] + (olderA[j] - newerA[j]) * fraction;
            const auto* const newerB = lineB.run (whole, count, scratch[0]);
            const auto* const olderB = lineB.run (whole + 1, count, scratch[1]);
            for (int j = 0; j < count; ++j)
                tapB[j] = newerB[j] + (olderB[j] - newerB[j]) * fraction;
        }
        else
        {
            const auto* const bufferA = lineA.buffer.data();
            const auto* const bufferB = lineB.buffer.data();
            for (int j = 0; j < count; ++j)
            {
                const auto whole = (int) distance[j];
                const auto fraction = distance[j] - (float) whole;
                const auto newerA = bufferA[(lineA.writePos + j - whole) & lineA.mask];
                const auto olderA = bufferA[(lineA.writePos + j - whole - 1) & lineA.mask];
                tapA[j] = newerA + (olderA - newerA) * fraction;
                const auto newerB = bufferB[(lineB.writePos + j - whole) & lineB.mask];
                const auto olderB = bufferB[(lineB.writePos + j - whole - 1) & lineB.mask];
                tapB[j] = newerB + (olderB - newerB) * fraction;
            }
        }

        for (int j = 0; j < count; ++j)
        {
            a[j] = (l[j] + r[j]) * 0.5f + feedback * tapB[j];
            b[j] = feedback * tapA[j];
        }

        for (int j = 0; j < count; ++j)
        {
            a[j] = cross (a[j], toneLocalA, lowCutLocalA);
            b[j] = cross (b[j], toneLocalB, lowCutLocalB);
        }

        // The saturator.
        delaySaturator::process (a, count);
        delaySaturator::process (b, count);

        lineA.writeRun (a, count);
        lineB.writeRun (b, count);

        for (int j = 0; j < count; ++j)
        {
            l[j] += mix * tapA[j];
            r[j] += mix * tapB[j];
        }

        done += count;
    }

    toneA = toneLocalA;
    toneB = toneLocalB;
    lowCutA = lowCutLocalA;
    lowCutB = lowCutLocalB;

    const auto quiet = silentInput && lineA.isZero (start, numSamples) && lineB.isZero (start, numSamples);
    quietSamples = quiet ? std::min (quietSamples + numSamples, 1 << 30) : 0;
}
