// The settings page's TUNING group: its place on the page, the file chooser
// it asks for, and what loading good and bad files does to the processor.

#include "UiTestSupport.h"
#include "support/ScratchFolder.h"
#include "ui/ExtView58.h"
#include "ui/TuningGroup58.h"

#include <gtest/gtest.h>

namespace {
struct TuningGroupTest : testing::Test
{
    UiTestProcessor synth;
    kv::TuningGroup58 group { synth };
    Mouse mouse { group };
    ScratchFolder scratch { "rq58-tuning-files" };

    struct Request
    {
        juce::String title, patterns;
        juce::File start;
        std::function<void (juce::File)> done;
    };
    std::vector<Request> requests;

    TuningGroupTest()
    {
        group.chooseFile = [this] (const juce::String& title, const juce::File& start, const juce::String& patterns,
                                   std::function<void (juce::File)> done) {
            requests.push_back ({ title, patterns, start, std::move (done) });
        };
    }

    juce::File write (const char* name, const juce::String& text)
    {
        const auto file = scratch.file (name);
        file.replaceWithText (text, false, false, "\n");
        return file;
    }

    /** Clicks a button and picks file in the chooser it opens. */
    void choose (int button, const juce::File& file)
    {
        mouse.click (kv::TuningGroup58::buttonBounds (button).getCentre());
        ASSERT_FALSE (requests.empty());
        requests.back().done (file);
    }
};

const char* const fiveNotes = "! pentatonic.scl\nSlendro-like five\n5\n240.0\n480.0\n720.0\n960.0\n2/1\n";
const char* const reference432 = "0\n0\n127\n60\n69\n432.0\n0\n";
} // namespace

TEST (TuningGroupPlace, SitsAtTheRightOfTheFirstRow)
{
    UiTestProcessor synth;
    kv::ExtView58 page { synth };
    ASSERT_EQ (page.getNumChildComponents(), 1);
    const auto* group = page.getChildComponent (0);
    EXPECT_EQ (group->getBounds(), juce::Rectangle<int> (1300, 34, 189, 372));
    EXPECT_TRUE (group->isVisible());

    // CLOCK ends a group gap before it.
    const auto clock = page.getGroups()[2].bounds;
    EXPECT_EQ (clock.getRight() + 18.0f, 1300.0f);
}

TEST_F (TuningGroupTest, LoadsAScaleThenAMapAndResets)
{
    EXPECT_EQ (group.scaleName(), "12-tone equal");
    EXPECT_EQ (group.noteCount(), 12);

    choose (kv::TuningGroup58::loadScaleButton, write ("five.scl", fiveNotes));
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].patterns, "*.scl");
    EXPECT_EQ (requests[0].start, synth.getUserPresetFolder().getParentDirectory());
    EXPECT_EQ (group.getMessage(), "");
    EXPECT_EQ (group.scaleName(), "Slendro-like five");
    EXPECT_EQ (group.noteCount(), 5);
    EXPECT_FALSE (group.hasMap());
    EXPECT_EQ (synth.getTuning().scaleText, juce::String (fiveNotes));

    choose (kv::TuningGroup58::loadMapButton, write ("a432.kbm", reference432));
    EXPECT_EQ (requests.back().patterns, "*.kbm");
    EXPECT_TRUE (group.hasMap());
    EXPECT_EQ (synth.getTuning().scaleText, juce::String (fiveNotes)) << "the map goes over the loaded scale";
    EXPECT_NEAR (synth.getTuning().table.pitchOf (69), 69.0 + 12.0 * std::log2 (432.0 / 440.0), 1e-4);

    // A new scale keeps the map.
    choose (kv::TuningGroup58::loadScaleButton, write ("again.scl", "two\n2\n3/2\n2/1\n"));
    EXPECT_EQ (group.noteCount(), 2);
    EXPECT_EQ (synth.getTuning().mapText, juce::String (reference432));

    mouse.click (kv::TuningGroup58::buttonBounds (kv::TuningGroup58::resetButton).getCentre());
    EXPECT_TRUE (synth.getTuning().isStandard());
    EXPECT_EQ (group.scaleName(), "12-tone equal");
    EXPECT_EQ (requests.size(), 3u) << "RESET opens no chooser";
}

TEST_F (TuningGroupTest, ABadFileLeavesTheTuningAndSaysWhy)
{
    choose (kv::TuningGroup58::loadScaleButton, write ("five.scl", fiveNotes));
    const auto before = synth.tuningVersion.load();

    choose (kv::TuningGroup58::loadScaleButton, write ("broken.scl", "broken\n3\n100.0\n3/0\n2/1\n"));
    EXPECT_EQ (group.getMessage(),
               "broken.scl: Scale: Line 4: expected a ratio of whole numbers above 0, found \"3/0\".");
    EXPECT_EQ (synth.tuningVersion.load(), before);
    EXPECT_EQ (group.noteCount(), 5);

    choose (kv::TuningGroup58::loadMapButton, scratch.file ("missing.kbm"));
    EXPECT_EQ (group.getMessage(), "Cannot read missing.kbm.");
    EXPECT_FALSE (group.hasMap());

    // A good load clears the message.
    choose (kv::TuningGroup58::loadMapButton, write ("a432.kbm", reference432));
    EXPECT_EQ (group.getMessage(), "");
}

TEST_F (TuningGroupTest, AMapWithoutAScaleRetunesTwelveEqual)
{
    choose (kv::TuningGroup58::loadMapButton, write ("a432.kbm", reference432));
    EXPECT_EQ (group.noteCount(), 12);
    const auto table = synth.getTuning().table;
    for (const auto key : { 0, 60, 69, 127 })
        EXPECT_NEAR (table.pitchOf (key), key + 12.0 * std::log2 (432.0 / 440.0), 1e-4) << key;
}

TEST_F (TuningGroupTest, APressCountsWhereItIsLetGo)
{
    const auto load = kv::TuningGroup58::buttonBounds (kv::TuningGroup58::loadScaleButton).getCentre();
    mouse.down (load);
    mouse.up ({ 5.0f, 5.0f });
    EXPECT_TRUE (requests.empty());

    mouse.click ({ 5.0f, 5.0f });
    EXPECT_TRUE (requests.empty());
}
