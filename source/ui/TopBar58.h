#pragma once

#include "FocusRequest58.h"
#include "LookAndFeel58.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class RQ58Processor;

namespace kv {

struct PresetEntry;

/** A submenu of the preset menu: a category and the bank rows in it, in bank order. */
struct PresetMenuGroup
{
    juce::String category;
    std::vector<int> rows;
};

/** Bank rows grouped by category ("Other" for none), categories in order of first appearance. */
std::vector<PresetMenuGroup> groupPresets (const std::vector<PresetEntry>& bank);

/** The row a step from current lands on, wrapping at both ends; −1 for an empty bank. */
int steppedPreset (int numRows, int current, int step) noexcept;

/** The row a step from current lands on among rows (bank rows in bank order), wrapping at
    both ends; from a row not among them, the next one after it (or before, stepping back).
    −1 when rows is empty. */
int steppedPresetIn (const std::vector<int>& rows, int current, int step) noexcept;

/** The row the preset menu ticks: the current row while it carries this name, else −1 (a patch in no row). */
int tickedPresetRow (const std::vector<PresetEntry>& bank, int current, const juce::String& name);

/** "Category   Name" when the current row carries this name and a category, else the name;
    an edited patch is marked with a trailing " *". */
juce::String presetLabelText (const std::vector<PresetEntry>& bank, int current, const juce::String& name,
                              bool edited = false);

/** A preset's name as the save dialogs show it: whole, in quotes, centred and
    wrapped to width wherever it must be, spaces or not; read-only and never
    taking the keyboard; as tall as its lines, up to ten (then it scrolls). */
class PresetNameBlock58 : public juce::TextEditor
{
public:
    PresetNameBlock58 (const juce::String& name, const juce::Font& font, juce::Colour colour, int width);
};

/** The dialog that asks before a save replaces the user preset named name, the
    name shown whole below the question (a PresetNameBlock58), no icon:
    "Replace" (Return) gives 1, "Cancel" (Escape) 0. */
std::unique_ptr<juce::AlertWindow> makeReplaceQuestion (const juce::String& name);

/** The strip across the top: logo, UNDO and REDO, preset browser with the
    edited mark, SAVE, RANDOM and the page tabs. */
class TopBar58 : public juce::Component, private juce::Timer
{
public:
    explicit TopBar58 (RQ58Processor& processor);
    ~TopBar58() override;

    std::function<void (int)> onTab;

    void setTab (int tab);
    int getTab() const noexcept { return tab; }
    void updatePresetLabel();

    /** Shows UNDO and REDO when there is something to undo or redo, and the edited mark. */
    void updateHistoryState();
    void showPresetMenu();
    void save();

    /** Steps through the bank by step rows, or through the browser's rows while it is filtered. */
    void stepPreset (int step);

    /** Loads a bank row as one step to undo, telling the host the program changed. */
    void loadRow (int row);

    /** Opens the preset browser; set by the editor. A click on the preset name calls it (a
        right-click, or a click without it, shows the preset menu). */
    std::function<void()> onOpenBrowser;

    /** The rows the browser's filters leave, or nullptr while they leave every row; set by the editor. */
    std::function<const std::vector<int>*()> filteredRows;

    /** The preset menu as it would open now. */
    juce::PopupMenu makePresetMenu();

    /** Acts on a preset-menu result. */
    void presetMenuChosen (int result);

    /** Saves under the trimmed name; false when something was to be saved and could not be. */
    bool saveAs (const juce::String& typedName);

    /** What the dialog's Save does: saves under the trimmed name, first asking
        through confirmReplace when that would replace an existing user preset file. */
    void requestSave (const juce::String& typedName);

    /** Tells the person a preset could not be saved; replaceable for tests. */
    std::function<void (const juce::String& name)> onSaveFailed;

    /** Asks whether the user preset file of name may be replaced and hands the
        answer to the callback; replaceable for tests. */
    std::function<void (const juce::String& name, std::function<void (bool)> answer)> confirmReplace;

    /** The open save dialog, or nullptr. */
    juce::AlertWindow* getSaveDialog() const noexcept { return saveDialog.getComponent(); }

    juce::TextButton& getButton (const juce::String& text);
    juce::String getPresetLabel() const { return presetLabel.getButtonText(); }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void timerCallback() override { updateHistoryState(); }
    void loadAsStep (const std::function<void()>& load);
    void showPresetLabel (bool isEdited);

    RQ58Processor& processor;
    bool edited = false;
    BarLookAndFeel58 lookAndFeel;
    int tab = 0;
    juce::Component::SafePointer<juce::AlertWindow> saveDialog;
    FocusRequest58 nameFocus; // the save dialog's name field, until its window takes the keyboard
    juce::TextButton previous { "<" }, next { ">" }, saveButton { "SAVE" }, random { "RANDOM" }, presetLabel,
        synthTab { "SYNTH" }, sequencerTab { "SEQUENCER" }, settingsTab { "SETTINGS" }, undoButton { "UNDO" },
        redoButton { "REDO" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TopBar58)
};

} // namespace kv
