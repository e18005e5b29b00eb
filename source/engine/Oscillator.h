#pragma once

// The VCO's band-limited waveforms, derived from one phase accumulator.
//
// Saw and pulse use polyBLEP residuals: a two-sample polynomial correction
// at each discontinuity that cancels most of the aliasing a naive waveform
// would fold back. The sub-oscillator squares and pulse are read from the
// VCO's phase and a cycle counter, so they stay phase-locked to it and get
// the same correction at their (longer) period.
//
// Each function works on one voice (float) or on lanes of voices side by
// side; the branches are selections, so every lane gets the scalar result.

#include "LaneOps.h"

namespace osc {

/** polyBLEP residual at phase t (0..1) for increment dt. */
template <typename F>
F polyBlep (F t, F dt) noexcept
{
    using L = LaneOps<F>;
    const auto rising = t < dt;
    const auto falling = t > F (1.0f) - dt;
    if (! L::any (rising) && ! L::any (falling))
        return F (0.0f); // most samples: no lane is next to a step

    const auto x = L::select (rising, t, t - F (1.0f)) / dt;
    const auto afterStart = F (2.0f) * x - x * x - F (1.0f);
    const auto beforeEnd = x * x + F (2.0f) * x + F (1.0f);
    return L::select (rising, afterStart, L::select (falling, beforeEnd, F (0.0f)));
}

/** blepPulse() given residualAtT = polyBlep (t, dt), which the saw shares. */
template <typename F>
F pulseWithResidual (F t, F dt, F w, F residualAtT) noexcept
{
    using L = LaneOps<F>;
    auto fall = t - w;
    fall = L::select (fall < F (0.0f), fall + F (1.0f), fall);
    return L::select (t >= w, F (-1.0f), F (1.0f)) + residualAtT - polyBlep (fall, dt) - (F (2.0f) * w - F (1.0f));
}

/** Band-limited pulse, high for the first w of the cycle, with its DC removed. */
template <typename F>
F blepPulse (F t, F dt, F w) noexcept
{
    return pulseWithResidual (t, dt, w, polyBlep (t, dt));
}

/** blepSaw() given residualAtT = polyBlep (t, dt). */
template <typename F>
F sawWithResidual (F t, F residualAtT) noexcept
{
    return F (2.0f) * t - F (1.0f) - residualAtT;
}

/** Band-limited saw rising from -1 to +1. */
template <typename F>
F blepSaw (F t, F dt) noexcept
{
    return sawWithResidual (t, polyBlep (t, dt));
}

} // namespace osc
