/*
 * Finds the bottom row of a 24-row note view in one pass that counts the notes and their extremes,
 * then searches all bottom rows from 12 to 96 only when the notes span more than the view.
 */
#include "NoteRows58.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace kv {

namespace {
constexpr int rows = 24, lowest = 12, highest = 96;
}

int lowestRowForNotes (const Sequence& sequence, int current, bool keepWhenShown)
{
    std::array<int, 128> count {};
    int low = 128, high = -1;
    for (int i = 0; i < std::clamp (static_cast<int> (sequence.length), 0, Sequence::maxSteps); ++i)
        if (const auto& step = sequence.steps[(size_t) i]; ! step.rest)
        {
            // Caps the note at 127 so that it stays inside the 128 counters.
            const int note = std::min<int> (step.note, 127);
            ++count[(size_t) note];
            low = std::min (low, note);
            high = std::max (high, note);
        }
    if (high < 0)
        return current;
    if (keepWhenShown && low >= current && high < current + rows)
        return current;

    // floor of the centre of the notes less half the rows: the middle of the view on the middle of the notes
    const auto centred = std::clamp ((low + high + 1) / 2 - rows / 2, lowest, highest);
    // With notes 40 to 50 the centre is 45, less 12 gives 33, so rows 33 to 56 show.
    if (high - low < rows)
        return centred;

    int best = centred, bestCount = -1;
    for (int bottom = lowest; bottom <= highest; ++bottom)
    {
        int n = 0;
        for (int note = bottom; note < bottom + rows && note < 128; ++note)
            n += count[(size_t) note];
        // bestCount starts at -1 so that the first row is taken; on equal count and distance the
        // lower row stays.
        if (n > bestCount || (n == bestCount && std::abs (bottom - centred) < std::abs (best - centred)))
        {
            best = bottom;
            bestCount = n;
        }
    }
    return best;
}

} // namespace kv
