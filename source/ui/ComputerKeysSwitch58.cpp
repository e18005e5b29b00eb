/*
 * Draws a push button whose LED follows isOn at each paint, and on a press hands the opposite
 * state to onChange. The on/off state stays with the owner of those two callbacks; the component
 * itself keeps just whether the button is down.
 */
#include "ComputerKeysSwitch58.h"

#include "PageDrawing58.h"

namespace kv {

ComputerKeysSwitch58::ComputerKeysSwitch58()
{
    setWantsKeyboardFocus (false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void ComputerKeysSwitch58::paint (juce::Graphics& g)
{
    const bool on = isOn && isOn();
    drawLed (g, { 8.0f, 13.0f }, on);
    drawButton (g, { 20.0f, 5.0f, 30.0f, 15.0f }, down, {}, false);
    drawLabel (g, "COMPUTER KEYS", { 58.0f, 0.0f, 96.0f, 26.0f }, 10.0f, juce::Justification::centredLeft, textColour);
    drawLabel (g, on ? "A to ' play, Z and X octave" : "off", { 150.0f, 0.0f, 140.0f, 26.0f }, 9.5f,
               juce::Justification::centredLeft, labelColour);
}

void ComputerKeysSwitch58::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        return;
    down = true;
    // With isOn unset the switch counts as off, so onChange receives true.
    if (onChange)
        onChange (! (isOn && isOn()));
    repaint();
}

void ComputerKeysSwitch58::mouseUp (const juce::MouseEvent&)
{
    down = false;
    repaint();
}

} // namespace kv
