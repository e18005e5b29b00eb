#include "StereoChorus.h"

#include <algorithm>

void StereoChorus::prepare (float newSampleRate)
{
    if (newSampleRate == sampleRate && ! buffer.buffer.empty())
        return;

    // Contents written at another rate would replay at the wrong pitch and
    // time, so a new rate starts from a clear line.
    sampleRate = newSampleRate;
    buffer.setLength ((int) (0.05f * sampleRate) + 4);
    lfoPhase = 0.0f;
    highCut = {};
    lowCut = {};
    highCut.setCutoff (std::min (0.45f * sampleRate, 9000.0f), sampleRate);
    lowCut.setCutoff (std::min (0.45f * sampleRate, 90.0f), sampleRate);
    quietSamples = buffer.mask + 1;
}

namespace {
struct Mode
{
    float depth, rate; // seconds, Hz
};
constexpr Mode modes[] = { { 0.0016f, 0.5f }, { 0.0024f, 0.83f }, { 0.0012f, 1.0f } };
} // namespace

bool StereoChorus::isQuiet() const noexcept
{
    return quietSamples > buffer.mask && lowCut.state == 0.0f && highCut.state == 0.0f;
}

void StereoChorus::skip (int numSamples, int mode) noexcept
{
    const auto increment = modes[std::clamp (mode, 1, 3) - 1].rate / sampleRate;

    dsp::advanceWrappingPhase (lfoPhase, increment, numSamples);

    buffer.writePos = (buffer.writePos + numSamples) & buffer.mask;
}

void StereoChorus::process (float* left, float* right, int numSamples, int mode, float mix) noexcept
{
    // Only a silent input can leave the line silent; only then is it worth looking.
    const auto start = buffer.writePos;
    const auto silentInput = dsp::allZero (left, numSamples) && dsp::allZero (right, numSamples);
    const auto index = std::clamp (mode, 1, 3) - 1;
    const auto depthSamples = modes[index].depth * sampleRate;
    const auto increment = modes[index].rate / sampleRate;
    const auto withSeventh = index == 2;
    const auto base = 0.0036f * sampleRate;
    const auto wetGain = mix >= 0.0f ? (mix <= 1.0f ? mix : 1.0f) : 0.0f;
    const auto dryGain = 1.0f - 0.5f * wetGain;

    // In pieces: the filters and the LFO's phase run sample by sample, the
    // writes, the sweep and the taps each over the whole piece in a loop the
    // compiler can vectorise (the taps' reads gathered one by one between).
    // The taps read at least a millisecond back, and the line holds far more
    // than a piece ahead, so writing the piece first changes no sample a tap
    // reads.
    constexpr int piece = 64;
    float sweep[piece], filtered[piece], fractionLeft[piece], fractionRight[piece];
    float newerLeft[piece], olderLeft[piece], newerRight[piece], olderRight[piece];
    int backLeft[piece], backRight[piece];
    const auto* const line = buffer.buffer.data();
    const auto mask = buffer.mask;
    auto lowState = lowCut.state, highState = highCut.state, phase = lfoPhase;
    const auto lowCoef = lowCut.coef, highCoef = highCut.coef;

    for (int done = 0; done < numSamples; done += piece)
    {
        const auto count = std::min (piece, numSamples - done);
        const auto firstWrite = buffer.writePos;
        float* const l = left + done;
        float* const r = right + done;

        // The high-pass (the input less the low corner's low-pass), then the
        // low-pass at the high corner, as dsp::TptOnePole steps them.
        for (int i = 0; i < count; ++i)
        {
            const auto m = (l[i] + r[i]) * 0.5f;
            const auto v = (m - lowState) * lowCoef;
            const auto low = lowState + v;
            lowState = dsp::sanitise (low + v);
            const auto h = m - low;
            const auto w = (h - highState) * highCoef;
            const auto y = highState + w;
            highState = dsp::sanitise (y + w);
            filtered[i] = y;

            phase += increment;
            if (phase >= 1.0f)
                phase -= 1.0f;
            sweep[i] = phase;
        }

        buffer.writeRun (filtered, count);

        for (int i = 0; i < count; ++i)
        {
            const auto s = sweep[i];
            const auto t = s < 0.5f ? 4.0f * s - 1.0f : 3.0f - 4.0f * s;
            sweep[i] = withSeventh ? 0.4f * dsp::sinTurnsNonNegative (7.0f * s) + 0.6f * t : t;
        }

        // Linear interpolation between the two samples around each tap.
        for (int i = 0; i < count; ++i)
        {
            const auto distanceLeft = base + sweep[i] * depthSamples;
            const auto distanceRight = base - sweep[i] * depthSamples;
            const auto wholeLeft = (int) distanceLeft, wholeRight = (int) distanceRight;
            fractionLeft[i] = distanceLeft - (float) wholeLeft;
            fractionRight[i] = distanceRight - (float) wholeRight;
            backLeft[i] = firstWrite + i - wholeLeft;
            backRight[i] = firstWrite + i - wholeRight;
        }

        for (int i = 0; i < count; ++i)
        {
            newerLeft[i] = line[backLeft[i] & mask];
            olderLeft[i] = line[(backLeft[i] - 1) & mask];
            newerRight[i] = line[backRight[i] & mask];
            olderRight[i] = line[(backRight[i] - 1) & mask];
        }

        for (int i = 0; i < count; ++i)
        {
            const auto tapLeft = newerLeft[i] + (olderLeft[i] - newerLeft[i]) * fractionLeft[i];
            const auto tapRight = newerRight[i] + (olderRight[i] - newerRight[i]) * fractionRight[i];
            l[i] = dryGain * l[i] + wetGain * tapLeft;
            r[i] = dryGain * r[i] + wetGain * tapRight;
        }
    }

    lowCut.state = lowState;
    highCut.state = highState;
    lfoPhase = phase;
    quietSamples = silentInput && buffer.isZero (start, numSamples) ? std::min (quietSamples + numSamples, 1 << 30) : 0;
}
