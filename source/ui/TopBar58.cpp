#include "TopBar58.h"

#include "patch/PresetBank.h"
#include "processor/RQ58Processor.h"

namespace kv {

std::vector<PresetMenuGroup> groupPresets (const std::vector<PresetEntry>& bank)
{
    std::vector<PresetMenuGroup> groups;
    for (size_t i = 0; i < bank.size(); ++i)
    {
        const auto category = bank[i].category.isEmpty() ? juce::String ("Other") : bank[i].category;
        auto it = std::find_if (groups.begin(), groups.end(), [&] (const auto& g) { return g.category == category; });
        if (it == groups.end())
            it = groups.insert (groups.end(), PresetMenuGroup { category, {} });
        it->rows.push_back (static_cast<int> (i));
    }
    return groups;
}

int steppedPreset (int numRows, int current, int step) noexcept
{
    if (numRows <= 0)
        return -1;
    return ((numRows + step + current) % numRows + numRows) % numRows;
}

int steppedPresetIn (const std::vector<int>& rows, int current, int step) noexcept
{
    const auto n = static_cast<int> (rows.size());
    if (n == 0)
        return -1;
    const auto at = std::find (rows.begin(), rows.end(), current);
    if (at != rows.end())
        return rows[(size_t) steppedPreset (n, static_cast<int> (at - rows.begin()), step)];
    // not among them: the first one past it in the step's direction counts as one step
    const auto after = std::upper_bound (rows.begin(), rows.end(), current);
    auto position = step > 0 ? static_cast<int> (after - rows.begin()) : static_cast<int> (after - rows.begin()) - 1;
    position += step > 0 ? step - 1 : step + 1;
    return rows[(size_t) ((position % n + n) % n)];
}

int tickedPresetRow (const std::vector<PresetEntry>& bank, int current, const juce::String& name)
{
    return juce::isPositiveAndBelow (current, static_cast<int> (bank.size())) && bank[(size_t) current].name == name
               ? current
               : -1;
}

juce::String presetLabelText (const std::vector<PresetEntry>& bank, int current, const juce::String& name, bool edited)
{
    const auto mark = edited ? juce::String (" *") : juce::String();
    if (juce::isPositiveAndBelow (current, static_cast<int> (bank.size())))
    {
        const auto& row = bank[(size_t) current];
        if (row.name == name && row.category.isNotEmpty())
            return row.category + "   " + name + mark;
    }
    return name + mark;
}

namespace {
// 5 × 7 dot-matrix glyphs, one byte per row, 16 = leftmost column.
constexpr juce::uint8 glyphR[7] = { 0x1e, 0x11, 0x11, 0x1e, 0x14, 0x12, 0x11 };
constexpr juce::uint8 glyphQ[7] = { 0x0e, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0d };
constexpr juce::uint8 glyph5[7] = { 0x1f, 0x10, 0x1e, 0x01, 0x01, 0x11, 0x0e };
constexpr juce::uint8 glyph8[7] = { 0x0e, 0x11, 0x11, 0x0e, 0x11, 0x11, 0x0e };
} // namespace

PresetNameBlock58::PresetNameBlock58 (const juce::String& name, const juce::Font& font, juce::Colour colour, int width)
{
    setReadOnly (true);
    setMultiLine (true, true); // a text editor breaks a word too long for a line; a text layout would not
    setCaretVisible (false);
    setWantsKeyboardFocus (false); // Return and Escape stay the dialog's buttons'
    setScrollbarsShown (true);
    for (const auto id : { backgroundColourId, outlineColourId, focusedOutlineColourId, shadowColourId })
        setColour (id, juce::Colours::transparentBlack);
    setColour (textColourId, colour);
    setFont (font);
    setJustification (juce::Justification::centredTop);
    setText ("\"" + name + "\"", false);

    setSize (width, 1000);
    const auto lineHeight = juce::roundToInt (font.getHeight());
    setSize (width, juce::jmin (getTextHeight() + lineHeight / 2, 10 * lineHeight));
}

namespace {
/** A dialog about one preset that shows its name whole below the message. No
    icon: the framework's is drawn over the text. */
class PresetNameDialog : public juce::AlertWindow
{
public:
    PresetNameDialog (const juce::String& title, const juce::String& message, const juce::String& name)
        : juce::AlertWindow (title, message, juce::MessageBoxIconType::NoIcon)
        , nameBlock (name, getLookAndFeel().getAlertWindowMessageFont().boldened(),
                     findColour (juce::AlertWindow::textColourId), 440) // the window grows to a quarter wider
    {
        addCustomComponent (&nameBlock);
    }

private:
    PresetNameBlock58 nameBlock;
};
} // namespace

std::unique_ptr<juce::AlertWindow> makeReplaceQuestion (const juce::String& name)
{
    auto question =
        std::make_unique<PresetNameDialog> ("Replace preset", "Replace this user preset with the current patch?", name);
    question->addButton ("Replace", 1, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress ('r'));
    question->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress ('c'));
    return question;
}

TopBar58::TopBar58 (RQ58Processor& p)
    : processor (p)
{
    setLookAndFeel (&lookAndFeel);
    for (auto* b : { &previous, &next, &saveButton, &random, &presetLabel, &synthTab, &sequencerTab, &settingsTab,
                     &undoButton, &redoButton })
    {
        b->setClickingTogglesState (false);
        // a button with the focus would take Return and press itself again
        b->setWantsKeyboardFocus (false);
        b->setMouseClickGrabsKeyboardFocus (false);
        addAndMakeVisible (b);
    }
    // A preset load or a random patch from here is one step to undo.
    previous.onClick = [this] { stepPreset (-1); };
    next.onClick = [this] { stepPreset (1); };
    saveButton.onClick = [this] { save(); };
    random.onClick = [this] { processor.history.record (EditScope::everything, [this] { processor.randomPatch(); }); };
    undoButton.onClick = [this] {
        processor.history.undo();
        updateHistoryState();
    };
    redoButton.onClick = [this] {
        processor.history.redo();
        updateHistoryState();
    };
    undoButton.setTooltip ("Undo (Ctrl+Z)");
    redoButton.setTooltip ("Redo (Ctrl+Shift+Z)");
    presetLabel.onClick = [this] {
        if (onOpenBrowser && ! juce::ModifierKeys::currentModifiers.isPopupMenu())
            onOpenBrowser();
        else
            showPresetMenu();
    };
    synthTab.onClick = [this] { setTab (0); };
    sequencerTab.onClick = [this] { setTab (1); };
    settingsTab.onClick = [this] { setTab (2); };
    random.setTooltip ("Random patch (keeps the sequence and the settings)");
    onSaveFailed = [this] (const juce::String& name) {
        auto notice = std::make_unique<PresetNameDialog> (
            "Save preset",
            "The preset could not be written to " + processor.getUserPresetFolder().getFullPathName() + ".", name);
        notice->addButton ("OK", 0, juce::KeyPress (juce::KeyPress::returnKey),
                           juce::KeyPress (juce::KeyPress::escapeKey));
        notice.release()->enterModalState (true, nullptr, true);
    };
    confirmReplace = [] (const juce::String& name, std::function<void (bool)> answer) {
        makeReplaceQuestion (name).release()->enterModalState (
            true, juce::ModalCallbackFunction::create ([answer] (int result) { answer (result == 1); }), true);
    };
    setTab (0);
    updatePresetLabel();
    updateHistoryState();
    startTimer (150);
}

TopBar58::~TopBar58() { setLookAndFeel (nullptr); }

juce::TextButton& TopBar58::getButton (const juce::String& text)
{
    for (auto* b :
         { &previous, &next, &saveButton, &random, &synthTab, &sequencerTab, &settingsTab, &undoButton, &redoButton })
        if (b->getButtonText() == text)
            return *b;
    return presetLabel;
}

void TopBar58::setTab (int t)
{
    tab = t;
    synthTab.setToggleState (t == 0, juce::dontSendNotification);
    sequencerTab.setToggleState (t == 1, juce::dontSendNotification);
    settingsTab.setToggleState (t == 2, juce::dontSendNotification);
    if (onTab)
        onTab (t);
}

void TopBar58::updatePresetLabel() { showPresetLabel (processor.isPatchEdited()); }

void TopBar58::showPresetLabel (bool isEdited)
{
    edited = isEdited;
    presetLabel.setButtonText (
        presetLabelText (processor.presets, processor.getCurrentProgram(), processor.getPresetName(), edited));
    presetLabel.setTooltip (edited          ? "Edited since it was loaded"
                            : onOpenBrowser ? "Browse the presets (Ctrl+F); right-click: the preset menu"
                                            : juce::String());
    repaint();
}

void TopBar58::updateHistoryState()
{
    // the history's own timer finishes the steps the audio thread completes
    const auto canUndo = processor.history.canUndo(), canRedo = processor.history.canRedo();
    if (canUndo != undoButton.isVisible() || canRedo != redoButton.isVisible())
    {
        undoButton.setVisible (canUndo);
        redoButton.setVisible (canRedo);
    }
    if (const auto isEdited = processor.isPatchEdited(); isEdited != edited)
        showPresetLabel (isEdited);
}

void TopBar58::stepPreset (int step)
{
    const auto* rows = filteredRows ? filteredRows() : nullptr;
    const auto row = rows != nullptr ? steppedPresetIn (*rows, processor.getCurrentProgram(), step)
                                     : steppedPreset (static_cast<int> (processor.presets.size()),
                                                      processor.getCurrentProgram(), step);
    if (row >= 0)
        loadRow (row);
}

void TopBar58::loadRow (int row)
{
    if (juce::isPositiveAndBelow (row, static_cast<int> (processor.presets.size())))
        loadAsStep ([this, row] { processor.loadPreset (row); });
}

void TopBar58::loadAsStep (const std::function<void()>& load)
{
    processor.history.record (EditScope::everything, load);
    // a host that shows the current program (a VST3 preset box) learns that it changed
    processor.announceProgramChange();
}

juce::PopupMenu TopBar58::makePresetMenu()
{
    juce::PopupMenu menu;
    const auto current = tickedPresetRow (processor.presets, processor.getCurrentProgram(), processor.getPresetName());
    for (const auto& group : groupPresets (processor.presets))
    {
        juce::PopupMenu sub;
        for (const auto row : group.rows)
            sub.addItem (row + 1, processor.presets[(size_t) row].name, true, row == current);
        menu.addSubMenu (group.category, sub);
    }
    menu.addSeparator();
    menu.addItem (10000, "Init");
    menu.addItem (10001, "Show user presets folder");
    menu.setLookAndFeel (&lookAndFeel);
    return menu;
}

void TopBar58::showPresetMenu()
{
    const juce::Component::SafePointer<TopBar58> self (this);
    makePresetMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&presetLabel), [self] (int result) {
        if (self != nullptr)
            self->presetMenuChosen (result);
    });
}

void TopBar58::presetMenuChosen (int result)
{
    if (result == 10000)
        loadAsStep ([this] { processor.loadPresetData (kv::Preset(), false); });
    else if (result == 10001)
    {
        const auto folder = processor.getUserPresetFolder();
        if (folder != juce::File() && (folder.isDirectory() || folder.createDirectory()))
            folder.revealToUser();
    }
    else if (result > 0)
        loadAsStep ([this, result] { processor.loadPreset (result - 1); });
}

void TopBar58::save()
{
    auto* window = new juce::AlertWindow ("Save preset", "The preset keeps the panel, the sequence and the settings.",
                                          juce::MessageBoxIconType::NoIcon);
    window->addTextEditor ("name", processor.getPresetName());
    window->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    const juce::Component::SafePointer<TopBar58> self (this);
    window->enterModalState (true, juce::ModalCallbackFunction::create ([self, window] (int result) {
                                 if (self != nullptr && result == 1)
                                     self->requestSave (window->getTextEditorContents ("name"));
                             }),
                             true);
    // typing goes into the name, replacing the offered one; Return still saves. The dialog's
    // window is mapped by the window manager a moment later: until then it refuses the keyboard.
    if (auto* field = window->getTextEditor ("name"))
    {
        field->selectAll();
        nameFocus.request (*field);
    }
    saveDialog = window;
}

void TopBar58::requestSave (const juce::String& typedName)
{
    const auto name = typedName.trim();
    if (name.isEmpty())
        return;
    // An existing file for the name always holds a preset of exactly that name: the one the question names.
    if (! presetFileFor (processor.getUserPresetFolder(), name).existsAsFile() || ! confirmReplace)
    {
        saveAs (name);
        return;
    }
    const juce::Component::SafePointer<TopBar58> self (this);
    confirmReplace (name, [self, name] (bool replace) {
        if (self != nullptr && replace)
            self->saveAs (name);
    });
}

bool TopBar58::saveAs (const juce::String& typedName)
{
    const auto name = typedName.trim();
    if (name.isEmpty())
        return true;
    if (processor.saveUserPreset (name))
        return true;
    if (onSaveFailed)
        onSaveFailed (name);
    return false;
}

void TopBar58::paint (juce::Graphics& g)
{
    const auto h = static_cast<float> (getHeight());
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff1f1f22), 0.0f, juce::Colour (0xff121214), h));
    g.fillAll();
    g.setColour (juce::Colours::black);
    g.fillRect (0, getHeight() - 1, getWidth(), 1);

    g.setColour (juce::Colour (0xffeeebe2));
    const float pitch = 18.0f / 7.0f, dot = pitch * 0.78f, top = static_cast<float> (getHeight() / 2 - 9);
    float x = 18.0f;
    for (const auto* glyph : { glyphR, glyphQ, glyph5, glyph8 })
    {
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col)
                if (glyph[row] & (16 >> col))
                    g.fillRect (x + static_cast<float> (col) * pitch, top + static_cast<float> (row) * pitch, dot, dot);
        x += 6.0f * pitch;
    }

    g.setColour (juce::Colour (0xff8d8a82));
    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 10.0f, juce::Font::bold));
    g.drawText ("HALDEN WORKS", juce::Rectangle<int> (128, 0, 120, getHeight()), juce::Justification::centredLeft,
                true);
}

void TopBar58::resized()
{
    const auto c = getWidth() / 2, y = getHeight() / 2 - 13;
    undoButton.setBounds (c - 378, y, 60, 26);
    redoButton.setBounds (c - 314, y, 60, 26);
    previous.setBounds (c - 250, y, 28, 26);
    presetLabel.setBounds (c - 220, y, 330, 26);
    next.setBounds (c + 112, y, 28, 26);
    saveButton.setBounds (c + 146, y, 54, 26);
    random.setBounds (c + 204, y, 74, 26);
    settingsTab.setBounds (getWidth() - 114, y, 96, 26);
    sequencerTab.setBounds (settingsTab.getX() - 108, y, 104, 26);
    synthTab.setBounds (sequencerTab.getX() - 76, y, 72, 26);
}

} // namespace kv
