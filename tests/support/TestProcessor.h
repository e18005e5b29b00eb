#pragma once

#include "processor/RQ58Processor.h"
#include "support/HostPlayHead.h"

#include <ostream>
#include <utility>
#include <vector>

/** A prepared processor that remembers how each block was cut into sub-blocks. */
struct TestProcessor : RQ58Processor
{
    TestProcessor (double rate = 48000.0, int block = 512, bool stereo = true)
    {
        if (! stereo)
        {
            auto layout = getBusesLayout();
            layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
            setBusesLayout (layout);
        }

        setPlayConfigDetails (0, stereo ? 2 : 1, rate, block);
        prepareToPlay (rate, block);
    }

    void renderSubBlock (int start, int end) override
    {
        if (recordSubBlocks)
        {
            subBlocks.emplace_back (start, end);
            beatsAtSubBlock.push_back (getEngine().beatPosition);
        }

        RQ58Processor::renderSubBlock (start, end);
    }

    /** Sets a parameter by id to a real value in its own units. */
    void set (const juce::String& id, float realValue) { setParameterValue (id, realValue); }

    /** Runs one block of n samples with the given MIDI; returns the output. */
    juce::AudioBuffer<float> process (int n, juce::MidiBuffer& midi)
    {
        juce::AudioBuffer<float> buffer (getTotalNumOutputChannels(), n);
        buffer.clear();
        processBlock (buffer, midi);

        if (auto* head = dynamic_cast<HostPlayHead*> (getPlayHead()))
            head->samples += n;

        return buffer;
    }

    juce::AudioBuffer<float> process (int n)
    {
        juce::MidiBuffer midi;
        return process (n, midi);
    }

    /** A note for render(): on at onSample, off at offSample (none when negative). */
    struct Note
    {
        int note;
        int onSample;
        int offSample = -1;
        int velocity = 100;
    };

    /** Renders length samples in blocks of blockLength with the given notes; returns left and right. */
    std::pair<std::vector<float>, std::vector<float>> render (int length, const std::vector<Note>& notes,
                                                              int blockLength = 512)
    {
        juce::MidiBuffer all;
        for (const auto& n : notes)
        {
            all.addEvent (juce::MidiMessage::noteOn (1, n.note, (juce::uint8) n.velocity), n.onSample);
            if (n.offSample >= 0)
                all.addEvent (juce::MidiMessage::noteOff (1, n.note), n.offSample);
        }

        std::vector<float> left, right;
        recordSubBlocks = false;

        for (int start = 0; start < length; start += blockLength)
        {
            const auto n = std::min (blockLength, length - start);
            juce::MidiBuffer midi;
            midi.addEvents (all, start, n, -start);
            auto buffer = process (n, midi);
            lastMidiOut.addEvents (midi, 0, n, start);
            left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
            right.insert (right.end(), buffer.getReadPointer (buffer.getNumChannels() - 1),
                          buffer.getReadPointer (buffer.getNumChannels() - 1) + n);
        }

        return { left, right };
    }

    juce::MidiBuffer lastMidiOut; // everything the processor sent during render()

    using RQ58Processor::getEngine;

    bool recordSubBlocks = true;
    std::vector<std::pair<int, int>> subBlocks;
    std::vector<double> beatsAtSubBlock;
};

/** A note event the processor sent, at its sample position in the whole render. */
struct SentNote
{
    int sample;
    bool on;
    int note;
    int velocity; // 0 for note-offs

    bool operator== (const SentNote& o) const
    {
        return sample == o.sample && on == o.on && note == o.note && velocity == o.velocity;
    }
};

inline std::ostream& operator<< (std::ostream& out, const SentNote& n)
{
    return out << (n.on ? "on " : "off ") << n.note << " v" << n.velocity << " @" << n.sample;
}

/** The note-ons and note-offs of a MIDI buffer, in order. */
inline std::vector<SentNote> sentNotes (const juce::MidiBuffer& midi)
{
    std::vector<SentNote> notes;
    for (const auto metadata : midi)
    {
        const auto m = metadata.getMessage();
        if (m.isNoteOn())
            notes.push_back ({ metadata.samplePosition, true, m.getNoteNumber(), m.getVelocity() });
        else if (m.isNoteOff())
            notes.push_back ({ metadata.samplePosition, false, m.getNoteNumber(), 0 });
    }
    return notes;
}

/** A plain saw with the filter open, full sustain and no drift: for pitch and level measurements. */
struct OpenSaw : TestProcessor
{
    explicit OpenSaw (double rate = 48000.0, int quality = 1, bool stereo = true)
        : TestProcessor (rate, 512, stereo)
    {
        set ("analog", 0.0f);
        set ("vcf_freq", 1.0f);
        set ("vcf_env", 0.0f);
        set ("env_s", 1.0f);
        set ("quality", (float) quality);
        prepareToPlay (rate, 512); // the new quality, and no smoothing ramp
    }
};
