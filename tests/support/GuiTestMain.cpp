#include "support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

// The processor needs the framework's message manager (its parameter tree
// runs a timer); this thread becomes the message thread. No display is used.
// The editor's own settings file goes to a folder of this process's own, which
// the programs this process starts inherit.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    const auto settings = makeUniqueFolder ("rq58-editor-settings");
#if defined(_WIN32)
    _putenv_s ("RQ58_SETTINGS_FOLDER", settings.getFullPathName().toRawUTF8());
#else
    setenv ("RQ58_SETTINGS_FOLDER", settings.getFullPathName().toRawUTF8(), 1);
#endif
    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI framework;
        result = RUN_ALL_TESTS();
    }
    settings.deleteRecursively();
    return result;
}
