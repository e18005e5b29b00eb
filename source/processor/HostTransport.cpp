#include "HostTransport.h"

#include <cmath>

namespace {
bool usableTempo (double bpm) noexcept { return std::isfinite (bpm) && bpm > 0.0 && bpm < 10000.0; }
} // namespace

juce::Optional<double> HostTransport::givenBeat (const juce::AudioPlayHead::PositionInfo& position, double bpm,
                                                 double sampleRate) noexcept
{
    if (const auto ppq = position.getPpqPosition(); ppq.hasValue() && std::isfinite (*ppq))
        return *ppq;

    if (const auto samples = position.getTimeInSamples(); samples.hasValue() && sampleRate > 0.0)
        return (double) *samples / sampleRate * bpm / 60.0;

    return {};
}

HostTransport::Block HostTransport::next (const juce::Optional<juce::AudioPlayHead::PositionInfo>& position,
                                          int numSamples, double sampleRate) noexcept
{
    Block block;

    if (position.hasValue())
    {
        const auto bpm = position->getBpm();
        block.bpm = bpm.hasValue() && usableTempo (*bpm) ? *bpm : (rolling ? hostBpm : 120.0);
        block.playing = position->getIsPlaying();

        if (block.playing)
        {
            const auto given = givenBeat (*position, block.bpm, sampleRate);

            if (! given.hasValue())
                block.beat = rolling ? expectedBeat : 0.0;
            else if (rolling && lastGivenBeat == given)
                block.beat = expectedBeat; // the same position again: the transport has rolled on from it
            else
                block.beat = *given;

            lastGivenBeat = given;
        }
    }
    else if (rolling)
    {
        // No news from the host: its transport rolls on at the tempo it last gave.
        block.bpm = hostBpm;
        block.playing = true;
        block.beat = expectedBeat;
    }

    rolling = block.playing;

    if (block.playing)
    {
        hostBpm = block.bpm;
        expectedBeat = block.beat + numSamples * block.bpm / 60.0 / sampleRate;
    }
    else
    {
        lastGivenBeat = {};
        block.beat = freeRunningBeat;
        freeRunningBeat += numSamples * block.bpm / 60.0 / sampleRate;
    }

    return block;
}
