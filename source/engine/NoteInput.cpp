// Keys from MIDI and the on-screen keyboard: the held-note list, the mono
// note priority, Hold and the sustain pedal, and key-transpose capture.

#include "SynthEngine.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int portaModeAuto = 0, portaModeOn = 2;
constexpr int envTrigGateTrig = 0;
} // namespace

void SynthEngine::noteOn (int note, float velocity) noexcept
{
    note = std::clamp (note, 0, 127);

    if (transposeArmed)
    {
        keyTranspose = std::clamp (note - 60, -12, 24);
        transposeArmed = false;
        return;
    }

    // The sequencer's key transpose and recording take keys here once the
    // sequencer exists; the arpeggiator takes them after the held-note list.

    // Room for all 128 notes is reserved, so this never allocates.
    heldNotes.erase (std::remove (heldNotes.begin(), heldNotes.end(), note), heldNotes.end());
    heldNotes.push_back (note);

    noteVelocities[(size_t) note] = velocity;

    if (isMono())
        updateMonoNote (true);
    else
        polyNoteOn (note, velocity, false, false);
}

void SynthEngine::noteOff (int note) noexcept
{
    const auto found = std::find (heldNotes.begin(), heldNotes.end(), note);

    if (found == heldNotes.end())
        return;

    heldNotes.erase (found);

    if (! isMono())
    {
        if (holdActive)
            sustainedNotes[(size_t) note] = true;
        else
            polyNoteOff (note);
    }
    else
    {
        updateMonoNote (false);
    }
}

void SynthEngine::updateMonoNote (bool isNoteOn) noexcept
{
    int target = -1;

    if (! heldNotes.empty())
        target = panelChoice (PanelIndex::envTrig, 3) == envTrigGateTrig
                     ? heldNotes.back()
                     : *std::min_element (heldNotes.begin(), heldNotes.end());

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

void SynthEngine::applyModeChanges() noexcept
{
    // The sequencer's play switch and the arpeggio mode are compared here,
    // before Hold, once they exist.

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

    if (! isMono())
    {
        for (int note = 0; note < 128; ++note)
            if (sustainedNotes[(size_t) note])
                polyNoteOff (note);
    }
    else
    {
        // The arpeggiator and the sequencer, once they exist, keep their own
        // note here instead.
        updateMonoNote (false);
    }
}
