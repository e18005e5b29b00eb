#include "SynthEngine.h"

#include <algorithm>
#include <cmath>

SynthEngine::SynthEngine()
{
    heldNotes.reserve (64);
    decimatorLeft.configure (factor);
    decimatorRight.configure (factor);
    oversampledLeft.assign ((size_t) (maxChunk * factor), 0.0f);
    oversampledRight.assign ((size_t) (maxChunk * factor), 0.0f);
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

    heldNotes.reserve (64);

    allNotesOff();
}

void SynthEngine::allNotesOff() noexcept
{
    heldNotes.clear();
    lastNote = -1;
}

void SynthEngine::noteOn (int note, float velocity) noexcept
{
    note = std::clamp (note, 0, 127);
    heldNotes.erase (std::remove (heldNotes.begin(), heldNotes.end(), note), heldNotes.end());

    if (heldNotes.size() < heldNotes.capacity())
        heldNotes.push_back (note);

    noteVelocities[(size_t) note] = velocity;
}

void SynthEngine::noteOff (int note) noexcept
{
    const auto found = std::find (heldNotes.begin(), heldNotes.end(), note);

    if (found == heldNotes.end())
        return;

    heldNotes.erase (found);
}

void SynthEngine::render (float* left, float* right, int numSamples) noexcept
{
    for (int offset = 0; offset < numSamples; offset += maxChunk)
        renderChunk (left + offset, right + offset, std::min (maxChunk, numSamples - offset), offset);
}

void SynthEngine::renderChunk (float* left, float* right, int count, int offset) noexcept
{
    const auto oversampledCount = (size_t) (count * factor);
    std::fill_n (oversampledLeft.begin(), oversampledCount, 0.0f);
    std::fill_n (oversampledRight.begin(), oversampledCount, 0.0f);

    for (int n = 0; n < count; ++n)
        samplePosition = offset + n;

    std::fill_n (left, count, 0.0f);
    std::fill_n (right, count, 0.0f);

    const auto gain = (settings.voices >= 2 ? 0.7f : 1.0f) / std::sqrt ((float) std::max (settings.unison, 1));
    decimatorLeft.process (oversampledLeft.data(), left, count, gain);
    decimatorRight.process (oversampledRight.data(), right, count, gain);
}
