#include "VoiceKernel.h"

#include <xsimd/config/xsimd_cpuid.hpp>

namespace {
void renderVoicesScalar (VoiceLanes& lanes, int voiceCount, int samples, const VoiceLaneConstants& k, float* outLeft,
                         float* outRight) noexcept
{
    voicekernel::render<float> (lanes, voiceCount, samples, k, outLeft, outRight);
}

#if RQ58_VOICE_KERNELS_X86 && (defined(__GNUC__) || defined(__clang__))
#define RQ58_SCALAR_KERNELS_ENCODED 1
// The single voice again, compiled for a newer instruction set's encoding of
// the same scalar operations: three operands, and with AVX-512 thirty-two
// registers, so the ladder's many values stop passing through register copies
// and the stack. The samples are the same. Only these functions are compiled
// for those sets (the loop is inlined into them); what they call out of line
// stays baseline code.
__attribute__ ((target ("avx2"))) void renderVoicesScalarAvx2 (VoiceLanes& lanes, int voiceCount, int samples,
                                                               const VoiceLaneConstants& k, float* outLeft,
                                                               float* outRight) noexcept
{
    voicekernel::render<float> (lanes, voiceCount, samples, k, outLeft, outRight);
}

__attribute__ ((target ("avx512f,avx512vl"))) void renderVoicesScalarAvx512 (VoiceLanes& lanes, int voiceCount,
                                                                             int samples, const VoiceLaneConstants& k,
                                                                             float* outLeft, float* outRight) noexcept
{
    voicekernel::render<float> (lanes, voiceCount, samples, k, outLeft, outRight);
}
#endif
} // namespace

VoiceKernelSet scalarVoiceKernels() noexcept
{
    VoiceKernelSet set;
    set.kernels[set.count++] = { renderVoicesScalar, 1, "scalar" };
#if RQ58_SCALAR_KERNELS_ENCODED
    // (the compiler's own check, which also asks whether the system saves the registers)
    if (__builtin_cpu_supports ("avx2"))
        set.kernels[set.count++] = { renderVoicesScalarAvx2, 1, "scalar, AVX2 encoding" };
    if (__builtin_cpu_supports ("avx512vl"))
        set.kernels[set.count++] = { renderVoicesScalarAvx512, 1, "scalar, AVX-512 encoding" };
#endif
    return set;
}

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

    const auto scalars = scalarVoiceKernels();
    const auto& scalar = scalars.kernels[0];
    const auto& fastestScalar = scalars.kernels[scalars.count - 1];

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
        chosen.kernels[chosen.count++] = fastestScalar;
        for (int i = 0; i < all.count; ++i)
            chosen.kernels[chosen.count++] = all.kernels[i];
    }

    return chosen;
}
