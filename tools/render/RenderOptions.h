#pragma once

#include "patch/Sequence.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>
#include <vector>

/** What rq58-render was asked to do, read from its command line. */
struct RenderOptions
{
    juce::File midiFile;                                         // --midi
    juce::MidiMessageSequence notes;                             // --notes, timestamps in seconds
    juce::File outFile;                                          // --out
    juce::File midiOutFile;                                      // --midi-out
    double seconds = 0.0;                                        // --seconds; 0 = input length plus a release tail
    double sampleRate = 48000.0;                                 // --rate
    int blockSize = 512;                                         // --block
    std::vector<std::pair<juce::String, juce::String>> settings; // --set id=value, in order
    juce::String preset;                                         // --preset N, NAME or FILE.json
    juce::File stateFile;                                        // --state: a saved state to start from
    juce::File saveStateFile;                                    // --save-state: the state after rendering
    juce::File scaleFile;                                        // --scl: a Scala scale to tune to
    juce::File keyboardMapFile;                                  // --kbm: its keyboard map (needs --scl)
    double bpm = 120.0;                                          // --bpm
    bool hasTransport = false;                                   // --bpm, --play-from or --stopped
    bool transportPlays = false;                                 // --play-from
    double playFromBeat = 0.0;                                   // --play-from, in beats (quarter notes)
    std::optional<kv::Sequence> sequence;                        // --sequence
    bool showHelp = false;
    bool listParameters = false;
    bool listPresets = false;
};

/** Parses the arguments; on a mistake returns the message to show instead. */
std::optional<RenderOptions> parseRenderOptions (const juce::StringArray& args, juce::String& error);

/** Reads a plain decimal number (no units, nothing else); false when the text is not one. */
bool readNumber (const juce::String& text, double& value);

/** Reads a step list such as "C2 acc,C2,C3 slide,-" (the step text form, comma-separated). */
bool parseStepList (const juce::String& text, kv::Sequence& sequence, juce::String& error);

/** Reads BAR or BAR:BEAT (both from 1, 4/4, the beat may have a fraction) as a beat position from 0. */
bool parsePosition (const juce::String& text, double& beats);

/** Reads a quick note list such as "C4:0:1,E4:0.5:1:90" into note-on/off pairs in seconds. */
bool parseNoteList (const juce::String& text, juce::MidiMessageSequence& notes, juce::String& error);

extern const char* const renderHelpText;
