/*
 * Draws the shared pieces of the pages: ground, framed groups, labels, LEDs, buttons and
 * read-outs. They are free functions with no stored state, painting straight into the given
 * Graphics from back to front, so the order of calls inside them decides what covers what. They
 * leave their last colour, gradient or font set in the Graphics, so a caller sets its own before
 * it draws on.
 */
#include "PageDrawing58.h"

#include "UiAssets.h"

namespace kv {

namespace {
// Holds the body within 0 to 2, the range of the three-entry colour tables below and of the photo
// lookup.
int bodyIndex (int body) { return juce::jlimit (0, 2, body); }
} // namespace

void drawPageBackground (juce::Graphics& g, juce::Rectangle<float> bounds, int body)
{
    static const juce::Colour tints[] = { juce::Colour (0xff53524f), juce::Colour (0xff24629b),
                                          juce::Colour (0xffae352f) };
    const auto b = bodyIndex (body);

    // The plain fill comes first so that the ground is still covered when the photo is not valid.
    g.fillAll (pageBackground);
    if (const auto& photo = getUiAssets().backgrounds[(size_t) b]; photo.isValid())
        g.drawImage (photo, bounds, juce::RectanglePlacement::stretchToFit);

    // Keeps 14 pixels free at the sides and 12 above and below. The floor at 0 matters for tiny
    // bounds: a width of 20 would otherwise give -8.
    const juce::Rectangle<float> inset (bounds.getX() + 14.0f, bounds.getY() + 12.0f,
                                        juce::jmax (bounds.getWidth() - 28.0f, 0.0f),
                                        juce::jmax (bounds.getHeight() - 24.0f, 0.0f));
    g.setColour (withAlpha255 (tints[b], 248.625f));
    g.fillRoundedRectangle (inset, 6.0f);
    // Both ends have the same x, so the shade runs straight down. It spans the full bounds, not
    // the inset, so the panel starts 12 pixels into the gradient.
    g.setGradientFill (juce::ColourGradient (withAlpha255 (Palette::white, 12.75f), 0.0f, bounds.getY(),
                                             withAlpha255 (Palette::black, 30.6f), 0.0f, bounds.getBottom(), false));
    g.fillRoundedRectangle (inset, 6.0f);
}

void drawModule (juce::Graphics& g, juce::Rectangle<float> bounds, const juce::String& title, int body)
{
    static const juce::Colour frames[] = { juce::Colour (0xff353432), juce::Colour (0xff173f64),
                                           juce::Colour (0xff70221e) };
    static const juce::Colour lights[] = { juce::Colour (0xff787775), juce::Colour (0xff5384b0),
                                           juce::Colour (0xffbf615c) };
    const auto b = bodyIndex (body);
    const auto x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();

    g.setColour (frames[b]);
    // The dark frame sits 1.2 pixels lower and goes first; the light outline drawn over it leaves
    // a dark edge showing below.
    g.drawRoundedRectangle ({ x, y + 1.2f, w, h }, 2.0f, 2.0f);
    g.setColour (lights[b]);
    g.drawRoundedRectangle (bounds, 2.0f, 1.4f);

    if (title.isEmpty())
        return;
    // The header strip is 30 pixels high, or the whole height of a module lower than that.
    const auto t = juce::jmin (h, 30.0f);
    // Still uses the light colour of the outline; the dark line just below it repeats the two-tone
    // edge of the frame.
    g.drawLine (x, y + t, x + w, y + t, 1.4f);
    g.setColour (frames[b]);
    g.drawLine (x, y + t + 1.4f, x + w, y + t + 1.4f, 1.0f);
    g.setColour (textColour);
    g.setFont (makeFont (17.0f));
    g.drawText (title, juce::Rectangle<float> (x, y, w, t), juce::Justification::centred, false);
}

void drawLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> bounds, float height,
                juce::Justification justification, juce::Colour colour)
{
    g.setFont (makeFont (height));
    g.setColour (colour);
    g.drawFittedText (text, bounds.toNearestInt(), justification, 2, 0.9f);
}

void drawLed (juce::Graphics& g, juce::Point<float> centre, bool on)
{
    const juce::Rectangle<float> body (centre.x - 4.5f, centre.y - 2.3f, 9.0f, 4.6f);
    if (on)
    {
        g.setColour (withAlpha255 (accentColour, 56.1f));
        // The glow is larger than the LED, 21 by 14.6 pixels, and is painted before the body so
        // that the body stays crisp on top. A repaint for this LED must cover the glow too.
        g.fillEllipse (centre.x - 10.5f, centre.y - 7.3f, 21.0f, 14.6f);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffffb090), 0.0f, body.getY(), accentColour, 0.0f,
                                                 body.getBottom(), false));
    }
    else
    {
        g.setColour (juce::Colour (0xff3a1414));
    }
    g.fillRoundedRectangle (body, 1.2f);
    g.setColour (withAlpha255 (Palette::black, 127.5f));
    g.drawRoundedRectangle (body, 1.2f, 0.6f);
}

void drawButton (juce::Graphics& g, juce::Rectangle<float> bounds, bool down, const juce::String& label, bool dark)
{
    const auto base = dark ? juce::Colour (0xff202022) : creamColour;
    const auto x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();

    // A raised button throws its shadow 2.6 pixels down, a pressed one 1 pixel, while the cap
    // itself moves down by 1.2.
    const auto s = down ? 1.0f : 2.6f;
    g.setColour (withAlpha255 (Palette::black, 114.75f));
    g.fillRoundedRectangle ({ x - 0.6f, y + s - 0.6f, w + 1.2f, h + 1.2f }, 2.5f);

    const auto capY = down ? y + 1.2f : y;
    g.setGradientFill (juce::ColourGradient (base.brighter (0.12f), 0.0f, capY, base.darker (down ? 0.25f : 0.12f),
                                             0.0f, capY + h, false));
    g.fillRoundedRectangle ({ x, capY, w, h }, 2.5f);

    g.setColour (withAlpha255 (Palette::white, down ? 12.75f : 89.25f));
    g.drawLine (x + 3.0f, capY + 1.0f, x + w - 3.0f, capY + 1.0f, 1.0f);

    // The label reaches 18 pixels below the bounds and 20 past either side, so the caller has to
    // leave that room. It is placed from y, not capY, and so stays still when the cap sinks.
    if (label.isNotEmpty())
        drawLabel (g, label, { x - 20.0f, y + h + 4.0f, w + 40.0f, 14.0f }, 9.5f, juce::Justification::centred,
                   textColour);
}

void drawValueBox (juce::Graphics& g, juce::Rectangle<float> bounds, const juce::String& text)
{
    g.setColour (withAlpha255 (Palette::black, 127.5f));
    g.fillRoundedRectangle (bounds.getX() - 1.5f, bounds.getY() - 0.5f, bounds.getWidth() + 3.0f,
                            bounds.getHeight() + 3.0f, 3.0f);
    g.setColour (juce::Colour (0xff0b0a0a));
    g.fillRoundedRectangle (bounds, 3.0f);

    g.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), bounds.getHeight() * 0.72f, juce::Font::bold));
    const juce::Rectangle<float> area (bounds.getX() + 6.0f, bounds.getY(), bounds.getWidth() - 12.0f,
                                       bounds.getHeight());
    // Shows at least three unlit digits: "7" gets "888" behind it, and a text of five characters
    // gets five. The monospaced font and the shared right-aligned area put the characters over the
    // eights.
    const auto unlit = juce::String::repeatedString ("8", text.length() < 4 ? 3 : text.length());
    g.setColour (withAlpha255 (accentColour, 25.5f));
    g.drawText (unlit, area, juce::Justification::centredRight, false);
    g.setColour (juce::Colour (0xffff5a3c));
    g.drawText (text, area, juce::Justification::centredRight, false);
}

} // namespace kv
