#include "Sequence.h"

#include <limits>

namespace kv {

namespace {
const char* const pitchNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

/** An optional sign followed by digits, read up to the first other character;
    no digits reads as 0. Saturates instead of overflowing. */
long long leadingInteger (const juce::String& text)
{
    auto p = text.getCharPointer();
    bool negative = false;

    if (*p == '-' || *p == '+')
        negative = (p.getAndAdvance() == '-');

    long long value = 0;

    while (p.isDigit())
    {
        value = juce::jmin (value * 10 + (long long) (p.getAndAdvance() - '0'),
                            (long long) std::numeric_limits<int>::max());
    }

    return negative ? -value : value;
}
} // namespace

bool Sequence::Step::operator== (const Step& other) const noexcept
{
    return note == other.note && rest == other.rest && tie == other.tie && accent == other.accent
           && slide == other.slide && probability == other.probability;
}

void Sequence::setLength (int newLength) noexcept
{
    const auto clamped = juce::jlimit (0, maxSteps, newLength);

    for (int i = length; i < clamped; ++i)
    {
        auto& step = steps[(size_t) i];
        step.note = i == 0 ? std::uint8_t { 48 } : steps[(size_t) i - 1].note;
        step.rest = true;
        step.tie = step.accent = step.slide = false;
        step.probability = 100;
    }

    length = clamped;
}

juce::String Sequence::stepToText (const Step& step)
{
    juce::String text = step.rest ? juce::String ("-") : noteName (step.note);

    if (step.tie)
        text << " tie";
    if (step.accent)
        text << " acc";
    if (step.slide)
        text << " slide";
    if (step.probability < 100)
        text << " " << (int) step.probability << "%";

    return text;
}

Sequence::Step Sequence::stepFromText (const juce::String& text, int previousNote)
{
    juce::StringArray tokens;
    tokens.addTokens (text.trim(), " ", {});
    tokens.removeEmptyStrings();

    Step step;
    step.note = (std::uint8_t) juce::jlimit (0, 127, previousNote);

    if (tokens.isEmpty() || tokens[0] == "-")
    {
        step.rest = true;
    }
    else if (const auto parsed = parseNoteName (tokens[0]); parsed >= 0)
    {
        step.note = (std::uint8_t) parsed;
    }

    for (int i = 1; i < tokens.size(); ++i)
    {
        const auto& token = tokens.getReference (i);

        if (token == "tie")
            step.tie = true;
        else if (token == "acc")
            step.accent = true;
        else if (token == "slide")
            step.slide = true;
        else if (token.endsWithChar ('%'))
            step.probability = (std::uint8_t) juce::jlimit (0LL, 100LL, leadingInteger (token));
    }

    return step;
}

juce::var Sequence::toVar() const
{
    juce::Array<juce::var> array;

    for (int i = 0; i < length; ++i)
        array.add (stepToText (steps[(size_t) i]));

    return array;
}

Sequence Sequence::fromVar (const juce::var& value)
{
    Sequence sequence;

    if (const auto* array = value.getArray())
    {
        int previousNote = 60;

        for (const auto& element : *array)
        {
            if (sequence.length >= maxSteps)
                break;

            const auto step = stepFromText (element.toString(), previousNote);
            sequence.steps[(size_t) sequence.length++] = step;
            previousNote = step.note;
        }
    }

    return sequence;
}

juce::String noteName (int note)
{
    const auto pitchClass = ((note % 12) + 12) % 12;
    const auto octave = (note - pitchClass) / 12 - 1;
    return juce::String (pitchNames[pitchClass]) + juce::String (octave);
}

int parseNoteName (const juce::String& text)
{
    for (const int nameLength : { 2, 1 })
    {
        for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
        {
            const juce::String name (pitchNames[pitchClass]);

            if (name.length() != nameLength || ! text.substring (0, nameLength).equalsIgnoreCase (name))
                continue;

            const auto remainder = text.substring (nameLength);

            if (remainder.isEmpty() || ! remainder.containsOnly ("-0123456789"))
                continue;

            const auto note = pitchClass + 12 * leadingInteger (remainder) + 12;
            return (int) juce::jlimit (0LL, 127LL, note);
        }
    }

    return -1;
}

} // namespace kv
