#pragma once

#include "PanelIndex.h"

#include <juce_core/juce_core.h>

#include <vector>

/** The 69 parameters of the synthesizer: 33 panel controls, then 36 extension
    settings. Row order fixes three index spaces used everywhere: the panel
    index 0..32, the settings index 0..35 and the parameter index 0..68. New
    rows go at the end, so that the indices stored files and learn maps hold
    keep their meaning. */
struct PanelParam
{
    const char* id;
    const char* name;
    const char* group;   // empty for controls outside a panel section
    int numChoices;      // 0 = continuous 0..1
    float defaultValue;  // a choice index for choice rows
    const char* choices; // choice texts separated by '|', or nullptr
};

struct SettingParam
{
    const char* id;
    const char* name;
    int numChoices;
    float minValue;
    float maxValue;
    float defaultValue;
    const char* choices;
    bool isGlobal; // belongs to the installation, not to the patch
};

constexpr int numPanelParams = 33;
constexpr int numSettingParams = 36;
constexpr int numParams = numPanelParams + numSettingParams;

extern const PanelParam panelParams[numPanelParams];
const std::vector<SettingParam>& settingsParams();

/** Settings rows by index. */
namespace SettingIndex {
enum : int
{
    voices,
    unison,
    detune,
    spread,
    analog,
    velVcf,
    velVca,
    accent,
    slideTime,
    clockSrc,
    clockDiv,
    swing,
    gateLen,
    arpOct,
    seqKeytr,
    drive,
    quality,
    chorus,
    chorusMix,
    dlyOn,
    dlyTime,
    dlyFb,
    dlyTone,
    dlyMix,
    revOn,
    revSize,
    revDamp,
    revMix,
    midiOut,
    output,
    body,
    pressureVcf,
    pressureLfo,
    pressureVca,
    slideVcf,
    mpeMode
};
}

/** "Group Name", or the name alone outside a section. */
juce::String panelParamName (int index);
juce::StringArray panelChoices (int index);
juce::StringArray settingChoices (int row);

/** The panel index of an id, or -1. */
int panelIndex (const juce::String& id);

/** The settings row of an id, or -1. */
int settingIndex (const juce::String& id);

// Read-outs, also the parameters' texts for hosts. Each number is rounded to
// the decimals its format names and written with exactly that many.

/** The read-out of a panel value (normalised 0..1, or a choice index). */
juce::String panelValueToText (int index, float value);

/** The read-out of a setting in its own units. */
juce::String settingValueToText (int row, float value);

/** "0 ms", "1.1 ms", "250 ms", "4.24 s". */
juce::String formatSeconds (double seconds);

/** "2.30 Hz", "52.1 Hz", "440 Hz", "1.25 kHz". */
juce::String formatHertz (double hertz);

/** How the processor interprets setting values before handing them on. */
namespace SettingValues {
int nearestChoice (float value, int numChoices) noexcept;   // rounded, clamped
int truncatedChoice (float value, int numChoices) noexcept; // truncated toward zero, clamped

int voiceCount (float value) noexcept;         // 1 (mono), 2, 4, 6, 8
int unison (float value) noexcept;             // 1..4
bool isOn (float value) noexcept;              // above 0.5
double clockStepBeats (float value) noexcept;  // beats per step
int arpOctaves (float value) noexcept;         // 1..4
float outputGain (float decibels) noexcept;    // linear; 0 at -100 dB or less
int chorusMode (float value) noexcept;         // 0..3, 0 = off
double delayBeats (float value) noexcept;      // beats
int oversamplingFactor (float value) noexcept; // 2, 4, 8
int midiOutMode (float value) noexcept;        // 0 Off, 1 Thru, 2 Synth Notes
int mpeMode (float value) noexcept;            // 0 Off, 1 Lower Zone, 2 Upper Zone, 3 Auto
} // namespace SettingValues
