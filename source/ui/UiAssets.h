#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <functional>
#include <vector>

namespace kv {

/** One sprite sheet: square cells of `size` pixels, `cols` to a row. */
struct Sprite
{
    juce::Image image; // null when the resource is missing
    int size = 0;
    int frames = 1;
    int cols = 1;
    float anchorX = 0.0f; // the point of a cell, in sheet pixels, that lands on the target
    float anchorY = 0.0f;

    /** The sheet rectangle of a frame; negative frames count back from the end. */
    juce::Rectangle<int> cellFor (int frame) const;
};

/** A key of the photographed keyboard, hull in panel component pixels. */
struct KeyShape
{
    int note = 0;
    bool black = false;
    juce::Path hull;
};

/** Everything the panel is drawn from: photographs, sprites and the geometry file.

    Loading is lenient: a missing or broken resource leaves a null image, a
    fallback value or an empty list, never an error.
*/
struct UiAssets
{
    enum SpriteIndex
    {
        greenCap,
        orangeCap,
        switchCap,
        knob,
        nub,
        lever,
        buttonDown,
        powerDown,
        ledOn,
        numSprites
    };

    /** Returns the bytes of a named resource ("ui_json", "bg_grey_jpg"...), empty when missing. */
    using ResourceFetcher = std::function<juce::MemoryBlock (const char* name)>;

    /** Loads the resources embedded in the program. */
    UiAssets();

    /** Loads from any source of named resources. */
    explicit UiAssets (const ResourceFetcher& fetch);

    std::array<juce::Image, 3> backgrounds; // body colour 0 grey, 1 blue, 2 red
    juce::Image keysDown;
    juce::Rectangle<int> crop; // where keysDown sits on a body photograph, photograph pixels
    std::array<Sprite, numSprites> sprites;
    std::vector<KeyShape> keys;
    juce::var layout;
    float x0 = -8.0f, y0 = -8.0f;      // panel mm at the photograph's left and top edges
    float cosT = 0.99f, sinT = 0.139f; // the panel's tilt towards the camera
    float pxmm = 5.2f;                 // photograph pixels per mm
    int width = 3047, height = 1684;   // photograph size, pixels

    /** Component pixels per mm: the panel is drawn at half the photograph's size. */
    float k() const noexcept { return pxmm * 0.5f; }

    /** Component x in pixels of panel x in mm. */
    float X (float x) const noexcept { return (x - x0) * k(); }

    /** Component y in pixels of panel y in mm, at height z in mm above the panel surface. */
    float Y (float y, float z = 0.0f) const noexcept { return ((y - y0) * cosT - z * sinT) * k(); }
};

/** The bytes of an embedded panel resource ("ui_json", "bg_grey_jpg"...), empty when there is none. */
juce::MemoryBlock embeddedPanelResource (const char* name);

/** The embedded assets, loaded on first use and kept until the program ends. */
const UiAssets& getUiAssets();

/** Draws one cell of a sprite with its anchor on `position`; scale 1 draws at half the sheet's size. */
void drawSprite (juce::Point<float> position, juce::Graphics& g, const Sprite& sprite, int frame, float scale);

} // namespace kv
