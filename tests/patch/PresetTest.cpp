#include "patch/Preset.h"
#include "catalogue/ParameterCatalogue.h"

#include <gtest/gtest.h>

using kv::Preset;

namespace {
juce::var parse (const char* json) { return juce::JSON::parse (juce::String (json)); }
float panelValue (const Preset& p, const char* id) { return p.panel[(size_t) panelIndex (id)]; }
} // namespace

TEST (PresetJson, ReadsLenientlyFromAnyObject)
{
    const auto preset = Preset::fromVar (parse (R"({
        "name": "Deep", "category": "Bass", "colour": "red",
        "panel": { "vcf_freq": 0.25, "no_such_knob": 7, "vco_range": 2 },
        "settings": { "drive": 0.4, "quality": 2, "whatever": "x" },
        "sequence": ["C2 acc", "-", "G2 slide"] })"));

    EXPECT_EQ (preset.name, "Deep");
    EXPECT_EQ (preset.category, "Bass");
    EXPECT_FLOAT_EQ (panelValue (preset, "vcf_freq"), 0.25f);
    EXPECT_FLOAT_EQ (panelValue (preset, "vco_range"), 2.0f);
    EXPECT_FLOAT_EQ (panelValue (preset, "volume"), 0.75f) << "a missing id keeps its default";
    EXPECT_EQ (preset.settings.size(), 3) << "settings are kept as read; the processor picks its own";
    ASSERT_TRUE (preset.hasSequence);
    EXPECT_EQ (preset.sequence.length, 3);
    EXPECT_TRUE (preset.sequence.steps[0].accent);
    EXPECT_TRUE (preset.sequence.steps[1].rest);
}

TEST (PresetJson, MissingAndOddValues)
{
    const struct
    {
        const char* json;
        const char* name;
        bool hasSequence;
        int length;
    } cases[] = {
        { "{}", "Init", false, 0 },
        { R"({"name": "A", "sequence": null})", "A", false, 0 },
        { R"({"name": "B", "sequence": []})", "B", true, 0 }, // carries an empty sequence
        { R"({"name": 12, "panel": [1, 2], "settings": 3})", "12", false, 0 },
        { "[1, 2, 3]", "Init", false, 0 }, // not an object: the Init patch
        { "\"text\"", "Init", false, 0 },
    };

    for (const auto& c : cases)
    {
        const auto preset = Preset::fromVar (parse (c.json));
        EXPECT_EQ (preset.name, c.name) << c.json;
        EXPECT_EQ (preset.hasSequence, c.hasSequence) << c.json;
        EXPECT_EQ (preset.sequence.length, c.length) << c.json;
        EXPECT_FLOAT_EQ (panelValue (preset, "volume"), 0.75f) << c.json;
        EXPECT_TRUE (preset.category.isEmpty()) << c.json;
    }
}

TEST (PresetJson, WritesEveryPanelIdInOrderAndTheSequenceOnlyWhenCarried)
{
    Preset preset;
    preset.name = "Round";
    preset.category = "Lead";
    preset.panel[(size_t) panelIndex ("vcf_res")] = 0.7f;
    preset.settings.set ("detune", 22.5);

    auto text = juce::JSON::toString (preset.toVar());
    EXPECT_FALSE (text.contains ("\"sequence\"")) << "no sequence key without a sequence";

    const auto keys = preset.toVar().getDynamicObject()->getProperties();
    ASSERT_EQ (keys.size(), 4);
    EXPECT_EQ (keys.getName (0).toString(), "name");
    EXPECT_EQ (keys.getName (3).toString(), "settings");

    const auto panel = preset.toVar()["panel"].getDynamicObject()->getProperties();
    ASSERT_EQ (panel.size(), numPanelParams);
    for (int i = 0; i < numPanelParams; ++i)
        EXPECT_EQ (panel.getName (i).toString(), panelParams[i].id);

    preset.sequence.setLength (2);
    preset.hasSequence = true;
    const auto back = Preset::fromVar (juce::JSON::parse (juce::JSON::toString (preset.toVar())));
    EXPECT_EQ (back.name, "Round");
    EXPECT_EQ (back.category, "Lead");
    EXPECT_EQ (back.panel, preset.panel);
    EXPECT_DOUBLE_EQ ((double) back.settings["detune"], 22.5);
    EXPECT_TRUE (back.hasSequence);
    EXPECT_EQ (back.sequence.length, 2);
}
