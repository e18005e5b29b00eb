// The voice kernel in AVX-512 lanes; this file alone is compiled for that instruction set.

#include "LaneOpsBatch.h"
#include "VoiceKernel.h"

void renderVoicesAvx512 (VoiceLanes& lanes, int voiceCount, int samples, const VoiceLaneConstants& k, float* outLeft,
                         float* outRight) noexcept
{
    voicekernel::render<xsimd::batch<float, xsimd::avx512f>> (lanes, voiceCount, samples, k, outLeft, outRight);
}
