#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace kv {

/** Draws 23 of the 33 panel values within musical ranges, in a fixed order of
    draws from random; tune, volume, portamento mode, transpose, the bender
    amounts, the arpeggiator, Hold and sequencer play keep their values. */
void drawRandomPanel (std::array<float, 33>& panel, juce::Random& random);

} // namespace kv
