#pragma once

// The voices' audio-rate state as structure of arrays, one lane per voice,
// so that a kernel can advance several voices side by side in SIMD lanes.
// The control rate (envelope, glide, pitch, cutoff, VCA; VoiceControl.h)
// hands each host sample's targets over in a row of the lanes' inputs; the
// kernel interpolates them over the oversampled samples.
// A span of host samples, one row each, renders in one kernel call, so the
// state stays in registers from one host sample to the next.

#include <cstdint>

struct VoiceLanes
{
    static constexpr int count = 16; // a multiple of every lane width

    // State, carried from sample to sample.
    alignas (64) std::uint32_t phase[count] {}; // VCO phase: 2^32 steps are one cycle, and it wraps by itself
    alignas (64) float subCounter[count] {};    // VCO cycles, 0..3
    alignas (64) std::uint32_t noiseState[count] {};
    alignas (64) float s[4][count] {}; // ladder integrators
    alignas (64) float a[4][count] {}; // ladder input gains
    alignas (64) float b[4][count] {}; // ladder state gains
    alignas (64) float feedbackGain[count] {};
    alignas (64) float dcInput[count] {};
    alignas (64) float dcOutput[count] {};

    alignas (64) float increment[count] {}; // cycles per audio-rate sample, 0..0.45, of the last host sample
    alignas (64) float cutoff[count] {};    // Hz, of the last host sample

    /** One host sample's inputs; the "from" values are those of the last one. */
    struct Inputs
    {
        alignas (64) float pitch[count] {};   // semitones, MIDI note numbers
        alignas (64) float octaves[count] {}; // cutoff as log2 Hz
        alignas (64) float widthFrom[count] {};
        alignas (64) float widthTo[count] {};
        alignas (64) float ampFrom[count] {};
        alignas (64) float ampTo[count] {};
        alignas (64) float panLeft[count] {};
        alignas (64) float panRight[count] {};
    };

    static constexpr int maxSpan = 32; // host samples in one kernel call, at most
    Inputs inputs[maxSpan];
    alignas (64) float active[count] {}; // 1 for a voice that renders through the span, else 0

    VoiceLanes() noexcept
    {
        for (int v = 0; v < count; ++v)
        {
            noiseState[v] = 257;
            cutoff[v] = 1000.0f;
            resetFilter (v);
        }
    }

    /** The ladder of voice v at rest. */
    void resetFilter (int v) noexcept
    {
        for (int n = 0; n < 4; ++n)
        {
            s[n][v] = 0.0f;
            a[n][v] = b[n][v] = 1.0f;
        }
        feedbackGain[v] = 1.0f;
    }
};

/** Values the kernel needs that hold for a whole chunk. */
struct VoiceLaneConstants
{
    float sawGain, pulseGain, subGain, noiseGain, driveGain;
    float cutoffLimit; // Hz
    float resonance;   // 0..4.55
    float audioRate;   // Hz
    float dcCoef;
    float volumeGain;
    int subWave; // 0 one octave down, 1 two octaves down, 2 narrow pulse two octaves down
    int factor;  // oversampled samples per host sample, 1..8
};

/** Renders the voices 0..voiceCount-1 whose active flag is set through a
    span of host samples (1..maxSpan, the inputs' rows from firstRow), adding
    factor oversampled samples per host sample into outLeft and outRight,
    voice by voice in index order. */
using VoiceKernel = void (*) (VoiceLanes&, int voiceCount, int firstRow, int samples, const VoiceLaneConstants&,
                              float* outLeft, float* outRight) noexcept;

struct VoiceControlLanes;
struct VoiceControlConstants;

/** Computes the control rate of the voices below voiceCount that are alive
    in the control lanes, through rows 0..rows-1 of the kernel's inputs
    (VoiceControl.h). */
using VoiceControl = void (*) (VoiceControlLanes&, int voiceCount, int rows, const VoiceControlConstants&,
                               VoiceLanes&) noexcept;

/** The control rate one voice at a time: the reference, and what a kernel
    given without its own control uses. */
void controlVoicesScalar (VoiceControlLanes&, int voiceCount, int rows, const VoiceControlConstants&,
                          VoiceLanes&) noexcept;

/** Which kernels the engine may use. */
enum class VoiceKernelChoice
{
    automatic, // per span, the narrowest lanes that hold every active voice (a single one: scalar)
    scalar,    // one voice at a time: the reference
    narrowest, // the baseline instruction set's vectors only (SSE2, NEON)
    widest     // the widest vectors this CPU runs, only
};

struct VoiceKernelInfo
{
    VoiceKernel kernel = nullptr;
    int lanes = 0;
    const char* name = "";
    VoiceControl control = controlVoicesScalar; // in lanes of the same width and instruction set
};

/** The kernels for a choice on the CPU running, narrowest first. Call it off
    the audio thread: the first call reads the CPU's features. */
struct VoiceKernelSet
{
    VoiceKernelInfo kernels[4];
    int count = 0;

    /** For voices 0..voiceCount-1 of which activeCount render: the narrowest
        kernel whose lanes hold voiceCount voices, else the widest. A single
        active voice takes a single-lane kernel wherever it sits, since lanes
        would compute every voice below it alongside. */
    const VoiceKernelInfo& forVoices (int voiceCount, int activeCount) const noexcept
    {
        if (activeCount == 1 && kernels[0].lanes == 1)
            return kernels[0];
        for (int i = 0; i < count - 1; ++i)
            if (kernels[i].lanes >= voiceCount)
                return kernels[i];
        return kernels[count - 1];
    }
};

VoiceKernelSet voiceKernels (VoiceKernelChoice choice) noexcept;

/** The single-voice kernels the CPU runs, all rendering the same samples:
    the baseline's first, then those compiled for newer instruction sets'
    encodings. The automatic choice takes the last for a single voice. */
VoiceKernelSet scalarVoiceKernels() noexcept;
