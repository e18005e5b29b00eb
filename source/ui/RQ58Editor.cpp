#include "RQ58Editor.h"

#include "HostKeys58.h"

#include "processor/RQ58Processor.h"

namespace kv {

SnapshotRequest SnapshotRequest::fromEnvironment()
{
    SnapshotRequest r;
    r.path = juce::SystemStats::getEnvironmentVariable ("RQ58_SNAPSHOT", {});
    if (r.path.isEmpty())
        return r;
    const auto read = [] (const char* name, const char* fallback) {
        return juce::SystemStats::getEnvironmentVariable (name, fallback).getIntValue();
    };
    r.preset = read ("RQ58_PRESET", "-1");
    r.tab = read ("RQ58_TAB", "0");
    r.hold = read ("RQ58_HOLD", "-1");
    r.body = read ("RQ58_BODY", "-1");
    r.learn = juce::SystemStats::getEnvironmentVariable ("RQ58_LEARN", {});
    r.edit = juce::SystemStats::getEnvironmentVariable ("RQ58_EDIT", {});
    r.tip = juce::SystemStats::getEnvironmentVariable ("RQ58_TIP", {});
    r.entry = juce::SystemStats::getEnvironmentVariable ("RQ58_ENTRY", {});
    r.entryText = juce::SystemStats::getEnvironmentVariable ("RQ58_ENTRY_TEXT", {});
    r.scale = juce::SystemStats::getEnvironmentVariable ("RQ58_SCL", {});
    const auto browserText = juce::SystemStats::getEnvironmentVariable ("RQ58_BROWSER", "\x01");
    r.browser = browserText != "\x01";
    r.browserText = r.browser ? browserText : juce::String();
    return r;
}

RQ58Editor::RQ58Editor (RQ58Processor& p, const juce::File& settingsFolder)
    : juce::AudioProcessorEditor (p)
    , topBar (p)
    , panel (p)
    , sequencerPage (p)
    , settingsPage (p)
    , lowerBar (p)
    , browser (p)
    , synth (p)
    , settings (settingsFolder)
    , computerKeyboard (p.keyboardState, *this)
{
    baseWidth = panel.getWidth();
    baseHeight = panel.getHeight() + 76;

    addAndMakeVisible (content);
    for (auto* child :
         std::initializer_list<juce::Component*> { &topBar, &panel, &sequencerPage, &settingsPage, &lowerBar })
        content.addAndMakeVisible (child);

    content.setBounds (0, 0, baseWidth, baseHeight);
    topBar.setBounds (0, 0, baseWidth, 46);
    panel.setTopLeftPosition (0, 46);
    sequencerPage.setTopLeftPosition (0, 46);
    settingsPage.setTopLeftPosition (0, 46);
    lowerBar.setBounds (0, panel.getHeight() + 46, baseWidth, 30);
    sequencerPage.setVisible (false);
    settingsPage.setVisible (false);
    content.addChildComponent (browser);
    browser.setBounds (0, 46, baseWidth, panel.getHeight());
    topBar.onOpenBrowser = [this] { openBrowser(); };
    topBar.updatePresetLabel(); // its tooltip names the browser now
    topBar.filteredRows = [this]() -> const std::vector<int>* {
        return browser.isFiltered() ? &browser.getRows() : nullptr;
    };
    browser.onLoad = [this] (int row) { topBar.loadRow (row); };
    browser.onClose = [this] {
        if (isShowing())
            grabKeyboardFocus(); // the keys play again
    };

    panel.getOctaveShift = [this] { return octaveShift; };
    topBar.onTab = [this] (int tab) {
        if (browser.isOpen())
            browser.close(); // a page asked for is a page shown
        panel.setVisible (tab == 0);
        sequencerPage.setVisible (tab == 1);
        settingsPage.setVisible (tab == 2);
        if (juce::isPositiveAndBelow (tab, 3))
            synth.editorPage = tab; // kept with the instance
    };
    lowerBar.onOctave = [this] (int delta) {
        octaveShift = juce::jlimit (-3, 3, octaveShift + delta);
        lowerBar.octave = octaveShift;
        lowerBar.repaint();
        panel.refresh(); // the keys shown pressed follow the octave
    };
    // Z and X move the same octave as the lower bar's buttons: the computer keys play what the
    // on-screen keyboard shows, and the OCTAVE field says where that is.
    computerKeyboard.onOctave = [this] (int delta) { lowerBar.onOctave (delta); };
    computerKeyboard.getOctave = [this] { return octaveShift; };
    // Only the standalone program owns its audio device; a host may simply not be playing.
    if (synth.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
        lowerBar.isAudioDeviceMissing = [this] { return ! synth.audioRunning.load(); };
    synth.onPresetChanged = [this] {
        topBar.updatePresetLabel();
        browser.bankChanged();
        repaint();
    };

    // Keys reach the editor from whichever page has the mouse's click: the editor takes the
    // keyboard itself, on any press inside it and when its window becomes active.
    setWantsKeyboardFocus (true);
    addMouseListener (this, true);
    juce::Desktop::getInstance().addFocusChangeListener (this);

    // The computer keyboard plays in the standalone program; a host uses those keys itself.
    const bool standalone = synth.wrapperType == juce::AudioProcessor::wrapperType_Standalone
                            || juce::JUCEApplicationBase::isStandaloneApp();
    ownsWindow = standalone;
    computerKeyboard.setEnabled (settings.getComputerKeyboard (standalone));
    addKeyListener (&computerKeyboard);
    computerKeysSwitch.isOn = [this] { return computerKeyboard.isEnabled(); };
    computerKeysSwitch.onChange = [this] (bool on) { setComputerKeyboard (on); };
    settingsPage.addAndMakeVisible (computerKeysSwitch);
    computerKeysSwitch.setBounds (ComputerKeysSwitch58::placeOnPage());

    // The size the instance was left at (a new one: the default, or in the standalone program the
    // scale its settings kept), no larger than the main display's usable area; the window watch
    // fits it again to the display the window comes to show on, with its title bar.
    const juce::Rectangle<int> base (baseWidth, baseHeight);
    constrainer = std::make_unique<EditorConstrainer58> (base);
    setConstrainer (constrainer.get());
    setResizable (true, true);
    const auto* screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    const auto opening = openingSize ({ synth.editorWidth.load(), synth.editorHeight.load() },
                                      ownsWindow ? settings.getScale (defaultEditorScale) : defaultEditorScale, base,
                                      screen != nullptr ? usableArea (*screen) : juce::Rectangle<int>());
    setSize (opening.getWidth(), opening.getHeight());
    windowWatch = std::make_unique<EditorWindowWatch58> (*this, base, standalone);
    sizeRestored = true;
    topBar.setTab (synth.editorPage.load());

    const auto request = SnapshotRequest::fromEnvironment();
    if (request.path.isEmpty())
        return;
    const juce::Component::SafePointer<RQ58Editor> self (this);
    juce::Timer::callAfterDelay (800, [self, request] {
        if (self != nullptr)
            self->prepareSnapshot (request);
    });
    juce::Timer::callAfterDelay (3500, [self, request] {
        if (self == nullptr)
            return;
        // just before the picture: a pointer or focus change in between would take them away
        self->showSnapshotOverlays (request);
        self->writeSnapshot (juce::File (request.path));
    });
}

RQ58Editor::~RQ58Editor()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    synth.onPresetChanged = nullptr;
    removeKeyListener (&computerKeyboard);
}

void RQ58Editor::paint (juce::Graphics& g) { g.fillAll (juce::Colour (0xff0e0e0f)); }

void RQ58Editor::resized()
{
    // A window of another shape than the panel's (maximised, tiled, a host's own) shows the
    // whole panel, centred; the paint fills the bands.
    const juce::Rectangle<int> base (baseWidth, baseHeight);
    content.setTransform (letterbox (getLocalBounds(), base));

    // The corner resizer keeps its size in window pixels whatever the scale.
    if (resizableCorner != nullptr)
    {
        const auto corner = getLocalBounds()
                                .removeFromBottom (resizableCorner->getHeight())
                                .removeFromRight (resizableCorner->getWidth());
        lowerBar.keepClearOf (lowerBar.getLocalArea (this, corner).getIntersection (lowerBar.getLocalBounds()));
    }

    if (! sizeRestored || (windowWatch != nullptr && windowWatch->isFitting()))
        return;
    // a maximised or edge-to-edge window keeps the size the person left it at before
    const auto onScreen = getScreenBounds();
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (onScreen);
        display != nullptr && spansArea (onScreen, usableArea (*display)))
        return;
    // The panel's size, not the window's: the instance opens at it next time.
    const auto scale = fittingScale (getLocalBounds(), base);
    const auto panelSize = panelSizeAt (scale, base);
    synth.editorWidth = panelSize.getWidth();
    synth.editorHeight = panelSize.getHeight();
    if (ownsWindow)
        settings.setScale (scale);
}

bool RQ58Editor::keyPressed (const juce::KeyPress& key)
{
    // Typing that comes before an open value field holds the keyboard (its window took the focus
    // back a moment late) is the field's, not the computer keyboard's or the host's.
    for (auto* field : { &panel.getValueField(), &settingsPage.getValueField() })
        if (field->isOpen() && ! field->text.hasKeyboardFocus (false))
        {
            if (field->isShowing())
                field->text.grabKeyboardFocus();
            return field->text.keyPressed (key);
        }

    // the browser's keys while it shows, wherever the keyboard is in the editor
    if (browser.isOpen() && browser.keyPressed (key))
        return true;

    // the last stop of a key nothing in the editor used: the host's own keys (its transport) go on to it
    const auto mods = key.getModifiers();
    if (! mods.isCommandDown() || mods.isAltDown())
        return passKeyToHost (*this, key);
    const auto code = key.getKeyCode();
    const bool z = code == 'Z' || code == 'z', y = code == 'Y' || code == 'y';
    if ((code == 'F' || code == 'f') && ! mods.isShiftDown())
    {
        openBrowser();
        return true;
    }
    if (z && ! mods.isShiftDown())
        synth.history.undo();
    else if ((z && mods.isShiftDown()) || (y && ! mods.isShiftDown()))
        synth.history.redo();
    else
        return passKeyToHost (*this, key);
    topBar.updateHistoryState();
    return true;
}

void RQ58Editor::openBrowser()
{
    if (! browser.isOpen())
        browser.open();
    else
        browser.getSearchField().grabKeyboardFocus();
    browser.getSearchField().selectAll();
}

bool RQ58Editor::isInterestedInFileDrag (const juce::StringArray& files)
{
    return std::any_of (files.begin(), files.end(), [] (const juce::String& path) {
        return juce::File::isAbsolutePath (path) && isImportable (juce::File (path));
    });
}

void RQ58Editor::filesDropped (const juce::StringArray& files, int, int)
{
    juce::Array<juce::File> dropped;
    for (const auto& path : files)
        if (juce::File::isAbsolutePath (path))
            dropped.add (juce::File (path));
    openBrowser(); // where the new rows, and what was refused, show
    browser.importFiles (dropped);
}

void RQ58Editor::setComputerKeyboard (bool on)
{
    computerKeyboard.setEnabled (on);
    settings.setComputerKeyboard (on);
    computerKeysSwitch.repaint();
    takeKeyboardFocusToPlay();
}

bool RQ58Editor::holdsKeyboardWhileActive() const { return ownsWindow || computerKeyboard.isEnabled(); }

void RQ58Editor::takeKeyboardFocusToPlay()
{
    if (holdsKeyboardWhileActive() && isShowing() && ! hasKeyboardFocus (true))
        grabKeyboardFocus();
}

void RQ58Editor::mouseDown (const juce::MouseEvent&)
{
    // after the child's own handling: a value field it opened keeps the keyboard it took
    if (isShowing() && ! hasKeyboardFocus (true))
        grabKeyboardFocus();
}

void RQ58Editor::globalFocusChanged (juce::Component* focused)
{
    if (! isShowing() || hasKeyboardFocus (true) || ! holdsKeyboardWhileActive())
        return;
    auto* window = getTopLevelComponent();
    // The framework gives an activated window's keyboard to the window itself, and a closing
    // field or dialog leaves it with nobody; in the standalone program the window's own
    // Options button takes it on a click. In each case the keys belong to the editor.
    const bool toWindow =
        focused != nullptr && (focused->isParentOf (this) || (ownsWindow && window->isParentOf (focused)));
    const bool toNobody = focused == nullptr && getPeer() != nullptr && getPeer()->isFocused();
    if (toWindow || toNobody)
        grabKeyboardFocus();
}

void RQ58Editor::visibilityChanged() { takeKeyboardFocusToPlay(); }

void RQ58Editor::parentHierarchyChanged() { takeKeyboardFocusToPlay(); }

void RQ58Editor::prepareSnapshot (const SnapshotRequest& request)
{
    if (request.preset >= 0)
        synth.loadPreset (request.preset);
    if (request.body >= 0)
        synth.setParameterValue ("body", static_cast<float> (request.body));
    topBar.setTab (request.tab);
    if (request.hold >= 0)
        for (const auto note : { request.hold, request.hold + 4, request.hold + 7 })
            if (note < 128)
                synth.keyboardState.noteOn (1, note, 0.8f);
    if (request.learn.isNotEmpty())
        synth.startMidiLearn (request.learn);
    if (auto* p = synth.parameters.getParameter (request.edit))
    {
        // an edited patch with a step to undo and one to redo
        for (int i = 0; i < 2; ++i)
        {
            p->beginChangeGesture();
            p->setValueNotifyingHost (std::fmod (p->getValue() + 0.2f, 1.0f));
            p->endChangeGesture();
        }
        synth.history.undo();
        topBar.updateHistoryState();
    }
    if (request.scale.isNotEmpty())
    {
        // An empty or binary file is no scale: the picture keeps the tuning it had.
        juce::MemoryBlock bytes;
        if (juce::File (request.scale).loadFileAsData (bytes)
            && tuningFileProblem (bytes.getData(), bytes.getSize()).isEmpty())
            synth.loadTuning (tuningFileText (bytes.getData(), bytes.getSize()), {});
    }
    if (request.browser)
    {
        openBrowser();
        browser.setSearchText (request.browserText);
    }
    panel.refresh();
    settingsPage.refresh();
    sequencerPage.tick();
}

void RQ58Editor::showSnapshotOverlays (const SnapshotRequest& request)
{
    if (request.tip.isNotEmpty())
    {
        // Panel controls are searched before settings items, so the panel wins if both know the
        // id; an id unknown to both shows nothing.
        if (const auto* c = panel.findControl (request.tip))
            panel.showValueTip (*c);
        else if (const auto* item = settingsPage.findItem (request.tip))
            settingsPage.showValueTip (*item);
    }
    if (request.entry.isNotEmpty())
    {
        auto* field = &panel.getValueField();
        if (const auto* c = panel.findControl (request.entry))
            panel.openValueField (*c);
        else if (const auto* item = settingsPage.findItem (request.entry))
        {
            field = &settingsPage.getValueField();
            settingsPage.openValueField (*item);
        }
        // Text is committed only into a field that really opened, so an unmatched id leaves the
        // values as they are.
        if (field->isOpen() && request.entryText.isNotEmpty())
        {
            field->text.setText (request.entryText);
            field->commit();
        }
    }
}

juce::Image RQ58Editor::takeSnapshot()
{
    // Drawn from the unscaled content at twice the design size, so the picture doesn't depend on
    // the window: a 1000 by 600 layout gives 2000 by 1200 pixels.
    return content.createComponentSnapshot ({ 0, 0, baseWidth, baseHeight }, true, 2.0f);
}

bool RQ58Editor::writeSnapshot (const juce::File& file)
{
    const auto image = takeSnapshot();
    // FileOutputStream appends to an existing file, so without this the new PNG would land behind
    // the old data.
    file.deleteFile();
    juce::FileOutputStream out (file, 16384);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

} // namespace kv
