// Typed values read in each control's own units: one table per kind of row,
// each case checked against the read-out the control would then show. A bare
// number means one thing per control whatever its digits, and the field's hint
// says which.

#include "UiTestSupport.h"
#include "catalogue/ParameterCatalogue.h"
#include "ui/ExtView58.h"
#include "ui/PanelView58.h"
#include "ui/ValueField58.h"
#include "ui/ValueText58.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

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
        { "vcf_freq", "440 Hz", 0.49786f, "5.0  (440 Hz)" },
        { "vcf_freq", "440HZ", 0.49786f, "5.0  (440 Hz)" },
        { "vcf_freq", "1.25kHz", 0.63523f, "6.4  (1.25 kHz)" },
        { "vcf_freq", "1,25 khz", 0.63523f, "6.4  (1.25 kHz)" },
        { "vcf_freq", "10 Hz", 0.0f, "0.0  (10.0 Hz)" },
        { "vcf_freq", "20 kHz", 1.0f, "10.0  (20.00 kHz)" },
        // a bare number is on the panel's scale, whatever its digits
        { "vcf_freq", "5", 0.5f, "5.0  (447 Hz)" },
        { "vcf_freq", "10", 1.0f, "10.0  (20.00 kHz)" },
        { "vcf_freq", "10.04", 1.0f, "10.0  (20.00 kHz)" }, // within the read-out's rounding
        { "vcf_freq", "10.5", 0, nullptr },
        { "vcf_freq", "440", 0, nullptr },
        { "vcf_freq", "20000", 0, nullptr },
        { "vcf_freq", "25 kHz", 0, nullptr },
        { "vcf_freq", "9 Hz", 0, nullptr },
        { "vcf_freq", "440 ms", 0, nullptr },
        { "lfo_rate", "2.3 Hz", 0.54972f, "5.5  (2.30 Hz)" },
        { "lfo_rate", "30 Hz", 1.0f, "10.0  (30.0 Hz)" },
        { "lfo_rate", "0 Hz", 0, nullptr },
        { "lfo_rate", "30", 0, nullptr },
    });
}

TEST (ValueText, PanelTimes)
{
    checkPanel ({
        { "env_a", "250 ms", 0.41685f, "4.2  (250 ms)" },
        { "env_a", "0.25 s", 0.41685f, "4.2  (250 ms)" },
        { "env_a", "250 MS", 0.41685f, "4.2  (250 ms)" },
        { "env_a", "4.2", 0.42f, "4.2  (254 ms)" }, // bare: the panel's scale
        { "env_a", "250", 0, nullptr },
        { "env_a", "20", 0, nullptr },
        { "env_a", "0 ms", 0.0f, "0.0  (1.1 ms)" }, // the shortest it makes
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
        { "pw", "50 %", 0.0f, "0.0  (50 %)" },
        { "pw", "50", 0, nullptr }, // bare: the scale, not the width
        { "pw", "3 %", 1.0f, "10.0  (3 %)" },
        { "pw", "5", 0.5f, "5.0  (27 %)" },
        { "pw", "2 %", 0, nullptr },
        { "vco_mod", "7 st", 0.86850f, "8.7  (7.0 st)" },
        { "vco_mod", "13 st", 0, nullptr },
        { "vco_mod", "7", 0.7f, "7.0  (3.5 st)" },
        { "vco_mod", "12", 0, nullptr },
        { "tune", "-12", 0.38f, "-12 ct" },
        { "tune", "+50 ct", 1.0f, "+50 ct" },
        { "tune", "51", 0, nullptr },
        { "tune", "3 st", 0, nullptr },
    });
}

TEST (ValueText, ABareNumberIsOnTheScaleOnEveryPanelControlButTune)
{
    for (int index = 0; index < numPanelParams; ++index)
    {
        if (panelParams[index].numChoices > 0)
            continue;
        const juce::String id (panelParams[index].id);
        const auto read = [index] (const char* typed) { return kv::parsePanelText (index, typed); };
        if (id == "tune")
        {
            EXPECT_NEAR (read ("5").value, 0.55f, 1.0e-6f) << "Tune reads in cents only";
            continue;
        }
        for (const auto& [typed, raw] : { std::pair ("0", 0.0f), std::pair ("2.5", 0.25f), std::pair ("10", 1.0f) })
        {
            const auto t = read (typed);
            EXPECT_TRUE (t.ok && std::abs (t.value - raw) < 1.0e-6f) << id << " \"" << typed << "\" gave " << t.value;
        }
        for (const auto* typed : { "10.5", "11", "50", "250", "440", "-1" })
            EXPECT_FALSE (read (typed).ok) << id << " \"" << typed << "\" is off the scale";
    }
}

TEST (ValueText, TextThatIsNotOneNumberAndAUnitIsRefused)
{
    const char* panelIds[] = { "vcf_res", "vcf_freq", "lfo_rate", "env_a", "portamento", "pw", "vco_mod", "tune" };
    const char* settingIds[] = { "output", "detune", "slide_time", "swing", "dly_mix" };
    const char* texts[] = { "1.2.3", "1..2", "4,5,6", "10 20", "5 Hz 3", "5 ms 5", "5e3", "--5",
                            "+-5",   "5-",   "12abc", "5 Hzz", "Hz 5",   ".",      "-",   "%" };
    for (const auto* text : texts)
    {
        for (const auto* id : panelIds)
        {
            const auto t = kv::parsePanelText (panelIndex (id), text);
            EXPECT_FALSE (t.ok) << id << " \"" << text << "\" gave " << t.value;
            EXPECT_TRUE (t.reason.isNotEmpty()) << id << " \"" << text << "\"";
        }
        for (const auto* id : settingIds)
        {
            const auto t = kv::parseSettingText (settingIndex (id), text);
            EXPECT_FALSE (t.ok) << id << " \"" << text << "\" gave " << t.value;
            EXPECT_TRUE (t.reason.isNotEmpty()) << id << " \"" << text << "\"";
        }
    }
    // spaces, case and a lone point around one number are fine
    checkPanel ({
        { "vcf_res", "  5.  ", 0.5f, "5.0" },
        { "vcf_res", ".5", 0.05f, "0.5" },
        { "vcf_res", "-0", 0.0f, "0.0" },
        { "lfo_rate", "2.3 hZ", 0.54972f, "5.5  (2.30 Hz)" },
        { "env_r", "1 S", 0.51182f, "5.1  (1.00 s)" },
    });
    const auto minus = kv::parsePanelText (panelIndex ("tune"), juce::CharPointer_UTF8 ("\xe2\x88\x92"
                                                                                        "12 ct"));
    EXPECT_TRUE (minus.ok && std::abs (minus.value - 0.38f) < 1.0e-6f) << "a typographic minus";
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
        { "slide_time", "0.1", 0, nullptr }, // bare: milliseconds, whatever its digits
        { "swing", "75 %", 0.75f, "75 %" },
        { "gate_len", "50", 0.5f, "50 %" },
        { "swing", "80 %", 0, nullptr },
        { "dly_mix", "7.5", 0.75f, "7.5" },
        { "dly_mix", "75 %", 0.75f, "7.5" },
        { "dly_fb", "9.5", 0.95f, "9.5" },
        { "dly_fb", "10", 0, nullptr }, // feedback stops short of 10
        { "dly_mix", "7 dB", 0, nullptr },
        { "dly_mix", "much", 0, nullptr },
        { "pressure_vcf", "+1.5 oct", 1.5f, "+1.5 oct" },
        { "pressure_vcf", "-2", -2.0f, "-2.0 oct" },
        { "slide_vcf", "5 oct", 0, nullptr },
        { "slide_vcf", "2 st", 0, nullptr },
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

TEST (ValueText, ABareNumberOffTheScaleOffersTheUnitThatWouldTakeIt)
{
    const struct
    {
        const char* id;
        const char* typed;
        const char* reason;
    } panel[] = {
        { "vcf_freq", "440", "Between 0 and 10, or type 440 Hz" },
        { "vcf_freq", "10,5", "Between 0 and 10, or type 10.5 Hz" },
        { "vcf_freq", "30000", "Between 0 and 10" }, // fits neither in Hz nor in kHz
        { "lfo_rate", "25", "Between 0 and 10, or type 25 Hz" },
        { "env_a", "250", "Between 0 and 10, or type 250 ms" },
        { "env_d", "12", "Between 0 and 10, or type 12 ms" },
        { "pw", "25", "Between 0 and 10, or type 25 %" },
        { "vco_mod", "12", "Between 0 and 10, or type 12 st" },
        { "vcf_res", "75", "Between 0 and 10, or type 75 %" },
        { "vcf_res", "-1", "Between 0 and 10" },
        { "tune", "60", "Between -50 ct and +50 ct" },
        { "vcf_freq", "1.2.3", "Not one number" },
        { "vcf_freq", "10 20", "Not one number" },
        { "vcf_freq", "12abc", "Use Hz or kHz, or 0 to 10" },
    };
    for (const auto& c : panel)
        EXPECT_EQ (kv::parsePanelText (panelIndex (c.id), c.typed).reason, c.reason)
            << c.id << " \"" << c.typed << "\"";

    const struct
    {
        const char* id;
        const char* typed;
        const char* reason;
    } settings[] = {
        { "slide_time", "0.1", "Between 20 ms and 300 ms, or type 0.1 s" },
        { "dly_mix", "75", "Between 0 and 10, or type 75 %" },
        { "output", "-30", "Between -24 dB and +6 dB" },
        { "output", "1.2.3", "Not one number" },
    };
    for (const auto& c : settings)
        EXPECT_EQ (kv::parseSettingText (settingIndex (c.id), c.typed).reason, c.reason)
            << c.id << " \"" << c.typed << "\"";
}

TEST (ValueText, HintsSayWhatABareNumberMeansAndWhichUnitsElse)
{
    const juce::String dash (juce::CharPointer_UTF8 ("\xe2\x80\x93"));
    const auto whole = [] (const char* names) { // '_': a space that does not break
        return juce::String (names).replace ("_", juce::CharPointer_UTF8 ("\xc2\xa0"));
    };
    const struct
    {
        const char* id;
        juce::String hint;
    } panel[] = {
        { "vcf_res", "0" + dash + "10, or %" },
        { "vcf_freq", "0" + dash + "10, or Hz, kHz" },
        { "lfo_rate", "0" + dash + "10, or Hz, kHz" },
        { "env_a", "0" + dash + "10, or ms, s" },
        { "portamento", "0" + dash + "10, or ms, s" },
        { "pw", "0" + dash + "10, or %" },
        { "vco_mod", "0" + dash + "10, or st" },
        { "tune", "-50 to +50 ct" },
        { "vco_range", "16', 8', 4', 2'" },
        { "sub_wave", whole ("1_Oct_Down, 2_Oct_Down, 2_Oct_Pulse") }, // a name does not wrap inside
    };
    for (const auto& c : panel)
        EXPECT_EQ (kv::panelHint (panelIndex (c.id)), c.hint) << c.id;

    const struct
    {
        const char* id;
        juce::String hint;
    } settings[] = {
        { "detune", "0" + dash + "50 ct" },
        { "output", "-24 to +6 dB" },
        { "slide_time", "20" + dash + "300 ms, or s" },
        { "swing", "0" + dash + "75 %" },
        { "gate_len", "5" + dash + "100 %" },
        { "dly_mix", "0" + dash + "10, or %" },
        { "dly_fb", "0" + dash + "9.5, or %" },
        { "voices", "Mono, 2, 4, 6, 8" },
        { "dly_time", whole ("1/32, 1/16_T, 1/16, 1/16_D, 1/8_T, 1/8, 1/8_D, 1/4_T, 1/4, 1/4_D, 1/2, 1_bar") },
    };
    for (const auto& c : settings)
        EXPECT_EQ (kv::settingHint (settingIndex (c.id)), c.hint) << c.id;

    EXPECT_EQ (kv::panelHint (-1), "");
    EXPECT_EQ (kv::settingHint (numSettingParams), "");
}

TEST (ValueText, TheFieldShowsTheHintUnderTheNameAndMakesRoomForIt)
{
    UiTestProcessor synth;
    kv::PanelView58 panel { synth };
    kv::ExtView58 page { synth };
    panel.openValueField (*panel.findControl ("vcf_freq"));
    EXPECT_EQ (panel.getValueField().getHint(), kv::panelHint (panelIndex ("vcf_freq")));
    page.openValueField (*page.findItem ("slide_time"));
    EXPECT_EQ (page.getValueField().getHint(), kv::settingHint (settingIndex ("slide_time")));

    juce::Component parent;
    parent.setSize (600, 400);
    const juce::Rectangle<int> control (280, 300, 40, 60);
    const auto apply = [] (const juce::String&) { return juce::String ("No"); };
    kv::ValueField58 field;
    field.open (parent, control, "Delay Time", {}, "1/8 D", apply);
    const auto plain = field.getBounds();
    const auto plainText = field.text.getBounds();
    // the longest hint there is: three lines of choices
    field.open (parent, control, "Delay Time", kv::settingHint (settingIndex ("dly_time")), "1/8 D", apply);
    EXPECT_GE (field.text.getY(), plainText.getY() + 3 * 11) << "the text box goes below the hint";
    EXPECT_EQ (field.getHeight() - plain.getHeight(), field.text.getY() - plainText.getY())
        << "the field grows by as much";
    EXPECT_LE (field.getBottom(), control.getY()) << "above the control still";
    const auto opened = field.getHeight();
    field.commit();
    EXPECT_EQ (field.getReason(), "No");
    EXPECT_GE (field.getHeight(), opened) << "a reason keeps the hint's room";
}

} // namespace
