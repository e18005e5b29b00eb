// The voice kernel in SSE2 lanes; this file alone is compiled for that instruction set.

#include "LaneOpsBatch.h"
#include "VoiceKernel.h"

void renderVoicesSse2 (VoiceLanes& lanes, int voiceCount, int samples, const VoiceLaneConstants& k, float* outLeft,
                       float* outRight) noexcept
{
    voicekernel::render<xsimd::batch<float, xsimd::sse2>> (lanes, voiceCount, samples, k, outLeft, outRight);
}
