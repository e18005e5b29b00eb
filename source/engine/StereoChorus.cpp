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

    // In pieces: the filters, the writes and the LFO's phase run sample by
    // sample, the sweep of every sample of the piece in one loop the compiler
    // can vectorise, then the taps. The taps read at least a millisecond
    // back, and the line holds far more than a piece ahead, so writing the
    // piece first changes no sample a tap reads.
    constexpr int piece = 64;
    float sweep[piece];
    const auto* const line = buffer.buffer.data();
    const auto mask = buffer.mask;

    for (int done = 0; done < numSamples; done += piece)
    {
        const auto count = std::min (piece, numSamples - done);
        const auto firstWrite = buffer.writePos;

        for (int i = 0; i < count; ++i)
        {
            const auto m = (left[done + i] + right[done + i]) * 0.5f;
            const auto h = m - lowCut.process (m);
            const auto y = highCut.process (h);
            lowCut.state = dsp::sanitise (lowCut.state);
            highCut.state = dsp::sanitise (highCut.state);
            buffer.write (y);
            buffer.advance();

            lfoPhase += increment;
            if (lfoPhase >= 1.0f)
                lfoPhase -= 1.0f;
            sweep[i] = lfoPhase;
        }

        for (int i = 0; i < count; ++i)
        {
            const auto phase = sweep[i];
            const auto t = phase < 0.5f ? 4.0f * phase - 1.0f : 3.0f - 4.0f * phase;
            sweep[i] = withSeventh ? 0.4f * dsp::sinTurnsNonNegative (7.0f * phase) + 0.6f * t : t;
        }

        for (int i = 0; i < count; ++i)
        {
            const auto at = firstWrite + i;
            const auto read = [line, mask, at] (float distance) {
                const auto whole = (int) distance;
                const auto fraction = distance - (float) whole;
                const auto newer = line[(std::size_t) ((at - whole) & mask)];
                const auto older = line[(std::size_t) ((at - whole - 1) & mask)];
                return newer + (older - newer) * fraction;
            };

            const auto tapLeft = read (base + sweep[i] * depthSamples);
            const auto tapRight = read (base - sweep[i] * depthSamples);
            left[done + i] = dryGain * left[done + i] + wetGain * tapLeft;
            right[done + i] = dryGain * right[done + i] + wetGain * tapRight;
        }
    }

    quietSamples = silentInput && buffer.isZero (start, numSamples) ? std::min (quietSamples + numSamples, 1 << 30) : 0;
}
