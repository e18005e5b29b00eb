#include "ParameterCatalogue.h"

#include <cmath>

const PanelParam panelParams[numPanelParams] = {
    { "lfo_rate", "Rate", "Modulator", 0, 0.55f, nullptr },
    { "lfo_wave", "Wave Form", "Modulator", 4, 0.0f, "Triangle|Square|Random|Noise" },
    { "vco_mod", "Mod", "VCO", 0, 0.0f, nullptr },
    { "vco_range", "Range", "VCO", 4, 1.0f, "16'|8'|4'|2'" },
    { "pw", "Pulse Width", "VCO", 0, 0.0f, nullptr },
    { "pwm_src", "PW Mod Source", "VCO", 3, 1.0f, "LFO|Man|Env" },
    { "mix_pulse", "Pulse", "Mixer", 0, 0.0f, nullptr },
    { "mix_saw", "Saw", "Mixer", 0, 1.0f, nullptr },
    { "mix_sub", "Sub Osc", "Mixer", 0, 0.0f, nullptr },
    { "sub_wave", "Sub Wave", "Mixer", 3, 0.0f, "1 Oct Down|2 Oct Down|2 Oct Pulse" },
    { "mix_noise", "Noise", "Mixer", 0, 0.0f, nullptr },
    { "vcf_freq", "Freq", "VCF", 0, 0.62f, nullptr },
    { "vcf_res", "Res", "VCF", 0, 0.0f, nullptr },
    { "vcf_env", "Env", "VCF", 0, 0.3f, nullptr },
    { "vcf_mod", "Mod", "VCF", 0, 0.0f, nullptr },
    { "vcf_kybd", "Kybd", "VCF", 0, 1.0f, nullptr },
    { "vca_mode", "Mode", "VCA", 2, 0.0f, "Env|Gate" },
    { "env_trig", "Trigger", "Env", 3, 0.0f, "Gate+Trig|Gate|LFO" },
    { "env_a", "Attack", "Env", 0, 0.0f, nullptr },
    { "env_d", "Decay", "Env", 0, 0.45f, nullptr },
    { "env_s", "Sustain", "Env", 0, 0.6f, nullptr },
    { "env_r", "Release", "Env", 0, 0.3f, nullptr },
    { "tune", "Tune", "", 0, 0.5f, nullptr },
    { "volume", "Volume", "", 0, 0.75f, nullptr },
    { "portamento", "Portamento", "", 0, 0.0f, nullptr },
    { "porta_mode", "Portamento Mode", "", 3, 1.0f, "Auto|Off|On" },
    { "transpose", "Transpose", "", 3, 1.0f, "L|M|H" },
    { "bend_vco", "Bender VCO", "Bender", 0, 0.2f, nullptr },
    { "bend_vcf", "Bender VCF", "Bender", 0, 0.0f, nullptr },
    { "bend_lfo", "LFO Mod", "Bender", 0, 0.5f, nullptr },
    { "arp_mode", "Arpeggio", "", 4, 0.0f, "Off|Down|U&D|Up" },
    { "hold", "Hold", "", 2, 0.0f, "Off|On" },
    { "seq_play", "Sequencer Play", "", 2, 0.0f, "Off|On" },
};

const std::vector<SettingParam>& settingsParams()
{
    static const std::vector<SettingParam> rows {
        { "voices", "Voices", 5, 0.0f, 4.0f, 0.0f, "Mono|2|4|6|8", false },
        { "unison", "Unison", 4, 0.0f, 3.0f, 0.0f, "1|2|3|4", false },
        { "detune", "Unison Detune", 0, 0.0f, 50.0f, 14.0f, nullptr, false },
        { "spread", "Stereo Spread", 0, 0.0f, 1.0f, 0.6f, nullptr, false },
        { "analog", "Analog Drift", 0, 0.0f, 1.0f, 0.3f, nullptr, false },
        { "vel_vcf", "Velocity > VCF", 0, 0.0f, 1.0f, 0.0f, nullptr, false },
        { "vel_vca", "Velocity > VCA", 0, 0.0f, 1.0f, 0.0f, nullptr, false },
        { "accent", "Accent", 0, 0.0f, 1.0f, 0.5f, nullptr, false },
        { "slide_time", "Slide Time", 0, 0.02f, 0.3f, 0.06f, nullptr, false },
        { "clock_src", "Clock", 2, 0.0f, 1.0f, 0.0f, "Modulator|Host Tempo", false },
        { "clock_div", "Clock Division", 6, 0.0f, 5.0f, 3.0f, "1/4|1/8|1/8 T|1/16|1/16 T|1/32", false },
        { "swing", "Swing", 0, 0.0f, 0.75f, 0.0f, nullptr, false },
        { "gate_len", "Gate Length", 0, 0.05f, 1.0f, 0.5f, nullptr, false },
        { "arp_oct", "Arp Octaves", 4, 0.0f, 3.0f, 0.0f, "1|2|3|4", false },
        { "seq_keytr", "Keys Transpose Seq", 2, 0.0f, 1.0f, 1.0f, "Off|On", false },
        { "drive", "Drive", 0, 0.0f, 1.0f, 0.0f, nullptr, false },
        { "quality", "Oversampling", 3, 0.0f, 2.0f, 1.0f, "2x|4x|8x", true },
        { "chorus", "Chorus", 4, 0.0f, 3.0f, 0.0f, "Off|I|II|I+II", false },
        { "chorus_mix", "Chorus Mix", 0, 0.0f, 1.0f, 0.5f, nullptr, false },
        { "dly_on", "Delay", 2, 0.0f, 1.0f, 0.0f, "Off|On", false },
        { "dly_time", "Delay Time", 12, 0.0f, 11.0f, 6.0f,
          "1/32|1/16 T|1/16|1/16 D|1/8 T|1/8|1/8 D|1/4 T|1/4|1/4 D|1/2|1 bar", false },
        { "dly_fb", "Delay Feedback", 0, 0.0f, 0.95f, 0.35f, nullptr, false },
        { "dly_tone", "Delay Tone", 0, 0.0f, 1.0f, 0.6f, nullptr, false },
        { "dly_mix", "Delay Mix", 0, 0.0f, 1.0f, 0.25f, nullptr, false },
        { "rev_on", "Reverb", 2, 0.0f, 1.0f, 0.0f, "Off|On", false },
        { "rev_size", "Reverb Size", 0, 0.0f, 1.0f, 0.6f, nullptr, false },
        { "rev_damp", "Reverb Damping", 0, 0.0f, 1.0f, 0.4f, nullptr, false },
        { "rev_mix", "Reverb Mix", 0, 0.0f, 1.0f, 0.2f, nullptr, false },
        { "midi_out", "MIDI Out", 3, 0.0f, 2.0f, 2.0f, "Off|Thru|Synth Notes", true },
        { "output", "Output", 0, -24.0f, 6.0f, 0.0f, nullptr, true },
        { "body", "Body Colour", 3, 0.0f, 2.0f, 0.0f, "Grey|Blue|Red", true },
        // Added later, after every row a stored file or a learn map may count on.
        { "pressure_vcf", "Pressure > VCF", 0, -4.0f, 4.0f, 0.0f, nullptr, false },
        { "pressure_lfo", "Pressure > Vibrato", 0, 0.0f, 1.0f, 0.0f, nullptr, false },
        { "pressure_vca", "Pressure > VCA", 0, 0.0f, 1.0f, 0.0f, nullptr, false },
        { "slide_vcf", "Slide > VCF", 0, -4.0f, 4.0f, 0.0f, nullptr, false },
        { "mpe_mode", "MPE", 4, 0.0f, 3.0f, 0.0f, "Off|Lower Zone|Upper Zone|Auto", true },
    };
    return rows;
}

namespace {
juce::StringArray splitChoices (const char* choices)
{
    if (choices == nullptr)
        return {};

    return juce::StringArray::fromTokens (choices, "|", {});
}

/** The value rounded to the given number of decimals (halves away from zero)
    and written with exactly that many; a value that rounds to zero reads
    without a minus sign. */
juce::String withDecimals (double value, int decimals)
{
    if (! std::isfinite (value))
        return "0";

    const auto scale = std::pow (10.0, decimals);
    const auto rounded = std::round (value * scale) / scale + 0.0; // + 0.0 turns -0 into 0

    if (decimals <= 0 && std::abs (rounded) < 1.0e15)
        return juce::String ((juce::int64) rounded);

    return juce::String (rounded, decimals);
}

/** "+" in front of a value that reads as zero or more with that many decimals. */
juce::String withSign (double value, int decimals)
{
    const auto text = withDecimals (value, decimals);
    return text.startsWithChar ('-') ? text : "+" + text;
}

juce::String withUnit (float value, const juce::String& unitText)
{
    return withDecimals (value * 10.0, 1) + "  (" + unitText + ")";
}

double envelopeTime (double v, double scale, double offset)
{
    return (std::pow (10.0, 2.0 * v) - 1.0) * scale + offset;
}
} // namespace

juce::String panelParamName (int index)
{
    if (! juce::isPositiveAndBelow (index, numPanelParams))
        return {};

    const auto& row = panelParams[index];
    const juce::String group (row.group);
    return group.isEmpty() ? juce::String (row.name) : group + " " + row.name;
}

juce::StringArray panelChoices (int index)
{
    return juce::isPositiveAndBelow (index, numPanelParams) ? splitChoices (panelParams[index].choices)
                                                            : juce::StringArray();
}

juce::StringArray settingChoices (int row)
{
    const auto& rows = settingsParams();
    return juce::isPositiveAndBelow (row, (int) rows.size()) ? splitChoices (rows[(size_t) row].choices)
                                                             : juce::StringArray();
}

int panelIndex (const juce::String& id)
{
    for (int i = 0; i < numPanelParams; ++i)
        if (id == panelParams[i].id)
            return i;

    return -1;
}

int settingIndex (const juce::String& id)
{
    const auto& rows = settingsParams();

    for (size_t i = 0; i < rows.size(); ++i)
        if (id == rows[i].id)
            return (int) i;

    return -1;
}

juce::String formatSeconds (double t)
{
    if (t <= 0.0)
        return "0 ms";

    if (t >= 1.0)
        return withDecimals (t, 2) + " s";

    return withDecimals (t * 1000.0, t < 0.01 ? 1 : 0) + " ms";
}

juce::String formatHertz (double f)
{
    if (f >= 1000.0)
        return withDecimals (f * 0.001, 2) + " kHz";

    return withDecimals (f, f < 10.0 ? 2 : (f < 100.0 ? 1 : 0)) + " Hz";
}

juce::String panelValueToText (int index, float value)
{
    if (! juce::isPositiveAndBelow (index, numPanelParams))
        return {};

    const auto& row = panelParams[index];

    if (row.numChoices > 0)
        return splitChoices (row.choices)[SettingValues::nearestChoice (value, row.numChoices)];

    const double v = juce::jlimit (0.0, 1.0, (double) value);

    switch (index)
    {
        case PanelIndex::lfoRate: return withUnit (value, formatHertz (0.1 * std::pow (300.0, v)));
        case PanelIndex::vcoMod:
            return withUnit (value, withDecimals ((std::exp (4.0 * value) - 1.0) * 0.22388832, 1) + " st");
        case PanelIndex::pw: return withUnit (value, withDecimals (50.0 - 47.0 * value, 0) + " %");
        case PanelIndex::vcfFreq: return withUnit (value, formatHertz (10.0 * std::pow (2000.0, v)));
        case PanelIndex::envA: return withUnit (value, formatSeconds (envelopeTime (v, 0.042767722, 0.0011431812)));
        case PanelIndex::envD: return withUnit (value, formatSeconds (envelopeTime (v, 0.10444444, 0.0022747999)));
        case PanelIndex::envR: return withUnit (value, formatSeconds (envelopeTime (v, 0.10444444, 0.0015509999)));
        case PanelIndex::tune: return withSign ((value - 0.5) * 100.0, 0) + " ct";
        case PanelIndex::portamento: return withUnit (value, formatSeconds (envelopeTime (v, 0.051515155, 0.0)));
        default: return withDecimals (value * 10.0, 1);
    }
}

juce::String settingValueToText (int row, float value)
{
    const auto& rows = settingsParams();

    if (! juce::isPositiveAndBelow (row, (int) rows.size()))
        return {};

    const auto& setting = rows[(size_t) row];

    if (setting.numChoices > 0)
        return splitChoices (setting.choices)[SettingValues::nearestChoice (value, setting.numChoices)];

    switch (row)
    {
        case SettingIndex::detune: return withDecimals (value, 1) + " ct";
        case SettingIndex::output: return withSign (value, 1) + " dB";
        case SettingIndex::pressureVcf:
        case SettingIndex::slideVcf: return withSign (value, 1) + " oct";
        case SettingIndex::slideTime: return withDecimals (value * 1000.0, 0) + " ms";
        case SettingIndex::swing:
        case SettingIndex::gateLen: return withDecimals (value * 100.0, 0) + " %";
        default: return withDecimals (value * 10.0, 1);
    }
}

namespace SettingValues {
int nearestChoice (float value, int numChoices) noexcept
{
    if (! std::isfinite (value))
        return 0;

    return juce::jlimit (0, juce::jmax (0, numChoices - 1), (int) std::lround (value));
}

int truncatedChoice (float value, int numChoices) noexcept
{
    if (! std::isfinite (value))
        return 0;

    return juce::jlimit (0, juce::jmax (0, numChoices - 1), (int) juce::jlimit (-1.0e6f, 1.0e6f, value));
}

int voiceCount (float value) noexcept
{
    static constexpr int counts[] = { 1, 2, 4, 6, 8 };
    return counts[nearestChoice (value, 5)];
}

int unison (float value) noexcept { return nearestChoice (value, 4) + 1; }
bool isOn (float value) noexcept { return value > 0.5f; }

double clockStepBeats (float value) noexcept
{
    static constexpr double beats[] = { 1.0, 0.5, 1.0 / 3.0, 0.25, 1.0 / 6.0, 0.125 };
    return beats[nearestChoice (value, 6)];
}

int arpOctaves (float value) noexcept { return nearestChoice (value, 4) + 1; }
float outputGain (float decibels) noexcept { return decibels > -100.0f ? std::pow (10.0f, decibels / 20.0f) : 0.0f; }
int chorusMode (float value) noexcept { return nearestChoice (value, 4); }

double delayBeats (float value) noexcept
{
    static constexpr double beats[] = { 0.125, 1.0 / 6.0, 0.25, 0.375, 1.0 / 3.0, 0.5,
                                        0.75,  2.0 / 3.0, 1.0,  1.5,   2.0,       4.0 };
    return beats[nearestChoice (value, 12)];
}

int oversamplingFactor (float value) noexcept { return 2 << truncatedChoice (value, 3); }
int midiOutMode (float value) noexcept { return truncatedChoice (value, 3); }
int mpeMode (float value) noexcept { return truncatedChoice (value, 4); }
} // namespace SettingValues
