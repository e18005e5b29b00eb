#include "patch/PresetSearch.h"

#include <gtest/gtest.h>

#include <set>

namespace {
kv::PresetEntry row (const char* name, const char* category, bool factory)
{
    kv::PresetEntry e;
    e.name = juce::CharPointer_UTF8 (name);
    e.category = category;
    e.factory = factory;
    return e;
}

const std::vector<kv::PresetEntry> bank {
    row ("Init", "Init", true),         // 0
    row ("58 Bass", "Bass", true),      // 1
    row ("Rubber Bass", "Bass", true),  // 2
    row ("Classic Lead", "Lead", true), // 3
    row ("Cr\xc3\xa8me Br\xc3\xbbl\xc3\xa9"
         "e",
         "User", false),                     // 4 Crème Brûlée
    row ("DEEP  bass drone", "User", false), // 5
    row ("Stra\xc3\x9f"
         "e",
         "User", false),               // 6 Straße
    row ("Lead Pad", "Ambient", true), // 7
};
} // namespace

TEST (PresetSearch, FoldsCaseAccentsAndSpaces)
{
    const struct
    {
        const char* text;
        const char* folded;
    } cases[] = {
        { "Rubber BASS", "rubber bass" },
        { "\xc3\x89"
          "clair",
          "eclair" }, // É
        { "e\xcc\x81"
          "clair",
          "eclair" }, // e and a combining acute
        { "Stra\xc3\x9f"
          "e",
          "strasse" },                   // ß
        { "\xc3\x86r\xc3\xb8", "aero" }, // Ærø
        { "\xc5\x81\xc3\xb3"
          "d\xc5\xba",
          "lodz" }, // Łódź
        { "  two \t words  ", "two words" },
        { "\xc3\x97 \xc3\xb7", "\xc3\x97 \xc3\xb7" }, // × ÷ are no letters
    };
    for (const auto& c : cases)
        EXPECT_EQ (kv::foldForSearch (juce::CharPointer_UTF8 (c.text)),
                   juce::String (juce::CharPointer_UTF8 (c.folded)))
            << c.text;
}

TEST (PresetSearch, QueriesGiveTheirRowsInBankOrder)
{
    using Origin = kv::PresetQuery::Origin;
    const std::set<int> favourites { 2, 5 };
    const struct
    {
        const char* text;
        const char* category;
        Origin origin;
        bool favouritesOnly;
        std::vector<int> rows;
    } cases[] = {
        { "", "", Origin::any, false, { 0, 1, 2, 3, 4, 5, 6, 7 } },
        { "bass", "", Origin::any, false, { 1, 2, 5 } },
        { "BASS rubber", "", Origin::any, false, { 2 } },  // words in any order, any case
        { "creme brulee", "", Origin::any, false, { 4 } }, // accents typed or not
        { "BR\xc3\x9bL\xc3\x89"
          "E cr\xc3\xa8me",
          "",
          Origin::any,
          false,
          { 4 } },
        { "strasse", "", Origin::any, false, { 6 } },
        { "deep bass", "", Origin::any, false, { 5 } }, // the name's double space
        { "user bass", "", Origin::any, false, { 5 } }, // one word in the category, one in the name
        { "lead", "", Origin::any, false, { 3, 7 } },
        { "lead ambient", "", Origin::any, false, { 7 } },
        { "bass lead", "", Origin::any, false, {} },
        { "zzz", "", Origin::any, false, {} },
        { "   ", "", Origin::any, false, { 0, 1, 2, 3, 4, 5, 6, 7 } },
        { "", "Bass", Origin::any, false, { 1, 2 } },
        { "rubber", "Lead", Origin::any, false, {} },
        { "", "", Origin::user, false, { 4, 5, 6 } },
        { "bass", "", Origin::factory, false, { 1, 2 } },
        { "", "", Origin::any, true, { 2, 5 } },
        { "bass", "", Origin::user, true, { 5 } },
    };

    kv::PresetSearch search;
    search.index (bank);
    for (const auto& c : cases)
    {
        kv::PresetQuery query;
        query.text = juce::CharPointer_UTF8 (c.text);
        query.category = c.category;
        query.origin = c.origin;
        query.favouritesOnly = c.favouritesOnly;
        EXPECT_EQ (search.rows (query, [&] (int r) { return favourites.count (r) > 0; }), c.rows)
            << "\"" << c.text << "\" in \"" << c.category << "\", origin " << (int) c.origin
            << (c.favouritesOnly ? ", favourites" : "");
    }
}

TEST (PresetSearch, AQueryNarrowsOnlyWhenItLeavesRowsOut)
{
    kv::PresetQuery query;
    EXPECT_FALSE (query.narrows());
    query.text = "  ";
    EXPECT_FALSE (query.narrows());
    query.text = "a";
    EXPECT_TRUE (query.narrows());
    query = {};
    query.origin = kv::PresetQuery::Origin::user;
    EXPECT_TRUE (query.narrows());
}

TEST (PresetSearch, CategoriesInOrderOfFirstAppearance)
{
    EXPECT_EQ (kv::presetCategories (bank), (juce::StringArray { "Init", "Bass", "Lead", "User", "Ambient" }));
}
