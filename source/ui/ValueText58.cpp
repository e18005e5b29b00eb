#include "ValueText58.h"

#include "catalogue/ParameterCatalogue.h"

#include <cmath>

namespace kv {

namespace {
/** How far past either end of the range typed text may reach and still be taken
    (as the end): the read-outs round, so a value typed as shown must be accepted. */
constexpr double slack = 0.004;

/** The number at the front of the text and the unit after it, lower case without spaces. */
struct Reading
{
    bool hasNumber = false;
    double number = 0.0;
    juce::String unit;
};

Reading read (juce::String text)
{
    text = text.replace (juce::CharPointer_UTF8 ("\xe2\x88\x92"), "-").replaceCharacter (',', '.').trim();
    int end = 0;
    bool digits = false;
    while (end < text.length())
    {
        const auto c = text[end];
        if (juce::CharacterFunctions::isDigit (c))
            digits = true;
        else if (! (c == '.' || ((c == '+' || c == '-') && end == 0)))
            break;
        ++end;
    }
    Reading r;
    r.unit = text.substring (end).removeCharacters (" \t").toLowerCase();
    if (digits)
    {
        r.hasNumber = true;
        r.number = text.substring (0, end).getDoubleValue();
    }
    return r;
}

juce::String squeezed (const juce::String& s) { return s.removeCharacters (" \t").toLowerCase(); }

TypedValue refused (const juce::String& reason) { return { false, 0.0f, reason }; }

TypedValue choice (const juce::StringArray& choices, const juce::String& text)
{
    const auto typed = squeezed (text);
    for (int i = 0; i < choices.size(); ++i)
        if (squeezed (choices[i]) == typed)
            return { true, static_cast<float> (i), {} };
    return refused ("One of " + choices.joinIntoString (", "));
}

/** v in 0..1 (within the slack) clamped, or a refusal naming the range. */
TypedValue inRange (double v, const juce::String& low, const juce::String& high)
{
    if (! std::isfinite (v) || v < -slack || v > 1.0 + slack)
        return refused ("Between " + low + " and " + high);
    return { true, static_cast<float> (juce::jlimit (0.0, 1.0, v)), {} };
}

bool isOneOf (const juce::String& unit, std::initializer_list<const char*> names)
{
    for (const auto* n : names)
        if (unit == n)
            return true;
    return false;
}

const auto percent = { "%", "pct", "percent" };
const auto centNames = { "ct", "c", "cent", "cents" };

//==============================================================================
// Panel controls: the raw value is normalised 0..1.

enum class PanelUnit
{
    scale, // the panel's 0..10 scale alone
    hertz,
    seconds,
    pulseWidth,
    semitones,
    cents
};

struct PanelRow
{
    PanelUnit unit = PanelUnit::scale;
    double a = 0.0, b = 0.0; // hertz: lowest frequency and ratio; seconds: scale and offset
};

PanelRow panelRow (int index)
{
    switch (index)
    {
        case PanelIndex::lfoRate: return { PanelUnit::hertz, 0.1, 300.0 };
        case PanelIndex::vcfFreq: return { PanelUnit::hertz, 10.0, 2000.0 };
        case PanelIndex::envA: return { PanelUnit::seconds, 0.042767722, 0.0011431812 };
        case PanelIndex::envD: return { PanelUnit::seconds, 0.10444444, 0.0022747999 };
        case PanelIndex::envR: return { PanelUnit::seconds, 0.10444444, 0.0015509999 };
        case PanelIndex::portamento: return { PanelUnit::seconds, 0.051515155, 0.0 };
        case PanelIndex::pw: return { PanelUnit::pulseWidth };
        case PanelIndex::vcoMod: return { PanelUnit::semitones };
        case PanelIndex::tune: return { PanelUnit::cents };
        default: return {};
    }
}

double secondsAt (const PanelRow& r, double v) { return (std::pow (10.0, 2.0 * v) - 1.0) * r.a + r.b; }

TypedValue panelUnit (const PanelRow& r, const Reading& in)
{
    const auto x = in.number;
    const auto& unit = in.unit;
    const bool bare = unit.isEmpty();
    const auto onScale = [&x] { return inRange (x / 10.0, "0", "10"); };
    if (isOneOf (unit, percent) && r.unit != PanelUnit::pulseWidth)
        return inRange (x / 100.0, "0 %", "100 %");

    switch (r.unit)
    {
        case PanelUnit::scale:
            if (bare)
                return onScale();
            return refused ("A number from 0 to 10");
        case PanelUnit::hertz:
        {
            double f = x;
            if (bare && x <= 10.0)
                return onScale();
            if (unit == "khz")
                f *= 1000.0;
            else if (! bare && unit != "hz")
                return refused ("Use Hz or kHz, or 0 to 10");
            return inRange (f > 0.0 ? std::log (f / r.a) / std::log (r.b) : -1.0, formatHertz (r.a),
                            formatHertz (r.a * r.b));
        }
        case PanelUnit::seconds:
        {
            double t = x;
            if (bare && x <= 10.0)
                return onScale();
            if (bare || unit == "ms")
                t *= 0.001;
            else if (! isOneOf (unit, { "s", "sec", "secs" }))
                return refused ("Use ms or s, or 0 to 10");
            // times down to 0 reach the shortest the control makes
            const auto v = t >= 0.0 && t <= r.b ? 0.0 : std::log10 ((t - r.b) / r.a + 1.0) / 2.0;
            return inRange (v, formatSeconds (secondsAt (r, 0.0)), formatSeconds (secondsAt (r, 1.0)));
        }
        case PanelUnit::pulseWidth:
            if (bare && x <= 10.0)
                return onScale();
            if (! bare && ! isOneOf (unit, percent))
                return refused ("Use %, or 0 to 10");
            return inRange ((50.0 - x) / 47.0, "3 %", "50 %");
        case PanelUnit::semitones:
            if (bare)
                return onScale();
            if (! isOneOf (unit, { "st", "semi", "semitone", "semitones" }))
                return refused ("Use st, or 0 to 10");
            return inRange (std::log (x / 0.22388832 + 1.0) / 4.0, "0 st", "12 st");
        case PanelUnit::cents:
            if (! bare && ! isOneOf (unit, centNames))
                return refused ("Use ct");
            return inRange (x / 100.0 + 0.5, "-50 ct", "+50 ct");
    }
    return refused ("A number from 0 to 10");
}

//==============================================================================
// Settings: the raw value is in the setting's own units.

juce::String trimmedNumber (double x)
{
    return juce::String (x, 2).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
}

TypedValue settingUnit (int row, const SettingParam& s, const Reading& in)
{
    const auto x = in.number;
    const auto& unit = in.unit;
    const bool bare = unit.isEmpty();
    const double lo = s.minValue, hi = s.maxValue, span = hi - lo;
    const auto within = [&] (double value, const juce::String& low, const juce::String& high) {
        auto t = inRange ((value - lo) / span, low, high);
        if (t.ok)
            t.value = static_cast<float> (lo + span * t.value);
        return t;
    };

    switch (row)
    {
        case SettingIndex::detune:
            if (! bare && ! isOneOf (unit, centNames))
                return refused ("Use ct");
            return within (x, trimmedNumber (lo) + " ct", trimmedNumber (hi) + " ct");
        case SettingIndex::output:
            if (! bare && unit != "db")
                return refused ("Use dB");
            return within (x, trimmedNumber (lo) + " dB", "+" + trimmedNumber (hi) + " dB");
        case SettingIndex::slideTime:
            if (! bare && ! isOneOf (unit, { "ms", "s", "sec" }))
                return refused ("Use ms or s");
            return within (bare || unit == "ms" ? x * 0.001 : x, trimmedNumber (lo * 1000.0) + " ms",
                           trimmedNumber (hi * 1000.0) + " ms");
        case SettingIndex::swing:
        case SettingIndex::gateLen:
            if (! bare && ! isOneOf (unit, percent))
                return refused ("Use %");
            return within (x / 100.0, trimmedNumber (lo * 100.0) + " %", trimmedNumber (hi * 100.0) + " %");
        default:
            // shown on a 0..10 scale
            if (isOneOf (unit, percent))
                return within (x / 100.0, trimmedNumber (lo * 100.0) + " %", trimmedNumber (hi * 100.0) + " %");
            if (! bare)
                return refused ("A number from " + trimmedNumber (lo * 10.0) + " to " + trimmedNumber (hi * 10.0));
            return within (x / 10.0, trimmedNumber (lo * 10.0), trimmedNumber (hi * 10.0));
    }
}
} // namespace

TypedValue parsePanelText (int index, const juce::String& text)
{
    if (! juce::isPositiveAndBelow (index, numPanelParams))
        return refused ("No such control");
    if (text.trim().isEmpty())
        return refused ("Type a value");
    if (panelParams[index].numChoices > 0)
        return choice (panelChoices (index), text);
    const auto in = read (text);
    if (! in.hasNumber)
        return refused ("Not a number");
    return panelUnit (panelRow (index), in);
}

TypedValue parseSettingText (int row, const juce::String& text)
{
    const auto& rows = settingsParams();
    if (! juce::isPositiveAndBelow (row, static_cast<int> (rows.size())))
        return refused ("No such setting");
    if (text.trim().isEmpty())
        return refused ("Type a value");
    const auto& s = rows[(size_t) row];
    if (s.numChoices > 0)
        return choice (settingChoices (row), text);
    const auto in = read (text);
    if (! in.hasNumber)
        return refused ("Not a number");
    if (s.maxValue <= s.minValue)
        return refused ("No range");
    return settingUnit (row, s, in);
}

} // namespace kv
