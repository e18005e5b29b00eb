#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Follows the host's transport from one block to the next and gives the
    tempo and the beat position the block starts at.

    Hosts differ in what they report. VST3 hosts and the standalone give a
    position with every block. LV2 hosts send a new time position only when
    it changes discontinuously (start, stop, locate, tempo change), and the
    plug-in is expected to carry it forward from the tempo and the samples
    played; the framework's LV2 wrapper then reports no position at all for
    the blocks in between. Some LV2 hosts describe the position by bar, beat
    in the bar and frame rather than by an absolute beat. So a rolling
    transport is carried forward at its tempo whenever a block brings no new
    position: when the host reports none, when it repeats the previous one,
    and when it gives no beat at all (then the frame count places it). While
    the host is stopped, a free-running counter advances at the host's tempo
    (120 BPM without one). */
class HostTransport
{
public:
    struct Block
    {
        double beat = 0.0; // beats (quarter notes) at the block's first sample
        double bpm = 120.0;
        bool playing = false; // the host's transport rolls
    };

    /** The tempo and position of the next block of numSamples samples at sampleRate Hz. */
    Block next (const juce::Optional<juce::AudioPlayHead::PositionInfo>& position, int numSamples,
                double sampleRate) noexcept;

private:
    /** The host's beat at the block start as the host gives it, if it gives one. */
    static juce::Optional<double> givenBeat (const juce::AudioPlayHead::PositionInfo& position, double bpm,
                                             double sampleRate) noexcept;

    double freeRunningBeat = 0.0;
    bool rolling = false;                 // following a rolling host transport
    double expectedBeat = 0.0;            // where a rolling transport is at the start of the next block
    juce::Optional<double> lastGivenBeat; // the host's position in the previous block, when it gave one
    double hostBpm = 120.0;
};
