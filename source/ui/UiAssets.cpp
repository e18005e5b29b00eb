#include "ui/UiAssets.h"

#include "RQ58PanelResources.h"
#include "patch/Utf8Text.h"

#include <cmath>

namespace kv {

namespace {
juce::Image decodeImage (const UiAssets::ResourceFetcher& fetch, const char* name)
{
    const auto data = fetch (name);
    if (data.isEmpty())
        return {};
    return juce::ImageFileFormat::loadFrom (data.getData(), data.getSize());
}

// Values outside these limits are not a panel's: they read as missing.
constexpr double coordinateLimit = 1.0e5; // mm or pixels
constexpr int countLimit = 4096;          // sprite cells, sizes and columns

/** A number of the geometry file, or fallback when it is missing, not finite or outside lo..hi. */
double numberIn (const juce::var& v, double lo, double hi, double fallback)
{
    if (! (v.isInt() || v.isInt64() || v.isDouble() || v.isBool()))
        return fallback;
    const auto d = static_cast<double> (v);
    return std::isfinite (d) && d >= lo && d <= hi ? d : fallback;
}

float number (const juce::var& object, const char* key, float fallback, double lo = -coordinateLimit,
              double hi = coordinateLimit)
{
    const auto& v = object[key];
    return v.isVoid() ? fallback : static_cast<float> (numberIn (v, lo, hi, fallback));
}

int integer (const juce::var& object, const char* key, int fallback, int lo = -countLimit, int hi = countLimit)
{
    const auto& v = object[key];
    return v.isVoid() ? fallback : static_cast<int> (numberIn (v, lo, hi, fallback));
}

struct SpriteSource
{
    const char* sheet;
    const char* entry;
};

// In the order of UiAssets::SpriteIndex; the two slider caps share one entry.
constexpr std::array<SpriteSource, UiAssets::numSprites> spriteSources { {
    { "cap_green_png", "cap" },
    { "cap_orange_png", "cap" },
    { "swcap_yellow_png", "swcap" },
    { "knob_png", "knob" },
    { "nub_png", "nub" },
    { "lever_png", "lever" },
    { "button_down_png", "button" },
    { "power_down_png", "power" },
    { "led_on_png", "led" },
} };

Sprite readSprite (juce::Image image, const juce::var& entry)
{
    Sprite s;
    s.image = std::move (image);
    s.size = integer (entry, "size", 0, 0, countLimit);
    s.frames = integer (entry, "frames", 1, 1, countLimit);
    s.cols = integer (entry, "cols", 1, 1, countLimit);
    s.anchorX = number (entry, "anchorX", 0.0f);
    s.anchorY = number (entry, "anchorY", 0.0f);
    if (s.size == 0)
        s.size = s.image.getHeight();
    if (std::fpclassify (s.anchorX) == FP_ZERO)
        s.anchorX = s.anchorY = static_cast<float> (s.size) * 0.5f;
    return s;
}

juce::Path readHull (const juce::var& hullPoints)
{
    juce::Path hull;
    int points = 0;
    if (const auto* array = hullPoints.getArray())
    {
        for (const auto& p : *array)
        {
            if (p.size() < 2)
                continue;
            const juce::Point<float> q {
                static_cast<float> (numberIn (p[0], -coordinateLimit, coordinateLimit, 0.0)) * 0.5f,
                static_cast<float> (numberIn (p[1], -coordinateLimit, coordinateLimit, 0.0)) * 0.5f
            };
            // Path::isEmpty() stays true after a lone startNewSubPath, so count the points instead
            if (points++ == 0)
                hull.startNewSubPath (q);
            else
                hull.lineTo (q);
        }
        if (points > 0)
            hull.closeSubPath();
    }
    return hull;
}

} // namespace

juce::MemoryBlock embeddedPanelResource (const char* name)
{
    int size = 0;
    if (const auto* data = RQ58PanelResources::getNamedResource (name, size))
        return { data, static_cast<size_t> (size) };
    return {};
}

juce::Rectangle<int> Sprite::cellFor (int frame) const
{
    const auto f = (frames + frame % frames) % frames;
    return { size * (f % cols), size * (f / cols), size, size };
}

UiAssets::UiAssets()
    : UiAssets (embeddedPanelResource)
{}

UiAssets::UiAssets (const ResourceFetcher& fetch)
{
    backgrounds[0] = decodeImage (fetch, "bg_grey_jpg");
    backgrounds[1] = decodeImage (fetch, "bg_blue_jpg");
    backgrounds[2] = decodeImage (fetch, "bg_red_jpg");
    keysDown = decodeImage (fetch, "keysdown_jpg");

    const auto json = fetch ("ui_json");
    const auto root = parseJsonBytes (json.getData(), json.getSize());

    const auto& bg = root["background"];
    width = integer (bg, "width", 3047, 1, (int) coordinateLimit);
    height = integer (bg, "height", 1684, 1, (int) coordinateLimit);
    pxmm = number (bg, "pxmm", 5.2f, 0.01, 1000.0);
    x0 = number (bg, "x0", -8.0f);
    y0 = number (bg, "y0", -8.0f);
    cosT = number (bg, "cosT", 0.99f, -1.0, 1.0);
    sinT = number (bg, "sinT", 0.139f, -1.0, 1.0);

    layout = root["layout"];

    for (size_t i = 0; i < sprites.size(); ++i)
    {
        auto image = decodeImage (fetch, spriteSources[i].sheet);
        sprites[i] = readSprite (std::move (image), root["sprites"][spriteSources[i].entry]);
    }

    const auto& keyData = root["keys"];
    if (const auto* c = keyData["crop"].getArray(); c != nullptr && c->size() == 4)
    {
        const auto corner = [c] (int i) {
            return static_cast<int> (numberIn ((*c)[i], -coordinateLimit, coordinateLimit, 0.0));
        };
        const int cx0 = corner (0), cy0 = corner (1), cx1 = corner (2), cy1 = corner (3);
        crop = { cx0, cy0, cx1 - cx0, cy1 - cy0 };
    }

    if (const auto* list = keyData["keys"].getArray())
    {
        for (const auto& k : *list)
        {
            KeyShape key;
            key.note = integer (k, "note", 0, 0, 127);
            key.black = static_cast<bool> (k.getProperty ("black", false));
            key.hull = readHull (k["hull"]);
            keys.push_back (std::move (key));
        }
    }
}

const UiAssets& getUiAssets()
{
    static const UiAssets assets;
    return assets;
}

void drawSprite (juce::Point<float> position, juce::Graphics& g, const Sprite& sprite, int frame, float scale)
{
    if (! sprite.image.isValid())
        return;

    const auto cell = sprite.image.getClippedImage (sprite.cellFor (frame));
    const auto s = scale * 0.5f;
    g.setOpacity (1.0f);
    g.drawImageTransformed (cell, juce::AffineTransform::scale (s).translated (position.x - s * sprite.anchorX,
                                                                               position.y - s * sprite.anchorY));
}

} // namespace kv
