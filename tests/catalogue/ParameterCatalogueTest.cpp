#include "catalogue/ParameterCatalogue.h"
#include "processor/RQ58Processor.h"

#include <gtest/gtest.h>

TEST (ParameterCatalogue, PanelReadOuts)
{
    const struct
    {
        int index;
        float value;
        const char* text;
    } cases[] = {
        { 0, 0.55f, "5.5  (2.30 Hz)" },
        { 0, 0.0f, "0.0  (0.10 Hz)" },
        { 0, 1.0f, "10.0  (30.0 Hz)" },
        { 1, 7.4f, "Noise" },
        { 1, 1.5f, "Random" },
        { 1, -3.0f, "Triangle" },
        { 2, 1.0f, "10.0  (12.0 st)" },
        { 2, 0.0f, "0.0  (0.0 st)" },
        { 4, 0.5f, "5.0  (27 %)" },  // 26.5, rounded
        { 4, 0.01f, "0.1  (50 %)" }, // 49.53
        { 4, 0.0f, "0.0  (50 %)" },
        { 11, 0.0f, "0.0  (10.0 Hz)" },
        { 11, 1.0f, "10.0  (20.00 kHz)" },
        { 18, 0.0f, "0.0  (1.1 ms)" },
        { 19, 1.0f, "10.0  (10.34 s)" },
        { 21, 0.5f, "5.0  (942 ms)" },  // 941.551
        { 19, 0.2f, "2.0  (160 ms)" },  // 160.18
        { 18, 0.3f, "3.0  (129 ms)" },  // 128.64
        { 11, 0.5f, "5.0  (447 Hz)" },  // 447.21
        { 11, 0.35f, "3.5  (143 Hz)" }, // 143.01
        { 22, 0.5f, "+0 ct" },
        { 22, 0.25f, "-25 ct" },
        { 22, 1.0f, "+50 ct" },
        { 22, 0.666721f, "+17 ct" }, // 16.6721
        { 22, 0.3333f, "-17 ct" },
        { 22, 0.4999f, "+0 ct" }, // reads as the centre, never "-0"
        { 22, 0.494f, "-1 ct" },
        { 24, 0.0f, "0.0  (0 ms)" },
        { 24, 1.0f, "10.0  (5.10 s)" },
        { 7, 1.0f, "10.0" },
        { 13, 0.3f, "3.0" },
        { 26, 0.0f, "L" },
        { 30, 2.0f, "U&D" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (panelValueToText (c.index, c.value), c.text) << "row " << c.index << " at " << c.value;
}

TEST (ParameterCatalogue, SettingReadOuts)
{
    const struct
    {
        int row;
        float value;
        const char* text;
    } cases[] = {
        { SettingIndex::output, -24.0f, "-24.0 dB" },
        { SettingIndex::output, 6.0f, "+6.0 dB" },
        { SettingIndex::output, 0.0f, "+0.0 dB" },
        { SettingIndex::detune, 14.0f, "14.0 ct" },
        { SettingIndex::slideTime, 0.06f, "60 ms" },
        { SettingIndex::swing, 0.75f, "75 %" },
        { SettingIndex::gateLen, 0.5f, "50 %" },
        { SettingIndex::spread, 0.6f, "6.0" },
        { SettingIndex::swing, 0.297936f, "30 %" },
        { SettingIndex::slideTime, 0.26809f, "268 ms" },
        { SettingIndex::slideTime, 0.0915104f, "92 ms" },
        { SettingIndex::gateLen, 0.125f, "13 %" },
        { SettingIndex::output, -0.04f, "+0.0 dB" },
        { SettingIndex::output, -0.06f, "-0.1 dB" },
        { SettingIndex::detune, 14.25f, "14.3 ct" },
        { SettingIndex::detune, 49.96f, "50.0 ct" },
        { SettingIndex::voices, 3.0f, "6" },
        { SettingIndex::voices, 7.4f, "8" },
        { SettingIndex::dlyTime, 11.0f, "1 bar" },
        { SettingIndex::quality, 0.0f, "2x" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (settingValueToText (c.row, c.value), c.text) << "row " << c.row << " at " << c.value;
}

TEST (ParameterCatalogue, UnitFormatters)
{
    EXPECT_EQ (formatSeconds (-1.0), "0 ms");
    EXPECT_EQ (formatSeconds (0.0042), "4.2 ms");
    EXPECT_EQ (formatSeconds (0.25), "250 ms");
    EXPECT_EQ (formatSeconds (0.26809), "268 ms");
    EXPECT_EQ (formatSeconds (0.0915104), "92 ms");
    EXPECT_EQ (formatSeconds (0.00999), "10.0 ms");
    EXPECT_EQ (formatSeconds (4.2449), "4.24 s");
    EXPECT_EQ (formatHertz (1234.5), "1.23 kHz");
    EXPECT_EQ (formatHertz (440.0), "440 Hz");
    EXPECT_EQ (formatHertz (440.7), "441 Hz");
    EXPECT_EQ (formatHertz (52.13), "52.1 Hz");
    EXPECT_EQ (formatHertz (2.3), "2.30 Hz");
}

TEST (ParameterCatalogue, NamesAndIndices)
{
    EXPECT_EQ (panelParamName (27), "Bender Bender VCO");
    EXPECT_EQ (panelParamName (29), "Bender LFO Mod");
    EXPECT_EQ (panelParamName (30), "Arpeggio");
    EXPECT_EQ (panelParamName (22), "Tune");
    EXPECT_EQ (panelParamName (0), "Modulator Rate");
    EXPECT_EQ (panelIndex ("seq_play"), 32);
    EXPECT_EQ (panelIndex ("lfo_rate"), 0);
    EXPECT_EQ (panelIndex ("voices"), -1);
    EXPECT_EQ (panelIndex ("nonsense"), -1);
    EXPECT_EQ (panelChoices (9), juce::StringArray ({ "1 Oct Down", "2 Oct Down", "2 Oct Pulse" }));
    EXPECT_TRUE (panelChoices (0).isEmpty());
    EXPECT_EQ (settingChoices (SettingIndex::midiOut), juce::StringArray ({ "Off", "Thru", "Synth Notes" }));
    EXPECT_EQ ((int) settingsParams().size(), numSettingParams);
}

TEST (ParameterCatalogue, InterpretationOfSettings)
{
    using namespace SettingValues;
    EXPECT_EQ (voiceCount (0.0f), 1);
    EXPECT_EQ (voiceCount (4.0f), 8);
    EXPECT_EQ (unison (3.0f), 4);
    EXPECT_DOUBLE_EQ (clockStepBeats (2.0f), 1.0 / 3.0);
    EXPECT_DOUBLE_EQ (clockStepBeats (3.0f), 0.25);
    EXPECT_DOUBLE_EQ (delayBeats (6.0f), 0.75);
    EXPECT_DOUBLE_EQ (delayBeats (11.0f), 4.0);
    EXPECT_NEAR (outputGain (-6.0f), 0.501187, 1e-5);
    EXPECT_EQ (outputGain (-100.0f), 0.0f);
    EXPECT_EQ (oversamplingFactor (1.9f), 4); // truncated, not rounded
    EXPECT_EQ (oversamplingFactor (2.9f), 8);
    EXPECT_EQ (oversamplingFactor (-1.0f), 2);
    EXPECT_EQ (midiOutMode (1.7f), 1);
    EXPECT_TRUE (isOn (0.51f));
    EXPECT_FALSE (isOn (0.5f));
}

TEST (ParameterCatalogue, LayoutHasAllParametersInTableOrder)
{
    RQ58Processor processor;
    const auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), numParams);
    const auto starting = RQ58Processor::startingPanel();

    for (int i = 0; i < numParams; ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (p, nullptr);
        const auto isPanel = i < numPanelParams;
        const juce::String id = isPanel ? panelParams[i].id : settingsParams()[(size_t) (i - numPanelParams)].id;
        // Panel parameters declare the patch a new instance starts with, so a host's reset sounds the same.
        const auto defaultValue =
            isPanel ? starting[(size_t) i] : settingsParams()[(size_t) (i - numPanelParams)].defaultValue;
        EXPECT_EQ (p->getParameterID(), id);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_NEAR (p->convertFrom0to1 (p->getDefaultValue()), defaultValue, 1e-6) << id;
    }

    auto* rate = processor.parameters.getParameter ("lfo_rate");
    EXPECT_EQ (rate->getName (100), "Modulator Rate");
    EXPECT_EQ (rate->getText (0.55f, 100), "5.5  (2.30 Hz)");
    auto* output = processor.parameters.getParameter ("output");
    EXPECT_EQ (output->getText (output->convertTo0to1 (-24.0f), 100), "-24.0 dB");
    EXPECT_EQ (processor.parameters.getParameter ("arp_mode")->getText (1.0f, 100), "Up");
}

TEST (ParameterCatalogue, HostsReadTheSameRoundedTexts)
{
    // Every number a read-out shows has at most the two decimals of the
    // widest format, and a host's text of a value is the read-out itself.
    RQ58Processor processor;
    const auto& parameters = processor.getParameters();

    for (int i = 0; i < numParams; ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (p, nullptr);

        for (int step = 0; step <= 1000; ++step)
        {
            const auto normalised = (float) step / 1000.0f;
            const auto value = p->convertFrom0to1 (normalised);
            const auto text =
                i < numPanelParams ? panelValueToText (i, value) : settingValueToText (i - numPanelParams, value);
            const auto hostText = p->getText (normalised, 100);

            ASSERT_EQ (hostText, text) << p->getParameterID() << " at " << value;

            for (auto pos = text.indexOfChar ('.'); pos >= 0; pos = text.indexOfChar (pos + 1, '.'))
            {
                const auto decimals = text.substring (pos + 1).initialSectionContainingOnly ("0123456789");
                ASSERT_LE (decimals.length(), 2) << p->getParameterID() << ": \"" << text << "\"";
            }
        }
    }
}
