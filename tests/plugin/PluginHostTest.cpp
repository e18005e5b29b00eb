// Loads the built VST3 and LV2 plug-ins through the framework's plug-in
// hosting, as a host would, and checks what a host relies on: identity,
// audio that stays finite and within the ceiling, program changes, and a
// state that a fresh instance restores completely.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace {
struct Format
{
    const char* name;
    std::function<std::unique_ptr<juce::AudioPluginFormat>()> make;
    juce::String identifier; // the file or URI the format loads
};

std::vector<Format> formats()
{
    const juce::File lv2Bundle (RQ58_LV2_BUNDLE);
    // RQ58.vst3/Contents/x86_64-linux: the bundle is two folders up.
    const auto vst3Bundle = juce::File (RQ58_VST3_BINARY_DIR).getParentDirectory().getParentDirectory();
    return {
        { "VST3", [] { return std::make_unique<juce::VST3PluginFormat>(); }, vst3Bundle.getFullPathName() },
        { "LV2",
          [lv2Bundle] {
              auto format = std::make_unique<juce::LV2PluginFormat>();
              format->searchPathsForPlugins (juce::FileSearchPath (lv2Bundle.getParentDirectory().getFullPathName()),
                                             false, false);
              return format;
          },
          "urn:haldenworks:rq58" },
    };
}

struct Loaded
{
    std::unique_ptr<juce::AudioPluginFormat> format;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

Loaded load (const Format& f, double rate = 48000.0, int block = 512)
{
    Loaded loaded;
    loaded.format = f.make();
    juce::OwnedArray<juce::PluginDescription> types;
    loaded.format->findAllTypesForFile (types, f.identifier);
    if (types.isEmpty())
        return loaded;

    juce::String error;
    loaded.instance = loaded.format->createInstanceFromDescription (*types[0], rate, block, error);
    EXPECT_NE (loaded.instance, nullptr) << f.name << ": " << error;
    return loaded;
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& p, const juce::String& name)
{
    for (auto* parameter : p.getParameters())
        if (parameter->getName (64) == name)
            return parameter;
    return nullptr;
}

/** Plays a short phrase from a freshly prepared instance; returns the left channel. */
std::vector<float> play (juce::AudioPluginInstance& p, int blocks = 60)
{
    p.setPlayConfigDetails (0, 2, 48000.0, 512);
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    std::vector<float> left;

    for (int b = 0; b < blocks; ++b)
    {
        juce::MidiBuffer midi;
        if (b == 1)
        {
            midi.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 110), 10);
            midi.addEvent (juce::MidiMessage::noteOn (1, 55, (juce::uint8) 90), 200);
        }
        if (b == 30)
            midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
        buffer.clear();
        p.processBlock (buffer, midi);
        left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
    }

    p.releaseResources();
    return left;
}
} // namespace

TEST (PluginHost, LoadsPlaysChangesProgramsAndRestoresItsState)
{
    for (const auto& f : formats())
    {
        SCOPED_TRACE (f.name);
        auto first = load (f);
        ASSERT_NE (first.instance, nullptr) << "the built plug-in was not found at " << f.identifier;
        auto& synth = *first.instance;

        EXPECT_EQ (synth.getName(), "RQ58");
        EXPECT_TRUE (synth.acceptsMidi());
        EXPECT_EQ (synth.getTotalNumOutputChannels(), 2);
        EXPECT_GE (synth.getParameters().size(), 64);
        ASSERT_NE (parameterNamed (synth, "VCF Freq"), nullptr);

        // Sound, finite and within the output ceiling.
        const auto sound = play (synth);
        double energy = 0.0;
        for (const auto s : sound)
        {
            ASSERT_TRUE (std::isfinite (s));
            ASSERT_LE (std::abs (s), 1.0f);
            energy += (double) s * s;
        }
        EXPECT_GT (energy, 1.0);

        // Programs: the host sees the bank and can choose from it.
        juce::StringArray programs;
        for (int i = 0; i < synth.getNumPrograms(); ++i)
            programs.add (synth.getProgramName (i));
        EXPECT_TRUE (programs.contains ("Init")) << programs.joinIntoString (", ");
        const auto acid = programs.indexOf ("Acid Line");
        ASSERT_GE (acid, 0) << programs.joinIntoString (", ");
        synth.setCurrentProgram (acid);
        EXPECT_EQ (synth.getCurrentProgram(), acid);

        // A state made of odd values, delivered to the plug-in by a block, then
        // restored into fresh instances: the same state back, and the same sound.
        juce::Random random (7);
        for (auto* parameter : synth.getParameters())
            if (! parameter->getName (64).containsIgnoreCase ("bypass") && parameter->getName (64) != "Program"
                && parameter->getName (64) != "Oversampling")
                parameter->setValue (random.nextFloat());
        parameterNamed (synth, "Volume")->setValue (0.5f);
        play (synth, 1);

        juce::MemoryBlock saved;
        synth.getStateInformation (saved);
        ASSERT_GT (saved.getSize(), 100u);

        auto restored = load (f), again = load (f), untouched = load (f);
        ASSERT_NE (restored.instance, nullptr);
        restored.instance->setStateInformation (saved.getData(), (int) saved.getSize());
        again.instance->setStateInformation (saved.getData(), (int) saved.getSize());

        juce::MemoryBlock resaved, fresh;
        restored.instance->getStateInformation (resaved);
        untouched.instance->getStateInformation (fresh);
        EXPECT_EQ (resaved, saved) << "the restored instance saves the same state";
        EXPECT_NE (fresh, saved) << "the state carries the values that were set";

        const auto restoredSound = play (*restored.instance);
        EXPECT_EQ (play (*again.instance), restoredSound) << "the same state renders the same audio";
        EXPECT_NE (play (*untouched.instance), restoredSound) << "and the state decides the sound";
    }
}
