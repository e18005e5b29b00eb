/*
 * Turns the layout data into a list of panel controls and answers where they are, what they cover
 * and which sprite frame they show. Layout coordinates are panel millimetres, which the assets' X
 * and Y convert to component pixels. Building reads the groups first and then works out the hit
 * rectangle and the drawing bounds, in that order, since the bounds start from the hit rectangle.
 * The drawing and mouse code share the position functions, so a change to one of them has to keep
 * the bounds large enough for what is drawn.
 */
#include "PanelControls.h"

#include "catalogue/ParameterCatalogue.h"

#include <cmath>

namespace kv {

namespace {
// A property absent from the layout arrives as a void var and takes the fallback.
float number (const juce::var& v, float fallback = 0.0f)
{
    return v.isVoid() ? fallback : static_cast<float> (static_cast<double> (v));
}

std::vector<float> numbers (const juce::var& list)
{
    std::vector<float> out;
    if (const auto* a = list.getArray())
        for (const auto& v : *a)
            out.push_back (number (v));
    return out;
}

juce::Rectangle<float> ltrb (float l, float t, float r, float b)
{
    return juce::Rectangle<float>::leftTopRightBottom (l, t, r, b);
}

// Offsets inside X and Y are millimetres, those added outside are pixels. Stepped controls take
// their edges from the first and last position, so the list must run from left to right or from
// top to bottom.
juce::Rectangle<float> hitOf (const UiAssets& a, const PanelControl& c)
{
    const auto first = c.positions.empty() ? 0.0f : c.positions.front();
    const auto last = c.positions.empty() ? 0.0f : c.positions.back();
    switch (c.kind)
    {
        case ControlKind::slider: return ltrb (a.X (c.x) - 13, a.Y (c.y10, 9) - 10, a.X (c.x) + 13, a.Y (c.y, 0) + 12);
        case ControlKind::lever: return ltrb (a.X (c.x) - 13, a.Y (first - 5, 6), a.X (c.x) + 13, a.Y (last + 5, 0));
        case ControlKind::mini: return ltrb (a.X (first - 5), a.Y (c.y - 4, 0) - 4, a.X (last + 5), a.Y (c.y + 4, 0));
        case ControlKind::knob:
        {
            // Half the side of a square around the knob: r of 10 with pxmm of 8 gives 10 * 8 * 0.5
            // + 4 = 44 pixels.
            const auto e = c.r * a.pxmm * 0.5f + 4;
            return ltrb (a.X (c.x) - e, a.Y (c.y, 6) - e, a.X (c.x) + e, a.Y (c.y, 6) + e);
        }
        case ControlKind::button:
        {
            const auto h = c.id == "power" ? 8.5f : 7.0f, v = c.id == "power" ? 5.0f : 4.0f;
            return ltrb (a.X (c.x - h), a.Y (c.y - v, 3), a.X (c.x + h), a.Y (c.y + v, 0));
        }
    }
    return {};
}

// Needs c.hit to be set already. Joins it with the sprite at the places it can take, so that
// repainting the bounds erases the old picture as well as drawing the new one.
juce::Rectangle<int> boundsOf (const UiAssets& a, const PanelControl& c)
{
    auto area = c.hit;
    const auto add = [&] (const Sprite& s, juce::Point<float> p, float scale) {
        area = area.getUnion (spriteArea (s, p, scale));
    };
    switch (c.kind)
    {
        case ControlKind::slider:
        {
            const auto& cap = a.sprites[c.green ? UiAssets::greenCap : UiAssets::orangeCap];
            // The cap moves in a straight line, so its two end positions cover those between.
            add (cap, spritePosition (a, c, 0.0f), 1.0f);
            add (cap, spritePosition (a, c, 1.0f), 1.0f);
            break;
        }
        case ControlKind::lever:
        case ControlKind::mini:
            for (size_t i = 0; i < c.positions.size(); ++i)
                add (a.sprites[c.kind == ControlKind::lever ? UiAssets::switchCap : UiAssets::nub],
                     spritePosition (a, c, static_cast<float> (i)), 1.0f);
            break;
        // One value is enough, because a knob turns by changing frames within the same cell. An r
        // of 10 gives scale 1.
        case ControlKind::knob: add (a.sprites[UiAssets::knob], spritePosition (a, c, 0.0f), c.r * 0.1f); break;
        case ControlKind::button:
            add (a.sprites[c.id == "power" ? UiAssets::powerDown : UiAssets::buttonDown], { a.X (c.x), a.Y (c.y) },
                 1.0f);
            // Includes the LED, which may lie away from its button.
            area = area.getUnion (ledArea (a, ledPosition (a, c.led), 1.0f).toFloat());
            break;
    }
    // Rounds outwards and adds a pixel for soft edges.
    return area.getSmallestIntegerContainer().expanded (1);
}
} // namespace

int nearestInt (float v) noexcept { return static_cast<int> (std::lround (v)); }

int learnParamIndex (const PanelControl& c)
{
    if (c.kind != ControlKind::button)
        return c.paramIndex;
    if (c.id == "hold" || c.id == "seq_play")
        return panelIndex (c.id);
    // The arpeggio buttons share one parameter, so learning it from one of them marks them all.
    if (c.id.startsWith ("arp_"))
        return panelIndex ("arp_mode");
    // One past the last panel index, which the range checks in the callers reject.
    return numPanelParams;
}

// Order matters: controlAt returns the first hit, so a group read earlier wins where rectangles
// overlap. The view keeps pointers into this list, so its elements must stay in place once it is
// in use.
std::vector<PanelControl> buildPanelControls (const UiAssets& a)
{
    std::vector<PanelControl> controls;
    const auto& layout = a.layout;
    const auto each = [&layout] (const char* group, auto&& make) {
        // A group that is absent or not an array adds no controls.
        if (const auto* list = layout[group].getArray())
            for (const auto& v : *list)
                make (v);
    };
    const auto add = [&] (PanelControl c, const juce::var& v) {
        c.id = v["id"].toString();
        // Buttons move no parameter of their own, and a negative index from the lookup also ends
        // as 33, so users of paramIndex have one value to test.
        c.paramIndex = c.kind == ControlKind::button ? 33 : juce::jmax (-1, panelIndex (c.id));
        if (c.paramIndex < 0)
            c.paramIndex = 33;
        controls.push_back (std::move (c));
    };

    each ("sliders", [&] (const juce::var& v) {
        PanelControl c;
        c.kind = ControlKind::slider;
        c.x = number (v["x"]);
        c.y = number (v["y0"]);
        c.y10 = number (v["y10"]);
        c.green = v["color"].toString() == "green";
        add (c, v);
    });
    each ("switches", [&] (const juce::var& v) {
        PanelControl c;
        c.kind = ControlKind::lever;
        c.x = number (v["x"]);
        c.positions = numbers (v["ys"]);
        add (c, v);
    });
    each ("mini", [&] (const juce::var& v) {
        PanelControl c;
        c.kind = ControlKind::mini;
        c.y = number (v["y"]);
        c.positions = numbers (v["xs"]);
        add (c, v);
    });
    each ("knobs", [&] (const juce::var& v) {
        PanelControl c;
        c.kind = ControlKind::knob;
        c.x = number (v["x"]);
        c.y = number (v["y"]);
        c.r = number (v["r"], 10.0f);
        // Zero steps means a continuous knob; otherwise the values run from 0 to steps - 1.
        c.steps = static_cast<int> (v.getProperty ("steps", 0));
        const auto kind = v["kind"].toString();
        // Half the turning range in degrees, used on both sides of the middle: a "wave" knob turns
        // from -55 to 55.
        const auto range = kind == "wave" ? 55.0f : kind == "range" ? 50.0f : 150.0f;
        c.angleMin = -range;
        c.angleMax = range;
        add (c, v);
    });
    each ("buttons", [&] (const juce::var& v) {
        PanelControl c;
        c.kind = ControlKind::button;
        c.x = number (v["x"]);
        c.y = number (v["y"]);
        c.led = { number (v["led"][0]), number (v["led"][1]) };
        add (c, v);
    });
    // The power button comes last and so yields to the other controls on overlap. It skips add
    // because its id is fixed here, and keeps the default paramIndex of 33.
    if (const auto& p = layout["power"]; p.isObject())
    {
        PanelControl c;
        c.kind = ControlKind::button;
        c.x = number (p["x"]);
        c.y = number (p["y"]);
        c.led = { number (p["led"][0]), number (p["led"][1]) };
        c.id = "power";
        controls.push_back (c);
    }

    for (auto& c : controls)
    {
        // The hit rectangle must come first, as boundsOf reads it.
        c.hit = hitOf (a, c);
        c.bounds = boundsOf (a, c);
    }
    return controls;
}

const PanelControl* controlAt (const std::vector<PanelControl>& controls, juce::Point<float> p)
{
    for (const auto& c : controls)
        if (c.hit.contains (p))
            return &c;
    return nullptr;
}

juce::Rectangle<float> benderArea (const UiAssets& a)
{
    const auto& b = a.layout["bender"];
    const auto cx = number (b["cx"]), cy = number (b["cy"]), w = number (b["w"]), h = number (b["h"]);
    return ltrb (a.X (cx - w / 2), a.Y (cy - 9, 6), a.X (cx + w / 2), a.Y (cy + h / 2, 0));
}

// Joins the lever's lowest and highest places. The 2.2 mm lift must match the one used when the
// lever is drawn, or a raised lever would leave traces.
juce::Rectangle<int> benderBounds (const UiAssets& a)
{
    const auto& b = a.layout["bender"];
    const auto cx = number (b["cx"]), cy = number (b["cy"]);
    const auto& lever = a.sprites[UiAssets::lever];
    auto area = spriteArea (lever, { a.X (cx), a.Y (cy) }, 1.0f)
                    .getUnion (spriteArea (lever, { a.X (cx), a.Y (cy - 2.2f) }, 1.0f));
    return area.getUnion (benderArea (a)).getSmallestIntegerContainer().expanded (1);
}

int nearestPosition (const UiAssets& a, const PanelControl& c, juce::Point<float> p)
{
    int best = 0;
    float bestDistance = 1e9f;
    for (size_t i = 0; i < c.positions.size(); ++i)
    {
        const auto q = c.positions[i];
        // Measures along the direction of travel only, so a drag that strays sideways still picks
        // a position. An empty list leaves the answer at 0.
        const auto d = c.kind == ControlKind::mini ? std::abs (a.X (q) - p.x) : std::abs (a.Y (q, 0) - p.y);
        if (d < bestDistance)
        {
            bestDistance = d;
            best = static_cast<int> (i);
        }
    }
    return best;
}

int shownPosition (const PanelControl& c, float value) noexcept
{
    // The inner jmax keeps the upper limit from going to -1 for an empty list. The result is then
    // 0, which is no valid index, so callers test for an empty list before they look up a
    // position.
    return juce::jlimit (0, juce::jmax (0, static_cast<int> (c.positions.size()) - 1), nearestInt (value));
}

int knobFrame (const PanelControl& c, float value, int frames) noexcept
{
    auto u = value;
    // Brings a step number to 0..1: with 3 steps, value 1 gives 0.5, the middle of the range.
    if (c.steps > 0)
        u = juce::jlimit (0.0f, 1.0f, value / static_cast<float> (juce::jmax (1, c.steps - 1)));
    const auto angle = c.angleMin + (c.angleMax - c.angleMin) * u;
    // Frames count from angle 0 and are negative to its left: 128 frames at -150 degrees give -53.
    return nearestInt (static_cast<float> (frames) * angle / 360.0f);
}

int leverFrame (float bend, int frames) noexcept
{
    // With 21 frames a centred bend gives frame 10, and the ends give 0 and 20. The limits also
    // hold for a sheet without frames.
    return juce::jlimit (0, juce::jmax (0, frames - 1),
                         nearestInt (static_cast<float> (frames - 1) * (bend + 1.0f) * 0.5f));
}

juce::Point<float> spritePosition (const UiAssets& a, const PanelControl& c, float value)
{
    switch (c.kind)
    {
        // Interpolates from y at value 0 to y10 at value 1, without clamping the value.
        case ControlKind::slider: return { a.X (c.x), a.Y (c.y + (c.y10 - c.y) * value, 0) };
        case ControlKind::lever:
            return c.positions.empty()
                       ? juce::Point<float> { a.X (c.x), a.Y (0) }
                       : juce::Point<float> { a.X (c.x), a.Y (c.positions[(size_t) shownPosition (c, value)], 0) };
        case ControlKind::mini:
            return c.positions.empty()
                       ? juce::Point<float> { a.X (0), a.Y (c.y, 0.9f) }
                       : juce::Point<float> { a.X (c.positions[(size_t) shownPosition (c, value)]), a.Y (c.y, 0.9f) };
        case ControlKind::knob:
        case ControlKind::button: break;
    }
    return { a.X (c.x), a.Y (c.y, 0) };
}

juce::Rectangle<float> spriteArea (const Sprite& sprite, juce::Point<float> position, float scale)
{
    // Sprites are drawn at half their pixel size. A cell of 100 with its anchor at 50, placed at
    // 200, covers 175 to 225.
    const auto s = scale * 0.5f;
    return { position.x - s * sprite.anchorX, position.y - s * sprite.anchorY, s * static_cast<float> (sprite.size),
             s * static_cast<float> (sprite.size) };
}

juce::Point<float> ledPosition (const UiAssets& a, juce::Point<float> ledMm)
{
    return { a.X (ledMm.x), a.Y (ledMm.y, 0.6f) };
}

juce::Rectangle<int> ledArea (const UiAssets& a, juce::Point<float> position, float scale)
{
    // The same 16 by 10 glow that PanelView58::drawLed paints; change both together, or part of
    // the glow stays behind when the LED goes dark.
    const auto glow = juce::Rectangle<float> (16.0f * scale, 10.0f * scale).withCentre (position);
    return spriteArea (a.sprites[UiAssets::ledOn], position, scale)
        .getUnion (glow)
        .getSmallestIntegerContainer()
        .expanded (1);
}

} // namespace kv
