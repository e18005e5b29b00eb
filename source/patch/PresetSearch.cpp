#include "PresetSearch.h"

namespace kv {

namespace {
// The base letters of U+00C0..U+00FF and U+0100..U+017F; '*' marks the few
// that become two letters, ' ' those that stay as they are (× and ÷).
constexpr const char* latin1Bases = "aaaaaa*ceeeeiiiidnooooo ouuuuy**"
                                    "aaaaaa*ceeeeiiiidnooooo ouuuuy*y";
constexpr const char* latinExtendedBases = "aaaaaacc"
                                           "ccccccdd"
                                           "ddeeeeee"
                                           "eeeegggg"
                                           "gggghhhh"
                                           "iiiiiiii"
                                           "ii**jjkk"
                                           "klllllll"
                                           "lllnnnnn"
                                           "nnnnoooo"
                                           "oo**rrrr"
                                           "rrssssss"
                                           "sstttttt"
                                           "uuuuuuuu"
                                           "uuuuwwyy"
                                           "yzzzzzzs";

const char* twoLetters (juce::juce_wchar c) noexcept
{
    switch (c)
    {
        case 0xc6:
        case 0xe6: return "ae";
        case 0xde:
        case 0xfe: return "th";
        case 0xdf: return "ss";
        case 0x132:
        case 0x133: return "ij";
        case 0x152:
        case 0x153: return "oe";
        default: return nullptr;
    }
}

bool isCombiningMark (juce::juce_wchar c) noexcept { return c >= 0x300 && c < 0x370; }
} // namespace

juce::String foldForSearch (const juce::String& text)
{
    juce::String folded;
    folded.preallocateBytes (text.getNumBytesAsUTF8());
    bool space = true; // no space at the start

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (juce::CharacterFunctions::isWhitespace (c))
        {
            if (! space)
                folded += ' ';
            space = true;
            continue;
        }

        space = false;

        if (c < 0x80)
            folded += (c >= 'A' && c <= 'Z') ? (juce::juce_wchar) (c + 32) : c;
        else if (isCombiningMark (c))
            continue; // an accent typed after its letter
        else if (const auto* pair = twoLetters (c))
            folded += pair;
        else if (c >= 0xc0 && c < 0x100 && latin1Bases[c - 0xc0] != ' ')
            folded += (juce::juce_wchar) latin1Bases[c - 0xc0];
        else if (c >= 0x100 && c < 0x180)
            folded += (juce::juce_wchar) latinExtendedBases[c - 0x100];
        else
            folded += juce::CharacterFunctions::toLowerCase (c);
    }

    return folded.trimEnd();
}

void PresetSearch::index (const std::vector<PresetEntry>& bank)
{
    entries.clear();
    entries.reserve (bank.size());

    for (const auto& row : bank)
        entries.push_back (
            { foldForSearch (row.name) + "\n" + foldForSearch (row.category), row.category, row.factory });
}

std::vector<int> PresetSearch::rows (const PresetQuery& query, const std::function<bool (int)>& isFavourite) const
{
    const auto words = juce::StringArray::fromTokens (foldForSearch (query.text), " ", "");
    std::vector<int> found;
    found.reserve (entries.size());

    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& entry = entries[i];

        if ((query.origin == PresetQuery::Origin::factory && ! entry.factory)
            || (query.origin == PresetQuery::Origin::user && entry.factory)
            || (query.category.isNotEmpty() && entry.category != query.category))
            continue;

        if (! std::all_of (words.begin(), words.end(),
                           [&entry] (const juce::String& word) { return entry.text.contains (word); }))
            continue;

        if (query.favouritesOnly && ! (isFavourite && isFavourite ((int) i)))
            continue;

        found.push_back ((int) i);
    }

    return found;
}

juce::StringArray presetCategories (const std::vector<PresetEntry>& bank)
{
    juce::StringArray categories;

    for (const auto& row : bank)
        if (row.category.isNotEmpty())
            categories.addIfNotAlreadyThere (row.category);

    return categories;
}

} // namespace kv
