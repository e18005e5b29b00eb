#pragma once

// The VCO's band-limited waveforms, derived from one phase accumulator.
//
// Saw and pulse use polyBLEP residuals: a two-sample polynomial correction
// at each discontinuity that cancels most of the aliasing a naive waveform
// would fold back. The sub-oscillator squares and pulse are read from the
// VCO's phase and a cycle counter, so they stay phase-locked to it and get
// the same correction at their (longer) period.

namespace osc {

/** polyBLEP residual at phase t (0..1) for increment dt. */
inline float polyBlep (float t, float dt) noexcept
{
    if (t < dt)
    {
        const auto x = t / dt;
        return 2.0f * x - x * x - 1.0f;
    }

    if (t > 1.0f - dt)
    {
        const auto x = (t - 1.0f) / dt;
        return x * x + 2.0f * x + 1.0f;
    }

    return 0.0f;
}

/** Band-limited pulse, high for the first w of the cycle, with its DC removed. */
inline float blepPulse (float t, float dt, float w) noexcept
{
    auto fall = t - w;
    if (fall < 0.0f)
        fall += 1.0f;

    return (t >= w ? -1.0f : 1.0f) + polyBlep (t, dt) - polyBlep (fall, dt) - (2.0f * w - 1.0f);
}

/** Band-limited saw rising from -1 to +1. */
inline float blepSaw (float t, float dt) noexcept { return 2.0f * t - 1.0f - polyBlep (t, dt); }

} // namespace osc
