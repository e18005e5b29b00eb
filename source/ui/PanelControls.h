#pragma once

#include "UiAssets.h"

#include <vector>

namespace kv {

enum class ControlKind
{
    slider,
    lever, // a two- or three-position switch
    mini,  // a mini switch moved sideways
    knob,
    button // push button; the power button is one too
};

/** One control of the photographed panel, placed in panel millimetres. */
struct PanelControl
{
    ControlKind kind = ControlKind::slider;
    juce::String id;
    int paramIndex = 33; // panel parameter moved, 33 for none (buttons)
    float x = 0.0f, y = 0.0f, y10 = 0.0f, r = 10.0f;
    bool green = false;
    int steps = 0;
    float angleMin = -150.0f, angleMax = 150.0f;
    std::vector<float> positions;
    juce::Point<float> led;
    juce::Rectangle<float> hit;  // where the control takes the mouse: left and top inclusive, component pixels
    juce::Rectangle<int> bounds; // everything it may draw, component pixels

    bool isStepped() const noexcept { return kind == ControlKind::knob && steps > 0; }
};

/** The panel's controls from the geometry file's layout, in the order that decides overlaps. */
std::vector<PanelControl> buildPanelControls (const UiAssets& assets);

/** The first control whose hit rectangle holds p, or nullptr. */
const PanelControl* controlAt (const std::vector<PanelControl>& controls, juce::Point<float> p);

/** Where the bender lever takes the mouse. */
juce::Rectangle<float> benderArea (const UiAssets& assets);

/** Everything the bender lever may draw. */
juce::Rectangle<int> benderBounds (const UiAssets& assets);

/** The switch or mini-switch position nearest p; the earlier one on a tie. */
int nearestPosition (const UiAssets& assets, const PanelControl& c, juce::Point<float> p);

/** The panel parameter a control's MIDI learn assigns: its own, for HOLD, PLAY
    and the arpeggio buttons the one they switch, 33 for buttons that run a command. */
int learnParamIndex (const PanelControl& c);

/** Nearest integer, halves away from zero. */
int nearestInt (float v) noexcept;

/** Position index a choice value shows, clamped to the positions. */
int shownPosition (const PanelControl& c, float value) noexcept;

/** Knob sheet frame for a raw value. */
int knobFrame (const PanelControl& c, float value, int frames) noexcept;

/** Lever sheet frame for a bend position −1..1. */
int leverFrame (float bend, int frames) noexcept;

/** Component pixels of the cap, nub or knob centre at a raw value. */
juce::Point<float> spritePosition (const UiAssets& assets, const PanelControl& c, float value);

/** The pixel rectangle a sprite cell covers when drawn at position and scale. */
juce::Rectangle<float> spriteArea (const Sprite& sprite, juce::Point<float> position, float scale);

/** Where a button's LED sits, and the area it lights (the sprite and its glow). */
juce::Point<float> ledPosition (const UiAssets& assets, juce::Point<float> ledMm);
juce::Rectangle<int> ledArea (const UiAssets& assets, juce::Point<float> position, float scale);

} // namespace kv
