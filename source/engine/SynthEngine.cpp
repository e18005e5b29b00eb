#include "SynthEngine.h"

#include "DspMath.h"

#include <algorithm>
#include <cmath>

namespace {
// Analogue drift: each sounding voice heads for a new random pitch offset
// within +-driftSpan semitones every driftRedrawSeconds, approached with a
// 1.5 s time constant. The schedule counts host samples, so the wander does
// not depend on how the host cuts its blocks. Measured over 20 s at full
// analog the pitch wanders about +-3 cents, occasionally reaching 4.
constexpr double driftRedrawSeconds = 1.5;
constexpr float driftSpan = 0.05f;

// Expression arrives in steps of a 7-bit or 14-bit controller, as often as a
// controller sends them. The sound follows it through one-pole smoothing at
// the control rate: quick enough for a finger's vibrato, slow enough that
// the steps of a 7-bit pressure ramp melt into a curve rather than click.
constexpr float bendSmoothSeconds = 0.005f;
constexpr float pressureSmoothSeconds = 0.01f;

float finiteIn (float value, float low, float high) noexcept
{
    return std::isfinite (value) ? std::clamp (value, low, high) : 0.0f;
}
} // namespace

SynthEngine::SynthEngine()
{
    heldNotes.reserve (128);
    latchedNotes.reserve (128);
    noteChannel.fill (-1);
    decimatorLeft.configure (factor);
    decimatorRight.configure (factor);
    oversampledLeft.assign ((size_t) (maxChunk * factor), 0.0f);
    oversampledRight.assign ((size_t) (maxChunk * factor), 0.0f);
    prepareEffects();
}

void SynthEngine::prepare (double sampleRate, int newMaxBlockSize, int newFactor)
{
    factor = newFactor;
    maxBlockSize = newMaxBlockSize;
    hostRate = (float) sampleRate;
    audioRate = (float) factor * hostRate;

    decimatorLeft.configure (factor);
    decimatorRight.configure (factor);
    oversampledLeft.assign ((size_t) (maxChunk * factor), 0.0f);
    oversampledRight.assign ((size_t) (maxChunk * factor), 0.0f);
    oversampledDirty = 0;
    decimatorsDrained = true;

    lfo.prepare (hostRate);
    lfoRateInput = -1.0f; // the increment belongs to the old rate

    driftInterval = std::max (1, (int) std::lround (driftRedrawSeconds * sampleRate));
    driftCountdown = driftInterval;

    for (int v = 0; v < numVoices; ++v)
    {
        auto& voice = voices[(size_t) v];
        lanes.noiseState[v] = 0x9E3779B9u * (std::uint32_t) (v + 1);
        if (lanes.noiseState[v] == 0)
            lanes.noiseState[v] = 1;
        const auto startPhase = 0.13f * (float) v - std::floor (0.13f * (float) v); // of a cycle
        lanes.phase[v] = (std::uint32_t) std::llround ((double) startPhase * 0x1.0p32);
        lanes.resetFilter (v);
        voice.envStage = Voice::idle;
        voice.envLevel = 0.0f;
        voice.driftState = 4660u + 77u * (std::uint32_t) v;
        voice.drift = voice.driftTarget = 0.0f;
        voice.cachedGlideTime = -1.0f; // the coefficient belongs to the old rate
    }
    dcCoef = 1.0f - 16.0f * dsp::pi / audioRate;

    prepareEffects();
    heldNotes.reserve (128);
    latchedNotes.reserve (128);

    allNotesOff();
    resetExpression();
}

void SynthEngine::render (float* left, float* right, int numSamples, bool silenceUnwritten) noexcept
{
    // Silence the caller clears itself is not written while the call has
    // given nothing else; the first chunk with signal writes the zeros before
    // it, and so do effects that still ring.
    auto silent = true;
    auto offset = skipQuietChunks (left, right, numSamples, ! silenceUnwritten);

    for (; offset < numSamples; offset += maxChunk)
    {
        const auto count = std::min (maxChunk, numSamples - offset);
        const auto chunkSilent =
            renderChunk (left + offset, right + offset, count, offset, ! (silent && silenceUnwritten));

        if (silent && silenceUnwritten && ! chunkSilent)
        {
            std::fill_n (left, offset, 0.0f);
            std::fill_n (right, offset, 0.0f);
        }

        silent = silent && chunkSilent;
    }

    if (silent && silenceUnwritten && ! effectsSkipSilence())
    {
        std::fill_n (left, numSamples, 0.0f);
        std::fill_n (right, numSamples, 0.0f);
    }

    applyEffects (left, right, numSamples, silent);
}

int SynthEngine::panelChoice (int index, int numChoices) const noexcept
{
    // Nearest, halves away from zero, without a library call: it runs for
    // every switch in every chunk.
    const auto value = panel[(size_t) index];
    // Written as a negated comparison so that NaN also ends here; infinities give choice 0 too.
    if (! (value >= 0.5f) || ! std::isfinite (value))
        return 0;
    // Handled before the cast, which would be undefined for a value too large for int.
    if (! (value < (float) numChoices))
        return numChoices - 1;

    // With 4 choices, 2.5 becomes 2 + 1 = 3, and 3.7 rounds to 4 but is held at 3.
    const auto whole = (int) value;
    return std::min (value - (float) whole >= 0.5f ? whole + 1 : whole, numChoices - 1);
}

// Exponential slider curve in seconds: 0 gives about 0.7 ms, 0.5 about 0.43 s and 1 about 4.7 s.
// An input below 0 could make the time negative, so computeChunkConstants() clamps it first.
float SynthEngine::releaseTimeConstant (float value) noexcept
{
    return (std::pow (10.0f, 2.0f * value) - 1.0f) * 0.047474746f + 0.00070499995f;
}

SynthEngine::ChunkConstants SynthEngine::computeChunkConstants() const noexcept
{
    const auto p = [this] (int index) { return panel[(size_t) index]; };
    const auto unit = [this] (int index) { return std::clamp (panel[(size_t) index], 0.0f, 1.0f); };
    const auto envTime = [] (float v, float scale, float offset) {
        return (std::pow (10.0f, 2.0f * v) - 1.0f) * scale + offset;
    };

    ChunkConstants k {};
    const auto range = panelChoice (PanelIndex::vcoRange, 4);
    k.transposeSwitch = panelChoice (PanelIndex::transpose, 3);
    k.pitchOffset = (float) keyTranspose + 12.0f * (float) (range + k.transposeSwitch - 2)
                    + 12.0f * bend * p (PanelIndex::bendVco) + (p (PanelIndex::tune) - 0.5f);
    k.lfoPitchDepth = (std::exp (4.0f * p (PanelIndex::vcoMod)) - 1.0f) * 0.22388832f;
    k.pulseGain = p (PanelIndex::mixPulse) * p (PanelIndex::mixPulse);
    k.sawGain = p (PanelIndex::mixSaw) * p (PanelIndex::mixSaw);
    k.subGain = p (PanelIndex::mixSub) * p (PanelIndex::mixSub);
    k.noiseGain = 1.6f * p (PanelIndex::mixNoise) * p (PanelIndex::mixNoise) + 0.0002f;
    k.driveGain = 1.65f * settings.drive + 0.55f;
    k.pwmSource = panelChoice (PanelIndex::pwmSrc, 3);
    k.subWave = panelChoice (PanelIndex::subWave, 3);
    k.pulseWidth = p (PanelIndex::pw);
    k.lfoWave = panelChoice (PanelIndex::lfoWave, 4);

    k.baseOctaves = std::log2 (10.0f * std::pow (2000.0f, p (PanelIndex::vcfFreq)));
    k.envOctaves = 10.0f * p (PanelIndex::vcfEnv);
    k.lfoOctaves = 3.0f * p (PanelIndex::vcfMod);
    k.bendOctaves = 2.0f * bend * p (PanelIndex::bendVcf);
    k.resonance = 4.55f * p (PanelIndex::vcfRes);
    k.trackScale = p (PanelIndex::vcfKybd);
    k.cutoffLimit = std::min (0.45f * audioRate, 20000.0f);

    k.lfoRate = lfoRate;
    k.attackCoef = dsp::onePoleCoef (envTime (unit (PanelIndex::envA), 0.03892929f, 0.00104058f), hostRate);
    k.decayCoef = dsp::onePoleCoef (envTime (unit (PanelIndex::envD), 0.047474746f, 0.001034f), hostRate);
    k.releaseCoef = dsp::onePoleCoef (releaseTimeConstant (unit (PanelIndex::envR)), hostRate);
    k.sustain = p (PanelIndex::envS);
    k.gateMode = p (PanelIndex::vcaMode) > 0.5f;
    k.gateSmoothCoef = dsp::onePoleCoef (0.0015f, hostRate);
    k.volumeGain = 1.8f * p (PanelIndex::volume) * p (PanelIndex::volume);
    k.vibratoDepth = modWheel * p (PanelIndex::bendLfo);
    k.driftCoef = dsp::onePoleCoef (1.5f, hostRate);

    k.bendSmoothCoef = dsp::onePoleCoef (bendSmoothSeconds, hostRate);
    k.pressureSmoothCoef = dsp::onePoleCoef (pressureSmoothSeconds, hostRate);
    k.pressureOctaves = finiteIn (expression.pressureCutoff, -4.0f, 4.0f);
    k.pressureVibrato = finiteIn (expression.pressureVibrato, 0.0f, 1.0f);
    k.pressureLevel = finiteIn (expression.pressureLevel, 0.0f, 1.0f);
    k.slideOctaves = finiteIn (expression.slideCutoff, -4.0f, 4.0f);
    return k;
}

bool SynthEngine::renderChunk (float* left, float* right, int count, int offset, bool writeSilence) noexcept
{
    samplePosition = offset; // notes started by a mode change are sent at the chunk's first sample
    applyModeChanges();
    updateLfoRate();

    // Only the part a voice wrote since the last clearing can hold signal.
    std::fill_n (oversampledLeft.begin(), oversampledDirty, 0.0f);
    std::fill_n (oversampledRight.begin(), oversampledDirty, 0.0f);
    oversampledDirty = 0;
    auto anyVoice = false;

    // While no voice sounds only the modulator, the clock and the drift
    // schedule move on, from one possible clock event to the next.
    auto first = 0;
    auto controlDone = false;
    if (skipSilence && ! anyVoiceActive())
        first = advanceSilently (count, offset, controlDone);

    if (first < count)
    {
        chunk = computeChunkConstants();
        const auto& k = chunk;
        spanConstants = laneConstants (k);
        controlConstants = controlConstantsFor (k);

        for (int n = first; n < count; ++n)
        {
            if (n == first && controlDone)
                lfo.catchUpNoise();
            else
            {
                samplePosition = offset + n;

                const auto previousPhase = lfo.phase;
                lfo.step (k.lfoRate, hostRate);
                lfoLed = lfo.square > 0.0f;
                runClock (previousPhase);
                driftStep();
            }

            // A span starts with the voices sounding on its first sample; the
            // voice records are current, since nothing waits. It ends where
            // something touches a voice, and its rendering splits where one
            // ends by itself.
            if (span.length == 0)
            {
                std::uint32_t sounding = 0;
                for (int v = 0; v < numVoices; ++v)
                    sounding |= voices[(size_t) v].active ? 1u << v : 0u;

                if (sounding == 0)
                    continue;

                span.start = n;
                span.voices = sounding;
            }

            control.rows[span.length] = { lfo.value (k.lfoWave), k.vibratoDepth * lfo.triangle, lfo.triangle };

            anyVoice = true;
            if (++span.length == spanLimit)
                renderSpan();
        }

        renderSpan();
    }

    if (anyVoice)
    {
        oversampledDirty = (size_t) (count * factor);
        decimatorsDrained = false;
    }
    else if (skipSilence && (decimatorsDrained || (decimatorLeft.isDrained() && decimatorRight.isDrained())))
    {
        // Silence into empty histories gives silence and leaves them empty.
        decimatorsDrained = true;
        if (writeSilence)
        {
            std::fill_n (left, count, 0.0f);
            std::fill_n (right, count, 0.0f);
        }
        return true;
    }

    std::fill_n (left, count, 0.0f); // the decimators add to it
    std::fill_n (right, count, 0.0f);
    const auto gain = (settings.voices >= 2 ? 0.7f : 1.0f) / std::sqrt ((float) std::max (settings.unison, 1));
    decimatorLeft.process (oversampledLeft.data(), left, count, gain);
    decimatorRight.process (oversampledRight.data(), right, count, gain);
    return false;
}

void SynthEngine::renderSpan() noexcept
{
    if (span.length == 0)
        return;

    // The voices below one past the highest that sounds, and how many sound.
    const auto countOf = [] (std::uint32_t set) {
        auto below = 0, sounding = 0;
        for (int v = 0; v < numVoices; ++v)
            if ((set >> v) & 1u)
            {
                below = v + 1;
                ++sounding;
            }
        return std::pair { below, sounding };
    };

    const auto [below, sounding] = countOf (span.voices);
    for (int v = 0; v < below; ++v)
    {
        const auto alive = ((span.voices >> v) & 1u) != 0;
        control.alive[v] = alive ? 1.0f : 0.0f;
        control.lastRow[v] = -1;
        if (alive)
            loadControl (v);
    }

    kernels.forVoices (below, sounding).control (control, below, span.length, controlConstants, lanes);

    // The audio rate, from one row on which a voice ended to the next.
    auto voicesLeft = span.voices;
    for (int row = 0; row < span.length && voicesLeft != 0;)
    {
        auto end = span.length;
        for (int v = 0; v < below; ++v)
            if (((voicesLeft >> v) & 1u) && control.lastRow[v] >= row)
                end = std::min (end, control.lastRow[v] + 1);

        const auto [count, active] = countOf (voicesLeft);
        for (int v = 0; v < count; ++v)
            lanes.active[v] = ((voicesLeft >> v) & 1u) ? 1.0f : 0.0f;

        const auto offset = (size_t) ((span.start + row) * factor);
        kernels.forVoices (count, active)
            .kernel (lanes, count, row, end - row, spanConstants, oversampledLeft.data() + offset,
                     oversampledRight.data() + offset);

        for (int v = 0; v < below; ++v)
            if (control.lastRow[v] == end - 1)
                voicesLeft &= ~(1u << v);
        row = end;
    }

    for (int v = 0; v < below; ++v)
        if ((span.voices >> v) & 1u)
            storeControl (v);

    span.length = 0;
}

bool SynthEngine::anyVoiceActive() noexcept
{
    // Once false, this stays false without scanning the voices, so code that sets a voice active
    // must also set mayHaveActiveVoice or the voice may be skipped as silence.
    mayHaveActiveVoice =
        mayHaveActiveVoice && std::any_of (voices.begin(), voices.end(), [] (const Voice& v) { return v.active; });
    return mayHaveActiveVoice;
}

void SynthEngine::updateLfoRate() noexcept
{
    const auto value = std::clamp (panel[PanelIndex::lfoRate], 0.0f, 1.0f);

    if (! (value == lfoRateInput))
    {
        lfoRateInput = value;
        // Exponential from 0.1 Hz at 0 through about 1.7 Hz at 0.5 to 30 Hz at 1.
        lfoRate = 0.1f * std::pow (300.0f, value);
        lfoIncrement = lfoRate / hostRate;
    }
}

void SynthEngine::driftStep() noexcept
{
    if (--driftCountdown <= 0)
    {
        driftCountdown = driftInterval;
        renderSpan(); // the voices' records current, and which of them sound

        for (auto& voice : voices)
            if (voice.active)
                drawDriftTarget (voice);
    }
}

int SynthEngine::skipQuietChunks (float* left, float* right, int numSamples, bool writeSilence) noexcept
{
    // Chunk by chunk, each of these would apply the same mode changes (none
    // after the first: the panel holds still through a call), clear nothing,
    // find its decimators drained and take advanceSilently's closed-form
    // step, which gives the same state in one step as in several. Only the
    // chunks before the first sample on which a clock event may fall are
    // taken together, so every event still falls inside a chunk of its own.
    if (! skipSilence || numSamples < 2 * maxChunk || settings.hostClock || ! decimatorsDrained || anyVoiceActive())
        return 0;

    samplePosition = 0;
    applyModeChanges();
    updateLfoRate();

    const auto increment = lfoIncrement;
    const auto gatePoint = settings.gateLength;
    const auto limit = lfo.phase < gatePoint && gatePoint < 1.0f ? gatePoint : 1.0f;
    if (anyVoiceActive() || ! (increment > 0.0f) || ! (lfo.phase < limit))
        return 0;

    auto probe = lfo.phase;
    const auto steps = dsp::addWhileBelow (probe, increment, limit, numSamples);
    const auto quiet = steps / maxChunk * maxChunk;
    if (quiet == 0)
        return 0;

    if (quiet == steps)
        lfo.phase = probe;
    else
        dsp::addWhileBelow (lfo.phase, increment, limit, quiet);
    lfo.wrapped = false;
    lfo.deferNoise (quiet);

    if (quiet < driftCountdown)
        driftCountdown -= quiet;
    else
        driftCountdown = driftInterval - (quiet - driftCountdown) % driftInterval;

    samplePosition = quiet - 1;
    lfo.updateWaves();
    lfoLed = lfo.square > 0.0f;

    if (writeSilence)
    {
        std::fill_n (left, quiet, 0.0f);
        std::fill_n (right, quiet, 0.0f);
    }
    return quiet;
}

// Each pass takes either a stretch without events or one plain sample, so the loop always moves
// forward. Returns count if the chunk stays silent.
int SynthEngine::advanceSilently (int count, int offset, bool& voiceStarted) noexcept
{
    const auto increment = lfoIncrement;
    auto n = 0;

    while (n < count)
    {
        // Samples on which no clock event can fall: the modulator's phase
        // moves on in closed form, the noise is owed, the drift schedule counts.
        auto quiet = settings.hostClock ? quietClockSamples (offset + n, count - n) : count - n;
        const auto gatePoint = settings.gateLength;
        // With the host clock the gate point does not depend on this phase, so only the wrap
        // limits the stretch.
        const auto limit = ! settings.hostClock && lfo.phase < gatePoint && gatePoint < 1.0f ? gatePoint : 1.0f;
        quiet = quiet > 0 && increment > 0.0f && lfo.phase < limit
                    ? dsp::addWhileBelow (lfo.phase, increment, limit, quiet)
                    : 0;

        if (quiet > 0)
        {
            lfo.wrapped = false;
            // The noise is put off rather than dropped, so that its generator can later be brought
            // to the same state as by single steps.
            lfo.deferNoise (quiet);
            n += quiet;

            // Same result as calling driftStep() quiet times: with interval 100 and countdown 5, 7
            // samples reload it once and leave 100 - 2 = 98.
            if (quiet < driftCountdown)
                driftCountdown -= quiet;
            else
                driftCountdown = driftInterval - (quiet - driftCountdown) % driftInterval;

            continue;
        }

        // A sample that may hold an event, the plain way.
        samplePosition = offset + n;
        const auto previousPhase = lfo.phase;
        lfo.stepPhase (lfoRate, hostRate);
        lfo.deferNoise (1);
        runClock (previousPhase);
        driftStep();

        if (anyVoiceActive())
        {
            lfoLed = lfo.square > 0.0f;
            voiceStarted = true;
            // n is not counted up, because the caller still has to render this sample with the new
            // voice.
            return n;
        }

        ++n;
    }

    samplePosition = offset + count - 1;
    lfo.updateWaves();
    lfoLed = lfo.square > 0.0f;
    return count;
}

void SynthEngine::drawDriftTarget (Voice& voice) noexcept
{
    // At an analog setting of 1 the target lies within 5 cents either way; a negative setting
    // counts as 0. Each voice uses its own driftState, so voices wander independently.
    voice.driftTarget = dsp::nextBipolar (voice.driftState) * driftSpan * std::max (settings.analog, 0.0f);
}

// Gathers what the kernel needs for the chunk, adding the engine's rate, factor and DC coefficient
// to the panel values.
VoiceLaneConstants SynthEngine::laneConstants (const ChunkConstants& k) const noexcept
{
    VoiceLaneConstants c;
    c.sawGain = k.sawGain;
    c.pulseGain = k.pulseGain;
    c.subGain = k.subGain;
    c.noiseGain = k.noiseGain;
    c.driveGain = k.driveGain;
    c.cutoffLimit = k.cutoffLimit;
    c.resonance = k.resonance;
    c.audioRate = audioRate;
    c.dcCoef = dcCoef;
    c.volumeGain = k.volumeGain;
    c.subWave = k.subWave;
    c.factor = factor;
    return c;
}

VoiceControlConstants SynthEngine::controlConstantsFor (const ChunkConstants& k) const noexcept
{
    VoiceControlConstants c;
    c.attackCoef = k.attackCoef;
    c.decayCoef = k.decayCoef;
    c.releaseKeep = 1.0f - k.releaseCoef;
    c.sustain = k.sustain;
    c.drifting = settings.analog > 0.0f;
    c.driftCoef = k.driftCoef;
    c.pitchOffset = k.pitchOffset;
    c.lfoPitchDepth = k.lfoPitchDepth;
    c.pwmSource = k.pwmSource;
    c.pulseWidth = k.pulseWidth;
    c.lfoOctaves = k.lfoOctaves;
    c.gateMode = k.gateMode;
    c.gateSmoothCoef = k.gateSmoothCoef;
    c.bendSmoothCoef = k.bendSmoothCoef;
    c.pressureSmoothCoef = k.pressureSmoothCoef;
    c.pressureVibrato = k.pressureVibrato;
    c.pressureOctaves = k.pressureOctaves;
    c.slideOctaves = k.slideOctaves;
    c.pressureLevel = k.pressureLevel;
    return c;
}

void SynthEngine::loadControl (int v) noexcept
{
    auto& voice = voices[(size_t) v];
    const auto& k = chunk;
    auto& c = control;

    // The glide keeps the distance still to go and shrinks it, rather than
    // moving the pitch by a share of that distance: in single precision a
    // step below half a float step of the pitch would round to nothing, and
    // the pitch stopped there for good (30 cents short at 1.7 s). The
    // distance shrinks by the same factor each sample, so the shape is the
    // same exponential, and the pitch lands on its note exactly.
    if (voice.glideTime > 0.0f && voice.glideTime != voice.cachedGlideTime)
    {
        voice.cachedGlideTime = voice.glideTime;
        voice.glideCoef = dsp::onePoleCoef (voice.glideTime, hostRate);
    }
    c.gliding[v] = voice.glideTime > 0.0f ? 1.0f : 0.0f;
    c.glideShrink[v] = 1.0f - voice.glideCoef;
    c.glideDistance[v] = voice.glideDistance;
    c.targetPitch[v] = voice.targetPitch;

    if (! controlConstants.drifting)
        voice.drift = voice.driftTarget = 0.0f; // exactly in tune
    c.drift[v] = voice.drift;
    c.driftTarget[v] = voice.driftTarget;
    c.detune[v] = voice.detune;

    c.envStage[v] = (float) voice.envStage;
    c.envLevel[v] = voice.envLevel;
    c.amp[v] = voice.amp;
    c.previousWidth[v] = voice.previousWidth;
    c.gate[v] = voice.gate ? 1.0f : 0.0f;

    // The first terms of the cutoff's and the VCA's sums, which hold while
    // the note does.
    const auto accentAmount = voice.accent ? settings.accent : 0.0f;
    c.noteOctaves[v] = k.baseOctaves
                       + k.trackScale * (voice.notePitch + (float) (12 * k.transposeSwitch - 12 - 60)) / 12.0f
                       + k.bendOctaves;
    c.envOctaves[v] =
        (1.0f + accentAmount) * (settings.velVcf * voice.velocity + 1.0f - settings.velVcf) * k.envOctaves;
    c.velocityGain[v] = settings.velVca * voice.velocity + 1.0f - settings.velVca;
    c.accentGain[v] = 1.0f + 0.6f * accentAmount;
    c.panLeft[v] = (0.5f - 0.5f * voice.pan) * 1.41f;
    c.panRight[v] = (0.5f + 0.5f * voice.pan) * 1.41f;

    // Expression: the note's own bend, pressure and slide. Each term adds
    // exactly nothing while its value or its amount is 0, so a patch that
    // does not use them sounds the same to the sample. A note on no channel
    // follows only the pressure every note shares.
    const auto* channel = voice.channel >= 0 ? &channels[(size_t) voice.channel] : nullptr;
    c.bendTarget[v] = channel != nullptr ? channel->bend : 0.0f;
    c.slideTarget[v] = channel != nullptr ? channel->slide : 0.0f;
    c.pressureTarget[v] =
        std::max ({ commonPressure, voice.keyPressure, channel != nullptr ? channel->pressure : 0.0f });
    c.noteBend[v] = voice.noteBend;
    c.pressure[v] = voice.pressure;
    c.slide[v] = voice.slide;
}

void SynthEngine::storeControl (int v) noexcept
{
    auto& voice = voices[(size_t) v];
    const auto& c = control;

    voice.glideDistance = c.glideDistance[v];
    voice.currentPitch = voice.targetPitch + voice.glideDistance;
    voice.drift = c.drift[v];
    voice.envStage = (int) c.envStage[v];
    voice.envLevel = c.envLevel[v];
    voice.amp = c.amp[v];
    voice.previousWidth = c.previousWidth[v];
    voice.noteBend = c.noteBend[v];
    voice.pressure = c.pressure[v];
    voice.slide = c.slide[v];
    voice.active = c.alive[v] > 0.5f;
}
