// The editor shell: layout, scaling, octave shift, tabs, snapshot mode, and
// opening and closing while audio runs.

#include "UiTestSupport.h"
#include "support/ScratchFolder.h"
#include "ui/RQ58Editor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace {

void setVariable (const char* name, const char* value)
{
#if defined(_WIN32)
    _putenv_s (name, value); // (also sets the process environment the framework reads)
#else
    setenv (name, value, 1);
#endif
}

void removeVariable (const char* name)
{
#if defined(_WIN32)
    _putenv_s (name, ""); // an empty value removes the variable
#else
    unsetenv (name);
#endif
}

struct Environment
{
    explicit Environment (std::initializer_list<std::pair<const char*, const char*>> vars)
    {
        for (const char* name :
             { "RQ58_SNAPSHOT", "RQ58_PRESET", "RQ58_TAB", "RQ58_HOLD", "RQ58_BODY", "RQ58_LEARN", "RQ58_EDIT" })
            removeVariable (name);
        for (const auto& [name, value] : vars)
            setVariable (name, value);
    }
    ~Environment()
    {
        for (const char* name :
             { "RQ58_SNAPSHOT", "RQ58_PRESET", "RQ58_TAB", "RQ58_HOLD", "RQ58_BODY", "RQ58_LEARN", "RQ58_EDIT" })
            removeVariable (name);
    }
};

TEST (Editor, LaysOutAtTheBaseSizeAndScalesAsAWhole)
{
    UiTestProcessor synth;
    std::unique_ptr<juce::AudioProcessorEditor> made (synth.createEditor());
    auto* editor = dynamic_cast<kv::RQ58Editor*> (made.get());
    ASSERT_NE (editor, nullptr) << "createEditor makes the panel editor";
    EXPECT_EQ (editor->getBaseWidth(), 1523);
    EXPECT_EQ (editor->getBaseHeight(), 918);
    EXPECT_EQ (editor->getWidth(), 1218);
    EXPECT_EQ (editor->getHeight(), 734);
    EXPECT_EQ (editor->lowerBar.getBounds(), juce::Rectangle<int> (0, 888, 1523, 30));
    EXPECT_EQ (editor->panel.getBounds(), juce::Rectangle<int> (0, 46, 1523, 842));

    auto* limits = editor->getConstrainer();
    ASSERT_NE (limits, nullptr);
    EXPECT_EQ (limits->getMinimumWidth(), 761);
    EXPECT_EQ (limits->getMinimumHeight(), 459);
    EXPECT_EQ (limits->getMaximumWidth(), 2284);
    EXPECT_EQ (limits->getMaximumHeight(), 1377);

    editor->setSize (1523, 918);
    EXPECT_TRUE (editor->content.getTransform().isIdentity());
    editor->setSize (761, 459);
    EXPECT_NEAR (editor->content.getTransform().mat00, 0.4997f, 1e-4f);
}

TEST (Editor, OctaveButtonsStopAtThree)
{
    UiTestProcessor synth;
    kv::RQ58Editor editor (synth);
    for (int i = 0; i < 4; ++i)
        editor.lowerBar.getPlus().onClick();
    EXPECT_EQ (editor.getOctaveShift(), 3);
    EXPECT_EQ (editor.lowerBar.octave, 3);
    EXPECT_EQ (editor.panel.getOctaveShift(), 3);
    for (int i = 0; i < 7; ++i)
        editor.lowerBar.getMinus().onClick();
    EXPECT_EQ (editor.getOctaveShift(), -3);

    // the computer keyboard's Z and X are the same buttons: the OCTAVE field shows where A plays
    auto& keys = editor.getComputerKeyboard();
    keys.setEnabled (true);
    keys.keyPressed (juce::KeyPress ('X', {}, 'x'), &editor);
    EXPECT_EQ (editor.lowerBar.octave, -2);
    EXPECT_EQ (keys.getBaseNote(), 60 - 24);
}

TEST (Editor, TabsShowOnePage)
{
    UiTestProcessor synth;
    kv::RQ58Editor editor (synth);
    const auto shown = [&] {
        return std::make_tuple (editor.panel.isVisible(), editor.sequencerPage.isVisible(),
                                editor.settingsPage.isVisible());
    };
    EXPECT_EQ (shown(), std::make_tuple (true, false, false));
    editor.topBar.getButton ("SEQUENCER").onClick();
    EXPECT_EQ (shown(), std::make_tuple (false, true, false));
    editor.topBar.setTab (2);
    EXPECT_EQ (shown(), std::make_tuple (false, false, true));
    EXPECT_EQ (editor.settingsPage.getBounds(), editor.panel.getBounds());
    editor.topBar.setTab (-1);
    EXPECT_EQ (shown(), std::make_tuple (false, false, false));
}

TEST (Editor, PresetChangesReachTheTopBarUntilTheEditorCloses)
{
    UiTestProcessor synth;
    {
        kv::RQ58Editor editor (synth);
        synth.randomPatch();
        EXPECT_EQ (editor.topBar.getPresetLabel(), "Random");
    }
    EXPECT_FALSE (synth.onPresetChanged) << "a closed editor is no longer called";
    synth.randomPatch();
}

TEST (Editor, TheStandaloneSaysWhileNoAudioDeviceRunsIt)
{
    const auto message = juce::String ("No audio device is open: choose one in Options > Audio/MIDI Settings...");
    // The standalone shell prepares the processor only once a device has started.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    RQ58Processor standalone;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    {
        kv::RQ58Editor editor (standalone);
        EXPECT_EQ (editor.lowerBar.texts()[12], message);
        standalone.setPlayConfigDetails (0, 2, 48000.0, 512);
        standalone.prepareToPlay (48000.0, 512);
        EXPECT_EQ (editor.lowerBar.texts()[12], "") << "a device started";
        standalone.releaseResources();
        EXPECT_EQ (editor.lowerBar.texts()[12], message) << "and stopped";
    }

    // A host may hold a plug-in unprepared while it is not playing: nothing to say there.
    RQ58Processor plugin;
    kv::RQ58Editor editor (plugin);
    EXPECT_EQ (editor.lowerBar.texts()[12], "");
}

TEST (Snapshot, OnlyAPathTurnsTheModeOn)
{
    {
        const Environment env ({ { "RQ58_PRESET", "3" }, { "RQ58_TAB", "2" } });
        const auto r = kv::SnapshotRequest::fromEnvironment();
        EXPECT_TRUE (r.path.isEmpty());
        EXPECT_EQ (r.preset, -1) << "the companions are not read without a path";
        EXPECT_EQ (r.tab, 0);
    }
    {
        const Environment env ({ { "RQ58_SNAPSHOT", "/tmp/x.png" }, { "RQ58_PRESET", "7th" }, { "RQ58_TAB", "two" } });
        const auto r = kv::SnapshotRequest::fromEnvironment();
        EXPECT_EQ (r.path, "/tmp/x.png");
        EXPECT_EQ (r.preset, 7);
        EXPECT_EQ (r.tab, 0);
        EXPECT_EQ (r.hold, -1);
        EXPECT_EQ (r.body, -1);
        EXPECT_TRUE (r.learn.isEmpty());
    }
    {
        const Environment env ({ { "RQ58_SNAPSHOT", "/tmp/x.png" }, { "RQ58_LEARN", "vcf_freq" } });
        EXPECT_EQ (kv::SnapshotRequest::fromEnvironment().learn, "vcf_freq");
    }
}

TEST (Snapshot, ShowsAControlWaitingForMidiLearn)
{
    UiTestProcessor synth;
    kv::RQ58Editor editor (synth);
    kv::SnapshotRequest r;
    r.path = "unused";
    r.learn = "vcf_freq";
    editor.prepareSnapshot (r);
    EXPECT_EQ (synth.getLearningParameter(), "vcf_freq");
    EXPECT_TRUE (editor.panel.isLearnMarked (*editor.panel.findControl ("vcf_freq")));
}

TEST (Snapshot, ShowsAnEditedPatchWithStepsToUndoAndRedo)
{
    const Environment env ({ { "RQ58_SNAPSHOT", "/tmp/x.png" }, { "RQ58_EDIT", "vcf_res" } });
    UiTestProcessor synth;
    kv::RQ58Editor editor (synth);
    const auto before = synth.value ("vcf_res");
    editor.prepareSnapshot (kv::SnapshotRequest::fromEnvironment());
    EXPECT_NE (synth.value ("vcf_res"), before);
    EXPECT_TRUE (editor.topBar.getButton ("UNDO").isVisible());
    EXPECT_TRUE (editor.topBar.getButton ("REDO").isVisible());
    EXPECT_TRUE (editor.topBar.getPresetLabel().endsWith (" *"));
}

// A scale file for the picture that is empty or binary is no scale: the tuning stays.
TEST (Snapshot, AScaleFileThatHoldsNoTextLeavesTheTuning)
{
    ScratchFolder scratch ("rq58-snapshot-scale");
    scratch.file ("empty.scl").create();
    scratch.file ("binary.scl").replaceWithData ("\x00\x01scl", 5);
    scratch.file ("five.scl").replaceWithText ("five\n1\n240.0\n");

    UiTestProcessor synth;
    kv::RQ58Editor editor (synth);
    kv::SnapshotRequest r;
    r.path = "unused";
    r.scale = scratch.file ("five.scl").getFullPathName();
    editor.prepareSnapshot (r);
    ASSERT_EQ (synth.getTuning().description, "five");

    for (const auto* name : { "empty.scl", "binary.scl" })
    {
        r.scale = scratch.file (name).getFullPathName();
        editor.prepareSnapshot (r);
        EXPECT_EQ (synth.getTuning().description, "five") << name;
    }
}

TEST (Snapshot, AppliesPresetBodyTabAndChord)
{
    UiTestProcessor synth;
    kv::RQ58Editor editor (synth);
    kv::SnapshotRequest r;
    r.path = "unused";
    r.preset = 0;
    r.body = 9;
    r.tab = 3;
    r.hold = 122;
    synth.randomPatch();
    editor.prepareSnapshot (r);
    EXPECT_EQ (synth.getCurrentProgram(), 0);
    EXPECT_EQ (synth.value ("body"), 2.0f) << "beyond the last body colour is the last";
    EXPECT_FALSE (editor.panel.isVisible() || editor.sequencerPage.isVisible() || editor.settingsPage.isVisible());
    EXPECT_TRUE (synth.keyboardState.isNoteOn (1, 122));
    EXPECT_TRUE (synth.keyboardState.isNoteOn (1, 126));
    for (int n = 0; n < 128; ++n)
        if (n != 122 && n != 126)
        {
            EXPECT_FALSE (synth.keyboardState.isNoteOnForChannels (0xffff, n)) << n;
        }

    const auto image = editor.takeSnapshot();
    EXPECT_EQ (image.getWidth(), 3046);
    EXPECT_EQ (image.getHeight(), 1836);
}

TEST (Snapshot, WritesAPngAndAnEditorClosedEarlyWritesNothing)
{
    const ScratchFolder scratch ("rq58-snapshot");
    const auto file = scratch.file ("snapshot.png");
    {
        UiTestProcessor synth;
        const Environment env ({ { "RQ58_SNAPSHOT", file.getFullPathName().toRawUTF8() }, { "RQ58_BODY", "1" } });
        {
            kv::RQ58Editor editor (synth);
        }
        // both scheduled steps come and go with the editor gone
        pumpMessages (3700);
        EXPECT_FALSE (file.exists());
        EXPECT_EQ (synth.value ("body"), 0.0f);
    }
    UiTestProcessor synth;
    kv::RQ58Editor editor (synth);
    ASSERT_TRUE (editor.writeSnapshot (file));
    const auto image = juce::ImageFileFormat::loadFrom (file);
    EXPECT_EQ (image.getWidth(), 3046);
    EXPECT_EQ (image.getHeight(), 1836);
}

TEST (Editor, OpensAndClosesTwentyTimesWhileAudioRuns)
{
    UiTestProcessor synth;
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        midi.ensureSize (1024);
        while (running)
        {
            buffer.clear();
            synth.processBlock (buffer, midi);
            midi.clear();
            ++blocks;
        }
    });
    for (int i = 0; i < 20; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (synth.createEditor());
        auto& ed = dynamic_cast<kv::RQ58Editor&> (*editor);
        Mouse mouse (ed.panel);
        const auto* key = &ed.panel.getControls().front();
        mouse.down (key->hit.getCentre());
        mouse.drag (key->hit.getCentre() - juce::Point<float> (0, 8));
        mouse.up ({});
        pumpMessages (10);
        editor.reset();
    }
    const auto before = blocks.load();
    juce::Thread::sleep (50);
    running = false;
    audio.join();
    EXPECT_GT (blocks.load(), before) << "the audio thread kept going";
}

} // namespace

//==============================================================================
// The window's size: where it opens, how it fits a screen, and the panel in
// windows of any shape.

namespace {
const juce::Rectangle<int> base (1523, 918);
const juce::BorderSize<int> noFrame;
const juce::BorderSize<int> titleBar (30, 4, 4, 4); // the standalone program's window around its editor

juce::Rectangle<int> size (int w, int h) { return { w, h }; }

std::string text (juce::Rectangle<int> r)
{
    return (juce::String (r.getWidth()) + "x" + juce::String (r.getHeight())).toStdString();
}
} // namespace

TEST (EditorWindowSize, OpensAtTheKeptSizeOrTheDefaultWithinTheLimitsAndTheScreen)
{
    const struct
    {
        const char* what;
        juce::Rectangle<int> kept;
        double fallback;
        juce::Rectangle<int> usable;
        juce::BorderSize<int> frame;
        juce::Rectangle<int> expected;
    } cases[] = {
        { "a new instance, no screen known", {}, 0.8, {}, noFrame, size (1218, 734) },
        { "a new instance on a large screen", {}, 0.8, size (1920, 1040), noFrame, size (1218, 734) },
        { "a new window with its title bar on a laptop", {}, 0.8, size (1366, 740), titleBar, size (1171, 706) },
        { "a new instance on a small screen", {}, 0.8, size (1024, 576), noFrame, size (956, 576) },
        { "a screen below the minimum: fitted all the same", {}, 0.8, size (640, 456), noFrame, size (640, 386) },
        { "1280 x 720 at 150 % with its taskbar and a title bar", {}, 0.8, size (853, 461), titleBar, size (708, 427) },
        { "too small for a quarter of the panel: the minimum", {}, 0.8, size (300, 200), noFrame, size (761, 459) },
        { "the size a host's maximise left, on the same screen", size (1920, 1157), 0.8, size (1920, 1170), noFrame,
          size (1920, 1157) },
        { "one and a half times, kept on a larger screen", size (2284, 1377), 0.8, size (1920, 1053), noFrame,
          size (1747, 1053) },
        { "the same with the title bar counted", size (2284, 1377), 0.8, size (1920, 1053), titleBar,
          size (1691, 1019) },
        { "a kept size of another shape opens at the panel's", size (1900, 500), 0.8, {}, noFrame, size (830, 500) },
        { "a kept size beyond the largest", size (10000, 10000), 0.8, {}, noFrame, size (2284, 1377) },
        { "a kept size below the smallest", size (10, 10), 0.8, {}, noFrame, size (761, 459) },
        { "a fallback that is no number", {}, std::nan (""), {}, noFrame, size (1218, 734) },
        { "a fallback below zero", {}, -1.0, {}, noFrame, size (1218, 734) },
        { "the standalone program's kept scale", {}, 1.2, {}, noFrame, size (1828, 1102) },
        { "a kept size wins over the fallback", size (1000, 603), 1.2, size (1920, 1040), noFrame, size (1000, 603) },
    };
    for (const auto& c : cases)
        EXPECT_EQ (text (kv::openingSize (c.kept, c.fallback, base, c.usable, c.frame)), text (c.expected)) << c.what;
}

TEST (EditorWindowSize, EverySizeFitsEveryScreenInThePanelsShape)
{
    const juce::Rectangle<int> screens[] = { {},
                                             size (768, 414), // 1920 x 1080 at 250 %, less its taskbar
                                             size (853, 461), // 1280 x 720 at 150 %
                                             size (800, 600),
                                             size (1024, 576),
                                             size (1280, 720),
                                             size (1366, 740),
                                             size (1600, 1000),
                                             size (1920, 1040),
                                             size (2560, 1400),
                                             size (3840, 2100) };
    const juce::Rectangle<int> kept[] = { {},
                                          size (761, 459),
                                          size (1000, 603),
                                          size (1218, 734),
                                          size (1523, 918),
                                          size (1900, 500),
                                          size (600, 1900),
                                          size (2284, 1377),
                                          size (5000, 3000) };
    const auto least = kv::minimumEditorSize (base), most = kv::maximumEditorSize (base);
    for (const auto& screen : screens)
        for (const auto& k : kept)
            for (const auto& frame : { noFrame, titleBar })
            {
                const auto s = kv::openingSize (k, 0.8, base, screen, frame);
                const auto where =
                    "kept " + text (k) + " on " + text (screen) + (frame.isEmpty() ? "" : " with a title bar");
                const auto room = frame.subtractedFrom (screen);
                const bool roomForLeast = room.getWidth() >= least.getWidth() && room.getHeight() >= least.getHeight();
                // a screen too small for the resize limits still holds the whole window
                if (screen.isEmpty() || roomForLeast)
                {
                    EXPECT_TRUE (s.getWidth() >= least.getWidth() && s.getHeight() >= least.getHeight()) << where;
                }
                EXPECT_TRUE (s.getWidth() <= most.getWidth() && s.getHeight() <= most.getHeight()) << where;
                EXPECT_NEAR (s.getHeight(), s.getWidth() * 918.0 / 1523.0, 1.0) << where << ": " << text (s);
                if (! screen.isEmpty())
                {
                    EXPECT_TRUE (s.getWidth() <= room.getWidth() && s.getHeight() <= room.getHeight())
                        << where << ": " << text (s);
                    // as large as the screen allows: one more pixel of height would not fit or pass the kept size
                    const auto unlimited = kv::openingSize (k, 0.8, base, {}, frame);
                    EXPECT_TRUE (s == unlimited || s.getWidth() >= room.getWidth() - 2
                                 || s.getHeight() >= room.getHeight() - 1)
                        << where << ": " << text (s);
                }
            }
}

TEST (EditorWindowSize, ASizeThatFitsItsScreenIsKeptWhateverItsShape)
{
    for (const auto& s : { size (1900, 500), size (761, 459), size (1920, 1040) })
        EXPECT_EQ (kv::fitToArea (s, base, size (1920, 1040)), s);
    EXPECT_EQ (text (kv::fitToArea (size (1900, 1200), base, size (1920, 1040))), "1725x1040");
    EXPECT_EQ (kv::fitToArea (size (4000, 4000), base, {}), size (4000, 4000)) << "no screen known";
}

TEST (EditorWindowSize, AWindowSpanningTheUsableAreaIsTheWindowManagersOrTheHostsSize)
{
    const juce::Rectangle<int> area (0, 30, 1920, 1150);
    const struct
    {
        juce::Rectangle<int> window;
        bool spans;
    } cases[] = {
        { { 0, 30, 1920, 1116 }, true },    // maximised below a title bar
        { { 0, 30, 960, 1150 }, true },     // tiled to the left half
        { { 4, 60, 1914, 800 }, true },     // as wide, within the slack
        { { 200, 200, 1218, 734 }, false }, // the default size
        { { 0, 30, 1900, 1100 }, false },   // a person's large drag
        { { 0, 0, 0, 0 }, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (kv::spansArea (c.window, area), c.spans) << c.window.toString();
    EXPECT_FALSE (kv::spansArea ({ 0, 0, 1920, 1200 }, {})) << "no display known: nothing spans it";
}

TEST (EditorWindowSize, LetterboxShowsThePanelWholeAndCentred)
{
    const struct
    {
        juce::Rectangle<int> window;
        float scale, x, y;
    } cases[] = {
        { size (1523, 918), 1.0f, 0.0f, 0.0f },        { size (761, 459), 0.49967f, 0.0f, 0.0f },
        { size (1218, 734), 0.79956f, 0.0f, 0.0f },    { size (1920, 1080), 1.17647f, 64.0f, 0.0f },
        { size (1900, 500), 0.54466f, 535.0f, 0.0f },  { size (800, 1200), 0.52528f, 0.0f, 358.0f },
        { size (3840, 2160), 2.35294f, 128.0f, 0.0f }, { size (300, 200), 0.19698f, 0.0f, 9.0f },
    };
    for (const auto& c : cases)
    {
        const auto t = kv::letterbox (c.window, base);
        EXPECT_NEAR (t.mat00, c.scale, 1.0e-5f) << text (c.window);
        EXPECT_EQ (t.mat11, t.mat00) << "one scale for both axes";
        EXPECT_EQ (t.mat02, c.x) << text (c.window);
        EXPECT_EQ (t.mat12, c.y) << text (c.window);

        const auto panel = base.toFloat().transformedBy (t);
        EXPECT_TRUE (c.window.toFloat().expanded (0.01f).contains (panel)) << text (c.window) << ": the panel is whole";
        EXPECT_NEAR (panel.getX(), c.window.getRight() - panel.getRight(), 2.0f) << "centred";
        EXPECT_NEAR (panel.getY(), c.window.getBottom() - panel.getBottom(), 2.0f) << "centred";
    }
    EXPECT_TRUE (kv::letterbox ({}, base).isIdentity()) << "an empty window";
}

TEST (EditorWindowSize, ADragKeepsThePanelsShapeAndAContainersOwnSizeIsTaken)
{
    kv::EditorConstrainer58 constrainer (base);
    EXPECT_NEAR (constrainer.getFixedAspectRatio(), 1523.0 / 918.0, 1.0e-9) << "what a VST3 host reads";
    EXPECT_EQ (constrainer.getMinimumWidth(), 761);
    EXPECT_EQ (constrainer.getMaximumHeight(), 1377);

    juce::Component window, editor;
    window.addChildComponent (editor);
    editor.setBounds (0, 0, 1218, 734);

    // A drag of the corner, as the editor's own resizer does it, in a window larger than the wish.
    window.setSize (2400, 1600);
    constrainer.setBoundsForComponent (&editor, { 0, 0, 1900, 500 }, false, false, true, true);
    EXPECT_NEAR (editor.getHeight(), editor.getWidth() * 918.0 / 1523.0, 1.0) << text (editor.getBounds());
    constrainer.setBoundsForComponent (&editor, { 0, 0, 300, 200 }, false, false, true, true);
    EXPECT_EQ (editor.getHeight(), 459) << "not below the smallest size";
    EXPECT_NEAR (editor.getWidth(), 761, 1);

    // A maximised or tiled window, or a host's, that fills itself with the editor.
    for (const auto& shape : { size (1900, 500), size (800, 1200), size (3840, 2160), size (500, 300) })
    {
        window.setSize (shape.getWidth(), shape.getHeight());
        constrainer.setBoundsForComponent (&editor, window.getLocalBounds(), false, false, true, true);
        EXPECT_EQ (editor.getBounds(), window.getLocalBounds()) << text (shape);
    }
}

TEST (Editor, KeepsItsSizeAndPageWithTheInstance)
{
    const ScratchFolder scratch ("rq58-editor-size");
    UiTestProcessor synth;
    juce::MemoryBlock state;
    {
        kv::RQ58Editor editor (synth, scratch.folder);
        EXPECT_EQ (text (editor.getBounds()), "1218x734") << "a new instance opens at the default";
        EXPECT_TRUE (editor.panel.isVisible());
        editor.setSize (1000, 603);
        editor.topBar.setTab (2);
        synth.getStateInformation (state);
    }
    {
        kv::RQ58Editor again (synth, scratch.folder);
        EXPECT_EQ (text (again.getBounds()), "1000x603") << "the instance's editor opens as it was left";
        EXPECT_TRUE (again.settingsPage.isVisible());
        EXPECT_FALSE (again.panel.isVisible());
        again.setSize (1500, 500); // another shape: the panel shows at 830 x 500 in it
    }
    kv::RQ58Editor tiled (synth, scratch.folder);
    EXPECT_EQ (text (tiled.getBounds()), "830x500") << "a window of another shape keeps the panel's size";

    // Another instance given the state: it opens at that size and page; a plug-in's size
    // is not a global setting that every new instance takes.
    UiTestProcessor second;
    second.setStateInformation (state.getData(), (int) state.getSize());
    {
        kv::RQ58Editor restored (second, scratch.folder);
        EXPECT_EQ (text (restored.getBounds()), "1000x603");
        EXPECT_TRUE (restored.settingsPage.isVisible());
    }
    UiTestProcessor third;
    kv::RQ58Editor fresh (third, scratch.folder);
    EXPECT_EQ (text (fresh.getBounds()), "1218x734");
    EXPECT_TRUE (fresh.panel.isVisible());

    // A state from before the editor's size was kept: the default size and the first page.
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    for (const auto* name : { "editorWidth", "editorHeight", "editorPage" })
    {
        EXPECT_TRUE (xml->hasAttribute (name)) << name;
        xml->removeAttribute (name);
    }
    juce::MemoryBlock old;
    juce::AudioProcessor::copyXmlToBinary (*xml, old);
    second.setStateInformation (old.getData(), (int) old.getSize());
    kv::RQ58Editor fromOld (second, scratch.folder);
    EXPECT_EQ (text (fromOld.getBounds()), "1218x734");
    EXPECT_TRUE (fromOld.panel.isVisible());
}

TEST (Editor, ASnapshotsTabWinsOverTheKeptPage)
{
    UiTestProcessor synth;
    synth.editorPage = 2;
    kv::RQ58Editor editor (synth);
    EXPECT_TRUE (editor.settingsPage.isVisible());
    kv::SnapshotRequest r;
    r.path = "unused";
    r.tab = 1;
    editor.prepareSnapshot (r);
    EXPECT_TRUE (editor.sequencerPage.isVisible());
}

TEST (Editor, AWindowOfAnotherShapeShowsTheWholePanelCentred)
{
    UiTestProcessor synth;
    kv::RQ58Editor editor (synth);
    for (const auto& shape : { size (1900, 500), size (800, 1200), size (1920, 1080), size (761, 459) })
    {
        editor.setSize (shape.getWidth(), shape.getHeight());
        const auto panel = editor.getLocalArea (&editor.content, editor.content.getLocalBounds().toFloat());
        const auto bar = editor.getLocalArea (&editor.lowerBar, editor.lowerBar.getLocalBounds().toFloat());
        EXPECT_TRUE (editor.getLocalBounds().toFloat().expanded (0.01f).contains (panel)) << text (shape);
        EXPECT_TRUE (editor.getLocalBounds().toFloat().expanded (0.01f).contains (bar))
            << text (shape) << ": the lower bar shows";
        EXPECT_NEAR (panel.getCentreX(), shape.getWidth() / 2.0f, 1.0f) << text (shape);
        EXPECT_NEAR (panel.getCentreY(), shape.getHeight() / 2.0f, 1.0f) << text (shape);
        EXPECT_TRUE (juce::approximatelyEqual (panel.getWidth(), (float) shape.getWidth())
                     || juce::approximatelyEqual (panel.getHeight(), (float) shape.getHeight()))
            << text (shape) << ": as large as fits";
    }
}

TEST (Editor, TheLowerBarsTextsStayClearOfTheResizeCorner)
{
    const ScratchFolder scratch ("rq58-editor-size");
    RQ58Processor standalone; // unprepared: its bar says that no audio device is open
    UiTestProcessor plugin;   // its bar ends with the product line
    const juce::AudioProcessor::WrapperType types[] = { juce::AudioProcessor::wrapperType_Standalone,
                                                        juce::AudioProcessor::wrapperType_VST3 };
    for (const auto type : types)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (type);
        RQ58Processor synth;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        if (type != juce::AudioProcessor::wrapperType_Standalone)
        {
            synth.setPlayConfigDetails (0, 2, 48000.0, 512);
            synth.prepareToPlay (48000.0, 512);
        }
        kv::RQ58Editor editor (synth, scratch.folder);
        const auto message = editor.lowerBar.texts()[12];
        EXPECT_EQ (message.isNotEmpty(), type == juce::AudioProcessor::wrapperType_Standalone);

        for (const auto& shape : { size (761, 459), size (914, 551), size (1218, 734), size (1523, 918),
                                   size (2284, 1377), size (1900, 500), size (800, 1200) })
        {
            editor.setSize (shape.getWidth(), shape.getHeight());
            ASSERT_NE (editor.resizableCorner, nullptr);
            const auto corner = juce::Rectangle<int> (shape.getWidth() - 18, shape.getHeight() - 18, 18, 18);
            const auto covered =
                editor.lowerBar.getLocalArea (&editor, corner).getIntersection (editor.lowerBar.getLocalBounds());
            const auto image = editor.lowerBar.createComponentSnapshot (editor.lowerBar.getLocalBounds());
            int brightest = 0;
            for (int y = juce::jmax (1, covered.getY()); y < covered.getBottom(); ++y)
                for (int x = covered.getX(); x < covered.getRight(); ++x)
                    brightest =
                        juce::jmax (brightest, juce::roundToInt (image.getPixelAt (x, y).getBrightness() * 255.0f));
            EXPECT_LT (brightest, 0x50) << text (shape) << (message.isNotEmpty() ? ", the no-device message" : "")
                                        << ": text under the corner at " << text (covered);
        }
    }
}
