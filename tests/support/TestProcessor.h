#pragma once

#include "processor/RQ58Processor.h"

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
    void set (const juce::String& id, float realValue)
    {
        if (auto* p = dynamic_cast<juce::RangedAudioParameter*> (parameters.getParameter (id)))
            p->setValueNotifyingHost (p->convertTo0to1 (realValue));
    }

    /** Runs one block of n samples with the given MIDI; returns the output. */
    juce::AudioBuffer<float> process (int n, juce::MidiBuffer& midi)
    {
        juce::AudioBuffer<float> buffer (getTotalNumOutputChannels(), n);
        buffer.clear();
        processBlock (buffer, midi);
        return buffer;
    }

    juce::AudioBuffer<float> process (int n)
    {
        juce::MidiBuffer midi;
        return process (n, midi);
    }

    using RQ58Processor::getEngine;

    bool recordSubBlocks = true;
    std::vector<std::pair<int, int>> subBlocks;
    std::vector<double> beatsAtSubBlock;
};
