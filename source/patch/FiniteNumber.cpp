#include "FiniteNumber.h"

#include <cmath>

namespace kv {

namespace {
bool isDigit (juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }

/** Whether the whole text is a decimal number: [sign] digits [. digits] [e [sign] digits]. */
bool spellsANumber (const juce::String& text) noexcept
{
    auto p = text.getCharPointer();
    const auto skipDigits = [&p] {
        auto count = 0;
        for (; isDigit (*p); ++p)
            ++count;
        return count;
    };

    if (*p == '+' || *p == '-')
        ++p;

    auto digits = skipDigits();

    if (*p == '.')
    {
        ++p;
        digits += skipDigits();
    }

    if (digits == 0)
        return false;

    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        if (skipDigits() == 0)
            return false;
    }

    return p.isEmpty();
}

std::optional<double> ifFinite (double value) noexcept
{
    return std::isfinite (value) ? std::optional<double> (value) : std::nullopt;
}
} // namespace

std::optional<double> finiteNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    return spellsANumber (trimmed) ? ifFinite (trimmed.getDoubleValue()) : std::nullopt;
}

std::optional<double> finiteNumber (const juce::var& value)
{
    if (value.isString())
        return finiteNumber (value.toString());

    if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
        return ifFinite ((double) value);

    return std::nullopt;
}

std::optional<float> plainValue (const juce::var& value)
{
    if (const auto number = finiteNumber (value))
        return (float) juce::jlimit (-1.0e9, 1.0e9, *number);

    return std::nullopt;
}

} // namespace kv
