#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kv {

/** The box of a value tip: a control's name over its read-out, centred above
    the control's area and kept 4 pixels inside the component's bounds. */
juce::Rectangle<int> valueTipArea (const juce::String& name, const juce::String& value, juce::Rectangle<float> control,
                                   juce::Rectangle<int> bounds);

/** The dark rounded box with its shadow that a value tip and the typed-value field share. */
void drawTipBox (juce::Graphics& g, juce::Rectangle<float> box);

/** Draws a value tip into its box (from valueTipArea). */
void drawValueTip (juce::Graphics& g, juce::Rectangle<float> box, const juce::String& name, const juce::String& value);

/** The area a tip's box paints, its shadow included. */
juce::Rectangle<int> valueTipPaintArea (juce::Rectangle<int> box);

/** Which control the pointer rests on, and whether it has rested there long
    enough (half a second) for the control's tip. */
class HoverDelay
{
public:
    static constexpr juce::uint32 delayMs = 500;

    /** The pointer is over a control (nullptr: none); the time starts when it changes. */
    void moved (const void* over, juce::uint32 nowMs) noexcept
    {
        if (over != target)
        {
            target = over;
            since = nowMs;
        }
    }

    /** Forgets the control: the pointer left, pressed or turned the wheel. */
    void clear() noexcept { target = nullptr; }

    /** The control whose tip is due now, or nullptr. */
    const void* due (juce::uint32 nowMs) const noexcept
    {
        return target != nullptr && nowMs - since >= delayMs ? target : nullptr;
    }

private:
    const void* target = nullptr;
    juce::uint32 since = 0;
};

} // namespace kv
