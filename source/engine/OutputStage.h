#pragma once

// The last stage: the output gain and a soft clipper.
//
// Every sample is multiplied by the linear output gain. Up to 0.8 in
// magnitude it then passes unchanged; above, the excess is bent into the
// remaining 0.2 by a scaled tanh, y = 0.8 + 0.2 tanh(5 (|x| - 0.8)), whose
// slope meets the linear part's slope of 1 at the knee, so the clipper adds no
// kink there and never goes beyond 1.0 however loud the input. A NaN from a
// broken patch leaves as silence, so the output is always finite.

#include "DspMath.h"

namespace outputStage {

/** The clipper alone: linear below 0.8 in magnitude, always within -1..1.
    Written without branches so that the loop below vectorises and loud,
    noisy material costs no more than quiet. */
inline float softClip (float x) noexcept
{
    const auto magnitude = std::abs (x);
    const auto shaped = std::min (0.8f + 0.2f * dsp::tanhPade (5.0f * (magnitude - 0.8f)), 1.0f);
    const auto y = magnitude < 0.8f ? x : std::copysign (shaped, x);
    return magnitude == magnitude ? y : 0.0f; // NaN leaves as silence
}

/** Applies the linear gain and the clipper to numSamples of both channels in place. */
void process (float* left, float* right, int numSamples, float gain) noexcept;

} // namespace outputStage
