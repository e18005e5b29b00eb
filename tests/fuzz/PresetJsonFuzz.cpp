// Any bytes as a preset file: parsed leniently, never a crash; a preset that
// was read writes and reads back to the same panel and sequence.
#include "patch/Preset.h"
#include "patch/Utf8Text.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto preset = kv::Preset::fromVar (kv::parseJsonBytes (data, size));
    const auto back = kv::Preset::fromVar (juce::JSON::parse (juce::JSON::toString (preset.toVar())));

    for (size_t i = 0; i < preset.panel.size(); ++i)
        if (preset.panel[i] == preset.panel[i] && back.panel[i] != preset.panel[i]) // NaN is not kept by JSON
            __builtin_trap();

    if (back.hasSequence != preset.hasSequence || back.sequence.length != preset.sequence.length)
        __builtin_trap();

    return 0;
}
