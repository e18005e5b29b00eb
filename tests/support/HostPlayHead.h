#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdint>

/** A host transport for tests: plays (or stands) at a tempo from a beat, and
    reports the beat of each block's first sample. The test advances it by
    the block length after each block; a jump is a new startBeat with
    samples reset to 0.

    How it reports is chosen as hosts differ: every block (VST3 hosts), only
    in the first block after a change and nothing after it (LV2 hosts through
    the framework's wrapper), the first position over and over, or a frame
    count and tempo without a beat. */
struct HostPlayHead : juce::AudioPlayHead
{
    enum class Reports
    {
        everyBlock,
        onChangeOnly,
        firstPositionRepeated,
        framesWithoutBeat
    };

    double bpm = 120.0;
    double sampleRate = 48000.0;
    double startBeat = 0.0;
    std::int64_t samples = 0;
    bool playing = true;
    Reports reports = Reports::everyBlock;

    double beat() const noexcept { return startBeat + (double) samples * bpm / 60.0 / sampleRate; }

    juce::Optional<PositionInfo> getPosition() const override
    {
        const auto changed = samples == 0;
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (playing);

        switch (reports)
        {
            case Reports::everyBlock: info.setPpqPosition (beat()); break;
            case Reports::onChangeOnly:
                if (! changed)
                    return {};
                info.setPpqPosition (beat());
                break;
            case Reports::firstPositionRepeated: info.setPpqPosition (startBeat); break;
            case Reports::framesWithoutBeat:
                info.setTimeInSamples ((std::int64_t) std::llround (beat() * 60.0 / bpm * sampleRate));
                break;
        }

        return info;
    }
};
