// Any bytes as a scale file, as a keyboard map file, and (split at the first
// zero byte) as the two together: every text either reads or is refused with
// a line that exists; a tuning read gives a finite pitch to every key, and a
// map read always lets its reference key play.
#include "patch/Tuning.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

namespace {
void check (bool condition)
{
    if (! condition)
        __builtin_trap();
}

int lineCount (const juce::String& text) { return (int) kv::tuningtext::allLines (text).size(); }
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto text = kv::tuningFileText (data, size);

    const auto scale = kv::parseScalaScale (text);
    if (const auto* error = std::get_if<kv::TuningError> (&scale))
        check (error->line >= 1 && error->line <= lineCount (text) && error->message().isNotEmpty());
    else
        for (const auto cents : std::get<kv::ScalaScale> (scale).cents)
            check (std::isfinite (cents));

    const auto map = kv::parseKeyboardMap (text);
    if (const auto* error = std::get_if<kv::TuningError> (&map))
        check (error->line >= 1 && error->line <= lineCount (text) && error->message().isNotEmpty());
    else
        check (std::get<kv::KeyboardMap> (map).degreeOf (std::get<kv::KeyboardMap> (map).referenceNote).has_value());

    const auto* bytes = reinterpret_cast<const char*> (data);
    const auto split = std::find (bytes, bytes + size, '\0');
    const auto scaleText = kv::tuningFileText (bytes, (size_t) (split - bytes));
    const auto mapText =
        split == bytes + size ? juce::String() : kv::tuningFileText (split + 1, (size_t) (bytes + size - split - 1));

    const auto tuning = kv::makeTuning (scaleText, mapText);
    if (const auto* made = std::get_if<kv::Tuning> (&tuning))
        for (int key = 0; key < 128; ++key)
        {
            const auto pitch = made->table.pitchOf (key);
            check (std::isfinite (pitch) && pitch >= -128.0f && pitch <= 256.0f);
        }
    else
        check (std::get<juce::String> (tuning).isNotEmpty());

    return 0;
}
