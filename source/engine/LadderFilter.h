#pragma once

// Four-pole low-pass ladder with resonance and per-stage saturation.
//
// Each stage is a trapezoidal (bilinear) one-pole integrator, g = tan(pi fc/fs).
// Saturation is modelled by scaling each stage's input and state by
// tanh(v)/v of the values one sample earlier, so within a sample the loop is
// linear and the zero-delay feedback equation solves in closed form:
//     u = (x - K * Sigma) / (1 + K * G1 G2 G3 G4)
// where Sigma is what the cascade would output for a zero input. The output
// gain rises with resonance (1 + k/2) to offset the ladder's pass-band loss.

#include "DspMath.h"

#include <array>
#include <cmath>

struct LadderFilter
{
    std::array<float, 4> s { 0.0f, 0.0f, 0.0f, 0.0f }; // integrator states
    std::array<float, 4> a { 1.0f, 1.0f, 1.0f, 1.0f }; // input gains
    std::array<float, 4> b { 1.0f, 1.0f, 1.0f, 1.0f }; // state gains
    float lastOutput = 0.0f;
    float feedbackGain = 1.0f;

    void reset() noexcept { *this = LadderFilter {}; }

    /** tanh(v)/v for v clamped to +-8; 1 near zero. */
    static float tanhRatio (float v) noexcept
    {
        v = v < -8.0f ? -8.0f : (v > 8.0f ? 8.0f : v);
        return std::abs (v) < 0.0001f ? 1.0f : dsp::tanhPade (v) / v;
    }

    /** One sample: cutoff fc in Hz, resonance k (0..4.55), audio rate fs in Hz. */
    float process (float x, float fc, float k, float fs) noexcept
    {
        const auto limited = fc < 1.0f ? 1.0f : (fc > 0.45f * fs ? 0.45f * fs : fc);
        const auto g = dsp::tanPade (dsp::pi * limited / fs);

        float G[4], S[4];
        for (int n = 0; n < 4; ++n)
        {
            const auto D = 1.0f / (1.0f + g * b[(size_t) n]);
            G[n] = g * a[(size_t) n] * D;
            S[n] = s[(size_t) n] * D;
        }

        const auto K = k * feedbackGain;
        const auto sigma = G[3] * (G[2] * (G[1] * S[0] + S[1]) + S[2]) + S[3];
        const auto u = (x - K * sigma) / (1.0f + K * G[0] * G[1] * G[2] * G[3]);

        const auto y1 = G[0] * u + S[0];
        const auto y2 = G[1] * y1 + S[1];
        const auto y3 = G[2] * y2 + S[2];
        const auto y4 = G[3] * y3 + S[3];

        s[0] = 2.0f * y1 - s[0];
        s[1] = 2.0f * y2 - s[1];
        s[2] = 2.0f * y3 - s[2];
        s[3] = 2.0f * y4 - s[3];

        a[0] = tanhRatio (u);
        b[0] = a[1] = tanhRatio (y1);
        b[1] = a[2] = tanhRatio (y2);
        b[2] = a[3] = tanhRatio (y3);
        b[3] = tanhRatio (y4);

        if (! std::isfinite (y4))
        {
            reset();
            return 0.0f;
        }

        lastOutput = y4;
        feedbackGain = tanhRatio (0.86956525f * (y4 < -8.0f ? -8.0f : (y4 > 8.0f ? 8.0f : y4)));
        return (1.0f + 0.5f * k) * y4;
    }
};
