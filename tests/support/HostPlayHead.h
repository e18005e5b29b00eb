#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>

/** A host transport for tests: plays (or stands) at a tempo from a beat, and
    reports the beat of each block's first sample. The test advances it by
    the block length after each block; a jump is a new startBeat with
    samples reset to 0. */
struct HostPlayHead : juce::AudioPlayHead
{
    double bpm = 120.0;
    double sampleRate = 48000.0;
    double startBeat = 0.0;
    std::int64_t samples = 0;
    bool playing = true;

    double beat() const noexcept { return startBeat + (double) samples * bpm / 60.0 / sampleRate; }

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (playing);
        info.setPpqPosition (beat());
        return info;
    }
};
