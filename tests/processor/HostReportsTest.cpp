// What the processor tells a host about itself: the defaults a host resets
// to, the delay of the oversampling filters, and how long the sound rings on.

#include "engine/Decimator.h"
#include "support/Measure.h"
#include "support/TestProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>

TEST (HostReports, EveryDeclaredDefaultIsWhatANewInstanceHolds)
{
    TestProcessor fresh;

    for (auto* parameter : fresh.getParameters())
    {
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        EXPECT_NEAR (parameter->getDefaultValue(), parameter->getValue(), 1e-6f)
            << ranged->getParameterID() << ": a host's reset would move it";
    }
}

TEST (HostReports, AHostResetSoundsAsANewInstanceDoes)
{
    const std::vector<TestProcessor::Note> chord = { { 57, 0, 24000 }, { 60, 0, 24000 }, { 64, 0, 24000 } };
    TestProcessor fresh;
    const auto expected = fresh.render (48000, chord);

    // Another sound, then every parameter back to its default as a host's "reset" does.
    TestProcessor reset;
    reset.loadPreset (5);
    reset.set ("volume", 1.0f);
    for (auto* parameter : reset.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
    reset.prepareToPlay (48000.0, 512);
    const auto heard = reset.render (48000, chord);

    EXPECT_NEAR (measure::decibels (measure::rms (heard.first) / measure::rms (expected.first)), 0.0, 0.01);
}

TEST (HostReports, LatencyIsTheOversamplingFiltersDelay)
{
    // The decimator's delay is measured in its own tests; here, that the host is told it.
    const struct
    {
        float quality;
        int samples;
    } cases[] = { { 0.0f, 24 }, { 1.0f, 27 }, { 2.0f, 29 } };

    for (const auto& c : cases)
    {
        TestProcessor p;
        p.set ("quality", c.quality);
        p.prepareToPlay (48000.0, 512);
        EXPECT_EQ (p.getLatencySamples(), c.samples) << "quality " << c.quality;
        EXPECT_EQ (p.getLatencySamples(), juce::roundToInt (Decimator::delayInHostSamples (2 << (int) c.quality)));
    }
}

TEST (HostReports, TailLastsUntilTheEchoesAndReverbHaveDied)
{
    struct Case
    {
        const char* name;
        bool delay, reverb;
    };

    for (const auto& c : { Case { "dry", false, false }, Case { "delay", true, false }, Case { "reverb", false, true },
                           Case { "delay and reverb", true, true } })
    {
        TestProcessor p;
        p.set ("analog", 0.0f);
        p.set ("env_r", 0.3f);
        p.set ("dly_on", c.delay ? 1.0f : 0.0f);
        p.set ("dly_time", 2.0f); // 1/16: 0.125 s at 120 BPM
        p.set ("dly_fb", 0.5f);
        p.set ("dly_mix", 0.5f);
        p.set ("rev_on", c.reverb ? 1.0f : 0.0f);
        p.set ("rev_size", 0.5f);
        p.set ("rev_mix", 0.5f);

        const auto tail = p.getTailLengthSeconds();
        const auto noteOff = 12000;
        const auto length = noteOff + (int) std::ceil ((tail + 1.0) * 48000.0);
        const auto out = p.render (length, { { 60, 0, noteOff } }).first;

        const auto peak = measure::peak (out, 0, noteOff);
        const auto end = noteOff + (int) (tail * 48000.0);
        const auto levelAt = [&] (int sample) {
            return measure::decibels (measure::peak (out, sample, sample + 4800) / peak);
        };

        EXPECT_LT (levelAt (end), -60.0) << c.name << ": still sounding when the reported tail ends (" << tail << " s)";
        // Not padded out of all proportion: a third of the way in, it is still to be heard.
        EXPECT_GT (levelAt (noteOff + (int) (tail * 48000.0 / 3.0)), -75.0) << c.name << ", tail " << tail << " s";
    }
}

namespace {
/** Counts, per parameter, the values a host's listener would hear of. */
struct HeardValues : juce::AudioProcessorListener
{
    std::map<int, float> values;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        values[index] = value;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};

/** A processor as the LV2 wrapper makes it. */
std::unique_ptr<TestProcessor> makeAsLv2()
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
    auto p = std::make_unique<TestProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return p;
}
} // namespace

TEST (HostReports, AnLv2HostHearsEveryValueAtStartAfterAStateAndAfterAPreset)
{
    auto source = makeAsLv2();
    source->loadPreset (3);
    source->set ("vcf_res", 0.81f);
    juce::MemoryBlock state;
    source->getStateInformation (state);

    const struct
    {
        const char* name;
        std::function<void (TestProcessor&)> action;
    } cases[] = {
        { "the instance starts", [] (TestProcessor& p) { p.prepareToPlay (48000.0, 512); } },
        { "a state is restored",
          [&] (TestProcessor& p) { p.setStateInformation (state.getData(), (int) state.getSize()); } },
        { "a program is picked", [] (TestProcessor& p) { p.setCurrentProgram (7); } },
    };

    for (const auto& c : cases)
    {
        auto p = makeAsLv2();
        HeardValues heard;
        p->addListener (&heard);
        c.action (*p);
        p->process (512); // the wrapper sends what it heard to an LV2 host at the end of a block
        p->removeListener (&heard);

        ASSERT_EQ (heard.values.size(), (size_t) p->getParameters().size()) << c.name;
        for (auto* parameter : p->getParameters())
            EXPECT_EQ (heard.values[parameter->getParameterIndex()], parameter->getValue()) << c.name;
    }
}

namespace {
/** What the VST3 wrapper keeps for the host when values change off the
    framework's message thread: the last value told per parameter, handed to
    the host with a later block. Like the wrapper, it hears nothing while a
    state is being restored or while it applies the host's own changes. */
struct HostBoundValues : juce::AudioProcessorListener
{
    std::map<int, float> values;
    bool deaf = false;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        if (! deaf)
            values[index] = value;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};
} // namespace

TEST (HostReports, AProgramChangeNeverUndoesWhatCameAfterIt)
{
    // A session saved with a program picked from the host and two edits after it.
    TestProcessor saved;
    saved.setCurrentProgram (5);
    saved.set ("vcf_res", 0.8f);
    saved.set ("env_r", 0.9f);
    juce::MemoryBlock state;
    saved.getStateInformation (state);

    const struct
    {
        const char* name;
        std::function<void (TestProcessor&, HostBoundValues&)> reopen;
    } cases[] = {
        { "the host sets the program, then restores the state",
          [&] (TestProcessor& p, HostBoundValues& host) {
              p.setCurrentProgram (5);
              host.deaf = true;
              p.setStateInformation (state.getData(), (int) state.getSize());
              host.deaf = false;
          } },
        { "the host sets the program, then its own values",
          [&] (TestProcessor& p, HostBoundValues& host) {
              p.setCurrentProgram (5);
              host.deaf = true;
              p.parameters.getParameter ("vcf_res")->setValueNotifyingHost (0.8f);
              p.parameters.getParameter ("env_r")->setValueNotifyingHost (0.9f);
              host.deaf = false;
          } },
    };

    for (const auto& c : cases)
    {
        TestProcessor p;
        HostBoundValues host;
        p.addListener (&host);
        c.reopen (p, host);
        p.process (512);
        p.removeListener (&host);

        EXPECT_FLOAT_EQ (p.parameters.getParameter ("vcf_res")->getValue(), 0.8f) << c.name;
        for (auto* parameter : p.getParameters())
        {
            if (host.values.count (parameter->getParameterIndex()) > 0)
            {
                EXPECT_EQ (host.values[parameter->getParameterIndex()], parameter->getValue())
                    << c.name << ": the host would be handed a stale value of "
                    << dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID();
            }
        }
    }
}
