#pragma once

// The ping-pong delay's saturator over a run of samples: 1.25 tanh(0.8 x) by
// dsp::tanhPade, then dsp::sanitise, exactly those samples. A plain loop of it
// does not vectorise: the compiler turns the clamp's constant ends into
// branches. Four at a time with SSE2 the operations are the same ones in the
// same order, each correctly rounded, so every sample is bit for bit the one
// the scalar functions give.

#include "DspMath.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace delaySaturator {

/** One sample. */
inline float saturate (float x) noexcept { return dsp::sanitise (1.25f * dsp::tanhPade (0.8f * x)); }

/** Saturates count samples in place. */
inline void process (float* x, int count) noexcept
{
    int i = 0;

#if defined(__SSE2__)
    const auto splat = [] (float v) { return _mm_set1_ps (v); };

    for (; i + 4 <= count; i += 4)
    {
        auto v = _mm_mul_ps (splat (0.8f), _mm_loadu_ps (x + i));
        // std::max (v, lo) is v < lo ? lo : v, which max_ps (lo, v) gives,
        // NaN included; std::min (v, hi) likewise min_ps (hi, v).
        v = _mm_min_ps (splat (4.97f), _mm_max_ps (splat (-4.97f), v));
        const auto v2 = _mm_mul_ps (v, v);
        const auto numerator =
            _mm_mul_ps (v, _mm_add_ps (splat (135135.0f),
                                       _mm_mul_ps (v2, _mm_add_ps (splat (17325.0f),
                                                                   _mm_mul_ps (v2, _mm_add_ps (splat (378.0f), v2))))));
        const auto denominator = _mm_add_ps (
            splat (135135.0f),
            _mm_mul_ps (v2,
                        _mm_add_ps (splat (62370.0f),
                                    _mm_mul_ps (v2, _mm_add_ps (splat (3150.0f), _mm_mul_ps (splat (28.0f), v2))))));
        const auto y = _mm_mul_ps (splat (1.25f), _mm_div_ps (numerator, denominator));

        // dsp::sanitise: y where 1e-10 < |y| < 1e15, else zero (NaN too).
        const auto magnitude = _mm_andnot_ps (splat (-0.0f), y);
        const auto keep =
            _mm_and_ps (_mm_cmplt_ps (splat (1.0e-10f), magnitude), _mm_cmplt_ps (magnitude, splat (1.0e15f)));
        _mm_storeu_ps (x + i, _mm_and_ps (keep, y));
    }
#endif

    for (; i < count; ++i)
        x[i] = saturate (x[i]);
}

} // namespace delaySaturator
