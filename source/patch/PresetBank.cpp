#include "PresetBank.h"

#include "SafeFileWrite.h"
#include "Utf8Text.h"

#include <chrono>
#include <filesystem>
#include <map>

namespace kv {

namespace {
constexpr juce::int64 maxPresetFileBytes = 1 << 20; // a preset is a few kilobytes

bool isFactoryPresetResource (const juce::String& resourceName)
{
    const auto name = resourceName.trimCharactersAtStart ("_");
    return resourceName.endsWith ("_json") && name.length() >= 2 && juce::CharacterFunctions::isDigit (name[0])
           && juce::CharacterFunctions::isDigit (name[1]);
}

/** The JSON object a user preset file holds, or void. */
juce::var readUserPresetFile (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (file.getSize() > maxPresetFileBytes || ! file.loadFileAsData (bytes))
        return {};

    const auto data = parseJsonBytes (bytes.getData(), bytes.getSize());
    return data.getDynamicObject() != nullptr ? data : juce::var(); // arrays are no preset either
}

juce::String nameInPresetData (const juce::var& data, const juce::File& file)
{
    const auto* object = data.getDynamicObject();
    return object->hasProperty ("name") ? object->getProperty ("name").toString() : file.getFileNameWithoutExtension();
}

PresetEntry rowFrom (const juce::var& data, bool factory)
{
    PresetEntry row;
    row.name = data.getProperty ("name", {}).toString();
    row.category = data.getProperty ("category", {}).toString();
    row.data = data;
    row.factory = factory;
    return row;
}
} // namespace

std::vector<PresetEntry> readFactoryPresets (const std::vector<NamedResource>& resources)
{
    std::vector<const NamedResource*> kept;

    for (const auto& resource : resources)
        if (isFactoryPresetResource (resource.name))
            kept.push_back (&resource);

    std::sort (kept.begin(), kept.end(), [] (const auto* a, const auto* b) { return a->name < b->name; });

    std::vector<PresetEntry> rows;

    for (const auto* resource : kept)
    {
        rows.push_back (rowFrom (parseJsonBytes (resource->data, (size_t) juce::jmax (0, resource->size)), true));
    }

    return rows;
}

namespace {
juce::Array<juce::File> userPresetFiles (const juce::File& folder)
{
    if (! folder.isDirectory())
        return {};

    auto files = folder.findChildFiles (juce::File::findFiles, false, "*.json");
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b) {
        return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0;
    });
    return files;
}

bool sameRows (const std::vector<PresetEntry>& a, const std::vector<PresetEntry>& b)
{
    return std::equal (a.begin(), a.end(), b.begin(), b.end(), [] (const PresetEntry& x, const PresetEntry& y) {
        // a row read again holds a new object: the same when it says the same
        return x.file == y.file && x.name == y.name
               && (x.data == y.data || juce::JSON::toString (x.data, true) == juce::JSON::toString (y.data, true));
    });
}
} // namespace

std::optional<PresetEntry> readUserPresetRow (const juce::File& file)
{
    const auto data = readUserPresetFile (file);

    if (data.isVoid())
        return std::nullopt;

    auto row = rowFrom (data, false);
    row.name = nameInPresetData (data, file);
    row.category = "User";
    row.file = file.getFullPathName();
    return row;
}

std::vector<PresetEntry> scanUserPresetFolder (const juce::File& folder)
{
    std::vector<PresetEntry> rows;

    for (const auto& file : userPresetFiles (folder))
        if (auto row = readUserPresetRow (file))
            rows.push_back (std::move (*row));

    return rows;
}

FileStamp stampOf (const juce::File& file)
{
#if defined(_WIN32)
    const std::filesystem::path path (file.getFullPathName().toWideCharPointer());
#else
    const std::filesystem::path path (file.getFullPathName().toRawUTF8());
#endif
    std::error_code error;
    const auto size = std::filesystem::file_size (path, error);

    if (error)
        return {};

    const auto time = std::filesystem::last_write_time (path, error);
    if (error)
        return { (juce::int64) size, 0, true };

    const auto age = std::filesystem::file_time_type::clock::now() - time;
    return { (juce::int64) size, (juce::int64) time.time_since_epoch().count(), age < std::chrono::seconds (2) };
}

bool UserPresetScan::refresh (const juce::File& folder)
{
    // What was read before, by path, taken again where the stamp says the file is the same.
    std::map<juce::String, Seen*> before;
    if (folder == scannedFolder)
        for (auto& s : seen)
            before[s.path] = &s;

    std::vector<Seen> now;
    std::vector<PresetEntry> rows;

    for (const auto& file : userPresetFiles (folder))
    {
        Seen s { file.getFullPathName(), stampOf (file), std::nullopt };
        const auto found = before.find (s.path);

        if (found != before.end() && found->second->stamp == s.stamp && ! found->second->stamp.recent
            && s.stamp.size >= 0)
            s.row = std::move (found->second->row);
        else
            s.row = readUserPresetRow (file);

        if (s.row)
            rows.push_back (*s.row);

        now.push_back (std::move (s));
    }

    scannedFolder = folder;
    seen = std::move (now);
    const auto changed = ! sameRows (rows, userRows);
    userRows = std::move (rows);
    return changed;
}

juce::File userPresetFolder()
{
    const auto appData = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    return appData == juce::File() ? juce::File() : appData.getChildFile ("Halden Works/RQ58/Presets");
}

std::optional<juce::String> presetNameInFile (const juce::File& file)
{
    const auto data = readUserPresetFile (file);
    return data.isVoid() ? std::nullopt : std::optional<juce::String> (nameInPresetData (data, file));
}

// Preset file names. A name that is a plain file name keeps it, name plus
// ".json", as earlier versions saved it, so saving "My Bass" again replaces
// "My Bass.json". Plain means: none of the characters "#@,;:<>*^|?\/ (the
// framework's legal-name set, which holds Windows' reserved <>:"/\|?*), no
// control characters, no leading dot (a hidden file) or surrounding spaces,
// not a Windows device name (CON, PRN, AUX, NUL, COM0-9, LPT0-9, also before a
// dot: "nul.x.json" is the device too), and short: at most 128 UTF-16 units,
// the length earlier versions cut at, which keeps the roaming folder's paths
// under Windows' 260, and at most 200 UTF-8 bytes, as Linux takes 255 for a
// name and the hidden temporary file of a save adds 23 to it.
//
// Any other name, and a plain one whose file holds another preset, is
// cleaned (those characters taken out, as earlier versions did), cut to fit
// and followed by " ~" and eight hex digits of a hash of the exact name: two
// names that clean or cut to the same text still get two files, and a plain
// name never finds its file taken by a cleaned one. A counter follows in the
// rare case that is taken too.
//
// File names are compared ignoring case on every system, as Windows and macOS
// compare them, so a folder keeps all its presets when it moves between
// systems: "bass" and "Bass" are two presets, with two files.
//
// The file for a name is the first of those candidates that holds a preset of
// exactly that name (or the name earlier versions gave it, which was the
// legal name cut to 128), else the first that no file takes. A file is never
// replaced by a preset of another name: only one that holds this very name.
namespace {
constexpr int maxStemUtf16 = 128, maxStemUtf8 = 200;
constexpr int hashSuffixLength = 10, counterReserve = 4; // " ~89abcdef", " 999"
constexpr int maxCounter = 999;
const char* const refusedCharacters = "\"#@,;:<>*^|?\\/";

bool isControl (juce::juce_wchar c) noexcept { return c < 0x20 || (c >= 0x7f && c < 0xa0); }

int utf16Length (const juce::String& s) noexcept
{
    int units = 0;
    for (auto p = s.getCharPointer(); ! p.isEmpty();)
        units += p.getAndAdvance() > 0xffff ? 2 : 1;
    return units;
}

bool fitsFileName (const juce::String& stem, int reserve) noexcept
{
    return utf16Length (stem) + reserve <= maxStemUtf16 && (int) stem.getNumBytesAsUTF8() + reserve <= maxStemUtf8;
}

bool isDeviceName (const juce::String& stem)
{
    const auto device = stem.upToFirstOccurrenceOf (".", false, false).trimEnd().toUpperCase();

    if (device == "CON" || device == "PRN" || device == "AUX" || device == "NUL")
        return true;

    if (device.length() != 4 || ! (device.startsWith ("COM") || device.startsWith ("LPT")))
        return false;

    const auto digit = device[3];
    return (digit >= '0' && digit <= '9') || digit == 0xb9 || digit == 0xb2 || digit == 0xb3; // also ¹ ² ³
}

juce::String cleanedName (const juce::String& name)
{
    juce::String cleaned;
    cleaned.preallocateBytes (name.getNumBytesAsUTF8());

    for (auto p = name.getCharPointer(); ! p.isEmpty();)
        if (const auto c = p.getAndAdvance(); ! isControl (c) && juce::String (refusedCharacters).indexOfChar (c) < 0)
            cleaned += c;

    return cleaned.trimCharactersAtStart (". \t").trim();
}

bool isPlainFileName (const juce::String& stem)
{
    return stem.isNotEmpty() && cleanedName (stem) == stem && ! isDeviceName (stem) && fitsFileName (stem, 0);
}

juce::String hashedName (const juce::String& name)
{
    juce::uint32 hash = 2166136261u; // 32-bit FNV-1a of the exact name's UTF-8
    for (auto* p = name.toRawUTF8(); *p != 0; ++p)
        hash = (hash ^ (juce::uint8) *p) * 16777619u;

    auto cut = cleanedName (name);
    while (cut.isNotEmpty() && ! fitsFileName (cut, hashSuffixLength + counterReserve))
        cut = cut.dropLastCharacters (1);

    const auto suffix = "~" + juce::String::toHexString (hash).paddedLeft ('0', 8);
    const auto stem = cut.isEmpty() ? suffix : cut.trimEnd() + " " + suffix;
    return isDeviceName (stem) ? "_" + stem : stem; // "nul.x ~..." is still the device
}
} // namespace

juce::File presetFileFor (const juce::File& folder, const juce::String& name)
{
    if (folder == juce::File())
        return {};

    std::vector<juce::String> candidates;
    const auto hashed = hashedName (name);

    if (isPlainFileName (name))
        candidates.push_back (name);

    candidates.push_back (hashed);

    for (int counter = 2; counter <= maxCounter; ++counter)
        candidates.push_back (hashed + " " + juce::String (counter));

    // What is in the folder, by file name ignoring case (two files may differ only in case here).
    std::map<juce::String, std::vector<juce::File>> present;
    for (const auto& file :
         folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
        present[file.getFileName().toLowerCase()].push_back (file);

    const auto filesNamed = [&present] (const juce::String& stem) -> const std::vector<juce::File>* {
        const auto found = present.find ((stem + ".json").toLowerCase());
        return found != present.end() ? &found->second : nullptr;
    };

    const auto holdingThisName = [&] (const juce::String& stem) -> juce::File {
        if (const auto* files = filesNamed (stem))
            for (const auto& file : *files)
                if (file.existsAsFile() && presetNameInFile (file) == name)
                    return file;
        return {};
    };

    candidates.push_back (juce::File::createLegalFileName (name)); // only ever found, never made

    for (const auto& stem : candidates)
        if (const auto file = holdingThisName (stem); file != juce::File())
            return file;

    candidates.pop_back();

    // Not getChildFile, which takes a name that starts with "~" for a home folder.
    for (const auto& stem : candidates)
        if (filesNamed (stem) == nullptr)
            return juce::File (folder.getFullPathName() + juce::File::getSeparatorString() + stem + ".json");

    return {};
}

bool writePresetFile (const juce::File& target, const Preset& preset)
{
    // The framework's own writer would escape a character beyond U+FFFF in a
    // way its reader cannot take back.
    const auto text = jsonText (preset.toVar()).replace ("\r\n", "\n").replace ("\n", "\r\n");
    return writeFileSafely (target,
                            [&text] (juce::OutputStream& out) { return out.writeText (text, false, false, nullptr); });
}

bool writePresetData (const juce::File& target, const juce::var& data)
{
    const auto text = jsonText (data).replace ("\r\n", "\n").replace ("\n", "\r\n");
    return writeFileSafely (target,
                            [&text] (juce::OutputStream& out) { return out.writeText (text, false, false, nullptr); });
}

} // namespace kv
