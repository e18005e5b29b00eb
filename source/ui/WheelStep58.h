#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace kv {

/** The mouse wheel's movement in notches, up positive: one notch of an ordinary
    wheel reports 50/256 here (more on some systems, a fraction for each event
    of a touch pad). With Shift some systems turn the wheel sideways. */
inline float wheelNotches (const juce::MouseWheelDetails& wheel) noexcept
{
    const auto d = wheel.deltaY != 0.0f ? wheel.deltaY : wheel.deltaX;
    return (wheel.isReversed ? -d : d) * (256.0f / 50.0f);
}

/** How far one notch moves a continuous control, as a share of its range:
    about 20 notches across it, ten times finer with Shift. */
inline float wheelShare (const juce::MouseWheelDetails& wheel, bool fine) noexcept
{
    return wheelNotches (wheel) * (fine ? 0.005f : 0.05f);
}

/** One position up or down for a stepped control, 0 for a movement too small to count. */
inline int wheelStep (const juce::MouseWheelDetails& wheel) noexcept
{
    const auto d = wheelNotches (wheel);
    return std::abs (d) > 0.1f ? (d > 0.0f ? 1 : -1) : 0;
}

} // namespace kv
