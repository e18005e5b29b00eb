/*
 * Scales and soft-clips each channel in place, independently of the other.
 */
#include "OutputStage.h"

namespace outputStage {

void process (float* left, float* right, int numSamples, float gain) noexcept
{
    // Gain comes before the knee: 0.5 at gain 1.5 gives 0.75, still linear.
    for (int i = 0; i < numSamples; ++i)
        left[i] = softClip (gain * left[i]);

    for (int i = 0; i < numSamples; ++i)
        right[i] = softClip (gain * right[i]);
}

} // namespace outputStage
