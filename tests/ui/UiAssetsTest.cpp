// The loader of the panel assets, fed from a small in-memory set of resources.

#include "ui/UiAssets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

namespace {
using kv::UiAssets;

// Feeds kv::UiAssets from a map of named byte blocks and checks what it makes of them: pictures,
// panel geometry, sprite cells, key outlines, and the fallbacks for absent or broken entries. Test
// pictures are encoded as PNG first, so the loader has to decode them. Resources is filled by
// chained calls, and its load() then hands the loader a lookup into the map. Later tests take the
// loaded values through the millimetre projection and through drawSprite, reading single pixels
// back to see which cell landed where.
juce::MemoryBlock png (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

juce::Image filled (int w, int h, juce::Colour c)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    image.clear (image.getBounds(), c);
    return image;
}

// A sheet whose cell i is filled with the colour (i, 255 - i, 7): the colour tells the cell.
juce::Image numberedSheet (int cellSize, int frames, int cols)
{
    // Rounds up so that a partly filled last row still gets its space: 128 frames in 16 columns
    // give (128 + 15) / 16 = 8 rows.
    const int rows = (frames + cols - 1) / cols;
    juce::Image sheet (juce::Image::ARGB, cellSize * cols, cellSize * rows, true);
    // Cells run left to right, then down: with 16 columns, cell 17 sits in row 1, column 1. An
    // index must fit in a uint8, so the colours tell up to 256 cells apart.
    for (int i = 0; i < frames; ++i)
        sheet.clear ({ cellSize * (i % cols), cellSize * (i / cols), cellSize, cellSize },
                     juce::Colour (static_cast<juce::uint8> (i), static_cast<juce::uint8> (255 - i), 7));
    return sheet;
}

struct Resources
{
    std::map<std::string, juce::MemoryBlock> files;

    // Returns the object itself so that calls can be chained; adding a name again replaces its
    // data.
    Resources& add (const std::string& name, juce::MemoryBlock data)
    {
        files[name] = std::move (data);
        return *this;
    }

    Resources& json (const juce::String& text)
    {
        // getNumBytesAsUTF8 does not count the closing zero, so the block holds the text alone.
        return add ("ui_json", juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    }

    UiAssets load() const
    {
        // The lookup refers to this object, which must therefore live while the loader reads. In a
        // chain such as Resources().json (...).load() the temporary lasts until the full
        // expression ends.
        return UiAssets ([this] (const char* name) {
            const auto it = files.find (name);
            // An empty block is how a missing resource is reported to the loader.
            return it == files.end() ? juce::MemoryBlock() : it->second;
        });
    }
};

// Each value differs from the loader's fallback for it, so a test can tell a value that was read
// from a default. 0.8 and 0.6 are a true cosine and sine pair, as 0.64 + 0.36 = 1.
constexpr const char* fullBackground = R"({"width": 2000, "height": 1000, "pxmm": 4.0, "x0": -2.0, "y0": -3.0,
                                           "cosT": 0.8, "sinT": 0.6})";

TEST (UiAssetsLoader, MissingGeometryFileLeavesFallbacksAndCentredSingleCellSprites)
{
    // no ui.json at all, and one that does not parse, read the same
    for (const auto* geometry : { static_cast<const char*> (nullptr), "{\"background\": {\"width\": 12" })
    {
        SCOPED_TRACE (geometry == nullptr ? "missing" : geometry);
        Resources r;
        r.add ("bg_blue_jpg", png (filled (8, 4, juce::Colours::blue)))
            .add ("bg_grey_jpg", juce::MemoryBlock ("not a picture", 13))
            .add ("knob_png", png (filled (30, 10, juce::Colours::white)));
        // Without this call there is no "ui_json" entry at all, which is the missing-file case.
        if (geometry != nullptr)
            r.json (geometry);
        const auto a = r.load();

        EXPECT_EQ (a.width, 3047);
        EXPECT_EQ (a.height, 1684);
        EXPECT_FLOAT_EQ (a.pxmm, 5.2f);
        EXPECT_FLOAT_EQ (a.x0, -8.0f);
        EXPECT_FLOAT_EQ (a.y0, -8.0f);
        EXPECT_FLOAT_EQ (a.cosT, 0.99f);
        EXPECT_FLOAT_EQ (a.sinT, 0.139f);
        EXPECT_TRUE (a.layout.isVoid());
        EXPECT_TRUE (a.keys.empty());
        EXPECT_TRUE (a.crop.isEmpty());

        EXPECT_FALSE (a.backgrounds[0].isValid()); // undecodable
        // The blue picture still loads although the grey one before it cannot be decoded.
        EXPECT_EQ (a.backgrounds[1].getWidth(), 8);
        EXPECT_FALSE (a.backgrounds[2].isValid()); // missing
        EXPECT_FALSE (a.keysDown.isValid());

        // a one-row strip without an entry: square cells as high as the strip, anchored at their centre
        const auto& knob = a.sprites[UiAssets::knob];
        EXPECT_EQ (knob.size, 10);
        // The strip is 30 wide and 10 high, yet room for three square cells is not taken as a
        // frame count.
        EXPECT_EQ (knob.frames, 1);
        EXPECT_EQ (knob.cols, 1);
        EXPECT_FLOAT_EQ (knob.anchorX, 5.0f);
        EXPECT_FLOAT_EQ (knob.anchorY, 5.0f);

        EXPECT_FALSE (a.sprites[UiAssets::lever].image.isValid());
        EXPECT_EQ (a.sprites[UiAssets::lever].size, 0);
    }
}

TEST (UiAssetsLoader, EachMissingBackgroundKeyTakesItsOwnFallback)
{
    struct Case
    {
        const char* missing;
        float expected;
        // A pointer to member lets one loop remove a key by name and then read the field it feeds
        // with a.*(c.field).
        float UiAssets::*field;
    };
    const Case cases[] = {
        { "pxmm", 5.2f, &UiAssets::pxmm },  { "x0", -8.0f, &UiAssets::x0 },      { "y0", -8.0f, &UiAssets::y0 },
        { "cosT", 0.99f, &UiAssets::cosT }, { "sinT", 0.139f, &UiAssets::sinT },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.missing);
        // Parsed afresh for each case because removeProperty changes the object, and a key removed
        // earlier must be back.
        auto background = juce::JSON::parse (fullBackground);
        background.getDynamicObject()->removeProperty (c.missing);
        const auto a = Resources().json ("{\"background\": " + juce::JSON::toString (background) + "}").load();

        EXPECT_FLOAT_EQ (a.*(c.field), c.expected);
        EXPECT_EQ (a.width, 2000);
        EXPECT_EQ (a.height, 1000);
        // the keys that are there are read, not replaced by fallbacks
        for (const auto& other : cases)
            if (other.field != c.field)
            {
                // The expected value comes from the trimmed JSON itself, which is why the removed
                // key is skipped: it has no value left to compare with.
                EXPECT_FLOAT_EQ (a.*(other.field), static_cast<float> (static_cast<double> (background[other.missing])))
                    << other.missing;
            }
    }

    // The other way round: only "pxmm" is given, so both sizes fall back while the given value is
    // kept.
    const auto noSize = Resources().json (R"({"background": {"pxmm": 4.0}})").load();
    EXPECT_EQ (noSize.width, 3047);
    EXPECT_EQ (noSize.height, 1684);
    EXPECT_FLOAT_EQ (noSize.pxmm, 4.0f);
}

TEST (UiAssetsLoader, SpriteEntriesAndTheirFallbacks)
{
    // The three entries leave out different things: "cap" gives both anchors, "knob" lacks
    // "anchorX", and "nub" lacks "size" and "anchorY".
    Resources r;
    r.add ("cap_green_png", png (filled (20, 20, juce::Colours::green)))
        .add ("cap_orange_png", png (filled (20, 20, juce::Colours::orange)))
        .add ("knob_png", png (numberedSheet (4, 128, 16)))
        .add ("nub_png", png (filled (12, 12, juce::Colours::black)))
        .json (R"({"sprites": {
            "cap":  {"size": 20, "anchorX": 10.0, "anchorY": 13.5},
            "knob": {"size": 4, "frames": 128, "cols": 16, "anchorY": 3.5},
            "nub":  {"anchorX": 2.0}
        }})");
    const auto a = r.load();

    // both caps read the shared entry
    for (auto index : { UiAssets::greenCap, UiAssets::orangeCap })
    {
        const auto& cap = a.sprites[index];
        EXPECT_EQ (cap.size, 20);
        EXPECT_FLOAT_EQ (cap.anchorX, 10.0f);
        EXPECT_FLOAT_EQ (cap.anchorY, 13.5f);
    }

    // without "anchorX" the sprite is centred, whatever "anchorY" says
    const auto& knob = a.sprites[UiAssets::knob];
    EXPECT_EQ (knob.frames, 128);
    EXPECT_EQ (knob.cols, 16);
    // Half of the 4-pixel cell on both axes; the 3.5 given for "anchorY" must not show up.
    EXPECT_FLOAT_EQ (knob.anchorX, 2.0f);
    EXPECT_FLOAT_EQ (knob.anchorY, 2.0f);

    // without "size" the cell is as high as the sheet; a given anchorX keeps the missing anchorY at 0
    const auto& nub = a.sprites[UiAssets::nub];
    EXPECT_EQ (nub.size, 12);
    EXPECT_FLOAT_EQ (nub.anchorX, 2.0f);
    EXPECT_FLOAT_EQ (nub.anchorY, 0.0f);
}

TEST (UiAssetsLoader, CropNeedsExactlyFourNumbers)
{
    struct Case
    {
        const char* crop;
        juce::Rectangle<int> expected;
    };
    // The four numbers are two corners, turned into a position and a size: 2829 - 497 = 2332 wide
    // and 1665 - 892 = 773 high. The other cases must leave an empty rectangle.
    const Case cases[] = {
        { "[497, 892, 2829, 1665]", { 497, 892, 2332, 773 } },
        { "[497, 892, 2829]", {} },
        { "[1, 2, 3, 4, 5]", {} },
        { "\"497 892 2829 1665\"", {} },
        { "{}", {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.crop);
        // The case text is pasted in as raw JSON, so the fourth case is a string and the fifth an
        // object, not arrays.
        const auto a = Resources().json (juce::String (R"({"keys": {"crop": )") + c.crop + "}}").load();
        EXPECT_EQ (a.crop, c.expected);
    }
}

TEST (UiAssetsLoader, KeyHullsAreHalvedAndClosed)
{
    const auto a = Resources()
                       .json (R"({"keys": {"keys": [
                           {"note": 61, "black": true, "hull": [[100, 200], [140, 200], [140, 300], [100, 300]]},
                           {"hull": []},
                           {"note": 62}
                       ]}})")
                       .load();
    ASSERT_EQ (a.keys.size(), 3u);

    const auto& k = a.keys[0];
    EXPECT_EQ (k.note, 61);
    EXPECT_TRUE (k.black);
    // The hull spans x 100 to 140 and y 200 to 300; halved, that is x 50 to 70 and y 100 to 150.
    EXPECT_EQ (k.hull.getBounds(), juce::Rectangle<float> (50.0f, 100.0f, 20.0f, 50.0f));
    EXPECT_TRUE (k.hull.contains (60.0f, 125.0f));
    EXPECT_FALSE (k.hull.contains (75.0f, 125.0f));
    juce::Path::Iterator it (k.hull);
    bool closed = false;
    // The bounds do not tell whether the outline is closed, so its elements are searched for a
    // closePath.
    while (it.next())
        closed = closed || it.elementType == juce::Path::Iterator::closePath;
    EXPECT_TRUE (closed);

    // An entry without a usable hull keeps its place in the list, with note 0 and a white key
    // where those are not given.
    EXPECT_EQ (a.keys[1].note, 0);
    EXPECT_FALSE (a.keys[1].black);
    EXPECT_TRUE (a.keys[1].hull.isEmpty());
    EXPECT_EQ (a.keys[2].note, 62);
    EXPECT_TRUE (a.keys[2].hull.isEmpty());
}

TEST (UiAssetsProjection, MillimetresToComponentPixels)
{
    const auto a = Resources().json (juce::String (R"({"background": )") + fullBackground + "}").load();
    // Half of "pxmm", because the background is drawn at half its pixel size: 4.0 / 2 = 2
    // component pixels per millimetre.
    EXPECT_FLOAT_EQ (a.k(), 2.0f);
    EXPECT_FLOAT_EQ (a.X (-2.0f), 0.0f);
    // (10 + 2) * 2 = 24: the distance from x0 times k, with no cosine because the tilt does not
    // shorten the width.
    EXPECT_FLOAT_EQ (a.X (10.0f), 24.0f);
    EXPECT_FLOAT_EQ (a.Y (-3.0f), 0.0f);
    // (7 + 3) * 2 * 0.8 = 16; in the next check the height takes off 5 * 2 * 0.6 = 6.
    EXPECT_FLOAT_EQ (a.Y (7.0f), 16.0f);              // 10 mm down a panel tilted to cos 0.8
    EXPECT_FLOAT_EQ (a.Y (7.0f, 5.0f), 16.0f - 6.0f); // 5 mm above the surface rises by z sin T
}

//==============================================================================
// drawSprite: which cell lands where.

juce::Colour drawnCell (const kv::Sprite& sprite, int frame)
{
    juce::Image target (juce::Image::ARGB, 4, 4, true);
    juce::Graphics g (target);
    g.setOpacity (0.25f); // a caller's opacity must not fade the sprite
    // Scale 2 draws the sheet at its own size. With the anchor at the cell's centre, a 4-pixel
    // cell covers the 4 x 4 target exactly, so the pixel read belongs to the chosen cell.
    kv::drawSprite ({ 2.0f, 2.0f }, g, sprite, frame, 2.0f);
    return target.getPixelAt (2, 2);
}

TEST (DrawSprite, FramesWrapAroundTheKnobSheet)
{
    const auto a = Resources()
                       .add ("knob_png", png (numberedSheet (4, 128, 16)))
                       .json (R"({"sprites": {"knob": {"size": 4, "frames": 128, "cols": 16}}})")
                       .load();
    const auto& knob = a.sprites[UiAssets::knob];

    struct Case
    {
        int frame, cell;
    };
    // Negative frames wrap upwards, where the C++ remainder alone would stay negative: -129 % 128
    // is -1, but the cell is -129 + 256 = 127. Above the range, 300 - 256 = 44.
    const Case cases[] = { { 0, 0 },    { 1, 1 },    { 15, 15 },    { 16, 16 },   { 127, 127 }, { 128, 0 },
                           { -1, 127 }, { -128, 0 }, { -129, 127 }, { 255, 127 }, { 300, 44 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.frame);
        const auto colour = drawnCell (knob, c.frame);
        EXPECT_EQ (colour.getRed(), c.cell);
        EXPECT_EQ (colour.getGreen(), 255 - c.cell);
        EXPECT_EQ (colour.getAlpha(), 255);
    }
    // 127 = 7 * 16 + 15, so the cell starts at x = 15 * 4 = 60 and y = 7 * 4 = 28.
    EXPECT_EQ (knob.cellFor (-1), juce::Rectangle<int> (60, 28, 4, 4)); // row 7, column 15
}

TEST (DrawSprite, AnchorLandsOnThePositionAtHalfScale)
{
    // a 20 px cell, clear but for a 2 x 2 block at (14, 6); the anchor is that block
    juce::Image sheet (juce::Image::ARGB, 20, 20, true);
    sheet.clear ({ 14, 6, 2, 2 }, juce::Colours::red);
    const auto a = Resources()
                       .add ("led_on_png", png (sheet))
                       .json (R"({"sprites": {"led": {"size": 20, "anchorX": 14.0, "anchorY": 6.0}}})")
                       .load();

    juce::Image target (juce::Image::ARGB, 40, 40, true);
    {
        // The inner scope ends the Graphics before any pixel is read.
        juce::Graphics g (target);
        kv::drawSprite ({ 30.0f, 10.0f }, g, a.sprites[UiAssets::ledOn], 0, 1.0f);
    }
    // scale 1 draws the sheet at half size: the 2 x 2 block becomes the pixel right of and below the anchor
    EXPECT_GT (target.getPixelAt (30, 10).getAlpha(), 200);
    // Probed two pixels away from the block, not one, to leave room for smoothing at its edge.
    EXPECT_EQ (target.getPixelAt (28, 10).getAlpha(), 0);
    EXPECT_EQ (target.getPixelAt (30, 12).getAlpha(), 0);
    // The cell's corner lands at 30 - 14 / 2 = 23 and 10 - 6 / 2 = 7.
    EXPECT_EQ (target.getPixelAt (23, 7).getAlpha(), 0); // the sheet's own top-left corner, clear

    // a sprite without an image draws nothing
    juce::Graphics g (target);
    // Wipes the block drawn above, so that any alpha found below could only come from the knob
    // call.
    target.clear (target.getBounds());
    kv::drawSprite ({ 20.0f, 20.0f }, g, a.sprites[UiAssets::knob], 0, 1.0f);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ (target.getPixelAt (x, y).getAlpha(), 0);
}

} // namespace

TEST (UiAssetsLoader, BrokenTextAndOutlandishNumbersLeaveUsableValues)
{
    // Bytes that are not UTF-8 read as a file that does not parse, promptly.
    const char notText[] = "{\"background\": {\"width\": 12, \"x0\": \"\xc3\x28\xff\xfe\"}, \"keys\": {\"crop\": [1";
    // 0xC3 opens a two-byte sequence that 0x28 cannot continue, and 0xFF and 0xFE never occur in
    // UTF-8. The text also breaks off inside the crop array. sizeof counts the closing zero, hence
    // the - 1.
    const auto broken = Resources().add ("ui_json", juce::MemoryBlock (notText, sizeof (notText) - 1)).load();
    // A width of 12 stands before the bad bytes, so the fallback shows that nothing is taken from
    // a file that fails further on.
    EXPECT_EQ (broken.width, 3047);
    EXPECT_FLOAT_EQ (broken.x0, -8.0f);

    // Numbers no panel has: each value falls back or stays in a range that can be drawn.
    const auto a = Resources()
                       .json (R"({"background": {"width": 1e300, "height": -1e300, "pxmm": 1e999, "x0": -1e999,
                                                  "cosT": 1e40, "sinT": 3},
                                  "sprites": {"knob": {"size": 1e300, "frames": -1e300, "cols": 1e12, "anchorX": 1e999},
                                              "lever": {"size": -40, "frames": 4e9, "cols": 3}},
                                  "keys": {"crop": [-2e9, -2e9, 2e9, 2e9],
                                           "keys": [{"note": 1e300, "hull": [[1e300, 1e999], [0, 0], [5, 5]]}]}})")
                       .load();

    // 1e999 is beyond the range of a double and 1e40 beyond that of a float, so a plain conversion
    // could give infinity. X and Y are included because large finite factors can still overflow
    // when multiplied.
    for (const auto v : { a.pxmm, a.x0, a.y0, a.cosT, a.sinT, a.X (100.0f), a.Y (100.0f, 5.0f) })
        EXPECT_TRUE (std::isfinite (v));
    EXPECT_GT (a.pxmm, 0.0f);
    EXPECT_GT (a.width, 0);
    EXPECT_GT (a.height, 0);
    EXPECT_TRUE (a.crop.isFinite());
    // Each corner fits in an int but the width does not: 2e9 + 2e9 = 4e9 exceeds 2147483647, and a
    // wrapped result would be negative.
    EXPECT_GE (a.crop.getWidth(), 0);

    for (const auto& s : a.sprites)
    {
        EXPECT_TRUE (std::isfinite (s.anchorX) && std::isfinite (s.anchorY));
        EXPECT_GE (s.size, 0);
        // Frames wrap by this count and are split into rows by cols, so neither may be zero.
        EXPECT_GE (s.frames, 1);
        EXPECT_GE (s.cols, 1);
        for (const auto frame : { 0, 5, -1, s.frames - 1 })
        {
            // A cell's position grows with size and index, so a large sheet could overflow into
            // negative coordinates; the last frame reaches furthest down.
            const auto cell = s.cellFor (frame);
            EXPECT_GE (cell.getX(), 0);
            EXPECT_GE (cell.getY(), 0);
        }
    }

    ASSERT_EQ (a.keys.size(), 1u);
    EXPECT_TRUE (juce::isPositiveAndBelow (a.keys[0].note, 128) || a.keys[0].note == 0);
    // One point is far outside the range of a float and two are ordinary; a single infinite corner
    // would spoil the bounds of the whole key.
    EXPECT_TRUE (a.keys[0].hull.getBounds().isFinite());
}
