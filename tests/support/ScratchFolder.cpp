#include "ScratchFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

juce::File makeUniqueFolder (const char* prefix)
{
    const auto parent = juce::File::getSpecialLocation (juce::File::tempDirectory);
    const auto pattern = parent.getChildFile (juce::String (prefix) + "-XXXXXX").getFullPathName().toStdString();
    std::vector<char> path (pattern.begin(), pattern.end());
    path.push_back (0);

    // Without a folder of its own a test would write somewhere shared: stop it.
    if (mkdtemp (path.data()) == nullptr)
        throw std::runtime_error ("cannot make a scratch folder " + pattern + ": " + std::strerror (errno));

    return juce::File (juce::String (juce::CharPointer_UTF8 (path.data())));
}
