#pragma once

#include "Arpeggiator.h"
#include "Clock.h"
#include "Decimator.h"
#include "EngineSnapshot.h"
#include "Lfo.h"
#include "MidiOutQueue.h"
#include "PingPongDelay.h"
#include "PlateReverb.h"
#include "Sequencer.h"
#include "StereoChorus.h"
#include "Voice.h"
#include "VoiceControl.h"
#include "VoiceLanes.h"
#include "patch/Sequence.h"
#include "patch/TuningTable.h"

#include <algorithm>
#include <vector>

/** The sound and performance engine: everything that runs on the audio thread
    between the processor's MIDI handling and its output copy.

    The processor writes the snapshot fields (panel, settings, effects, tempo,
    bend, mod wheel) and calls render() for sub-blocks of at most 64 samples.
    render() works in chunks of at most 32 host samples so that the
    oversampled buffers stay small; per-chunk constants are computed once per
    chunk and per-sample control values once per host sample, while the voice
    audio runs at factor times the host rate and is decimated back. */
class SynthEngine
{
public:
    static constexpr int maxChunk = 32;

    SynthEngine();

    /** Sets the rates and sizes every buffer (allocates); silences all voices. */
    void prepare (double sampleRate, int maxBlockSize, int factor);

    /** Renders numSamples host samples into left and right, overwriting them.
        With silenceUnwritten, a call that renders only silence (renderedSilence())
        may leave them as they were, for a caller that clears its output itself. */
    void render (float* left, float* right, int numSamples, bool silenceUnwritten = false) noexcept;

    /** Runs the effects chain and the output stage in place over numSamples
        host samples, with the effects settings, tempo and output gain of the
        snapshot. render() ends with it, telling it when the voices left only
        zeros (inputSilent), which spares looking. */
    void applyEffects (float* left, float* right, int numSamples, bool inputSilent = false) noexcept;

    /** True when the last render() or applyEffects() call left only zeros. */
    bool renderedSilence() const noexcept { return outputSilent; }

    /** Releases every voice and forgets every held note; queues a note-off for
        every note still sounding on the MIDI output, so nothing is left hanging. */
    void allNotesOff() noexcept;

    /** A key went down (note 0..127, velocity 0..1). channel is the MIDI
        channel (0..15) of a key in a zone, whose expression the note
        follows, or -1. */
    void noteOn (int note, float velocity, int channel = -1) noexcept;

    /** A key went up; on a channel, only that channel's key of the note. */
    void noteOff (int note, int channel = -1) noexcept;

    // Expression (audio thread). Channels 0..15; values outside their ranges are clamped.
    /** A zone channel's pitch bend, semitones, for the notes on it. */
    void setChannelBend (int channel, float semitones) noexcept;
    /** A zone channel's pressure, 0..1, for the notes on it. */
    void setChannelPressure (int channel, float pressure) noexcept;
    /** A zone channel's slide controller, 0..127: the first value after a
        note-on on the channel is where the slide starts, later ones move it
        by their distance from there (-1..1 across the whole range). */
    void setChannelSlide (int channel, int value) noexcept;
    /** Pressure for every note, 0..1 (channel pressure outside a zone, or on its manager channel). */
    void setCommonPressure (float pressure) noexcept;
    /** One key's pressure, 0..1: the notes keys play on note, on channel
        when it is 0..15, on any channel for -1. */
    void setKeyPressure (int note, int channel, float pressure) noexcept;
    /** Forgets every channel's bend, pressure and slide and the common pressure. */
    void resetExpression() noexcept;

    /** Chooses the mono note by priority after a key change and plays it. */
    void updateMonoNote (bool isNoteOn) noexcept;

    /** Compares the sequencer's play switch, the arpeggio mode and the Hold
        switch with their last seen states and reacts to changes. Runs before
        every render chunk. */
    void applyModeChanges() noexcept;

    // Clock, arpeggiator and sequencer (audio thread).
    /** One clock step: the Random wave's next value, the LFO envelope trigger,
        then a sequencer or arpeggiator step. */
    void clockTick() noexcept;
    void arpStep() noexcept;
    void stopArpNote() noexcept;
    void advanceSequencer() noexcept;
    /** Closes the sounding sequencer note's gate unless it is tied. */
    void sequencerGateOff() noexcept;
    /** True while arp_mode is not Off and the sequencer is not playing. */
    bool arpeggiatorActive() const noexcept;
    /** True while seq_play is on and the sequence has at least one step. */
    bool sequencerPlaying() const noexcept;

    // Recording commands from the interface.
    void toggleRecord() noexcept;
    void recordRest() noexcept;
    void recordTie() noexcept;

    // Voice manager: start, retarget and release voices (note numbers 0..127,
    // velocities 0..1). Each queues its note events for the MIDI output.
    void monoNoteOn (int note, float velocity, bool legato, bool glide, bool accent, bool slide,
                     NoteSource source = NoteSource::key) noexcept;
    void monoRelease() noexcept;
    /** Starts note in a voice group; a group source already holds on note is struck again. */
    void polyNoteOn (int note, float velocity, bool accent, bool slide, NoteSource source = NoteSource::key) noexcept;
    /** Releases the groups source holds on note: on channel (0..15, or -1
        for keys on none), or on any channel for anyChannel. */
    void polyNoteOff (int note, NoteSource source = NoteSource::key, int channel = anyChannel) noexcept;
    static constexpr int anyChannel = -2;
    /** Moves the sequencer's newest held group to note, gliding (a slid step). */
    void polySlide (int note, float velocity, bool accent) noexcept;
    /** A sequencer step that follows a tie or slide. */
    void legatoNoteOn (int note, float velocity, bool legato, bool accent, bool slide) noexcept;

    static constexpr int numVoices = 16;
    static_assert (MidiOutQueue::noteOffReserve >= numVoices + 1, "a note-off for every group and the mono stack");
    std::array<Voice, numVoices> voices {};
    VoiceLanes lanes; // the voices' audio-rate state

    /** Which SIMD kernels render the voices (automatic by default). Not on the audio thread. */
    void useVoiceKernels (VoiceKernelChoice choice) noexcept { kernels = voiceKernels (choice); }
    /** Renders every voice with this one kernel (a reference in tests). Not on the audio thread. */
    void useVoiceKernel (const VoiceKernelInfo& only) noexcept
    {
        kernels = {};
        kernels.kernels[kernels.count++] = only;
    }
    const VoiceKernelSet& voiceKernelSet() const noexcept { return kernels; }
    /** Host samples rendered in one kernel call, at most (1..maxSpan; 1 is the
        reference in tests). Not on the audio thread. */
    void limitVoiceSpans (int samples) noexcept { spanLimit = std::clamp (samples, 1, VoiceLanes::maxSpan); }
    std::array<VoiceGroup, numVoices> groups {};
    std::uint32_t ageCounter = 0;
    int monoNote = -1;
    int monoSentNote = -1; // the note number the mono note-on went out with
    bool monoOn = false;
    NoteSource monoSource = NoteSource::key; // who played the mono note
    Lfo lfo;

    /** The number of voice groups in use: 1 in mono, else voices, at most 16 / unison. */
    int groupCount() const noexcept;

    int getFactor() const noexcept { return factor; }

    /** The envelope release's time constant, seconds, for a release value 0..1. */
    static float releaseTimeConstant (float value) noexcept;
    float getHostRate() const noexcept { return hostRate; }

    /** How pressure and slide move the sound (the patch's amounts). All 0 plays as if they were not there. */
    struct ExpressionAmounts
    {
        float pressureCutoff = 0.0f;  // octaves at full pressure, -4..4
        float pressureVibrato = 0.0f; // vibrato depth at full pressure, 0..1, added to the mod wheel's
        float pressureLevel = 0.0f;   // 0..1: the VCA follows pressure by this share
        float slideCutoff = 0.0f;     // octaves at full slide travel, -4..4
    };

    /** A zone channel's expression as its messages left it. */
    struct ChannelExpression
    {
        float bend = 0.0f;     // semitones
        float pressure = 0.0f; // 0..1
        float slide = 0.0f;    // -1..1, from where it started
        int slideStart = -1;   // the value the slide started at, -1 until the first after a note-on
    };

    // Snapshot written by the processor before each render call.
    ExpressionAmounts expression;
    PanelValues panel {};
    EngineSettings settings;
    EffectsSettings effects;
    double tempo = 120.0;      // BPM
    double beatPosition = 0.0; // beats, at the start of the render call
    bool hostPlaying = false;
    float bend = 0.0f;     // -1..1
    float modWheel = 0.0f; // 0..1

    /** The pitch of every note (standard until the processor hands over a
        loaded tuning). Notes keep their numbers everywhere but here: the
        voices take their pitch from it, and a note it leaves unmapped plays
        nothing. */
    kv::TuningTable tuning;

    /** The pitch a note's voices hold, in semitones: the note's key in the
        tuning, with the key transpose counted in keys (note + keyTranspose
        plays that key's pitch), less the keyTranspose semitones that every
        voice's pitch adds. The note number itself in standard tuning. */
    float tunedPitch (int note) const noexcept;

    /** Whether note sounds: the key it is transposed to plays in the tuning. */
    bool tunedKeyPlays (int note) const noexcept;

    // The engine's private copy of the step sequence.
    kv::Sequence sequence;
    bool sequenceChanged = false; // set when recording changed the copy

    // Performance state published to the interface after each block.
    bool lfoLed = false;
    bool recording = false;
    bool transposeArmed = false;
    int keyTranspose = 0; // keys (semitones in standard tuning), -12..24
    int sequencerStep = -1;
    int lastNote = -1;

    /** Skips the decimators and the effects while they would only turn
        silence into silence (on by default; off renders the full path). */
    bool skipSilence = true;

    /** True while both decimators' histories are known to hold only zeros. */
    bool decimatorsAreDrained() const noexcept { return decimatorsDrained; }

    // The effects, in the order they run. A stage that is off keeps its state.
    StereoChorus chorus;
    PingPongDelay delay;
    PlateReverb reverb;

    Clock clock;
    Arpeggiator arpeggiator;
    Sequencer sequencer;

    MidiOutQueue midiOut;
    int samplePosition = 0; // host sample within the current render call

    // Keys currently held, in press order, most recent last.
    std::vector<int> heldNotes;
    std::array<float, 128> noteVelocities {};
    std::array<std::uint32_t, 128>
        sustainedNotes {};             // poly keys released while Hold was on: channel bits, as keyChannels
    std::array<bool, 128> monoKeys {}; // held keys that went to the mono stack, not to a group
    std::vector<int> latchedNotes;     // the arpeggio's latch list

    // Keys in a zone: two channels may hold one note number, each its own
    // note. Bit c for channel c, bit 16 for keys on no channel.
    static constexpr int noChannelBit = 16;
    std::array<std::uint32_t, 128> keyChannels {}; // which channels hold each key
    std::array<int, 128> noteChannel {};           // the channel that last pressed each key, or -1
    std::array<ChannelExpression, 16> channels {};
    float commonPressure = 0.0f; // 0..1
    bool holdActive = false;
    bool allKeysReleased = false;

private:
    /** Values that change at most once per chunk of 32 host samples. */
    struct ChunkConstants
    {
        float pitchOffset, lfoPitchDepth, pulseGain, sawGain, subGain, noiseGain, driveGain;
        int pwmSource, subWave, transposeSwitch, lfoWave;
        float baseOctaves, envOctaves, lfoOctaves, bendOctaves, resonance, trackScale;
        float lfoRate, attackCoef, decayCoef, releaseCoef, sustain, gateSmoothCoef, volumeGain;
        bool gateMode;
        float vibratoDepth, driftCoef, pulseWidth;
        float cutoffLimit;
        float bendSmoothCoef, pressureSmoothCoef;
        float pressureOctaves, pressureVibrato, pressureLevel, slideOctaves;
    };

    /** Renders one chunk; true when it gave only zeros, with no decimation
        (written only when writeSilence). */
    bool renderChunk (float* left, float* right, int count, int offset, bool writeSilence) noexcept;
    /** Moves the modulator, the clock and the drift schedule on through the
        chunk's samples while no voice is active; returns the first sample at
        which one is, its control work done (voiceStarted set), or count. */
    int advanceSilently (int count, int offset, bool& voiceStarted) noexcept;
    /** Renders the render call's leading chunks that are silent with no clock event in one step; returns their samples.
     */
    int skipQuietChunks (float* left, float* right, int numSamples, bool writeSilence) noexcept;
    /** True when applyEffects() would turn silence into silence without touching its buffers. */
    bool effectsSkipSilence() const noexcept;
    /** How many host samples from position (at most maxSamples) the host-tempo
        clock certainly passes without an event or a change of state. */
    int quietClockSamples (int position, int maxSamples) noexcept;
    bool anyVoiceActive() noexcept;
    /** The modulator's rate in Hz for the panel's lfo_rate, recomputed when it moves. */
    void updateLfoRate() noexcept;
    /** One host sample of the drift schedule: new targets for the active voices when it is due. */
    void driftStep() noexcept;
    void prepareEffects();
    /** The clock for the current host sample, after the LFO moved on from previousPhase. */
    void runClock (float previousPhase) noexcept;
    void arpKeyPressed (int note) noexcept;
    void arpKeyReleased (int note) noexcept;
    void applyArpModeChange() noexcept;
    /** Ends what keys sound directly (held or kept by Hold) and gives the held keys to the arpeggio. */
    void handKeysToArpeggio() noexcept;
    void applySequencerSwitch() noexcept;
    /** Ends the sequencer's note the way it started (mono stack or its own group). */
    void releaseSequencerNote() noexcept;
    ChunkConstants computeChunkConstants() const noexcept;
    VoiceControlConstants controlConstantsFor (const ChunkConstants& k) const noexcept;
    /** Voice v's control-rate state into its control lane, with the terms
        that hold through the span (the chunk's constants, its note, its
        expression targets). */
    void loadControl (int v) noexcept;
    /** Voice v's control lane back into its record: envelope, glide, drift,
        VCA gain, pulse width, expression, and whether it still sounds. */
    void storeControl (int v) noexcept;
    /** The channel a key's note follows: the one that pressed it last, or -1. */
    int keyChannel (int note) const noexcept;
    /** A key whose note goes on sounding for another channel: the released channel's note ends. */
    void releaseSharedKey (int note, int channel) noexcept;
    /** Computes and renders the host samples waiting in the span, if any:
        the voices' control rate in lanes, then the audio rate, split where
        a voice ends. After it the voice records are current; whatever
        touches a voice inside a render call calls it first. */
    void renderSpan() noexcept;
    VoiceLaneConstants laneConstants (const ChunkConstants& k) const noexcept;
    /** Points a voice at a new note: pitch (gliding when asked and sounding),
        unison detune and pan, a cleared filter if it was silent, and the
        expression of channel (0..15, or -1 for none) from where it is now. */
    void startVoice (Voice& voice, int indexInStack, int note, float velocity, bool accent, bool glides, bool slide,
                     int channel = -1) noexcept;
    /** Queues a note-on for a played note; returns the number it went out with,
        or -1 when the queue turned it away (then no note-off must follow). */
    int queueNoteOn (int note, int velocity) noexcept;
    /** Queues the note-off of a note that went out as sentNote; nothing for -1. */
    void queueNoteOff (int sentNote) noexcept;
    void releaseVoicesOf (int group) noexcept;
    void releaseMonoKey (int note) noexcept;
    /** Moves the voices of sounding notes onto their new keys when the key
        transpose moved since they started (in a loaded tuning a key's
        pitch need not move by the same semitones). */
    void followKeyTranspose() noexcept;
    void drawDriftTarget (Voice& voice) noexcept;
    float portaTime() const noexcept;
    bool isMono() const noexcept { return settings.voices <= 1; }
    int unisonCount() const noexcept { return settings.unison < 1 ? 1 : (settings.unison > 4 ? 4 : settings.unison); }
    int panelChoice (int index, int numChoices) const noexcept;

    /** The host-tempo clock's rates for quietClockSamples(), kept while their inputs stay. */
    struct ClockRates
    {
        double tempo = 0.0, stepBeats = 0.0, beatPosition = 0.0;
        float hostRate = 0.0f;
        double stepsAtStart = 0.0, stepsPerSample = 0.0, samplesPerStep = 0.0;
    };
    ClockRates clockRates;

    float lfoRate = 0.1f;                 // Hz
    float lfoRateInput = -1.0f;           // the lfo_rate value lfoRate belongs to
    float lfoIncrement = 0.1f / 48000.0f; // lfoRate / hostRate
    bool mayHaveActiveVoice = true;       // false once a look found every voice inactive
    float hostRate = 48000.0f;
    float audioRate = 192000.0f;
    int factor = 4;
    int maxBlockSize = 512;
    int driftInterval = 72000;  // host samples between new drift targets
    int driftCountdown = 72000; // host samples until the next drift targets

    // The key transpose each voice's pitch was tuned with.
    std::array<int, numVoices> voiceTranspose {};
    int followedTranspose = 0; // the key transpose of followKeyTranspose()'s last pass

    Decimator decimatorLeft, decimatorRight;
    std::vector<float> oversampledLeft, oversampledRight;
    std::size_t oversampledDirty = 0; // leading samples of the oversampled buffers a voice may have written
    bool decimatorsDrained = true;    // both decimator histories hold only zeros
    float dcCoef = 0.9995f;           // the voices' DC blocker
    VoiceKernelSet kernels = voiceKernels (VoiceKernelChoice::automatic);

    /** Host samples of a chunk waiting to be computed and rendered: from
        start, with the modulator's values in the control lanes' rows. */
    struct Span
    {
        int start = 0, length = 0;
        std::uint32_t voices = 0; // the voices sounding on its first sample: bit v for voice v
    };
    Span span;
    VoiceLaneConstants spanConstants {}; // the chunk's, which every span in it renders with
    ChunkConstants chunk {};             // the chunk's, for the voices' terms that hold through a span
    VoiceControlConstants controlConstants {};
    VoiceControlLanes control;
    int spanLimit = VoiceLanes::maxSpan;
    static_assert (maxChunk <= VoiceLanes::maxSpan && numVoices <= 16);

    bool outputSilent = false; // the last effects call left only zeros
};
