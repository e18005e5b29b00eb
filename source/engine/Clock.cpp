#include "Clock.h"

#include "SynthEngine.h"

#include <algorithm>
#include <cmath>

Clock::Event Clock::modulator (float previousPhase, float phase, bool wrapped, float gateLength) noexcept
{
    Event event;
    event.tick = wrapped;
    event.gateOff = previousPhase < gateLength && gateLength <= phase;
    return event;
}

Clock::Event Clock::hostTempo (double stepPosition, float swing, float gateLength, double wobble) noexcept
{
    Event event;
    const auto step = (std::int64_t) std::floor (stepPosition + tolerance);

    if (lastStep >= 0 && step == lastStep - 1 && (double) lastStep - stepPosition < wobble)
    {
        event.step = lastStep; // fell back just behind the step's start: still in it
        return event;
    }

    const auto fraction = std::max (stepPosition - (double) step, 0.0) + tolerance;
    const auto offset = (step & 1) != 0 ? (double) swing * 0.5 : 0.0;
    event.step = step;

    if (step != lastStep && fraction >= offset)
    {
        if (lastStep < 0 && fraction >= 0.5)
        {
            // Started in the second half of a step: wait for the next one.
            lastStep = step;
        }
        else
        {
            event.tick = true;
            gatePending = true;
            gateOffPoint = offset + (double) gateLength * (1.0 - offset);
            lastStep = step;
        }
    }

    if (gatePending && step == lastStep && fraction >= gateOffPoint)
    {
        gatePending = false;
        event.gateOff = true;
    }

    return event;
}

//==============================================================================
void SynthEngine::runClock (float previousPhase) noexcept
{
    if (! settings.hostClock)
    {
        const auto event = Clock::modulator (previousPhase, lfo.phase, lfo.wrapped, settings.gateLength);

        if (event.tick || event.gateOff)
            renderSpan(); // the voices' records current before a step touches them

        if (event.tick)
            clockTick();

        if (event.gateOff)
            sequencerGateOff();

        return;
    }

    clock.followHost (hostPlaying);
    const auto beats = (double) samplePosition * tempo / 60.0 / (double) hostRate + beatPosition;
    const auto stepBeats = std::max (settings.clockStep, 0.001);
    const auto event =
        clock.hostTempo (beats / stepBeats, settings.swing, settings.gateLength, Clock::wobbleBeats / stepBeats);

    if (event.tick || event.gateOff)
        renderSpan();

    if (event.tick)
    {
        if (sequencerPlaying() && hostPlaying)
        {
            // The step that follows lands on the host's step: the sequence follows the song position.
            const auto length = (std::int64_t) sequence.length;
            sequencer.position = (int) (((event.step - 1) % length + length) % length);
        }

        clockTick();
    }

    if (event.gateOff)
        sequencerGateOff();
}

int SynthEngine::quietClockSamples (int position, int maxSamples) noexcept
{
    // The clock changes state only where the step position crosses a step
    // boundary, the swing point of a step that has not ticked, or the gate
    // point of one that has; below the next such point hostTempo() does
    // nothing. The position is estimated without divisions, from rates kept
    // while the tempo, the step and the call's start stay; the margin of
    // 1e-7 steps covers both that estimate's rounding and runClock()'s.
    clock.followHost (hostPlaying);
    const auto stepBeats = std::max (settings.clockStep, 0.001);
    const auto stepPosition = [&] (int at) {
        return ((double) at * tempo / 60.0 / (double) hostRate + beatPosition) / stepBeats;
    };

    if (! (tempo > 0.0))
        return 0;

    if (tempo != clockRates.tempo || stepBeats != clockRates.stepBeats || beatPosition != clockRates.beatPosition
        || hostRate != clockRates.hostRate)
        clockRates = { tempo,
                       stepBeats,
                       beatPosition,
                       hostRate,
                       beatPosition / stepBeats,
                       tempo / 60.0 / (double) hostRate / stepBeats,
                       stepBeats * 60.0 * (double) hostRate / tempo };

    constexpr auto margin = 1.0e-7;
    const auto p = clockRates.stepsAtStart + (double) position * clockRates.stepsPerSample;
    if (! (std::abs (p) < 1.0e8))
        return 0;

    const auto step = (std::int64_t) std::floor (p + Clock::tolerance);
    if (! (p + Clock::tolerance - (double) step >= margin)) // too near a step's start to tell which step it is
        return 0;

    auto boundary = (double) step + 1.0;

    if (step != clock.lastStep)
        boundary = std::min (boundary, (double) step + ((step & 1) != 0 ? (double) settings.swing * 0.5 : 0.0));
    else if (clock.gatePending)
        boundary = std::min (boundary, (double) step + clock.gateOffPoint);

    boundary -= Clock::tolerance + margin;
    if (! (p < boundary))
        return 0;

    // Far from the boundary a sample's worth of room spares checking the last sample.
    const auto room = (boundary - p) * clockRates.samplesPerStep;
    if (room >= (double) maxSamples + 1.0)
        return maxSamples;

    auto quiet = (int) std::max (std::min ((double) maxSamples, room), 0.0);
    while (quiet > 0 && ! (stepPosition (position + quiet - 1) < boundary))
        quiet /= 2;

    return quiet;
}

void SynthEngine::clockTick() noexcept
{
    lfo.sampleAndHold();

    if (panelChoice (PanelIndex::envTrig, 3) == 2)
        for (auto& voice : voices)
            if (voice.gate)
                voice.trigger();

    if (sequencerPlaying())
        advanceSequencer();
    else if (panelChoice (PanelIndex::arpMode, 4) != 0)
        arpStep();
}
