#include "EditorWindowSize58.h"

#include <cmath>

namespace kv {

namespace {
/** The nearest whole pixel, halves down (761.5 is 761), forgiving the rounding of a division just below a whole. */
int nearestPixel (double x) { return static_cast<int> (std::ceil (x - 0.5 - 1.0e-9)); }

juce::Rectangle<int> withinLimits (juce::Rectangle<int> size, juce::Rectangle<int> base)
{
    const auto low = minimumEditorSize (base), high = maximumEditorSize (base);
    return { juce::jlimit (low.getWidth(), high.getWidth(), size.getWidth()),
             juce::jlimit (low.getHeight(), high.getHeight(), size.getHeight()) };
}
} // namespace

double fittingScale (juce::Rectangle<int> size, juce::Rectangle<int> base)
{
    if (size.isEmpty() || base.isEmpty())
        return 0.0;
    return juce::jmin (size.getWidth() / static_cast<double> (base.getWidth()),
                       size.getHeight() / static_cast<double> (base.getHeight()));
}

juce::Rectangle<int> panelSizeAt (double s, juce::Rectangle<int> base)
{
    if (! (s > 0.0) || ! std::isfinite (s))
        return {};
    return { nearestPixel (base.getWidth() * s), nearestPixel (base.getHeight() * s) };
}

juce::Rectangle<int> minimumEditorSize (juce::Rectangle<int> base)
{
    return { static_cast<int> (base.getWidth() * minEditorScale),
             static_cast<int> (base.getHeight() * minEditorScale) };
}

juce::Rectangle<int> maximumEditorSize (juce::Rectangle<int> base)
{
    return { static_cast<int> (base.getWidth() * maxEditorScale),
             static_cast<int> (base.getHeight() * maxEditorScale) };
}

juce::AffineTransform letterbox (juce::Rectangle<int> window, juce::Rectangle<int> base)
{
    const auto s = fittingScale (window, base);
    if (s <= 0.0)
        return {};
    // whole pixels of band, so that the photograph is not drawn between pixels
    const auto dx = std::floor ((window.getWidth() - base.getWidth() * s) / 2.0);
    const auto dy = std::floor ((window.getHeight() - base.getHeight() * s) / 2.0);
    return juce::AffineTransform::scale (static_cast<float> (s))
        .translated (static_cast<float> (juce::jmax (0.0, dx)), static_cast<float> (juce::jmax (0.0, dy)));
}

juce::Rectangle<int> fitToArea (juce::Rectangle<int> size, juce::Rectangle<int> base, juce::Rectangle<int> usableArea,
                                juce::BorderSize<int> decorations)
{
    if (usableArea.isEmpty())
        return size;
    const auto room = juce::Rectangle<int> (usableArea.getWidth() - decorations.getLeftAndRight(),
                                            usableArea.getHeight() - decorations.getTopAndBottom());
    if (size.getWidth() <= room.getWidth() && size.getHeight() <= room.getHeight())
        return size;

    const auto least = minimumEditorSize (base);
    const auto s = fittingScale (room, base);
    // a room smaller than a quarter of the panel is no screen a person has: most likely a wrong report
    if (s < leastFittingScale)
        return least;
    auto fitted = panelSizeAt (s, base);
    // whole pixels may pass the room by one
    fitted.setSize (juce::jmin (fitted.getWidth(), room.getWidth()), juce::jmin (fitted.getHeight(), room.getHeight()));
    // the resize limits' minimum wherever the room has space for it
    if (room.getWidth() >= least.getWidth() && room.getHeight() >= least.getHeight())
        return { juce::jmax (least.getWidth(), fitted.getWidth()), juce::jmax (least.getHeight(), fitted.getHeight()) };
    return fitted;
}

juce::Rectangle<int> openingSize (juce::Rectangle<int> kept, double fallbackScale, juce::Rectangle<int> base,
                                  juce::Rectangle<int> usableArea, juce::BorderSize<int> decorations)
{
    auto s = kept.isEmpty() ? fallbackScale : fittingScale (kept, base);
    if (! (s > 0.0) || ! std::isfinite (s))
        s = defaultEditorScale;
    const auto size = withinLimits (panelSizeAt (juce::jlimit (minEditorScale, maxEditorScale, s), base), base);
    return fitToArea (size, base, usableArea, decorations);
}

//==============================================================================
EditorConstrainer58::EditorConstrainer58 (juce::Rectangle<int> base)
{
    const auto low = minimumEditorSize (base), high = maximumEditorSize (base);
    setSizeLimits (low.getWidth(), low.getHeight(), high.getWidth(), high.getHeight());
    setFixedAspectRatio (base.getWidth() / static_cast<double> (base.getHeight()));
}

void EditorConstrainer58::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                                       const juce::Rectangle<int>& limits, bool stretchingTop, bool stretchingLeft,
                                       bool stretchingBottom, bool stretchingRight)
{
    // The limits are the parent's area: the container has its size and asks the editor to fill it.
    if (! limits.isEmpty() && bounds == limits)
        return;
    juce::ComponentBoundsConstrainer::checkBounds (bounds, previous, limits, stretchingTop, stretchingLeft,
                                                   stretchingBottom, stretchingRight);
}

//==============================================================================
EditorWindowWatch58::EditorWindowWatch58 (juce::AudioProcessorEditor& e, juce::Rectangle<int> b, bool owns)
    : juce::ComponentMovementWatcher (&e)
    , editor (e)
    , base (b)
    , ownsWindow (owns)
{}

EditorWindowWatch58::~EditorWindowWatch58() = default;

juce::BorderSize<int> EditorWindowWatch58::decorations() const
{
    const auto* top = editor.getTopLevelComponent();
    const auto inner = editor.getScreenBounds(), outer = top->getScreenBounds();
    juce::BorderSize<int> frame (
        juce::jmax (0, inner.getY() - outer.getY()), juce::jmax (0, inner.getX() - outer.getX()),
        juce::jmax (0, outer.getBottom() - inner.getBottom()), juce::jmax (0, outer.getRight() - inner.getRight()));
    if (const auto* peer = top->getPeer())
        if (const auto native = peer->getFrameSizeIfPresent())
            frame = frame.addedTo (*native);
    return frame;
}

void EditorWindowWatch58::fitOnScreen()
{
    auto* top = editor.getTopLevelComponent();
    if (! top->isOnDesktop() || editor.getWidth() <= 0)
        return;
    const auto frame = decorations();
    const auto* display =
        juce::Desktop::getInstance().getDisplays().getDisplayForRect (frame.addedTo (editor.getScreenBounds()));
    if (display == nullptr)
        return;

    // A host may scale the editor on the screen: fit in the editor's own pixels.
    const auto k = editor.getScreenBounds().getWidth() / static_cast<double> (editor.getWidth());
    const auto inEditorPixels = [k] (int pixels) { return static_cast<int> (pixels / k); };
    const auto usable = usableArea (*display);
    const auto area = juce::Rectangle<int> (inEditorPixels (usable.getWidth()), inEditorPixels (usable.getHeight()));
    const juce::BorderSize<int> around (inEditorPixels (frame.getTop()), inEditorPixels (frame.getLeft()),
                                        inEditorPixels (frame.getBottom()), inEditorPixels (frame.getRight()));

    const auto fitted = fitToArea (editor.getLocalBounds(), base, area, around);
    if (auto* limits = editor.getConstrainer())
    {
        const auto least = minimumEditorSize (base);
        limits->setMinimumSize (juce::jmin (least.getWidth(), fitted.getWidth()),
                                juce::jmin (least.getHeight(), fitted.getHeight()));
    }
    if (fitted != editor.getLocalBounds())
    {
        const juce::ScopedValueSetter<bool> picking (fitting, true);
        editor.setSize (fitted.getWidth(), fitted.getHeight());
    }

    if (ownsWindow)
    {
        const auto window = frame.addedTo (editor.getScreenBounds());
        const auto inside = window.constrainedWithin (usable);
        if (inside.getPosition() != window.getPosition())
            top->setTopLeftPosition (top->getPosition() + (inside.getPosition() - window.getPosition()));
    }
}

void EditorWindowWatch58::componentVisibilityChanged()
{
    if (editor.isShowing())
        fitOnScreen();
}

bool spansArea (juce::Rectangle<int> window, juce::Rectangle<int> usableArea)
{
    constexpr int slack = 8;
    return ! usableArea.isEmpty()
           && (window.getWidth() >= usableArea.getWidth() - slack
               || window.getHeight() >= usableArea.getHeight() - slack);
}

#if ! JUCE_LINUX
juce::Rectangle<int> usableArea (const juce::Displays::Display& display) { return display.userArea; }
#endif

} // namespace kv
