#pragma once

// Four-pole low-pass ladder with resonance and per-stage saturation.
//
// Each stage is a trapezoidal (bilinear) one-pole integrator, g = tan(pi fc/fs).
// Saturation is modelled by scaling each stage's input and state by
// tanh(v)/v of the values one sample earlier, so within a sample the loop is
// linear and the zero-delay feedback equation solves in closed form. With
// dn = 1 + g bn, stage n gives yn = (g an y(n-1) + sn) / dn, so over the
// cascade
//     d1 d2 d3 d4 y4 = c4 u + e4
// where c4 and e4 follow from the gains and states alone, and the loop input
// u = x - K y4 is
//     u = (x d1 d2 d3 d4 - K e4) / (d1 d2 d3 d4 + K c4).
// That loop denominator and every 1/dn come from one reciprocal, of
// d1 d2 d3 d4 (d1 d2 d3 d4 + K c4); all the factors are at least 1 (bn lies
// in 0.12..1), so the products lose nothing. A tanh ratio is the quotient
// of its Pade approximant's two even polynomials, one division. From one
// sample to the next the chain holds two divisions where it held four. A
// single filter takes its six tanh ratios side by side in SIMD lanes.
//
// The output gain rises with resonance (1 + k/2) to offset the ladder's
// pass-band loss.
//
// F is float for one filter or a SIMD batch for several side by side, each
// lane computing exactly what the float filter would.

#include "DspMath.h"
#include "LaneOpsBatch.h"

#include <type_traits>

template <typename F>
struct LadderFilterLanes
{
    using L = LaneOps<F>;

    F s[4] { F (0.0f), F (0.0f), F (0.0f), F (0.0f) }; // integrator states
    F a[4] { F (1.0f), F (1.0f), F (1.0f), F (1.0f) }; // input gains
    F b[4] { F (1.0f), F (1.0f), F (1.0f), F (1.0f) }; // state gains
    F feedbackGain = F (1.0f);

    void reset() noexcept { *this = LadderFilterLanes {}; }

    /** v clamped to +-8; NaN stays NaN. */
    static F clampEight (F v) noexcept { return L::min (L::max (v, F (-8.0f)), F (8.0f)); }

    /** tanh(v)/v for v clamped to +-8 (1 at zero), with tanh the Pade
        approximant of dsp::tanhPade: the ratio of its two even polynomials,
        so one division, no special case near zero. Beyond +-4.97, where the
        approximant has met +-1, the ratio falls as 4.97/|v|. */
    RQ58_ALWAYS_INLINE static F tanhRatio (F v) noexcept
    {
        const auto x2 = L::min (v * v, F (4.97f * 4.97f)); // NaN stays NaN
        const auto x4 = x2 * x2;
        const auto p = (F (135135.0f) + F (17325.0f) * x2) + x4 * (F (378.0f) + x2);
        const auto q = (F (135135.0f) + F (62370.0f) * x2) + x4 * (F (3150.0f) + F (28.0f) * x2);
        const auto beyond = L::min (L::max (L::abs (v), F (4.97f)), F (8.0f)) * F (1.0f / 4.97f);
        return p / (q * beyond);
    }

    /** The integrators' gain g = tan(pi fc/fs) for a cutoff fc in Hz, held
        between 1 Hz and 0.45 fs. */
    RQ58_ALWAYS_INLINE static F gainFor (F fc, float fs) noexcept
    {
        const auto limited = L::min (L::max (fc, F (1.0f)), F (0.45f * fs));
        return dsp::tanPade (limited * F (dsp::pi / fs));
    }

    /** One sample: cutoff fc in Hz, resonance k (0..4.55), audio rate fs in Hz.
        A lane whose output is not finite starts again from rest and gives 0. */
    RQ58_ALWAYS_INLINE F process (F x, F fc, float k, float fs) noexcept
    {
        return processWithGain (x, gainFor (fc, fs), k);
    }

    /** One sample with the gain for its cutoff already taken (gainFor). */
    RQ58_ALWAYS_INLINE F processWithGain (F x, F g, float k) noexcept
    {
        F d[4], ga[4];
        for (int n = 0; n < 4; ++n)
        {
            d[n] = F (1.0f) + g * b[n];
            ga[n] = g * a[n];
        }

        const auto K = F (k) * feedbackGain;
        const auto d01 = d[0] * d[1];
        const auto d23 = d[2] * d[3];
        const auto d012 = d01 * d[2];
        const auto d0123 = d01 * d23;

        const auto c4 = (ga[0] * ga[1]) * (ga[2] * ga[3]);
        const auto e2 = ga[1] * s[0] + d[0] * s[1];
        const auto e3 = ga[2] * e2 + d01 * s[2];
        const auto e4 = ga[3] * e3 + d012 * s[3];

        // Everything that waits for the reciprocal is prepared beside it.
        // Stage n's output is sn + (cn u + fn) / (d1 .. dn), with fn what en
        // holds but for sn's own term, which it takes as the small correction
        // -g bn sn (d1 .. dn-1): at low cutoffs, where yn is nearly sn, the
        // rounding falls on the correction and not on the state. Once the
        // reciprocal is in, every stage is a few steps from u rather than a
        // chain through the stages before it.
        const auto loop = d0123 + K * c4;
        const auto w = (x * d0123 - K * e4) * d0123;
        F gbs[4];
        for (int n = 0; n < 4; ++n)
            gbs[n] = (g * b[n]) * s[n];

        const auto c2 = ga[0] * ga[1];
        const auto c3 = c2 * ga[2];
        const auto f1 = -gbs[0];
        const auto f2 = ga[1] * s[0] - d[0] * gbs[1];
        const auto f3 = ga[2] * e2 - d01 * gbs[2];
        const auto f4 = ga[3] * e3 - d012 * gbs[3];
        const F others[3] { d[1] * d23, d23, d[3] }; // dn+1 .. d4

        const auto r = F (1.0f) / (d0123 * loop);
        const auto overAll = loop * r; // 1 / (d1 d2 d3 d4)
        const auto u = w * r;

        const auto y1 = s[0] + (ga[0] * u + f1) * (others[0] * overAll);
        const auto y2 = s[1] + (c2 * u + f2) * (others[1] * overAll);
        const auto y3 = s[2] + (c3 * u + f3) * (others[2] * overAll);
        const auto y4 = s[3] + (c4 * u + f4) * overAll;

        // The six gains for the next sample, from the loop input, the four
        // stages and the feedback.
        F ratios[6];
        tanhRatios ({ u, y1, y2, y3, y4, F (0.86956525f) * clampEight (y4) }, ratios);
        const auto finite = L::isFinite (y4);

        // Every lane finite, as nearly always: the same assignments as below
        // without the selections, which measurably cost the single voice.
        if (L::all (finite))
        {
            s[0] = F (2.0f) * y1 - s[0];
            s[1] = F (2.0f) * y2 - s[1];
            s[2] = F (2.0f) * y3 - s[2];
            s[3] = F (2.0f) * y4 - s[3];
            a[0] = ratios[0];
            b[0] = a[1] = ratios[1];
            b[1] = a[2] = ratios[2];
            b[2] = a[3] = ratios[3];
            b[3] = ratios[4];
            feedbackGain = ratios[5];
            return F (1.0f + 0.5f * k) * y4;
        }

        const auto kept = [&finite] (F value, float rest) { return L::select (finite, value, F (rest)); };

        s[0] = kept (F (2.0f) * y1 - s[0], 0.0f);
        s[1] = kept (F (2.0f) * y2 - s[1], 0.0f);
        s[2] = kept (F (2.0f) * y3 - s[2], 0.0f);
        s[3] = kept (F (2.0f) * y4 - s[3], 0.0f);
        a[0] = kept (ratios[0], 1.0f);
        b[0] = a[1] = kept (ratios[1], 1.0f);
        b[1] = a[2] = kept (ratios[2], 1.0f);
        b[2] = a[3] = kept (ratios[3], 1.0f);
        b[3] = kept (ratios[4], 1.0f);
        feedbackGain = kept (ratios[5], 1.0f);
        return kept (F (1.0f + 0.5f * k) * y4, 0.0f);
    }

    /** tanhRatio of each of six values. One voice's six go through the
        baseline's SIMD lanes side by side, which gives each the same bits and
        takes a third of the instructions; several voices' already fill them.
        On x86 the values go into the lanes and back out by shuffles: stored
        one by one and loaded as a vector they would stall the load until the
        stores retire, on the filter's path from one sample to the next. */
    RQ58_ALWAYS_INLINE static void tanhRatios (const F (&in)[6], F (&out)[6]) noexcept
    {
#if defined(__AVX512F__)
        // Narrower lanes in the file compiled for AVX-512 (wideTanhRatios).
        constexpr bool wideRatios = ! std::is_same_v<F, float> && (sizeof (F) == 16 || sizeof (F) == 32);
#else
        constexpr bool wideRatios = false;
#endif
#if XSIMD_WITH_SSE2
        if constexpr (std::is_same_v<F, float>)
        {
            using B = xsimd::batch<float, xsimd::sse2>; // (also where a wider set is compiled for)
            const __m128 first = LadderFilterLanes<B>::tanhRatio (B (_mm_setr_ps (in[0], in[1], in[2], in[3])));
            const __m128 second = LadderFilterLanes<B>::tanhRatio (B (_mm_setr_ps (in[4], in[5], in[5], in[5])));
            out[0] = _mm_cvtss_f32 (first);
            out[1] = _mm_cvtss_f32 (_mm_shuffle_ps (first, first, 1));
            out[2] = _mm_cvtss_f32 (_mm_shuffle_ps (first, first, 2));
            out[3] = _mm_cvtss_f32 (_mm_shuffle_ps (first, first, 3));
            out[4] = _mm_cvtss_f32 (second);
            out[5] = _mm_cvtss_f32 (_mm_shuffle_ps (second, second, 1));
        }
        else
#elif XSIMD_WITH_NEON64
        if constexpr (std::is_same_v<F, float>)
        {
            using B = xsimd::batch<float, xsimd::neon64>;
            alignas (16) float values[8] { in[0], in[1], in[2], in[3], in[4], in[5], in[5], in[5] };
            for (int i = 0; i < 2; ++i)
                LadderFilterLanes<B>::tanhRatio (B::load_aligned (values + 4 * i)).store_aligned (values + 4 * i);
            for (int i = 0; i < 6; ++i)
                out[i] = values[i];
        }
        else
#endif
        {
            if constexpr (wideRatios)
                wideTanhRatios (in, out);
            else
                for (int i = 0; i < 6; ++i)
                    out[i] = tanhRatio (in[i]);
        }
    }

#if defined(__AVX512F__)
    /** Narrower lanes compiled for AVX-512 (its encodings with SSE2's or
        AVX2's widths) take their six ratios through two or three of its
        wide vectors: the same operations lane by lane, so the same bits,
        with a third or a half of the divisions. */
    RQ58_ALWAYS_INLINE static void wideTanhRatios (const F (&in)[6], F (&out)[6]) noexcept
    {
        using W = LadderFilterLanes<xsimd::batch<float, xsimd::avx512f>>;

        if constexpr (sizeof (F) == 32)
        {
            for (int i = 0; i < 6; i += 2)
            {
                const auto low = _mm512_castps_pd (_mm512_castps256_ps512 (in[i]));
                const __m512 ratios =
                    W::tanhRatio (_mm512_castpd_ps (_mm512_insertf64x4 (low, _mm256_castps_pd (in[i + 1]), 1)));
                out[i] = F (_mm512_castps512_ps256 (ratios));
                out[i + 1] = F (_mm256_castpd_ps (_mm512_extractf64x4_pd (_mm512_castps_pd (ratios), 1)));
            }
        }
        else
        {
            const auto join = [] (__m128 first, __m128 second, __m128 third, __m128 fourth) {
                const auto half = _mm512_insertf32x4 (_mm512_castps128_ps512 (first), second, 1);
                return _mm512_insertf32x4 (_mm512_insertf32x4 (half, third, 2), fourth, 3);
            };
            const __m512 first = W::tanhRatio (join (in[0], in[1], in[2], in[3]));
            const __m512 second = W::tanhRatio (join (in[4], in[5], in[5], in[5]));
            out[0] = F (_mm512_castps512_ps128 (first));
            out[1] = F (_mm512_extractf32x4_ps (first, 1));
            out[2] = F (_mm512_extractf32x4_ps (first, 2));
            out[3] = F (_mm512_extractf32x4_ps (first, 3));
            out[4] = F (_mm512_castps512_ps128 (second));
            out[5] = F (_mm512_extractf32x4_ps (second, 1));
        }
    }
#endif
};

using LadderFilter = LadderFilterLanes<float>;
