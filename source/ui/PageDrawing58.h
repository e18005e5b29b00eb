#pragma once

#include "LookAndFeel58.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kv {

/** Colours of the sequencer and settings pages, besides the shared ones. */
namespace Palette {
const juce::Colour pageBackground { 0xff0e0e0f };
const juce::Colour textColour { 0xffeeece6 };
const juce::Colour creamColour { 0xffd9d3c4 };
} // namespace Palette

using Palette::creamColour;
using Palette::pageBackground;
using Palette::textColour;

/** The page ground: the body photograph (0 grey, 1 blue, 2 red) under a tinted,
    softly shaded panel inset from bounds. */
void drawPageBackground (juce::Graphics& g, juce::Rectangle<float> bounds, int body);

/** A framed group in the body's colours, with its title in a header strip when
    the title is not empty. */
void drawModule (juce::Graphics& g, juce::Rectangle<float> bounds, const juce::String& title, int body);

/** Text fitted into bounds: makeFont(height), at most two lines, squeezed to 90 % at most. */
void drawLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> bounds, float height,
                juce::Justification justification, juce::Colour colour);

/** A small rectangular LED, 9 × 4.6 pixels around centre, glowing when on. */
void drawLed (juce::Graphics& g, juce::Point<float> centre, bool on);

/** A push button cap with its shadow, sunk when down; dark or cream. A label,
    when given, goes below the button. */
void drawButton (juce::Graphics& g, juce::Rectangle<float> bounds, bool down, const juce::String& label, bool dark);

/** A segment-display style read-out: unlit "8"s behind the right-aligned text. */
void drawValueBox (juce::Graphics& g, juce::Rectangle<float> bounds, const juce::String& text);

} // namespace kv
