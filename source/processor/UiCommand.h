#pragma once

/** Requests from the interface to the audio thread, carried by the command FIFO. */
enum class UiCommand : int
{
    ToggleRecord = 1,       // sequence recording (LOAD) on or off
    RecordRest = 2,         // while recording: append a rest step
    RecordTie = 3,          // while recording: tie the previous step into the next note
    ToggleTransposeArm = 4, // the next key sets the key transpose
    ResetTranspose = 5,     // key transpose 0, capture disarmed
    AllNotesOff = 6         // panic; sent when the panel's power switch turns off
};
