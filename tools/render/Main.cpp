/*
 * Turns the command line into options and carries out one request: help, the parameter list, the
 * preset list or a render. Options that cannot be read give exit status 2, which keeps them apart
 * from a failed render's 1.
 */
#include "OfflineRender.h"
#include "RenderOptions.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char** argv)
{
    // The processor's parameter tree runs on the framework's message manager;
    // nothing here opens a window.
    const juce::ScopedJuceInitialiser_GUI framework;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    juce::String error;
    const auto options = parseRenderOptions (args, error);

    if (! options)
    {
        std::cerr << "rq58-render: " << error << std::endl;
        return 2;
    }

    if (options->showHelp)
    {
        std::cout << renderHelpText;
        return 0;
    }

    if (options->listParameters)
    {
        listParameters();
        return 0;
    }

    if (options->listPresets)
    {
        listPresets();
        return 0;
    }

    return runOfflineRender (*options);
}
