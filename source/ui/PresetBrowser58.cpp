/*
 * Shows the processor's presets as a filterable list and loads, marks, renames, duplicates,
 * deletes, imports and exports them. Two kinds of number run through it: a bank row indexes
 * processor.presets, while a list row indexes rows, the filtered view, whose elements are bank
 * rows. The search field, the category box and the filter buttons write into query, from which
 * refilter() rebuilds rows. After a change to the bank, bankChanged() has to run before a bank row
 * is selected, because selectRow() looks it up in rows. Rename and delete answer later, so they
 * keep a SafePointer to the page and find the preset again by its file.
 */
#include "PresetBrowser58.h"

#include "PageDrawing58.h"
#include "TopBar58.h"

#include "processor/RQ58Processor.h"

namespace kv {

namespace {
// The page, in its own coordinates (the area of the panel, 1523 x 842 at the base size).
constexpr float moduleX = 34.0f, moduleY = 24.0f;
constexpr int listX = 54, listY = 142, rowHeight = 28;
// The star itself is drawn from x 9 to 27; the wider strip makes it easier to hit and still ends
// before the names at 42.
constexpr int starWidth = 36;
// Measured from the left edge of the list: the rows use them unchanged, while paint() adds listX
// to put the column heads above them.
constexpr float nameX = 42.0f, categoryX = 880.0f, originX = 1160.0f;

const juce::Colour fieldBackground { 0xff17171a }, fieldText { 0xffe6e2d6 }, fieldOutline { 0xff2a2a2e },
    selectedRow { 0xff3a2420 }, currentText { 0xffff7a52 }, starColour { 0xffffb49a };

// The outer radius is half the width, so an 18 pixel box gives points at 9 and notches at about
// 3.8 from the centre.
juce::Path starPath (juce::Rectangle<float> area)
{
    juce::Path star;
    star.addStar (area.getCentre(), 5, area.getWidth() * 0.21f, area.getWidth() * 0.5f, 0.0f);
    return star;
}

/** A question about one preset, its name shown whole below it; no icon (the framework's covers the text). */
class NameQuestion : public juce::AlertWindow
{
public:
    // The base class is built before nameBlock, which is why its font and text colour can already
    // be asked for in the initialiser list.
    NameQuestion (const juce::String& title, const juce::String& message, const juce::String& name)
        : juce::AlertWindow (title, message, juce::MessageBoxIconType::NoIcon)
        , nameBlock (name, getLookAndFeel().getAlertWindowMessageFont().boldened(),
                     findColour (juce::AlertWindow::textColourId), 440)
    {
        // The alert window lays the block out but does not own it; it stays a member and lives
        // exactly as long as the question.
        addCustomComponent (&nameBlock);
    }

private:
    PresetNameBlock58 nameBlock;
};
} // namespace

// Only x decides: 35.9 is still the star, 36.0 already the row.
BrowserRowPart browserRowPart (float x, int) noexcept
{
    return x < (float) starWidth ? BrowserRowPart::star : BrowserRowPart::row;
}

// Besides building the controls, this gives the hooks for dialogs, choosers and revealing files
// their default actions, which can be replaced. showNotice and chooseImport are tested before use
// and may be empty; confirm, askName, chooseExport and reveal are called directly, so each must
// hold a function.
PresetBrowser58::PresetBrowser58 (RQ58Processor& p)
    : processor (p)
{
    setLookAndFeel (&lookAndFeel);
    setWantsKeyboardFocus (true);
    setOpaque (true); // the pages under it need not be drawn

    search.setFont (makeFont (15.0f));
    search.setTextToShowWhenEmpty ("Search names and categories", labelColour);
    search.setIndents (8, 7);
    // Focus comes back to this field often; selecting the text each time would let the next key
    // wipe out the search.
    search.setSelectAllWhenFocused (false);
    // On this page return loads and escape closes, so the editor must not swallow them.
    search.setEscapeAndReturnKeysConsumed (false);
    search.setColour (juce::TextEditor::backgroundColourId, fieldBackground);
    search.setColour (juce::TextEditor::textColourId, fieldText);
    search.setColour (juce::TextEditor::outlineColourId, fieldOutline);
    search.setColour (juce::TextEditor::focusedOutlineColourId, currentText);
    search.setColour (juce::TextEditor::highlightColourId, selectedRow);
    search.setColour (juce::CaretComponent::caretColourId, starColour);
    category.setColour (juce::ComboBox::backgroundColourId, fieldBackground);
    category.setColour (juce::ComboBox::textColourId, fieldText);
    category.setColour (juce::ComboBox::outlineColourId, fieldOutline);
    category.setColour (juce::ComboBox::arrowColourId, labelColour);
    search.onTextChange = [this] {
        query.text = search.getText();
        refilter();
    };
    // A key listener is asked before the editor itself, so the arrow and page keys move the list,
    // and keys that keyPressed() refuses go on to be typed.
    search.addKeyListener (this);
    addAndMakeVisible (search);

    category.onChange = [this] {
        // Id 1 is "All categories" and 0 means nothing is selected; both become an empty category,
        // which stands for no restriction.
        query.category = category.getSelectedId() > 1 ? category.getText() : juce::String();
        refilter();
    };
    category.setWantsKeyboardFocus (false);
    addAndMakeVisible (category);

    list.setRowHeight (rowHeight);
    list.setColour (juce::ListBox::backgroundColourId, juce::Colour (0x99000000)); // one depth on every body
    list.setColour (juce::ListBox::outlineColourId, fieldOutline);
    list.setOutlineThickness (1);
    list.setWantsKeyboardFocus (false); // the keys stay in the search field, which passes the list's on
    list.getViewport()->setScrollBarThickness (12);
    addAndMakeVisible (list);

    const std::pair<juce::TextButton*, std::function<void()>> actions[] = {
        { &all, [this] { setOrigin (PresetQuery::Origin::any); } },
        { &factory, [this] { setOrigin (PresetQuery::Origin::factory); } },
        { &user, [this] { setOrigin (PresetQuery::Origin::user); } },
        { &favourites, [this] { setFavouritesOnly (! query.favouritesOnly); } },
        { &rename, [this] { renameSelected(); } },
        { &duplicate, [this] { duplicateSelected(); } },
        { &remove, [this] { deleteSelected(); } },
        { &showFile, [this] { revealSelected(); } },
        { &importButton,
          [this] {
              if (chooseImport)
                  chooseImport ([self = juce::Component::SafePointer<PresetBrowser58> (this)] (const auto& files) {
                      // A dismissed chooser hands over an empty list, which changes nothing, and
                      // the page may be gone by the time the answer comes.
                      if (self != nullptr && ! files.isEmpty())
                          self->importFiles (files);
                  });
          } },
        { &exportButton,
          [this] {
              juce::PopupMenu menu;
              menu.addItem (1, "All user presets...");
              menu.addItem (2, "Favourite user presets...");
              menu.setLookAndFeel (&lookAndFeel);
              menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&exportButton),
                                  [self = juce::Component::SafePointer<PresetBrowser58> (this)] (int result) {
                                      // Dismissing the menu gives 0 and does nothing; 1 exports
                                      // all user presets, 2 only the favourites.
                                      if (self != nullptr && result > 0)
                                          self->exportPresets (result == 2);
                                  });
          } },
        { &closeButton, [this] { close(); } },
    };
    for (const auto& [button, action] : actions)
    {
        // Neither tabbing nor clicking may take the keyboard to a button, or typing and the arrow
        // keys would stop reaching the search field.
        button->setWantsKeyboardFocus (false);
        button->setMouseClickGrabsKeyboardFocus (false);
        button->onClick = action;
        addAndMakeVisible (button);
    }
    favourites.setTooltip ("Only the presets marked with a star");
    remove.setTooltip ("Moves the user preset to the trash, after asking");
    importButton.setTooltip ("Preset files, folders of them and zip files (or drop them on the window)");
    exportButton.setTooltip ("The user presets as one zip file to send");
    closeButton.setTooltip ("Escape");
    showOrigin();

    showNotice = [this] (const juce::String& title, const juce::String& message) {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::NoIcon, title, message, "OK", this);
    };
    confirm = [] (const juce::String& title, const juce::String& question, const juce::String& name,
                  const juce::String& action, std::function<void (bool)> answer) {
        auto window = std::make_unique<NameQuestion> (title, question, name);
        window->addButton (action, 1, juce::KeyPress (juce::KeyPress::returnKey));
        window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
        // With the last argument true the window is deleted when it is dismissed, so the
        // unique_ptr has to let go of it here. Escape and Cancel return 0, which answers false.
        window.release()->enterModalState (
            true, juce::ModalCallbackFunction::create ([answer] (int result) { answer (result == 1); }), true);
    };
    askName = [this] (const juce::String& name, std::function<void (const juce::String&)> answer) {
        auto* window = new juce::AlertWindow ("Rename preset",
                                              "The new name of the user preset:", juce::MessageBoxIconType::NoIcon);
        window->addTextEditor ("name", name);
        window->addButton ("Rename", 1, juce::KeyPress (juce::KeyPress::returnKey));
        window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
        // The callback runs before the dismissed window is deleted, so its text field can still be
        // read through the raw pointer. Cancelling calls no answer at all.
        window->enterModalState (true, juce::ModalCallbackFunction::create ([window, answer] (int result) {
                                     if (result == 1)
                                         answer (window->getTextEditorContents ("name"));
                                 }),
                                 true);
        if (auto* field = window->getTextEditor ("name"))
        {
            // With the old name selected, typing replaces it at once.
            field->selectAll();
            nameFocus.request (*field); // its window is mapped a moment later, and refuses the keyboard until then
        }
    };
    chooseImport = [this] (std::function<void (const juce::Array<juce::File>&)> chosen) {
        // An asynchronous chooser has to outlive this call, so a member keeps it until the next
        // import or export replaces it.
        chooser = std::make_unique<juce::FileChooser> (
            "Import presets", juce::File::getSpecialLocation (juce::File::userDocumentsDirectory), "*.json;*.zip");
        chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::canSelectDirectories
                                  | juce::FileBrowserComponent::canSelectMultipleItems,
                              [chosen] (const juce::FileChooser& c) { chosen (c.getResults()); });
    };
    chooseExport = [this] (std::function<void (const juce::File&)> chosen) {
        chooser = std::make_unique<juce::FileChooser> (
            "Export presets",
            juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("RQ58 Presets.zip"),
            "*.zip");
        chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::warnAboutOverwriting,
                              [chosen] (const juce::FileChooser& c) {
                                  // Cancelling yields an empty File, and then chosen is not
                                  // called. Otherwise the extension is forced: "Live" and
                                  // "Live.json" both become "Live.zip".
                                  if (c.getResult() != juce::File())
                                      chosen (c.getResult().withFileExtension ("zip"));
                              });
    };
    reveal = [] (const juce::File& file) { file.revealToUser(); };

    // Setting the size runs resized(), so the controls have their places before the page is first
    // shown; it stays hidden until open().
    setSize (1523, 842);
    setVisible (false);
}

PresetBrowser58::~PresetBrowser58()
{
    search.removeKeyListener (this);
    // A look and feel must not be destroyed while a component still refers to it, so the reference
    // is dropped first.
    setLookAndFeel (nullptr);
}

// Finds a button by its visible text, so changing a label also changes what callers must ask for.
// Returns null when no button has that text.
juce::Button* PresetBrowser58::getButton (const juce::String& text)
{
    for (auto* b : { &all, &factory, &user, &favourites, &rename, &duplicate, &remove, &showFile, &importButton,
                     &exportButton, &closeButton })
        if (b->getButtonText() == text)
            return b;
    return nullptr;
}

// The rows must be up to date before the current program is looked up among them. If the filter
// hides that program, the selection made by refilter() stays. The keyboard is requested last, when
// the page is already visible.
void PresetBrowser58::open()
{
    listedVersion = -1;             // listed again on opening, whatever happened while it was closed
    processor.refreshUserPresets(); // which lists it already, through the editor, when the folder changed
    bankChanged();
    selectRow (processor.getCurrentProgram());
    setVisible (true);
    toFront (false);
    // The folder is polled once a second, and only while the page is open, since close() stops the
    // timer.
    startTimer (1000);
    searchFocus.request (search);
}

void PresetBrowser58::close()
{
    stopTimer();
    // A focus request still waiting would otherwise pull the keyboard to a page that is no longer
    // shown.
    searchFocus.cancel();
    setVisible (false);
    if (onClose)
        onClose();
}

// Cheap enough for the timer to call each second: while the bank's version and size match what was
// last indexed, it only repaints the list. Otherwise the order matters: the index is renewed
// first, then the categories, which may drop a vanished one from the query, and only then are the
// rows filtered.
void PresetBrowser58::bankChanged()
{
    if (processor.getBankVersion() == listedVersion && searchIndex.size() == (int) processor.presets.size())
    {
        list.repaint(); // the current row may have moved
        return;
    }
    listedVersion = processor.getBankVersion();
    searchIndex.index (processor.presets);
    fillCategories();
    refilter();
}

// Refills the box while keeping the chosen category. Ids are the index plus 2, because 0 means no
// selection and 1 is "All categories"; the third name, index 2, gets id 4. No notification is
// sent, since the caller filters afterwards. A category that no longer exists is cleared from the
// query, so it cannot go on hiding everything unseen.
void PresetBrowser58::fillCategories()
{
    const auto shown = query.category;
    category.clear (juce::dontSendNotification);
    category.addItem ("All categories", 1);
    const auto names = presetCategories (processor.presets);
    for (int i = 0; i < names.size(); ++i)
        category.addItem (names[i], i + 2);
    const auto index = names.indexOf (shown);
    category.setSelectedId (index >= 0 ? index + 2 : 1, juce::dontSendNotification);
    if (index < 0)
        query.category = {};
}

void PresetBrowser58::refilter()
{
    // Read before rows is replaced, because it translates the list row through the old rows.
    const auto selected = getSelectedRow();
    rows = searchIndex.rows (query, [this] (int row) { return processor.isFavourite (row); });
    // The list has to learn its new row count before a row in it can be selected.
    list.updateContent();
    // The selection follows the bank row, not the position. If rows goes from 3, 7, 9 to 7, 9 with
    // bank row 7 selected, the selected list row moves from 1 to 0. When the bank row is filtered
    // out, the first remaining row is taken.
    const auto kept = std::find (rows.begin(), rows.end(), selected);
    if (kept != rows.end())
        list.selectRow ((int) (kept - rows.begin()), false, true);
    else if (! rows.empty())
        list.selectRow (0, false, true);
    else
        list.deselectAllRows();
    list.repaint();
    // The count in the header and the "No preset matches." text are drawn by the page, not by the
    // list.
    repaint();
}

void PresetBrowser58::setSearchText (const juce::String& text)
{
    // The false suppresses the change notification, so the query and the rows are updated by hand,
    // before this returns.
    search.setText (text, false);
    query.text = text;
    refilter();
}

void PresetBrowser58::setOrigin (PresetQuery::Origin origin)
{
    query.origin = origin;
    showOrigin();
    refilter();
}

void PresetBrowser58::setFavouritesOnly (bool only)
{
    query.favouritesOnly = only;
    showOrigin();
    refilter();
}

void PresetBrowser58::setCategory (const juce::String& name)
{
    const auto names = presetCategories (processor.presets);
    // The synchronous notification runs category.onChange before returning, and that is what
    // updates the query and the rows. An unknown name falls back to "All categories".
    category.setSelectedId (names.contains (name) ? names.indexOf (name) + 2 : 1, juce::sendNotificationSync);
}

// Sets the buttons from the query, so the query stays the one record of the filter. The three
// origins exclude each other, while favourites combines with whichever is on.
void PresetBrowser58::showOrigin()
{
    all.setToggleState (query.origin == PresetQuery::Origin::any, juce::dontSendNotification);
    factory.setToggleState (query.origin == PresetQuery::Origin::factory, juce::dontSendNotification);
    user.setToggleState (query.origin == PresetQuery::Origin::user, juce::dontSendNotification);
    favourites.setToggleState (query.favouritesOnly, juce::dontSendNotification);
}

// Returns a bank row, or -1 when nothing usable is selected. The second check matters when the
// bank has shrunk but rows still holds numbers from before.
int PresetBrowser58::getSelectedRow() const
{
    const auto listRow = list.getSelectedRow();
    const auto row = juce::isPositiveAndBelow (listRow, (int) rows.size()) ? rows[(size_t) listRow] : -1;
    return juce::isPositiveAndBelow (row, (int) processor.presets.size()) ? row : -1;
}

// Takes a bank row; one that the filter hides, or -1, leaves the selection as it was.
void PresetBrowser58::selectRow (int bankRow)
{
    const auto found = std::find (rows.begin(), rows.end(), bankRow);
    if (found == rows.end())
        return;
    const auto listRow = (int) (found - rows.begin());
    list.selectRow (listRow, false, true);
    list.scrollToEnsureRowIsOnscreen (listRow);
}

void PresetBrowser58::moveSelection (int delta)
{
    if (rows.empty())
        return;
    // With nothing selected, moving down starts at the first row and moving up at the last.
    // Otherwise the target is clamped: in a list of 10, a page of 5 from row 7 stops at 9.
    const auto from = list.getSelectedRow();
    const auto to =
        from < 0 ? (delta > 0 ? 0 : (int) rows.size() - 1) : juce::jlimit (0, (int) rows.size() - 1, from + delta);
    list.selectRow (to, false, true);
    list.scrollToEnsureRowIsOnscreen (to);
}

// Clicks, double clicks and the return key all end here. A single click on the star toggles the
// favourite without loading; a double click counts as one on the row wherever it lands, so it
// loads and closes.
void PresetBrowser58::clickRow (int listRow, BrowserRowPart part, bool doubleClick)
{
    if (! juce::isPositiveAndBelow (listRow, (int) rows.size()))
        return;
    const auto bankRow = rows[(size_t) listRow];
    list.selectRow (listRow, false, true);

    if (part == BrowserRowPart::star && ! doubleClick)
    {
        const auto result = processor.setFavourite (bankRow, ! processor.isFavourite (bankRow));
        if (result.failed())
            fail ("Favourites", result);
        else if (query.favouritesOnly)
            refilter();
        list.repaint();
        return;
    }

    // The first click of a double click has already loaded the preset, so a second load is skipped
    // when it is the current program. For the same reason return on the current preset just closes
    // the page.
    if (onLoad && (! doubleClick || bankRow != processor.getCurrentProgram()))
        onLoad (bankRow);
    list.repaint();
    if (doubleClick)
        close();
}

void PresetBrowser58::listBoxItemClicked (int listRow, const juce::MouseEvent& e)
{
    clickRow (listRow, browserRowPart (e.position.x, list.getVisibleRowWidth()), false);
}

void PresetBrowser58::listBoxItemDoubleClicked (int listRow, const juce::MouseEvent& e)
{
    clickRow (listRow, browserRowPart (e.position.x, list.getVisibleRowWidth()), true);
}

void PresetBrowser58::returnKeyPressed (int listRow) { clickRow (listRow, BrowserRowPart::row, true); }

// Receives the keys of the search field, which this page listens to; the overload below also
// serves keys sent to the page itself.
bool PresetBrowser58::keyPressed (const juce::KeyPress& key, juce::Component*) { return keyPressed (key); }

bool PresetBrowser58::keyPressed (const juce::KeyPress& key)
{
    // One row less than fits, so a row of context stays in view: a list 600 high holds 21 whole
    // rows of 28 and moves by 20. Very low lists still move by 1.
    const auto page = juce::jmax (1, list.getHeight() / rowHeight - 1);
    if (key == juce::KeyPress::upKey)
        moveSelection (-1);
    else if (key == juce::KeyPress::downKey)
        moveSelection (1);
    else if (key == juce::KeyPress::pageUpKey)
        moveSelection (-page);
    else if (key == juce::KeyPress::pageDownKey)
        moveSelection (page);
    else if (key == juce::KeyPress::returnKey)
    {
        // Return with no selection does nothing but still counts as handled.
        if (list.getSelectedRow() >= 0)
            clickRow (list.getSelectedRow(), BrowserRowPart::row, true);
    }
    else if (key == juce::KeyPress::escapeKey)
        close();
    else
        return false;
    return true;
}

void PresetBrowser58::timerCallback()
{
    // The folder is the truth: what another program or instance did to it shows within a second.
    processor.refreshUserPresets();
    bankChanged();
    // The body may be changed elsewhere while the page is open; shownBody holds what paint() last
    // drew.
    if (bodyIndex() != shownBody)
        repaint();
}

// The text stays in the status line until the next report replaces it.
void PresetBrowser58::report (const juce::String& text)
{
    status = text;
    repaint();
}

// Expects a failed result. The error stays in the status line after the notice is dismissed, and
// is shown there even without a notice hook.
void PresetBrowser58::fail (const juce::String& title, const juce::Result& result)
{
    report (result.getErrorMessage());
    if (showNotice)
        showNotice (title, result.getErrorMessage());
}

// Gate for actions that need a user preset: -1 tells the caller to stop. A factory preset puts the
// refusal in the status line, while an empty selection is passed over silently.
int PresetBrowser58::selectedUserRow (const juce::String& refusal)
{
    const auto row = getSelectedRow();
    if (row < 0)
        return -1;
    if (processor.presets[(size_t) row].factory)
    {
        report (refusal);
        return -1;
    }
    return row;
}

void PresetBrowser58::renameSelected()
{
    const auto row = selectedUserRow ("Factory presets keep their names: DUPLICATE makes a user preset to rename.");
    if (row < 0)
        return;
    // The file is kept instead of the row, because row numbers can shift while the dialog is open.
    const auto file = processor.presets[(size_t) row].file;
    const juce::Component::SafePointer<PresetBrowser58> self (this);
    askName (processor.presets[(size_t) row].name, [self, file] (const juce::String& name) {
        if (self == nullptr)
            return;
        auto& synth = self->processor;
        // found again by its file: the folder may have been read again while the dialog was open
        const auto now = synth.rowOfFile (file);
        if (now < 0)
            return self->report ("The preset is no longer in the folder.");
        if (const auto result = synth.renameUserPreset (now, name); result.failed())
            return self->fail ("Rename preset", result);
        self->bankChanged();
        // The preset may have moved in the bank, so it is looked for by its new name among the
        // user presets. The typed name is trimmed first, so " Bass " finds "Bass".
        for (size_t j = 0; j < synth.presets.size(); ++j)
            if (! synth.presets[j].factory && synth.presets[j].name == name.trim())
                self->selectRow ((int) j);
        self->report ("Renamed to \"" + name.trim() + "\".");
    });
}

void PresetBrowser58::duplicateSelected()
{
    const auto row = getSelectedRow();
    if (row < 0)
        return;
    int newRow = -1;
    if (const auto result = processor.duplicatePreset (row, newRow); result.failed())
        return fail ("Duplicate preset", result);
    // The copy exists only in the bank until the rows are rebuilt. A filter such as FACTORY can
    // still hide it; then the selection does not move to it, but the status line names it.
    bankChanged();
    selectRow (newRow);
    if (juce::isPositiveAndBelow (newRow, (int) processor.presets.size()))
        report ("Duplicated as \"" + processor.presets[(size_t) newRow].name + "\".");
}

void PresetBrowser58::deleteSelected()
{
    const auto row = selectedUserRow ("Factory presets are part of the program and cannot be deleted.");
    if (row < 0)
        return;
    const auto name = processor.presets[(size_t) row].name;
    const auto file = processor.presets[(size_t) row].file;
    const juce::Component::SafePointer<PresetBrowser58> self (this);
    // A function and not a number, so the row is looked up afresh at each step, however long the
    // questions stay open. It dereferences self, so self has to be tested before it is called.
    const auto rowOfFile = [self, file] { return self->processor.rowOfFile (file); };
    // The copying capture takes self, name and rowOfFile. Using a member here without self would
    // capture the raw page pointer and bypass the check.
    confirm ("Delete preset", "Move this user preset to the trash?", name, "Move to Trash", [=] (bool yes) {
        if (self == nullptr || ! yes || rowOfFile() < 0)
            return;
        // The true asks for the trash. Any failure, whatever its cause, leads to the second
        // question, and nothing is deleted for good without a yes to that one.
        if (self->processor.deleteUserPreset (rowOfFile(), true).wasOk())
        {
            self->bankChanged();
            return self->report ("\"" + name + "\" was moved to the trash.");
        }
        // no trash here (or none the framework finds): asked again, for good this time
        self->confirm ("Delete preset", "There is no trash to move it to. Delete this user preset for good?", name,
                       "Delete", [=] (bool forGood) {
                           // The second question waits for an answer as well, so the page and the
                           // file are checked once more.
                           if (self == nullptr || ! forGood || rowOfFile() < 0)
                               return;
                           if (const auto result = self->processor.deleteUserPreset (rowOfFile(), false);
                               result.failed())
                               return self->fail ("Delete preset", result);
                           self->bankChanged();
                           self->report ("\"" + name + "\" was deleted.");
                       });
    });
}

// Shows the file of a selected user preset. With a factory preset or no selection it shows the
// user folder, created first if need be; if there is no folder or it cannot be made, nothing
// happens.
void PresetBrowser58::revealSelected()
{
    const auto row = getSelectedRow();
    const auto folder = processor.getUserPresetFolder();
    if (row >= 0 && ! processor.presets[(size_t) row].factory)
        reveal (juce::File (processor.presets[(size_t) row].file));
    else if (folder != juce::File() && (folder.isDirectory() || folder.createDirectory()))
        reveal (folder); // a factory preset has no file: its user folder
}

void PresetBrowser58::importFiles (const juce::Array<juce::File>& files)
{
    const auto result = processor.importPresets (files);
    bankChanged();
    // The first preset added is selected, provided it is in the bank and the filter shows it.
    if (! result.added.empty())
        if (const auto row = processor.rowOfFile (result.added.front().getFullPathName()); row >= 0)
            selectRow (row);
    // The status line has room for one line, so it gets the first line of the summary and, after
    // two refusals, " 2 refused."; the whole summary goes into a notice only when something was
    // refused.
    report (result.summary().upToFirstOccurrenceOf ("\n", false, false)
            + (result.refused.isEmpty() ? juce::String() : " " + juce::String (result.refused.size()) + " refused."));
    if (! result.refused.isEmpty() && showNotice)
        showNotice ("Import presets", result.summary());
}

void PresetBrowser58::exportPresets (bool favouritesOnly)
{
    const juce::Component::SafePointer<PresetBrowser58> self (this);
    chooseExport ([self, favouritesOnly] (const juce::File& zip) {
        if (self == nullptr)
            return;
        // Runs only once a file has been chosen; a cancelled chooser leaves the page and its
        // status untouched.
        if (const auto result = self->processor.exportUserPresets (zip, favouritesOnly); result.failed())
            return self->fail ("Export presets", result);
        self->report ("Exported to " + zip.getFullPathName() + ".");
    });
}

// Gives 0, 1 or 2 whatever the parameter holds: fractions are cut off, values outside are clamped,
// and a missing parameter counts as 0.
int PresetBrowser58::bodyIndex() const
{
    const auto* body = processor.parameters.getRawParameterValue ("body");
    return body != nullptr ? juce::jlimit (0, 2, (int) body->load()) : 0;
}

void PresetBrowser58::paintListBoxItem (int listRow, juce::Graphics& g, int width, int height, bool selected)
{
    // The list may ask for a row past the end, and rows may still hold numbers from a larger bank
    // until the next bankChanged(); both are left undrawn.
    if (! juce::isPositiveAndBelow (listRow, (int) rows.size())
        || ! juce::isPositiveAndBelow (rows[(size_t) listRow], (int) processor.presets.size()))
        return;
    const auto bankRow = rows[(size_t) listRow];
    const auto& entry = processor.presets[(size_t) bankRow];
    const auto h = (float) height;

    if (selected)
    {
        // a fill and a lit edge: the fill alone hardly shows on the red body
        g.fillAll (juce::Colour (0xff5a2a1f));
        g.setColour (currentText.withAlpha (0.8f));
        g.drawRect (0, 0, width, height, 2);
    }
    else if (listRow % 2 == 1)
        g.fillAll (juce::Colour (0x14ffffff));

    const auto favourite = processor.isFavourite (bankRow);
    // Centred in the row: at the height of 28 the star's box starts 5 from the top.
    const auto star = starPath ({ 9.0f, (h - 18.0f) / 2.0f, 18.0f, 18.0f });
    g.setColour (favourite ? starColour : labelColour.withAlpha (0.45f));
    if (favourite)
        g.fillPath (star);
    else
        g.strokePath (star, juce::PathStrokeType (1.2f));

    // The number alone is not enough: the row is marked only while the processor's preset name
    // also matches the entry.
    const auto current = bankRow == processor.getCurrentProgram() && entry.name == processor.getPresetName();
    g.setFont (makeFont (15.0f));
    g.setColour (current ? currentText : fieldText);
    g.drawText (entry.name.isEmpty() ? juce::String ("(no name)") : entry.name,
                juce::Rectangle<float> (nameX, 0.0f, categoryX - nameX - 16.0f, h), juce::Justification::centredLeft,
                true);
    g.setFont (makeFont (13.0f));
    g.setColour (labelColour);
    g.drawText (entry.category.isEmpty() ? juce::String ("Other") : entry.category,
                juce::Rectangle<float> (categoryX, 0.0f, originX - categoryX - 16.0f, h),
                juce::Justification::centredLeft, true);
    g.setColour (entry.factory ? labelColour.withAlpha (0.7f) : creamColour);
    // The last column takes whatever width remains; the lower limit of 0 keeps a narrow list from
    // producing a negative rectangle.
    g.drawText (entry.factory ? "FACTORY" : "USER",
                juce::Rectangle<float> (originX, 0.0f, juce::jmax (0.0f, (float) width - originX - 8.0f), h),
                juce::Justification::centredLeft, true);
}

void PresetBrowser58::paint (juce::Graphics& g)
{
    // Remembered for timerCallback(), which repaints when the body no longer matches.
    shownBody = bodyIndex();
    const auto bounds = getLocalBounds().toFloat();
    drawPageBackground (g, bounds, shownBody);
    const juce::Rectangle<float> module (moduleX, moduleY, bounds.getWidth() - 2.0f * moduleX,
                                         bounds.getHeight() - 2.0f * moduleY);
    // the body photograph's printing would show through behind the fields and the column heads
    g.setColour (juce::Colour (0x59000000));
    g.fillRect (module.withTrimmedTop (32.0f).reduced (2.0f, 0.0f).withTrimmedBottom (2.0f));
    drawModule (g, module, "PRESETS", shownBody);

    // The heads are 20 high and start 24 above the list, which leaves a gap of 4.
    const auto headY = (float) listY - 24.0f;
    g.setFont (makeFont (12.0f));
    g.setColour (labelColour);
    const auto column = [&] (const char* text, float x, float w) {
        g.drawText (text, juce::Rectangle<float> ((float) listX + x, headY, w, 20.0f), juce::Justification::centredLeft,
                    false);
    };
    column ("NAME", nameX, 200.0f);
    column ("CATEGORY", categoryX, 200.0f);
    column ("ORIGIN", originX, 200.0f);

    // Unfiltered the count reads "128 presets", filtered "12 of 128".
    const auto count = (int) rows.size() == (int) processor.presets.size()
                           ? juce::String ((int) rows.size()) + " presets"
                           : juce::String ((int) rows.size()) + " of " + juce::String ((int) processor.presets.size());
    g.drawText (count, juce::Rectangle<float> ((float) list.getRight() - 300.0f, headY, 300.0f, 20.0f),
                juce::Justification::centredRight, false);

    if (rows.empty())
    {
        g.setFont (makeFont (15.0f));
        g.drawText ("No preset matches.", list.getBounds().toFloat(), juce::Justification::centred, false);
    }

    g.setFont (makeFont (13.0f));
    g.setColour (creamColour);
    // between the buttons of the selected preset and those of the folder
    const auto left = (float) showFile.getRight() + 16.0f, right = (float) importButton.getX() - 16.0f;
    g.drawText (status,
                juce::Rectangle<float> (left, (float) showFile.getY(), juce::jmax (0.0f, right - left),
                                        (float) showFile.getHeight()),
                juce::Justification::centredLeft, true);
}

// The filter controls have fixed places from the left, while the close, import and export buttons
// and the list's right edge follow the width. At 1523 x 842 the list spans x 54 to 1469 and y 142
// to 742, with the lower buttons at 752.
void PresetBrowser58::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto right = w - listX;
    const int y = 70, buttonHeight = 30;
    search.setBounds (listX, y, 520, buttonHeight);
    all.setBounds (590, y, 56, buttonHeight);
    factory.setBounds (650, y, 86, buttonHeight);
    user.setBounds (740, y, 62, buttonHeight);
    favourites.setBounds (816, y, 110, buttonHeight);
    category.setBounds (940, y, 220, buttonHeight);
    closeButton.setBounds (right - 80, y, 80, buttonHeight);

    const auto bottom = h - 100;
    list.setBounds (listX, listY, right - listX, bottom - listY);

    const auto by = bottom + 10;
    int x = listX;
    for (auto* b : { &rename, &duplicate, &remove, &showFile })
    {
        b->setBounds (x, by, 104, buttonHeight);
        // Buttons 104 wide at steps of 110 leave gaps of 6, the same gap as between import and
        // export.
        x += 110;
    }
    exportButton.setBounds (right - 100, by, 100, buttonHeight);
    importButton.setBounds (right - 206, by, 100, buttonHeight);
}

} // namespace kv
