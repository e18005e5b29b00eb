#include "PingPongDelay.h"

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
    // samples short at 0.5 s and 30 at 4 s. Double precision settles exactly.
    const auto target = (double) targetSamples (settings.delayBeats, bpm);
    const auto smooth = (double) smoothCoef;
    const auto tone = clampUnit (settings.delayTone, 1.0f);
    const auto feedback = clampUnit (settings.delayFeedback, 0.95f);
    const auto mix = clampUnit (settings.delayMix, 1.0f);

    toneA.setCutoff (std::clamp (1500.0f + 14000.0f * tone * tone, 1.0f, 0.45f * sampleRate), sampleRate);
    toneB.coef = toneA.coef;
    lowCutA.setCutoff (std::min (0.45f * sampleRate, 90.0f), sampleRate);
    lowCutB.coef = lowCutA.coef;

    // One crossing: tone, low cut, saturation.
    const auto shape = [] (float x, dsp::TptOnePole& toneFilter, dsp::TptOnePole& lowCut) {
        const auto y = toneFilter.process (x);
        const auto h = y - lowCut.process (y);
        toneFilter.state = dsp::sanitise (toneFilter.state);
        lowCut.state = dsp::sanitise (lowCut.state);
        return dsp::sanitise (1.25f * dsp::tanhPade (0.8f * h));
    };

    // Only a silent input can leave the lines silent; only then is it worth looking.
    const auto start = lineA.writePos;
    const auto silentInput = dsp::allZero (left, numSamples) && dsp::allZero (right, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        delaySamples = target + (delaySamples - target) * smooth;

        const auto tapA = lineA.readFractional ((float) delaySamples);
        const auto tapB = lineB.readFractional ((float) delaySamples);

        lineA.write (shape ((left[i] + right[i]) * 0.5f + feedback * tapB, toneA, lowCutA));
        lineA.advance();
        lineB.write (shape (feedback * tapA, toneB, lowCutB));
        lineB.advance();

        left[i] += mix * tapA;
        right[i] += mix * tapB;
    }

    const auto quiet = silentInput && lineA.isZero (start, numSamples) && lineB.isZero (start, numSamples);
    quietSamples = quiet ? std::min (quietSamples + numSamples, 1 << 30) : 0;
}
