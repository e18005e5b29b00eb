#include "patch/PresetBank.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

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

TEST (PresetBank, SavingWritesACompleteFileOrLeavesTheOldOne)
{
    Scratch scratch;
    kv::Preset preset;
    preset.name = "Bass: Deep/1";

    const auto target = kv::presetFileFor (scratch.folder, preset.name);
    EXPECT_EQ (target.getFileName(), "Bass Deep1.json");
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

    ASSERT_EQ (chmod (scratch.folder.getFullPathName().toRawUTF8(), 0555), 0);
    const auto probe = scratch.folder.getChildFile ("probe");
    const auto writable = probe.create().wasOk();
    probe.deleteFile();

    if (! writable)
    {
        EXPECT_FALSE (kv::writePresetFile (target, next));
        EXPECT_EQ (target.loadFileAsString(), before);
        EXPECT_EQ (filesIn (scratch.folder), juce::StringArray { "Keep.json" });
    }

    chmod (scratch.folder.getFullPathName().toRawUTF8(), 0755);
    if (writable)
        GTEST_SKIP() << "folder permissions do not bind this user (root)";
#endif
}
