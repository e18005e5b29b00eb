#pragma once

// The ladder as it computed before its arithmetic was shortened: five
// divisions for the stage gains and the loop, and two per tanh ratio. The
// tests measure the ladder of today against it, so that any later change
// that drifts from the sound it had is caught. Kept here, unchanged, for
// that comparison only; it renders exactly the samples it rendered then,
// which the recorded checksums of the voice scenarios confirm.

#include "engine/DspMath.h"
#include "engine/LaneOps.h"

template <typename F>
struct LadderFilterBefore
{
    using L = LaneOps<F>;

    F s[4] { F (0.0f), F (0.0f), F (0.0f), F (0.0f) }; // integrator states
    F a[4] { F (1.0f), F (1.0f), F (1.0f), F (1.0f) }; // input gains
    F b[4] { F (1.0f), F (1.0f), F (1.0f), F (1.0f) }; // state gains
    F feedbackGain = F (1.0f);

    void reset() noexcept { *this = LadderFilterBefore {}; }

    /** v clamped to +-8; NaN stays NaN. */
    static F clampEight (F v) noexcept { return L::min (L::max (v, F (-8.0f)), F (8.0f)); }

    /** tanh(v)/v for v clamped to +-8; 1 near zero. */
    static F tanhRatio (F v) noexcept
    {
        v = clampEight (v);
        return L::select (L::abs (v) < F (0.0001f), F (1.0f), dsp::tanhPade (v) / v);
    }

    /** One sample: cutoff fc in Hz, resonance k (0..4.55), audio rate fs in Hz.
        A lane whose output is not finite starts again from rest and gives 0. */
    F process (F x, F fc, float k, float fs) noexcept { return processWithGain (x, gainFor (fc, fs), k); }

    /** The integrators' gain for a cutoff, and a sample with it (as the voices take them). */
    static F gainFor (F fc, float fs) noexcept
    {
        const auto limited = L::min (L::max (fc, F (1.0f)), F (0.45f * fs));
        return dsp::tanPade (F (dsp::pi) * limited / F (fs));
    }

    F processWithGain (F x, F g, float k) noexcept
    {
        F G[4], S[4];
        for (int n = 0; n < 4; ++n)
        {
            const auto D = F (1.0f) / (F (1.0f) + g * b[n]);
            G[n] = g * a[n] * D;
            S[n] = s[n] * D;
        }

        const auto K = F (k) * feedbackGain;
        const auto sigma = G[3] * (G[2] * (G[1] * S[0] + S[1]) + S[2]) + S[3];
        const auto u = (x - K * sigma) / (F (1.0f) + K * G[0] * G[1] * G[2] * G[3]);

        const auto y1 = G[0] * u + S[0];
        const auto y2 = G[1] * y1 + S[1];
        const auto y3 = G[2] * y2 + S[2];
        const auto y4 = G[3] * y3 + S[3];

        const auto r1 = tanhRatio (y1), r2 = tanhRatio (y2), r3 = tanhRatio (y3);
        const auto finite = L::isFinite (y4);

        // Every lane finite, as nearly always: the same assignments as below
        // without the selections, which measurably cost the single voice.
        if (L::all (finite))
        {
            s[0] = F (2.0f) * y1 - s[0];
            s[1] = F (2.0f) * y2 - s[1];
            s[2] = F (2.0f) * y3 - s[2];
            s[3] = F (2.0f) * y4 - s[3];
            a[0] = tanhRatio (u);
            b[0] = a[1] = r1;
            b[1] = a[2] = r2;
            b[2] = a[3] = r3;
            b[3] = tanhRatio (y4);
            feedbackGain = tanhRatio (F (0.86956525f) * clampEight (y4));
            return F (1.0f + 0.5f * k) * y4;
        }

        const auto kept = [&finite] (F value, float rest) { return L::select (finite, value, F (rest)); };

        s[0] = kept (F (2.0f) * y1 - s[0], 0.0f);
        s[1] = kept (F (2.0f) * y2 - s[1], 0.0f);
        s[2] = kept (F (2.0f) * y3 - s[2], 0.0f);
        s[3] = kept (F (2.0f) * y4 - s[3], 0.0f);
        a[0] = kept (tanhRatio (u), 1.0f);
        b[0] = a[1] = kept (r1, 1.0f);
        b[1] = a[2] = kept (r2, 1.0f);
        b[2] = a[3] = kept (r3, 1.0f);
        b[3] = kept (tanhRatio (y4), 1.0f);
        feedbackGain = kept (tanhRatio (F (0.86956525f) * clampEight (y4)), 1.0f);
        return kept (F (1.0f + 0.5f * k) * y4, 0.0f);
    }
};
