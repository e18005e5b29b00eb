#include "ValueText58.h"

#include "catalogue/ParameterCatalogue.h"

#include <cmath>

namespace kv {

namespace {
/** How far past either end of the range typed text may reach and still be taken
    (as the end): the read-outs round, so a value typed as shown must be accepted. */
constexpr double slack = 0.004;

/** The text split into its number and the unit after it (lower case, without spaces). */
struct Reading
{
    enum class Shape
    {
        noNumber,
        oneNumber,
        moreThanANumber // "1.2.3", "10 20", "5 Hz 3"
    };
    Shape shape = Shape::noNumber;
    double number = 0.0;
    juce::String digits; // the number as typed, a comma turned into a point
    juce::String unit;
};

Reading read (juce::String text)
{
    text = text.replace (juce::CharPointer_UTF8 ("\xe2\x88\x92"), "-").replaceCharacter (',', '.').trim();
    int end = text.startsWithChar ('+') || text.startsWithChar ('-') ? 1 : 0;
    bool digits = false, point = false;
    for (; end < text.length(); ++end)
    {
        const auto c = text[end];
        if (juce::CharacterFunctions::isDigit (c))
            digits = true;
        else if (c == '.' && ! point)
            point = true;
        else
            break;
    }
    Reading r;
    if (! digits)
        return r;
    const auto rest = text.substring (end);
    // a unit has no digits, points or signs: any of those means a second number
    r.shape = rest.containsAnyOf ("0123456789.+-") ? Reading::Shape::moreThanANumber : Reading::Shape::oneNumber;
    r.digits = text.substring (0, end);
    r.number = r.digits.getDoubleValue();
    r.unit = rest.removeCharacters (" \t").toLowerCase();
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

juce::String trimmedNumber (double x)
{
    return juce::String (x, 2).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
}

/** "0–50 ct", or "-24 to +6 dB" where a dash would stand beside a minus. */
juce::String rangeText (double low, double high, const juce::String& unit)
{
    if (low < 0.0)
        return trimmedNumber (low) + " to " + (high > 0.0 ? "+" : "") + trimmedNumber (high) + unit;
    return trimmedNumber (low) + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x93")) + trimmedNumber (high) + unit;
}

/** The choices for a hint, each name kept whole where the hint wraps ("1/8 D", not "1/8" and "D"). */
juce::String choiceHint (const juce::StringArray& names)
{
    juce::StringArray whole;
    for (const auto& name : names)
        whole.add (name.replace (" ", juce::CharPointer_UTF8 ("\xc2\xa0")));
    return whole.joinIntoString (", ");
}

/** What the hint says: the bare number's reading, then the other units. */
juce::String hintText (const juce::String& bare, const juce::StringArray& others)
{
    return others.isEmpty() ? bare : bare + ", or " + others.joinIntoString (", ");
}

/** A refused bare number, with the reading in another unit offered where that one would be taken. */
template <typename ReadAs>
TypedValue offerUnit (TypedValue refusal, const Reading& in, const juce::StringArray& units, ReadAs readAs)
{
    for (const auto& unit : units)
    {
        auto withUnit = in;
        withUnit.unit = unit.toLowerCase();
        if (readAs (withUnit).ok)
        {
            refusal.reason << ", or type " << in.digits << " " << unit;
            break;
        }
    }
    return refusal;
}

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

/** The units a control takes besides a bare number, as its hint names them. */
juce::StringArray otherUnits (PanelUnit unit)
{
    switch (unit)
    {
        case PanelUnit::scale:
        case PanelUnit::pulseWidth: return { "%" };
        case PanelUnit::hertz: return { "Hz", "kHz" };
        case PanelUnit::seconds: return { "ms", "s" };
        case PanelUnit::semitones: return { "st" };
        case PanelUnit::cents: return {};
    }
    return {};
}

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
            if (bare)
                return onScale();
            if (unit == "khz")
                f *= 1000.0;
            else if (unit != "hz")
                return refused ("Use Hz or kHz, or 0 to 10");
            return inRange (f > 0.0 ? std::log (f / r.a) / std::log (r.b) : -1.0, formatHertz (r.a),
                            formatHertz (r.a * r.b));
        }
        case PanelUnit::seconds:
        {
            double t = x;
            if (bare)
                return onScale();
            if (unit == "ms")
                t *= 0.001;
            else if (! isOneOf (unit, { "s", "sec", "secs" }))
                return refused ("Use ms or s, or 0 to 10");
            // times down to 0 reach the shortest the control makes
            const auto v = t >= 0.0 && t <= r.b ? 0.0 : std::log10 ((t - r.b) / r.a + 1.0) / 2.0;
            return inRange (v, formatSeconds (secondsAt (r, 0.0)), formatSeconds (secondsAt (r, 1.0)));
        }
        case PanelUnit::pulseWidth:
            if (bare)
                return onScale();
            if (! isOneOf (unit, percent))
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

/** The units a setting takes besides a bare number, as its hint names them. */
juce::StringArray otherUnits (int row)
{
    switch (row)
    {
        case SettingIndex::detune:
        case SettingIndex::output:
        case SettingIndex::swing:
        case SettingIndex::gateLen:
        case SettingIndex::pressureVcf:
        case SettingIndex::slideVcf: return {};
        case SettingIndex::slideTime: return { "s" };
        default: return { "%" };
    }
}

/** A bare number's reading for a setting, in the unit its read-out shows. */
juce::String bareRange (int row, const SettingParam& s)
{
    const double lo = s.minValue, hi = s.maxValue;
    switch (row)
    {
        case SettingIndex::detune: return rangeText (lo, hi, " ct");
        case SettingIndex::output: return rangeText (lo, hi, " dB");
        case SettingIndex::pressureVcf:
        case SettingIndex::slideVcf: return rangeText (lo, hi, " oct");
        case SettingIndex::slideTime: return rangeText (lo * 1000.0, hi * 1000.0, " ms");
        case SettingIndex::swing:
        case SettingIndex::gateLen: return rangeText (lo * 100.0, hi * 100.0, " %");
        default: return rangeText (lo * 10.0, hi * 10.0, {});
    }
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
        case SettingIndex::pressureVcf:
        case SettingIndex::slideVcf:
            if (! bare && ! isOneOf (unit, { "oct", "octave", "octaves" }))
                return refused ("Use oct");
            return within (x, trimmedNumber (lo) + " oct", "+" + trimmedNumber (hi) + " oct");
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
    if (in.shape == Reading::Shape::noNumber)
        return refused ("Not a number");
    if (in.shape == Reading::Shape::moreThanANumber)
        return refused ("Not one number");
    const auto row = panelRow (index);
    const auto readAs = [&row] (const Reading& r) { return panelUnit (row, r); };
    const auto typed = readAs (in);
    if (typed.ok || in.unit.isNotEmpty())
        return typed;
    return offerUnit (typed, in, otherUnits (row.unit), readAs);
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
    if (in.shape == Reading::Shape::noNumber)
        return refused ("Not a number");
    if (in.shape == Reading::Shape::moreThanANumber)
        return refused ("Not one number");
    if (s.maxValue <= s.minValue)
        return refused ("No range");
    const auto readAs = [row, &s] (const Reading& r) { return settingUnit (row, s, r); };
    const auto typed = readAs (in);
    if (typed.ok || in.unit.isNotEmpty())
        return typed;
    return offerUnit (typed, in, otherUnits (row), readAs);
}

juce::String panelHint (int index)
{
    if (! juce::isPositiveAndBelow (index, numPanelParams))
        return {};
    if (panelParams[index].numChoices > 0)
        return choiceHint (panelChoices (index));
    const auto unit = panelRow (index).unit;
    return hintText (unit == PanelUnit::cents ? rangeText (-50.0, 50.0, " ct") : rangeText (0.0, 10.0, {}),
                     otherUnits (unit));
}

juce::String settingHint (int row)
{
    const auto& rows = settingsParams();
    if (! juce::isPositiveAndBelow (row, static_cast<int> (rows.size())))
        return {};
    if (rows[(size_t) row].numChoices > 0)
        return choiceHint (settingChoices (row));
    return hintText (bareRange (row, rows[(size_t) row]), otherUnits (row));
}

} // namespace kv
