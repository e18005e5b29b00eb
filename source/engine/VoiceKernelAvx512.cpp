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

namespace {
/** AVX2's eight lanes and SSE2's four in AVX-512's encodings: the same
    operations on the same vectors, with thirty-two registers instead of
    sixteen, so that the ladder's state and the oscillators' stop passing
    through the stack. Types of their own, so nothing they compile shares a
    name with the AVX2 or SSE2 file's. */
struct Avx2Registers32 : xsimd::avx2
{
    static constexpr char const* name() noexcept { return "avx2 lanes, avx512 registers"; }
};

struct Sse2Registers32 : xsimd::sse2
{
    static constexpr char const* name() noexcept { return "sse2 lanes, avx512 registers"; }
};
} // namespace

namespace xsimd::types {
XSIMD_DECLARE_SIMD_REGISTER_ALIAS (Avx2Registers32, avx2);
XSIMD_DECLARE_SIMD_REGISTER_ALIAS (Sse2Registers32, sse2);
} // namespace xsimd::types

using EightLanes = xsimd::batch<float, Avx2Registers32>;
using FourLanes = xsimd::batch<float, Sse2Registers32>;

void renderVoicesAvx512Four (VoiceLanes& lanes, int voiceCount, int firstRow, int samples, const VoiceLaneConstants& k,
                             float* outLeft, float* outRight) noexcept
{
    voicekernel::render<FourLanes> (lanes, voiceCount, firstRow, samples, k, outLeft, outRight);
}

void controlVoicesAvx512Four (VoiceControlLanes& control, int voiceCount, int rows, const VoiceControlConstants& k,
                              VoiceLanes& out) noexcept
{
    voicecontrol::control<FourLanes> (control, voiceCount, rows, k, out);
}

void renderVoicesAvx512Eight (VoiceLanes& lanes, int voiceCount, int firstRow, int samples, const VoiceLaneConstants& k,
                              float* outLeft, float* outRight) noexcept
{
    voicekernel::render<EightLanes> (lanes, voiceCount, firstRow, samples, k, outLeft, outRight);
}

void controlVoicesAvx512Eight (VoiceControlLanes& control, int voiceCount, int rows, const VoiceControlConstants& k,
                               VoiceLanes& out) noexcept
{
    voicecontrol::control<EightLanes> (control, voiceCount, rows, k, out);
}
