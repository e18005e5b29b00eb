#pragma once

#include "PresetBank.h"

namespace kv {

// User preset files managed in place: rename, duplicate, delete. Each one
// writes through a temporary file that replaces its target only when
// complete, so a failure leaves every file as it was, and says why in words.

/** wanted, or when a name in taken is the same ignoring case, wanted with the
    first free " (2)", " (3)"... (a number it already ends in counts up). */
juce::String distinctPresetName (const juce::String& wanted, const juce::StringArray& taken);

/** Writes data as a new user preset in folder under a name no other preset
    has (distinctPresetName of wanted against taken and the folder's files):
    never over an existing file. The file written, or a failure saying why. */
juce::Result writeNewPreset (const juce::File& folder, const juce::var& data, const juce::String& wanted,
                             const juce::StringArray& taken, juce::File& written);

/** Gives the user preset in file a new name: the file of that name (as a
    save names it) is written with the preset's contents as they are but the
    "name", then the old file goes. Refused when another user preset has the
    name already. written: the file that holds the preset afterwards. */
juce::Result renamePresetFile (const juce::File& file, const juce::String& newName, juce::File& written);

/** Moves a user preset file to the system's trash; fails where there is none (the file stays). */
juce::Result trashPresetFile (const juce::File& file);

/** Deletes a user preset file for good (where there is no trash, after asking). */
juce::Result deletePresetFile (const juce::File& file);

} // namespace kv
