#pragma once

#include "catalogue/ParameterCatalogue.h"
#include "patch/Sequence.h"

#include <array>
#include <bitset>

class RQ58Processor;

namespace kv {

/** Everything a person can change from the editor, read at one moment on
    the message thread: the 64 parameter values in their own units, the live
    sequence, the key transpose, the MIDI learn map and the patch's name and
    bank row. A plain value of fixed size but for the name. */
struct PatchSnapshot
{
    std::array<float, numParams> values {}; // panel rows, then settings rows
    Sequence sequence;
    int keyTranspose = 0;
    std::array<int, 128> learnMap {};
    juce::String name;
    int row = 0;

    static PatchSnapshot capture (const RQ58Processor& processor);
};

/** The parts of a snapshot that an edit may change. */
namespace EditScope {
enum : unsigned
{
    parameters = 1,
    sequence = 2,
    keyTranspose = 4,
    learnMap = 8,
    patchName = 16,
    everything = 31
};
}

/** Which parts differ between two snapshots, limited to a scope. */
struct PatchDifference
{
    std::bitset<numParams> values;
    bool sequence = false, keyTranspose = false, learnMap = false, patchName = false;

    static PatchDifference between (const PatchSnapshot& a, const PatchSnapshot& b, unsigned scope);

    bool isEmpty() const noexcept { return values.none() && ! sequence && ! keyTranspose && ! learnMap && ! patchName; }
};

/** The steps in use of two sequences are the same (what lies beyond the length is never heard or saved). */
bool sameSteps (const Sequence& a, const Sequence& b) noexcept;

} // namespace kv
