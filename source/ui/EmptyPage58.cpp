/*
 * Fills an opaque component with one dark colour, at half the width and height that getUiAssets
 * reports.
 */
#include "EmptyPage58.h"

#include "UiAssets.h"

namespace kv {

EmptyPage58::EmptyPage58()
{
    const auto& assets = getUiAssets();
    setSize (static_cast<int> (static_cast<float> (assets.width) * 0.5f),
             static_cast<int> (static_cast<float> (assets.height) * 0.5f));
    setOpaque (true);
}

void EmptyPage58::paint (juce::Graphics& g) { g.fillAll (juce::Colour (0xff151517)); }

} // namespace kv
