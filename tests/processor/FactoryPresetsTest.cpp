// The factory bank as a musician meets it: 44 presets in a fixed order, each
// playing a phrase of its category cleanly and at a level that sits with the
// others of its kind, and no two of them the same sound.

#include "support/HostPlayHead.h"
#include "support/Measure.h"
#include "support/TestProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {
/** A phrase for a preset of this category: notes in samples at 48 kHz. */
std::vector<TestProcessor::Note> phraseFor (const juce::String& category)
{
    const auto at = [] (double seconds) { return (int) std::lround (seconds * 48000.0); };
    if (category == "Bass")
        return { { 36, at (0), at (0.2) },     { 36, at (0.25), at (0.45) }, { 31, at (0.5), at (0.7) },
                 { 34, at (0.75), at (0.95) }, { 36, at (1.0), at (1.45) },  { 39, at (1.5), at (1.7) } };
    if (category == "Lead")
        return { { 60, at (0), at (0.5) },
                 { 63, at (0.45), at (0.95) },
                 { 67, at (0.9), at (1.4) },
                 { 70, at (1.35), at (2.2) } };
    if (category == "Poly" || category == "Ambient" || category == "Arp")
        return { { 48, at (0), at (2.5) }, { 55, at (0), at (2.5) }, { 63, at (0), at (2.5) } };
    return { { 48, at (0), at (0.15) }, { 48, at (0.75), at (0.9) }, { 55, at (1.5), at (2.1) } };
}

struct Rendered
{
    juce::String name, category;
    std::vector<float> left, right;
    double loudness = 0.0; // RMS dBFS over the phrase
};

Rendered render (int index)
{
    TestProcessor synth;
    HostPlayHead head; // 120 BPM, playing from bar 1
    synth.setPlayHead (&head);
    synth.loadPreset (index);
    synth.prepareToPlay (48000.0, 512);

    const auto& row = synth.presets[(size_t) index];
    const auto plays = synth.getSequence().length > 0 || row.category == "Arp";
    const auto length = 48000 * (plays ? 6 : 3);
    const auto notes = row.category == "Seq" || (row.category == "Ambient" && synth.getSequence().length > 0)
                           ? std::vector<TestProcessor::Note> {}
                           : phraseFor (row.category);

    Rendered r { row.name, row.category, {}, {} };
    juce::MidiBuffer all;
    for (const auto& n : notes)
    {
        all.addEvent (juce::MidiMessage::noteOn (1, n.note, (juce::uint8) n.velocity), n.onSample);
        all.addEvent (juce::MidiMessage::noteOff (1, n.note), n.offSample);
    }
    for (int start = 0; start < length; start += 512)
    {
        juce::MidiBuffer midi;
        midi.addEvents (all, start, 512, -start);
        auto block = synth.process (512, midi);
        head.samples += 512;
        r.left.insert (r.left.end(), block.getReadPointer (0), block.getReadPointer (0) + 512);
        r.right.insert (r.right.end(), block.getReadPointer (1), block.getReadPointer (1) + 512);
    }
    r.loudness = measure::decibels (
        std::sqrt (0.5 * (std::pow (measure::rms (r.left), 2) + std::pow (measure::rms (r.right), 2))));
    return r;
}
} // namespace

TEST (FactoryPresets, EachPlaysCleanlyAtTheLevelOfItsCategory)
{
    std::vector<Rendered> all;
    for (int i = 0; i < 44; ++i)
        all.push_back (render (i));

    std::map<juce::String, std::vector<double>> byCategory;
    for (const auto& r : all)
        byCategory[r.category].push_back (r.loudness);

    for (const auto& r : all)
    {
        SCOPED_TRACE (r.name.toStdString());
        int overKnee = 0;
        for (size_t i = 0; i < r.left.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (r.left[i]) && std::isfinite (r.right[i]));
            overKnee += std::abs (r.left[i]) > 0.8f || std::abs (r.right[i]) > 0.8f ? 1 : 0;
        }
        EXPECT_LT ((double) overKnee / (double) r.left.size(), 0.005) << "lives above the soft clipper's knee";
        EXPECT_GT (r.loudness, -40.0) << "plays audibly";

        auto levels = byCategory[r.category];
        std::sort (levels.begin(), levels.end());
        const auto median = levels.size() % 2 == 1 ? levels[levels.size() / 2]
                                                   : 0.5 * (levels[levels.size() / 2 - 1] + levels[levels.size() / 2]);
        EXPECT_NEAR (r.loudness, median, 6.0) << "loudness against its category's median";
    }
}

TEST (FactoryPresets, NoTwoAreNearlyTheSame)
{
    // The distance of two presets: the summed absolute difference of their 64
    // normalised parameter values (a knob's whole travel counts 1), plus 1
    // when their sequences differ. Nearly the same is less than half a knob.
    TestProcessor synth;
    std::vector<std::vector<double>> vectors;
    std::vector<kv::Sequence> sequences;
    for (int i = 0; i < (int) synth.presets.size(); ++i)
    {
        synth.loadPreset (i);
        std::vector<double> v;
        for (auto* parameter : synth.getParameters())
            v.push_back (parameter->getValue());
        vectors.push_back (v);
        sequences.push_back (synth.getSequence());
    }

    for (size_t a = 0; a < vectors.size(); ++a)
        for (size_t b = a + 1; b < vectors.size(); ++b)
        {
            double distance = 0.0;
            for (size_t k = 0; k < vectors[a].size(); ++k)
                distance += std::abs (vectors[a][k] - vectors[b][k]);
            const auto sameSequence =
                sequences[a].length == sequences[b].length
                && std::equal (sequences[a].steps.begin(), sequences[a].steps.begin() + sequences[a].length,
                               sequences[b].steps.begin());
            EXPECT_GT (distance + (sameSequence ? 0.0 : 1.0), 0.5)
                << synth.presets[a].name << " and " << synth.presets[b].name;
        }
}
