// The standalone program as a person meets it: started fresh on a display of
// its own under a window manager (openbox on Xvfb), its window clicked and
// typed into through XTEST, closed with the window manager's close, and then
// what it saved read back. Events synthesized into components skip the window
// system: keyboard focus, menus, dialogs and the window manager's own moves
// are what these scenarios are about.

#include "Standalone.h"

#include "catalogue/ParameterCatalogue.h"
#include "patch/Preset.h"
#include "support/ScratchFolder.h"
#include "ui/RQ58Editor.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdlib>

namespace window_test {
namespace {

juce::String describe (Rect r)
{
    return juce::String (r.getWidth()) + "x" + juce::String (r.getHeight()) + " at " + juce::String (r.getX()) + ","
           + juce::String (r.getY());
}

/** One scenario's display, program and hands. */
struct Session
{
    Session (const std::string& screenSize, bool windowManagerLater)
        : display (RQ58_WINDOW_RUNNER, screenSize, windowManagerLater)
        , person (display.displayName())
        , app (display, home.folder)
    {}

    /** With RQ58_WINDOW_TEST_PICTURES set to a folder, a failed scenario leaves a picture of its screen there. */
    ~Session()
    {
        const auto* folder = std::getenv ("RQ58_WINDOW_TEST_PICTURES");
        if (folder == nullptr || ! display.isUp() || ! testing::Test::HasFailure())
            return;
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        const auto name = juce::String (test->name()).fromLastOccurrenceOf ("/", false, false) + ".png";
        (app.isRunning() || lastLook.isEmpty() ? display.screen().takeAll() : lastLook)
            .save (juce::File (folder).getChildFile (name));
    }

    Picture lastLook; // the screen as the program was closed

    ScratchFolder home { "rq58-window" };
    VirtualDisplay display;
    Person person;
    Standalone app;
    const EditorLayout& layout = EditorLayout::get();

    /** Starts the program; false (the test has failed) when it does not show. */
    bool start()
    {
        if (! display.isUp())
        {
            ADD_FAILURE() << display.problem();
            return false;
        }
        juce::String why;
        if (! app.start (why))
        {
            ADD_FAILURE() << why;
            return false;
        }
        return true;
    }

    EditorOnScreen editor() const { return app.editor(); }
    Picture picture (juce::Rectangle<float> base) const { return display.screen().take (editor().toScreen (base)); }

    /** Waits until a part of the editor looks other than before (shown) or like it (restored). */
    bool waitForChange (juce::Rectangle<float> base, const Picture& before, int ms = 3000) const
    {
        return waitUntil (ms, [&] { return ! picture (base).sameAs (before, 8); });
    }
    bool waitForSame (juce::Rectangle<float> base, const Picture& before, int ms = 3000) const
    {
        return waitUntil (ms, [&] { return picture (base).sameAs (before, 8); });
    }

    void click (juce::Rectangle<float> base, int button = 1) const { person.click (editor().centreOf (base), button); }
    void clickButton (const char* text) const { click (layout.button (text)); }

    /** The pointer to the logo, where it shows no tip and covers nothing. */
    void moveAway() const { person.moveTo (editor().toScreen (juce::Point<float> (60.0f, 23.0f))); }

    void showSettingsPage()
    {
        const auto page = juce::Rectangle<float> (0.0f, 46.0f, (float) layout.baseWidth, 842.0f);
        const auto before = picture (page);
        clickButton ("SETTINGS");
        moveAway();
        EXPECT_TRUE (waitForChange (page, before)) << "a click on SETTINGS did not show the settings page";
    }

    /** The pop-up menu of the program that shows next; 0 when none showed. */
    unsigned long waitForMenu() const
    {
        return app.waitForOtherWindow (3000,
                                       [this] (unsigned long w) { return display.screen().isOverrideRedirect (w); });
    }

    /** Chooses a row of a menu the way a hand does: onto the row, until it lights, then a click
        (again, as a person would, while the menu stays). False when the menu did not close.
        rows: 'h' a section header, 'i' an item, 's' a separator, top to bottom. */
    bool chooseFromMenu (unsigned long menu, const std::string& rows, size_t row) const
    {
        // the framework's menu: items 22 pixels high, headers half as high again, separators 10, a border of 2
        const auto height = [] (char kind) { return kind == 'h' ? 33.0 : kind == 's' ? 10.0 : 22.0; };
        const auto area = display.screen().areaOf (menu);
        double total = 0.0, above = 0.0;
        for (size_t i = 0; i < rows.size(); ++i)
        {
            if (i < row)
                above += height (rows[i]);
            total += height (rows[i]);
        }
        const auto scale = (area.getHeight() - 4.0) / total;
        const juce::Point<int> spot { area.getCentreX(),
                                      area.getY() + 2 + juce::roundToInt (scale * (above + height (rows[row]) / 2.0)) };
        const auto line = Rect (area.getX() + 4, spot.y - 3, area.getWidth() - 8, 6);
        const auto unlit = display.screen().take (line);
        person.moveTo (spot);
        // a menu that opens under the pointer may show the row lit already
        waitUntil (1000, [&] { return ! display.screen().take (line).sameAs (unlit, 8); });
        const auto isOpen = [&] {
            const auto open = app.otherWindows();
            return std::find (open.begin(), open.end(), menu) != open.end();
        };
        for (int attempt = 0; attempt < 3 && isOpen(); ++attempt)
        {
            person.click (spot);
            waitUntil (1500, [&] { return ! isOpen(); });
        }
        return ! isOpen();
    }

    /** Opens a control's menu with a right-click and chooses "Type a value..." in it. */
    bool chooseTypeAValue (juce::Rectangle<float> control, const std::string& rows)
    {
        click (control, 3);
        const auto menu = waitForMenu();
        if (menu == 0)
        {
            ADD_FAILURE() << "a right-click on the control showed no menu";
            return false;
        }
        if (chooseFromMenu (menu, rows, rows.size() - 1))
            return true;
        ADD_FAILURE() << "three clicks on \"Type a value...\" left its menu open";
        return false;
    }

    /** Closes the program with the window manager's close and reads what it saved. */
    SavedState closeAndRead()
    {
        lastLook = display.screen().takeAll();
        const auto code = app.closeAsAPerson();
        EXPECT_TRUE (code.has_value()) << "the window manager's close did not end the program";
        EXPECT_EQ (code.value_or (0), 0) << "the program ended with an error at the close:\n" << app.log();
        const auto state = app.savedState();
        EXPECT_TRUE (state.found) << "the program saved no state in " << app.settingsFile().getFullPathName();
        return state;
    }
};

/** The panel of the Init patch, which a fresh start loads. */
kv::Preset initPatch() { return kv::Preset::fromVar (juce::JSON::parse (juce::File (RQ58_INIT_PRESET))); }

/** The panel controls whose saved values differ from the Init patch's, named. */
juce::String panelDifferences (const SavedState& state)
{
    const auto init = initPatch();
    juce::StringArray moved;
    for (int i = 0; i < numPanelParams; ++i)
        if (! (std::abs (state[panelParams[i].id] - init.panel[(size_t) i]) < 1.0e-4f))
            moved.add (juce::String (panelParams[i].id) + " " + juce::String (state[panelParams[i].id]) + " (Init "
                       + juce::String (init.panel[(size_t) i]) + ")");
    return moved.joinIntoString (", ");
}

//==============================================================================
// The scenarios.

/** A fresh start, a click on one of the top bar's preset buttons, Ctrl+Z: the panel is the Init patch again. */
void ctrlZAfterATopBarButton (Session& s, const char* button)
{
    if (! s.start())
        return;
    const auto undo = s.layout.button ("UNDO"), redo = s.layout.button ("REDO");
    const auto undoHidden = s.picture (undo), redoHidden = s.picture (redo);
    s.clickButton (button);
    s.moveAway();
    EXPECT_TRUE (s.waitForChange (undo, undoHidden)) << "a click on " << button << " showed no UNDO";
    s.person.key ("ctrl+z");
    const bool redoShown = s.waitForChange (redo, redoHidden);
    const auto state = s.closeAndRead();
    EXPECT_TRUE (redoShown) << "Ctrl+Z after " << button << " on a fresh start did nothing: no REDO showed";
    EXPECT_EQ (state.presetName, "Init") << "Ctrl+Z after " << button << " left the patch " << state.presetName;
    EXPECT_EQ (panelDifferences (state), "") << "the panel was not restored by Ctrl+Z";
}

void ctrlZAfterRandom (Session& s) { ctrlZAfterATopBarButton (s, "RANDOM"); }
void ctrlZAfterNextPreset (Session& s) { ctrlZAfterATopBarButton (s, ">"); }

/** A fresh start, a computer key held: the key plays, with no click into the window first. */
void keysPlayFromTheStart (Session& s)
{
    if (! s.start())
        return;
    const auto keys = s.layout.keyboard;
    const auto idle = s.picture (keys);
    s.person.keyDown ("a");
    const bool played = s.waitForChange (keys, idle, 2000);
    s.person.keyUp ("a");
    EXPECT_TRUE (played) << "A held on a fresh start drew no key down: the keys reach the editor only after a click";
    EXPECT_TRUE (s.waitForSame (keys, idle)) << "the key stayed down after A came up";
}

enum class ValueField
{
    panelMenu,    // right-click, "Type a value..."
    settingsMenu, // the same on the settings page
    ctrlClick     // Ctrl+click on the panel, the first click into the window
};

/** The typed-value field opened, the text typed once it shows and Return: the value is applied. */
void typedValueApplied (Session& s, ValueField way)
{
    if (! s.start())
        return;
    const bool onSettingsPage = way == ValueField::settingsMenu;
    if (onSettingsPage)
        s.showSettingsPage();
    const auto control = onSettingsPage ? s.layout.item ("slide_time") : s.layout.control ("vcf_freq");
    const auto text = onSettingsPage ? "250 ms" : "250 Hz";
    // the field opens above the control: typed once it shows, the pointer left where it was
    const auto around = control.expanded (120.0f, 90.0f);
    const auto closed = s.picture (around);
    if (way == ValueField::ctrlClick)
        s.person.clickHolding ("ctrl", s.editor().centreOf (control));
    // the settings page's menu has no separator before its last rows
    else if (! s.chooseTypeAValue (control, onSettingsPage ? "hiiii" : "hiisii"))
        return;
    s.waitForChange (around, closed, 1500);
    // a person sees the field before typing into it: a quick reaction's quarter of a second
    juce::Thread::sleep (250);
    const auto focus = s.display.screen().keyboardFocus();
    s.person.type (text);
    s.person.key ("Return");
    const auto state = s.closeAndRead();
    if (onSettingsPage)
        EXPECT_NEAR (state["slide_time"], 0.25f, 0.002f)
            << "typed \"250 ms\" and Return in the SLIDE field: it reads "
            << settingValueToText (SettingIndex::slideTime, state["slide_time"]) << "; the keyboard was with " << focus;
    else
    {
        // 10 Hz times 2000 to the power of the control's position
        const auto position = static_cast<float> (std::log (25.0) / std::log (2000.0));
        EXPECT_NEAR (state["vcf_freq"], position, 0.002f)
            << "typed \"250 Hz\" and Return in the Freq field: it reads "
            << panelValueToText (panelIndex ("vcf_freq"), state["vcf_freq"]) << "; the keyboard was with " << focus;
    }
}

void typedValueOnThePanel (Session& s) { typedValueApplied (s, ValueField::panelMenu); }
void typedValueOnTheSettingsPage (Session& s) { typedValueApplied (s, ValueField::settingsMenu); }
void typedValueAfterACtrlClick (Session& s) { typedValueApplied (s, ValueField::ctrlClick); }

/** SAVE, the dialog waited for, a name typed and Return, three times: each under its typed name. */
void saveTakesTheTypedName (Session& s)
{
    if (! s.start())
        return;
    const auto isSaveDialog = [&s] (unsigned long w) { return s.display.screen().titleOf (w) == "Save preset"; };
    for (const auto* name : { "Night Drive", "Glass Bells", "Low Tide" })
    {
        s.clickButton ("SAVE");
        const auto dialog = s.app.waitForOtherWindow (5000, isSaveDialog);
        if (dialog == 0)
        {
            ADD_FAILURE() << "a click on SAVE showed no \"Save preset\" dialog before \"" << name << "\"";
            break;
        }
        s.person.type (name);
        s.person.key ("Return");
        if (! waitUntil (3000, [&] { return s.app.otherWindows().empty(); }))
        {
            ADD_FAILURE() << "typed \"" << name << "\" and Return: a dialog stayed open ("
                          << s.display.screen().titleOf (s.app.otherWindows().back()) << ")";
            break;
        }
        juce::StringArray saved;
        bool found = false;
        for (const auto& [file, presetName] : s.app.userPresets())
        {
            saved.add (presetName);
            found = found || presetName == name;
        }
        if (! found)
        {
            ADD_FAILURE() << "typed \"" << name << "\" and Return in the Save preset dialog; the user presets are: "
                          << saved.joinIntoString (", ");
            break;
        }
    }
    const auto state = s.closeAndRead();
    EXPECT_EQ (s.app.userPresets().size(), 3u);
    EXPECT_EQ (state.presetName, "Low Tide") << "the patch is not called by the name it was last saved under";
}

/** A list click undone, then a settings fader dragged: one step, which clears the redo and Ctrl+Z takes back. */
void settingsFaderDragIsOneStep (Session& s)
{
    if (! s.start())
        return;
    s.showSettingsPage();
    const auto undo = s.layout.button ("UNDO"), redo = s.layout.button ("REDO");
    const auto undoHidden = s.picture (undo), redoHidden = s.picture (redo);

    const auto unison = s.layout.item ("unison");
    s.click (unison.withHeight (unison.getHeight() / 4.0f).translated (0.0f, unison.getHeight() / 4.0f));
    s.moveAway();
    ASSERT_TRUE (s.waitForChange (undo, undoHidden)) << "a click on UNISON's second row showed no UNDO";
    s.clickButton ("UNDO");
    s.moveAway();
    ASSERT_TRUE (s.waitForChange (redo, redoHidden)) << "a click on UNDO showed no REDO";

    const auto detune = s.layout.item ("detune");
    const auto before = s.picture (detune);
    s.person.drag (s.editor().centreOf (detune), s.editor().toScreen (detune.getCentre().translated (0.0f, -60.0f)));
    s.moveAway();
    EXPECT_TRUE (s.waitForChange (detune, before)) << "the drag did not move DETUNE";
    EXPECT_TRUE (s.waitForSame (redo, redoHidden))
        << "after the DETUNE drag the top bar still offers REDO of the UNISON click undone before it";
    EXPECT_TRUE (s.waitForChange (undo, undoHidden)) << "no UNDO after the DETUNE drag";

    s.person.key ("ctrl+z");
    EXPECT_TRUE (s.waitForSame (detune, before)) << "Ctrl+Z did not take the DETUNE drag back";
    const auto state = s.closeAndRead();
    const auto& rows = settingsParams();
    EXPECT_NEAR (state["detune"], rows[SettingIndex::detune].defaultValue, 0.01f)
        << "DETUNE was left at " << settingValueToText (SettingIndex::detune, state["detune"]);
    EXPECT_EQ (state["unison"], rows[SettingIndex::unison].defaultValue)
        << "UNISON was left at " << settingValueToText (SettingIndex::unison, state["unison"]);
}

/** A computer key held, the editor's sight of it taken away while it comes up: its note ends. */
void heldKeyEndsWhileAway (Session& s, bool inTheSaveDialog)
{
    if (! s.start())
        return;
    s.click ({ s.layout.quietSpot, s.layout.quietSpot }); // the panel has the keyboard, whatever a fresh start gives
    s.moveAway();
    const auto keys = s.layout.keyboard;
    const auto idle = s.picture (keys);
    s.person.keyDown ("a");
    if (! s.waitForChange (keys, idle, 2000))
    {
        s.person.keyUp ("a");
        ADD_FAILURE() << "A held after a click on the panel drew no key down";
        return;
    }
    if (inTheSaveDialog)
    {
        s.clickButton ("SAVE");
        const auto dialog = s.app.waitForOtherWindow (5000);
        s.person.keyUp ("a");
        EXPECT_NE (dialog, 0u) << "a click on SAVE showed no dialog";
        s.person.key ("Escape");
        EXPECT_TRUE (waitUntil (3000, [&] { return s.app.otherWindows().empty(); }))
            << "Escape did not close the Save preset dialog";
    }
    else
    {
        s.click (s.layout.control ("vcf_freq"), 3);
        const auto menu = s.waitForMenu();
        s.person.keyUp ("a");
        EXPECT_NE (menu, 0u) << "a right-click on Freq showed no menu";
        s.click ({ s.layout.quietSpot, s.layout.quietSpot }); // away from the menu, which closes it
        EXPECT_TRUE (waitUntil (3000, [&] { return s.app.otherWindows().empty(); }))
            << "a click beside the menu did not close it";
    }
    s.moveAway();
    EXPECT_TRUE (s.waitForSame (keys, idle, 1500))
        << "A came up while " << (inTheSaveDialog ? "the Save preset dialog" : "a control's menu")
        << " was open: its key is still drawn down, the note plays on";
}

void heldKeyEndsAcrossAMenu (Session& s) { heldKeyEndsWhileAway (s, false); }
void heldKeyEndsAcrossTheSaveDialog (Session& s) { heldKeyEndsWhileAway (s, true); }

/** Maximised on a screen of another shape: the whole interface shows, centred, with bands of the editor's fill. */
void maximisedShowsTheWholePanel (Session& s)
{
    if (! s.start())
        return;
    s.person.maximise (s.app.mainWindow(), true);
    auto& screen = s.display.screen();
    ASSERT_TRUE (waitUntil (5000, [&] { return screen.isMaximised (s.app.mainWindow()); }))
        << "the window manager did not maximise the window";
    Picture last;
    waitUntil (5000, [&] {
        const auto now = screen.take (s.editor().area);
        const bool settled = now.sameAs (last, 0) && now.area.getWidth() > 1000;
        last = now;
        return settled;
    });
    const auto e = s.editor();
    const auto whole =
        e.toScreen (juce::Rectangle<float> (0.0f, 0.0f, (float) s.layout.baseWidth, (float) s.layout.baseHeight));
    const auto picture = screen.take (e.area);
    const auto where = "maximised to " + describe (e.area) + ", the interface would fit at " + describe (whole);

    // bands of the editor's fill beside a whole interface
    std::vector<Rect> bands { e.area.withRight (whole.getX()), e.area.withLeft (whole.getRight()),
                              e.area.withBottom (whole.getY()), e.area.withTop (whole.getBottom()) };
    for (const auto& band : bands)
        if (band.getWidth() > 4 && band.getHeight() > 4)
        {
            // without the window's resize corner, drawn over the editor's bottom right
            auto inner = band.reduced (2);
            if (inner.getRight() == e.area.getRight() - 2 && inner.getBottom() == e.area.getBottom() - 2)
                inner =
                    inner.getWidth() > inner.getHeight() ? inner.withTrimmedRight (24) : inner.withTrimmedBottom (24);
            const auto c = picture.meanColour (inner);
            EXPECT_TRUE (picture.spread (inner) <= 8 && c.getRed() < 24 && c.getGreen() < 24 && c.getBlue() < 24)
                << where << ": the band " << describe (inner) << " is not the editor's plain fill (mean "
                << c.toDisplayString (false) << "): the interface is not centred";
        }

    // the top bar along the top, the keys, and the lower bar along the bottom, where a whole interface puts them
    // (whole rows, by their median: the bars' letters do not count)
    const auto row = [&] (float y) {
        return e.toScreen (juce::Rectangle<float> (0.0f, y, (float) s.layout.baseWidth, 2.0f));
    };
    const auto top = picture.medianLuminance (row (3.0f));
    EXPECT_LT (top, 40.0f) << where << ": the top bar is not along its top (brightness " << top << ")";
    const auto keys = picture.medianLuminance (e.toScreen (s.layout.keyboard.reduced (20.0f)));
    EXPECT_GT (keys, 100.0f) << where << ": the keys are not where the whole panel puts them (brightness " << keys
                             << ")";
    const auto lower = picture.medianLuminance (row (s.layout.lowerBar.getCentreY()));
    EXPECT_LT (lower, 40.0f) << where << ": the lower bar is not along its bottom, cut off (brightness " << lower
                             << ")";
}

/** After a maximise and its undoing, the window can be made smaller by its corner, and the next start keeps that size.
 */
void smallerSizeAfterMaximiseIsKept (Session& s)
{
    if (! s.start())
        return;
    auto& screen = s.display.screen();
    const auto window = s.app.mainWindow();
    const auto first = s.app.windowArea();
    s.person.maximise (window, true);
    ASSERT_TRUE (waitUntil (5000, [&] {
        return screen.isMaximised (window) && s.app.windowArea().getWidth() > first.getWidth();
    })) << "the window manager did not maximise the window";
    s.person.maximise (window, false);
    EXPECT_TRUE (
        waitUntil (5000, [&] { return ! screen.isMaximised (window) && s.app.windowArea().getWidth() < 1590; }))
        << "un-maximised, the window stayed at " << describe (s.app.windowArea());
    const auto restored = s.app.windowArea();

    // the corner, dragged up and left by a third of the width
    const auto corner = restored.getBottomRight() - juce::Point<int> (2, 2);
    s.person.drag (corner, corner - juce::Point<int> (restored.getWidth() / 3, restored.getHeight() / 3));
    waitUntil (3000, [&] { return s.app.windowArea() != restored; });
    const auto smaller = s.app.windowArea();
    EXPECT_LT (smaller.getWidth(), restored.getWidth() - 100)
        << "dragging the corner after a maximise left the window at " << describe (smaller);
    s.closeAndRead();

    juce::String why;
    ASSERT_TRUE (s.app.start (why)) << why;
    const auto next = s.app.windowArea();
    EXPECT_NEAR (next.getWidth(), smaller.getWidth(), 2)
        << "left at " << describe (smaller) << ", it opened at " << describe (next);
    EXPECT_NEAR (next.getHeight(), smaller.getHeight(), 2)
        << "left at " << describe (smaller) << ", it opened at " << describe (next);
    s.closeAndRead();
}

/** A scale kept from a bigger monitor: the window opens whole on this one, its title bar included. */
void tooLargeAWindowOpensOnTheScreen (Session& s)
{
    const auto folder = s.app.editorSettingsFolder();
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.getChildFile ("Editor.settings")
                     .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                       "  <VALUE name=\"windowScale\" val=\"1.5\"/>\n</PROPERTIES>\n"));
    if (! s.start())
        return;
    const auto screen = s.display.screen().bounds();
    const auto outer = s.display.screen().outerAreaOf (s.app.mainWindow());
    EXPECT_TRUE (screen.contains (outer))
        << "on a " << screen.getWidth() << "x" << screen.getHeight() << " screen the window opened at "
        << describe (outer) << ": its title bar, close button or resize corner is off the screen";
    s.closeAndRead();
}

/** The window manager started after the program; the Audio/MIDI Settings window closed with its close: the program goes
 * on. */
void closingAudioSettingsKeepsTheProgram (Session& s)
{
    if (! s.start())
        return;
    ASSERT_TRUE (s.display.startWindowManager()) << "openbox did not start";
    auto& screen = s.display.screen();
    EXPECT_TRUE (waitUntil (3000, [&] { return screen.isManaged (s.app.mainWindow()); }))
        << "openbox did not take the program's window";

    // the Options button sits at the left of the window's own title bar
    s.person.click (s.app.windowArea().getPosition() + juce::Point<int> (38, 15));
    const auto menu = s.waitForMenu();
    ASSERT_NE (menu, 0u) << "a click on Options showed no menu";
    s.chooseFromMenu (menu, "isiisi", 0);
    const auto isSettings = [&screen] (unsigned long w) { return screen.titleOf (w) == "Audio/MIDI Settings"; };
    const auto dialog = s.app.waitForOtherWindow (5000, isSettings);
    ASSERT_NE (dialog, 0u) << "\"Audio/MIDI Settings...\" showed no window";

    s.person.closeWindow (dialog);
    waitUntil (3000, [&] { return s.app.otherWindows().empty() || ! s.app.isRunning(); });
    const auto ended = s.app.waitForExit (1000);
    EXPECT_FALSE (ended.has_value()) << "closing the Audio/MIDI Settings window with the window manager's close ended "
                                        "the program, exit code "
                                     << ended.value_or (0);
    if (! ended)
        s.closeAndRead();
}

/** The preset browser opened from the preset name and with Ctrl+F, a search typed into it and
    Return: each time the first match is loaded, which only a search field that held the keys gives. */
void browserSearchTyped (Session& s)
{
    const auto presets = s.home.folder.getChildFile (".config/Halden Works/RQ58/Presets");
    presets.createDirectory();
    for (const auto* name : { "Night Drive", "Glass Pad", "Deep Bass Drone" })
        presets.getChildFile (juce::String (name) + ".json")
            .replaceWithText ("{\"name\": \"" + juce::String (name) + "\", \"panel\": {\"vcf_freq\": 0.3}}");
    if (! s.start())
        return;
    const auto page = juce::Rectangle<float> (0.0f, 46.0f, (float) s.layout.baseWidth, 842.0f);
    const auto previous = s.layout.button ("<"), next = s.layout.button (">");
    const auto presetName = juce::Rectangle<float> (previous.getRight() + 2.0f, previous.getY(),
                                                    next.getX() - previous.getRight() - 4.0f, previous.getHeight());
    const struct
    {
        const char* how;
        const char* typed;
        const char* loaded;
    } searches[] = { { "a click on the preset name", "night", "Night Drive" }, { "Ctrl+F", "glass PAD", "Glass Pad" } };
    juce::String loaded;
    for (const auto& search : searches)
    {
        const auto panel = s.picture (page);
        if (juce::String (search.how) == "Ctrl+F")
            s.person.key ("ctrl+f");
        else
            s.click (presetName);
        s.moveAway();
        if (! s.waitForChange (page, panel))
        {
            ADD_FAILURE() << search.how << " showed no preset browser";
            return;
        }
        juce::Thread::sleep (250); // as a quick person would, once it shows
        s.person.type (search.typed);
        juce::Thread::sleep (250);
        const auto browser = s.picture (page);
        s.person.key ("Return");
        EXPECT_TRUE (s.waitForChange (page, browser))
            << "Return after typing \"" << search.typed << "\" left the browser open";
        loaded = search.loaded;
    }
    const auto state = s.closeAndRead();
    EXPECT_EQ (state.presetName, loaded) << "the search typed after Ctrl+F did not reach its field";
}

/** Where a button of the preset browser is, in base coordinates (the browser laid out off-screen). */
juce::Rectangle<float> browserButton (const juce::String& text)
{
    UiTestProcessor synth;
    const ScratchFolder settings ("rq58-window-browser");
    kv::RQ58Editor editor (synth, settings.folder);
    const auto* button = editor.browser.getButton (text);
    return button == nullptr ? juce::Rectangle<float>()
                             : button->getBounds().toFloat() + editor.browser.getPosition().toFloat();
}

/** A user preset found with a search, renamed with a name typed into the dialog, then deleted
    through both questions (the test's home has no trash): the folder holds what was typed, then nothing. */
void browserRenameAndDeleteTyped (Session& s)
{
    const auto presets = s.home.folder.getChildFile (".config/Halden Works/RQ58/Presets");
    presets.createDirectory();
    presets.getChildFile ("Night Drive.json")
        .replaceWithText (R"({"name": "Night Drive", "panel": {"vcf_freq": 0.3}})");
    const auto rename = browserButton ("RENAME"), remove = browserButton ("DELETE");
    if (! s.start())
        return;
    const auto page = juce::Rectangle<float> (0.0f, 46.0f, (float) s.layout.baseWidth, 842.0f);
    const auto panel = s.picture (page);
    s.person.key ("ctrl+f");
    if (! s.waitForChange (page, panel))
    {
        ADD_FAILURE() << "Ctrl+F showed no preset browser";
        return;
    }
    juce::Thread::sleep (250);
    s.person.type ("night drive");
    juce::Thread::sleep (250);

    const auto titled = [&s] (const char* title) {
        return [&s, title] (unsigned long w) { return s.display.screen().titleOf (w) == title; };
    };
    const auto dialogsClosed = [&s] { return waitUntil (3000, [&] { return s.app.otherWindows().empty(); }); };
    s.click (rename);
    if (s.app.waitForOtherWindow (5000, titled ("Rename preset")) == 0)
    {
        ADD_FAILURE() << "RENAME showed no \"Rename preset\" dialog";
        return;
    }
    juce::Thread::sleep (250);
    s.person.type ("Dawn Patrol");
    s.person.key ("Return");
    EXPECT_TRUE (dialogsClosed()) << "Return left the rename dialog open";
    const auto renamed = s.app.userPresets();
    EXPECT_EQ (renamed, (std::map<juce::String, juce::String> { { "Dawn Patrol.json", "Dawn Patrol" } }))
        << "the name typed into the rename dialog is not the preset's";

    // Ctrl+F again: the search field takes the keys back, its text selected to be typed over
    s.person.key ("ctrl+f");
    juce::Thread::sleep (250);
    s.person.type ("dawn");
    juce::Thread::sleep (250);
    s.click (remove);
    if (s.app.waitForOtherWindow (5000, titled ("Delete preset")) == 0)
    {
        ADD_FAILURE() << "DELETE showed no \"Delete preset\" question";
        return;
    }
    juce::Thread::sleep (250);
    s.person.key ("Return"); // to the trash: there is none in this home, so it asks again
    EXPECT_TRUE (waitUntil (5000, [&] {
        const auto open = s.app.otherWindows();
        return ! open.empty() && s.display.screen().titleOf (open.back()) == "Delete preset"
               && ! s.app.userPresets().empty();
    })) << "no second question after the first, or the file went without it";
    juce::Thread::sleep (500);
    s.person.key ("Return");
    EXPECT_TRUE (dialogsClosed());
    EXPECT_TRUE (waitUntil (3000, [&] { return s.app.userPresets().empty(); }))
        << "\"Delete\" in the second question left the file";
    s.closeAndRead();
}

struct Scenario
{
    const char* name;
    const char* screen;      // WxH
    bool windowManagerLater; // the program starts before the window manager
    void (*run) (Session&);
};

const Scenario scenarios[] = {
    { "CtrlZAfterRandomOnAFreshStart", "1600x1000", false, ctrlZAfterRandom },
    { "CtrlZAfterAPresetArrowOnAFreshStart", "1600x1000", false, ctrlZAfterNextPreset },
    { "KeysPlayFromTheStartWithoutAClick", "1600x1000", false, keysPlayFromTheStart },
    { "TypedValueOnThePanel", "1600x1000", false, typedValueOnThePanel },
    { "TypedValueOnTheSettingsPage", "1600x1000", false, typedValueOnTheSettingsPage },
    { "TypedValueAfterACtrlClickAsTheFirstClick", "1600x1000", false, typedValueAfterACtrlClick },
    { "SaveDialogTakesTheTypedName", "1600x1000", false, saveTakesTheTypedName },
    { "SettingsFaderDragIsOneStep", "1600x1000", false, settingsFaderDragIsOneStep },
    { "HeldKeyEndsWhenReleasedInAMenu", "1600x1000", false, heldKeyEndsAcrossAMenu },
    { "HeldKeyEndsWhenReleasedInTheSaveDialog", "1600x1000", false, heldKeyEndsAcrossTheSaveDialog },
    { "SmallerSizeAfterMaximiseIsKept", "1600x1000", false, smallerSizeAfterMaximiseIsKept },
    { "MaximisedOnAWideScreenShowsTheWholePanel", "1920x1080", false, maximisedShowsTheWholePanel },
    { "MaximisedOnATallScreenShowsTheWholePanel", "1280x1024", false, maximisedShowsTheWholePanel },
    { "TooLargeASavedWindowOpensOnTheScreen", "1600x1000", false, tooLargeAWindowOpensOnTheScreen },
    { "ClosingAudioSettingsWithTheWindowManagerKeepsTheProgram", "1600x1000", true,
      closingAudioSettingsKeepsTheProgram },
    { "PresetBrowserSearchTypedOnAFreshStart", "1600x1000", false, browserSearchTyped },
    { "PresetBrowserRenameAndDeleteTypedInTheirDialogs", "1600x1000", false, browserRenameAndDeleteTyped },
};

void PrintTo (const Scenario& scenario, std::ostream* out) { *out << scenario.name << " on " << scenario.screen; }

class RealWindow : public testing::TestWithParam<Scenario>
{};

TEST_P (RealWindow, AsAPersonUsesIt)
{
    Session session (GetParam().screen, GetParam().windowManagerLater);
    GetParam().run (session);
}

INSTANTIATE_TEST_SUITE_P (Standalone, RealWindow, testing::ValuesIn (scenarios),
                          [] (const testing::TestParamInfo<Scenario>& row) { return std::string (row.param.name); });

bool onPath (const char* program)
{
    const auto* variable = std::getenv ("PATH");
    const auto path = juce::StringArray::fromTokens (variable != nullptr ? variable : "", ":", "");
    for (const auto& folder : path)
        if (juce::File (folder).getChildFile (program).existsAsFile())
            return true;
    return false;
}

} // namespace
} // namespace window_test

// The scenarios start displays of their own and never use the one this
// process may have been given: the framework, which the editor's layout is
// read through, would open ":0.0" without one, so it is sent to a display that
// is never served.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    if (! testing::GTEST_FLAG (list_tests) && ! window_test::onPath ("Xvfb"))
    {
        std::puts ("Xvfb is not installed: skipped");
        return 77;
    }
    std::signal (SIGPIPE, SIG_IGN); // a runner that ended is seen by its exit, not by a signal
    setenv ("DISPLAY", ":32767", 1);
    const juce::ScopedJuceInitialiser_GUI framework;
    return RUN_ALL_TESTS();
}
