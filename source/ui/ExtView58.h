#pragma once

#include "TuningGroup58.h"
#include "ValueField58.h"
#include "ValueTip58.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <vector>

class RQ58Processor;
namespace juce {
class RangedAudioParameter;
}

namespace kv {

/** The SETTINGS page: the 36 extension settings as faders, LED lists, switches
    and a stepper in eight framed groups, each with a MIDI Learn menu. Values are
    read from the parameters and written through setSettingValue; a 50 ms timer
    repaints the page only when something it shows has changed. */
class ExtView58 : public juce::Component, private juce::Timer
{
public:
    enum Kind
    {
        Fader,
        List,
        Switch,
        Stepper
    };

    struct Item
    {
        juce::String id; // settings parameter id
        juce::String label;
        int kind = Fader;
        juce::Rectangle<float> bounds;
        bool greenCap = false; // a fader's cap is green, otherwise orange
    };

    struct Group
    {
        juce::String title;
        juce::Rectangle<float> bounds;
    };

    explicit ExtView58 (RQ58Processor& processor);
    ~ExtView58() override;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    /** Opens the field where the person types a value for a control (Ctrl-click or the menu). */
    void openValueField (const Item& item);
    ValueField58& getValueField() noexcept { return valueField; }

    /** The fader whose name and value show in a tip (hovered for half a second
        or just wheeled), or nullptr; and the tip's box. */
    const Item* tipItem() const noexcept { return tipShown; }

    /** Shows a fader's value tip as if the pointer had rested on it (snapshots). */
    void showValueTip (const Item& item);
    juce::Rectangle<int> tipArea() const;

    /** Opens the MIDI Learn menu of a control; it acts when an item is chosen. */
    void showContextMenu (Item& item);

    /** The learn menu of a control: a header, then 1 learn, 2 clear, 3 reset,
        4 cancel while a learn waits for a controller, and 5 type a value. */
    juce::PopupMenu makeContextMenu (const Item& item) const;

    /** Acts on a learn-menu result for the setting with this id (0: dismissed). */
    void contextMenuChosen (const juce::String& id, int result);

    /** Shows a menu and later hands the chosen item id (0 when dismissed) to the
        callback. By default the framework's asynchronous pop-up at the mouse. */
    std::function<void (juce::PopupMenu, std::function<void (int)>)> presentMenu;

    /** The first item whose bounds, grown by 6 pixels, contain the point; nullptr when none. */
    Item* itemAt (juce::Point<float> position);

    const Item* findItem (const juce::String& id) const;
    const std::vector<Item>& getItems() const noexcept { return items; }
    const std::vector<Group>& getGroups() const noexcept { return groups; }

    /** The lowest controller assigned to an item's parameter, or -1. */
    int controllerFor (const Item& item) const;

    /** Whether an item's parameter waits for a MIDI controller (the item is drawn marked). */
    bool isLearnMarked (const Item& item) const;

    /** A hash of every value and controller assignment the page shows. */
    juce::uint64 computeDisplayHash() const;

    /** The timer's work: repaints when computeDisplayHash() differs from the last one seen. */
    void refresh();

    /** How many times the page has asked to be repainted (one request may cover several areas). */
    int getRepaintCount() const noexcept { return repaintCount; }

    /** The areas asked to be repainted since the last call. */
    juce::RectangleList<int> takeRepaintedArea();

    /** The area an item draws into: the control, its labels, its badge and its cap at either end. */
    static juce::Rectangle<float> paintArea (const Item& item);

private:
    /** What an item needs of its parameter, looked up once. */
    struct Binding
    {
        int row = -1;        // settings row, -1 when the id names no setting
        int paramIndex = -1; // index in the learn map's parameter list
        int numChoices = 0;  // 0 for a continuous setting
        float minValue = 0.0f;
        float maxValue = 1.0f;
        float defaultValue = 0.0f;
        juce::StringArray choices;
        const std::atomic<float>* value = nullptr;
    };

    void timerCallback() override;
    void addGroup (const juce::String& title, float top, std::vector<Item> members);
    /** A group of columns, each of controls standing one under another, with
        faders in slots of faderSlot pixels. */
    void addColumns (const juce::String& title, float top, std::vector<std::vector<Item>> columns,
                     float faderSlot = 66.0f);
    void stretchLastGroup();
    float valueOf (size_t index) const;
    size_t indexOf (const Item& item) const;
    void repaintItem (const Item& item);
    /** The host parameter behind an item, for change gestures; null when the id names none. */
    juce::RangedAudioParameter* hostParameter (const Item& item) const;
    /** Sets a setting as one host gesture: a click, a reset, a menu choice. */
    void setWithGesture (const Item& item, int row, float value);
    void endDragGesture();
    void repaintArea (juce::Rectangle<int> area);
    void paintGround (juce::Graphics& g, int body) const;
    void paintItem (juce::Graphics& g, size_t index);
    void showTip (const Item* item);

    /** What the page last showed of an item: its value and its controller. */
    struct Shown
    {
        juce::uint64 value = 0;
        int controller = -1;
        bool learning = false;
        bool operator== (const Shown& o) const noexcept
        {
            return value == o.value && controller == o.controller && learning == o.learning;
        }
    };
    Shown shownOf (size_t index) const;

    RQ58Processor& processor;
    TuningGroup58 tuningGroup; // at the right of the first row
    std::vector<Item> items;
    std::vector<Group> groups;
    Item* pressedItem = nullptr;
    juce::RangedAudioParameter* dragGesture = nullptr; // open while a fader is held
    int dragStepKey = 0;                               // the undo step of that drag, open until the button comes up
    int stepDirection = 0;
    float dragStartY = 0.0f;
    float dragStartValue = 0.0f;
    juce::uint64 displayHash = 0;
    HoverDelay hover;
    const Item* tipShown = nullptr;
    int wheelTipTicks = 0; // the tip stays this many timer ticks after a wheel step
    juce::Rectangle<int> lastTip;
    juce::String lastTipText;
    ValueField58 valueField;

    std::vector<Binding> bindings; // parallel to items
    const std::atomic<float>* bodyValue = nullptr;
    float runningX = 34.0f;
    int repaintCount = 0;
    juce::RectangleList<int> repainted;
    std::vector<Shown> shown; // per item, as of the last repaint the timer asked for

    // the background, frames and help text, drawn once per body colour and pixel scale
    juce::Image ground;
    int groundBody = -1;
    float groundScale = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExtView58)
};

} // namespace kv
