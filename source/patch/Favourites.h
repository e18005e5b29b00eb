#pragma once

#include "PresetBank.h"

#include <set>

namespace kv {

/** The presets marked as favourites, kept in "Favourites.txt" in the user
    preset folder, one row a line: "factory:" and the name of a factory
    preset, or "user:" and the file name of a user preset. Every instance of
    the program reads the same file, so the standalone program and the
    plug-ins share the marks, and one instance sees another's at its next
    refresh. Lines it does not know are kept as they are. */
class Favourites
{
public:
    static constexpr const char* fileName = "Favourites.txt";

    /** Reads the favourites of the user preset folder (none when it has no file). */
    void setFolder (const juce::File& presetFolder);

    /** Reads the file again when it changed on disk since it was last read or written; true when it was. */
    bool refresh();

    bool contains (const PresetEntry& row) const;

    /** Marks or unmarks row and writes the file; on failure nothing changes and the result says why. */
    juce::Result set (const PresetEntry& row, bool favourite);

    /** Moves a user preset's mark to the file it was renamed to (and writes the file when it had one). */
    juce::Result renamed (const juce::File& before, const juce::File& after);

    /** Takes away the mark of a user preset file that is gone. */
    juce::Result removed (const juce::File& file);

    /** The line a row is kept under. */
    static juce::String keyOf (const PresetEntry& row);

private:
    juce::Result write (const std::set<juce::String>& newKeys);
    void read();

    juce::File file;
    std::set<juce::String> keys;
    FileStamp readStamp; // the file as it was last read or written
};

} // namespace kv
