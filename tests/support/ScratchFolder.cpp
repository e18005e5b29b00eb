#include "ScratchFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#if defined(_WIN32)
#include <direct.h>
#endif

juce::File makeUniqueFolder (const char* prefix)
{
    const auto parent = juce::File::getSpecialLocation (juce::File::tempDirectory);

#if defined(_WIN32)
    // No mkdtemp here; _wmkdir fails when the name exists, so a random name it
    // creates belongs to this caller alone, and a taken one is tried again.
    juce::Random random;
    random.setSeedRandomly();
    for (int attempt = 0; attempt < 1000; ++attempt)
    {
        const auto suffix = juce::String::toHexString (random.nextInt64()).paddedLeft ('0', 16).substring (0, 12);
        const auto folder = parent.getChildFile (juce::String (prefix) + "-" + suffix);
        if (_wmkdir (folder.getFullPathName().toWideCharPointer()) == 0)
            return folder;
        if (errno != EEXIST)
            throw std::runtime_error ("cannot make a scratch folder " + folder.getFullPathName().toStdString() + ": "
                                      + std::strerror (errno));
    }
    throw std::runtime_error ("cannot make a scratch folder under " + parent.getFullPathName().toStdString());
#else
    const auto pattern = parent.getChildFile (juce::String (prefix) + "-XXXXXX").getFullPathName().toStdString();
    std::vector<char> path (pattern.begin(), pattern.end());
    path.push_back (0);

    // Without a folder of its own a test would write somewhere shared: stop it.
    if (mkdtemp (path.data()) == nullptr)
        throw std::runtime_error ("cannot make a scratch folder " + pattern + ": " + std::strerror (errno));

    return juce::File (juce::String (juce::CharPointer_UTF8 (path.data())));
#endif
}
