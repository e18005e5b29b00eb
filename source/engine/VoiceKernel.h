#pragma once

// The voice's audio-rate loop, written once over a lane type: float renders
// one voice, a SIMD batch renders as many voices as it has lanes. For each
// oversampled sample: the oscillators and sub-oscillator, noise, the mixer
// and drive, the ladder with the cutoff interpolated across the host sample,
// a DC blocker and the VCA with its gain interpolated likewise, then the pan.
//
// The VCO's phase is a 32-bit integer whose wrap is the cycle, advanced by
// the increment rounded to 2^-32 of a cycle, so it accumulates without error:
// a float phase rounded every step to its own grid, which at low notes and
// high audio rates put the pitch up to a cent off (key 21 at 192 kHz x 8).
// The waveforms read its top 24 bits as a float fraction of the cycle.
//
// Lanes of voices that are not active compute along but keep their state,
// and add nothing. The lanes' outputs are summed voice by voice in index
// order, as one voice at a time would, so every width gives the same samples.

#include "DspMath.h"
#include "LadderFilter.h"
#include "LaneOps.h"
#include "Oscillator.h"
#include "VoiceControl.h"
#include "VoiceLanes.h"

#include <type_traits>

namespace voicekernel {

constexpr int maxFactor = 8;

/** One voice's ladder gains for a host sample's audio-rate samples, with the
    cutoff interpolated from `from` to `to` across it: four at a time in the
    baseline's SIMD lanes, with the bits one at a time gives, and a quarter of
    the divisions. gains has room for a multiple of four. */
template <template <typename> class Filter>
RQ58_ALWAYS_INLINE void singleVoiceGains (float from, float to, int factor, float inverseFactor, float fs,
                                          float* gains) noexcept
{
#if XSIMD_WITH_SSE2
    using B = xsimd::batch<float, xsimd::sse2>;
#elif XSIMD_WITH_NEON64
    using B = xsimd::batch<float, xsimd::neon64>;
#else
    using B = float;
#endif
    using L = LaneOps<B>;
    alignas (16) static constexpr float steps[maxFactor] { 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f };

    for (int i = 0; i < factor; i += L::size)
    {
        const auto fraction = L::load (steps + i) * B (inverseFactor);
        L::store (gains + i, Filter<B>::gainFor (B (from) + (B (to) - B (from)) * fraction, fs));
    }
}

template <typename F, bool someInactive, template <typename> class Filter>
RQ58_ALWAYS_INLINE void renderLanes (VoiceLanes& lanes, int v0, int firstRow, int samples, const VoiceLaneConstants& k,
                                     float* outLeft, float* outRight) noexcept
{
    using L = LaneOps<F>;
    constexpr int width = L::size;

    const auto on = L::load (lanes.active + v0) > F (0.5f);

    auto phase = L::loadBits (lanes.phase + v0);
    auto t = L::cycleFraction (phase);
    auto counter = L::load (lanes.subCounter + v0);
    auto noise = L::loadBits (lanes.noiseState + v0);
    auto dcInput = L::load (lanes.dcInput + v0);
    auto dcOutput = L::load (lanes.dcOutput + v0);

    Filter<F> filter;
    for (int n = 0; n < 4; ++n)
    {
        filter.s[n] = L::load (lanes.s[n] + v0);
        filter.a[n] = L::load (lanes.a[n] + v0);
        filter.b[n] = L::load (lanes.b[n] + v0);
    }
    filter.feedbackGain = L::load (lanes.feedbackGain + v0);

    auto dt = L::load (lanes.increment + v0);
    auto cutoffFrom = L::load (lanes.cutoff + v0);

    // The sub-oscillator runs at a half or a quarter of the VCO's rate: its
    // phase is (cycles + t) * subScale, the VCO's cycles counted modulo 2 or
    // 4. They change only where the phase wraps, so the cycles' part is kept.
    const auto quarter = k.subWave != 0;
    const auto subScale = F (quarter ? 0.25f : 0.5f);
    const auto subWidth = F (k.subWave == 2 ? 0.25f : 0.5f);
    const auto subStart = [quarter, subScale] (F c) {
        return (quarter ? c : L::select (c >= F (2.0f), c - F (2.0f), c)) * subScale;
    };
    auto subCycles = subStart (counter);

    const auto inverseFactor = 1.0f / (float) k.factor;

    alignas (64) float left[(size_t) (maxFactor * width)];
    alignas (64) float right[(size_t) (maxFactor * width)];

    for (int row = 0; row < samples; ++row)
    {
        const auto& in = lanes.inputs[firstRow + row];

        // The pitch and cutoff in Hz, then per audio-rate sample.
        const auto pitch = L::load (in.pitch + v0);
        const auto frequency = L::min (F (440.0f) * dsp::fastExp2 ((pitch - F (69.0f)) / F (12.0f)), F (20000.0f));
        dt = L::min (L::max (frequency / F (k.audioRate), F (0.0f)), F (0.45f));
        const auto steps = L::cycleSteps (dt);

        const auto cutoffTo = L::min (L::max (dsp::fastExp2 (L::load (in.octaves + v0)), F (8.0f)), F (k.cutoffLimit));

        const auto widthFrom = L::load (in.widthFrom + v0);
        const auto widthTo = L::load (in.widthTo + v0);
        const auto ampFrom = L::load (in.ampFrom + v0);
        const auto ampTo = L::load (in.ampTo + v0);
        const auto panLeft = L::load (in.panLeft + v0);
        const auto panRight = L::load (in.panRight + v0);

        const auto subDt = dt * subScale;
        const auto minimumWidth = F (2.0f) * dt;

        // The ladder's gains for the row come first: the sample loop's chain
        // runs through the ladder's divisions, and the gains' own divisions,
        // taken in it, held that chain up. They wait for nothing in it. One
        // voice takes its gains side by side in SIMD lanes.
        alignas (64) float gains[(size_t) (maxFactor * width)];
        if constexpr (std::is_same_v<F, float>)
            singleVoiceGains<Filter> (cutoffFrom, cutoffTo, k.factor, inverseFactor, k.audioRate, gains);
        else
            for (int i = 0; i < k.factor; ++i)
            {
                const auto fraction = F ((float) (i + 1) * inverseFactor);
                L::store (gains + i * width,
                          Filter<F>::gainFor (cutoffFrom + (cutoffTo - cutoffFrom) * fraction, k.audioRate));
            }

        for (int i = 0; i < k.factor; ++i)
        {
            const auto fraction = F ((float) (i + 1) * inverseFactor);
            const auto w = L::min (L::max (widthFrom + (widthTo - widthFrom) * fraction, minimumWidth), F (0.5f));

            const auto residual = osc::polyBlep (t, dt);
            const auto saw = osc::sawWithResidual (t, residual);
            const auto pulse = osc::pulseWithResidual (t, dt, w, residual);

            const auto sub = osc::blepPulse (subCycles + t * subScale, subDt, subWidth);

            const auto white = dsp::nextBipolar<F> (noise);

            // Less than half a cycle per step: the fraction falls only where the phase wrapped.
            phase = phase + steps;
            const auto next = L::cycleFraction (phase);
            const auto wrapped = next < t;
            t = next;
            if (L::any (wrapped))
            {
                counter = L::select (wrapped, L::select (counter >= F (3.0f), F (0.0f), counter + F (1.0f)), counter);
                subCycles = subStart (counter);
            }

            const auto x =
                (F (k.subGain) * sub + F (k.noiseGain) * white + F (k.pulseGain) * pulse + F (k.sawGain) * saw)
                * F (k.driveGain);

            const auto y = filter.processWithGain (x, L::load (gains + i * width), k.resonance) * F (1.8181817f);

            const auto out = y - dcInput + F (k.dcCoef) * dcOutput;
            dcInput = y;
            dcOutput = out;

            auto s = out * (ampFrom + (ampTo - ampFrom) * fraction) * F (k.volumeGain);
            if constexpr (someInactive)
                s = L::select (on, s, F (0.0f));

            L::store (left + i * width, s * panLeft);
            L::store (right + i * width, s * panRight);
        }

        cutoffFrom = cutoffTo;

        auto* const rowLeft = outLeft + row * k.factor;
        auto* const rowRight = outRight + row * k.factor;
        for (int i = 0; i < k.factor; ++i)
            for (int lane = 0; lane < width; ++lane)
            {
                rowLeft[i] += left[i * width + lane];
                rowRight[i] += right[i * width + lane];
            }
    }

    // Lanes of inactive voices keep what they held, read now: a voice that
    // starts while the span waits may have had its filter cleared.
    const auto keep = [&on] (F value, F old) { return someInactive ? L::select (on, value, old) : value; };

    L::store (lanes.increment + v0, keep (dt, L::load (lanes.increment + v0)));
    L::store (lanes.cutoff + v0, keep (cutoffFrom, L::load (lanes.cutoff + v0)));
    L::storeBits (lanes.phase + v0, someInactive ? L::selectBits (on, phase, L::loadBits (lanes.phase + v0)) : phase);
    L::store (lanes.subCounter + v0, keep (counter, L::load (lanes.subCounter + v0)));
    L::storeBits (lanes.noiseState + v0,
                  someInactive ? L::selectBits (on, noise, L::loadBits (lanes.noiseState + v0)) : noise);
    L::store (lanes.dcInput + v0, keep (dcInput, L::load (lanes.dcInput + v0)));
    L::store (lanes.dcOutput + v0, keep (dcOutput, L::load (lanes.dcOutput + v0)));

    for (int n = 0; n < 4; ++n)
    {
        L::store (lanes.s[n] + v0, keep (filter.s[n], L::load (lanes.s[n] + v0)));
        L::store (lanes.a[n] + v0, keep (filter.a[n], L::load (lanes.a[n] + v0)));
        L::store (lanes.b[n] + v0, keep (filter.b[n], L::load (lanes.b[n] + v0)));
    }
    L::store (lanes.feedbackGain + v0, keep (filter.feedbackGain, L::load (lanes.feedbackGain + v0)));
}

/** All active voices below voiceCount, a batch of F's width at a time. Filter
    is the ladder's type for the lane type (another only in tests). Always
    inlined, with the per-sample loop, so that each kernel function holds its
    own copy compiled for its instruction set. */
template <typename F, template <typename> class Filter = LadderFilterLanes>
RQ58_ALWAYS_INLINE void render (VoiceLanes& lanes, int voiceCount, int firstRow, int samples,
                                const VoiceLaneConstants& k, float* outLeft, float* outRight) noexcept
{
    constexpr int width = LaneOps<F>::size;

    for (int v0 = 0; v0 < voiceCount; v0 += width)
    {
        auto active = 0;
        for (int lane = 0; lane < width; ++lane)
            active += lanes.active[v0 + lane] > 0.5f ? 1 : 0;

        if (active == width)
            renderLanes<F, false, Filter> (lanes, v0, firstRow, samples, k, outLeft, outRight);
        else if (active > 0)
            renderLanes<F, true, Filter> (lanes, v0, firstRow, samples, k, outLeft, outRight);
    }
}

} // namespace voicekernel

// The kernels and control in each instruction set's lanes, one file each,
// compiled for it.
void renderVoicesSse2 (VoiceLanes&, int, int, int, const VoiceLaneConstants&, float*, float*) noexcept;
void renderVoicesAvx2 (VoiceLanes&, int, int, int, const VoiceLaneConstants&, float*, float*) noexcept;
void renderVoicesAvx512 (VoiceLanes&, int, int, int, const VoiceLaneConstants&, float*, float*) noexcept;
void renderVoicesNeon (VoiceLanes&, int, int, int, const VoiceLaneConstants&, float*, float*) noexcept;
void renderVoicesAvx512Four (VoiceLanes&, int, int, int, const VoiceLaneConstants&, float*, float*) noexcept;
void renderVoicesAvx512Eight (VoiceLanes&, int, int, int, const VoiceLaneConstants&, float*, float*) noexcept;

void controlVoicesSse2 (VoiceControlLanes&, int, int, const VoiceControlConstants&, VoiceLanes&) noexcept;
void controlVoicesAvx2 (VoiceControlLanes&, int, int, const VoiceControlConstants&, VoiceLanes&) noexcept;
void controlVoicesAvx512 (VoiceControlLanes&, int, int, const VoiceControlConstants&, VoiceLanes&) noexcept;
void controlVoicesNeon (VoiceControlLanes&, int, int, const VoiceControlConstants&, VoiceLanes&) noexcept;
void controlVoicesAvx512Four (VoiceControlLanes&, int, int, const VoiceControlConstants&, VoiceLanes&) noexcept;
void controlVoicesAvx512Eight (VoiceControlLanes&, int, int, const VoiceControlConstants&, VoiceLanes&) noexcept;
