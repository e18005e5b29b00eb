#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kv {

// The editor's window: the size it opens at, fitted to the screen, and the
// panel's place in a window of any shape. Sizes are in pixels, as rectangles
// at 0, 0; the base is the panel's own size (1523 x 918).

/** The scale limits of a window the person sizes, and the scale a new window opens at. */
inline constexpr double minEditorScale = 0.5, maxEditorScale = 1.5, defaultEditorScale = 0.8;

/** The smallest scale a window takes to fit a screen too small for the resize limits. */
inline constexpr double leastFittingScale = 0.25;

/** The largest scale at which a panel of size base fits whole into size; 0 when either is empty. */
double fittingScale (juce::Rectangle<int> size, juce::Rectangle<int> base);

/** The panel's size at scale s: base x s to the nearest pixel, halves down, so that half and
    one and a half times the base are exactly the resize limits. */
juce::Rectangle<int> panelSizeAt (double s, juce::Rectangle<int> base);

/** The resize limits: base x minEditorScale and base x maxEditorScale, truncated. */
juce::Rectangle<int> minimumEditorSize (juce::Rectangle<int> base);
juce::Rectangle<int> maximumEditorSize (juce::Rectangle<int> base);

/** The panel in a window of any shape: scaled to fit whole, and centred. */
juce::AffineTransform letterbox (juce::Rectangle<int> window, juce::Rectangle<int> base);

/** The size an editor window shrinks to, keeping the panel's shape, so that the window with
    its decorations (a title bar and borders around the editor) fits the usable area of a
    screen; a size that fits is kept as it is, and an empty area (no screen known) keeps every
    size. Nothing shrinks below the minimum size unless the area is smaller than that (a small
    screen at a large display scale: 1280 x 720 at 150 %, 1920 x 1080 at 250 %); then the
    window fits it all the same. An area too small for a quarter of the panel, which no
    person's screen is, keeps the minimum size. */
juce::Rectangle<int> fitToArea (juce::Rectangle<int> size, juce::Rectangle<int> base, juce::Rectangle<int> usableArea,
                                juce::BorderSize<int> decorations = {});

/** The size an editor opens at: the panel's size kept with the instance (0 x 0 when none is
    kept, which opens at fallbackScale) at its own scale within the resize limits, then fitted
    to the usable area as fitToArea does. */
juce::Rectangle<int> openingSize (juce::Rectangle<int> kept, double fallbackScale, juce::Rectangle<int> base,
                                  juce::Rectangle<int> usableArea, juce::BorderSize<int> decorations = {});

/** Whether a window spans the whole width or height of a usable area (within a few pixels): a
    size the window manager or host chose, maximised, full screen or tiled edge to edge, rather
    than one a person dragged to. Such a size is not the one to open at next time: a host that
    takes an opening size as its window's minimum would never let the window shrink again. */
bool spansArea (juce::Rectangle<int> window, juce::Rectangle<int> usableArea);

/** The part of a display windows may use: its user area less the panels, docks and taskbars
    the window manager keeps free (the framework leaves those in on Linux). */
juce::Rectangle<int> usableArea (const juce::Displays::Display& display);

/** The editor's resize limits and the panel's aspect ratio, which hosts read (a VST3 host
    asks through checkSizeConstraint). A drag of the editor's corner or of a window's edge
    keeps the panel's shape. A container that has taken a size of its own and fits the editor
    to the whole of itself (the standalone program's window maximised or tiled, an LV2 host's
    window) gets exactly that size, and the editor centres the panel in it: its own limits
    would leave the editor smaller than its window, at the top left, or larger, cut off. */
class EditorConstrainer58 : public juce::ComponentBoundsConstrainer
{
public:
    explicit EditorConstrainer58 (juce::Rectangle<int> base);

    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                      const juce::Rectangle<int>& limits, bool stretchingTop, bool stretchingLeft,
                      bool stretchingBottom, bool stretchingRight) override;
};

/** Watches the window the editor is in. Whenever the editor comes to show on a screen, a
    window too large for that display's usable area (taskbars and panels left out, the
    window's own title bar counted) shrinks until it fits; in a window of its own (the
    standalone program) it also moves inside that area. On a display too small for the
    resize limits, the smallest size a drag can make is the one that fits it, so that a
    drag of the corner does not make the window larger than the display again.

    The window manager is told no aspect ratio (PAspect in WM_NORMAL_HINTS): openbox applies
    one to every size it is asked for, and makes a window tiled wide and low taller than the
    screen to keep it, cutting off the bottom; it ignores one when it maximises anyway. So a
    window the window manager shapes takes any size, and the editor centres the panel in it. */
class EditorWindowWatch58 : private juce::ComponentMovementWatcher
{
public:
    EditorWindowWatch58 (juce::AudioProcessorEditor& editor, juce::Rectangle<int> base, bool ownsWindow);
    ~EditorWindowWatch58() override;

    /** True while the watch resizes the editor itself: that size is no person's choice. */
    bool isFitting() const noexcept { return fitting; }

    /** Shrinks the editor's window to fit its display now, as when the editor comes to show. */
    void fitOnScreen();

private:
    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override {}
    void componentVisibilityChanged() override;

    /** The window's frame around the editor, in logical pixels. */
    juce::BorderSize<int> decorations() const;

    juce::AudioProcessorEditor& editor;
    juce::Rectangle<int> base;
    bool ownsWindow, fitting = false;
};

} // namespace kv
