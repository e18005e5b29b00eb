#include "VoiceKernel.h"

#include <xsimd/config/xsimd_cpuid.hpp>

namespace {
void renderVoicesScalar (VoiceLanes& lanes, int voiceCount, const VoiceLaneConstants& k, float* outLeft,
                         float* outRight) noexcept
{
    voicekernel::render<float> (lanes, voiceCount, k, outLeft, outRight);
}
} // namespace

VoiceKernelSet voiceKernels (VoiceKernelChoice choice) noexcept
{
    VoiceKernelSet all;
    const auto add = [&all] (VoiceKernel kernel, int lanes, const char* name) {
        all.kernels[all.count++] = { kernel, lanes, name };
    };

#if RQ58_VOICE_KERNELS_X86
    const auto cpu = xsimd::available_architectures();
    add (renderVoicesSse2, 4, "SSE2");
    if (cpu.avx2)
        add (renderVoicesAvx2, 8, "AVX2");
    if (cpu.avx512f)
        add (renderVoicesAvx512, 16, "AVX-512");
#elif RQ58_VOICE_KERNELS_NEON
    add (renderVoicesNeon, 4, "NEON");
#endif

    const VoiceKernelInfo scalar { renderVoicesScalar, 1, "scalar" };
    VoiceKernelSet chosen;
    if (choice == VoiceKernelChoice::scalar || all.count == 0)
        chosen.kernels[chosen.count++] = scalar;
    else if (choice == VoiceKernelChoice::narrowest)
        chosen.kernels[chosen.count++] = all.kernels[0];
    else if (choice == VoiceKernelChoice::widest)
        chosen.kernels[chosen.count++] = all.kernels[all.count - 1];
    else
    {
        // A single voice: the vectors' extra lanes would only add work, since
        // the filter's feedback from one sample to the next sets the pace.
        chosen.kernels[chosen.count++] = scalar;
        for (int i = 0; i < all.count; ++i)
            chosen.kernels[chosen.count++] = all.kernels[i];
    }

    return chosen;
}
