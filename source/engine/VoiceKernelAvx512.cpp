// The voices' kernel and control rate in AVX-512 lanes; this file alone is compiled for that instruction set.

#include "LaneOpsBatch.h"
#include "VoiceKernel.h"

using Lanes = xsimd::batch<float, xsimd::avx512f>;

void renderVoicesAvx512 (VoiceLanes& lanes, int voiceCount, int firstRow, int samples, const VoiceLaneConstants& k,
                         float* outLeft, float* outRight) noexcept
{
    voicekernel::render<Lanes> (lanes, voiceCount, firstRow, samples, k, outLeft, outRight);
}

void controlVoicesAvx512 (VoiceControlLanes& control, int voiceCount, int rows, const VoiceControlConstants& k,
                          VoiceLanes& out) noexcept
{
    voicecontrol::control<Lanes> (control, voiceCount, rows, k, out);
}
