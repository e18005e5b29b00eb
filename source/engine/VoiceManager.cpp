// Voice allocation: the mono stack (voices 0..U-1 play every note together)
// and polyphonic groups of U unison voices, one group per sounding note,
// with same-note reuse, silent-group preference and oldest-group stealing.
//
// A layout change (voices, unison) applies to the next note-on only, so a
// note is always released through what started it: every voice records its
// owner (a group or the mono stack), releases look the owner up rather than
// recomputing it from the current layout, and every group remembers the note
// number its note-on went out with, so that its note-off matches even after
// the key transpose has moved.
//
// Keys, the arpeggiator and the sequencer can sound the same note number at
// once, so a group also records its source: a note is struck again, released
// or slid only by the source that started it, never taken from another.

#include "SynthEngine.h"

#include "DspMath.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int portaModeAuto = 0, portaModeOn = 2;
constexpr int envTrigGateTrig = 0, envTrigLfo = 2;
} // namespace

int SynthEngine::groupCount() const noexcept
{
    const auto unison = unisonCount();
    return settings.voices <= 1 ? 1 : std::min (settings.voices, numVoices / unison);
}

float SynthEngine::portaTime() const noexcept
{
    const auto amount = std::clamp (panel[PanelIndex::portamento], 0.0f, 1.0f);
    return (std::pow (10.0f, 2.0f * amount) - 1.0f) * 0.017171718f;
}

int SynthEngine::queueNoteOn (int note, int velocity) noexcept
{
    const auto sent = std::clamp (note + keyTranspose, 0, 127);
    return midiOut.push (samplePosition, true, sent, velocity) ? sent : -1;
}

void SynthEngine::queueNoteOff (int sentNote) noexcept
{
    if (sentNote >= 0)
        midiOut.push (samplePosition, false, sentNote, 0);
}

void SynthEngine::releaseVoicesOf (int group) noexcept
{
    for (auto& voice : voices)
        if (voice.gate && voice.group == group)
            voice.releaseGate();
}

namespace {
int noteOnVelocity (float velocity) noexcept { return (int) std::lround (std::clamp (velocity, 0.05f, 1.0f) * 127.0f); }
} // namespace

void SynthEngine::startVoice (Voice& voice, int indexInStack, int note, float velocity, bool accent, bool glides,
                              bool slide, int channel) noexcept
{
    const auto wasActive = voice.active;

    // The note's expression starts where its channel is, not where the
    // voice's last note left it.
    voice.channel = channel;
    voice.keyPressure = 0.0f;
    const auto* expressionOf = channel >= 0 ? &channels[(size_t) channel] : nullptr;
    voice.noteBend = expressionOf != nullptr ? expressionOf->bend : 0.0f;
    voice.pressure = std::max (commonPressure, expressionOf != nullptr ? expressionOf->pressure : 0.0f);
    voice.slide = expressionOf != nullptr ? expressionOf->slide : 0.0f;

    const auto pitch = tunedPitch (note);
    voiceTranspose[(size_t) (&voice - voices.data())] = keyTranspose;
    voice.notePitch = pitch;
    voice.targetPitch = pitch;
    voice.velocity = velocity;
    voice.note = note;
    voice.accent = accent;

    if (! wasActive || ! (glides || slide))
        voice.currentPitch = pitch;
    voice.glideDistance = voice.currentPitch - pitch;

    const auto porta = portaTime();
    voice.glideTime = slide ? std::max (porta, settings.slideTime) : (glides ? porta : 0.0f);

    const auto unison = unisonCount();

    if (unison >= 2)
    {
        const auto position = (float) indexInStack / (float) (unison - 1);
        voice.detune = (position - 0.5f) * settings.detune * 0.01f;
        voice.pan = (2.0f * position - 1.0f) * settings.spread;
    }
    else
    {
        voice.detune = 0.0f;
        voice.pan = 0.0f;
    }

    if (! wasActive)
    {
        // A voice that ended on the last sample is still in the span waiting
        // to render: it renders before its filter is cleared.
        const auto v = (int) (&voice - voices.data());
        if (lanes.active[v] > 0.5f)
            renderSpan();
        lanes.resetFilter (v);
        voice.amp = 0.0f;
        drawDriftTarget (voice);
    }

    voice.active = true;
    mayHaveActiveVoice = true;
}

void SynthEngine::monoNoteOn (int note, float velocity, bool legato, bool glide, bool accent, bool slide,
                              NoteSource source) noexcept
{
    // A note the tuning leaves unmapped is silence: it ends the note before it.
    if (! tunedKeyPlays (note))
    {
        monoRelease();
        return;
    }

    const auto trigger = panelChoice (PanelIndex::envTrig, 3);
    const auto retrigger = ! legato || (trigger == envTrigGateTrig && ! slide);

    if (! legato && trigger == envTrigLfo && ! settings.hostClock)
        lfo.phase = 0.0f;

    if (monoNote >= 0 && monoOn)
        queueNoteOff (monoSentNote);

    monoSentNote = queueNoteOn (note, noteOnVelocity (velocity));

    monoNote = note;
    monoOn = true;
    monoSource = source;
    lastNote = note;

    const auto unison = unisonCount();
    const auto channel = source == NoteSource::key ? keyChannel (note) : -1;

    for (int j = 0; j < unison; ++j)
    {
        auto& voice = voices[(size_t) j];
        startVoice (voice, j, note, velocity, accent, glide, slide, channel);
        voice.group = Voice::monoStack;

        if (retrigger || ! voice.gate || voice.envStage == Voice::idle || voice.envStage == Voice::release)
            voice.trigger();

        voice.gate = true;
    }

    for (int v = unison; v < numVoices; ++v)
        if (voices[(size_t) v].gate)
            voices[(size_t) v].releaseGate();
}

void SynthEngine::monoRelease() noexcept
{
    if (monoNote >= 0 && monoOn)
        queueNoteOff (monoSentNote);

    monoOn = false;
    lastNote = -1;

    // Only the stack: groups still held from before a change to mono end with their own keys.
    releaseVoicesOf (Voice::monoStack);

    monoNote = -1;
}

void SynthEngine::polyNoteOn (int note, float velocity, bool accent, bool slide, NoteSource source) noexcept
{
    if (! tunedKeyPlays (note))
        return;

    const auto count = groupCount();
    const auto unison = unisonCount();

    const auto find = [&] (auto&& predicate) {
        for (int g = 0; g < count; ++g)
            if (predicate (g))
                return g;
        return -1;
    };

    // A held group of another source, or of another channel's key, keeps
    // its note: this one gets a group of its own.
    const auto channel = source == NoteSource::key ? keyChannel (note) : -1;
    auto g = find ([&] (int i) {
        const auto& group = groups[(size_t) i];
        return group.note == note && (! group.gate || (group.source == source && group.channel == channel));
    });
    const auto struckAgain = g >= 0 && groups[(size_t) g].gate;

    if (g < 0)
        g = find ([&] (int i) { return ! groups[(size_t) i].gate && ! voices[(size_t) (i * unison)].active; });

    if (g < 0)
        g = find ([&] (int i) { return ! groups[(size_t) i].gate; });

    if (g < 0)
    {
        g = 0;
        for (int i = 1; i < count; ++i)
            if (groups[(size_t) i].age < groups[(size_t) g].age)
                g = i;

        if (groups[(size_t) g].gate)
            queueNoteOff (groups[(size_t) g].sentNote);
    }

    auto& group = groups[(size_t) g];
    const auto previousNote = group.note;
    const auto anyHeld = find ([&] (int i) { return groups[(size_t) i].gate; }) >= 0;
    const auto portaMode = panelChoice (PanelIndex::portaMode, 3);
    const auto glide = portaMode == portaModeOn || (portaMode == portaModeAuto && anyHeld);

    // A held note struck again keeps its group; the receiver gets one
    // note-off for each note-on, so the note that went out is ended first.
    if (struckAgain)
        queueNoteOff (group.sentNote);

    const auto sent = queueNoteOn (note, noteOnVelocity (velocity));
    group = { note, sent, true, ++ageCounter, source, channel };

    const auto glideFrom = glide && previousNote >= 0;

    // Voices the group had under an earlier layout and does not own now stop with its old note.
    releaseVoicesOf (g);

    for (int j = 0; j < unison; ++j)
    {
        auto& voice = voices[(size_t) (g * unison + j)];
        voice.group = g;

        if (glideFrom)
            voice.currentPitch = tunedPitch (previousNote);

        startVoice (voice, j, note, velocity, accent, glideFrom, slide, channel);
        voice.gate = true;
        voice.trigger();
    }

    lastNote = note;
}

void SynthEngine::polyNoteOff (int note, NoteSource source, int channel) noexcept
{
    if (source == NoteSource::key && note >= 0 && note < 128)
        sustainedNotes[(size_t) note] &= channel == anyChannel ? 0u : ~(1u << (channel >= 0 ? channel : noChannelBit));

    // Every group, not only those of the current layout: a note started
    // before the voice count shrank still ends here.
    for (int g = 0; g < numVoices; ++g)
    {
        auto& group = groups[(size_t) g];

        if (group.note != note || ! group.gate || group.source != source
            || (channel != anyChannel && group.channel != channel))
            continue;

        group.gate = false;
        queueNoteOff (group.sentNote);
        releaseVoicesOf (g);
    }
}

void SynthEngine::polySlide (int note, float velocity, bool accent) noexcept
{
    const auto count = groupCount();
    const auto unison = unisonCount();
    int newest = -1;

    // Only a note the sequencer started slides: a key's note is the player's.
    for (int g = 0; g < numVoices; ++g)
    {
        const auto& group = groups[(size_t) g];
        const auto fromSequencer = group.gate && group.source == NoteSource::sequencer;

        if (fromSequencer && (newest < 0 || group.age >= groups[(size_t) newest].age))
            newest = g;
    }

    // A group the current layout does not have ends, and the step starts
    // afresh; a slide onto a note the tuning leaves unmapped just ends.
    if (newest >= count || (newest >= 0 && ! tunedKeyPlays (note)))
    {
        polyNoteOff (groups[(size_t) newest].note, NoteSource::sequencer);
        newest = -1;
    }

    if (newest < 0)
    {
        polyNoteOn (note, velocity, accent, true, NoteSource::sequencer);
        return;
    }

    auto& group = groups[(size_t) newest];
    queueNoteOff (group.sentNote);
    group.sentNote = queueNoteOn (note, (int) (velocity * 127.0f));
    group.note = note;

    // Voices the group had under an earlier unison and does not own now stop with its old note.
    for (int v = 0; v < numVoices; ++v)
        if (v < newest * unison || v >= (newest + 1) * unison)
            if (auto& voice = voices[(size_t) v]; voice.gate && voice.group == newest)
                voice.releaseGate();

    for (int j = 0; j < unison; ++j)
    {
        auto& voice = voices[(size_t) (newest * unison + j)];
        startVoice (voice, j, note, velocity, accent, true, true);
        voice.group = newest;

        if (! voice.gate || voice.envStage == Voice::idle || voice.envStage == Voice::release)
            voice.trigger();

        voice.gate = true;
    }
}

void SynthEngine::legatoNoteOn (int note, float velocity, bool legato, bool accent, bool slide) noexcept
{
    if (! isMono())
    {
        if (legato && slide)
            polySlide (note, velocity, accent);
        else
            polyNoteOn (note, velocity, accent, slide, NoteSource::sequencer);

        return;
    }

    monoNoteOn (note, velocity, legato, panelChoice (PanelIndex::portaMode, 3) == portaModeOn || slide, accent, slide,
                NoteSource::sequencer);
}

void SynthEngine::allNotesOff() noexcept
{
    // Whatever went out as a note-on is ended, so that no receiving instrument hangs.
    for (auto& group : groups)
        if (group.gate)
            queueNoteOff (group.sentNote);

    if (monoNote >= 0 && monoOn)
        queueNoteOff (monoSentNote);

    heldNotes.clear();
    keyChannels.fill (0);
    noteChannel.fill (-1);
    monoKeys.fill (false);
    latchedNotes.clear();
    sustainedNotes.fill (0);
    noteVelocities.fill (0.0f);

    for (auto& voice : voices)
        voice.releaseGate();

    for (auto& group : groups)
        group = {};

    monoNote = -1;
    monoSentNote = -1;
    monoOn = false;
    lastNote = -1;
    arpeggiator.note = -1;
    sequencer.note = -1;
    sequencer.gated = false;
}
