#pragma once

#include "Sequence.h"

namespace kv::SequenceEdits {

/** The editing operations behind the sequencer page's buttons. Each is meant
    to run as the function handed to the processor's editSequence. */

void lengthDown (Sequence& sequence) noexcept; // never below one step
void lengthUp (Sequence& sequence) noexcept;   // never above 100 steps
void shiftLeft (Sequence& sequence) noexcept;  // step 0 becomes the last step in use
void shiftRight (Sequence& sequence) noexcept; // the last step in use becomes step 0
void transpose (Sequence& sequence, int semitones) noexcept;
void clear (Sequence& sequence) noexcept; // 16 rests on note 48

/** A new random phrase in a minor or pentatonic scale over a random root. */
void randomise (Sequence& sequence, juce::Random& random);

/** A few random changes: octave jumps and toggled accents, slides and rests. */
void mutate (Sequence& sequence, juce::Random& random);

} // namespace kv::SequenceEdits
