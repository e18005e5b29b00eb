// The voices' kernel and control rate in NEON lanes; this file alone is compiled for that instruction set.

#include "LaneOpsBatch.h"
#include "VoiceKernel.h"

using Lanes = xsimd::batch<float, xsimd::neon64>;

void renderVoicesNeon (VoiceLanes& lanes, int voiceCount, int firstRow, int samples, const VoiceLaneConstants& k,
                       float* outLeft, float* outRight) noexcept
{
    voicekernel::render<Lanes> (lanes, voiceCount, firstRow, samples, k, outLeft, outRight);
}

void controlVoicesNeon (VoiceControlLanes& control, int voiceCount, int rows, const VoiceControlConstants& k,
                        VoiceLanes& out) noexcept
{
    voicecontrol::control<Lanes> (control, voiceCount, rows, k, out);
}
