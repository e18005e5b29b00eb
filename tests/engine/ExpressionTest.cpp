// Per-note expression in the engine: channel bends, pressure and slide, and
// keys that share a note number on different channels.

#include "support/Measure.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {
constexpr double rate = 48000.0;

double hz (double pitch) { return 440.0 * std::pow (2.0, (pitch - 69.0) / 12.0); }

double pitchNear (const std::vector<float>& signal, double nominal, int start, int end)
{
    return measure::pitchAmongOthers (signal, nominal, rate, start, end);
}

double cents (double measured, double pitch) { return 1200.0 * std::log2 (measured / hz (pitch)); }

/** No envelope on the cutoff: a moving cutoff moves a tone's phase, which
    reads as a pitch a tenth of a cent off. */
struct SteadyEngine : TestEngine
{
    SteadyEngine() { panel[PanelIndex::vcfEnv] = 0.0f; }
};

struct PolyEngine : SteadyEngine
{
    PolyEngine() { settings.voices = 8; }
};

/** The voices that sound note on a channel, gated. */
int gatedVoices (const SynthEngine& engine, int note, int channel)
{
    auto count = 0;
    for (const auto& voice : engine.voices)
        count += voice.gate && voice.note == note && voice.channel == channel ? 1 : 0;
    return count;
}
} // namespace

TEST (Expression, ChannelBendsMoveOnlyTheirOwnNotes)
{
    // Two notes bend apart while the third, on a channel of its own, stays.
    PolyEngine engine;
    engine.noteOn (57, 0.8f, 1);
    engine.noteOn (69, 0.8f, 2);
    engine.noteOn (74, 0.8f, 3);
    engine.run (4800);
    engine.setChannelBend (1, 2.0f);
    engine.setChannelBend (2, -5.0f);
    const auto out = engine.run (48000);

    const struct
    {
        double pitch;
        const char* what;
    } cases[] = { { 59.0, "+2 on channel 2" }, { 64.0, "-5 on channel 3" }, { 74.0, "unbent on channel 4" } };

    for (const auto& c : cases)
        EXPECT_NEAR (cents (pitchNear (out, hz (c.pitch), 4800, 48000), c.pitch), 0.0, 0.1) << c.what;
}

TEST (Expression, MonoFollowsTheSoundingKeysChannel)
{
    // A legato change to a key on another channel takes that channel's bend.
    SteadyEngine engine;
    engine.setChannelBend (1, 2.0f);
    engine.setChannelBend (2, -1.0f);
    engine.noteOn (57, 0.8f, 1);
    auto out = engine.run (24000);
    EXPECT_NEAR (cents (pitchNear (out, hz (59.0), 2400, 24000), 59.0), 0.0, 0.1) << "the first key";

    engine.noteOn (65, 0.8f, 2);
    out = engine.run (24000);
    EXPECT_NEAR (cents (pitchNear (out, hz (64.0), 2400, 24000), 64.0), 0.0, 0.1) << "the legato key";

    // Releasing it falls back to the first key, bent by its own channel again.
    engine.noteOff (65, 2);
    out = engine.run (24000);
    EXPECT_NEAR (cents (pitchNear (out, hz (59.0), 2400, 24000), 59.0), 0.0, 0.1) << "back to the first key";
}

TEST (Expression, AReleaseEndsOnlyItsChannelsKeyOfASharedNote)
{
    // Channels 2 and 3 both hold note 60; channel 2 lets go.
    const struct
    {
        const char* what;
        int voices;
        bool hold;
    } cases[] = { { "poly", 8, false }, { "poly with Hold", 8, true }, { "mono", 1, false } };

    for (const auto& c : cases)
    {
        TestEngine engine;
        engine.settings.voices = c.voices;
        engine.panel[PanelIndex::hold] = c.hold ? 1.0f : 0.0f;
        engine.run (64);
        engine.setChannelBend (2, 3.0f);
        engine.noteOn (60, 0.8f, 1);
        engine.noteOn (60, 0.8f, 2);
        engine.run (256);
        engine.noteOff (60, 1);
        engine.run (256);

        if (c.hold)
        {
            engine.panel[PanelIndex::hold] = 0.0f;
            engine.run (256);
        }

        EXPECT_EQ (gatedVoices (engine, 60, 1), 0) << c.what;
        EXPECT_EQ (gatedVoices (engine, 60, 2), 1) << c.what << ": channel 3's note sounds on";
        EXPECT_NEAR (engine.voices[c.voices == 1 ? 0 : 1].noteBend, 3.0f, 1.0e-4f) << c.what;
        EXPECT_EQ (engine.heldNotes, std::vector<int> { 60 }) << c.what;

        engine.noteOff (60, 2);
        engine.run (64);
        EXPECT_EQ (gatedVoices (engine, 60, 2), 0) << c.what;
        EXPECT_TRUE (engine.heldNotes.empty()) << c.what;

        for (const auto& voice : engine.voices)
            EXPECT_FALSE (voice.gate) << c.what;
    }
}

TEST (Expression, AReleaseOnAChannelThatNeverPressedTheKeyStillEndsIt)
{
    // A zone that went away between a key's press and its release: the
    // release arrives on another channel, and nothing may hang.
    PolyEngine engine;
    engine.noteOn (60, 0.8f, 4);
    engine.noteOn (60, 0.8f, 5);
    engine.run (64);
    engine.noteOff (60);
    engine.run (64);

    for (const auto& voice : engine.voices)
        EXPECT_FALSE (voice.gate);
    EXPECT_TRUE (engine.heldNotes.empty());
}

TEST (Expression, KeyPressureMovesOnlyItsOwnNote)
{
    // With the level following pressure fully, a chord is silent but for the
    // note whose key is pressed.
    PolyEngine engine;
    engine.expression.pressureLevel = 1.0f;
    for (const auto note : { 57, 64, 74 })
        engine.noteOn (note, 0.8f);
    engine.setKeyPressure (64, -1, 1.0f);
    const auto out = engine.run (24000);

    const auto level = [&] (int note) { return measure::tone (out, hz (note), rate, 4800, 16384).amplitude; };
    EXPECT_GT (level (64), 0.02);
    EXPECT_LT (measure::decibels (level (57) / level (64)), -60.0);
    EXPECT_LT (measure::decibels (level (74) / level (64)), -60.0);
}

TEST (Expression, PressureAndSlideMoveTheCutoffAsTheKnobDoes)
{
    // Full pressure at +2 octaves sounds as the cutoff knob turned up two
    // octaves; a slide half-way up at 2 octaves as one octave.
    const auto knobOctaves = std::log2 (2000.0f);
    const struct
    {
        const char* what;
        float pressureCutoff, slideCutoff;
        int slideFrom, slideTo;
        float octaves;
    } cases[] = { { "pressure", 2.0f, 0.0f, -1, -1, 2.0f },
                  { "pressure down", -1.5f, 0.0f, -1, -1, -1.5f },
                  { "slide", 0.0f, 2.0f, 20, 20 + 127 / 2, 2.0f * 63.0f / 127.0f } };

    for (const auto& c : cases)
    {
        PolyEngine expressive, turned;
        expressive.expression.pressureCutoff = c.pressureCutoff;
        expressive.expression.slideCutoff = c.slideCutoff;
        turned.panel[PanelIndex::vcfFreq] += c.octaves / knobOctaves;

        expressive.noteOn (48, 0.8f, 1);
        turned.noteOn (48, 0.8f, 1);
        if (c.slideFrom >= 0)
        {
            expressive.setChannelSlide (1, c.slideFrom); // the start, which moves nothing
            expressive.setChannelSlide (1, c.slideTo);
        }
        else
        {
            expressive.setChannelPressure (1, 1.0f);
        }

        const auto a = expressive.run (24000);
        const auto b = turned.run (24000);
        EXPECT_GT (measure::correlation (a, b, 4800), 0.9999) << c.what;
        EXPECT_NEAR (measure::decibels (measure::rms (a, 4800) / measure::rms (b, 4800)), 0.0, 0.05) << c.what;
    }
}

TEST (Expression, UnusedExpressionLeavesEverySampleAsItWas)
{
    // Amounts at 0: pressure of every kind changes nothing, to the sample,
    // nor does a bend on a channel no note plays on.
    PolyEngine plain, pressed;
    for (auto* engine : { &plain, &pressed })
        for (const auto note : { 48, 55, 64 })
            engine->noteOn (note, 0.8f);

    pressed.setCommonPressure (0.7f);
    pressed.setKeyPressure (55, -1, 1.0f);
    pressed.setChannelBend (9, 12.0f);
    pressed.setChannelSlide (9, 100);

    const auto a = plain.run (9600), b = pressed.run (9600);
    EXPECT_EQ (a, b);
}

TEST (Expression, PressureIsSmoothedAtTheControlRate)
{
    // A jump of pressure that the level follows fully takes about the
    // smoothing's 10 ms, not one sample.
    PolyEngine engine;
    engine.expression.pressureLevel = 1.0f;
    engine.noteOn (60, 0.8f);
    engine.run (4800);
    EXPECT_EQ (engine.voices[0].amp, 0.0f);

    engine.setCommonPressure (1.0f);
    engine.run (48); // 1 ms
    const auto early = engine.voices[0].pressure;
    engine.run (480 - 48);
    const auto at10ms = engine.voices[0].pressure;
    engine.run (4800);

    EXPECT_NEAR (early, 1.0 - std::exp (-0.1), 0.01);
    EXPECT_NEAR (at10ms, 1.0 - std::exp (-1.0), 0.01);
    EXPECT_NEAR (engine.voices[0].pressure, 1.0f, 1.0e-4f);
}

TEST (Expression, ArpeggiatedNotesTakeNoPerNoteExpression)
{
    // Keys drive the arpeggio; its notes follow only what every note shares.
    PolyEngine engine;
    engine.panel[PanelIndex::arpMode] = 1.0f;
    engine.setChannelBend (1, 2.0f);
    engine.setChannelPressure (1, 1.0f);
    engine.noteOn (60, 0.8f, 1);
    engine.run (4800);
    engine.setKeyPressure (60, 1, 1.0f);
    engine.run (480);

    auto sounding = 0;
    for (const auto& voice : engine.voices)
    {
        if (! voice.active)
            continue;
        ++sounding;
        EXPECT_EQ (voice.channel, -1);
        EXPECT_EQ (voice.noteBend, 0.0f);
        EXPECT_EQ (voice.pressure, 0.0f);
    }
    EXPECT_GT (sounding, 0);
}
