#pragma once

#include "FocusRequest58.h"
#include "LookAndFeel58.h"
#include "patch/PresetSearch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class RQ58Processor;

namespace kv {

/** Where a click on a browser row lands: the star (a favourite), or the rest of the row. */
enum class BrowserRowPart
{
    star,
    row
};

/** The part of a row of width rowWidth at x (row coordinates). */
BrowserRowPart browserRowPart (float x, int rowWidth) noexcept;

/** The sound library: every bank row with its name, category and origin,
    filtered as the search field is typed into (names and categories, any case
    and accents, words in any order) and by category, origin and favourites.
    A click on a row loads it, a double click loads it and closes the page; up
    and down move through the list, Return loads and closes, Escape closes.
    User presets are renamed, duplicated, deleted (to the trash, after
    asking) and shown in the file manager here; presets come in from files,
    folders and zip files and go out as one zip file. The page reads the user
    folder again when it opens and every second while it shows. */
class PresetBrowser58 : public juce::Component,
                        private juce::ListBoxModel,
                        private juce::KeyListener,
                        private juce::Timer
{
public:
    explicit PresetBrowser58 (RQ58Processor& processor);
    ~PresetBrowser58() override;

    /** Reads the folder again, shows the page and gives the keyboard to the search field. */
    void open();
    void close();
    bool isOpen() const { return isVisible(); }

    /** Loads a bank row as the top bar does (one step to undo, the host told); set by the editor. */
    std::function<void (int row)> onLoad;

    /** Called when the page closes. */
    std::function<void()> onClose;

    /** The bank rows the filters leave, in bank order. */
    const std::vector<int>& getRows() const noexcept { return rows; }

    /** Whether the filters leave rows out: the top bar's arrows then step through getRows(). */
    bool isFiltered() const { return query.narrows(); }

    /** The bank changed (a load, a save, a refresh): list it again if it did. */
    void bankChanged();

    void setSearchText (const juce::String& text);
    void setOrigin (PresetQuery::Origin origin);
    void setFavouritesOnly (bool only);
    void setCategory (const juce::String& category);

    /** The selected bank row, or −1. */
    int getSelectedRow() const;
    void selectRow (int bankRow);

    /** Acts on a click on list row listRow (as the list does); doubleClick loads and closes. */
    void clickRow (int listRow, BrowserRowPart part, bool doubleClick);

    void renameSelected();
    void duplicateSelected();
    void deleteSelected();
    void revealSelected();
    void importFiles (const juce::Array<juce::File>& files);
    void exportPresets (bool favouritesOnly);

    /** The line at the bottom: what the last operation did or why it failed. */
    juce::String getStatus() const { return status; }

    // The dialogs, replaceable for tests. Each gets what to show and calls back with the answer.
    std::function<void (const juce::String& title, const juce::String& message)> showNotice;
    std::function<void (const juce::String& title, const juce::String& question, const juce::String& name,
                        const juce::String& action, std::function<void (bool)> answer)>
        confirm;
    std::function<void (const juce::String& name, std::function<void (const juce::String&)> answer)> askName;
    std::function<void (std::function<void (const juce::Array<juce::File>&)> chosen)> chooseImport;
    std::function<void (std::function<void (const juce::File&)> chosen)> chooseExport;
    std::function<void (const juce::File&)> reveal;

    juce::TextEditor& getSearchField() noexcept { return search; }
    juce::ListBox& getList() noexcept { return list; }
    juce::Button* getButton (const juce::String& text);

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    int getNumRows() override { return (int) rows.size(); }
    void paintListBoxItem (int listRow, juce::Graphics&, int width, int height, bool selected) override;
    void listBoxItemClicked (int listRow, const juce::MouseEvent&) override;
    void listBoxItemDoubleClicked (int listRow, const juce::MouseEvent&) override;
    void returnKeyPressed (int listRow) override;
    bool keyPressed (const juce::KeyPress& key, juce::Component*) override;
    void timerCallback() override;

    void refilter();
    void fillCategories();
    void showOrigin();
    void report (const juce::String& text);
    void fail (const juce::String& title, const juce::Result& result);
    /** The selected row if it holds a user preset; otherwise -1, with refusal
        reported when a factory preset is selected. */
    int selectedUserRow (const juce::String& refusal);
    void moveSelection (int delta);
    int bodyIndex() const;

    RQ58Processor& processor;
    BarLookAndFeel58 lookAndFeel;
    PresetSearch searchIndex;
    PresetQuery query;
    std::vector<int> rows;
    int listedVersion = -1;
    int shownBody = -1;
    juce::String status;
    FocusRequest58 searchFocus;
    FocusRequest58 nameFocus;                   // the rename dialog's field, once its window takes the keyboard
    std::unique_ptr<juce::FileChooser> chooser; // the import or export chooser while it shows

    juce::TextEditor search;
    juce::ComboBox category;
    juce::TextButton all { "ALL" }, factory { "FACTORY" }, user { "USER" }, favourites { "FAVOURITES" },
        rename { "RENAME" }, duplicate { "DUPLICATE" }, remove { "DELETE" }, showFile { "SHOW FILE" },
        importButton { "IMPORT" }, exportButton { "EXPORT" }, closeButton { "CLOSE" };
    juce::ListBox list { "presets", this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowser58)
};

} // namespace kv
