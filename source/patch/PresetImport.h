#pragma once

#include "PresetBank.h"

namespace kv {

/** What an import did: the files it wrote and, for each file it refused, its
    name and the reason ("Pad.json: not valid JSON"). */
struct ImportReport
{
    std::vector<juce::File> added;
    juce::StringArray refused;

    /** The report in a few lines for a person: how many were added, then each refusal. */
    juce::String summary() const;
};

/** Why a parsed JSON value is not a preset of ours, in words; empty for a preset. */
juce::String presetProblem (const juce::var& data);

/** Whether a file may hold presets to import: a "*.json" or "*.zip" file, or a folder. */
bool isImportable (const juce::File& file);

/** Copies presets into the user folder: "*.json" files, the "*.json" files
    of folders (and their subfolders), and those inside "*.zip" files. Each
    one is checked first: a file that is no preset of ours is refused with
    its name and the reason, and nothing of it is written. A name that taken
    (the bank's names) or the folder has already gets a distinct one
    (distinctPresetName); no file is ever replaced. */
ImportReport importPresets (const juce::File& userFolder, const juce::Array<juce::File>& sources,
                            const juce::StringArray& taken);

/** Writes the preset files into one zip file (each under its own file name),
    which importPresets takes back. */
juce::Result exportPresets (const std::vector<juce::File>& files, const juce::File& zip);

} // namespace kv
