#pragma once

#include "engine/SynthEngine.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <vector>

/** An engine with the default panel, no drift, prepared at 48 kHz and 4x. */
struct TestEngine : SynthEngine
{
    explicit TestEngine (int factorToUse = 4)
    {
        const float defaults[] = { 0.55f, 0, 0,     1,    0,    1,    0,     1, 0, 0, 0,    0.62f, 0,    0.3f, 0, 1, 0,
                                   0,     0, 0.45f, 0.6f, 0.3f, 0.5f, 0.75f, 0, 1, 1, 0.2f, 0,     0.5f, 0,    0, 0 };
        std::copy (std::begin (defaults), std::end (defaults), panel.begin());
        settings.analog = 0.0f;
        prepare (48000.0, 512, factorToUse);
    }

    /** Renders n samples; returns the left channel. */
    std::vector<float> run (int n)
    {
        std::vector<float> left ((size_t) n), right ((size_t) n);
        for (int s = 0; s < n; s += 64)
        {
            samplePosition = 0;
            render (left.data() + s, right.data() + s, std::min (64, n - s));
            midiOut.clear();
        }
        return left;
    }

    /** Samples until voice 0's envelope satisfies a condition, or -1. */
    template <typename Condition>
    int samplesUntil (Condition condition, int limit = 480000)
    {
        std::array<float, 1> l {}, r {};
        for (int i = 0; i < limit; ++i)
        {
            samplePosition = 0;
            render (l.data(), r.data(), 1);
            midiOut.clear();
            if (condition (voices[0]))
                return i + 1;
        }
        return -1;
    }
};
