#pragma once

#include "Preset.h"

#include <optional>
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

/** The size and modification time of a file, to the finest step the file
    system keeps (the framework's times are whole seconds on Linux): what
    says a file was changed since it was last read. Some systems keep whole
    seconds only (the Windows runtime's stat does), so a stamp taken within a
    moment of the file's last change may not tell a change that comes next:
    `recent` says so. */
struct FileStamp
{
    juce::int64 size = -1; // -1: no such file
    juce::int64 modified = 0;
    bool recent = false; // the file was changed less than two seconds before the stamp was taken

    bool operator== (const FileStamp& other) const noexcept { return size == other.size && modified == other.modified; }
    bool operator!= (const FileStamp& other) const noexcept { return ! operator== (other); }
};

FileStamp stampOf (const juce::File& file);

/** The user row a preset file gives, as scanUserPresetFolder lists it; nothing for a file that is no preset. */
std::optional<PresetEntry> readUserPresetRow (const juce::File& file);

/** The user rows of a folder kept up to date with it, in the order of
    scanUserPresetFolder. A refresh lists the folder and reads again only the
    files that are new or whose stamp changed, so looking at a folder of a
    thousand presets that did not change costs a listing. A file whose stamp
    was recent when it was read is read again on the next refresh. */
class UserPresetScan
{
public:
    /** Reads the folder again; true when the rows differ from those before. */
    bool refresh (const juce::File& folder);

    const std::vector<PresetEntry>& rows() const noexcept { return userRows; }

private:
    struct Seen
    {
        juce::String path;
        FileStamp stamp;
        std::optional<PresetEntry> row; // nothing: the file is no preset
    };
    std::vector<Seen> seen; // every "*.json" of the folder, in row order
    std::vector<PresetEntry> userRows;
    juce::File scannedFolder;
};

/** The per-user preset folder, "Halden Works/RQ58/Presets" under the user's
    application data folder; an empty path when there is none. */
juce::File userPresetFolder();

/** The name of the preset a user preset file holds, as the bank lists it: its
    "name", or the file name without extension when it has none; nothing for
    a file that is no preset (not a JSON object, unreadable, too large). */
std::optional<juce::String> presetNameInFile (const juce::File& file);

/** The file a preset named name is saved to in folder: the one there that
    holds a preset of exactly that name, if any, else a file that no other
    preset holds, ignoring letter case. Two different names never share a
    file; a name that is a plain file name keeps it (name plus ".json"). An
    empty file when there is none to be had. */
juce::File presetFileFor (const juce::File& folder, const juce::String& name);

/** Writes the preset's JSON text with CRLF line endings through a hidden
    temporary file that replaces target only when complete. Returns whether
    target now holds the new text; on failure an existing target is untouched
    and no temporary file is left behind. */
bool writePresetFile (const juce::File& target, const Preset& preset);

/** Writes a preset's JSON object as it is (keys it does not know too), as
    writePresetFile writes a preset: CRLF lines, through a temporary file. */
bool writePresetData (const juce::File& target, const juce::var& data);

} // namespace kv
