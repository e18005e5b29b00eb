#pragma once

#include "ComputerKeyboard58.h"
#include "ComputerKeysSwitch58.h"
#include "EditorSettings58.h"
#include "EditorWindowSize58.h"
#include "ExtView58.h"
#include "LowerBar58.h"
#include "PanelView58.h"
#include "PresetBrowser58.h"
#include "RepaintFallback58.h"
#include "SeqView58.h"
#include "TopBar58.h"

#include <juce_audio_processors/juce_audio_processors.h>

class RQ58Processor;

namespace kv {

/** What snapshot mode does, read from the environment. */
struct SnapshotRequest
{
    juce::String path; // the PNG to write; empty: no snapshot
    int preset = -1;
    int tab = 0;
    int hold = -1;
    int body = -1;
    juce::String learn;     // parameter id to show waiting for MIDI learn; empty: none
    juce::String edit;      // parameter id moved twice as two steps, one of them undone; empty: none
    juce::String tip;       // control whose value tip shows as if hovered; empty: none
    juce::String entry;     // control whose typed-value field is open; empty: none
    juce::String entryText; // typed into that field and applied with Return; empty: the field as it opens
    juce::String scale;     // a Scala scale file to tune to (RQ58_SCL); empty: none
    bool browser = false;   // the preset browser open (RQ58_BROWSER set), searching for browserText
    juce::String browserText;

    /** Reads RQ58_SNAPSHOT and, only when that is set, its companions. */
    static SnapshotRequest fromEnvironment();
};

/** The editor: top bar, the three pages and the lower bar, laid out at a base
    size and scaled as a whole with the window. */
class RQ58Editor : public juce::AudioProcessorEditor,
                   public juce::FileDragAndDropTarget,
                   private juce::FocusChangeListener
{
public:
    /** settingsFolder: where the editor keeps its own settings (window scale, computer keyboard). */
    explicit RQ58Editor (RQ58Processor& processor,
                         const juce::File& settingsFolder = EditorSettings58::defaultFolder());
    ~RQ58Editor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

    /** Turns playing from the computer keyboard on or off and keeps the choice. */
    void setComputerKeyboard (bool on);
    ComputerKeyboard58& getComputerKeyboard() noexcept { return computerKeyboard; }
    EditorSettings58& getSettings() noexcept { return settings; }

    /** Ctrl+Z undoes; Ctrl+Shift+Z and Ctrl+Y redo; Ctrl+F opens the preset browser (Cmd on a Mac). */
    bool keyPressed (const juce::KeyPress& key) override;

    /** Opens the preset browser over the pages, its search field holding the keyboard. */
    void openBrowser();

    /** Preset files, folders and zip files dropped on the window are imported into the user presets. */
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    /** A press anywhere in the editor leaves the keyboard in it (its buttons take none themselves). */
    void mouseDown (const juce::MouseEvent&) override;

    /** Whether the keyboard goes to the editor whenever its window is active: always in the
        standalone program, which owns its window; in a plug-in while the computer keyboard plays. */
    bool holdsKeyboardWhileActive() const;

    /** Applies a snapshot's preset, body, tab and chord (the first scheduled step). */
    void prepareSnapshot (const SnapshotRequest& request);

    /** Shows a snapshot's value tip and typed-value field (the last step before the picture). */
    void showSnapshotOverlays (const SnapshotRequest& request);

    /** Draws the whole interface at twice its base size. */
    juce::Image takeSnapshot();

    /** Writes takeSnapshot() as PNG to path; false when the file could not be written. */
    bool writeSnapshot (const juce::File& file);

    int getOctaveShift() const noexcept { return octaveShift; }
    int getBaseWidth() const noexcept { return baseWidth; }
    int getBaseHeight() const noexcept { return baseHeight; }

    juce::Component content;
    TopBar58 topBar;
    PanelView58 panel;
    SeqView58 sequencerPage;
    ExtView58 settingsPage;
    LowerBar58 lowerBar;
    ComputerKeysSwitch58 computerKeysSwitch; // on the settings page
    PresetBrowser58 browser;                 // over the pages while it is open

private:
    void takeKeyboardFocusToPlay();
    void globalFocusChanged (juce::Component* focused) override;

    RQ58Processor& synth; // not "processor": that would shadow the base class's member
    EditorSettings58 settings;
    ComputerKeyboard58 computerKeyboard;
    bool ownsWindow = false;   // the standalone program: its window is the editor's, and its one
                               // instance's scale the settings keep too
    bool sizeRestored = false; // from here on, a new size is the person's and is kept
    std::unique_ptr<EditorConstrainer58> constrainer;
    std::unique_ptr<EditorWindowWatch58> windowWatch;
    RepaintFallback58 repaintFallback { *this }; // where the display sends no vertical blanks (Wine)
    int baseWidth = 0, baseHeight = 0;
    int octaveShift = 0;
    juce::TooltipWindow tooltipWindow { this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RQ58Editor)
};

} // namespace kv
