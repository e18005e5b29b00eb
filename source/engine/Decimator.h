#pragma once

#include <array>
#include <cstddef>
#include <vector>

/** Brings the oversampled voice sum back to the host rate with a cascade of
    Kaiser-windowed half-band FIR stages, each halving the rate.

    Each stage is the ideal half-band low-pass (cut at a quarter of its input
    rate, impulse response sin(pi k/2)/(pi k)) under a Kaiser window. The early
    stages only need to protect the band the later ones keep, so they are short
    (31 taps, beta 7); the last stage carries the steep transition at the host
    Nyquist frequency (95 taps, beta 9).

    A stage runs in polyphase form: it only computes the samples it keeps, and
    since every even tap offset but the centre one is zero, the kept sample is
    the even-indexed input samples through the non-zero taps plus one odd
    sample through the centre tap. A block of input is split into its even and
    odd samples behind their histories, and each tap then runs over the whole
    block as one contiguous multiply-add the compiler vectorises. The taps are
    added in the same order as a direct-form sum, so the samples are the same
    to the bit. */
class Decimator
{
public:
    static constexpr int maxStages = 3;
    /** Output samples of the first stage per piece; longer calls go in pieces. */
    static constexpr int blockSize = 512;

    struct HalfBandStage
    {
        std::vector<float> coefficients;
        int n = 0;

        std::vector<int> nonZeroTaps; // indices of the taps that are not zero, ascending
        int evenHistory = 0;          // (n - 1) / 2 older even samples feed the even taps
        int oddHistory = 0;           // the centre tap reads the odd sample this many pairs back
        std::vector<float> evens;     // evenHistory older samples, then the block's even samples
        std::vector<float> odds;      // oddHistory older samples, then the block's odd samples
        std::vector<float> sums;      // the block's outputs

        /** Designs the stage: taps odd (n = 3 mod 4), beta the Kaiser window's shape (allocates). */
        void design (int taps, double beta);

        /** Filters 2 * count input samples into count kept samples in sums. */
        void run (const float* input, int count) noexcept;

        /** True when every sample of the history is zero. */
        bool isDrained() const noexcept;
    };

    /** Sets up the cascade for an oversampling factor of 1, 2, 4 or 8 (allocates). */
    void configure (int factor);

    /** Adds gain times the decimated input to output: count output samples from
        count * 2^stages input samples. */
    void process (const float* input, float* output, int count, float gain) noexcept;

    /** True when the histories hold only zeros: a silent input then gives a
        silent output, and skipping process() changes no later sample. */
    bool isDrained() const noexcept;

    /** The delay of the cascade for an oversampling factor, in host samples:
        every stage is linear-phase, so it delays by half its length at its
        own input rate. */
    static double delayInHostSamples (int factor) noexcept;

    int getStageCount() const noexcept { return stageCount; }
    const HalfBandStage& getStage (int index) const noexcept { return stages[(std::size_t) index]; }

    /** Modified Bessel function of the first kind, order zero (power series). */
    static double besselI0 (double x) noexcept;

private:
    void processPiece (const float* input, float* output, int count, float gain) noexcept;

    std::array<HalfBandStage, maxStages> stages;
    int stageCount = 0;
};
