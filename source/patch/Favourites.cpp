#include "Favourites.h"

#include "SafeFileWrite.h"

namespace kv {

namespace {
juce::String userKey (const juce::File& file) { return "user:" + file.getFileName(); }
} // namespace

juce::String Favourites::keyOf (const PresetEntry& row)
{
    return row.factory ? "factory:" + row.name : userKey (juce::File (row.file));
}

void Favourites::setFolder (const juce::File& presetFolder)
{
    file = presetFolder == juce::File() ? juce::File() : presetFolder.getChildFile (fileName);
    read();
}

void Favourites::read()
{
    keys.clear();
    readStamp = stampOf (file);

    if (readStamp.size < 0 || readStamp.size > (1 << 20))
        return;

    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());

    for (const auto& line : lines)
        if (line.trim().isNotEmpty())
            keys.insert (line);
}

bool Favourites::refresh()
{
    if (stampOf (file) == readStamp && ! readStamp.recent)
        return false;

    const auto before = keys;
    read();
    return keys != before;
}

bool Favourites::contains (const PresetEntry& row) const { return keys.count (keyOf (row)) > 0; }

juce::Result Favourites::write (const std::set<juce::String>& newKeys)
{
    if (file == juce::File())
        return juce::Result::fail ("There is no user preset folder to keep the favourites in.");

    file.getParentDirectory().createDirectory();
    juce::String text;

    for (const auto& key : newKeys)
        text << key << "\r\n";

    if (! writeFileSafely (file,
                           [&text] (juce::OutputStream& out) { return out.writeText (text, false, false, nullptr); }))
        return juce::Result::fail ("The favourites could not be written to " + file.getFullPathName() + ".");

    keys = newKeys;
    readStamp = stampOf (file);
    return juce::Result::ok();
}

juce::Result Favourites::set (const PresetEntry& row, bool favourite)
{
    refresh(); // another instance's marks stay
    auto newKeys = keys;

    if (favourite)
        newKeys.insert (keyOf (row));
    else
        newKeys.erase (keyOf (row));

    return newKeys == keys ? juce::Result::ok() : write (newKeys);
}

juce::Result Favourites::renamed (const juce::File& before, const juce::File& after)
{
    refresh();

    if (keys.count (userKey (before)) == 0)
        return juce::Result::ok();

    auto newKeys = keys;
    newKeys.erase (userKey (before));
    newKeys.insert (userKey (after));
    return write (newKeys);
}

juce::Result Favourites::removed (const juce::File& gone)
{
    refresh();

    if (keys.count (userKey (gone)) == 0)
        return juce::Result::ok();

    auto newKeys = keys;
    newKeys.erase (userKey (gone));
    return write (newKeys);
}

} // namespace kv
