#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// The processor needs the framework's message manager (its parameter tree
// runs a timer); this thread becomes the message thread. No display is used.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI framework;
    return RUN_ALL_TESTS();
}
