#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kv {

/** Paints a component's window when its display reports no vertical blanks.

    On Windows the framework keeps the areas its components ask to repaint and hands them to
    the window only at a vertical blank: a thread of its own waits in the display output's
    WaitForVBlank and posts each blank to the message thread. Where that wait never succeeds,
    nothing reaches a window after its first paint. Wine 8's WaitForVBlank is a stub that fails
    at once, every time, so under Wine (and the bridges that run Windows plug-ins through it)
    a window would never show a change: the panel would keep the preset it opened with.

    The fallback counts the vertical blanks of the component's window. While they come, it only
    looks at the count ten times a second. Once 100 ms pass without one, it hands the pending
    repaints of this program's windows (the editor's, and its menus' and dialogs', which wait
    for the same blanks) to them itself every 16 ms, until vertical blanks come again. */
class RepaintFallback58 : private juce::Timer, private juce::ComponentPeer::VBlankListener
{
public:
    static constexpr int watchMilliseconds = 100, paintMilliseconds = 16;

    explicit RepaintFallback58 (juce::Component& watched);
    ~RepaintFallback58() override;

private:
    void timerCallback() override;
    void onVBlank() override { ++vblanks; }

    /** Counts the blanks of the window the component is in now (a window of its own, or a host's). */
    void follow (juce::ComponentPeer* now);

    juce::Component& component;
    juce::ComponentPeer* peer = nullptr;
    int vblanks = 0;       // since the last tick; blanks and ticks both come on the message thread
    bool painting = false; // no blank came for watchMilliseconds

    JUCE_DECLARE_NON_COPYABLE (RepaintFallback58)
};

} // namespace kv
