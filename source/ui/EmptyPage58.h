#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kv {

/** A page the size of the panel with nothing on it yet: holds the place of a tab's page. */
class EmptyPage58 : public juce::Component
{
public:
    EmptyPage58();
    void paint (juce::Graphics&) override;
};

} // namespace kv
