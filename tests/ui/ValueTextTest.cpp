// Typed values read in each control's own units: one table per kind of row,
// each case checked against the read-out the control would then show.

#include "catalogue/ParameterCatalogue.h"
#include "ui/ValueText58.h"

#include <gtest/gtest.h>

namespace {

struct Case
{
    const char* id;
    const char* typed;
    float raw;         // the raw value expected, when accepted
    const char* shown; // the read-out of that value; nullptr: refused
};

void checkPanel (const std::vector<Case>& cases, float tolerance = 1.0e-4f)
{
    for (const auto& c : cases)
    {
        const auto index = panelIndex (c.id);
        ASSERT_GE (index, 0) << c.id;
        const auto typed = kv::parsePanelText (index, c.typed);
        if (c.shown == nullptr)
        {
            EXPECT_FALSE (typed.ok) << c.id << " \"" << c.typed << "\" gave " << typed.value;
            EXPECT_TRUE (typed.reason.isNotEmpty()) << c.id << " \"" << c.typed << "\" refused without a reason";
            continue;
        }
        ASSERT_TRUE (typed.ok) << c.id << " \"" << c.typed << "\": " << typed.reason;
        EXPECT_NEAR (typed.value, c.raw, tolerance) << c.id << " \"" << c.typed << "\"";
        EXPECT_EQ (panelValueToText (index, typed.value), c.shown) << c.id << " \"" << c.typed << "\"";
    }
}

void checkSetting (const std::vector<Case>& cases)
{
    for (const auto& c : cases)
    {
        const auto row = settingIndex (c.id);
        ASSERT_GE (row, 0) << c.id;
        const auto typed = kv::parseSettingText (row, c.typed);
        if (c.shown == nullptr)
        {
            EXPECT_FALSE (typed.ok) << c.id << " \"" << c.typed << "\" gave " << typed.value;
            EXPECT_TRUE (typed.reason.isNotEmpty()) << c.id << " \"" << c.typed << "\" refused without a reason";
            continue;
        }
        ASSERT_TRUE (typed.ok) << c.id << " \"" << c.typed << "\": " << typed.reason;
        EXPECT_NEAR (typed.value, c.raw, 1.0e-4f) << c.id << " \"" << c.typed << "\"";
        EXPECT_EQ (settingValueToText (row, typed.value), c.shown) << c.id << " \"" << c.typed << "\"";
    }
}

TEST (ValueText, PanelChoicesByName)
{
    checkPanel ({
        { "vco_range", "4'", 2.0f, "4'" },
        { "vco_range", " 16' ", 0.0f, "16'" },
        { "sub_wave", "2 oct pulse", 2.0f, "2 Oct Pulse" },
        { "sub_wave", "2OctDown", 1.0f, "2 Oct Down" },
        { "arp_mode", "u&d", 2.0f, "U&D" },
        { "vca_mode", "gate", 1.0f, "Gate" },
        { "vco_range", "32'", 0, nullptr },
        { "vco_range", "2", 0, nullptr }, // an index is not a name
        { "hold", "", 0, nullptr },
    });
}

TEST (ValueText, PanelScaleOfZeroToTen)
{
    checkPanel ({
        { "vcf_res", "7.5", 0.75f, "7.5" },
        { "vcf_res", "0", 0.0f, "0.0" },
        { "vcf_res", "10", 1.0f, "10.0" },
        { "vcf_res", "10.01", 1.0f, "10.0" }, // within the read-out's rounding
        { "vcf_res", "75 %", 0.75f, "7.5" },
        { "volume", "+3", 0.3f, "3.0" },
        { "volume", "4,5", 0.45f, "4.5" },
        { "vcf_res", "11", 0, nullptr },
        { "vcf_res", "-1", 0, nullptr },
        { "vcf_res", "150 %", 0, nullptr },
        { "vcf_res", "5 Hz", 0, nullptr },
        { "vcf_res", "loud", 0, nullptr },
    });
}

TEST (ValueText, PanelFrequencies)
{
    // the filter runs 10 Hz .. 20 kHz over the travel, the modulator 0.1 .. 30 Hz
    checkPanel ({
        { "vcf_freq", "440", 0.49786f, "5.0  (440 Hz)" },
        { "vcf_freq", "440 Hz", 0.49786f, "5.0  (440 Hz)" },
        { "vcf_freq", "1.25kHz", 0.63523f, "6.4  (1.25 kHz)" },
        { "vcf_freq", "5", 0.5f, "5.0  (447 Hz)" }, // up to 10, the panel's scale
        { "vcf_freq", "20 kHz", 1.0f, "10.0  (20.00 kHz)" },
        { "vcf_freq", "25 kHz", 0, nullptr },
        { "vcf_freq", "9 Hz", 0, nullptr },
        { "vcf_freq", "440 ms", 0, nullptr },
        { "lfo_rate", "2.3 Hz", 0.54972f, "5.5  (2.30 Hz)" },
        { "lfo_rate", "30 Hz", 1.0f, "10.0  (30.0 Hz)" },
        { "lfo_rate", "0 Hz", 0, nullptr },
    });
}

TEST (ValueText, PanelTimes)
{
    checkPanel ({
        { "env_a", "250 ms", 0.41685f, "4.2  (250 ms)" },
        { "env_a", "0.25 s", 0.41685f, "4.2  (250 ms)" },
        { "env_a", "250", 0.41685f, "4.2  (250 ms)" }, // above 10: milliseconds
        { "env_a", "0 ms", 0.0f, "0.0  (1.1 ms)" },    // the shortest it makes
        { "env_r", "1 s", 0.51182f, "5.1  (1.00 s)" },
        { "portamento", "0", 0.0f, "0.0  (0 ms)" },
        { "env_d", "20 s", 0, nullptr },
        { "env_d", "-5 ms", 0, nullptr },
        { "env_d", "3 Hz", 0, nullptr },
    });
}

TEST (ValueText, PanelPulseWidthSemitonesAndCents)
{
    checkPanel ({
        { "pw", "25 %", 25.0f / 47.0f, "5.3  (25 %)" },
        { "pw", "50", 0.0f, "0.0  (50 %)" },
        { "pw", "3 %", 1.0f, "10.0  (3 %)" },
        { "pw", "5", 0.5f, "5.0  (27 %)" },
        { "pw", "2 %", 0, nullptr },
        { "vco_mod", "7 st", 0.86850f, "8.7  (7.0 st)" },
        { "vco_mod", "13 st", 0, nullptr },
        { "tune", "-12", 0.38f, "-12 ct" },
        { "tune", "+50 ct", 1.0f, "+50 ct" },
        { "tune", "51", 0, nullptr },
        { "tune", "3 st", 0, nullptr },
    });
}

TEST (ValueText, SettingChoicesByName)
{
    checkSetting ({
        { "dly_time", "1/8 D", 6.0f, "1/8 D" },
        { "dly_time", "1/8d", 6.0f, "1/8 D" },
        { "dly_time", "1 BAR", 11.0f, "1 bar" },
        { "voices", "mono", 0.0f, "Mono" },
        { "voices", "6", 3.0f, "6" },
        { "chorus", "I+II", 3.0f, "I+II" },
        { "voices", "5", 0, nullptr },
        { "dly_time", "1/64", 0, nullptr },
    });
}

TEST (ValueText, SettingUnits)
{
    checkSetting ({
        { "output", "-3 dB", -3.0f, "-3.0 dB" },
        { "output", "-3", -3.0f, "-3.0 dB" },
        { "output", "+6dB", 6.0f, "+6.0 dB" },
        { "output", "-30 dB", 0, nullptr },
        { "output", "-3 ct", 0, nullptr },
        { "detune", "12 ct", 12.0f, "12.0 ct" },
        { "detune", "60", 0, nullptr },
        { "slide_time", "30 ms", 0.03f, "30 ms" },
        { "slide_time", "0.1 s", 0.1f, "100 ms" },
        { "slide_time", "5 ms", 0, nullptr },
        { "swing", "75 %", 0.75f, "75 %" },
        { "gate_len", "50", 0.5f, "50 %" },
        { "swing", "80 %", 0, nullptr },
        { "dly_mix", "7.5", 0.75f, "7.5" },
        { "dly_mix", "75 %", 0.75f, "7.5" },
        { "dly_fb", "9.5", 0.95f, "9.5" },
        { "dly_fb", "10", 0, nullptr }, // feedback stops short of 10
        { "dly_mix", "7 dB", 0, nullptr },
        { "dly_mix", "much", 0, nullptr },
    });
}

TEST (ValueText, ReasonsSayWhatWouldBeTaken)
{
    const auto reason = [] (const char* id, const char* typed) {
        return kv::parseSettingText (settingIndex (id), typed).reason;
    };
    EXPECT_EQ (reason ("output", "-30 dB"), "Between -24 dB and +6 dB");
    EXPECT_EQ (reason ("output", "2 Hz"), "Use dB");
    EXPECT_EQ (reason ("output", "loud"), "Not a number");
    EXPECT_EQ (reason ("output", "  "), "Type a value");
    EXPECT_TRUE (reason ("chorus", "III").startsWith ("One of Off, I, II, I+II"));
    EXPECT_EQ (kv::parsePanelText (panelIndex ("vcf_freq"), "30 kHz").reason, "Between 10.0 Hz and 20.00 kHz");
}

} // namespace
