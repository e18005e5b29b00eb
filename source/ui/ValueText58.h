#pragma once

#include <juce_core/juce_core.h>

namespace kv {

/** A value typed by the person, read in a control's own units, or why it could not be. */
struct TypedValue
{
    bool ok = false;
    float value = 0.0f;  // the parameter's raw value: normalised 0..1, a choice index or the setting's units
    juce::String reason; // when not ok: a short sentence for the person
};

/** Reads text typed for a panel control. A choice takes its name (case and spaces
    do not matter); a continuous control takes the panel's 0..10 scale or its
    unit ("440 Hz", "1.2 kHz", "250 ms", "0.5 s", "25 %", "-12 ct", "7 st");
    a plain number above 10 is read in the unit where the control has one
    (frequencies in Hz, times in ms, the pulse width in %), and "%" alone is
    a share of the travel. Text outside the control's range is refused, not clamped. */
TypedValue parsePanelText (int index, const juce::String& text);

/** Reads text typed for a setting, in the units its read-out shows ("-3 dB",
    "30 ms", "75 %", "12 ct", "1/8 D", "Mono"); a setting shown on a 0..10
    scale also takes "%" as a share of its range. */
TypedValue parseSettingText (int row, const juce::String& text);

} // namespace kv
