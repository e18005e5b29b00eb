#include "RQ58Processor.h"
#include "Vst3ProgramNotice.h"
#include "patch/StateCodec.h"
#include "ui/RQ58Editor.h"

#include <cmath>
#include <cstring>

#if JUCE_USE_SSE_INTRINSICS
#include <xmmintrin.h>
#endif

namespace {
constexpr int maxSubBlock = 64;
constexpr float panelSmoothing = 0.3f;

#if JUCE_USE_SSE_INTRINSICS
/** Denormals flushed to zero through a block, as the framework's
    ScopedNoDenormals does, but the control register is written only when the
    host's thread runs without flush-to-zero or denormals-are-zero, and then
    only the flags set here are cleared again: most hosts set both for good,
    and each write of the register stalls the pipeline. */
class ScopedFlushDenormals
{
public:
    ScopedFlushDenormals() noexcept
    {
        if (const auto before = _mm_getcsr(); (before & flags) != flags)
        {
            added = flags & ~before;
            _mm_setcsr (before | flags);
        }
    }

    ~ScopedFlushDenormals()
    {
        if (added != 0)
            _mm_setcsr (_mm_getcsr() & ~added);
    }

    ScopedFlushDenormals (const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator= (const ScopedFlushDenormals&) = delete;

private:
    static constexpr unsigned int flags = 0x8040; // flush-to-zero, denormals-are-zero
    unsigned int added = 0;
};
#else
using ScopedFlushDenormals = juce::ScopedNoDenormals;
#endif
} // namespace

RQ58Processor::RQ58Processor()
    : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , parameters (*this, nullptr, kv::stateRootTag, createLayout())
{
    for (int i = 0; i < numPanelParams; ++i)
    {
        panelValues[(size_t) i] = parameters.getRawParameterValue (panelParams[i].id);
        paramIds.add (panelParams[i].id);

        if (const auto* p = dynamic_cast<juce::RangedAudioParameter*> (parameters.getParameter (panelParams[i].id)))
            panelDefaults[(size_t) i] = p->convertFrom0to1 (p->getDefaultValue());
    }

    for (const auto& row : settingsParams())
    {
        settingValues.push_back (parameters.getRawParameterValue (row.id));
        paramIds.add (row.id);
    }

    qualityValue = parameters.getRawParameterValue ("quality");
    midiOutValue = parameters.getRawParameterValue ("midi_out");
    mpeModeValue = parameters.getRawParameterValue ("mpe_mode");
    addListener (&parameterChanges);
    keyboardState.addListener (&keyboardActivity);

    for (auto& entry : midiLearnMap)
        entry.store (-1);

    userFolder = kv::userPresetFolder();
    loadFactoryPresets();
    scanUserPresets();
    loadPreset (0);
}

RQ58Processor::~RQ58Processor()
{
    keyboardState.removeListener (&keyboardActivity);
    removeListener (&parameterChanges);
}

juce::AudioProcessorValueTreeState::ParameterLayout RQ58Processor::createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    const auto starting = startingPanel();

    for (int i = 0; i < numPanelParams; ++i)
    {
        const auto& row = panelParams[i];
        const juce::ParameterID id { row.id, 1 };
        const auto defaultValue = starting[(size_t) i];

        if (row.numChoices > 0)
        {
            layout.add (std::make_unique<juce::AudioParameterChoice> (id, panelParamName (i), panelChoices (i),
                                                                      juce::roundToInt (defaultValue)));
        }
        else
        {
            const auto toText = [i] (float value, int) { return panelValueToText (i, value); };
            layout.add (std::make_unique<juce::AudioParameterFloat> (
                id, panelParamName (i), juce::NormalisableRange<float> (0.0f, 1.0f), defaultValue,
                juce::AudioParameterFloatAttributes().withStringFromValueFunction (toText)));
        }
    }

    const auto& rows = settingsParams();

    for (int r = 0; r < (int) rows.size(); ++r)
    {
        const auto& row = rows[(size_t) r];
        const juce::ParameterID id { row.id, 1 };

        if (row.numChoices > 0)
        {
            layout.add (std::make_unique<juce::AudioParameterChoice> (id, row.name, settingChoices (r),
                                                                      (int) row.defaultValue));
        }
        else
        {
            const auto toText = [r] (float value, int) { return settingValueToText (r, value); };
            layout.add (std::make_unique<juce::AudioParameterFloat> (
                id, row.name, juce::NormalisableRange<float> (row.minValue, row.maxValue), row.defaultValue,
                juce::AudioParameterFloatAttributes().withStringFromValueFunction (toText)));
        }
    }

    return layout;
}

//==============================================================================
void RQ58Processor::prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    sampleRate = newSampleRate;
    blockSize = juce::jmax (maximumExpectedSamplesPerBlock, maxSubBlock);

    engine.prepare (sampleRate, blockSize, SettingValues::oversamplingFactor (qualityValue->load()));
    latencyReport.cancelPendingUpdate();
    reportLatency();
    announceParameterValues();

    for (int i = 0; i < numPanelParams; ++i)
        smoothedPanel[(size_t) i] = finitePanelValue (i);
    panelSettled = false;
    settingsSeen = {};
    qualitySeen = {};

    renderLeft.assign ((size_t) blockSize + maxSubBlock, 0.0f);
    renderRight.assign ((size_t) blockSize + maxSubBlock, 0.0f);
    // Room for every note event a block can produce.
    const auto midiBytes = (size_t) juce::jmax (8192, blockSize * 16);
    midiOut.ensureSize (midiBytes);
    spareMidiOut.ensureSize (midiBytes);
    keyboardEvents.ensureSize (2048);
    midiHandedOver = nullptr;
    wasPowered = powerOn.load();
    engineSequenceVersion = -1;
    engineTuningVersion = -1;
    audioRunning.store (true);
}

void RQ58Processor::releaseResources() { audioRunning.store (false); }

bool RQ58Processor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& output = layouts.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::stereo() || output == juce::AudioChannelSet::mono();
}

//==============================================================================
void RQ58Processor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const ScopedFlushDenormals flushDenormals;
    const auto n = buffer.getNumSamples();

    // The load display shows a figure smoothed over a few tenths of a
    // second, which one block timed in every 50 ms gives as well as every
    // block timed: the two clock reads cost a quarter of a block with nothing
    // sounding.
    const auto timed = n > 0 && samplesUntilLoadTimed <= 0;
    const auto startTime = timed ? juce::Time::getMillisecondCounterHiRes() : 0.0;

    applyQualitySetting();

    if ((int) renderLeft.size() < n)
    {
        renderLeft.resize ((size_t) n); // allocates: only for a block longer than prepared
        renderRight.resize ((size_t) n);
    }

    // Each flag is read before it is taken: an exchange locks the bus every
    // block, and these are set once in a long while.
    if (resendParameterValues.load() && resendParameterValues.exchange (false))
        for (auto* parameter : getParameters())
            parameter->sendValueChangedMessageToListeners (parameter->getValue());

    mergeOnScreenKeyboard (midi, n);

    if (! midi.isEmpty())
        midiInActivity.store (true);

    if (const auto cc = pendingLearnCc.load() >= 0 ? pendingLearnCc.exchange (-1) : -1; cc >= 0)
        completeMidiLearn (cc);

    snapshotSettings();

    const auto transport = updateTempo (n);

    handOverSequence();
    handOverTuning();

    // Switching the power off ends every note the synthesizer has sent.
    if (const auto powered = powerOn.load(); powered != wasPowered)
    {
        wasPowered = powered;
        if (! powered)
            engine.allNotesOff();
    }

    if (keyTransposeRestored.load() && keyTransposeRestored.exchange (false))
        engine.keyTranspose = restoredKeyTranspose.load();

    applyCommands();

    const auto midiOutMode = midiOutSetting;
    midiOut.clear();

    if (midiOutMode == 1)
        for (const auto metadata : midi)
            if (metadata.samplePosition >= 0 && metadata.samplePosition < n)
                midiOut.addEvent (metadata.data, metadata.numBytes, metadata.samplePosition);

    // Note-offs queued before the first sub-block (panic, power, a quality
    // change) go out at the start of the block.
    engine.samplePosition = 0;
    sendEngineNotes (midiOutMode, 0, n);

    auto nextEvent = midi.cbegin();
    const auto endEvent = midi.cend();
    renderedSilence = true;

    for (int s = 0; s < n;)
    {
        engine.samplePosition = 0;

        for (; nextEvent != endEvent && (*nextEvent).samplePosition <= s; ++nextEvent)
            handleMidiEvent (*nextEvent);

        // Expression reaches the sound smoothed over milliseconds, so what
        // follows it closely is taken now, in order, rather than cutting the
        // block at each of an expressive controller's many messages.
        for (; nextEvent != endEvent && (*nextEvent).samplePosition < s + maxSubBlock && isGradual (*nextEvent);
             ++nextEvent)
            handleMidiEvent (*nextEvent);

        // Sub-blocks exist for the panel's smoothing and the host's beat: with
        // the panel settled on the Modulator's clock, the block runs on to its
        // next event in one piece, which sounds the same and costs less.
        const auto panelMoved = smoothPanel();
        const auto wholeStretch = panelSettled && ! engine.settings.hostClock;
        auto e = wholeStretch ? n : juce::jmin (s + maxSubBlock, n);

        // Expression ends the stretch on a whole render chunk before it (it is
        // taken early at the next start): cut elsewhere, a stretch renders one
        // short chunk more.
        if (nextEvent != endEvent)
        {
            const auto at = (*nextEvent).samplePosition;
            e = juce::jmin (e, isGradual (*nextEvent) ? s + (at - s) / SynthEngine::maxChunk * SynthEngine::maxChunk
                                                      : juce::jmax (s + 1, at));
        }

        // The host's loop returns to its start inside the block: a sub-block begins there.
        if (s < transport.loopReturn)
            e = juce::jmin (e, transport.loopReturn);

        if (panelMoved)
            std::copy (smoothedPanel.begin(), smoothedPanel.end(), engine.panel.begin());
        engine.bend = benderPosition.load(); // as of this sub-block's events
        engine.modWheel = modWheel.load();
        engine.beatPosition = transport.beatAt (s, sampleRate);

        renderSubBlock (s, e);
        sendEngineNotes (midiOutMode, s, n);
        s = e;
    }

    engine.samplePosition = 0;
    for (; nextEvent != endEvent; ++nextEvent)
        handleMidiEvent (*nextEvent);
    sendEngineNotes (midiOutMode, n - 1, n);

    handOverMidiOutput (midi);

    if (! midi.isEmpty())
        midiOutActivity.store (true);

    handBackSequence();
    writeOutput (buffer, n);
    publishStatus();

    if (timed)
    {
        const auto elapsedSeconds = (juce::Time::getMillisecondCounterHiRes() - startTime) * 0.001;
        const auto ratio = (float) (elapsedSeconds / (n / sampleRate));
        cpuLoad.store (0.4f * ratio + 0.6f * cpuLoad.load(), std::memory_order_release); // a plain move on x86
        samplesUntilLoadTimed = (int) (sampleRate / 20.0);
    }

    samplesUntilLoadTimed -= n;
}

void RQ58Processor::mergeOnScreenKeyboard (juce::MidiBuffer& midi, int numSamples) noexcept
{
    // Incoming notes light the on-screen keys. Only short messages go to the
    // keyboard state: it copies every message it is shown, and the copy of a
    // long system-exclusive message would be made on the heap.
    for (const auto metadata : midi)
        if (metadata.numBytes <= 3)
            keyboardState.processNextMidiEvent (metadata.getMessage());

    keyboardEvents.clear();
    if (keyboardActivity.pending.load() && keyboardActivity.pending.exchange (false))
        keyboardState.processNextMidiBuffer (keyboardEvents, 0, numSamples, true);

    if (! keyboardEvents.isEmpty())
        midi.addEvents (keyboardEvents, 0, -1, 0);
}

void RQ58Processor::sendEngineNotes (int midiOutMode, int start, int numSamples) noexcept
{
    if (midiOutMode == 2 && numSamples > 0)
    {
        for (const auto& event : engine.midiOut)
        {
            const auto position = juce::jlimit (0, numSamples - 1, start + event.sampleOffset);
            const auto message = event.isNoteOn ? juce::MidiMessage::noteOn (
                                     1, event.note & 0x7f, (juce::uint8) juce::jlimit (1, 127, event.velocity))
                                                : juce::MidiMessage::noteOff (1, event.note & 0x7f, (juce::uint8) 0);
            midiOut.addEvent (message, position);
        }
    }

    engine.midiOut.clear();
}

void RQ58Processor::handOverMidiOutput (juce::MidiBuffer& hostMidi) noexcept
{
    // The host's buffer may have no room (the standalone player's starts
    // empty), and writing into it would grow it on this thread. So the first
    // time, the host gets our pre-sized buffer and its own becomes the spare;
    // while the host keeps handing back the storage it got from us, the
    // output is copied into that storage, which has room.
    if (hostMidi.data.begin() != nullptr && hostMidi.data.begin() == midiHandedOver)
    {
        hostMidi.clear();
        hostMidi.addEvents (midiOut, 0, -1, 0);
        return;
    }

    hostMidi.swapWith (midiOut);
    midiHandedOver = hostMidi.data.begin();
    midiOut.swapWith (spareMidiOut);
    midiOut.clear();
}

void RQ58Processor::renderSubBlock (int start, int end)
{
    // A block of silence is cleared in the host's buffer (writeOutput), so
    // while the block has given only silence the engine need not write its
    // zeros; the first sub-block with signal writes those before it.
    engine.render (renderLeft.data() + start, renderRight.data() + start, end - start, renderedSilence);

    if (renderedSilence && ! engine.renderedSilence())
    {
        std::fill_n (renderLeft.begin(), start, 0.0f);
        std::fill_n (renderRight.begin(), start, 0.0f);
        renderedSilence = false;
    }
}

void RQ58Processor::applyQualitySetting()
{
    // The setting's value lives in a cache line of its own that the host's
    // work between blocks evicts; it can only have moved with a parameter change.
    if (! qualitySeen.anySince (parameterChanges))
        return;

    if (const auto factor = SettingValues::oversamplingFactor (qualityValue->load()); factor != engine.getFactor())
    {
        engine.prepare (sampleRate, blockSize, factor); // allocates: only when the quality setting changes
        latencyReport.triggerAsyncUpdate();             // the host hears of the new delay on the message thread
    }
}

void RQ58Processor::snapshotSettings() noexcept
{
    if (! settingsSeen.anySince (parameterChanges))
        return;

    const auto value = [this] (int row) { return finiteSettingValue (row); };

    using namespace SettingValues;
    auto& s = engine.settings;
    s.voices = voiceCount (value (SettingIndex::voices));
    s.unison = unison (value (SettingIndex::unison));
    s.detune = value (SettingIndex::detune);
    s.spread = value (SettingIndex::spread);
    s.analog = value (SettingIndex::analog);
    s.velVcf = value (SettingIndex::velVcf);
    s.velVca = value (SettingIndex::velVca);
    s.accent = value (SettingIndex::accent);
    s.slideTime = value (SettingIndex::slideTime);
    s.hostClock = isOn (value (SettingIndex::clockSrc));
    s.clockStep = clockStepBeats (value (SettingIndex::clockDiv));
    s.swing = value (SettingIndex::swing);
    s.gateLength = value (SettingIndex::gateLen);
    s.arpOctaves = arpOctaves (value (SettingIndex::arpOct));
    s.seqKeyTranspose = isOn (value (SettingIndex::seqKeytr));
    s.drive = value (SettingIndex::drive);
    s.outputGain = outputGain (value (SettingIndex::output));

    auto& e = engine.expression;
    e.pressureCutoff = value (SettingIndex::pressureVcf);
    e.pressureVibrato = value (SettingIndex::pressureLfo);
    e.pressureLevel = value (SettingIndex::pressureVca);
    e.slideCutoff = value (SettingIndex::slideVcf);

    auto& fx = engine.effects;
    fx.chorusMode = chorusMode (value (SettingIndex::chorus));
    fx.chorusMix = value (SettingIndex::chorusMix);
    fx.delayOn = isOn (value (SettingIndex::dlyOn));
    fx.delayBeats = delayBeats (value (SettingIndex::dlyTime));
    fx.delayFeedback = value (SettingIndex::dlyFb);
    fx.delayTone = value (SettingIndex::dlyTone);
    fx.delayMix = value (SettingIndex::dlyMix);
    fx.reverbOn = isOn (value (SettingIndex::revOn));
    fx.reverbSize = value (SettingIndex::revSize);
    fx.reverbDamping = value (SettingIndex::revDamp);
    fx.reverbMix = value (SettingIndex::revMix);

    midiOutSetting = SettingValues::midiOutMode (midiOutValue->load());
    applyMpeMode();
}

HostTransport::Block RQ58Processor::updateTempo (int numSamples) noexcept
{
    juce::Optional<juce::AudioPlayHead::PositionInfo> position;

    if (auto* head = getPlayHead())
        position = head->getPosition();

    const auto block = hostTransport.next (position, numSamples, sampleRate);
    engine.tempo = block.bpm;
    engine.hostPlaying = block.playing;
    lastTempo.store (block.bpm, std::memory_order_relaxed);
    return block;
}

void RQ58Processor::announceParameterValues()
{
    if (wrapperType != wrapperType_LV2)
        return;

    for (auto* parameter : getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

float RQ58Processor::finitePanelValue (int index) const noexcept
{
    const auto v = panelValues[(size_t) index]->load();
    return std::isfinite (v) ? v : panelDefaults[(size_t) index];
}

float RQ58Processor::finiteSettingValue (int row) const noexcept
{
    const auto* raw = settingValues[(size_t) row];
    const auto v = raw != nullptr ? raw->load() : 0.0f;
    return std::isfinite (v) ? v : settingsParams()[(size_t) row].defaultValue;
}

float RQ58Processor::getParameterValue (int k) const noexcept
{
    return k < numPanelParams ? finitePanelValue (k) : finiteSettingValue (k - numPanelParams);
}

double RQ58Processor::getTailLengthSeconds() const
{
    const auto setting = [this] (int row) { return finiteSettingValue (row); };
    using namespace SettingValues;

    auto tail = std::log (1000.0)
                * SynthEngine::releaseTimeConstant (juce::jlimit (0.0f, 1.0f, finitePanelValue (PanelIndex::envR)));

    if (isOn (setting (SettingIndex::dlyOn)))
        tail += PingPongDelay::tailSeconds (delayBeats (setting (SettingIndex::dlyTime)), lastTempo.load(),
                                            setting (SettingIndex::dlyFb));

    if (isOn (setting (SettingIndex::revOn)))
        tail += PlateReverb::tailSeconds (setting (SettingIndex::revSize));

    return tail;
}

void RQ58Processor::handOverSequence() noexcept
{
    const auto version = sequenceVersion.load();

    if (version == engineSequenceVersion || ! sequenceLock.tryEnter())
        return;

    engine.sequence = sequence;
    engineSequenceVersion = sequenceVersion.load();
    sequenceLock.exit();
}

void RQ58Processor::handBackSequence() noexcept
{
    if (! engine.sequenceChanged || ! sequenceLock.tryEnter())
        return;

    sequence = engine.sequence;
    engine.sequenceChanged = false;
    engineSequenceVersion = ++sequenceVersion;
    sequenceLock.exit();
}

void RQ58Processor::applyCommands() noexcept
{
    // Finishing a read of nothing would still store the read position (an exchange).
    if (commandFifo.getNumReady() == 0)
        return;

    int start1, size1, start2, size2;
    commandFifo.prepareToRead (commandFifo.getNumReady(), start1, size1, start2, size2);

    for (int i = 0; i < size1; ++i)
        applyCommand ((UiCommand) commandBuffer[(size_t) (start1 + i)]);

    for (int i = 0; i < size2; ++i)
        applyCommand ((UiCommand) commandBuffer[(size_t) (start2 + i)]);

    commandFifo.finishedRead (size1 + size2);
    commandsApplied += size1 + size2;
}

void RQ58Processor::applyCommand (UiCommand command) noexcept
{
    switch (command)
    {
        case UiCommand::ToggleTransposeArm: engine.transposeArmed = ! engine.transposeArmed; break;
        case UiCommand::ResetTranspose:
            engine.keyTranspose = 0;
            engine.transposeArmed = false;
            break;
        case UiCommand::AllNotesOff: engine.allNotesOff(); break;
        case UiCommand::ToggleRecord: engine.toggleRecord(); break;
        case UiCommand::RecordRest: engine.recordRest(); break;
        case UiCommand::RecordTie: engine.recordTie(); break;
    }
}

bool RQ58Processor::smoothPanel() noexcept
{
    const auto pedal = sustainPedal.load();
    const auto changes = parameterChanges.count.load (std::memory_order_acquire);

    // A pass that changed nothing repeats itself exactly while the targets and
    // the pedal stay: the smoothed values have settled and need no pass. No
    // parameter change since the targets were read: they are still the same.
    if (panelSettled && pedal == settledPedal)
    {
        if (changes == panelChangesSeen)
            return false;

        auto i = 0;
        for (; i < numPanelParams; ++i)
        {
            const auto v = panelValues[(size_t) i]->load();
            if (std::memcmp (&v, &settledTargets[(size_t) i], sizeof (v)) != 0)
                break;
        }

        if (i == numPanelParams)
        {
            panelChangesSeen = changes;
            return false;
        }
    }

    std::array<float, numPanelParams> targets;
    for (int i = 0; i < numPanelParams; ++i)
        targets[(size_t) i] = panelValues[(size_t) i]->load();

    const auto before = smoothedPanel;

    for (int i = 0; i < numPanelParams; ++i)
    {
        // A target that is no number reads as the default (finitePanelValue).
        const auto v = std::isfinite (targets[(size_t) i]) ? targets[(size_t) i] : panelDefaults[(size_t) i];
        auto& smoothed = smoothedPanel[(size_t) i];

        if (panelParams[i].numChoices == 0)
            smoothed += (v - smoothed) * panelSmoothing;
        else
            smoothed = v;
    }

    if (pedal)
        smoothedPanel[PanelIndex::hold] = 1.0f;

    panelSettled = std::memcmp (before.data(), smoothedPanel.data(), sizeof (before)) == 0;
    settledTargets = targets;
    settledPedal = pedal;
    panelChangesSeen = changes;
    return true;
}

void RQ58Processor::writeOutput (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    const auto channels = getBus (false, 0) != nullptr ? getBus (false, 0)->getNumberOfChannels() : 2;
    const auto gain = powerOn.load() ? 1.0f : 0.0f;
    const auto available = buffer.getNumChannels();

    auto firstUnused = 0;

    if (renderedSilence && channels >= 1 && available >= 1)
    {
        // The whole buffer (numSamples is its length): it remembers that it
        // holds zeros, and one a host hands back untouched is not cleared again.
        buffer.clear();
        return;
    }

    if (channels >= 2 && available >= 2)
    {
        juce::FloatVectorOperations::copyWithMultiply (buffer.getWritePointer (0), renderLeft.data(), gain, numSamples);
        juce::FloatVectorOperations::copyWithMultiply (buffer.getWritePointer (1), renderRight.data(), gain,
                                                       numSamples);
        firstUnused = 2;
    }
    else if (channels >= 1 && available >= 1)
    {
        auto* out = buffer.getWritePointer (0);
        for (int i = 0; i < numSamples; ++i)
            out[i] = (renderLeft[(size_t) i] + renderRight[(size_t) i]) * gain * 0.5f;
        firstUnused = 1;
    }

    for (int c = firstUnused; c < available; ++c)
        buffer.clear (c, 0, numSamples);
}

void RQ58Processor::publishStatus() noexcept
{
    // Release stores: plain moves on x86, where an exchange locks the bus
    // seven times a block.
    constexpr auto release = std::memory_order_release;
    lfoLed.store (engine.lfoLed, release);
    recording.store (engine.recording, release);
    transposeArmed.store (engine.transposeArmed, release);
    keyTranspose.store (engine.keyTranspose, release);
    sequencerStep.store (engine.sequencerStep, release);
    sequenceHeldBack.store (engine.sequenceChanged, release);
    // last: whoever sees a command taken also sees the status it left
    commandsTaken.store (commandsApplied, release);
}

//==============================================================================
void RQ58Processor::handleMidiEvent (const juce::MidiMessageMetadata& event)
{
    // Only complete channel messages (at most three bytes) do anything; longer
    // system messages are passed over without copying them, which could
    // allocate, and a message cut short would be read with bytes it lacks.
    if (event.numBytes <= 3 && event.data[0] >= 0x80
        && event.numBytes == juce::MidiMessage::getMessageLengthFromFirstByte (event.data[0]))
        handleMidiMessage (event.getMessage());
}

bool RQ58Processor::isGradual (const juce::MidiMessageMetadata& event) const noexcept
{
    if (event.numBytes < 2)
        return false;

    const auto status = event.data[0] & 0xf0;
    const auto member = mpeZone.roleOf (event.data[0] & 0x0f) == MpeZone::Role::member;

    return status == 0xd0 || status == 0xa0 || (member && (status == 0xe0 || (status == 0xb0 && event.data[1] == 74)));
}

void RQ58Processor::applyMpeMode() noexcept
{
    const auto mode = static_cast<MpeZone::Mode> (SettingValues::mpeMode (mpeModeValue->load()));

    if (mpeZone.setMode (mode))
        engine.resetExpression();
}

void RQ58Processor::handleMidiMessage (const juce::MidiMessage& message)
{
    // Outside an MPE zone the channel means nothing. In one, a member
    // channel's note follows that channel's bend, pressure and slide; the
    // manager channel plays and controls as any channel does without MPE.
    const auto channel = message.getChannel() - 1;
    const auto role = mpeZone.roleOf (channel);
    const auto member = role == MpeZone::Role::member;
    const auto noteChannel = member ? channel : -1;

    if (message.isNoteOn())
    {
        engine.noteOn (message.getNoteNumber(), message.getVelocity() / 127.0f, noteChannel);
    }
    else if (message.isNoteOff())
    {
        engine.noteOff (juce::jmin (message.getNoteNumber(), 127), noteChannel);
    }
    else if (message.isPitchWheel())
    {
        const auto position = juce::jlimit (-1.0f, 1.0f, (float) (message.getPitchWheelValue() - 8192) / 8192.0f);

        if (member)
            engine.setChannelBend (channel, position * mpeZone.memberBendRange());
        else
            benderPosition.store (position);
    }
    else if (message.isChannelPressure())
    {
        const auto pressure = (float) message.getChannelPressureValue() / 127.0f;

        if (member)
            engine.setChannelPressure (channel, pressure);
        else
            engine.setCommonPressure (pressure);
    }
    else if (message.isAftertouch())
    {
        engine.setKeyPressure (message.getNoteNumber(), noteChannel, (float) message.getAfterTouchValue() / 127.0f);
    }
    else if (message.isController())
    {
        const auto controller = message.getControllerNumber();
        const auto value = message.getControllerValue();

        if (! juce::isPositiveAndBelow (controller, 128))
            return; // a malformed message: data bytes are seven bits

        // A zone's registered parameters (its size, the members' bend range)
        // and a member's slide belong to the zone, not to learn or its map.
        const auto zoneBefore = role != MpeZone::Role::none;

        if (mpeZone.controller (channel, controller, value))
            engine.resetExpression();

        if (member && controller == 74)
        {
            engine.setChannelSlide (channel, value);
            return;
        }

        if (zoneBefore && MpeZone::isParameterController (controller))
            return;

        handleController (controller, value);
    }
}

void RQ58Processor::handleController (int controller, int value) noexcept
{
    if (learnArmed.load())
    {
        pendingLearnCc.store (controller);
        learnArmed.store (false);
        return;
    }

    if (const auto k = midiLearnMap[(size_t) controller].load(); k >= 0 && k < paramIds.size())
    {
        if (auto* parameter = parameters.getParameter (paramIds[k]))
            parameter->setValueNotifyingHost ((float) value / 127.0f);

        return;
    }

    if (controller == 1)
        modWheel.store ((float) value / 127.0f);
    else if (controller == 64)
        sustainPedal.store (value >= 64);
    else if (controller == 120 || controller == 123)
        engine.allNotesOff();
}

void RQ58Processor::completeMidiLearn (int controller) noexcept
{
    const auto k = learnTarget.load();

    if (k < 0 || ! juce::isPositiveAndBelow (controller, 128))
        return;

    unmapParameter (k);
    midiLearnMap[(size_t) controller].exchange (k);
}

void RQ58Processor::startMidiLearn (const juce::String& paramId)
{
    learnTarget.exchange (paramIds.indexOf (paramId));
    learnArmed.store (true);
    history.learnStarted();
}

void RQ58Processor::cancelMidiLearn()
{
    learnArmed.store (false);
    learnTarget.store (-1);
    history.learnCancelled();
}

juce::String RQ58Processor::getLearningParameter() const
{
    const auto k = learnTarget.load();
    return learnArmed.load() && juce::isPositiveAndBelow (k, paramIds.size()) ? paramIds[k] : juce::String();
}

juce::String RQ58Processor::learnWaitingText() const
{
    if (const auto* p = parameters.getParameter (getLearningParameter()))
        return "Waiting for a MIDI CC for " + p->getName (64) + "...";
    return "Waiting for a MIDI CC...";
}

void RQ58Processor::clearMidiLearn (const juce::String& paramId)
{
    if (const auto k = paramIds.indexOf (paramId); k >= 0)
        history.record (kv::EditScope::learnMap, [this, k] { unmapParameter (k); });
}

void RQ58Processor::setMidiLearnMap (const std::array<int, 128>& map)
{
    for (size_t c = 0; c < midiLearnMap.size(); ++c)
        midiLearnMap[c].exchange (map[c]);
}

void RQ58Processor::announceProgramChange()
{
    // the framework moves the VST3 program parameter to the new row; the notice makes a host read it
    updateHostDisplay (ChangeDetails().withProgramChanged (true));
    kv::noticeProgramListChange (vst3ComponentHandler, currentPreset);
}

void RQ58Processor::restoreDefaultState()
{
    for (auto* p : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            ranged->setValueNotifyingHost (ranged->getDefaultValue());
    std::array<int, 128> noController;
    noController.fill (-1);
    setMidiLearnMap (noController);
    setKeyTranspose (0);
    resetTuning();
    loadPreset (0);
}

void RQ58Processor::setKeyTranspose (int semitones)
{
    // The engine belongs to the audio thread: it takes the value at its next block.
    keyTranspose.store (semitones);
    restoredKeyTranspose.store (semitones);
    keyTransposeRestored.store (true);
}

void RQ58Processor::unmapParameter (int parameterIndex) noexcept
{
    for (auto& entry : midiLearnMap)
    {
        auto expected = parameterIndex;
        entry.compare_exchange_strong (expected, -1);
    }
}

//==============================================================================
void RQ58Processor::setPanelValue (int index, float realValue)
{
    if (juce::isPositiveAndBelow (index, numPanelParams))
        setParameterValue (panelParams[index].id, realValue);
}

void RQ58Processor::setSettingValue (int row, float realValue)
{
    const auto& rows = settingsParams();

    if (juce::isPositiveAndBelow (row, (int) rows.size()))
        setParameterValue (rows[(size_t) row].id, realValue);
}

void RQ58Processor::setParameterValue (const juce::String& id, float realValue)
{
    if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters.getParameter (id)))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
}

void RQ58Processor::postCommand (UiCommand command)
{
    int start1, size1, start2, size2;
    commandFifo.prepareToWrite (1, start1, size1, start2, size2);

    if (size1 + size2 < 1)
        return;

    commandBuffer[(size_t) (size1 > 0 ? start1 : start2)] = (int) command;
    commandFifo.finishedWrite (1);
    history.commandPosted (command, ++commandsPosted);
}

kv::Sequence RQ58Processor::getSequence() const
{
    const juce::SpinLock::ScopedLockType lock (sequenceLock);
    return sequence;
}

int RQ58Processor::editSequence (const std::function<void (kv::Sequence&)>& fn)
{
    int length;
    {
        const juce::SpinLock::ScopedLockType lock (sequenceLock);
        fn (sequence);
        sequence.length = juce::jlimit (0, kv::Sequence::maxSteps, (int) sequence.length);
        length = sequence.length;
    }
    ++sequenceVersion;
    return length;
}

void RQ58Processor::notifyUi (std::function<void()>& callback)
{
    if (! callback)
        return;

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        callback();
        return;
    }

    juce::WeakReference<RQ58Processor> weakThis (this);
    auto* target = &callback;

    juce::MessageManager::callAsync ([weakThis, target] {
        if (weakThis != nullptr && *target)
            (*target)();
    });
}

//==============================================================================
juce::AudioProcessorEditor* RQ58Processor::createEditor() { return new kv::RQ58Editor (*this); }
