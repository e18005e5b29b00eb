#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

namespace kv {

/** The step sequencer's record: 100 fixed step slots and the number in use.
    A plain value of fixed size, so it can be copied between threads without
    allocating. Steps at index >= length are never played, shown or saved. */
struct Sequence
{
    static constexpr int maxSteps = 100;

    struct Step
    {
        std::uint8_t note = 60; // MIDI note, kept while the step is a rest
        bool rest = false;
        bool tie = false; // held into the next step
        bool accent = false;
        bool slide = false;             // glides from the previous note
        std::uint8_t probability = 100; // percent chance that the step plays

        bool operator== (const Step& other) const noexcept;
        bool operator!= (const Step& other) const noexcept { return ! (*this == other); }
    };

    std::array<Step, maxSteps> steps {};
    std::int32_t length = 0;

    /** Sets the number of steps in use, clamped to 0..100. Steps newly exposed
        by growing become rests carrying the note before them (48 for step 0). */
    void setLength (int newLength) noexcept;

    /** The steps in use as a JSON array of step texts. */
    juce::var toVar() const;

    /** Reads an array of step texts; anything else gives an empty sequence. */
    static Sequence fromVar (const juce::var& value);

    /** One step as text: "C2", "C2 acc", "G2 slide 50%", "- acc". */
    static juce::String stepToText (const Step& step);

    /** Reads one step's text; a rest or an unreadable note takes previousNote. */
    static Step stepFromText (const juce::String& text, int previousNote);
};

static_assert (sizeof (Sequence::Step) == 6, "a step is six one-byte fields");
static_assert (std::is_trivially_copyable_v<Sequence>, "the sequence is copied under a spin lock");

/** "C4" for 60, "C-1" for 0, "G9" for 127 (sharps only). */
juce::String noteName (int note);

/** The note of a name such as "C4", "c#3" or "C-1", clamped to 0..127; -1 when unreadable. */
int parseNoteName (const juce::String& text);

} // namespace kv
