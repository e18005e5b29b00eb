// The SETTINGS page driven by synthesized mouse events and checked in the
// processor's parameters; repaints counted while the synthesizer plays.

#include "UiTestSupport.h"
#include "ui/ExtView58.h"

#include <gtest/gtest.h>

#include <iostream>
#include <set>

namespace {
using Item = kv::ExtView58::Item;

struct SettingsPageTest : testing::Test
{
    UiTestProcessor synth;
    kv::ExtView58 page { synth };
    Mouse mouse { page };

    // menus the page asked to show, with what it would do on a choice
    std::vector<std::pair<juce::PopupMenu, std::function<void (int)>>> menus;

    SettingsPageTest()
    {
        page.presentMenu = [this] (juce::PopupMenu menu, std::function<void (int)> done) {
            menus.emplace_back (std::move (menu), std::move (done));
        };
    }

    const Item& item (const char* id)
    {
        const auto* i = page.findItem (id);
        if (i == nullptr)
            throw std::runtime_error (std::string ("no item ") + id);
        return *i;
    }
    float value (const char* id) { return synth.value (id); }
    void set (const char* id, float v) { synth.set (id, v); }

    int presetIndex (const juce::String& name)
    {
        for (size_t i = 0; i < synth.presets.size(); ++i)
            if (synth.presets[i].name == name)
                return static_cast<int> (i);
        throw std::runtime_error ("no preset " + name.toStdString());
    }

    juce::Image render()
    {
        juce::Image image (juce::Image::ARGB, page.getWidth(), page.getHeight(), true);
        juce::Graphics g (image);
        page.paintEntireComponent (g, true);
        return image;
    }

    static std::vector<std::pair<juce::String, bool>> texts (const juce::PopupMenu& menu)
    {
        std::vector<std::pair<juce::String, bool>> out;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            out.emplace_back (it.getItem().text, it.getItem().isEnabled);
        return out;
    }

    /** The largest difference of one channel. */
    static int distance (juce::Colour a, juce::Colour b)
    {
        return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                           std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()) });
    }

    /** The centre of a list's row. */
    juce::Point<float> rowCentre (const Item& list, int row, int rows)
    {
        const auto r = list.bounds.getHeight() / static_cast<float> (rows);
        return { list.bounds.getCentreX(), list.bounds.getY() + r * (static_cast<float> (row) + 0.5f) };
    }
};

TEST_F (SettingsPageTest, LaysOutEightGroupsAndEverySettingOnce)
{
    EXPECT_EQ (page.getWidth(), 1523);
    EXPECT_EQ (page.getHeight(), 842);

    const std::vector<std::pair<juce::String, juce::Rectangle<float>>> expected {
        { "VOICES", { 34, 34, 414, 372 } },   { "EXPRESSION", { 466, 34, 440, 372 } },
        { "CLOCK", { 924, 34, 358, 372 } },   { "CHARACTER", { 34, 436, 186, 372 } },
        { "CHORUS", { 238, 436, 186, 372 } }, { "DELAY", { 442, 436, 404, 372 } },
        { "REVERB", { 864, 436, 288, 372 } }, { "SYSTEM", { 1170, 436, 319, 372 } },
    };
    const auto& groups = page.getGroups();
    ASSERT_EQ (groups.size(), expected.size());
    for (size_t i = 0; i < groups.size(); ++i)
    {
        EXPECT_EQ (groups[i].title, expected[i].first);
        EXPECT_EQ (groups[i].bounds, expected[i].second) << groups[i].title;
    }

    std::set<juce::String> ids;
    for (const auto& i : page.getItems())
    {
        EXPECT_GE (settingIndex (i.id), 0) << i.id;
        ids.insert (i.id);
        const auto inside =
            std::any_of (groups.begin(), groups.end(), [&] (const auto& g) { return g.bounds.contains (i.bounds); });
        EXPECT_TRUE (inside) << i.id << " lies inside its group";
    }
    EXPECT_EQ (page.getItems().size(), (size_t) numSettingParams);
    EXPECT_EQ (ids.size(), (size_t) numSettingParams);

    // No two controls overlap, those standing under others included.
    const auto& items = page.getItems();
    for (size_t a = 0; a < items.size(); ++a)
        for (size_t b = a + 1; b < items.size(); ++b)
            EXPECT_FALSE (items[a].bounds.intersects (items[b].bounds)) << items[a].id << " and " << items[b].id;

    // a fader, a six-row list, the stepper and a switch of the listed positions
    EXPECT_EQ (item ("detune").bounds, juce::Rectangle<float> (34 + 12 + 96 + 96 + 11, 104, 44, 220));
    EXPECT_EQ (item ("clock_div").bounds, juce::Rectangle<float> (924 + 12 + 96 + 8, 112, 84, 180));
    // a narrow fader, and lists and a switch under others
    EXPECT_EQ (item ("pressure_vcf").bounds, juce::Rectangle<float> (466 + 12 + 4 * 52 + 6, 104, 40, 220));
    EXPECT_EQ (item ("arp_oct").bounds, juce::Rectangle<float> (924 + 12 + 8, 112 + 60 + 40, 84, 120));
    EXPECT_EQ (item ("seq_keytr").bounds, juce::Rectangle<float> (924 + 12 + 96 + 7, 112 + 180 + 40, 52, 40));
    EXPECT_EQ (item ("mpe_mode").bounds, juce::Rectangle<float> (1170 + 12 + 8, 514 + 90 + 40, 84, 120));
    EXPECT_EQ (item ("dly_time").bounds, juce::Rectangle<float> (442 + 12 + 66 + 8, 528, 100, 70));
    EXPECT_EQ (item ("rev_on").bounds, juce::Rectangle<float> (864 + 12 + 7, 526, 52, 40));
}

TEST_F (SettingsPageTest, FaderDragsBySpacingAndShiftFinesIt)
{
    struct Case
    {
        const char* id;
        float start;
        float pixelsUp;
        bool shift;
        float expected;
    };
    const Case cases[] = {
        { "detune", 0.0f, 200.0f, false, 50.0f },  // the travel is 200 px
        { "detune", 0.0f, 200.0f, true, 7.5f },    // shift: 0.15 of the range
        { "detune", 0.0f, 100.0f, false, 25.0f },  // half the travel, half the range
        { "detune", 50.0f, -400.0f, false, 0.0f }, // stops at the bottom
        { "detune", 40.0f, 400.0f, false, 50.0f }, // and at the top
        { "output", -24.0f, 100.0f, false, -9.0f }, { "slide_time", 0.3f, -100.0f, true, 0.3f - 0.28f * 0.075f },
    };
    for (const auto& c : cases)
    {
        set (c.id, c.start);
        const auto& fader = item (c.id);
        const juce::Point<float> from { fader.bounds.getCentreX(), fader.bounds.getBottom() - 10.0f };
        mouse.down (from, juce::ModifierKeys::leftButtonModifier);
        EXPECT_FLOAT_EQ (value (c.id), c.start) << "a press alone moves nothing";
        if (c.shift)
            mouse.mods = mouse.mods.withFlags (juce::ModifierKeys::shiftModifier);
        mouse.drag (from.translated (0.0f, -c.pixelsUp * 0.5f));
        mouse.drag (from.translated (0.0f, -c.pixelsUp));
        mouse.up (from.translated (0.0f, -c.pixelsUp));
        EXPECT_NEAR (value (c.id), c.expected, 1e-3f) << c.id << " from " << c.start << " dragged " << c.pixelsUp;
    }
}

TEST_F (SettingsPageTest, ShiftAppliesToTheWholeDistanceOfTheDrag)
{
    set ("swing", 0.0f);
    const auto& fader = item ("swing");
    const juce::Point<float> from { fader.bounds.getCentreX(), fader.bounds.getBottom() - 10.0f };
    mouse.down (from);
    mouse.drag (from.translated (0.0f, -100.0f));
    EXPECT_NEAR (value ("swing"), 0.375f, 1e-4f);
    mouse.mods = mouse.mods.withFlags (juce::ModifierKeys::shiftModifier);
    mouse.drag (from.translated (0.0f, -100.0f));
    EXPECT_NEAR (value ("swing"), 0.375f * 0.15f, 1e-4f) << "pressing shift mid-drag refines from the press";
    mouse.up (from);
}

TEST_F (SettingsPageTest, DoubleClickResetsAFaderOnly)
{
    struct Case
    {
        const char* id;
        float moved;
        float expected;
    };
    const Case cases[] = {
        { "detune", 40.0f, 14.0f },   // the default
        { "output", -12.0f, 0.0f },   // a global setting too
        { "clock_div", 5.0f, 5.0f },  // a list keeps its choice
        { "dly_time", 11.0f, 11.0f }, // so does the stepper
    };
    for (const auto& c : cases)
    {
        set (c.id, c.moved);
        const auto& i = item (c.id);
        const juce::Point<float> at { i.bounds.getCentreX(), i.bounds.getBottom() + 3.0f };
        mouse.doubleClick (at);
        EXPECT_NEAR (value (c.id), c.expected, 1e-4f) << c.id;
    }
}

TEST_F (SettingsPageTest, ListClickSelectsTheRowUnderThePointer)
{
    struct Case
    {
        const char* id;
        float y; // relative to the list's top
        float expected;
    };
    const auto division = item ("clock_div").bounds.getHeight(); // six rows of 30
    const Case cases[] = {
        { "clock_div", 75.0f, 2.0f },           // third row: 1/8 T
        { "clock_div", -6.0f, 0.0f },           // just above the list: the first choice
        { "clock_div", 0.0f, 0.0f },            //
        { "clock_div", division - 1.0f, 5.0f }, // the last row
        { "clock_div", division + 5.0f, 5.0f }, // below it, still within reach
        { "voices", 4 * 30.0f + 2.0f, 4.0f },   // 8 voices
        { "body", 45.0f, 1.0f },                // Blue
    };
    for (const auto& c : cases)
    {
        set (c.id, c.expected == 0.0f ? 1.0f : 0.0f);
        const auto& list = item (c.id);
        mouse.click ({ list.bounds.getX() + 30.0f, list.bounds.getY() + c.y });
        EXPECT_EQ (value (c.id), c.expected) << c.id << " at " << c.y;
    }
    EXPECT_EQ (settingValueToText (settingIndex ("clock_div"), value ("clock_div")), "1/32");
}

TEST_F (SettingsPageTest, SwitchClickToggles)
{
    for (const char* id : { "dly_on", "rev_on", "seq_keytr" })
    {
        const auto& sw = item (id);
        const auto before = value (id);
        mouse.click (sw.bounds.getCentre());
        EXPECT_EQ (value (id), before > 0.5f ? 0.0f : 1.0f) << id;
        mouse.click (sw.bounds.getCentre());
        EXPECT_EQ (value (id), before) << id;
    }
}

TEST_F (SettingsPageTest, StepperStepsByHalvesAndStopsAtTheEnds)
{
    struct Case
    {
        float start;
        bool right;
        float expected;
        const char* text;
    };
    const Case cases[] = {
        { 0.0f, false, 0.0f, "1/32" },   // the first choice stays
        { 11.0f, true, 11.0f, "1 bar" }, // the last choice stays
        { 6.0f, false, 5.0f, "1/8" },    //
        { 6.0f, true, 7.0f, "1/4 T" },   //
        { 0.0f, true, 1.0f, "1/16 T" },  //
    };
    const auto& stepper = item ("dly_time");
    const auto row = settingIndex ("dly_time");
    for (const auto& c : cases)
    {
        set ("dly_time", c.start);
        // the value box counts too: its halves step like the buttons below it
        for (const auto y : { stepper.bounds.getY() + 15.0f, stepper.bounds.getY() + 49.0f })
        {
            set ("dly_time", c.start);
            const auto x = c.right ? stepper.bounds.getRight() - 10.0f : stepper.bounds.getX() + 10.0f;
            mouse.click ({ x, y });
            EXPECT_EQ (value ("dly_time"), c.expected) << c.start << (c.right ? " right" : " left");
            EXPECT_EQ (settingValueToText (row, value ("dly_time")), c.text);
        }
    }
}

TEST_F (SettingsPageTest, RightClickOpensTheMenuOfTheControlOnlyAndChangesNothing)
{
    mouse.click ({ 20.0f, 20.0f }, juce::ModifierKeys::rightButtonModifier);
    mouse.click ({ 1520.0f, 420.0f }, juce::ModifierKeys::rightButtonModifier);
    EXPECT_TRUE (menus.empty()) << "no item under the pointer, no menu";

    set ("clock_div", 3.0f);
    const auto& list = item ("clock_div");
    mouse.click (rowCentre (list, 0, 6), juce::ModifierKeys::rightButtonModifier);
    ASSERT_EQ (menus.size(), 1u);
    EXPECT_EQ (texts (menus[0].first)[0].first, "Clock Division");
    EXPECT_EQ (value ("clock_div"), 3.0f) << "a right click does not select";
}

TEST_F (SettingsPageTest, LearnMenuArmsLearningAndTheBadgeFollowsTheController)
{
    const auto& mix = item ("dly_mix");
    const juce::Rectangle<float> badge (mix.bounds.getX() - 16.0f, mix.bounds.getBottom() + 32.0f,
                                        mix.bounds.getWidth() + 32.0f, 14.0f);
    page.refresh();
    const auto before = render().getClippedImage (badge.toNearestInt()).createCopy();

    mouse.click (mix.bounds.getCentre(), juce::ModifierKeys::rightButtonModifier);
    ASSERT_EQ (menus.size(), 1u);
    using Entry = std::pair<juce::String, bool>;
    const std::vector<Entry> fresh {
        { "Delay Mix", true },        { "MIDI Learn", true },      { "No MIDI CC assigned", false },
        { "Reset to default", true }, { "Type a value...", true },
    };
    auto shown = texts (menus[0].first);
    ASSERT_EQ (shown.size(), fresh.size());
    for (size_t i = 1; i < fresh.size(); ++i)
        EXPECT_EQ (shown[i], fresh[i]);
    EXPECT_EQ (shown[0].first, fresh[0].first);

    menus[0].second (1);
    EXPECT_TRUE (synth.learnArmed.load());
    const auto waiting = "Waiting for a MIDI CC for " + synth.parameters.getParameter (mix.id)->getName (64) + "...";
    EXPECT_EQ (texts (page.makeContextMenu (mix))[1], Entry (waiting, false));

    const auto repaints = page.getRepaintCount();
    const auto hash = page.computeDisplayHash();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 21, 100), 0);
    synth.block (midi);
    synth.block(); // the learn completes at the start of the next block
    EXPECT_EQ (page.controllerFor (mix), 21);
    EXPECT_NE (page.computeDisplayHash(), hash);
    page.refresh(); // one timer tick
    EXPECT_EQ (page.getRepaintCount(), repaints + 1) << "the badge appears within one tick";
    page.refresh();
    EXPECT_EQ (page.getRepaintCount(), repaints + 1) << "and the next tick has nothing new to show";

    const auto after = render().getClippedImage (badge.toNearestInt()).createCopy();
    int changed = 0;
    for (int y = 0; y < after.getHeight(); ++y)
        for (int x = 0; x < after.getWidth(); ++x)
            changed += after.getPixelAt (x, y) != before.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (changed, 20) << "\"CC21\" is drawn under the fader";

    mouse.click (mix.bounds.getCentre(), juce::ModifierKeys::rightButtonModifier);
    ASSERT_EQ (menus.size(), 2u);
    EXPECT_EQ (texts (menus[1].first)[2], Entry ("Clear MIDI CC 21", true));

    // the controller now moves the setting
    midi.clear();
    midi.addEvent (juce::MidiMessage::controllerEvent (3, 21, 127), 0);
    synth.block (midi);
    EXPECT_FLOAT_EQ (value ("dly_mix"), 1.0f);

    menus[1].second (3);
    EXPECT_NEAR (value ("dly_mix"), 0.25f, 1e-5f) << "reset to default";
    menus[1].second (2);
    EXPECT_EQ (synth.midiLearnMap[21].load(), -1);
    EXPECT_EQ (page.controllerFor (mix), -1);
    menus[1].second (0); // dismissed
    EXPECT_NEAR (value ("dly_mix"), 0.25f, 1e-5f);
}

TEST_F (SettingsPageTest, ArmedLearnIsDrawnMarkedAndItsMenuCancelsIt)
{
    const auto& mix = item ("dly_mix");
    const auto& rev = item ("rev_mix");
    page.refresh();
    page.takeRepaintedArea();
    const auto ring = mix.bounds.expanded (7.0f).toNearestInt();
    const auto before = render().getClippedImage (ring).createCopy();
    const auto changedPixels = [&] {
        const auto now = render().getClippedImage (ring).createCopy();
        int changed = 0;
        for (int y = 0; y < now.getHeight(); ++y)
            for (int x = 0; x < now.getWidth(); ++x)
                changed += distance (now.getPixelAt (x, y), before.getPixelAt (x, y)) > 40 ? 1 : 0;
        return changed;
    };

    mouse.click (mix.bounds.getCentre(), juce::ModifierKeys::rightButtonModifier);
    ASSERT_EQ (menus.size(), 1u);
    menus[0].second (1);
    EXPECT_TRUE (page.isLearnMarked (mix));
    EXPECT_FALSE (page.isLearnMarked (rev));
    EXPECT_TRUE (page.takeRepaintedArea().containsRectangle (ring)) << "the mark shows at once";
    EXPECT_GT (changedPixels(), 2 * (ring.getWidth() + ring.getHeight())) << "a ring around the fader";

    // any control's menu cancels, and a controller moved afterwards is not learned
    mouse.click (rev.bounds.getCentre(), juce::ModifierKeys::rightButtonModifier);
    ASSERT_EQ (menus.size(), 2u);
    using Entry = std::pair<juce::String, bool>;
    const auto items = texts (menus[1].first);
    const auto waiting = "Waiting for a MIDI CC for " + synth.parameters.getParameter (mix.id)->getName (64) + "...";
    EXPECT_EQ (items[1], Entry (waiting, false)) << "another control's menu names the one that waits";
    EXPECT_NE (std::find (items.begin(), items.end(), Entry ("Cancel MIDI Learn", true)), items.end());
    menus[1].second (4);
    EXPECT_FALSE (synth.learnArmed.load());
    EXPECT_FALSE (page.isLearnMarked (mix));
    EXPECT_TRUE (page.takeRepaintedArea().containsRectangle (ring)) << "the mark goes at once";
    EXPECT_EQ (changedPixels(), 0);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 21, 100), 0);
    synth.block (midi);
    synth.block();
    EXPECT_EQ (page.controllerFor (mix), -1);
    EXPECT_EQ (texts (page.makeContextMenu (mix))[1], Entry ("MIDI Learn", true));

    // a learn armed on the panel marks nothing here
    synth.startMidiLearn ("vcf_freq");
    for (const auto& i : page.getItems())
        EXPECT_FALSE (page.isLearnMarked (i)) << i.id;
}

TEST_F (SettingsPageTest, AMenuOutlivingThePageDoesNothing)
{
    std::function<void (int)> late;
    {
        kv::ExtView58 other (synth);
        other.presentMenu = [&] (juce::PopupMenu, std::function<void (int)> done) { late = std::move (done); };
        Mouse m (other);
        set ("rev_mix", 0.9f);
        m.click (other.findItem ("rev_mix")->bounds.getCentre(), juce::ModifierKeys::rightButtonModifier);
    }
    ASSERT_TRUE (late);
    late (3);
    EXPECT_NEAR (value ("rev_mix"), 0.9f, 1e-5f);
}

TEST_F (SettingsPageTest, EveryShownValueAndAssignmentChangesTheHash)
{
    for (const auto& i : page.getItems())
    {
        const auto row = settingIndex (i.id);
        const auto& setting = settingsParams()[(size_t) row];
        synth.setSettingValue (row, setting.minValue);
        const auto atMin = page.computeDisplayHash();
        synth.setSettingValue (row, setting.maxValue);
        EXPECT_NE (page.computeDisplayHash(), atMin) << i.id;

        const auto unassigned = page.computeDisplayHash();
        page.contextMenuChosen (i.id, 1);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 90, 127), 0);
        synth.block (midi);
        synth.block();
        ASSERT_EQ (page.controllerFor (i), 90) << i.id;
        EXPECT_NE (page.computeDisplayHash(), unassigned) << i.id;
        page.contextMenuChosen (i.id, 2);
        EXPECT_EQ (page.computeDisplayHash(), unassigned) << i.id;
    }

    // negative levels in dB hash apart too
    synth.set ("output", -24.0f);
    const auto low = page.computeDisplayHash();
    synth.set ("output", -20.0f);
    EXPECT_NE (page.computeDisplayHash(), low);
}

TEST_F (SettingsPageTest, AChangeRepaintsItsControlOnlyAndThatAreaHoldsAllOfIt)
{
    const auto learn = [this] (const char* id, int cc) {
        page.contextMenuChosen (id, 1);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, cc, 0), 0);
        synth.block (midi);
        synth.block();
    };
    struct Case
    {
        const char* id;
        std::function<void()> before, after;
    };
    const Case cases[] = {
        { "detune", [&] { set ("detune", 0.0f); }, [&] { set ("detune", 50.0f); } }, // the cap's whole travel
        { "output", [&] { set ("output", 6.0f); }, [&] { set ("output", -24.0f); } },
        { "voices", [&] { set ("voices", 0.0f); }, [&] { set ("voices", 4.0f); } },
        { "dly_on", [&] { set ("dly_on", 0.0f); }, [&] { set ("dly_on", 1.0f); } },
        { "dly_time", [&] { set ("dly_time", 0.0f); }, [&] { set ("dly_time", 11.0f); } },
        { "rev_mix", [&] { set ("rev_mix", 0.0f); }, [&] { learn ("rev_mix", 7); } }, // the badge
        { "dly_time", [] {}, [&] { learn ("dly_time", 8); } },
        { "seq_keytr", [] {}, [&] { learn ("seq_keytr", 9); } },
        { "quality", [] {}, [&] { learn ("quality", 10); } },
    };
    for (const auto& c : cases)
    {
        c.before();
        page.refresh();
        page.takeRepaintedArea();
        const auto shownBefore = render();

        c.after();
        page.refresh();
        const auto area = page.takeRepaintedArea();
        ASSERT_FALSE (area.isEmpty()) << c.id;
        EXPECT_TRUE (kv::ExtView58::paintArea (item (c.id)).getSmallestIntegerContainer().contains (area.getBounds()))
            << c.id << ": only the changed control";

        // painting just that area over the old picture gives the whole new picture
        auto patched = shownBefore.createCopy();
        {
            juce::Graphics g (patched);
            g.reduceClipRegion (area);
            page.paintEntireComponent (g, true);
        }
        const auto whole = render();
        int differing = 0; // the renderer may round a channel differently under a clip
        for (int y = 0; y < whole.getHeight(); ++y)
            for (int x = 0; x < whole.getWidth(); ++x)
                differing += distance (whole.getPixelAt (x, y), patched.getPixelAt (x, y)) > 3 ? 1 : 0;
        EXPECT_EQ (differing, 0) << c.id;
    }

    set ("body", 2.0f);
    page.refresh();
    EXPECT_EQ (page.takeRepaintedArea().getBounds(), page.getLocalBounds()) << "a new body colour repaints all";
}

TEST_F (SettingsPageTest, MouseRepaintsThePressedControl)
{
    page.refresh();
    page.takeRepaintedArea();
    const auto& fader = item ("chorus_mix");
    const auto area = kv::ExtView58::paintArea (fader).getSmallestIntegerContainer();
    const auto at = fader.bounds.getCentre();
    mouse.down (at);
    EXPECT_EQ (page.takeRepaintedArea().getBounds(), area);
    mouse.drag (at.translated (0.0f, -30.0f));
    EXPECT_EQ (page.takeRepaintedArea().getBounds(), area);
    mouse.up (at);
    EXPECT_EQ (page.takeRepaintedArea().getBounds(), area) << "the released cap is drawn up again";
    mouse.click ({ 20.0f, 20.0f });
    EXPECT_TRUE (page.takeRepaintedArea().isEmpty()) << "a click on nothing draws nothing";
}

TEST_F (SettingsPageTest, EveryMouseChangeIsOneHostGesture)
{
    GestureCounter host;
    synth.addListener (&host);

    const auto& fader = item ("detune");
    const auto at = fader.bounds.getCentre();
    mouse.down (at);
    for (int i = 1; i <= 5; ++i)
        mouse.drag (at.translated (0.0f, -4.0f * static_cast<float> (i)));
    EXPECT_EQ (host.begins, 1);
    EXPECT_EQ (host.ends, 0) << "the gesture lasts while the fader is held";
    mouse.up (at);
    EXPECT_EQ (host.ends, 1);
    EXPECT_GE (host.changes, 5);

    mouse.click (rowCentre (item ("clock_div"), 2, 6));
    mouse.click (item ("dly_on").bounds.getCentre());
    mouse.click (item ("dly_time").bounds.getCentre().translated (30.0f, 0.0f));
    mouse.doubleClick (at);
    EXPECT_EQ (host.begins, 5);
    EXPECT_EQ (host.ends, 5);

    page.contextMenuChosen ("detune", 3);
    EXPECT_EQ (host.begins, 6) << "a reset from the menu is a gesture too";
    EXPECT_EQ (host.ends, 6);
    synth.removeListener (&host);
}

TEST_F (SettingsPageTest, LoadingAPresetLightsTheNewChorusLedOnTheNextTick)
{
    synth.loadPreset (presetIndex ("Init"));
    ASSERT_EQ (value ("chorus"), 0.0f);
    pumpMessages (150); // the timer settles on what the page shows
    const auto repaints = page.getRepaintCount();

    int withChorus = -1;
    for (size_t i = 0; i < synth.presets.size() && withChorus < 0; ++i)
        if (static_cast<int> (synth.presets[i].data["settings"]["chorus"]) == 2)
            withChorus = static_cast<int> (i);
    ASSERT_GE (withChorus, 0);
    synth.loadPreset (withChorus);
    ASSERT_EQ (value ("chorus"), 2.0f);
    pumpMessages (150); // a few timer ticks
    EXPECT_EQ (page.getRepaintCount(), repaints + 1) << "one repaint for the new preset";

    const auto image = render();
    const auto& mode = item ("chorus");
    const auto ledRed = [&] (int row) {
        return image.getPixelAt ((int) (mode.bounds.getX() + 8.0f), (int) rowCentre (mode, row, 4).y).getRed();
    };
    EXPECT_GT (ledRed (2), 200) << "II is lit";
    EXPECT_LT (ledRed (0), 100) << "Off is dark";
}

TEST_F (SettingsPageTest, AnIdlePageDoesNotRepaintWhileASequencePlays)
{
    synth.loadPreset (presetIndex ("Acid Line"));
    synth.set ("clock_src", 0.0f); // the modulator clocks the steps: no host here
    synth.set ("lfo_rate", 0.8f);  // about ten steps a second
    ASSERT_GT (value ("seq_play"), 0.5f);
    pumpMessages (150);
    const auto repaints = page.getRepaintCount();

    // two seconds of audio, delivered in step with the message loop
    std::set<int> steps;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    int blocks = 0;
    while (juce::Time::getMillisecondCounterHiRes() - start < 2000.0)
    {
        for (int i = 0; i < 2; ++i, ++blocks)
            synth.block();
        steps.insert (synth.sequencerStep.load());
        pumpMessages (10);
    }
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    const auto idle = page.getRepaintCount() - repaints;
    std::cout << "[ settings page ] " << idle << " repaints in " << seconds << " s while " << steps.size()
              << " steps played: " << idle / seconds << " repaints per second\n";
    EXPECT_GT (steps.size(), 4u) << "the sequence was playing";
    EXPECT_EQ (idle, 0);

    // a change made elsewhere shows on the next ticks, once
    synth.set ("dly_fb", 0.9f);
    pumpMessages (150);
    EXPECT_EQ (page.getRepaintCount(), repaints + 1);
}

} // namespace
