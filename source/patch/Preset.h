#pragma once

#include "Sequence.h"

#include <array>

namespace kv {

/** A complete patch: the 33 panel values, the per-patch settings that differ
    from their defaults, and optionally a step sequence. A default-constructed
    preset is the built-in Init patch. */
struct Preset
{
    Preset();

    juce::String name { "Init" };
    juce::String category;
    std::array<float, 33> panel {}; // plain values in panel table order: 0..1 or a choice index
    juce::NamedValueSet settings;   // settings id -> plain value, as read or captured
    Sequence sequence;
    bool hasSequence = false;

    /** The JSON object: "name", "category", "panel", "settings" and, when it
        carries one, "sequence". */
    juce::var toVar() const;

    /** Reads the JSON form leniently: unknown keys are ignored, missing ones
        keep their defaults, anything but an object gives the Init patch. */
    static Preset fromVar (const juce::var& value);
};

} // namespace kv
