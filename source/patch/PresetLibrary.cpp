#include "PresetLibrary.h"

namespace kv {

namespace {
juce::String quoted (const juce::String& name) { return "\"" + name + "\""; }

/** data with another "name"; the rest, keys it does not know too, as it was. */
juce::var renamedData (const juce::var& data, const juce::String& name)
{
    auto* object = data.getDynamicObject();
    juce::var copy (object != nullptr ? object->clone().get() : new juce::DynamicObject());
    copy.getDynamicObject()->setProperty ("name", name);
    return copy;
}

bool isTaken (const juce::StringArray& taken, const juce::String& name)
{
    return std::any_of (taken.begin(), taken.end(),
                        [&name] (const juce::String& t) { return t.equalsIgnoreCase (name); });
}
} // namespace

juce::String distinctPresetName (const juce::String& wanted, const juce::StringArray& taken)
{
    const auto name = wanted.trim().isEmpty() ? juce::String ("Init") : wanted.trim();

    if (! isTaken (taken, name))
        return name;

    // "Bass (2)" taken again is followed by "Bass (3)", not "Bass (2) (2)".
    auto stem = name;
    int number = 2;
    if (name.endsWithChar (')') && name.containsChar ('('))
    {
        const auto inside = name.fromLastOccurrenceOf ("(", false, false).dropLastCharacters (1);
        if (inside.isNotEmpty() && inside.containsOnly ("0123456789") && inside.length() < 6
            && name.upToLastOccurrenceOf ("(", false, false).endsWithChar (' '))
        {
            stem = name.upToLastOccurrenceOf ("(", false, false).trimEnd();
            number = inside.getIntValue() + 1;
        }
    }

    for (;; ++number)
        if (const auto candidate = stem + " (" + juce::String (number) + ")"; ! isTaken (taken, candidate))
            return candidate;
}

juce::Result writeNewPreset (const juce::File& folder, const juce::var& data, const juce::String& wanted,
                             const juce::StringArray& taken, juce::File& written)
{
    if (folder == juce::File())
        return juce::Result::fail ("There is no user preset folder.");

    if (! folder.isDirectory() && ! folder.createDirectory())
        return juce::Result::fail ("The folder " + folder.getFullPathName() + " could not be made.");

    // A file may hold a preset the bank has not listed yet: its name is taken too.
    auto names = taken;
    for (int attempt = 0; attempt < 1000; ++attempt)
    {
        const auto name = distinctPresetName (wanted, names);
        const auto target = presetFileFor (folder, name);

        if (target == juce::File())
            break;

        if (target.exists())
        {
            names.add (name);
            continue;
        }

        if (! writePresetData (target, renamedData (data, name)))
            return juce::Result::fail (quoted (name) + " could not be written to " + folder.getFullPathName() + ".");

        written = target;
        return juce::Result::ok();
    }

    return juce::Result::fail ("No free file name was found for " + quoted (wanted) + " in " + folder.getFullPathName()
                               + ".");
}

juce::Result renamePresetFile (const juce::File& file, const juce::String& typedName, juce::File& written)
{
    const auto newName = typedName.trim();
    written = file;

    if (newName.isEmpty())
        return juce::Result::fail ("A preset needs a name.");

    const auto row = readUserPresetRow (file);

    if (! row)
        return juce::Result::fail (file.getFileName() + " could not be read as a preset.");

    if (row->name == newName)
        return juce::Result::ok();

    const auto folder = file.getParentDirectory();

    // Whatever file holds it: a name the bank lists twice would be two presets no one can tell apart.
    for (const auto& other : scanUserPresetFolder (folder))
        if (other.name == newName && other.file != file.getFullPathName())
            return juce::Result::fail ("A user preset named " + quoted (newName) + " exists already.");

    auto target = presetFileFor (folder, newName);

    // Only another case of the same name: the file keeps its name.
    if (file.getFileNameWithoutExtension().equalsIgnoreCase (newName))
        target = file;
    else if (target.existsAsFile() && target != file)
        return juce::Result::fail ("A user preset named " + quoted (newName) + " exists already.");

    if (target == juce::File())
        return juce::Result::fail ("No file name was found for " + quoted (newName) + ".");

    if (! writePresetData (target, renamedData (row->data, newName)))
        return juce::Result::fail (quoted (newName) + " could not be written to " + folder.getFullPathName() + ".");

    if (target != file && ! file.deleteFile())
    {
        target.deleteFile(); // the old file stays the only one
        return juce::Result::fail (file.getFileName() + " could not be renamed in " + folder.getFullPathName() + ".");
    }

    written = target;
    return juce::Result::ok();
}

juce::Result trashPresetFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return juce::Result::fail (file.getFileName() + " is no longer there.");

    return file.moveToTrash() && ! file.exists()
               ? juce::Result::ok()
               : juce::Result::fail (file.getFileName() + " could not be moved to the trash.");
}

juce::Result deletePresetFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return juce::Result::fail (file.getFileName() + " is no longer there.");

    return file.deleteFile() ? juce::Result::ok()
                             : juce::Result::fail (file.getFileName() + " could not be deleted from "
                                                   + file.getParentDirectory().getFullPathName() + ".");
}

} // namespace kv
