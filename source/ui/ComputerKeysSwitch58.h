#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kv {

/** The settings page's switch for playing from the computer keyboard: a push
    button with an LED and its label, drawn like the page's own switches. */
class ComputerKeysSwitch58 : public juce::Component
{
public:
    ComputerKeysSwitch58();

    /** Where the switch sits on the settings page, in the page's coordinates. */
    static juce::Rectangle<int> placeOnPage() { return { 40, 810, 290, 26 }; }

    std::function<bool()> isOn;
    std::function<void (bool)> onChange;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    bool down = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComputerKeysSwitch58)
};

} // namespace kv
