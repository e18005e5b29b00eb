#pragma once

// The ping-pong delay's saturator over a run of samples: 1.25 tanh(0.8 x) by
// dsp::tanhPade, then dsp::sanitise, exactly those samples. A plain loop of it
// does not vectorise: the compiler turns the clamp's constant ends into
// branches. In the baseline instruction set's SIMD lanes the operations are
// the same ones in the same order, each correctly rounded, so every sample is
// bit for bit the one the scalar functions give.

#include "DspMath.h"

#include "LaneOpsBatch.h"

namespace delaySaturator {

/** One sample. */
inline float saturate (float x) noexcept { return dsp::sanitise (1.25f * dsp::tanhPade (0.8f * x)); }

/** Saturates count samples in place. */
inline void process (float* x, int count) noexcept
{
    int i = 0;

#ifndef XSIMD_NO_SUPPORTED_ARCHITECTURE
    using Batch = xsimd::batch<float>;
    constexpr int width = (int) Batch::size;

    for (; i + width <= count; i += width)
    {
        const auto y = Batch (1.25f) * dsp::tanhPade (Batch (0.8f) * Batch::load_unaligned (x + i));

        // dsp::sanitise: y where 1e-10 < |y| < 1e15, else zero (NaN too).
        const auto magnitude = xsimd::abs (y);
        const auto keep = (Batch (1.0e-10f) < magnitude) & (magnitude < Batch (1.0e15f));
        xsimd::select (keep, y, Batch (0.0f)).store_unaligned (x + i);
    }
#endif

    for (; i < count; ++i)
        x[i] = saturate (x[i]);
}

} // namespace delaySaturator
