#include "SequenceEdits.h"

#include <algorithm>

namespace kv::SequenceEdits {

void lengthDown (Sequence& sequence) noexcept { sequence.setLength (std::max (sequence.length - 1, 1)); }

void lengthUp (Sequence& sequence) noexcept { sequence.setLength (sequence.length + 1); }

void shiftLeft (Sequence& sequence) noexcept
{
    if (sequence.length >= 2)
        std::rotate (sequence.steps.begin(), sequence.steps.begin() + 1, sequence.steps.begin() + sequence.length);
}

void shiftRight (Sequence& sequence) noexcept
{
    if (sequence.length >= 2)
        std::rotate (sequence.steps.begin(), sequence.steps.begin() + sequence.length - 1,
                     sequence.steps.begin() + sequence.length);
}

void transpose (Sequence& sequence, int semitones) noexcept
{
    for (int i = 0; i < sequence.length; ++i)
    {
        auto& note = sequence.steps[(size_t) i].note;
        note = (std::uint8_t) juce::jlimit (0, 127, note + semitones);
    }
}

void clear (Sequence& sequence) noexcept
{
    sequence = Sequence {};
    sequence.setLength (16);
}

void randomise (Sequence& sequence, juce::Random& random)
{
    static constexpr int pentatonicDegrees[] = { 0, 3, 5, 7, 10 };
    static constexpr int minorDegrees[] = { 0, 2, 3, 5, 7, 9, 10 };

    const auto pentatonic = random.nextBool();
    const auto root = random.nextInt (8);
    const auto count = sequence.length >= 8 ? sequence.length : 16;

    sequence = Sequence {};
    sequence.length = count;

    for (int i = 0; i < count; ++i)
    {
        auto& step = sequence.steps[(size_t) i];

        const auto degree = pentatonic ? pentatonicDegrees[random.nextInt (5)] : minorDegrees[random.nextInt (7)];

        int octave = 0;
        if (random.nextFloat() < 0.22f)
            octave = 12;
        else if (random.nextFloat() < 0.08f)
            octave = 24;

        int note = 36 + root + degree + octave;

        if (i % 4 == 0 && random.nextFloat() < 0.5f)
            note = (random.nextBool() ? 36 : 48) + root;

        step.note = (std::uint8_t) note;
        step.rest = i > 0 && random.nextFloat() < 0.2f;
        step.accent = random.nextFloat() < 0.25f;
        step.slide = i > 0 && ! step.rest && random.nextFloat() < 0.15f;
        step.tie = ! step.rest && random.nextFloat() < 0.06f;
    }
}

void mutate (Sequence& sequence, juce::Random& random)
{
    if (sequence.length == 0)
    {
        randomise (sequence, random);
        return;
    }

    const auto changes = std::max (2, sequence.length / 6);

    for (int change = 0; change < changes; ++change)
    {
        auto& step = sequence.steps[(size_t) random.nextInt (sequence.length)];

        switch (random.nextInt (4))
        {
            case 0: step.note = (std::uint8_t) juce::jlimit (0, 127, step.note + (random.nextBool() ? 12 : -12)); break;
            case 1: step.accent = ! step.accent; break;
            case 2: step.slide = ! step.slide; break;
            default: step.rest = ! step.rest; break;
        }
    }
}

} // namespace kv::SequenceEdits
