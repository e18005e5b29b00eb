// Any bytes as the MIDI a host hands processBlock, with the synthesizer at
// full stretch (eight voices, unison, every effect, sequencer and arpeggiator
// on the clock, an MPE zone whenever the bytes configure one, every expression
// amount up): never a crash, and the output always finite and within the
// output ceiling.
//
// The input is read as a script. Each command byte c says what comes next:
//   00..3f  move the event position on by (c & 0x3f) * 3 samples; past the
//           block's end it wraps to a small negative position
//   40..7f  one message as a MIDI port delivers it, with running status,
//           SysEx and real-time bytes; a message cut short by a status byte
//           goes into the buffer as it stands
//   80..bf  (c & 0x3f) + 1 raw bytes as one event, whatever they are
//   c0..df  process the block so far, of one of eight lengths
//   e0..ff  arm MIDI learn for one of the parameters, or turn the power off and on
#include "processor/RQ58Processor.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

namespace {
constexpr int blockLengths[] = { 1, 7, 64, 100, 256, 512, 1000, 2048 };

RQ58Processor* synth = nullptr;
juce::MemoryBlock startState;
juce::StringArray parameterIds;

void setUp()
{
    juce::MessageManager::getInstance(); // the parameter tree's timer needs one; this thread is its thread
    synth = new RQ58Processor();
    synth->loadPreset (16); // a sequence, accents and slides
    // MPE on Auto: a zone as soon as a configuration message sets one up.
    const std::pair<const char*, float> settings[] = {
        { "voices", 4.0f },     { "unison", 1.0f },       { "quality", 0.0f },      { "chorus", 3.0f },
        { "dly_on", 1.0f },     { "dly_fb", 0.95f },      { "rev_on", 1.0f },       { "drive", 1.0f },
        { "vcf_res", 1.0f },    { "seq_play", 1.0f },     { "midi_out", 2.0f },     { "output", 6.0f },
        { "mpe_mode", 3.0f },   { "pressure_vcf", 4.0f }, { "pressure_lfo", 1.0f }, { "pressure_vca", 1.0f },
        { "slide_vcf", -4.0f },
    };
    for (const auto& [id, value] : settings)
        synth->setParameterValue (id, value);
    synth->getStateInformation (startState);

    for (auto* parameter : synth->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            parameterIds.add (ranged->getParameterID());
}

struct Script
{
    const std::uint8_t* data;
    std::size_t size;
    std::size_t next = 0;

    bool done() const { return next >= size; }
    std::uint8_t take() { return next < size ? data[next++] : 0; }
};

/** Reads one message from a port's byte stream into the buffer, as a MIDI
    input device would: running status, SysEx up to F7, real-time bytes. */
void readPortMessage (Script& in, juce::MidiBuffer& midi, int position, std::uint8_t& runningStatus)
{
    std::uint8_t bytes[512];
    int length = 0;
    auto first = in.take();

    if (first >= 0xf8) // real time: one byte, running status untouched
    {
        midi.addEvent (&first, 1, position);
        return;
    }

    if (first == 0xf0)
    {
        bytes[length++] = first;
        runningStatus = 0;
        while (! in.done() && length < (int) sizeof (bytes))
        {
            const auto b = in.take();
            bytes[length++] = b;
            if (b == 0xf7 || (b >= 0x80 && b < 0xf8))
                break;
        }
        midi.addEvent (bytes, length, position);
        return;
    }

    if (first >= 0x80)
        runningStatus = first < 0xf0 ? first : 0;
    else if (runningStatus != 0)
        bytes[length++] = runningStatus; // the byte is data under the running status
    else
        return; // a stray data byte: a port drops it

    bytes[length++] = first;
    const auto wanted = juce::MidiMessage::getMessageLengthFromFirstByte (bytes[0]);

    while (length < wanted && ! in.done())
    {
        if (in.data[in.next] >= 0x80)
            break; // cut short: the event goes in as it is
        bytes[length++] = in.take();
    }

    midi.addEvent (bytes, length, position);
}

void checkOutput (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (const auto s = buffer.getSample (c, i); ! std::isfinite (s) || std::abs (s) > 1.0f)
                __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    synth->setStateInformation (startState.getData(), (int) startState.getSize());
    synth->powerOn = true;
    synth->prepareToPlay (48000.0, 512);

    Script in { data, size };
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, 2048);
    std::uint8_t runningStatus = 0;
    int position = 0;
    int blocks = 0;

    const auto processBlock = [&] (int length) {
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, length);
        block.clear();
        synth->processBlock (block, midi);
        checkOutput (block);
        midi.clear();
        position = 0;
        ++blocks;
    };

    while (! in.done() && blocks < 64)
    {
        const auto c = in.take();

        if (c < 0x40)
        {
            position += (c & 0x3f) * 3;
            if (position > 2100)
                position = -(position % 7);
        }
        else if (c < 0x80)
        {
            readPortMessage (in, midi, position, runningStatus);
        }
        else if (c < 0xc0)
        {
            std::uint8_t raw[64];
            int length = 0;
            for (const auto n = (c & 0x3f) + 1; length < n && ! in.done();)
                raw[length++] = in.take();
            if (length > 0)
                midi.addEvent (raw, length, position);
        }
        else if (c < 0xe0)
        {
            processBlock (blockLengths[c & 7]);
        }
        else if ((c & 0x1f) < 0x1c)
        {
            synth->startMidiLearn (parameterIds[((c & 0x1f) * 2) % parameterIds.size()]);
        }
        else
        {
            synth->powerOn = ! synth->powerOn.load();
        }
    }

    processBlock (512);
    return 0;
}
