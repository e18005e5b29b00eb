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

#if defined(__linux__)
namespace {
/** The file the framework's moveToTrash moves file to on Linux, and the desktop's record of
    where it came from, which the framework does not write: without it a file manager's trash
    cannot put the file back (and may not list it). Nothing when the trash is not the desktop's. */
struct TrashRecord
{
    juce::File moved, info;
};

TrashRecord desktopTrashRecord (const juce::File& file)
{
    // the framework's own choice: ~/.Trash when there is one, else ~/.local/share/Trash/files
    if (juce::File ("~/.Trash").isDirectory())
        return {};
    const juce::File trash ("~/.local/share/Trash");
    const auto files = trash.getChildFile ("files");
    if (! files.isDirectory() || ! trash.getChildFile ("info").createDirectory())
        return {};
    const auto moved = files.getNonexistentChildFile (file.getFileNameWithoutExtension(), file.getFileExtension());
    return { moved, trash.getChildFile ("info").getChildFile (moved.getFileName() + ".trashinfo") };
}

bool writeTrashInfo (const TrashRecord& record, const juce::File& original)
{
    juce::String path;
    for (const auto* p = original.getFullPathName().toRawUTF8(); *p != 0; ++p)
    {
        const auto c = (unsigned char) *p;
        const bool plain = juce::CharacterFunctions::isLetterOrDigit ((char) c) || c == '/' || c == '-' || c == '_'
                           || c == '.' || c == '~';
        path << (plain && c < 0x80 ? juce::String::charToString ((juce::juce_wchar) c)
                                   : "%" + juce::String::toHexString ((int) c).toUpperCase().paddedLeft ('0', 2));
    }
    const auto now = juce::Time::getCurrentTime();
    return record.info.replaceWithText ("[Trash Info]\nPath=" + path
                                        + "\nDeletionDate=" + now.formatted ("%Y-%m-%dT%H:%M:%S") + "\n");
}
} // namespace
#endif

juce::Result trashPresetFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return juce::Result::fail (file.getFileName() + " is no longer there.");

#if defined(__linux__)
    const auto record = desktopTrashRecord (file);
    const bool recorded = record.info != juce::File() && writeTrashInfo (record, file);
#endif

    if (file.moveToTrash() && ! file.exists())
        return juce::Result::ok();

#if defined(__linux__)
    if (recorded)
        record.info.deleteFile(); // nothing was moved: no record of it either
#endif
    return juce::Result::fail (file.getFileName() + " could not be moved to the trash.");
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
