#pragma once

#include "PresetBank.h"

#include <functional>
#include <vector>

namespace kv {

/** Text as the preset search compares it: lower case, accents and other
    marks taken off Latin letters ("Éclair" and "eclair" match, "Straße" is
    "strasse"), runs of white space one space. */
juce::String foldForSearch (const juce::String& text);

/** What the browser shows of the bank. */
struct PresetQuery
{
    enum class Origin
    {
        any,
        factory,
        user
    };

    juce::String text;     // words that must all occur in the name or the category, in any order
    juce::String category; // only rows of this category (exactly as the bank has it); empty: any
    Origin origin = Origin::any;
    bool favouritesOnly = false;

    /** Whether the query leaves any row out of a bank. */
    bool narrows() const
    {
        return foldForSearch (text).isNotEmpty() || category.isNotEmpty() || origin != Origin::any || favouritesOnly;
    }
};

/** The bank's rows folded once for searching, so that each keystroke of a
    search only compares text. */
class PresetSearch
{
public:
    /** Folds the names and categories of bank; call again when the bank changes. */
    void index (const std::vector<PresetEntry>& bank);

    /** The rows that match query, in bank order; isFavourite(row) answers for favouritesOnly. */
    std::vector<int> rows (const PresetQuery& query, const std::function<bool (int)>& isFavourite) const;

    int size() const noexcept { return (int) entries.size(); }

private:
    struct Entry
    {
        juce::String text; // folded name, a line feed, folded category
        juce::String category;
        bool factory = false;
    };
    std::vector<Entry> entries;
};

/** The categories of a bank in order of first appearance (empty ones left out). */
juce::StringArray presetCategories (const std::vector<PresetEntry>& bank);

} // namespace kv
