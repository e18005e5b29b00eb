#include "processor/RQ58Processor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new RQ58Processor(); }
