// The preset browser in the editor, driven by synthesized keys and clicks:
// opening it, typing a search, the list's keys and clicks, the stars, the top
// bar's arrows through the filtered rows, the operations on user presets
// through their dialogs, dropped files and the folder read again behind its back.

#include "UiTestSupport.h"
#include "ui/RQ58Editor.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace juce {
inline void PrintTo (const StringArray& list, std::ostream* out)
{
    *out << "{ " << list.joinIntoString (" | ") << " }";
}
} // namespace juce

namespace {

juce::String takeFirst (juce::StringArray& list)
{
    const auto first = list[0];
    list.remove (0);
    return first;
}

void writePreset (const juce::File& folder, const juce::String& fileName, const juce::String& name)
{
    folder.createDirectory();
    folder.getChildFile (fileName).replaceWithText ("{\"name\": \"" + name + "\", \"panel\": {\"vcf_freq\": 0.3}}");
}

/** An editor over a processor with three user presets, the browser's dialogs answered by the test. */
struct BrowserTest : testing::Test
{
    const juce::String creme = juce::CharPointer_UTF8 ("Cr\xc3\xa8me Br\xc3\xbbl\xc3\xa9"
                                                       "e");

    BrowserTest()
    {
        writePreset (synth.folder, "Deep.json", "Deep Bass Drone");
        writePreset (synth.folder, "Creme.json", creme);
        writePreset (synth.folder, "Glass.json", "Glass Pad");
        synth.refreshUserPresets();
        browser.showNotice = [this] (const juce::String& title, const juce::String& message) {
            notices.add (title + ": " + message);
        };
        browser.confirm = [this] (const juce::String&, const juce::String& question, const juce::String& name,
                                  const juce::String& action, std::function<void (bool)> answer) {
            questions.add (question + " [" + name + "] " + action);
            answer (answers.isEmpty() ? false : takeFirst (answers) == "yes");
        };
    }

    /** Types text into the search field as keys do: at the caret, one character at a time. */
    void type (const juce::String& text)
    {
        auto& field = browser.getSearchField();
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            field.insertTextAtCaret (juce::String::charToString (p.getAndAdvance()));
        pumpMessages (30); // the field tells of a change asynchronously
    }

    void clearSearch()
    {
        browser.getSearchField().setText ({}, true);
        pumpMessages (30);
    }

    bool press (int keyCode, juce::ModifierKeys mods = {})
    {
        return editor->keyPressed (juce::KeyPress (keyCode, mods, 0));
    }

    juce::StringArray shownNames() const
    {
        juce::StringArray names;
        for (const auto row : editor->browser.getRows())
            names.add (synth.presets[(size_t) row].name);
        return names;
    }

    int rowNamed (const juce::String& name) const
    {
        for (size_t i = 0; i < synth.presets.size(); ++i)
            if (synth.presets[i].name == name)
                return (int) i;
        return -1;
    }

    /** The list's row component of list row i, laid out and clickable. */
    juce::Component& listRow (int i)
    {
        auto& list = browser.getList();
        auto* row = list.getComponentAt (list.getRowPosition (i, true).getCentre());
        EXPECT_NE (row, nullptr) << "list row " << i << " is not on the page";
        return row != nullptr ? *row : browser;
    }

    UiTestProcessor synth;
    ScratchFolder editorSettings { "rq58-browser-editor" };
    std::unique_ptr<kv::RQ58Editor> editor = std::make_unique<kv::RQ58Editor> (synth, editorSettings.folder);
    kv::PresetBrowser58& browser = editor->browser;
    juce::StringArray notices, questions, answers;
};
} // namespace

TEST (BrowserSteps, ThroughTheFilteredRows)
{
    const std::vector<int> rows { 2, 5, 9 };
    const struct
    {
        int current, step, expected;
    } cases[] = {
        { 2, 1, 5 }, { 5, 1, 9 }, { 9, 1, 2 },  { 2, -1, 9 }, { 9, -1, 5 }, // among them, wrapping
        { 0, 1, 2 }, { 3, 1, 5 }, { 3, -1, 2 }, { 12, 1, 2 }, { 0, -1, 9 }, // from a row outside: the next one
        { 3, 2, 9 }, { 5, 4, 9 },                                           // more than one step
    };
    for (const auto& c : cases)
        EXPECT_EQ (kv::steppedPresetIn (rows, c.current, c.step), c.expected) << c.current << " by " << c.step;
    EXPECT_EQ (kv::steppedPresetIn ({}, 3, 1), -1);
}

TEST_F (BrowserTest, CtrlFOpensItAndTypingFiltersTheList)
{
    EXPECT_FALSE (browser.isOpen());
    EXPECT_TRUE (press ('F', juce::ModifierKeys::commandModifier));
    ASSERT_TRUE (browser.isOpen());
    EXPECT_EQ ((int) browser.getRows().size(), (int) synth.presets.size()) << "every row at first";
    EXPECT_EQ (browser.getSelectedRow(), synth.getCurrentProgram());

    type ("BASS deep");
    EXPECT_EQ (shownNames(), juce::StringArray { "Deep Bass Drone" });
    clearSearch();
    type ("creme");
    EXPECT_EQ (shownNames().joinIntoString ("|"), creme);
    clearSearch();
    type ("bass");
    browser.setOrigin (kv::PresetQuery::Origin::user);
    EXPECT_EQ (shownNames(), juce::StringArray { "Deep Bass Drone" });
    browser.setOrigin (kv::PresetQuery::Origin::factory);
    EXPECT_TRUE (shownNames().contains ("58 Bass"));
    EXPECT_FALSE (shownNames().contains ("Deep Bass Drone"));
    browser.setCategory ("Seq");
    EXPECT_EQ (shownNames(), juce::StringArray { "Probability Bass" });
}

TEST_F (BrowserTest, UpDownReturnLoadAndCloseAndEscapeCloses)
{
    editor->openBrowser();
    type ("bass");
    const auto rows = browser.getRows();
    ASSERT_GE (rows.size(), 3u);
    EXPECT_EQ (browser.getSelectedRow(), rows[0]) << "the first match, for Return";
    EXPECT_TRUE (press (juce::KeyPress::downKey));
    EXPECT_TRUE (press (juce::KeyPress::downKey));
    EXPECT_TRUE (press (juce::KeyPress::upKey));
    EXPECT_EQ (browser.getSelectedRow(), rows[1]);
    EXPECT_TRUE (press (juce::KeyPress::returnKey));
    EXPECT_EQ (synth.getCurrentProgram(), rows[1]);
    EXPECT_EQ (synth.getPresetName(), synth.presets[(size_t) rows[1]].name);
    EXPECT_FALSE (browser.isOpen()) << "Return loads and closes";
    EXPECT_TRUE (synth.history.canUndo()) << "a load from the browser is a step to undo";

    editor->openBrowser();
    EXPECT_TRUE (press (juce::KeyPress::escapeKey));
    EXPECT_FALSE (browser.isOpen());
    EXPECT_EQ (synth.getCurrentProgram(), rows[1]) << "Escape loads nothing";

    editor->openBrowser();
    editor->topBar.setTab (2);
    EXPECT_FALSE (browser.isOpen()) << "a page tab shows its page";
    EXPECT_TRUE (editor->settingsPage.isVisible());
}

TEST_F (BrowserTest, AClickLoadsADoubleClickLoadsAndClosesAStarMarksAFavourite)
{
    editor->openBrowser();
    type ("bass");
    const auto rows = browser.getRows();
    ASSERT_GE (rows.size(), 2u);

    Mouse second (listRow (1));
    second.click ({ 300.0f, 10.0f });
    EXPECT_EQ (synth.getCurrentProgram(), rows[1]);
    EXPECT_TRUE (browser.isOpen());

    Mouse first (listRow (0));
    first.click ({ 18.0f, 14.0f }); // on the star
    EXPECT_TRUE (synth.isFavourite (rows[0]));
    EXPECT_EQ (synth.getCurrentProgram(), rows[1]) << "a star loads nothing";
    EXPECT_TRUE (synth.folder.getChildFile ("Favourites.txt").existsAsFile());
    browser.setFavouritesOnly (true);
    EXPECT_EQ (browser.getRows(), std::vector<int> { rows[0] });
    Mouse favourite (listRow (0));
    favourite.click ({ 18.0f, 14.0f });
    EXPECT_FALSE (synth.isFavourite (rows[0]));
    EXPECT_TRUE (browser.getRows().empty());
    browser.setFavouritesOnly (false);

    Mouse again (listRow (0));
    again.down ({ 300.0f, 10.0f });
    again.up ({ 300.0f, 10.0f });
    again.doubleClick ({ 300.0f, 10.0f });
    EXPECT_EQ (synth.getCurrentProgram(), browser.getRows()[0]);
    EXPECT_FALSE (browser.isOpen());
}

TEST_F (BrowserTest, TheTopBarArrowsStepThroughTheFilteredRows)
{
    editor->openBrowser();
    type ("pad");
    const auto rows = browser.getRows();
    ASSERT_GE (rows.size(), 2u);
    browser.close();
    EXPECT_TRUE (browser.isFiltered()) << "the filter stays for the next opening";

    std::vector<int> visited;
    for (size_t i = 0; i <= rows.size(); ++i)
    {
        editor->topBar.getButton (">").onClick();
        visited.push_back (synth.getCurrentProgram());
    }
    auto expected = rows;
    expected.push_back (rows[0]);
    EXPECT_EQ (visited, expected);
    editor->topBar.getButton ("<").onClick();
    EXPECT_EQ (synth.getCurrentProgram(), rows.back());

    editor->openBrowser();
    clearSearch();
    EXPECT_FALSE (browser.isFiltered());
    const auto current = synth.getCurrentProgram();
    editor->topBar.getButton (">").onClick();
    EXPECT_EQ (synth.getCurrentProgram(), (current + 1) % (int) synth.presets.size()) << "the whole bank again";
}

TEST_F (BrowserTest, RenameAndDeleteThroughTheirDialogs)
{
    editor->openBrowser();
    browser.selectRow (rowNamed ("Glass Pad"));
    browser.askName = [] (const juce::String& name, std::function<void (const juce::String&)> answer) {
        EXPECT_EQ (name, "Glass Pad");
        answer ("Frost Pad");
    };
    browser.renameSelected();
    EXPECT_EQ (rowNamed ("Glass Pad"), -1);
    ASSERT_NE (rowNamed ("Frost Pad"), -1);
    EXPECT_EQ (browser.getSelectedRow(), rowNamed ("Frost Pad"));
    EXPECT_TRUE (synth.folder.getChildFile ("Frost Pad.json").existsAsFile());

    browser.askName = [] (const juce::String&, std::function<void (const juce::String&)> answer) {
        answer ("Deep Bass Drone");
    };
    browser.renameSelected();
    EXPECT_EQ (notices.size(), 1);
    EXPECT_TRUE (notices[0].contains ("exists already")) << notices[0];

#if defined(__linux__)
    // No trash in this home (the framework's trash on Linux is in the home folder): asked first,
    // then asked again before deleting for good.
    const auto* home = std::getenv ("HOME");
    const juce::String realHome = home != nullptr ? home : "";
    setenv ("HOME", editorSettings.folder.getFullPathName().toRawUTF8(), 1);
    answers = { "yes", "no" };
    browser.deleteSelected();
    EXPECT_EQ (questions,
               (juce::StringArray {
                   "Move this user preset to the trash? [Frost Pad] Move to Trash",
                   "There is no trash to move it to. Delete this user preset for good? [Frost Pad] Delete" }));
    EXPECT_TRUE (synth.folder.getChildFile ("Frost Pad.json").existsAsFile()) << "the second question was declined";
    answers = { "yes", "yes" };
    browser.deleteSelected();
    setenv ("HOME", realHome.toRawUTF8(), 1);
    EXPECT_FALSE (synth.folder.getChildFile ("Frost Pad.json").exists());
    EXPECT_EQ (rowNamed ("Frost Pad"), -1);
#endif

    browser.selectRow (1);
    questions.clear();
    browser.deleteSelected();
    browser.renameSelected();
    EXPECT_TRUE (questions.isEmpty()) << "factory rows are not asked about";
    EXPECT_TRUE (browser.getStatus().isNotEmpty());
}

TEST_F (BrowserTest, DroppedFilesAreImportedAndRefusalsNamed)
{
    ScratchFolder downloads ("rq58-browser-drop");
    writePreset (downloads.folder, "Shared.json", "Shared Lead");
    downloads.file ("Song.json").replaceWithText ("{\"tempo\": 120}");
    downloads.file ("notes.txt").replaceWithText ("hello");

    EXPECT_TRUE (editor->isInterestedInFileDrag ({ downloads.file ("Shared.json").getFullPathName() }));
    EXPECT_TRUE (editor->isInterestedInFileDrag ({ downloads.folder.getFullPathName() }));
    EXPECT_FALSE (editor->isInterestedInFileDrag ({ downloads.file ("notes.txt").getFullPathName() }));

    const auto before = synth.getNumPrograms();
    editor->filesDropped (
        { downloads.file ("Shared.json").getFullPathName(), downloads.file ("Song.json").getFullPathName() }, 10, 10);
    EXPECT_TRUE (browser.isOpen());
    EXPECT_EQ (synth.getNumPrograms(), before + 1);
    EXPECT_EQ (browser.getSelectedRow(), rowNamed ("Shared Lead"));
    ASSERT_EQ (notices.size(), 1);
    EXPECT_TRUE (notices[0].contains ("Song.json: not an RQ58 preset")) << notices[0];
    EXPECT_FALSE (synth.folder.getChildFile ("Song.json").exists());
}

TEST_F (BrowserTest, AFileAddedBehindItsBackShowsWhileItIsOpen)
{
    editor->openBrowser();
    type ("marble");
    EXPECT_TRUE (browser.getRows().empty());
    writePreset (synth.folder, "Marble.json", "Marble Stripes");
    pumpMessages (1500);
    EXPECT_EQ (shownNames(), juce::StringArray { "Marble Stripes" });
    EXPECT_EQ (synth.getProgramName (rowNamed ("Marble Stripes")), "Marble Stripes");
}
