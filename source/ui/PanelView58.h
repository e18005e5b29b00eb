#pragma once

#include "PanelControls.h"
#include "UiAssets.h"
#include "ValueField58.h"
#include "ValueTip58.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

class RQ58Processor;

namespace kv {

/** The SYNTH page: the instrument's photograph with its moving parts laid over
    it, played with the mouse. Polls the processor every 33 ms and repaints only
    what changed. */
class PanelView58 : public juce::Component, private juce::Timer
{
public:
    explicit PanelView58 (RQ58Processor& processor);

    /** A panel drawn from other assets than the embedded ones. */
    PanelView58 (RQ58Processor& processor, const UiAssets& assets);
    ~PanelView58() override;

    std::function<int()> getOctaveShift;

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void mouseExit (const juce::MouseEvent&) override;

    /** Opens the field where the person types a value for a control (Ctrl-click or the menu). */
    void openValueField (const PanelControl& control);
    ValueField58& getValueField() noexcept { return valueField; }

    /** Shows a control's value tip as if the pointer had rested on it (snapshots). */
    void showValueTip (const PanelControl& control);

    /** Opens the MIDI Learn menu of a control at the mouse. */
    void showContextMenu (const PanelControl& control);

    /** The learn menu of a control: 1 learn, 2 clear, 3 reset, 4 cancel a
        waiting learn, 5 reset the key transpose (its button only), 6 type a value. */
    juce::PopupMenu makeContextMenu (const PanelControl& control) const;

    /** Acts on a learn-menu result. */
    void contextMenuChosen (const PanelControl& control, int result);

    /** Shows a menu and later hands the chosen item id (0 when dismissed) to the
        callback. By default the framework's asynchronous pop-up at the mouse. */
    std::function<void (juce::PopupMenu, std::function<void (int)>)> presentMenu;

    /** The panel parameter waiting for a MIDI controller, or -1. */
    int learningParam() const;

    /** Whether a control is drawn marked as waiting for MIDI learn. */
    bool isLearnMarked (const PanelControl& c) const;

    /** Polls the processor and repaints what changed since the last poll (the timer's work). */
    void refresh();

    const std::vector<PanelControl>& getControls() const noexcept { return controls; }
    const PanelControl* findControl (const juce::String& id) const;
    int getHeldNote() const noexcept { return heldNote; }

    /** The tooltip's box while one shows, else empty. */
    juce::Rectangle<int> tooltipArea() const;

    /** The areas invalidated since the last call, for measuring what a change repaints. */
    juce::RectangleList<int> takeRepaintedArea();

    /** Whether a button's LED is lit now (the key transpose LED blinks while armed). */
    bool isButtonLit (const PanelControl& c) const;

    /** A hash of everything the panel shows that comes from the processor. */
    juce::uint64 fingerprint() const;

private:
    struct Shown
    {
        std::array<float, 33> values {};
        std::vector<bool> keys; // per key of the photograph, shown pressed
        std::vector<bool> lit;  // per control, its LED lit
        bool lfoLed = false;
        int leverFrame = 0;
        int lift = 0; // modulation × 100
        int body = 0;
        bool power = true;
        int learning = -1; // panel parameter waiting for MIDI learn
    };

    void timerCallback() override;
    Shown capture() const;
    float rawValue (int paramIndex) const;
    int bodyIndex() const;
    int octaveShift() const { return getOctaveShift ? getOctaveShift() : 0; }
    int shownNote (const KeyShape& key) const;

    void setValue (const PanelControl& c, float value);
    void beginGesture (const PanelControl& c);
    void endGesture (const PanelControl& c);
    void setWithGesture (int paramIndex, float value);
    void pressButton (const PanelControl& c, const juce::ModifierKeys& mods);
    void playKeyAt (juce::Point<float> p);
    void releaseHeldNote();
    void invalidate (juce::Rectangle<int> area);
    void invalidateControl (const PanelControl& c);
    void invalidateLearnMarks (int paramIndex);
    static juce::Rectangle<int> learnMarkArea (const PanelControl& c);
    void updateTooltip();
    const PanelControl* tooltipControl() const;

    void drawBackground (juce::Graphics& g, const juce::Image& photo);
    void drawKeys (juce::Graphics& g, const juce::Image& photo);
    void drawControls (juce::Graphics& g);
    void drawLed (juce::Graphics& g, juce::Point<float> at, float scale);
    void drawTooltip (juce::Graphics& g, const PanelControl& c);

    RQ58Processor& processor;
    const UiAssets& assets;
    std::vector<PanelControl> controls;
    std::array<std::atomic<float>*, 33> panelValues {};
    std::atomic<float>* bodyValue = nullptr;
    juce::Rectangle<float> benderHit;
    juce::Rectangle<int> benderDrawn;
    juce::Point<float> rateLed;

    const PanelControl* dragged = nullptr;
    const PanelControl* hovered = nullptr;
    const PanelControl* pressed = nullptr;
    const PanelControl* gesture = nullptr; // control whose change gesture is open
    float stepAccumulator = 0.0f;
    juce::Point<float> lastMouse;
    juce::Point<float> benderStart;
    bool benderDragging = false;
    bool tooltipActive = false;
    int tooltipCountdown = 0;
    int heldNote = -1;
    HoverDelay hover;
    const PanelControl* resting = nullptr; // hovered long enough to show its tip
    ValueField58 valueField;

    Shown shown;
    juce::Rectangle<int> lastTooltip;
    juce::RectangleList<int> repainted;

    // The body photograph scaled to the screen pixels once per window size.
    juce::Image scaledPhoto;
    int scaledBody = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelView58)
};

} // namespace kv
