#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace kv {

/** Writes a file through a hidden temporary file beside target, which replaces
    target only when write returned true and the stream reported no error.
    Returns whether target now holds the new contents; on failure an existing
    target is untouched and no temporary file is left behind. */
bool writeFileSafely (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write);

} // namespace kv
