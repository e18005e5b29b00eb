// The voices' kernel and control rate in SSE2 lanes; this file alone is compiled for that instruction set.

#include "LaneOpsBatch.h"
#include "VoiceKernel.h"

using Lanes = xsimd::batch<float, xsimd::sse2>;

void renderVoicesSse2 (VoiceLanes& lanes, int voiceCount, int firstRow, int samples, const VoiceLaneConstants& k,
                       float* outLeft, float* outRight) noexcept
{
    voicekernel::render<Lanes> (lanes, voiceCount, firstRow, samples, k, outLeft, outRight);
}

void controlVoicesSse2 (VoiceControlLanes& control, int voiceCount, int rows, const VoiceControlConstants& k,
                        VoiceLanes& out) noexcept
{
    voicecontrol::control<Lanes> (control, voiceCount, rows, k, out);
}
