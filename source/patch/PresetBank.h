#pragma once

#include "Preset.h"

#include <vector>

namespace kv {

/** One row of the preset bank. */
struct PresetEntry
{
    juce::String name;
    juce::String category;
    juce::var data; // the parsed JSON object
    bool factory = false;
    juce::String file; // full path of a user preset; empty for factory rows
};

/** An embedded resource: its name (as "_00_init_json") and its bytes. */
struct NamedResource
{
    juce::String name;
    const void* data = nullptr;
    int size = 0;
};

/** The factory rows: resources named like "_00_init_json" (two digits after
    any leading underscores, ending in "_json"), in name order. A resource
    that does not parse still gives a row, with an empty name and category. */
std::vector<PresetEntry> readFactoryPresets (const std::vector<NamedResource>& resources);

/** The user rows of a folder: its own "*.json" files (not those of
    subfolders), sorted by path ignoring case; files that are not a JSON
    object are skipped. Every row's category is "User"; a file without
    "name" is named after the file. */
std::vector<PresetEntry> scanUserPresetFolder (const juce::File& folder);

/** The per-user preset folder, "Halden Works/RQ58/Presets" under the user's
    application data folder; an empty path when there is none. */
juce::File userPresetFolder();

/** The file a preset named name is saved to in folder: its legal file name plus ".json". */
juce::File presetFileFor (const juce::File& folder, const juce::String& name);

/** Writes the preset's JSON text with CRLF line endings through a hidden
    temporary file that replaces target only when complete. Returns whether
    target now holds the new text; on failure an existing target is untouched
    and no temporary file is left behind. */
bool writePresetFile (const juce::File& target, const Preset& preset);

} // namespace kv
