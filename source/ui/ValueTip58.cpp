#include "ValueTip58.h"

#include "LookAndFeel58.h"

namespace kv {

juce::Rectangle<int> valueTipArea (const juce::String& name, const juce::String& value, juce::Rectangle<float> control,
                                   juce::Rectangle<int> bounds)
{
    const auto width = static_cast<float> (bounds.getWidth()), height = static_cast<float> (bounds.getHeight());
    const auto textWidth =
        juce::jmax (makeFont (11.0f).getStringWidthFloat (name), makeFont (13.0f).getStringWidthFloat (value));
    const auto w = juce::jmin (textWidth + 22.0f, width - 8.0f);
    const auto h = juce::jmin (height - 8.0f, 40.0f);
    const auto x = juce::jlimit (4.0f, juce::jmax (4.0f, width - 8.0f - w + 4.0f), control.getCentreX() - w / 2.0f);
    const auto y = juce::jlimit (4.0f, juce::jmax (4.0f, height - 8.0f - 40.0f + 4.0f), control.getY() - 46.0f);
    return juce::Rectangle<float> (x, y, w, h).getSmallestIntegerContainer();
}

juce::Rectangle<int> valueTipPaintArea (juce::Rectangle<int> box)
{
    return box.isEmpty() ? box : box.withHeight (box.getHeight() + 2).expanded (1);
}

void drawTipBox (juce::Graphics& g, juce::Rectangle<float> box)
{
    g.setColour (withAlpha255 (Palette::black, 89.25f));
    g.fillRoundedRectangle (box.translated (0.0f, 2.0f), 5.0f);
    g.setColour (juce::Colour (0xf0161617));
    g.fillRoundedRectangle (box, 5.0f);
    g.setColour (juce::Colour (0xff3a3a3d));
    g.drawRoundedRectangle (box, 5.0f, 1.0f);
}

void drawValueTip (juce::Graphics& g, juce::Rectangle<float> box, const juce::String& name, const juce::String& value)
{
    drawTipBox (g, box);
    g.setFont (makeFont (11.0f));
    g.setColour (labelColour);
    g.drawText (name, juce::Rectangle<float> (box.getX(), box.getY() + 2.0f, box.getWidth(), 20.0f),
                juce::Justification::centred, false);
    g.setFont (makeFont (13.0f));
    g.setColour (Palette::white);
    g.drawText (value, juce::Rectangle<float> (box.getX(), box.getY() + 18.0f, box.getWidth(), box.getHeight() - 18.0f),
                juce::Justification::centred, false);
}

} // namespace kv
