#pragma once

#include "support/ScratchFolder.h"
#include "support/TestProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce {
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages); // the framework's, on Linux
}

/** Delivers the message thread's messages (timers, async calls) for about ms milliseconds. */
inline void pumpMessages (int ms)
{
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (juce::Time::getMillisecondCounter() < until)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
}

/** Mouse events made by hand and delivered straight to a component: no window or display needed. */
struct Mouse
{
    explicit Mouse (juce::Component& c)
        : target (c)
    {}

    juce::Component& target;
    juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier;
    juce::Point<float> downAt;

    juce::MouseEvent event (juce::Point<float> p, juce::ModifierKeys m, int clicks = 1, bool dragged = false) const
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(),
                 p,
                 m,
                 juce::MouseInputSource::defaultPressure,
                 juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation,
                 juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY,
                 &target,
                 &target,
                 now,
                 downAt,
                 now,
                 clicks,
                 dragged };
    }

    void down (juce::Point<float> p, juce::ModifierKeys m = juce::ModifierKeys::leftButtonModifier)
    {
        mods = m;
        downAt = p;
        target.mouseDown (event (p, m));
    }
    void drag (juce::Point<float> p) { target.mouseDrag (event (p, mods, 1, true)); }
    void up (juce::Point<float> p) { target.mouseUp (event (p, mods.withoutMouseButtons())); }
    void click (juce::Point<float> p, juce::ModifierKeys m = juce::ModifierKeys::leftButtonModifier)
    {
        down (p, m);
        up (p);
    }
    void wheel (juce::Point<float> p, float deltaY, juce::ModifierKeys m = {})
    {
        juce::MouseWheelDetails w {};
        w.deltaY = deltaY;
        target.mouseWheelMove (event (p, m), w);
    }
    void move (juce::Point<float> p) { target.mouseMove (event (p, {})); }
    void exit (juce::Point<float> p) { target.mouseExit (event (p, {})); }
    void doubleClick (juce::Point<float> p) { target.mouseDoubleClick (event (p, mods, 2)); }
};

/** A prepared processor whose user presets live in a folder of their own. */
struct UiTestProcessor : TestProcessor
{
    UiTestProcessor() { setUserPresetFolder (folder); }
    ~UiTestProcessor() override { folder.deleteRecursively(); }

    const juce::File folder = makeUniqueFolder ("rq58-ui-presets");

    float value (const juce::String& id) const { return parameters.getRawParameterValue (id)->load(); }

    /** One block, so queued commands and MIDI reach the engine and its status comes back. */
    void block (juce::MidiBuffer midi = {}) { process (256, midi); }
};

/** Counts change gestures and value changes the host would see. */
struct GestureCounter : juce::AudioProcessorListener
{
    int begins = 0, ends = 0, changes = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends; }
};
