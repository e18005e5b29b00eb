#include "patch/PresetLibrary.h"
#include "patch/Favourites.h"
#include "patch/LockedFolder.h"
#include "patch/PresetImport.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

// The user folder managed in place, on real files in a scratch folder: rename,
// duplicate, delete, import and export, the folder's rows kept up to date and
// the favourites file.

namespace {
struct Library : ScratchFolder
{
    Library()
        : ScratchFolder ("rq58-library")
    {}

    juce::File user() const { return folder.getChildFile ("Presets"); }

    /** A preset file named fileName holding a preset called name (none: no "name" key). */
    juce::File preset (const juce::String& fileName, const juce::String& name, float volume = 0.5f,
                       const juce::File& where = {}) const
    {
        const auto in = where == juce::File() ? user() : where;
        in.createDirectory();
        const auto file = in.getChildFile (fileName);
        const auto nameKey = name.isEmpty() ? juce::String() : "\"name\": \"" + name + "\", ";
        file.replaceWithText ("{" + nameKey + "\"category\": \"Lead\", \"panel\": {\"volume\": " + juce::String (volume)
                              + "}, \"settings\": {}, \"extra\": 7}");
        return file;
    }

    std::map<juce::String, juce::String> presetsIn (const juce::File& in) const
    {
        std::map<juce::String, juce::String> found;
        for (const auto& f : in.findChildFiles (juce::File::findFiles, false, "*"))
            found[f.getFileName()] = kv::presetNameInFile (f).value_or ("(no preset)");
        return found;
    }
    std::map<juce::String, juce::String> presets() const { return presetsIn (user()); }
};

using Files = std::map<juce::String, juce::String>;
} // namespace

TEST (PresetLibrary, DistinctNames)
{
    const juce::StringArray taken { "Bass", "bass (2)", "Pad (7)", "Lead (x)" };
    const struct
    {
        const char* wanted;
        const char* distinct;
    } cases[] = {
        { "Lead", "Lead" },          { "Bass", "Bass (3)" },   { "BASS", "BASS (3)" }, // letter case counts as taken
        { "Bass (2)", "Bass (3)" },  { "Pad (7)", "Pad (8)" }, { "Lead (x)", "Lead (x) (2)" },
        { "  Pad (7) ", "Pad (8)" }, { "Pad (6)", "Pad (6)" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (kv::distinctPresetName (c.wanted, taken), c.distinct) << c.wanted;
}

TEST (PresetLibrary, RenameWritesTheNewNameAndRemovesTheOldFile)
{
    Library lib;
    const auto file = lib.preset ("Old.json", "Old");
    juce::File written;
    ASSERT_TRUE (kv::renamePresetFile (file, "  New Lead  ", written).wasOk());
    EXPECT_EQ (lib.presets(), (Files { { "New Lead.json", "New Lead" } }));
    EXPECT_EQ (written, lib.user().getChildFile ("New Lead.json"));
    const auto data = juce::JSON::parse (written);
    EXPECT_EQ (data["extra"], juce::var (7)) << "a key the program does not know is kept";
    EXPECT_EQ (data["category"], juce::var ("Lead"));
    EXPECT_TRUE (written.loadFileAsString().contains ("\r\n"));
}

TEST (PresetLibrary, RenameCases)
{
    const struct
    {
        const char* about;
        const char* newName;
        bool ok;
        Files after;
    } cases[] = {
        { "another preset has the name", "Taken", false, { { "Mine.json", "Mine" }, { "Taken.json", "Taken" } } },
        { "nothing but spaces", "   ", false, { { "Mine.json", "Mine" }, { "Taken.json", "Taken" } } },
        { "the same name", "Mine", true, { { "Mine.json", "Mine" }, { "Taken.json", "Taken" } } },
        { "only its case", "MINE", true, { { "Mine.json", "MINE" }, { "Taken.json", "Taken" } } },
        { "a name whose file holds another preset",
          "Taken:",
          true,
          { { "Taken ~50a4a2a8.json", "Taken:" }, { "Taken.json", "Taken" } } },
    };
    for (const auto& c : cases)
    {
        Library lib;
        const auto mine = lib.preset ("Mine.json", "Mine");
        lib.preset ("Taken.json", "Taken");
        juce::File written;
        const auto result = kv::renamePresetFile (mine, c.newName, written);
        EXPECT_EQ (result.wasOk(), c.ok) << c.about << ": " << result.getErrorMessage();
        auto after = lib.presets();
        // the hashed file name is the save's business: only its start matters here
        if (c.after.count ("Taken ~50a4a2a8.json") > 0)
        {
            for (const auto& [name, inside] : Files (after))
                if (name.startsWith ("Taken ~"))
                {
                    after.erase (name);
                    after["Taken ~50a4a2a8.json"] = inside;
                }
        }
        EXPECT_EQ (after, c.after) << c.about;
        EXPECT_EQ (result.getErrorMessage().isNotEmpty(), ! c.ok) << c.about;
    }
}

TEST (PresetLibrary, RenameInAReadOnlyFolderKeepsTheFile)
{
    Library lib;
    const auto file = lib.preset ("Mine.json", "Mine");
    const auto before = file.loadFileAsString();
    juce::File written;
    juce::Result result = juce::Result::ok();
    {
        LockedFolder locked (lib.user());
        if (! locked.isLocked())
            GTEST_SKIP() << "no way to lock a folder here";
        result = kv::renamePresetFile (file, "Other", written);
    }
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains (lib.user().getFullPathName())) << result.getErrorMessage();
    EXPECT_EQ (file.loadFileAsString(), before);
    EXPECT_EQ (lib.presets(), (Files { { "Mine.json", "Mine" } }));
}

TEST (PresetLibrary, EveryOperationInALockedFolderSaysWhyAndKeepsTheFiles)
{
    Library lib;
    const auto mine = lib.preset ("Mine.json", "Mine");
    const auto outside = lib.preset ("In.json", "Incoming", 0.5f, lib.folder.getChildFile ("Downloads"));
    const auto before = lib.presets();
    const auto text = mine.loadFileAsString();
    const auto data = juce::JSON::parse (mine);
    juce::StringArray problems;
    {
        LockedFolder locked (lib.user());
        if (! locked.isLocked())
            GTEST_SKIP() << "no way to lock a folder here";
        juce::File written;
        problems.add (kv::renamePresetFile (mine, "Other", written).getErrorMessage());
        problems.add (kv::writeNewPreset (lib.user(), data, "Mine", { "Mine" }, written).getErrorMessage());
        problems.add (kv::deletePresetFile (mine).getErrorMessage());
        const auto report = kv::importPresets (lib.user(), { outside }, { "Mine" });
        EXPECT_TRUE (report.added.empty());
        problems.add (report.refused.joinIntoString ("\n"));
    }
    const char* operations[] = { "rename", "duplicate", "delete", "import" };
    for (int i = 0; i < problems.size(); ++i)
        EXPECT_TRUE (problems[i].contains (lib.user().getFullPathName())) << operations[i] << ": " << problems[i];
    EXPECT_TRUE (problems[3].startsWith ("In.json: ")) << problems[3];
    EXPECT_EQ (lib.presets(), before);
    EXPECT_EQ (mine.loadFileAsString(), text);
}

TEST (PresetLibrary, NewPresetsNeverReplaceAFile)
{
    Library lib;
    lib.preset ("Pad.json", "Pad");
    lib.preset ("Pad (2).json", "Pad (2)"); // in the folder, but not yet in the bank's names
    juce::File written;
    const auto data = juce::JSON::parse (lib.user().getChildFile ("Pad.json"));
    ASSERT_TRUE (kv::writeNewPreset (lib.user(), data, "Pad", { "Pad" }, written).wasOk());
    EXPECT_EQ (written.getFileName(), "Pad (3).json");
    EXPECT_EQ (kv::presetNameInFile (written), juce::String ("Pad (3)"));
    EXPECT_EQ (lib.presets().size(), 3u);
}

TEST (PresetLibrary, DeleteMovesToTheTrashWhereThereIsOne)
{
#if defined(__linux__)
    // The framework's trash on Linux is in the home folder: one of the test's own, with and without it.
    Library lib;
    const auto* home = std::getenv ("HOME");
    const juce::String realHome = home != nullptr ? home : "";
    setenv ("HOME", lib.folder.getFullPathName().toRawUTF8(), 1);
    const auto file = lib.preset ("Gone.json", "Gone");

    const auto noTrash = kv::trashPresetFile (file);
    EXPECT_TRUE (noTrash.failed()) << "there is no trash in this home";
    EXPECT_TRUE (file.existsAsFile());

    const auto trash = lib.folder.getChildFile (".local/share/Trash/files");
    trash.createDirectory();
    const auto trashed = kv::trashPresetFile (file);
    setenv ("HOME", realHome.toRawUTF8(), 1);

    EXPECT_TRUE (trashed.wasOk()) << trashed.getErrorMessage();
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (lib.presetsIn (trash), (Files { { "Gone.json", "Gone" } }));

    // with the desktop's record of where it came from, so a file manager can put it back
    const auto info = lib.folder.getChildFile (".local/share/Trash/info/Gone.json.trashinfo");
    juce::StringArray lines;
    lines.addLines (info.loadFileAsString());
    lines.removeEmptyStrings();
    ASSERT_EQ (lines.size(), 3) << info.loadFileAsString();
    EXPECT_EQ (lines[0], "[Trash Info]");
    EXPECT_EQ (lines[1], "Path=" + file.getFullPathName().replace (" ", "%20"));
    EXPECT_TRUE (lines[2].startsWith ("DeletionDate=" + juce::Time::getCurrentTime().formatted ("%Y-%m-%dT")));

    // a second file of that name goes beside the first, with a record of its own
    const auto again = lib.preset ("Gone.json", "Gone again");
    setenv ("HOME", lib.folder.getFullPathName().toRawUTF8(), 1);
    const auto second = kv::trashPresetFile (again);
    setenv ("HOME", realHome.toRawUTF8(), 1);
    EXPECT_TRUE (second.wasOk());
    EXPECT_EQ (lib.presetsIn (trash), (Files { { "Gone.json", "Gone" }, { "Gone(2).json", "Gone again" } }));
    EXPECT_TRUE (lib.folder.getChildFile (".local/share/Trash/info/Gone(2).json.trashinfo").existsAsFile());
#else
    GTEST_SKIP() << "the trash is the system's own here, not a folder a test can make";
#endif
}

TEST (PresetLibrary, DeleteForGood)
{
    Library lib;
    const auto file = lib.preset ("Other.json", "Other");
    EXPECT_TRUE (kv::deletePresetFile (file).wasOk());
    EXPECT_FALSE (file.exists());
    const auto again = kv::deletePresetFile (file);
    EXPECT_TRUE (again.failed()) << "a file that is gone already";
    EXPECT_TRUE (again.getErrorMessage().contains ("Other.json"));
}

TEST (PresetImport, GoodFilesComeInAndOthersAreRefusedByNameAndReason)
{
    Library lib;
    const auto outside = lib.folder.getChildFile ("Downloads");
    outside.createDirectory();
    const auto good = lib.preset ("Good.json", "Good", 0.3f, outside);
    const auto unnamed = lib.preset ("Unnamed.json", {}, 0.3f, outside);
    const auto clash = lib.preset ("Clash.json", "Pad", 0.3f, outside);
    const auto broken = outside.getChildFile ("Broken.json");
    broken.replaceWithText ("{\"name\": \"Broken\", \"panel\": {");
    const auto foreign = outside.getChildFile ("Song.json");
    foreign.replaceWithText ("{\"name\": \"Song\", \"tempo\": 120, \"tracks\": []}");
    const auto foreignPanel = outside.getChildFile ("Other.json");
    foreignPanel.replaceWithText ("{\"name\": \"Other\", \"panel\": {\"gain\": 1}}");
    const auto array = outside.getChildFile ("List.json");
    array.replaceWithText ("[1, 2, 3]");
    lib.preset ("Pad.json", "Pad");

    const auto report =
        kv::importPresets (lib.user(), { good, unnamed, clash, broken, foreign, foreignPanel, array }, { "Pad" });

    EXPECT_EQ (lib.presets(), (Files { { "Good.json", "Good" },
                                       { "Unnamed.json", "Unnamed" },
                                       { "Pad.json", "Pad" },
                                       { "Pad (2).json", "Pad (2)" } }));
    EXPECT_EQ (report.added.size(), 3u);
    EXPECT_EQ (report.refused,
               (juce::StringArray { "Broken.json: not valid JSON",
                                    "Song.json: not an RQ58 preset (it has no \"panel\" values)",
                                    "Other.json: not an RQ58 preset (its \"panel\" names none of RQ58's controls)",
                                    "List.json: JSON, but no preset (not an object)" }));
    EXPECT_TRUE (report.summary().startsWith ("3 presets added.\n4 files refused:\nBroken.json: not valid JSON"))
        << report.summary();
    EXPECT_EQ (juce::JSON::parse (lib.user().getChildFile ("Good.json"))["extra"], juce::var (7));
}

TEST (PresetImport, AFolderBringsItsPresetsAndSubfolders)
{
    Library lib;
    const auto shared = lib.folder.getChildFile ("Shared");
    lib.preset ("A.json", "A", 0.1f, shared);
    lib.preset ("B.json", "B", 0.1f, shared.getChildFile ("more"));
    shared.getChildFile ("read me.txt").replaceWithText ("not a preset, and not refused");
    shared.getChildFile ("bad.json").replaceWithText ("nope");

    const auto report = kv::importPresets (lib.user(), { shared }, {});
    EXPECT_EQ (lib.presets(), (Files { { "A.json", "A" }, { "B.json", "B" } }));
    EXPECT_EQ (report.refused, juce::StringArray { "bad.json: not valid JSON" });
}

TEST (PresetImport, AnExportComesBackWhole)
{
    Library lib;
    const auto a = lib.preset ("A.json", "A", 0.25f);
    const auto b = lib.preset ("B b.json", "B b", 0.75f);
    // stamped 1970, as files from some archives are: a zip's dates start in 1980
    ASSERT_TRUE (b.setLastModificationTime (juce::Time ((juce::int64) 86400 * 1000)));
    const auto zip = lib.folder.getChildFile ("Sounds.zip");
    ASSERT_TRUE (kv::exportPresets ({ a, b }, zip).wasOk());
    EXPECT_TRUE (kv::exportPresets ({}, zip).failed());
    {
        juce::ZipFile entries (zip);
        const auto* entry = entries.getEntry ("B b.json");
        ASSERT_NE (entry, nullptr);
        EXPECT_EQ (entry->fileTime.getYear(), 1980) << "the earliest date a zip holds";
    }

    const auto elsewhere = lib.folder.getChildFile ("Other machine");
    const auto report = kv::importPresets (elsewhere, { zip }, {});
    EXPECT_TRUE (report.refused.isEmpty()) << report.summary();
    EXPECT_EQ (lib.presetsIn (elsewhere), (Files { { "A.json", "A" }, { "B b.json", "B b" } }));
    EXPECT_EQ (juce::JSON::toString (juce::JSON::parse (elsewhere.getChildFile ("B b.json"))),
               juce::JSON::toString (juce::JSON::parse (b)));

    // and again into the same folder: nothing replaced, every name distinct
    const auto again = kv::importPresets (elsewhere, { zip }, { "A", "B b" });
    EXPECT_EQ (
        lib.presetsIn (elsewhere),
        (Files { { "A.json", "A" }, { "B b.json", "B b" }, { "A (2).json", "A (2)" }, { "B b (2).json", "B b (2)" } }));
    EXPECT_EQ (again.added.size(), 2u);
}

TEST (PresetImport, ZipFilesThatHoldNoPresets)
{
    Library lib;
    const auto notZip = lib.folder.getChildFile ("fake.zip");
    notZip.replaceWithText ("plain text");
    const auto empty = lib.folder.getChildFile ("pictures.zip");
    {
        juce::ZipFile::Builder builder;
        builder.addEntry (new juce::MemoryInputStream ("png", 3, true), 0, "cover.png", juce::Time (2026, 0, 1, 0, 0));
        builder.addEntry (new juce::MemoryInputStream ("{}", 2, true), 0, "__MACOSX/._x.json",
                          juce::Time (2026, 0, 1, 0, 0));
        juce::FileOutputStream out (empty);
        builder.writeToStream (out, nullptr);
    }
    const auto report = kv::importPresets (lib.user(), { notZip, empty }, {});
    EXPECT_TRUE (report.added.empty());
    EXPECT_EQ (report.refused, (juce::StringArray { "fake.zip: not a zip file, or an empty one",
                                                    "pictures.zip: holds no preset files (*.json)" }));
    EXPECT_FALSE (lib.user().exists()) << "nothing was written";
}

TEST (UserPresetScan, FollowsTheFolderBehindItsBack)
{
    Library lib;
    kv::UserPresetScan scan;
    const auto names = [&scan] {
        juce::StringArray n;
        for (const auto& row : scan.rows())
            n.add (row.name);
        return n;
    };
    EXPECT_FALSE (scan.refresh (lib.user())) << "no folder, no rows, as before";

    lib.preset ("b.json", "Bee");
    EXPECT_TRUE (scan.refresh (lib.user()));
    EXPECT_EQ (names(), juce::StringArray { "Bee" });
    EXPECT_FALSE (scan.refresh (lib.user())) << "nothing changed";

    lib.preset ("a.json", "Ay");
    EXPECT_TRUE (scan.refresh (lib.user()));
    EXPECT_EQ (names(), (juce::StringArray { "Ay", "Bee" })) << "in the order of the scan";

    // changed within the same second and to the same size: the stamp still tells
    lib.preset ("a.json", "Ax");
    EXPECT_TRUE (scan.refresh (lib.user()));
    EXPECT_EQ (names(), (juce::StringArray { "Ax", "Bee" }));

    // and where the file system keeps whole seconds only (Windows' runtime):
    // the same size and the same time, still seen while the time is recent
    const auto path = std::filesystem::path (lib.user().getChildFile ("a.json").getFullPathName().toStdString());
    const auto time = std::filesystem::last_write_time (path);
    lib.preset ("a.json", "Aw");
    std::filesystem::last_write_time (path, time);
    EXPECT_TRUE (scan.refresh (lib.user()));
    EXPECT_EQ (names(), (juce::StringArray { "Aw", "Bee" }));

    lib.user().getChildFile ("b.json").deleteFile();
    EXPECT_TRUE (scan.refresh (lib.user()));
    EXPECT_EQ (names(), juce::StringArray { "Aw" });

    lib.user().getChildFile ("junk.json").replaceWithText ("junk");
    EXPECT_FALSE (scan.refresh (lib.user())) << "a file that is no preset adds no row";
    EXPECT_EQ (names(), juce::StringArray { "Aw" });
}

TEST (Favourites, KeptInAFileOfTheirOwnThatTwoReadersShare)
{
    Library lib;
    lib.user().createDirectory();
    kv::PresetEntry factory, user;
    factory.factory = true;
    factory.name = "58 Bass";
    user.file = lib.user().getChildFile ("Mine.json").getFullPathName();

    kv::Favourites one, two;
    one.setFolder (lib.user());
    two.setFolder (lib.user());
    ASSERT_TRUE (one.set (factory, true).wasOk());
    ASSERT_TRUE (one.set (user, true).wasOk());
    EXPECT_EQ (lib.user().getChildFile ("Favourites.txt").loadFileAsString(), "factory:58 Bass\r\nuser:Mine.json\r\n");

    EXPECT_FALSE (two.contains (factory)) << "read at its refresh";
    EXPECT_TRUE (two.refresh());
    EXPECT_TRUE (two.contains (factory));
    EXPECT_TRUE (two.contains (user));

    ASSERT_TRUE (two.set (factory, false).wasOk());
    EXPECT_TRUE (one.refresh());
    EXPECT_FALSE (one.contains (factory));

    const auto renamed = lib.user().getChildFile ("Yours.json");
    ASSERT_TRUE (one.renamed (juce::File (user.file), renamed).wasOk());
    kv::PresetEntry moved = user;
    moved.file = renamed.getFullPathName();
    EXPECT_TRUE (one.contains (moved));
    EXPECT_FALSE (one.contains (user));
    ASSERT_TRUE (one.removed (renamed).wasOk());
    EXPECT_FALSE (one.contains (moved));

    EXPECT_TRUE (kv::scanUserPresetFolder (lib.user()).empty()) << "the favourites file is no preset";
}

TEST (Favourites, AFailedWriteChangesNothing)
{
    Library lib;
    lib.user().createDirectory();
    kv::PresetEntry factory;
    factory.factory = true;
    factory.name = "Init";
    kv::Favourites favourites;
    favourites.setFolder (lib.user());
    juce::Result result = juce::Result::ok();
    {
        LockedFolder locked (lib.user());
        if (! locked.isLocked())
            GTEST_SKIP() << "no way to lock a folder here";
        result = favourites.set (factory, true);
    }
    EXPECT_TRUE (result.failed());
    EXPECT_FALSE (favourites.contains (factory));
}
