#include "Tuning.h"

#include <algorithm>
#include <cmath>

namespace kv {

TuningTable makeTuningTable (const ScalaScale& scale, const KeyboardMap& map)
{
    const auto keyCents = [&] (int key) -> std::optional<double> {
        const auto landing = map.degreeOf (key);
        if (! landing.has_value())
            return std::nullopt;

        const auto octave = map.mapSize == 0 ? 0.0 : scale.degreeCents (map.octaveDegree);
        return (double) landing->repetitions * octave + scale.degreeCents (landing->degree);
    };

    TuningTable table;
    table.standard = false;

    // The parser refuses a map whose reference key plays nothing; the
    // default map's reference is its middle key.
    const auto referenceCents = keyCents (map.referenceNote).value_or (0.0);
    const auto referencePitch = 69.0 + 12.0 * std::log2 (map.referenceHz / 440.0);

    for (int key = 0; key < 128; ++key)
    {
        const auto cents = keyCents (key);
        table.mapped[(size_t) key] = cents.has_value();
        table.pitch[(size_t) key] =
            cents.has_value() ? (float) std::clamp (referencePitch + (*cents - referenceCents) / 100.0, -128.0, 256.0)
                              : (float) key;
    }

    return table;
}

std::variant<Tuning, juce::String> makeTuning (const juce::String& scaleText, const juce::String& mapText)
{
    Tuning tuning;

    if (scaleText.isEmpty())
        return tuning;

    const auto scale = parseScalaScale (scaleText);
    if (const auto* error = std::get_if<TuningError> (&scale))
        return "Scale: " + error->message();

    KeyboardMap map;

    if (mapText.isNotEmpty())
    {
        const auto parsed = parseKeyboardMap (mapText);
        if (const auto* error = std::get_if<TuningError> (&parsed))
            return "Keyboard map: " + error->message();
        map = std::get<KeyboardMap> (parsed);
    }

    const auto& s = std::get<ScalaScale> (scale);
    tuning.scaleText = scaleText;
    tuning.mapText = mapText;
    tuning.description = s.description;
    tuning.noteCount = s.size();
    tuning.table = makeTuningTable (s, map);
    return tuning;
}

} // namespace kv
