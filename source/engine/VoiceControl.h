#pragma once

// The voices' control rate in lanes, one lane per voice, written once over
// a lane type as the audio-rate kernel is (float for one voice, a SIMD batch
// for several side by side). For each host sample of a span and each voice:
// glide, drift, the envelope, the expression smoothing, then the pitch, the
// pulse-width target, the cutoff in octaves and the VCA gain, handed to the
// audio-rate kernel in the span's rows of VoiceLanes::inputs.
//
// The engine loads the voices' state into the lanes when it renders a span
// and stores it back after, so the voice records are current between spans;
// anything that touches a voice inside a render call (a clock step, a drift
// target) renders the waiting span first. Terms that hold for the whole span
// (the note's cutoff tracking, velocity and accent gains, pan) are taken
// once per voice as the same partial sums the per-sample expressions start
// with, and the rest is summed in the same order, so each lane computes what
// one voice at a time computes, to the bit. The branches are selections.
//
// A voice whose gate is off, whose envelope has finished and whose gain has
// fallen silent ends on that host sample. Its lane keeps the state it ended
// with through the rest of the span and records the row, so the engine
// renders the rows after it without that voice.

#include "LaneOps.h"
#include "VoiceLanes.h"

/** What every voice reads from one host sample: the modulator's outputs. */
struct ControlRow
{
    float lfoValue; // the selected wave, -1..1
    float vibrato;  // mod wheel vibrato, octaves (0.75 of it in semitones of pitch)
    float triangle; // the triangle, -1..1, for the pulse width and the pressure vibrato
};

/** The voices' control-rate state, structure of arrays, one lane per voice. */
struct VoiceControlLanes
{
    static constexpr int count = VoiceLanes::count;

    // State, carried from host sample to host sample.
    alignas (64) float envStage[count] {}; // Voice::EnvelopeStage as a float
    alignas (64) float envLevel[count] {};
    alignas (64) float glideDistance[count] {}; // semitones still to glide
    alignas (64) float drift[count] {};         // semitones
    alignas (64) float amp[count] {};           // VCA gain of the last host sample
    alignas (64) float previousWidth[count] {};
    alignas (64) float noteBend[count] {}; // semitones
    alignas (64) float pressure[count] {}; // 0..1
    alignas (64) float slide[count] {};    // -1..1

    // Per voice, holding through a span.
    alignas (64) float gliding[count] {};     // 1 while the voice glides, else 0
    alignas (64) float glideShrink[count] {}; // the share of the glide distance kept per host sample
    alignas (64) float targetPitch[count] {};
    alignas (64) float driftTarget[count] {};
    alignas (64) float detune[count] {};
    alignas (64) float noteOctaves[count] {};  // cutoff before the sample's terms: base, keyboard tracking, bend
    alignas (64) float envOctaves[count] {};   // octaves at full envelope, with velocity and accent
    alignas (64) float velocityGain[count] {}; // VCA gain from velocity
    alignas (64) float accentGain[count] {};   // VCA gain from the accent
    alignas (64) float gate[count] {};         // 1 while held
    alignas (64) float panLeft[count] {};
    alignas (64) float panRight[count] {};
    alignas (64) float bendTarget[count] {};
    alignas (64) float pressureTarget[count] {};
    alignas (64) float slideTarget[count] {};

    alignas (64) float alive[count] {}; // 1 for a voice sounding on the span's row being computed
    int lastRow[count] {};              // the row a voice ended on in the span, else -1

    ControlRow rows[VoiceLanes::maxSpan] {};
};

/** Values the control rate needs that hold for a whole chunk. */
struct VoiceControlConstants
{
    float attackCoef, decayCoef, releaseKeep, sustain; // releaseKeep = 1 - the release coefficient
    bool drifting;                                     // analog above 0
    float driftCoef;
    float pitchOffset, lfoPitchDepth; // semitones
    int pwmSource;                    // 0 LFO, 1 manual, 2 envelope
    float pulseWidth;                 // the panel's pw
    float lfoOctaves;
    bool gateMode;
    float gateSmoothCoef;
    float bendSmoothCoef, pressureSmoothCoef;
    float pressureVibrato, pressureOctaves, slideOctaves, pressureLevel;
};

namespace voicecontrol {

/** Rows from..rows-1 of the batch at v0, up to and including the first row on
    which one of its lanes ends; returns the row after the last computed. */
template <typename F>
RQ58_ALWAYS_INLINE int controlLanes (VoiceControlLanes& c, int v0, int from, int rows, const VoiceControlConstants& k,
                                     VoiceLanes& out) noexcept
{
    using L = LaneOps<F>;
    constexpr int lanesWide = L::size;
    const auto load = [v0] (const float* lanes) { return L::load (lanes + v0); };

    const auto alive = load (c.alive) > F (0.5f);

    auto envStage = load (c.envStage);
    auto envLevel = load (c.envLevel);
    auto glideDistance = load (c.glideDistance);
    auto drift = load (c.drift);
    auto amp = load (c.amp);
    auto previousWidth = load (c.previousWidth);
    auto noteBend = load (c.noteBend);
    auto pressure = load (c.pressure);
    auto slide = load (c.slide);

    const auto gliding = load (c.gliding) > F (0.5f);
    const auto glideShrink = load (c.glideShrink);
    const auto targetPitch = load (c.targetPitch);
    const auto driftTarget = load (c.driftTarget);
    const auto detune = load (c.detune);
    const auto noteOctaves = load (c.noteOctaves);
    const auto envOctaves = load (c.envOctaves);
    const auto velocityGain = load (c.velocityGain);
    const auto accentGain = load (c.accentGain);
    const auto gate = load (c.gate);
    const auto gateOff = gate < F (0.5f);
    const auto panLeft = load (c.panLeft);
    const auto panRight = load (c.panRight);
    const auto bendTarget = load (c.bendTarget);
    const auto pressureTarget = load (c.pressureTarget);
    const auto slideTarget = load (c.slideTarget);

    const auto manualWidth = 0.5f - 0.47f * k.pulseWidth;
    const auto halfWidth = 0.5f * k.pulseWidth;
    const auto pressureLevelKeep = 1.0f - k.pressureLevel;

    auto row = from;
    auto ended = F (1.0f) < F (0.0f); // none yet

    for (; row < rows; ++row)
    {
        const auto& global = c.rows[row];

        // Glide: the distance still to go shrinks, and ends a ten-thousandth of a cent from the note.
        const auto shrunk = glideDistance * glideShrink;
        glideDistance = L::select (gliding, L::select (L::abs (shrunk) < F (1.0e-6f), F (0.0f), shrunk), F (0.0f));
        const auto currentPitch = targetPitch + glideDistance;

        if (k.drifting)
            drift = drift + (driftTarget - drift) * F (k.driftCoef);

        // Envelope: attack toward 1.5 until it reaches 1, decay toward the
        // sustain level, release until it falls below 0.00001.
        const auto attackLevel = envLevel + (F (1.5f) - envLevel) * F (k.attackCoef);
        const auto attackDone = attackLevel >= F (1.0f);
        const auto decayLevel = envLevel + (F (k.sustain) - envLevel) * F (k.decayCoef);
        const auto releaseLevel = envLevel * F (k.releaseKeep);
        const auto releaseDone = releaseLevel < F (0.00001f);

        const auto attacking = envStage == F (1.0f);
        const auto decaying = envStage == F (2.0f);
        const auto releasing = envStage == F (4.0f);
        envLevel =
            L::select (attacking, L::select (attackDone, F (1.0f), attackLevel),
                       L::select (decaying, decayLevel,
                                  L::select (releasing, L::select (releaseDone, F (0.0f), releaseLevel), envLevel)));
        envStage =
            L::select (attacking && attackDone, F (2.0f), L::select (releasing && releaseDone, F (0.0f), envStage));

        // Expression.
        noteBend = noteBend + (bendTarget - noteBend) * F (k.bendSmoothCoef);
        pressure = pressure + (pressureTarget - pressure) * F (k.pressureSmoothCoef);
        slide = slide + (slideTarget - slide) * F (k.pressureSmoothCoef);
        const auto pressureVibrato = F (k.pressureVibrato) * pressure * F (global.triangle);

        const auto pitch = currentPitch + drift + detune + F (0.75f * global.vibrato)
                           + F (global.lfoValue * k.lfoPitchDepth) + F (k.pitchOffset) + noteBend
                           + F (0.75f) * pressureVibrato;

        F width;
        if (k.pwmSource == 0)
            width = F (0.5f - halfWidth * (global.triangle + 1.0f) * 0.5f);
        else if (k.pwmSource == 2)
            width = F (0.5f) - F (halfWidth) * envLevel;
        else
            width = F (manualWidth);

        const auto octaves = noteOctaves + F (0.5f) * drift + F (global.vibrato) + envOctaves * envLevel
                             + F (k.lfoOctaves * global.lfoValue) + pressureVibrato + F (k.pressureOctaves) * pressure
                             + F (k.slideOctaves) * slide;

        const auto base = k.gateMode ? L::select (gateOff, F (0.0f), F (1.0f)) : envLevel;
        auto a = base * velocityGain * accentGain * (F (pressureLevelKeep) + F (k.pressureLevel) * pressure);
        if (k.gateMode)
            a = amp + (a - amp) * F (k.gateSmoothCoef);

        auto& in = out.inputs[row];
        L::store (in.pitch + v0, pitch);
        L::store (in.octaves + v0, octaves);
        L::store (in.widthFrom + v0, previousWidth);
        L::store (in.widthTo + v0, width);
        L::store (in.ampFrom + v0, amp);
        L::store (in.ampTo + v0, a);
        L::store (in.panLeft + v0, panLeft);
        L::store (in.panRight + v0, panRight);

        amp = a;
        previousWidth = width;

        // Silent and released: this sample is its last.
        ended = alive && gateOff && envStage == F (0.0f) && amp < F (0.00001f);
        if (L::any (ended))
        {
            ++row;
            break;
        }
    }

    // Lanes that were not alive keep what they hold.
    const auto keep = [&] (float* lanes, F value) { L::store (lanes + v0, L::select (alive, value, load (lanes))); };
    keep (c.envStage, envStage);
    keep (c.envLevel, envLevel);
    keep (c.glideDistance, glideDistance);
    keep (c.drift, drift);
    keep (c.amp, L::select (ended, F (0.0f), amp));
    keep (c.previousWidth, previousWidth);
    keep (c.noteBend, noteBend);
    keep (c.pressure, pressure);
    keep (c.slide, slide);

    if (L::any (ended))
    {
        L::store (c.alive + v0, L::select (ended, F (0.0f), load (c.alive)));
        alignas (64) float endedLanes[(size_t) lanesWide];
        L::store (endedLanes, L::select (ended, F (1.0f), F (0.0f)));
        for (int lane = 0; lane < lanesWide; ++lane)
            if (endedLanes[lane] > 0.5f)
                c.lastRow[v0 + lane] = row - 1;
    }

    return row;
}

/** Every alive voice below voiceCount through rows 0..rows-1, a batch of F's
    width at a time. Always inlined, so that each kernel file holds its own
    copy compiled for its instruction set. */
template <typename F>
RQ58_ALWAYS_INLINE void control (VoiceControlLanes& c, int voiceCount, int rows, const VoiceControlConstants& k,
                                 VoiceLanes& out) noexcept
{
    constexpr int width = LaneOps<F>::size;

    for (int v0 = 0; v0 < voiceCount; v0 += width)
    {
        const auto anyAlive = [&c, v0] {
            auto alive = false;
            for (int lane = 0; lane < width; ++lane)
                alive = alive || c.alive[v0 + lane] > 0.5f;
            return alive;
        };

        for (auto row = 0; row < rows && anyAlive();)
            row = controlLanes<F> (c, v0, row, rows, k, out);
    }
}

} // namespace voicecontrol
