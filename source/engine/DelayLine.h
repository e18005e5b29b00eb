#pragma once

#include "DspMath.h"

#include <algorithm>
#include <cstddef>
#include <vector>

/** A circular buffer of samples read at a distance behind its write position.

    The capacity is the next power of two at or above the length asked for, so
    a position wraps with a mask. Owners never read further back than the
    length they asked for, so the extra room changes no sample. A distance of
    0 reads the sample written last (at the write position, before advance()). */
struct DelayLine
{
    std::vector<float> buffer;
    int mask = 0;
    int writePos = 0;

    /** Makes room for at least length samples, all zero, writing at 0 (allocates). */
    void setLength (int length)
    {
        int capacity = 1;
        while (capacity < length)
            capacity *= 2;

        buffer.assign ((std::size_t) capacity, 0.0f);
        mask = capacity - 1;
        writePos = 0;
    }

    void write (float x) noexcept { buffer[(std::size_t) writePos] = x; }
    void advance() noexcept { writePos = (writePos + 1) & mask; }

    /** True when the count slots from start onwards, wrapping, hold only zeros. */
    bool isZero (int start, int count) const noexcept
    {
        start &= mask;
        const auto first = std::min (count, mask + 1 - start);
        return dsp::allZero (buffer.data() + start, first) && dsp::allZero (buffer.data(), count - first);
    }

    /** The count samples that read (distance) gives over the next count
        samples as the position advances: in place when they do not wrap
        around the end of the buffer, else copied into scratch. */
    const float* run (int distance, int count, float* scratch) const noexcept
    {
        const auto from = (writePos - distance) & mask;
        const auto first = std::min (count, mask + 1 - from);
        if (first == count)
            return buffer.data() + from;
        std::copy_n (buffer.data() + from, first, scratch);
        std::copy_n (buffer.data(), count - first, scratch + first);
        return scratch;
    }

    /** Writes count samples, advancing past each, as write() and advance() would. */
    void writeRun (const float* x, int count) noexcept
    {
        const auto first = std::min (count, mask + 1 - writePos);
        std::copy_n (x, first, buffer.data() + writePos);
        std::copy_n (x + first, count - first, buffer.data());
        writePos = (writePos + count) & mask;
    }

    /** The sample distance samples behind the write position. */
    float read (int distance) const noexcept { return buffer[(std::size_t) ((writePos - distance) & mask)]; }

    /** Linear interpolation distance samples (0 or more, fractional) behind the write position. */
    float readFractional (float distance) const noexcept
    {
        const auto whole = (int) distance;
        const auto fraction = distance - (float) whole;
        const auto newer = buffer[(std::size_t) ((writePos - whole) & mask)];
        const auto older = buffer[(std::size_t) ((writePos - whole - 1) & mask)];
        return newer + (older - newer) * fraction;
    }
};
