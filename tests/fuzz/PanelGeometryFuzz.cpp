// Any bytes as the panel geometry file: read leniently, never a crash; the
// sprite cells and the projection the panel draws with stay usable.
#include "ui/UiAssets.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const juce::MemoryBlock geometry (data, size);
    const kv::UiAssets assets (
        [&geometry] (const char* name) { return juce::String (name) == "ui_json" ? geometry : juce::MemoryBlock(); });

    for (const auto& sprite : assets.sprites)
    {
        for (const auto frame : { 0, 1, -1, 7, sprite.frames, -sprite.frames - 3 })
        {
            const auto cell = sprite.cellFor (frame);
            if (cell.getX() < 0 || cell.getY() < 0 || cell.getWidth() < 0)
                __builtin_trap();
        }
        if (! std::isfinite (sprite.anchorX) || ! std::isfinite (sprite.anchorY))
            __builtin_trap();
    }

    // The projection of the panel's corners and the key hulls.
    for (const auto mm : { 0.0f, 100.0f, 600.0f })
        if (! std::isfinite (assets.X (mm)) || ! std::isfinite (assets.Y (mm, 10.0f)))
            __builtin_trap();

    for (const auto& key : assets.keys)
        if (! key.hull.isEmpty() && ! key.hull.getBounds().isFinite())
            __builtin_trap();

    return 0;
}
