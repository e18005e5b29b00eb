#include "support/ScratchFolder.h"
#include "support/TestProcessor.h"

#include <gtest/gtest.h>

// The processor's side of the sound library: the bank following the user
// folder, the favourites shared by instances, and operations on the current
// row that leave the patch sounding as it is.

namespace {
struct Synth : TestProcessor
{
    explicit Synth (const juce::File& folder) { setUserPresetFolder (folder); }

    int rowNamed (const juce::String& name) const
    {
        for (size_t i = 0; i < presets.size(); ++i)
            if (presets[i].name == name)
                return (int) i;
        return -1;
    }

    float value (const char* id) { return parameters.getRawParameterValue (id)->load(); }
};

/** Hears what the processor tells a host. */
struct HostEar : juce::AudioProcessorListener
{
    int programChanges = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        programChanges += details.programChanged ? 1 : 0;
    }
};

void writePreset (const juce::File& folder, const char* fileName, const char* name, float cutoff = 0.5f)
{
    folder.createDirectory();
    folder.getChildFile (fileName).replaceWithText (juce::String ("{\"name\": \"") + name
                                                    + "\", \"panel\": {\"vcf_freq\": " + juce::String (cutoff) + "}}");
}

constexpr int factoryRows = 44;
} // namespace

TEST (SoundLibrary, TheBankFollowsFilesAddedChangedAndRemovedBehindItsBack)
{
    ScratchFolder scratch;
    writePreset (scratch.folder, "b.json", "Bee");
    Synth synth (scratch.folder);
    HostEar host;
    synth.addListener (&host);
    ASSERT_EQ (synth.getNumPrograms(), factoryRows + 1);
    synth.loadPreset (factoryRows); // "Bee" is current

    EXPECT_FALSE (synth.refreshUserPresets());
    EXPECT_EQ (host.programChanges, 0) << "nothing changed, nothing told";

    writePreset (scratch.folder, "a.json", "Ay");
    EXPECT_TRUE (synth.refreshUserPresets());
    EXPECT_EQ (synth.getNumPrograms(), factoryRows + 2);
    EXPECT_EQ (synth.getProgramName (factoryRows), "Ay");
    EXPECT_EQ (synth.getCurrentProgram(), factoryRows + 1) << "the current row follows its file";
    EXPECT_EQ (synth.getProgramName (synth.getCurrentProgram()), "Bee");
    EXPECT_EQ (host.programChanges, 1);

    writePreset (scratch.folder, "a.json", "Ax");
    EXPECT_TRUE (synth.refreshUserPresets());
    EXPECT_EQ (synth.getProgramName (factoryRows), "Ax");

    scratch.file ("a.json").deleteFile();
    EXPECT_TRUE (synth.refreshUserPresets());
    EXPECT_EQ (synth.getNumPrograms(), factoryRows + 1);
    EXPECT_EQ (synth.getCurrentProgram(), factoryRows);
    EXPECT_EQ (host.programChanges, 3);
    synth.removeListener (&host);
}

TEST (SoundLibrary, FavouritesOutliveTheInstanceAndAreSharedWithAnother)
{
    ScratchFolder scratch;
    writePreset (scratch.folder, "Mine.json", "Mine");
    {
        Synth first (scratch.folder);
        ASSERT_TRUE (first.setFavourite (1, true).wasOk());
        ASSERT_TRUE (first.setFavourite (first.rowNamed ("Mine"), true).wasOk());
        EXPECT_TRUE (first.isFavourite (1));
        EXPECT_FALSE (first.isFavourite (2));
    }
    Synth second (scratch.folder), third (scratch.folder);
    EXPECT_TRUE (second.isFavourite (1)) << "a factory preset's mark, after a restart";
    EXPECT_TRUE (second.isFavourite (second.rowNamed ("Mine")));

    // two at once: one's mark reaches the other at its next refresh
    ASSERT_TRUE (second.setFavourite (1, false).wasOk());
    EXPECT_TRUE (third.isFavourite (1));
    EXPECT_TRUE (third.refreshUserPresets());
    EXPECT_FALSE (third.isFavourite (1));
    EXPECT_TRUE (third.isFavourite (third.rowNamed ("Mine")));

    // a rename carries the mark, a delete takes it
    ASSERT_TRUE (third.renameUserPreset (third.rowNamed ("Mine"), "Yours").wasOk());
    EXPECT_TRUE (third.isFavourite (third.rowNamed ("Yours")));
    EXPECT_TRUE (second.refreshUserPresets());
    EXPECT_TRUE (second.isFavourite (second.rowNamed ("Yours")));
}

TEST (SoundLibrary, RenamingOrDeletingTheCurrentPresetKeepsThePatchSounding)
{
    ScratchFolder scratch;
    writePreset (scratch.folder, "Mine.json", "Mine", 0.25f);
    writePreset (scratch.folder, "Taken.json", "Taken");
    Synth synth (scratch.folder);
    synth.loadPreset (synth.rowNamed ("Mine"));
    synth.set ("vcf_freq", 0.8f); // edited since it was loaded
    ASSERT_TRUE (synth.isPatchEdited());

    EXPECT_TRUE (synth.renameUserPreset (synth.rowNamed ("Mine"), "Taken").failed());
    ASSERT_TRUE (synth.renameUserPreset (synth.rowNamed ("Mine"), "Night Pad").wasOk());
    EXPECT_EQ (synth.getPresetName(), "Night Pad");
    EXPECT_EQ (synth.getCurrentProgram(), synth.rowNamed ("Night Pad"));
    EXPECT_FLOAT_EQ (synth.value ("vcf_freq"), 0.8f);
    EXPECT_TRUE (synth.isPatchEdited()) << "still the edited patch of that row";
    EXPECT_TRUE (scratch.file ("Night Pad.json").existsAsFile());
    EXPECT_FALSE (scratch.file ("Mine.json").exists());

    // another row renamed: the current row and the name stay
    ASSERT_TRUE (synth.renameUserPreset (synth.rowNamed ("Taken"), "Aardvark").wasOk());
    EXPECT_EQ (synth.getPresetName(), "Night Pad");
    EXPECT_EQ (synth.getProgramName (synth.getCurrentProgram()), "Night Pad");

    ASSERT_TRUE (synth.deleteUserPreset (synth.getCurrentProgram(), false).wasOk());
    EXPECT_EQ (synth.rowNamed ("Night Pad"), -1);
    EXPECT_EQ (synth.getPresetName(), "Night Pad") << "the patch keeps its name";
    EXPECT_FLOAT_EQ (synth.value ("vcf_freq"), 0.8f);
    EXPECT_TRUE (juce::isPositiveAndBelow (synth.getCurrentProgram(), synth.getNumPrograms()));
    EXPECT_TRUE (synth.renameUserPreset (3, "Factory rows stay").failed());
    EXPECT_TRUE (synth.deleteUserPreset (3, false).failed());
    EXPECT_EQ (synth.getNumPrograms(), factoryRows + 1);
}

TEST (SoundLibrary, DuplicateImportAndExport)
{
    ScratchFolder scratch;
    const auto user = scratch.file ("Presets");
    Synth synth (user);
    int row = -1;
    ASSERT_TRUE (synth.duplicatePreset (1, row).wasOk());
    ASSERT_GE (row, factoryRows);
    EXPECT_EQ (synth.presets[(size_t) row].name, synth.presets[1].name + " (2)") << "a factory name is taken too";
    ASSERT_TRUE (synth.setFavourite (row, true).wasOk());
    writePreset (user, "Plain.json", "Plain");

    const auto all = scratch.file ("all.zip"), favourites = scratch.file ("favourites.zip");
    ASSERT_TRUE (synth.exportUserPresets (all, false).wasOk());
    ASSERT_TRUE (synth.exportUserPresets (favourites, true).wasOk());
    EXPECT_EQ (juce::ZipFile (all).getNumEntries(), 2);
    EXPECT_EQ (juce::ZipFile (favourites).getNumEntries(), 1);

    const auto other = scratch.file ("Other");
    Synth elsewhere (other);
    const auto report = elsewhere.importPresets ({ all, favourites });
    EXPECT_TRUE (report.refused.isEmpty()) << report.summary();
    EXPECT_EQ (report.added.size(), 3u);
    EXPECT_NE (elsewhere.rowNamed ("Plain"), -1);
    EXPECT_NE (elsewhere.rowNamed (synth.presets[1].name + " (2)"), -1);
    EXPECT_NE (elsewhere.rowNamed (synth.presets[1].name + " (3)"), -1) << "the second copy, renamed";
    EXPECT_EQ (elsewhere.getNumPrograms(), factoryRows + 3);

    EXPECT_TRUE (Synth (scratch.file ("Empty")).exportUserPresets (scratch.file ("none.zip"), false).failed());
}
