#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace kv {

/** The number a text spells, or nothing: spaces around it, an optional sign,
    digits with at most one point, an optional exponent and nothing else. A
    number too large for a double ("1e999") and the framework's spellings of
    not-a-number and infinity ("nan", "inf") give nothing. */
std::optional<double> finiteNumber (const juce::String& text);

/** A JSON or tree value as a finite number: numbers and booleans as they
    are, texts as the text form above reads them; nothing for anything else
    and for numbers that are not finite. */
std::optional<double> finiteNumber (const juce::var& value);

/** A parameter's plain value read from a preset or state: the finite number
    of the value, limited to +-1e9 so that it fits a float; nothing when the
    value is no finite number (the parameter then keeps its default). */
std::optional<float> plainValue (const juce::var& value);

} // namespace kv
