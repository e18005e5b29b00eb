#include "support/TestProcessor.h"

#include <gtest/gtest.h>

// A few patches rendered once and kept as reference windows, so that a later
// optimisation can show it did not change the sound. RQ58_UPDATE_GOLDEN=1
// rewrites the files from the current output.

namespace {
struct Patch
{
    const char* name;
    std::vector<std::pair<const char*, float>> settings;
    std::vector<TestProcessor::Note> notes;
    std::vector<const char*> sequence = {}; // step texts
};

const Patch patches[] = {
    { "init_saw", {}, { { 48, 0, 9000 } } },
    { "resonant_pulse_unison",
      { { "mix_saw", 0.0f },
        { "mix_pulse", 1.0f },
        { "pw", 0.6f },
        { "pwm_src", 0.0f },
        { "vcf_res", 0.85f },
        { "vcf_freq", 0.35f },
        { "vcf_env", 0.6f },
        { "voices", 2.0f },
        { "unison", 2.0f },
        { "quality", 0.0f } },
      { { 45, 0, 6000 }, { 52, 2000, 9000 } } },
    { "sub_noise_square_lfo",
      { { "mix_sub", 1.0f },
        { "sub_wave", 2.0f },
        { "mix_noise", 0.5f },
        { "lfo_wave", 1.0f },
        { "vcf_mod", 0.5f },
        { "vco_mod", 0.2f },
        { "drive", 1.0f },
        { "quality", 2.0f } },
      { { 36, 100, 8000 } } },
    { "gate_mono_glide",
      { { "vca_mode", 1.0f }, { "porta_mode", 2.0f }, { "portamento", 0.5f }, { "env_trig", 1.0f }, { "tune", 0.8f } },
      { { 60, 0, 5000 }, { 67, 3000, 8000 } } },
    { "effects_all_on",
      { { "env_d", 0.2f },
        { "env_s", 0.0f },
        { "chorus", 3.0f },
        { "chorus_mix", 0.7f },
        { "dly_on", 1.0f },
        { "dly_time", 0.0f }, // 1/32: echoes every 3000 samples, inside the window
        { "dly_fb", 0.6f },
        { "dly_mix", 0.4f },
        { "rev_on", 1.0f },
        { "rev_size", 0.8f },
        { "rev_mix", 0.5f } },
      { { 57, 0, 1500 }, { 64, 2500, 4000 } } },
    { "sequence_slide_accent",
      { { "seq_play", 1.0f },
        { "clock_src", 1.0f },
        { "clock_div", 5.0f }, // 1/32: a step every 3000 samples
        { "gate_len", 0.6f },
        { "vcf_res", 0.5f },
        { "vcf_env", 0.5f },
        { "slide_time", 0.03f } },
      {},
      { "C2 acc", "D#2 slide", "G2 tie", "C3", "- acc" } },
    { "arpeggio_up_two_octaves",
      { { "arp_mode", 3.0f },
        { "arp_oct", 1.0f },
        { "clock_src", 1.0f },
        { "clock_div", 5.0f },
        { "voices", 2.0f },
        { "env_r", 0.2f } },
      { { 48, 0 }, { 52, 0 }, { 55, 0 } } },
};

constexpr int windowStart = 4000, windowLength = 512, stride = 8;

juce::File goldenFile (const char* name)
{
    return juce::File (RQ58_GOLDEN_DIR).getChildFile (juce::String (name) + ".txt");
}
} // namespace

TEST (GoldenOutput, PatchesSoundAsRecorded)
{
    const auto update = juce::SystemStats::getEnvironmentVariable ("RQ58_UPDATE_GOLDEN", {}).isNotEmpty();

    for (const auto& patch : patches)
    {
        TestProcessor synth;
        synth.set ("analog", 0.0f);
        synth.set ("volume", 0.75f); // the windows were recorded at the built-in default
        for (const auto& [id, value] : patch.settings)
            synth.set (id, value);
        if (! patch.sequence.empty())
        {
            juce::Array<juce::var> steps;
            for (auto* step : patch.sequence)
                steps.add (step);
            synth.editSequence ([&steps] (kv::Sequence& s) { s = kv::Sequence::fromVar (steps); });
        }
        synth.prepareToPlay (48000.0, 512);

        const auto [left, right] = synth.render (windowStart + windowLength * stride, patch.notes);

        juce::StringArray lines;
        for (int i = 0; i < windowLength; ++i)
        {
            const auto at = (size_t) (windowStart + i * stride);
            lines.add (juce::String (left[at], 7) + " " + juce::String (right[at], 7));
        }

        const auto file = goldenFile (patch.name);

        if (update)
        {
            ASSERT_TRUE (file.replaceWithText (lines.joinIntoString ("\n") + "\n"));
            continue;
        }

        juce::StringArray recorded;
        file.readLines (recorded);
        recorded.removeEmptyStrings();
        ASSERT_EQ (recorded.size(), windowLength) << "missing " << file.getFullPathName();

        for (int i = 0; i < windowLength; ++i)
        {
            const auto expected = juce::StringArray::fromTokens (recorded[i], " ", {});
            const auto at = (size_t) (windowStart + i * stride);
            ASSERT_NEAR (left[at], expected[0].getFloatValue(), 2e-5f) << patch.name << " sample " << at;
            ASSERT_NEAR (right[at], expected[1].getFloatValue(), 2e-5f) << patch.name << " sample " << at;
        }
    }
}
