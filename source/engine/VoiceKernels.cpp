#include "VoiceKernel.h"

#include <xsimd/config/xsimd_cpuid.hpp>

void controlVoicesScalar (VoiceControlLanes& control, int voiceCount, int rows, const VoiceControlConstants& k,
                          VoiceLanes& out) noexcept
{
    voicecontrol::control<float> (control, voiceCount, rows, k, out);
}

namespace {
void renderVoicesScalar (VoiceLanes& lanes, int voiceCount, int firstRow, int samples, const VoiceLaneConstants& k,
                         float* outLeft, float* outRight) noexcept
{
    voicekernel::render<float> (lanes, voiceCount, firstRow, samples, k, outLeft, outRight);
}

#if RQ58_VOICE_KERNELS_X86 && (defined(__GNUC__) || defined(__clang__))
#define RQ58_SCALAR_KERNELS_ENCODED 1
// The single voice again, compiled for a newer instruction set's encoding of
// the same scalar operations: three operands, and with AVX-512 thirty-two
// registers, so the ladder's many values stop passing through register copies
// and the stack. The samples are the same. These functions are compiled for
// those sets by attribute, not in the sets' own files: their loops are
// inlined into them, and whatever the compiler leaves out of line is the one
// baseline copy every file shares. A float function compiled in a newer
// set's file would be a copy the linker may pick for all of them.
__attribute__ ((target ("avx2"))) void renderVoiceAvx2 (VoiceLanes& lanes, int voiceCount, int firstRow, int samples,
                                                        const VoiceLaneConstants& k, float* outLeft,
                                                        float* outRight) noexcept
{
    voicekernel::render<float> (lanes, voiceCount, firstRow, samples, k, outLeft, outRight);
}

__attribute__ ((target ("avx2"))) void controlVoiceAvx2 (VoiceControlLanes& control, int voiceCount, int rows,
                                                         const VoiceControlConstants& k, VoiceLanes& out) noexcept
{
    voicecontrol::control<float> (control, voiceCount, rows, k, out);
}

__attribute__ ((target ("avx512f,avx512vl"))) void renderVoiceAvx512 (VoiceLanes& lanes, int voiceCount, int firstRow,
                                                                      int samples, const VoiceLaneConstants& k,
                                                                      float* outLeft, float* outRight) noexcept
{
    voicekernel::render<float> (lanes, voiceCount, firstRow, samples, k, outLeft, outRight);
}

__attribute__ ((target ("avx512f,avx512vl"))) void controlVoiceAvx512 (VoiceControlLanes& control, int voiceCount,
                                                                       int rows, const VoiceControlConstants& k,
                                                                       VoiceLanes& out) noexcept
{
    voicecontrol::control<float> (control, voiceCount, rows, k, out);
}
#endif

/** The newer x86 instruction sets the kernels are compiled for that this CPU
    and system run. One answer for the lanes and the single voice alike. */
struct X86Sets
{
    bool avx2 = false, avx512 = false;
};

[[maybe_unused]] X86Sets x86Sets() noexcept
{
    X86Sets sets;
#if defined(__GNUC__) || defined(__clang__)
    // The compiler's own check, which also asks whether the system saves the
    // wider registers. The AVX-512 file uses the 128-bit forms with all
    // thirty-two registers too (VL).
    sets.avx2 = __builtin_cpu_supports ("avx2");
    sets.avx512 = __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl");
#else
    const auto cpu = xsimd::available_architectures();
    sets.avx2 = cpu.avx2;
    sets.avx512 = cpu.avx512f;
#endif
    return sets;
}
} // namespace

VoiceKernelSet scalarVoiceKernels() noexcept
{
    VoiceKernelSet set;
    set.kernels[set.count++] = { renderVoicesScalar, 1, "scalar", controlVoicesScalar };
#if RQ58_SCALAR_KERNELS_ENCODED
    const auto sets = x86Sets();
    if (sets.avx2)
        set.kernels[set.count++] = { renderVoiceAvx2, 1, "scalar, AVX2 encoding", controlVoiceAvx2 };
    if (sets.avx512)
        set.kernels[set.count++] = { renderVoiceAvx512, 1, "scalar, AVX-512 encoding", controlVoiceAvx512 };
#endif
    return set;
}

VoiceKernelSet voiceKernels (VoiceKernelChoice choice) noexcept
{
    VoiceKernelSet all;
    const auto add = [&all] (VoiceKernel kernel, VoiceControl control, int lanes, const char* name) {
        all.kernels[all.count++] = { kernel, lanes, name, control };
    };
    VoiceKernelInfo baseline; // the baseline set's vectors

#if RQ58_VOICE_KERNELS_X86
    baseline = { renderVoicesSse2, 4, "SSE2", controlVoicesSse2 };
    const auto sets = x86Sets();
    // Four and eight lanes: where AVX-512 runs, in its encodings with twice the registers.
    if (sets.avx512)
        add (renderVoicesAvx512Four, controlVoicesAvx512Four, 4, "SSE2 lanes, AVX-512 registers");
    else
        all.kernels[all.count++] = baseline;
    if (sets.avx512)
        add (renderVoicesAvx512Eight, controlVoicesAvx512Eight, 8, "AVX2 lanes, AVX-512 registers");
    else if (sets.avx2)
        add (renderVoicesAvx2, controlVoicesAvx2, 8, "AVX2");
    if (sets.avx512)
        add (renderVoicesAvx512, controlVoicesAvx512, 16, "AVX-512");
#elif RQ58_VOICE_KERNELS_NEON
    baseline = { renderVoicesNeon, 4, "NEON", controlVoicesNeon };
    all.kernels[all.count++] = baseline;
#endif

    const auto scalars = scalarVoiceKernels();
    const auto& scalar = scalars.kernels[0];
    const auto& fastestScalar = scalars.kernels[scalars.count - 1];

    VoiceKernelSet chosen;
    if (choice == VoiceKernelChoice::scalar || all.count == 0)
        chosen.kernels[chosen.count++] = scalar;
    else if (choice == VoiceKernelChoice::narrowest)
        chosen.kernels[chosen.count++] = baseline;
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
