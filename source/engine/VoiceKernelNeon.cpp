// The voice kernel in NEON lanes; this file alone is compiled for that instruction set.

#include "LaneOpsBatch.h"
#include "VoiceKernel.h"

void renderVoicesNeon (VoiceLanes& lanes, int voiceCount, int samples, const VoiceLaneConstants& k, float* outLeft,
                       float* outRight) noexcept
{
    voicekernel::render<xsimd::batch<float, xsimd::neon64>> (lanes, voiceCount, samples, k, outLeft, outRight);
}
