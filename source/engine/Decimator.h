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
    Nyquist frequency (95 taps, beta 9). Every odd tap but the centre one is
    zero and is skipped, and only the samples that are kept are computed. */
class Decimator
{
public:
    static constexpr int maxStages = 3;
    static constexpr int scratchSize = 32768;

    struct HalfBandStage
    {
        std::vector<float> coefficients;
        std::vector<float> history;   // 2n floats: the n newest samples are contiguous from position
        std::vector<int> nonZeroTaps; // indices of the taps that are not zero
        int n = 0;
        int position = 0;

        /** Designs the stage: taps odd, beta the Kaiser window's shape. */
        void design (int taps, double beta);
        void push (float x) noexcept;
        float output() const noexcept;
    };

    /** Sets up the cascade for an oversampling factor of 1, 2, 4 or 8 (allocates). */
    void configure (int factor);

    /** Adds gain times the decimated input to output: count output samples from
        count * 2^stages input samples. */
    void process (const float* input, float* output, int count, float gain) noexcept;

    int getStageCount() const noexcept { return stageCount; }
    const HalfBandStage& getStage (int index) const noexcept { return stages[(std::size_t) index]; }

    /** Modified Bessel function of the first kind, order zero (power series). */
    static double besselI0 (double x) noexcept;

private:
    void processPiece (const float* input, float* output, int count, float gain) noexcept;

    std::array<HalfBandStage, maxStages> stages;
    int stageCount = 0;
    std::array<std::vector<float>, 2> scratch;
};
