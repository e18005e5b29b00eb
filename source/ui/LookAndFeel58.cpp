/*
 * Supplies the drawing helpers and colours that give controls a common look: alpha replacement,
 * the ring around a control waiting for MIDI learn, a bold font and a look-and-feel for bar
 * buttons and pop-up menus. The functions keep no state apart from the typeface name, which
 * makeFont looks up once and reuses for every height.
 */
#include "LookAndFeel58.h"

#include <cmath>

namespace kv {

juce::Colour withAlpha255 (juce::Colour colour, float alpha)
{
    // Clamping comes before the narrowing cast, since 256 would otherwise wrap to 0. For example,
    // 149.6 gives 150 and 300 gives 255.
    return colour.withAlpha (static_cast<juce::uint8> (juce::jlimit (0L, 255L, std::lround (alpha))));
}

void drawLearnMark (juce::Graphics& g, juce::Rectangle<float> area)
{
    // a halo that reads on every body colour, then the ring itself in the accent colour
    g.setColour (withAlpha255 (accentColour, 46.0f));
    g.fillRoundedRectangle (area.expanded (learnMarkMargin - 1.0f), 6.0f);
    g.setColour (withAlpha255 (Palette::black, 150.0f));
    // The dark 3-pixel stroke goes down first, so half a pixel of it shows on either side of the
    // 2-pixel bright stroke. It reaches 4 pixels beyond area, inside learnMarkMargin.
    g.drawRoundedRectangle (area.expanded (2.5f), 5.0f, 3.0f);
    g.setColour (juce::Colour (0xffffd23a));
    g.drawRoundedRectangle (area.expanded (2.5f), 5.0f, 2.0f);
}

juce::Font makeFont (float height)
{
    // Font(name, style, height) picks the face; the fallbacks apply where the first is missing.
    static const juce::String face = [] {
        const auto installed = juce::Font::findAllTypefaceNames();
        // The order is the preference: the first installed name wins.
        for (const char* name : { "Helvetica Neue", "Arial", "Liberation Sans" })
            if (installed.contains (name))
                return juce::String (name);
        return juce::Font::getDefaultSansSerifFontName();
    }();
    return juce::Font (face, "Bold", juce::jlimit (0.1f, 10000.0f, height));
}

BarLookAndFeel58::BarLookAndFeel58()
{
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff17171a));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xffe6e2d6));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff3a2420));
    setColour (juce::PopupMenu::headerTextColourId, juce::Colour (0xffff7a52));
    setColour (juce::TextButton::buttonColourId, juce::Colour (0xff17171a));
    setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff3a2420));
    setColour (juce::TextButton::textColourOffId, juce::Colour (0xffbdb9ae));
    setColour (juce::TextButton::textColourOnId, juce::Colour (0xffffb49a));
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff2a2a2e));
}

juce::Font BarLookAndFeel58::getTextButtonFont (juce::TextButton&, int)
{
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), 12.0f, juce::Font::bold);
}

juce::Font BarLookAndFeel58::getPopupMenuFont() { return juce::Font (13.5f); }

} // namespace kv
