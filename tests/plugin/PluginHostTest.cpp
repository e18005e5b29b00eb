// Loads the built VST3 and LV2 plug-ins through the framework's plug-in
// hosting, as a host would, and checks what a host relies on: identity, the
// parameters as the catalogue defines them, audio that stays finite and
// within the ceiling at every rate and block size while everything is
// automated, program changes, bus layouts, the editor, and a state that a
// fresh instance restores completely.

#include "catalogue/ParameterCatalogue.h"
#include "support/Measure.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <dlfcn.h>
#include <map>

namespace juce {
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages); // the framework's, on Linux
}

namespace {
/** Delivers the message thread's messages (timers, window events) for about ms milliseconds. */
void pumpMessages (int ms)
{
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (juce::Time::getMillisecondCounter() < until)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
}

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

namespace {
/** One of the 64 parameters as the catalogue defines it, in its own units. */
struct CatalogueRow
{
    juce::String id, name;
    juce::StringArray choices; // empty for continuous rows
    float minValue, maxValue, defaultValue;
    std::function<juce::String (float)> text;
};

/** A panel parameter declares the value a new instance starts with (the
    factory Init patch's), so that a host's reset sounds as a new instance. */
float startingValue (const char* id)
{
    const auto init = juce::JSON::parse (juce::File (RQ58_INIT_PRESET));
    const auto* value = init.getProperty ("panel", {}).getDynamicObject()->getProperties().getVarPointer (id);
    return value != nullptr ? (float) (double) *value : -1.0f;
}

std::vector<CatalogueRow> catalogue()
{
    std::vector<CatalogueRow> rows;
    for (int i = 0; i < numPanelParams; ++i)
    {
        const auto& p = panelParams[i];
        const auto choices = panelChoices (i);
        rows.push_back ({ p.id, panelParamName (i), choices, 0.0f,
                          choices.isEmpty() ? 1.0f : (float) (choices.size() - 1), startingValue (p.id),
                          [i] (float v) { return panelValueToText (i, v); } });
    }
    for (int r = 0; r < numSettingParams; ++r)
    {
        const auto& s = settingsParams()[(size_t) r];
        rows.push_back ({ s.id, s.name, settingChoices (r), s.minValue, s.maxValue, s.defaultValue,
                          [r] (float v) { return settingValueToText (r, v); } });
    }
    return rows;
}

bool isHostsOwn (juce::AudioProcessorParameter& p)
{
    // The program and bypass parameters the plug-in formats add on their own,
    // and the VST3 wrapper's stand-ins for MIDI controllers.
    const auto name = p.getName (64);
    return name == "Program" || name.containsIgnoreCase ("bypass") || name.startsWith ("MIDI CC ");
}

/** Finite, within the ceiling and free of denormals, on every channel. */
testing::AssertionResult isCleanOutput (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto s = buffer.getSample (c, i);
            if (! std::isfinite (s) || std::abs (s) > 1.0f || std::fpclassify (s) == FP_SUBNORMAL)
                return testing::AssertionFailure() << "sample " << i << " of channel " << c << " is " << s;
        }
    return testing::AssertionSuccess();
}

/** Notes starting and ending at random positions of a block, a few held at any time. */
void addRandomNotes (juce::MidiBuffer& midi, juce::Random& random, int blockLength, std::array<bool, 128>& held)
{
    const auto events = blockLength < 64 ? (random.nextInt (8) == 0 ? 1 : 0) : 1 + random.nextInt (4);
    for (int e = 0; e < events; ++e)
    {
        const auto note = 36 + random.nextInt (48);
        const auto position = random.nextInt (blockLength);
        if (held[(size_t) note])
            midi.addEvent (juce::MidiMessage::noteOff (1, note), position);
        else
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) (1 + random.nextInt (127))), position);
        held[(size_t) note] = ! held[(size_t) note];
    }
}
} // namespace

TEST (PluginHost, ParametersAreTheCataloguesWithTheirNamesRangesAndText)
{
    const auto rows = catalogue();
    ASSERT_EQ (rows.size(), (size_t) numParams);

    for (const auto& f : formats())
    {
        SCOPED_TRACE (f.name);
        auto loaded = load (f);
        ASSERT_NE (loaded.instance, nullptr);

        // Each row once, by its name; LV2 hosts list them in their own order.
        std::map<juce::String, juce::AudioProcessorParameter*> ours;
        for (auto* p : loaded.instance->getParameters())
            if (! isHostsOwn (*p))
                ours[p->getName (64)] = p;
        ASSERT_EQ (ours.size(), (size_t) numParams) << "the plug-in's own parameters";

        for (const auto& row : rows)
        {
            SCOPED_TRACE (row.id.toStdString());
            const auto found = ours.find (row.name);
            ASSERT_NE (found, ours.end()) << row.name;
            auto& p = *found->second;

            const auto span = row.maxValue - row.minValue;
            EXPECT_NEAR (p.getDefaultValue(), (row.defaultValue - row.minValue) / span, 1.0e-5f);

            if (! row.choices.isEmpty())
            {
                EXPECT_TRUE (p.isDiscrete());
                EXPECT_EQ (p.getNumSteps(), row.choices.size());
                for (int c = 0; c < row.choices.size(); ++c)
                    EXPECT_EQ (p.getText ((float) c / (float) (row.choices.size() - 1), 64), row.choices[c]);
            }
            else
            {
                // The range shows in the text at both ends and in between. LV2
                // carries no read-outs, so its hosts show the value in its units.
                for (const auto v : { 0.0f, 0.37f, 1.0f })
                {
                    const auto real = row.minValue + v * span;
                    if (juce::String (f.name) == "LV2")
                        EXPECT_NEAR (p.getText (v, 64).getFloatValue(), real, 1.0e-4f * span) << "at " << v;
                    else
                        EXPECT_EQ (p.getText (v, 64), row.text (real)) << "at " << v;
                }
            }
        }
    }
}

TEST (PluginHost, EveryRateAndBlockSizeWithEveryParameterAutomatedWhileNotesPlay)
{
    for (const auto& f : formats())
    {
        SCOPED_TRACE (f.name);
        auto loaded = load (f);
        ASSERT_NE (loaded.instance, nullptr);
        auto& synth = *loaded.instance;
        juce::Random random (31);
        std::array<bool, 128> held {};
        int programChanges = 0;

        for (const auto rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
        {
            for (const auto prepared : { 1, 17, 64, 512, 8192 })
            {
                SCOPED_TRACE (juce::String (rate) + " Hz, blocks of " + juce::String (prepared));
                synth.releaseResources();
                synth.setPlayConfigDetails (0, 2, rate, prepared);
                synth.prepareToPlay (rate, prepared);

                // A few thousand samples in prepared blocks, then one block larger than
                // prepared. VST3 forbids those (the framework's wrapper copies every block
                // through buffers of the prepared size), so only LV2 hosts may send one.
                const auto blocks = juce::jlimit (2, 300, 3000 / prepared);
                const auto oversized = juce::String (f.name) == "LV2";
                for (int b = 0; b < blocks + (oversized ? 1 : 0); ++b)
                {
                    const auto length = b < blocks ? prepared : prepared * 2 + 5;
                    juce::AudioBuffer<float> buffer (2, length);
                    buffer.clear();
                    juce::MidiBuffer midi;
                    addRandomNotes (midi, random, length, held);

                    for (auto* p : synth.getParameters())
                        if (p->getName (64) != "Program")
                            p->setValue (random.nextFloat());

                    if (random.nextInt (200) == 0)
                    {
                        synth.setCurrentProgram (random.nextInt (synth.getNumPrograms()));
                        ++programChanges;
                    }

                    synth.processBlock (buffer, midi);
                    ASSERT_TRUE (isCleanOutput (buffer)) << "block " << b << " of " << length;
                }
            }
        }

        EXPECT_GT (programChanges, 3);
        synth.releaseResources();
    }
}

TEST (PluginHost, SwitchesBetweenMonoAndStereo)
{
    for (const auto& f : formats())
    {
        SCOPED_TRACE (f.name);
        auto loaded = load (f);
        ASSERT_NE (loaded.instance, nullptr);
        auto& synth = *loaded.instance;

        auto stereo = synth.getBusesLayout();
        ASSERT_EQ (stereo.getMainOutputChannelSet(), juce::AudioChannelSet::stereo());
        auto mono = stereo;
        mono.outputBuses.getReference (0) = juce::AudioChannelSet::mono();

        if (! synth.checkBusesLayoutSupported (mono))
        {
            // The format describes its ports once, for the default layout.
            EXPECT_EQ (juce::String (f.name), "LV2") << "only LV2 has fixed channels";
            continue;
        }

        for (const auto& layout : { mono, stereo, mono, stereo })
        {
            const auto channels = layout.getMainOutputChannels();
            synth.releaseResources();
            ASSERT_TRUE (synth.setBusesLayout (layout)) << channels << " channels";
            EXPECT_EQ (synth.getTotalNumOutputChannels(), channels);
            synth.prepareToPlay (48000.0, 256);

            double energy = 0.0;
            for (int b = 0; b < 40; ++b)
            {
                juce::AudioBuffer<float> buffer (channels, 256);
                buffer.clear();
                juce::MidiBuffer midi;
                if (b == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 3);
                if (b == 30)
                    midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
                synth.processBlock (buffer, midi);
                ASSERT_TRUE (isCleanOutput (buffer));
                energy += buffer.getRMSLevel (0, 0, 256);
            }
            EXPECT_GT (energy, 0.1) << channels << " channels sound";
        }
    }
}

TEST (PluginHost, MemberChannelsBendAndPressTheirOwnNotes)
{
    // In a lower MPE zone, notes on channels 2, 3 and 4; channels 2 and 3
    // bend an octave apart, then only channel 3 presses. A host's per-channel
    // pitch bend and pressure must arrive on the channel it sent them on.
    const auto hz = [] (double pitch) { return 440.0 * std::pow (2.0, (pitch - 69.0) / 12.0); };

    for (const auto& f : formats())
    {
        SCOPED_TRACE (f.name);
        for (const auto pressing : { false, true })
        {
            auto loaded = load (f);
            ASSERT_NE (loaded.instance, nullptr);
            auto& synth = *loaded.instance;
            const std::pair<const char*, float> settings[] = {
                { "MPE", 1.0f / 3.0f },
                { "Voices", 1.0f },
                { "Analog Drift", 0.0f },
                { "VCF Env", 0.0f },
                { "Pressure > VCA", pressing ? 1.0f : 0.0f },
            };
            for (const auto& [name, value] : settings)
            {
                auto* parameter = parameterNamed (synth, name);
                ASSERT_NE (parameter, nullptr) << name;
                parameter->setValue (value);
            }

            synth.setPlayConfigDetails (0, 2, 48000.0, 512);
            synth.prepareToPlay (48000.0, 512);
            juce::AudioBuffer<float> buffer (2, 512);
            std::vector<float> left;
            for (int b = 0; b < 80; ++b)
            {
                juce::MidiBuffer midi;
                if (b == 1)
                {
                    midi.addEvent (juce::MidiMessage::noteOn (2, 57, (juce::uint8) 100), 0);
                    midi.addEvent (juce::MidiMessage::noteOn (3, 64, (juce::uint8) 100), 0);
                    midi.addEvent (juce::MidiMessage::noteOn (4, 74, (juce::uint8) 100), 0);
                    midi.addEvent (juce::MidiMessage::pitchWheel (2, 8192 + 2048), 10); // +12 of 48
                    midi.addEvent (juce::MidiMessage::pitchWheel (3, 8192 - 2048), 10); // -12
                    if (pressing)
                        midi.addEvent (juce::MidiMessage::channelPressureChange (3, 127), 10);
                }
                buffer.clear();
                synth.processBlock (buffer, midi);
                left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
            }
            synth.releaseResources();

            const auto start = 9600, end = (int) left.size();
            if (! pressing)
            {
                for (const auto pitch : { 69.0, 52.0, 74.0 })
                    EXPECT_NEAR (1200.0
                                     * std::log2 (measure::pitchAmongOthers (left, hz (pitch), 48000.0, start, end)
                                                  / hz (pitch)),
                                 0.0, 0.1)
                        << "the note sounding at " << pitch;
                continue;
            }

            // With the level following pressure fully, only channel 3's note sounds.
            const auto level = [&] (double pitch) {
                return measure::tone (left, hz (pitch), 48000.0, start, 16384).amplitude;
            };
            EXPECT_GT (level (52.0), 0.01);
            EXPECT_LT (level (69.0), level (52.0) * 0.001);
            EXPECT_LT (level (74.0), level (52.0) * 0.001);
        }
    }
}

namespace {
/** Host applications handle X errors themselves; the framework leaves Xlib's
    default in place inside anything but its own applications, and that one
    ends the process on the first error (a window property a bare X server
    without a window manager does not know, for instance). */
void ignoreXErrors()
{
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);
    if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY))
        if (auto set = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            set ([] (void*, void*) { return 0; });
}
} // namespace

TEST (PluginHostEditor, OpensAndClosesWhilePlaying)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display: run through tests/plugin/with-virtual-display";

    ignoreXErrors();

    for (const auto& f : formats())
    {
        SCOPED_TRACE (f.name);
        auto loaded = load (f);
        ASSERT_NE (loaded.instance, nullptr);
        auto& synth = *loaded.instance;
        ASSERT_TRUE (synth.hasEditor());
        synth.prepareToPlay (48000.0, 512);

        for (int round = 0; round < 2; ++round)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (synth.createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);
            EXPECT_GT (editor->getWidth(), 500);
            EXPECT_GT (editor->getHeight(), 300);
            editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            editor->setVisible (true);

            // The editor's timers run while audio and automation go on.
            juce::Random random (round);
            for (int b = 0; b < 30; ++b)
            {
                juce::AudioBuffer<float> buffer (2, 512);
                buffer.clear();
                juce::MidiBuffer midi;
                midi.addEvent (juce::MidiMessage::noteOn (1, 48 + b, (juce::uint8) 100), 0);
                for (auto* p : synth.getParameters())
                    if (p->getName (64) == "VCF Freq" || p->getName (64) == "Modulator Rate")
                        p->setValueNotifyingHost (random.nextFloat());
                synth.processBlock (buffer, midi);
                ASSERT_TRUE (isCleanOutput (buffer));
                pumpMessages (15);
            }

            editor->setVisible (false);
            editor->removeFromDesktop();
            editor.reset();
            pumpMessages (50);
        }
        synth.releaseResources();
    }
}

namespace {
/** The size of a hosted editor's window, as "W x H". */
std::string sizeOf (const juce::Component& c)
{
    return (juce::String (c.getWidth()) + "x" + juce::String (c.getHeight())).toStdString();
}

/** The hosted editor in a window of its own on the display, as a host shows it. */
std::unique_ptr<juce::AudioProcessorEditor> showEditor (juce::AudioPluginInstance& synth)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (synth.createEditorIfNeeded());
    if (editor != nullptr)
    {
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        pumpMessages (100);
    }
    return editor;
}

/** The host resizes the plug-in's window; returns the size it ends at. */
std::string hostResizes (juce::AudioProcessorEditor& editor, int width, int height)
{
    editor.setSize (width, height);
    pumpMessages (50);
    return sizeOf (editor);
}

void close (std::unique_ptr<juce::AudioProcessorEditor>& editor)
{
    editor->setVisible (false);
    editor->removeFromDesktop();
    // the framework's embedding window answers its X events through posted calls that hold
    // it: they must run before it goes
    pumpMessages (50);
    editor.reset();
    pumpMessages (50);
}

/** The part of the display a window manager leaves free of its panels, as it publishes it
    (_NET_WORKAREA). On a bare X server, which has none, it publishes one for the test's time:
    a panel 60 pixels high at the top and one of 40 at the bottom. */
struct WorkArea
{
    juce::Rectangle<int> area;
    void* x11 = dlopen ("libX11.so.6", RTLD_LAZY);
    void* display = nullptr;
    unsigned long atom = 0;

    template <typename Function>
    Function x (const char* name) const
    {
        return reinterpret_cast<Function> (dlsym (x11, name));
    }

    explicit WorkArea (juce::Rectangle<int> screen)
        : area (screen)
    {
        if (x11 == nullptr || (display = x<void* (*) (const char*)> ("XOpenDisplay") (nullptr)) == nullptr)
            return;
        const auto intern = x<unsigned long (*) (void*, const char*, int)> ("XInternAtom");
        if (intern (display, "_NET_WORKAREA", 1) != 0)
            return; // a window manager's own
        atom = intern (display, "_NET_WORKAREA", 0);
        area = screen.withTrimmedTop (60).withTrimmedBottom (40);
        const long value[] = { area.getX(), area.getY(), area.getWidth(), area.getHeight() };
        x<int (*) (void*, unsigned long, unsigned long, unsigned long, int, int, const void*, int)> (
            "XChangeProperty") (display, root(), atom, 6 /* XA_CARDINAL */, 32, 0 /* PropModeReplace */, value, 4);
        x<int (*) (void*)> ("XSync") (display);
    }

    ~WorkArea()
    {
        if (display == nullptr)
            return;
        if (atom != 0)
            x<int (*) (void*, unsigned long, unsigned long)> ("XDeleteProperty") (display, root(), atom);
        x<int (*) (void*)> ("XCloseDisplay") (display);
    }

    unsigned long root() const { return x<unsigned long (*) (void*)> ("XDefaultRootWindow") (display); }
};

/** A state block as the same instance would have saved it with its editor at width x height. */
juce::MemoryBlock largerScreensState (const juce::MemoryBlock& state, int width, int height)
{
    juce::MemoryBlock out;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize()))
    {
        xml->setAttribute ("editorWidth", width);
        xml->setAttribute ("editorHeight", height);
        juce::AudioProcessor::copyXmlToBinary (*xml, out);
    }
    return out;
}
} // namespace

// A host resizes the window larger and smaller and the instance keeps the size
// in its state, so another instance given that state opens at it; a size too
// large for the display opens within the part its panels leave free; a host that
// made the window large can make it small again.
TEST (PluginHostEditor, KeepsItsSizeWithTheInstanceAndFitsTheDisplay)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display: run through tests/plugin/with-virtual-display";

    ignoreXErrors();
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    const auto screen = display->userArea;
    ASSERT_LT (screen.getWidth(), 2284) << "the test needs a display smaller than the largest window";

    for (const auto& f : formats())
    {
        SCOPED_TRACE (f.name);
        auto first = load (f);
        ASSERT_NE (first.instance, nullptr);
        auto editor = showEditor (*first.instance);
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (sizeOf (*editor), "1218x734") << "a new instance opens at the default";

        EXPECT_EQ (hostResizes (*editor, 1000, 603), "1000x603") << "smaller";
        EXPECT_EQ (hostResizes (*editor, 1400, 844), "1400x844") << "larger";
        juce::MemoryBlock state;
        first.instance->getStateInformation (state);
        close (editor);

        auto second = load (f);
        ASSERT_NE (second.instance, nullptr);
        {
            auto fresh = showEditor (*second.instance);
            EXPECT_EQ (sizeOf (*fresh), "1218x734") << "another instance does not take the first one's size";
            close (fresh);
        }
        second.instance->setStateInformation (state.getData(), (int) state.getSize());
        editor = showEditor (*second.instance);
        EXPECT_EQ (sizeOf (*editor), "1400x844") << "the state's size";

        // The host makes it as large as it goes, then smaller again.
        EXPECT_EQ (hostResizes (*editor, 2284, 1377), "2284x1377");
        EXPECT_EQ (hostResizes (*editor, 900, 542), "900x542") << "a host can make it smaller again";
        EXPECT_EQ (hostResizes (*editor, 2284, 1377), "2284x1377");
        second.instance->getStateInformation (state);
        close (editor);

        // A window spanning the display (a host's maximise) is not the size to open at: a host
        // that takes the opening size as its window's minimum would never let it shrink again.
        {
            auto reopened = load (f);
            ASSERT_NE (reopened.instance, nullptr);
            reopened.instance->setStateInformation (state.getData(), (int) state.getSize());
            editor = showEditor (*reopened.instance);
            EXPECT_NEAR (editor->getWidth(), 900, 1) << "the size the window had before it spanned the display";
            EXPECT_EQ (editor->getHeight(), 542);
            EXPECT_EQ (hostResizes (*editor, 1500, 904), "1500x904");
            reopened.instance->getStateInformation (state);
            close (editor);
        }

        // An instance left at its largest on a bigger screen opens within this display, with its
        // panels left free.
        // (the hosted LV2 wraps its state in a block of its own, which is not rewritten here)
        const auto saved = largerScreensState (state, 2284, 1377);
        if (saved.isEmpty())
            continue;
        const WorkArea free (screen);
        auto third = load (f);
        ASSERT_NE (third.instance, nullptr);
        third.instance->setStateInformation (saved.getData(), (int) saved.getSize());
        editor = showEditor (*third.instance);
        const auto room = free.area.toString();
        EXPECT_LE (editor->getWidth(), free.area.getWidth()) << sizeOf (*editor) << " in " << room;
        EXPECT_LE (editor->getHeight(), free.area.getHeight()) << sizeOf (*editor) << " in " << room;
        EXPECT_TRUE (editor->getWidth() >= free.area.getWidth() - 1 || editor->getHeight() >= free.area.getHeight() - 1)
            << sizeOf (*editor) << ": as large as the room allows";
        EXPECT_NEAR (editor->getHeight(), editor->getWidth() * 918.0 / 1523.0, 1.0) << "in the panel's shape";
        close (editor);
    }
}
