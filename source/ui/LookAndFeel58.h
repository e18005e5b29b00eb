#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kv {

/** Colours shared by the panel and the pages. */
namespace Palette {
const juce::Colour black { 0xff000000 };
const juce::Colour white { 0xffffffff };
const juce::Colour accentColour { 0xffff3b22 };
const juce::Colour labelColour { 0xffb9b6ad };
} // namespace Palette

using Palette::accentColour;
using Palette::labelColour;

/** The colour with a new alpha, the nearest integer to alpha (0..255). */
juce::Colour withAlpha255 (juce::Colour colour, float alpha);

/** Marks a control waiting for MIDI learn: a bright ring around area with a
    soft glow, drawn within area grown by learnMarkMargin pixels. */
void drawLearnMark (juce::Graphics& g, juce::Rectangle<float> area);
constexpr float learnMarkMargin = 5.0f;

/** Bold sans-serif of the given height (clamped to 0.1..10000), with fallbacks
    for machines that lack the first face. */
juce::Font makeFont (float height);

/** The top bar's look: dark buttons with bold 12 text, and its preset menu. */
class BarLookAndFeel58 : public juce::LookAndFeel_V4
{
public:
    BarLookAndFeel58();

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    juce::Font getPopupMenuFont() override;
};

} // namespace kv
