#include "patch/PresetBank.h"
#include "patch/LockedFolder.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <map>

#if ! defined(_WIN32)
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

namespace {
struct Scratch : ScratchFolder
{
    Scratch()
        : ScratchFolder ("rq58-presets")
    {}
};

kv::NamedResource resource (const char* name, const char* text) { return { name, text, (int) strlen (text) }; }
} // namespace

TEST (PresetBank, FactoryRowsComeFromNumberedJsonResourcesInNameOrder)
{
    const std::vector<kv::NamedResource> resources {
        resource ("_10_lead_json", R"({"name": "Lead", "category": "Lead"})"),
        resource ("ui_json", R"({"name": "not a preset"})"),
        resource ("_00_init_json", R"({"name": "Init", "category": "Init"})"),
        resource ("_02_broken_json", "{ this is not json"),
        resource ("bg_grey_jpg", "..."),
        resource ("_3x_odd_json", R"({"name": "one digit"})"),
    };

    const auto rows = kv::readFactoryPresets (resources);
    ASSERT_EQ (rows.size(), 3u);
    EXPECT_EQ (rows[0].name, "Init");
    EXPECT_EQ (rows[1].name, "") << "a resource that does not parse still gives a row";
    EXPECT_EQ (rows[2].name, "Lead");
    EXPECT_EQ (rows[2].category, "Lead");
    for (const auto& row : rows)
    {
        EXPECT_TRUE (row.factory);
        EXPECT_TRUE (row.file.isEmpty());
    }
}

TEST (PresetBank, UserPresetsLiveInTheUsersApplicationDataFolder)
{
    const auto appData = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    ASSERT_NE (appData, juce::File());
    EXPECT_EQ (kv::userPresetFolder(),
               appData.getChildFile ("Halden Works").getChildFile ("RQ58").getChildFile ("Presets"));
#if defined(_WIN32)
    // The roaming folder, which follows the user from machine to machine, not the local one.
    EXPECT_EQ (appData, juce::File (juce::SystemStats::getEnvironmentVariable ("APPDATA", {})));
    EXPECT_TRUE (kv::userPresetFolder().getFullPathName().endsWith ("\\Halden Works\\RQ58\\Presets"));
#else
    EXPECT_TRUE (kv::userPresetFolder().getFullPathName().endsWith ("/Halden Works/RQ58/Presets"));
#endif
}

TEST (PresetBank, UserFolderScan)
{
    Scratch scratch;
    const auto write = [&] (const char* name, const char* text) {
        scratch.folder.getChildFile (name).replaceWithText (text);
    };
    write ("b.json", R"({"name": "Second", "category": "Lead"})");
    write ("A.json", "{\r\n  \"name\": \"First\"\r\n}\r\n"); // CRLF text
    write ("a2.json", R"({"category": "Bass"})");            // no name: the file's
    write ("c.json", "not json at all");
    write ("d.json", "[1, 2]"); // JSON, but not an object
    write ("e.txt", R"({"name": "not a preset file"})");
    scratch.folder.getChildFile ("sub").createDirectory();
    scratch.folder.getChildFile ("sub/inner.json").replaceWithText (R"({"name": "Inner"})");

    const auto rows = kv::scanUserPresetFolder (scratch.folder);
    std::vector<juce::String> names;
    for (const auto& row : rows)
    {
        names.push_back (row.name);
        EXPECT_EQ (row.category, "User") << "the file's own category is ignored";
        EXPECT_FALSE (row.factory);
        EXPECT_TRUE (juce::File (row.file).existsAsFile());
    }
    EXPECT_EQ (names, (std::vector<juce::String> { "First", "a2", "Second" })) << "sorted ignoring case";

    EXPECT_TRUE (kv::scanUserPresetFolder (scratch.folder.getChildFile ("missing")).empty());
    EXPECT_TRUE (kv::scanUserPresetFolder ({}).empty());
}

namespace {
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

/** Saves as the processor does: into the file presetFileFor gives. */
juce::File save (const juce::File& folder, const juce::String& name)
{
    kv::Preset preset;
    preset.name = name;
    const auto file = kv::presetFileFor (folder, name);
    EXPECT_TRUE (kv::writePresetFile (file, preset)) << name << " into " << file.getFileName();
    return file;
}

/** What Windows, Linux and macOS all take as the name of a file in the roaming folder. */
::testing::AssertionResult isLegalEverywhere (const juce::String& fileName)
{
    const auto stem = fileName.upToLastOccurrenceOf (".", false, false);
    int utf16 = 0;
    for (auto p = fileName.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        utf16 += c > 0xffff ? 2 : 1;
        if (c < 0x20 || juce::String ("<>:\"/\\|?*").containsChar (c))
            return ::testing::AssertionFailure() << "character " << (int) c;
    }
    const auto device = stem.upToFirstOccurrenceOf (".", false, false).trimEnd().toUpperCase();
    if (juce::StringArray { "CON", "PRN", "AUX", "NUL" }.contains (device)
        || ((device.startsWith ("COM") || device.startsWith ("LPT")) && device.length() == 4))
        return ::testing::AssertionFailure() << "a device name";
    if (fileName.endsWithChar ('.') || fileName.endsWithChar (' ') || fileName.startsWithChar ('.'))
        return ::testing::AssertionFailure() << "a trailing dot or space, or hidden";
    if (utf16 > 133 || fileName.getNumBytesAsUTF8() > 205)
        return ::testing::AssertionFailure() << utf16 << " UTF-16 units, " << fileName.getNumBytesAsUTF8() << " bytes";
    return ::testing::AssertionSuccess();
}
} // namespace

TEST (PresetBank, APlainNameKeepsItsFileNameAndOthersGetOnesLegalEverywhere)
{
    Scratch scratch;
    const auto ascii128 = juce::String::repeatedString ("x", 128);
    const struct
    {
        juce::String name, fileName; // the file name, or what comes before " ~" and the hash
    } cases[] = {
        { "My Bass", "My Bass.json" },
        { utf8 (u8"Bass é"), utf8 (u8"Bass é.json") },
        { utf8 (u8"🎹 Keys"), utf8 (u8"🎹 Keys.json") },
        { "v1.2 (old)", "v1.2 (old).json" },
        { "~Pad", "~Pad.json" }, // in the folder, not in a home folder
        { ascii128, ascii128 + ".json" },
        { "LPT9 bass", "LPT9 bass.json" }, // only the bare device name is one
        { "Bass: Deep/1", "Bass Deep1" },
        { "Lead/Solo", "LeadSolo" },
        { "CON", "CON" },
        { "Com1", "Com1" },
        { "nul.bass", "_nul.bass" },
        { ".hidden", "hidden" },
        { "Tab\there", "Tabhere" },
        { "???", "" },
        { ascii128 + "y", ascii128.substring (0, 114) },
        { juce::String::repeatedString (utf8 (u8"é"), 150), juce::String::repeatedString (utf8 (u8"é"), 93) },
        { juce::String::repeatedString (utf8 (u8"🎹"), 100), juce::String::repeatedString (utf8 (u8"🎹"), 46) },
    };

    for (const auto& c : cases)
    {
        const auto file = save (scratch.folder, c.name);
        const auto fileName = file.getFileName();
        SCOPED_TRACE (fileName.toStdString());
        EXPECT_EQ (file.getParentDirectory(), scratch.folder);
        if (c.fileName.endsWith (".json"))
        {
            EXPECT_EQ (fileName, c.fileName);
        }
        else
        {
            const auto hash =
                fileName.fromLastOccurrenceOf ("~", false, false).upToFirstOccurrenceOf (".", false, false);
            EXPECT_EQ (fileName.upToLastOccurrenceOf ("~", false, false).trimEnd(), c.fileName);
            EXPECT_TRUE (hash.length() == 8 && hash.containsOnly ("0123456789abcdef")) << hash;
        }
        EXPECT_TRUE (isLegalEverywhere (fileName));
        EXPECT_EQ (kv::presetNameInFile (file), c.name) << "read back exactly";
    }
}

TEST (PresetBank, TwoDifferentNamesNeverShareAFile)
{
    Scratch scratch;
    const auto long200 = juce::String::repeatedString ("Long pad ", 22).substring (0, 199);
    const juce::StringArray names { "Lead/Solo",
                                    "Lead:Solo",
                                    "LeadSolo",
                                    "Night: Bass",
                                    "Night Bass",
                                    "Bass",
                                    "bass",
                                    "BASS",
                                    "CON",
                                    "con",
                                    "C:ON",
                                    "???",
                                    "!!!",
                                    long200 + "A",
                                    long200 + "B",
                                    long200 + "b",
                                    utf8 (u8"Straße"), // ß
                                    utf8 (u8"STRASSE") };

    std::map<juce::String, juce::File> files;
    for (const auto& name : names)
    {
        files[name] = save (scratch.folder, name);
        for (const auto& [earlier, file] : files)
            ASSERT_EQ (kv::presetNameInFile (file), earlier) << "saving " << name << " replaced " << earlier;
    }

    // Every name has a file of its own, ignoring case as Windows does, and saving one again finds it.
    juce::StringArray fileNames;
    for (const auto& [name, file] : files)
    {
        fileNames.addIfNotAlreadyThere (file.getFileName(), true);
        EXPECT_EQ (kv::presetFileFor (scratch.folder, name), file) << name;
    }
    EXPECT_EQ (fileNames.size(), names.size());
    EXPECT_EQ (kv::scanUserPresetFolder (scratch.folder).size(), (size_t) names.size());
}

TEST (PresetBank, AFileIsTheTargetOnlyForThePresetNamedInIt)
{
    Scratch scratch;
    const auto write = [&] (const juce::String& fileName, const juce::String& text) {
        EXPECT_TRUE (scratch.file (fileName).replaceWithText (text));
        return scratch.file (fileName);
    };
    // As earlier versions saved them: the legal name, cut at 128.
    const auto slashed = write ("LeadSolo.json", R"({"name": "Lead/Solo"})");
    const auto long200 = juce::String::repeatedString ("0123456789", 20);
    const auto cut = write (long200.substring (0, 128) + ".json", "{\"name\": \"" + long200 + "\"}");
    const auto nameless = write ("Nameless.json", R"({"category": "Bass"})");
    const auto unreadable = write ("Junk.json", "not a preset");
    scratch.file ("Dir.json").createDirectory();

    EXPECT_EQ (kv::presetFileFor (scratch.folder, "Lead/Solo"), slashed) << "found where it was saved";
    EXPECT_EQ (kv::presetFileFor (scratch.folder, long200), cut);
    EXPECT_EQ (kv::presetFileFor (scratch.folder, "Nameless"), nameless) << "the bank lists it under that name";

    for (const auto* other : { "Lead:Solo", "LeadSolo", "leadsolo", "Junk", "junk", "Dir" })
    {
        const auto file = kv::presetFileFor (scratch.folder, other);
        EXPECT_FALSE (file.exists()) << other << " would replace " << file.getFileName();
        EXPECT_EQ (file.getParentDirectory(), scratch.folder);
    }
    EXPECT_EQ (unreadable.loadFileAsString(), "not a preset");
    EXPECT_EQ (kv::presetFileFor ({}, "Anything"), juce::File()) << "no folder, no file";
}

TEST (PresetBank, SavingWritesACompleteFileOrLeavesTheOldOne)
{
    Scratch scratch;
    kv::Preset preset;
    preset.name = "Bass: Deep/1";

    const auto target = kv::presetFileFor (scratch.folder, preset.name);
    EXPECT_TRUE (target.getFileName().startsWith ("Bass Deep1 ~")) << "cleaned, with the name's hash";
    ASSERT_TRUE (kv::writePresetFile (target, preset));

    const auto bytes = target.loadFileAsString();
    EXPECT_TRUE (bytes.contains ("\r\n"));
    EXPECT_EQ (bytes.replace ("\r\n", "").indexOfChar ('\n'), -1) << "every line ends in CRLF";
    EXPECT_EQ (kv::Preset::fromVar (juce::JSON::parse (bytes)).name, "Bass: Deep/1");

    // A folder that cannot exist (its parent is a file): false, and nothing left behind.
    const auto blocker = scratch.folder.getChildFile ("file");
    blocker.replaceWithText ("x");
    EXPECT_FALSE (kv::writePresetFile (blocker.getChildFile ("a.json"), preset));

    // A target that cannot be replaced (a folder stands there): false, the folder untouched.
    const auto occupied = scratch.folder.getChildFile ("taken.json");
    occupied.createDirectory();
    occupied.getChildFile ("keep").replaceWithText ("kept");
    EXPECT_FALSE (kv::writePresetFile (occupied, preset));
    EXPECT_EQ (occupied.getChildFile ("keep").loadFileAsString(), "kept");

    EXPECT_FALSE (kv::writePresetFile ({}, preset));

    const auto leftovers = scratch.folder.findChildFiles (juce::File::findFiles, false, "*");
    EXPECT_EQ (leftovers.size(), 2) << "the saved preset and the blocker, no temporary file";
}

namespace {
#if ! defined(_WIN32)
/** Makes every write past `bytes` into any file fail, as a disk that fills up
    there would (the process's file size limit), for the life of the object. */
struct DiskFullAfter
{
    explicit DiskFullAfter (rlim_t bytes)
    {
        getrlimit (RLIMIT_FSIZE, &saved);
        previousHandler = signal (SIGXFSZ, SIG_IGN); // a failed write, not the end of the process
        rlimit limit = saved;
        limit.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &limit);
    }

    ~DiskFullAfter()
    {
        setrlimit (RLIMIT_FSIZE, &saved);
        signal (SIGXFSZ, previousHandler);
    }

    rlimit saved {};
    void (*previousHandler) (int) = nullptr;
};

juce::StringArray filesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f :
         folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}
#endif
} // namespace

TEST (PresetBank, ASaveCutShortAnywhereLeavesThePreviousFileAndNoTemporaryFile)
{
#if defined(_WIN32)
    GTEST_SKIP() << "Windows has no per-process file size limit to cut a write short with";
#else
    Scratch scratch;
    kv::Preset previous, next;
    previous.name = "Before";
    next.name = "After";
    next.panel.fill (0.123456789f);

    const auto target = kv::presetFileFor (scratch.folder, "Keep");
    ASSERT_TRUE (kv::writePresetFile (target, previous));
    const auto before = target.loadFileAsString();

    // A full write of the new preset, for its length.
    const auto probe = scratch.folder.getChildFile ("probe.json");
    ASSERT_TRUE (kv::writePresetFile (probe, next));
    const auto fullSize = (rlim_t) probe.getSize();
    probe.deleteFile();

    for (rlim_t cut = 0; cut < fullSize; cut += (cut < 64 ? 1 : 97))
    {
        {
            const DiskFullAfter full (cut);
            EXPECT_FALSE (kv::writePresetFile (target, next)) << "cut at byte " << cut;
        }
        ASSERT_EQ (target.loadFileAsString(), before) << "cut at byte " << cut;
        ASSERT_EQ (filesIn (scratch.folder), juce::StringArray { "Keep.json" }) << "cut at byte " << cut;
    }

    // With room, the new preset replaces the old one.
    {
        const DiskFullAfter roomy (fullSize);
        EXPECT_TRUE (kv::writePresetFile (target, next));
    }
    EXPECT_EQ (kv::Preset::fromVar (juce::JSON::parse (target.loadFileAsString())).name, "After");
#endif
}

TEST (PresetBank, ASaveIntoAReadOnlyFolderLeavesThePreviousFile)
{
#if defined(_WIN32)
    GTEST_SKIP() << "a folder's read-only attribute does not stop new files in it on Windows (that takes an ACL)";
#else
    Scratch scratch;
    kv::Preset previous, next;
    previous.name = "Before";
    next.name = "After";
    const auto target = kv::presetFileFor (scratch.folder, "Keep");
    ASSERT_TRUE (kv::writePresetFile (target, previous));
    const auto before = target.loadFileAsString();

    bool written = true;
    {
        // permissions, or where they do not bind this user (root) the file system's immutable flag
        LockedFolder locked (scratch.folder);
        if (! locked.isLocked())
            GTEST_SKIP() << "no way to lock a folder for this user here";
        written = kv::writePresetFile (target, next);
    }
    EXPECT_FALSE (written);
    EXPECT_EQ (target.loadFileAsString(), before);
    EXPECT_EQ (filesIn (scratch.folder), juce::StringArray { "Keep.json" });
#endif
}
