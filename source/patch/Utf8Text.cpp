#include "Utf8Text.h"

#include <cstdlib>

namespace kv {

bool isWellFormedUtf8 (const void* data, size_t size) noexcept
{
    const auto* bytes = static_cast<const std::uint8_t*> (data);
    size_t i = 0;

    while (i < size)
    {
        const auto lead = bytes[i];

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        int extra;
        std::uint32_t value;

        if (lead >= 0xc2 && lead <= 0xdf)
            extra = 1, value = lead & 0x1fu;
        else if (lead >= 0xe0 && lead <= 0xef)
            extra = 2, value = lead & 0x0fu;
        else if (lead >= 0xf0 && lead <= 0xf4)
            extra = 3, value = lead & 0x07u;
        else
            return false;

        if (size - i <= (size_t) extra)
            return false;

        for (int k = 1; k <= extra; ++k)
        {
            const auto next = bytes[i + (size_t) k];
            if ((next & 0xc0) != 0x80)
                return false;
            value = (value << 6) | (next & 0x3fu);
        }

        const auto shortest = extra == 1 ? 0x80u : (extra == 2 ? 0x800u : 0x10000u);
        if (value < shortest || value > 0x10ffffu || (value >= 0xd800u && value <= 0xdfffu))
            return false;

        i += (size_t) extra + 1;
    }

    return true;
}

std::optional<juce::String> utf8Text (const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*> (data);

    if (size >= 3 && (std::uint8_t) bytes[0] == 0xef && (std::uint8_t) bytes[1] == 0xbb
        && (std::uint8_t) bytes[2] == 0xbf)
    {
        bytes += 3;
        size -= 3;
    }

    if (size > (size_t) std::numeric_limits<int>::max() || ! isWellFormedUtf8 (bytes, size))
        return std::nullopt;

    return juce::String::fromUTF8 (bytes, (int) size);
}

namespace {
/** The framework's reader takes the character after a minus sign, past any
    white space, as the number's first digit whatever it is, so a quote there
    opens no string. Moves p onto that character and returns how many decimal
    digits its value as a digit can have (0 at the end of the text). */
int takeFirstDigitAfterMinus (juce::String::CharPointerType& p) noexcept
{
    auto next = p + 1;
    while (! next.isEmpty() && juce::CharacterFunctions::isWhitespace (*next))
        ++next;
    if (next.isEmpty())
        return 0;
    p = next;
    auto value = std::abs (static_cast<juce::int64> (*p) - '0');
    int digits = 1;
    for (; value >= 10; value /= 10)
        ++digits;
    return digits;
}

/** Calls visit (c, p) for each character of JSON text outside strings, the
    opening quote of a string included, as the framework's reader splits it
    (it takes both kinds of quote). visit may move p past characters it takes
    itself, and ends the walk by returning true; the result says whether it did. */
template <typename Visit>
bool anyOutsideStrings (const juce::String& json, Visit&& visit) noexcept
{
    juce::juce_wchar quote = 0; // the quote of the string we are in, or 0
    bool escaped = false;

    for (auto p = json.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (quote != 0)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == quote)
                quote = 0;
            continue;
        }

        if (visit (c, p))
            return true;
        if (c == '"' || c == '\'')
            quote = c;
    }

    return false;
}
} // namespace

bool hasOverlongNumber (const juce::String& json) noexcept
{
    // The framework's reader adds up a number's integer digits in a 64-bit
    // integer before it looks for a fraction or an exponent; 18 always fit.
    // Digits after a point or an exponent are read another way and may run on.
    bool fractionOrExponent = false;
    int integerDigits = 0;

    return anyOutsideStrings (json, [&] (juce::juce_wchar c, juce::String::CharPointerType& p) {
        if (c >= '0' && c <= '9')
            return ! fractionOrExponent && ++integerDigits > 18;
        if (c == '-' && ! fractionOrExponent)
            return (integerDigits = takeFirstDigitAfterMinus (p)) > 18;
        if ((c == '.' || c == 'e' || c == 'E') && (integerDigits > 0 || fractionOrExponent))
            fractionOrExponent = true;
        else if (! ((c == '+' || c == '-') && fractionOrExponent))
            integerDigits = 0, fractionOrExponent = false;
        return false;
    });
}

bool isNestedTooDeeply (const juce::String& json, int maxDepth) noexcept
{
    // The framework's reader (and the values it makes) recurse once per
    // level, so a few thousand brackets use up the stack.
    int depth = 0;

    return anyOutsideStrings (json, [&] (juce::juce_wchar c, juce::String::CharPointerType& p) {
        if (c == '-')
            takeFirstDigitAfterMinus (p);
        else if (c == '[' || c == '{')
            return ++depth > maxDepth;
        else if (c == ']' || c == '}')
            depth = juce::jmax (0, depth - 1);
        return false;
    });
}

juce::var parseJsonText (const juce::String& text)
{
    return hasOverlongNumber (text) || isNestedTooDeeply (text, 64) ? juce::var() : juce::JSON::parse (text);
}

juce::var parseJsonBytes (const void* data, size_t size)
{
    const auto text = utf8Text (data, size);
    return text.has_value() ? parseJsonText (*text) : juce::var();
}

} // namespace kv
