// Keys from MIDI and the on-screen keyboard: the held-note list, the mono
// note priority, Hold and the sustain pedal, and key-transpose capture. Keys
// go to the sequencer (transpose, recording), to the arpeggiator, or straight
// to the voice manager.
//
// The key transpose counts keys, as the sequencer's does: a note plays the
// tuning's pitch of the key it is transposed to, which in standard tuning is
// the same number of semitones. The voices add keyTranspose semitones to
// whatever they play, so a note's own pitch is held less that much.

#include "SynthEngine.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
constexpr int portaModeAuto = 0, portaModeOn = 2;
constexpr int envTrigGateTrig = 0;

std::uint32_t channelBit (int channel) noexcept
{
    return 1u << (channel >= 0 && channel < 16 ? channel : SynthEngine::noChannelBit);
}

// The lowest channel among bits, -1 for the bit of keys on no channel.
int firstChannel (std::uint32_t bits) noexcept
{
    for (int c = 0; c < 16; ++c)
        if ((bits >> c) & 1u)
            return c;
    return -1;
}
} // namespace

void SynthEngine::noteOn (int note, float velocity, int channel) noexcept
{
    note = std::clamp (note, 0, 127);
    channel = channel >= 0 && channel < 16 ? channel : -1;

    if (transposeArmed)
    {
        keyTranspose = std::clamp (note - 60, -12, 24);
        transposeArmed = false;
        followKeyTranspose();
        return;
    }

    // While the sequence plays, a key can transpose it instead of sounding.
    if (sequencerPlaying() && settings.seqKeyTranspose && ! sequencer.recording)
    {
        sequencer.transpose = note - 60;
        return;
    }

    // A key the tuning leaves unmapped is silent: it is neither held, nor
    // arpeggiated, nor recorded, and its release finds nothing to end.
    if (! tunedKeyPlays (note))
        return;

    // A recorded key also sounds, directly rather than through the arpeggiator.
    const auto recordingKey = sequencer.recording;

    if (recordingKey)
    {
        sequenceChanged = sequencer.recordNote (sequence, note) || sequenceChanged;
        recording = sequencer.recording;
    }

    // The note number may already be held on another channel of a zone:
    // this channel's key is a note of its own, with its own expression.
    const auto bit = channelBit (channel);
    const auto heldElsewhere = (keyChannels[(size_t) note] & ~bit) != 0;
    keyChannels[(size_t) note] |= bit;
    noteChannel[(size_t) note] = channel;

    if (channel >= 0)
    {
        // A new note's slide starts wherever the channel's next value puts it.
        channels[(size_t) channel].slide = 0.0f;
        channels[(size_t) channel].slideStart = -1;
    }

    // Room for all 128 notes is reserved, so this never allocates.
    heldNotes.erase (std::remove (heldNotes.begin(), heldNotes.end(), note), heldNotes.end());
    heldNotes.push_back (note);

    noteVelocities[(size_t) note] = velocity;

    // A key pressed again is held again: Hold no longer owns its release.
    sustainedNotes[(size_t) note] &= ~bit;

    if (arpeggiatorActive() && ! recordingKey)
    {
        // The arpeggio plays note numbers: a second channel's key of one
        // it already has adds nothing.
        if (! heldElsewhere)
            arpKeyPressed (note);
        return;
    }

    // A key struck again after a change between mono and poly first ends what
    // it started under the old layout, then plays in the new one.
    if (isMono())
    {
        polyNoteOff (note);
        monoKeys[(size_t) note] = true;
        updateMonoNote (true);
    }
    else
    {
        if (monoKeys[(size_t) note])
            releaseMonoKey (note);

        polyNoteOn (note, velocity, false, false);
    }
}

void SynthEngine::noteOff (int note, int channel) noexcept
{
    const auto found = std::find (heldNotes.begin(), heldNotes.end(), note);

    if (found == heldNotes.end())
        return;

    // A release on a channel that did not press the key (the zone changed
    // while it was down) releases it on every channel, so nothing hangs.
    auto& holders = keyChannels[(size_t) note];
    const auto bit = channelBit (channel);
    holders &= (holders & bit) != 0 ? ~bit : 0u;

    if (holders != 0)
    {
        releaseSharedKey (note, channel);
        return;
    }

    heldNotes.erase (found);
    noteChannel[(size_t) note] = -1;

    if (arpeggiatorActive() && ! sequencer.recording)
    {
        monoKeys[(size_t) note] = false;
        arpKeyReleased (note);
        return;
    }

    // A key is released the way it was played, whatever the layout is now.
    if (monoKeys[(size_t) note])
        releaseMonoKey (note);
    else if (holdActive)
        sustainedNotes[(size_t) note] |= bit;
    else
        polyNoteOff (note);
}

void SynthEngine::releaseSharedKey (int note, int channel) noexcept
{
    // The key stays held through another channel: only this channel's note
    // ends. The arpeggio keeps the note number; the mono stack keeps
    // sounding it, following the channel that still holds it.
    const auto other = firstChannel (keyChannels[(size_t) note]);
    const auto wasLast = noteChannel[(size_t) note] == channel;

    if (wasLast)
        noteChannel[(size_t) note] = other;

    if (arpeggiatorActive() && ! sequencer.recording)
        return;

    if (monoKeys[(size_t) note])
    {
        if (monoOn && monoNote == note && monoSource == NoteSource::key)
            for (auto& voice : voices)
                if (voice.gate && voice.group == Voice::monoStack && voice.channel == channel)
                    voice.channel = other;
        return;
    }

    if (holdActive)
        sustainedNotes[(size_t) note] |= channelBit (channel);
    else
        polyNoteOff (note, NoteSource::key, channel);
}

int SynthEngine::keyChannel (int note) const noexcept
{
    return note >= 0 && note < 128 ? noteChannel[(size_t) note] : -1;
}

void SynthEngine::setChannelBend (int channel, float semitones) noexcept
{
    if (channel >= 0 && channel < 16)
        channels[(size_t) channel].bend = std::isfinite (semitones) ? std::clamp (semitones, -96.0f, 96.0f) : 0.0f;
}

void SynthEngine::setChannelPressure (int channel, float pressure) noexcept
{
    if (channel >= 0 && channel < 16)
        channels[(size_t) channel].pressure = std::isfinite (pressure) ? std::clamp (pressure, 0.0f, 1.0f) : 0.0f;
}

void SynthEngine::setChannelSlide (int channel, int value) noexcept
{
    if (channel < 0 || channel >= 16)
        return;

    auto& state = channels[(size_t) channel];
    value = std::clamp (value, 0, 127);

    if (state.slideStart < 0)
        state.slideStart = value;

    state.slide = (float) (value - state.slideStart) / 127.0f;
}

void SynthEngine::setCommonPressure (float pressure) noexcept
{
    commonPressure = std::isfinite (pressure) ? std::clamp (pressure, 0.0f, 1.0f) : 0.0f;
}

void SynthEngine::setKeyPressure (int note, int channel, float pressure) noexcept
{
    pressure = std::isfinite (pressure) ? std::clamp (pressure, 0.0f, 1.0f) : 0.0f;

    // Only notes keys play: the arpeggiator's and the sequencer's take none.
    for (int g = 0; g < numVoices; ++g)
    {
        const auto& group = groups[(size_t) g];

        if (group.gate && group.note == note && group.source == NoteSource::key
            && (channel < 0 || group.channel == channel))
            for (auto& voice : voices)
                if (voice.gate && voice.group == g)
                    voice.keyPressure = pressure;
    }

    if (monoOn && monoNote == note && monoSource == NoteSource::key)
        for (auto& voice : voices)
            if (voice.gate && voice.group == Voice::monoStack && (channel < 0 || voice.channel == channel))
                voice.keyPressure = pressure;
}

void SynthEngine::resetExpression() noexcept
{
    channels.fill ({});
    commonPressure = 0.0f;

    for (auto& voice : voices)
        voice.keyPressure = 0.0f;
}

void SynthEngine::releaseMonoKey (int note) noexcept
{
    monoKeys[(size_t) note] = false;
    updateMonoNote (false);
}

void SynthEngine::updateMonoNote (bool isNoteOn) noexcept
{
    // Only keys played on the mono stack compete for it; keys that own a
    // polyphonic group (held from before a change to mono) keep their group.
    int target = -1;

    if (panelChoice (PanelIndex::envTrig, 3) == envTrigGateTrig)
    {
        for (auto it = heldNotes.rbegin(); it != heldNotes.rend() && target < 0; ++it)
            if (monoKeys[(size_t) *it])
                target = *it;
    }
    else
    {
        for (const auto note : heldNotes)
            if (monoKeys[(size_t) note] && (target < 0 || note < target))
                target = note;
    }

    const auto legato = monoOn && target >= 0;

    if (target < 0)
    {
        if (! (holdActive && monoNote >= 0))
            monoRelease();

        return;
    }

    if (target == monoNote && monoOn && ! isNoteOn)
        return;

    const auto portaMode = panelChoice (PanelIndex::portaMode, 3);
    const auto glide = portaMode == portaModeOn || (portaMode == portaModeAuto && legato);
    monoNoteOn (target, noteVelocities[(size_t) target], legato, glide, false, false);
}

float SynthEngine::tunedPitch (int note) const noexcept
{
    if (tuning.standard)
        return (float) note;

    return tuning.pitchOf (note + keyTranspose) - (float) keyTranspose;
}

bool SynthEngine::tunedKeyPlays (int note) const noexcept { return tuning.plays (note + keyTranspose); }

void SynthEngine::followKeyTranspose() noexcept
{
    // Every voice holds the transpose of the last pass, or the current one
    // when it started since: while the transpose stays, nothing moves.
    if (keyTranspose == followedTranspose)
        return;
    followedTranspose = keyTranspose;

    for (int v = 0; v < numVoices; ++v)
    {
        auto& voice = voices[(size_t) v];
        const auto tunedWith = std::exchange (voiceTranspose[(size_t) v], keyTranspose);

        if (! voice.active || tunedWith == keyTranspose || tuning.standard)
            continue;

        // The note moves from the key it was transposed to onto the key it is
        // transposed to now, gliding on where it glided. A note whose new key
        // is silent just moves by the semitones, as in standard tuning.
        if (! tuning.plays (voice.note + tunedWith) || ! tuning.plays (voice.note + keyTranspose))
            continue;

        const auto move = (tuning.pitchOf (voice.note + keyTranspose) - (float) keyTranspose)
                          - (tuning.pitchOf (voice.note + tunedWith) - (float) tunedWith);
        voice.notePitch += move;
        voice.targetPitch += move;
        voice.currentPitch += move;
    }
}

void SynthEngine::applyModeChanges() noexcept
{
    followKeyTranspose();
    applySequencerSwitch();
    applyArpModeChange();

    const auto hold = panel[PanelIndex::hold] > 0.5f;

    if (hold == holdActive)
        return;

    holdActive = hold;
    latchedNotes = heldNotes; // both have room for every note: no allocation

    if (hold)
    {
        allKeysReleased = heldNotes.empty();
        return;
    }

    if (arpeggiatorActive() && heldNotes.empty())
        stopArpNote();

    // Marks exist only for keys that own a polyphonic group; a latched mono
    // note stops or falls back to a held key, in mono or left over from it.
    // A key still held on another channel of a zone keeps that channel's note.
    for (int note = 0; note < 128; ++note)
    {
        const auto marked = std::exchange (sustainedNotes[(size_t) note], 0u);

        if (marked == 0)
            continue;

        if (keyChannels[(size_t) note] == 0)
        {
            polyNoteOff (note);
            continue;
        }

        for (int bit = 0; bit <= noChannelBit; ++bit)
            if ((marked >> bit) & 1u)
                polyNoteOff (note, NoteSource::key, bit == noChannelBit ? -1 : bit);
    }

    // The arpeggiator and the sequencer keep their own note; a note a key
    // left on the mono stack stops or falls back to a held key.
    if ((monoOn && monoSource == NoteSource::key)
        || ((isMono() || monoOn) && ! arpeggiatorActive() && ! sequencerPlaying()))
        updateMonoNote (false);
}
