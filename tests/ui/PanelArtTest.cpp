// The embedded artwork against the geometry file: sizes and cell grids, the
// keys and slider slots where the file says they are, knob and lever frames.

#include "ui/UiAssets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
using kv::UiAssets;

float luminance (juce::Colour c) { return 0.2126f * c.getRed() + 0.7152f * c.getGreen() + 0.0722f * c.getBlue(); }

// Mean luminance of a rectangle of an image.
float meanLuminance (const juce::Image& image, juce::Rectangle<int> area)
{
    area = area.getIntersection (image.getBounds());
    if (area.isEmpty())
        return -1.0f;
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    double sum = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            sum += luminance (data.getPixelColour (x, y));
    return static_cast<float> (sum / area.getWidth() / area.getHeight());
}

float number (const juce::var& v) { return static_cast<float> (static_cast<double> (v)); }

// Where a panel point lands on a photograph, in photograph pixels (twice the component's).
juce::Point<int> photoPoint (const UiAssets& a, float x, float y, float z = 0.0f)
{
    return { juce::roundToInt (a.X (x) * 2.0f), juce::roundToInt (a.Y (y, z) * 2.0f) };
}

struct CellStats
{
    int opaque = 0;
    int borderAlphaMax = 0;
    double sumX = 0, sumY = 0;
};

CellStats cellStats (const kv::Sprite& s, int frame, int alphaThreshold)
{
    const auto cell = s.cellFor (frame);
    const juce::Image::BitmapData data (s.image, juce::Image::BitmapData::readOnly);
    CellStats st;
    for (int y = 0; y < cell.getHeight(); ++y)
        for (int x = 0; x < cell.getWidth(); ++x)
        {
            const auto alpha = data.getPixelColour (cell.getX() + x, cell.getY() + y).getAlpha();
            if (x == 0 || y == 0 || x == cell.getWidth() - 1 || y == cell.getHeight() - 1)
                st.borderAlphaMax = juce::jmax (st.borderAlphaMax, static_cast<int> (alpha));
            if (alpha >= alphaThreshold)
            {
                ++st.opaque;
                st.sumX += x;
                st.sumY += y;
            }
        }
    return st;
}

TEST (PanelArt, PhotographsHaveTheGeometryFilesSize)
{
    const auto& a = kv::getUiAssets();
    EXPECT_EQ (a.width, 3047);
    EXPECT_EQ (a.height, 1684);
    for (const auto& bg : a.backgrounds)
    {
        ASSERT_TRUE (bg.isValid());
        EXPECT_EQ (bg.getWidth(), a.width);
        EXPECT_EQ (bg.getHeight(), a.height);
    }
    EXPECT_EQ (a.crop, juce::Rectangle<int> (497, 892, 2332, 773));
    ASSERT_TRUE (a.keysDown.isValid());
    EXPECT_EQ (a.keysDown.getBounds(), a.crop.withZeroOrigin());
}

TEST (PanelArt, SpriteSheetsHaveTheirCellGrids)
{
    struct Case
    {
        UiAssets::SpriteIndex index;
        int width, height, size, frames, cols;
    };
    const Case cases[] = {
        { UiAssets::greenCap, 135, 135, 135, 1, 1 },  { UiAssets::orangeCap, 135, 135, 135, 1, 1 },
        { UiAssets::switchCap, 114, 114, 114, 1, 1 }, { UiAssets::knob, 2656, 1328, 166, 128, 16 },
        { UiAssets::nub, 52, 52, 52, 1, 1 },          { UiAssets::lever, 1603, 687, 229, 21, 7 },
        { UiAssets::buttonDown, 94, 94, 94, 1, 1 },   { UiAssets::powerDown, 114, 114, 114, 1, 1 },
        { UiAssets::ledOn, 42, 42, 42, 1, 1 },
    };
    const auto& a = kv::getUiAssets();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        const auto& s = a.sprites[static_cast<size_t> (c.index)];
        ASSERT_TRUE (s.image.isValid());
        EXPECT_TRUE (s.image.hasAlphaChannel());
        EXPECT_EQ (s.image.getWidth(), c.width);
        EXPECT_EQ (s.image.getHeight(), c.height);
        EXPECT_EQ (s.size, c.size);
        EXPECT_EQ (s.frames, c.frames);
        EXPECT_EQ (s.cols, c.cols);
        EXPECT_EQ (s.cols * s.size, s.image.getWidth());
        EXPECT_EQ ((s.frames + s.cols - 1) / s.cols * s.size, s.image.getHeight());
    }
}

TEST (PanelArt, EverySpriteCellHasClearMarginsAndOpaqueContent)
{
    const auto& a = kv::getUiAssets();
    for (size_t i = 0; i < a.sprites.size(); ++i)
    {
        const auto& s = a.sprites[i];
        for (int f = 0; f < s.frames; ++f)
        {
            SCOPED_TRACE ("sprite " + std::to_string (i) + " frame " + std::to_string (f));
            const auto st = cellStats (s, f, 250);
            EXPECT_EQ (st.borderAlphaMax, 0);
            EXPECT_GT (st.opaque, s.size * s.size / 50);
            // the part stands on its anchor: the opaque content is centred near it horizontally
            if (i != UiAssets::lever)
            {
                EXPECT_NEAR (st.sumX / st.opaque, s.anchorX, s.size * 0.12);
            }
        }
    }
}

TEST (PanelArt, LayoutHoldsEveryControl)
{
    const auto& layout = kv::getUiAssets().layout;
    const auto ids = [&] (const char* group) {
        juce::StringArray out;
        if (const auto* list = layout[group].getArray())
            for (const auto& c : *list)
                out.add (c["id"].toString());
        return out.joinIntoString (" ");
    };
    EXPECT_EQ (ids ("sliders"), "lfo_rate vco_mod pw mix_pulse mix_saw mix_sub mix_noise vcf_freq vcf_res vcf_env "
                                "vcf_mod vcf_kybd env_a env_d env_s env_r bend_vco bend_vcf bend_lfo");
    EXPECT_EQ (ids ("switches"), "pwm_src sub_wave vca_mode env_trig");
    EXPECT_EQ (ids ("mini"), "porta_mode transpose");
    EXPECT_EQ (ids ("knobs"), "tune lfo_wave vco_range volume portamento");
    EXPECT_EQ (ids ("buttons"), "seq_load seq_play arp_down arp_ud arp_up hold key_transpose");
    EXPECT_TRUE (layout["power"].isObject());
    EXPECT_EQ (layout["rateLed"].size(), 2);
    EXPECT_TRUE (layout["bender"].isObject());
    EXPECT_EQ (kv::getUiAssets().keys.size(), 32u);
}

// Every key hull of the geometry file lies on a key of each photograph:
// bright inside white keys, dark inside black keys.
TEST (PanelArt, KeyHullsLieOnThePhotographedKeys)
{
    const auto& a = kv::getUiAssets();
    struct Photo
    {
        const char* name;
        const juce::Image* image;
        juce::Point<int> origin;
    };
    const Photo photos[] = { { "grey", &a.backgrounds[0], {} },
                             { "blue", &a.backgrounds[1], {} },
                             { "red", &a.backgrounds[2], {} },
                             { "keys down", &a.keysDown, a.crop.getPosition() } };
    for (const auto& photo : photos)
    {
        for (const auto& key : a.keys)
        {
            SCOPED_TRACE (juce::String (photo.name) + " note " + juce::String (key.note));
            const auto hull = (key.hull.getBounds() * 2.0f).toNearestInt() - photo.origin;
            if (key.black)
            {
                const auto inside = hull.reduced (hull.getWidth() / 4, hull.getHeight() / 10);
                EXPECT_LT (meanLuminance (*photo.image, inside), 45.0f);
            }
            else
            {
                // the front quarter of a white key, clear of the black keys between them
                const auto front = hull.withTrimmedTop (hull.getHeight() * 3 / 4)
                                       .withTrimmedBottom (hull.getHeight() / 20)
                                       .reduced (hull.getWidth() / 5, 0);
                EXPECT_GT (meanLuminance (*photo.image, front), 150.0f);
            }
        }
    }
}

TEST (PanelArt, KeysDownPhotographShowsTheKeysPressed)
{
    // a held key tips down at the front, away from the light: every white key is
    // darker inside its hull than on the body photograph, and no key is lighter
    const auto& a = kv::getUiAssets();
    for (const auto& key : a.keys)
    {
        SCOPED_TRACE (key.note);
        const auto hull = (key.hull.getBounds() * 2.0f).toNearestInt().reduced (4);
        const auto up = meanLuminance (a.backgrounds[0], hull);
        const auto down = meanLuminance (a.keysDown, hull - a.crop.getPosition());
        if (key.black)
        {
            EXPECT_LT (down, up + 0.5f);
        }
        else
        {
            EXPECT_LT (down, up - 1.5f);
        }
    }
}

// A held key must read as held against every body colour: the white key tops
// (where no black key stands over them) clearly darker than the same pixels of
// the body photograph, by 5 % on every key and 9 % over the keyboard, and every
// black key's pixels changed by more than 3 grey levels on average. A keys-down
// photograph only 2 % darker, with black keys within a level, is not enough.
TEST (PanelArt, KeysDownPhotographDiffersClearlyFromTheBodies)
{
    const auto& a = kv::getUiAssets();
    ASSERT_EQ (a.keys.size(), 32u);
    std::vector<juce::Rectangle<int>> blackKeys;
    for (const auto& key : a.keys)
        if (key.black)
            blackKeys.push_back ((key.hull.getBounds() * 2.0f).toNearestInt().expanded (3));

    const juce::Image::BitmapData down (a.keysDown, juce::Image::BitmapData::readOnly);
    const auto origin = a.crop.getPosition();
    const char* const names[] = { "grey", "blue", "red" };
    for (size_t body = 0; body < a.backgrounds.size(); ++body)
    {
        const juce::Image::BitmapData up (a.backgrounds[body], juce::Image::BitmapData::readOnly);
        double whiteUp = 0, whiteDown = 0;
        for (const auto& key : a.keys)
        {
            SCOPED_TRACE (juce::String (names[body]) + " note " + juce::String (key.note));
            const auto hull = (key.hull.getBounds() * 2.0f).toNearestInt().reduced (4);
            double sumUp = 0, sumDown = 0, sumAbs = 0;
            int n = 0;
            for (int y = hull.getY(); y < hull.getBottom(); ++y)
                for (int x = hull.getX(); x < hull.getRight(); ++x)
                {
                    const juce::Point<int> p (x, y);
                    if (! key.black
                        && std::any_of (blackKeys.begin(), blackKeys.end(), [p] (auto r) { return r.contains (p); }))
                        continue;
                    const auto u = luminance (up.getPixelColour (x, y));
                    const auto d = luminance (down.getPixelColour (x - origin.x, y - origin.y));
                    sumUp += u;
                    sumDown += d;
                    sumAbs += std::abs (u - d);
                    ++n;
                }
            ASSERT_GT (n, 1000);
            if (key.black)
            {
                EXPECT_GT (sumAbs / n, 3.0);
            }
            else
            {
                EXPECT_LT (sumDown / n, sumUp / n * 0.95);
                whiteUp += sumUp / n;
                whiteDown += sumDown / n;
            }
        }
        EXPECT_LT (whiteDown, whiteUp * 0.91) << names[body];
    }
}

// Under the cap's whole travel, from "y0" to "y10", the photograph shows the dark slot.
TEST (PanelArt, SliderSlotsRunUnderTheCapTravel)
{
    const auto& a = kv::getUiAssets();
    const auto* sliders = a.layout["sliders"].getArray();
    ASSERT_NE (sliders, nullptr);
    for (size_t body = 0; body < a.backgrounds.size(); ++body)
        for (const auto& s : *sliders)
        {
            const auto x = static_cast<float> (static_cast<double> (s["x"]));
            const auto y0 = static_cast<float> (static_cast<double> (s["y0"]));
            const auto y10 = static_cast<float> (static_cast<double> (s["y10"]));
            for (int step = 0; step <= 10; ++step)
            {
                SCOPED_TRACE (s["id"].toString() + " body " + juce::String (body) + " step " + juce::String (step));
                const auto p = photoPoint (a, x, y0 + (y10 - y0) * static_cast<float> (step) / 10.0f);
                EXPECT_LT (meanLuminance (a.backgrounds[body], { p.x - 1, p.y - 1, 3, 3 }), 40.0f);
            }
            // and the panel beside the slot is not
            const auto beside = photoPoint (a, x + 3.5f, (y0 + y10) * 0.5f + 1.5f);
            EXPECT_GT (meanLuminance (a.backgrounds[body], { beside.x - 1, beside.y - 1, 3, 3 }), 45.0f);
        }
}

// The fixed parts that sprites are drawn over sit where the layout puts them:
// dark slots under every switch and mini-switch position, red LED lenses,
// light button caps, the bender's well.
TEST (PanelArt, FixedPartsSitWhereTheLayoutPutsThem)
{
    const auto& a = kv::getUiAssets();
    const auto& layout = a.layout;
    const auto at = [&] (const juce::Image& photo, juce::Point<int> p) {
        return meanLuminance (photo, { p.x - 1, p.y - 1, 3, 3 });
    };
    const auto redness = [&] (const juce::Image& photo, juce::Point<int> p) {
        const auto c = photo.getPixelAt (p.x, p.y);
        return static_cast<int> (c.getRed()) - static_cast<int> (c.getGreen());
    };
    const auto list = [&] (const char* group) {
        const auto* l = layout[group].getArray();
        return l != nullptr ? *l : juce::Array<juce::var>();
    };
    ASSERT_EQ (list ("switches").size(), 4);
    ASSERT_EQ (list ("mini").size(), 2);

    for (size_t body = 0; body < a.backgrounds.size(); ++body)
    {
        SCOPED_TRACE ("body " + std::to_string (body));
        const auto& photo = a.backgrounds[body];
        for (const auto& sw : list ("switches"))
            for (const auto& y : *sw["ys"].getArray())
                EXPECT_LT (at (photo, photoPoint (a, number (sw["x"]), number (y))), 40.0f) << sw["id"].toString();
        for (const auto& m : list ("mini"))
            for (const auto& x : *m["xs"].getArray())
                EXPECT_LT (at (photo, photoPoint (a, number (x), number (m["y"]), 0.9f)), 55.0f) << m["id"].toString();

        std::vector<juce::var> leds { layout["power"]["led"], layout["rateLed"] };
        for (const auto& b : list ("buttons"))
        {
            leds.push_back (b["led"]);
            EXPECT_GT (at (photo, photoPoint (a, number (b["x"]), number (b["y"]))), 150.0f) << b["id"].toString();
        }
        for (const auto& led : leds)
        {
            // a red lens in a black ring (the red body is red everywhere, so the ring tells there)
            const auto x = number (led[0]), y = number (led[1]);
            EXPECT_GT (redness (photo, photoPoint (a, x, y, 0.6f)), 30) << juce::JSON::toString (led, true);
            EXPECT_LT (at (photo, photoPoint (a, x + 2.0f, y, 0.25f)), 65.0f) << juce::JSON::toString (led, true);
        }

        const auto& bender = layout["bender"];
        EXPECT_LT (at (photo, photoPoint (a, number (bender["cx"]), number (bender["cy"]))), 70.0f);
    }
}

// The knob's pointer line turns clockwise by 360/128 degrees a frame from
// straight up. The knob is round but for its pointer, so the pixel-wise median
// of all frames is the knob without it; where a frame is brighter than that,
// on the skirt ring, is the white line of the pointer.
TEST (PanelArt, KnobFramesTurnClockwiseFromStraightUp)
{
    const auto& knob = kv::getUiAssets().sprites[UiAssets::knob];
    ASSERT_EQ (knob.frames, 128);
    const int n = knob.size;
    const juce::Image::BitmapData data (knob.image, juce::Image::BitmapData::readOnly);
    std::vector<std::vector<float>> lum (static_cast<size_t> (knob.frames),
                                         std::vector<float> (static_cast<size_t> (n * n)));
    for (int f = 0; f < knob.frames; ++f)
    {
        const auto cell = knob.cellFor (f);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                lum[static_cast<size_t> (f)][static_cast<size_t> (y * n + x)] =
                    luminance (data.getPixelColour (cell.getX() + x, cell.getY() + y));
    }
    std::vector<float> median (static_cast<size_t> (n * n));
    for (size_t i = 0; i < median.size(); ++i)
    {
        std::vector<float> v;
        for (const auto& frame : lum)
            v.push_back (frame[i]);
        std::nth_element (v.begin(), v.begin() + 64, v.end());
        median[i] = v[64];
    }

    const float cx = knob.anchorX;
    const float cy = knob.anchorY - 1.5f; // the skirt sits a little above the panel
    const float rMin = 7.8f * 5.2f, rMax = 9.8f * 5.2f;
    auto pointerAngle = [&] (int frame) {
        double sx = 0, sy = 0;
        int count = 0;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
            {
                const auto dx = static_cast<float> (x) - cx, dy = static_cast<float> (y) - cy;
                const auto r = std::hypot (dx, dy);
                const auto i = static_cast<size_t> (y * n + x);
                if (r > rMin && r < rMax && lum[static_cast<size_t> (frame)][i] - median[i] > 25.0f)
                {
                    sx += dx;
                    sy += dy;
                    ++count;
                }
            }
        EXPECT_GT (count, 20) << "frame " << frame;
        return std::atan2 (sx, -sy) * 180.0 / juce::MathConstants<double>::pi; // 0 up, clockwise positive
    };

    for (int frame = 0; frame < 128; frame += 8)
    {
        SCOPED_TRACE (frame);
        const auto expected = frame * 360.0 / 128.0;
        const auto diff = std::fmod (pointerAngle (frame) - expected + 540.0, 360.0) - 180.0;
        EXPECT_NEAR (diff, 0.0, 4.0);
    }

    for (int frame = 0; frame < 128; ++frame)
    {
        const auto c0 = knob.image.getClippedImage (knob.cellFor (frame));
        const auto c1 = knob.image.getClippedImage (knob.cellFor (frame + 1));
        const juce::Image::BitmapData d0 (c0, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData d1 (c1, juce::Image::BitmapData::readOnly);
        int differing = 0;
        for (int y = 0; y < knob.size; ++y)
            for (int x = 0; x < knob.size; ++x)
                differing += d0.getPixelColour (x, y) != d1.getPixelColour (x, y) ? 1 : 0;
        EXPECT_GT (differing, 20) << "frames " << frame << " and " << frame + 1 << " look the same";
    }
}

// The lever's grip leans left in frame 0, stands upright in frame 10 and leans
// right in frame 20, moving the same way in every frame between.
TEST (PanelArt, LeverFrameTenIsUpright)
{
    const auto& lever = kv::getUiAssets().sprites[UiAssets::lever];
    ASSERT_EQ (lever.frames, 21);
    std::vector<double> centre;
    for (int f = 0; f < lever.frames; ++f)
    {
        const auto st = cellStats (lever, f, 250);
        ASSERT_GT (st.opaque, 0);
        centre.push_back (st.sumX / st.opaque - lever.anchorX);
    }
    EXPECT_NEAR (centre[10], 0.0, 1.5);
    EXPECT_LT (centre[0], -15.0);
    EXPECT_GT (centre[20], 15.0);
    EXPECT_NEAR (centre[0], -centre[20], 3.0);
    for (size_t f = 1; f < centre.size(); ++f)
        EXPECT_GT (centre[f], centre[f - 1]) << "frame " << f;
}

} // namespace
