#include "RenderOptions.h"

#include "patch/Sequence.h"

const char* const renderHelpText = R"(rq58-render: plays RQ58 offline and writes what it hears to a WAV file.

Usage:
  rq58-render --out FILE.wav --midi FILE.mid [options]
  rq58-render --out FILE.wav --notes LIST [options]

Input, one of:
  --midi FILE          a Standard MIDI File; all its tracks and channels are played.
                       For an MPE file add --set mpe_mode=Auto (or "Lower Zone", "Upper Zone"):
                       each member channel then bends, presses and slides its own notes.
  --notes LIST         notes typed in: NOTE:START:LENGTH:VELOCITY separated by commas.
                       NOTE is a name (C4 is middle C, F#3, A#2) or a number (60);
                       START and LENGTH are seconds, VELOCITY 1 to 127.
                       Only NOTE is needed: start 0, length 1 s, velocity 100.
                       Example: --notes "C3:0:0.5,Eb3:0.5:0.5,G3:1:2:120"

  --sequence STEPS     a step sequence for the sequencer, steps separated by commas:
                       a note (C2, F#3) or - for a rest, then any of tie, acc, slide
                       and a probability such as 50%. Play it with --set seq_play=On.
                       With a sequence, --notes and --midi may be left out.

Transport (the clock's Host Tempo follows it):
  --bpm BPM            tempo, 20 to 999 (default 120)
  --play-from BAR[:BEAT]  the host transport plays from this bar (and beat), counted from 1 in 4/4
  --stopped            the host transport stands still: the clock runs on its own counter
                       (the default when only --bpm is given)

Output:
  --out FILE.wav       the audio, stereo, 24-bit (required)
  --midi-out FILE.mid  also save the notes the synthesizer sends to its MIDI output

Options:
  --seconds S          length in seconds (default: the input plus its release and effect tails)
  --rate HZ            sample rate (default 48000)
  --block N            samples per processing block (default 512)
  --set ID=VALUE       set a parameter in its own units, as often as needed:
                         --set vcf_freq=0.4 --set voices=4 --set detune=20
                       choices by number or by name: --set lfo_wave=Square --set quality=8x
  --preset P           start from a preset: its number or name in the bank
                       (--list-presets), or a preset file: --preset "Acid Line"
  --state FILE         start from a saved state (parameters, sequence, MIDI map)
  --save-state FILE    save the state after rendering
  --scl FILE.scl       tune to a Scala scale (after --state, which may carry a tuning)
  --kbm FILE.kbm       with --scl: the keyboard map (default: the scale's 1/1 on
                       note 60 at 261.6256 Hz, one key per scale degree)
  --list               list every parameter with its range or choices
  --list-presets       list the factory and user presets with their numbers
  --help               show this text

Examples:
  rq58-render --notes "A2:0:2" --set vcf_res=0.7 --set env_r=0.5 --out bass.wav
  rq58-render --sequence "C2 acc,C2,C3 slide,-" --set seq_play=On --set "clock_src=Host Tempo" \
              --bpm 128 --seconds 8 --out line.wav
)";

namespace {

/** A note as a number 0..127 or a name; flats are accepted as the sharp below. */
int readNote (const juce::String& text)
{
    const auto trimmed = text.trim();

    if (trimmed.containsOnly ("0123456789") && trimmed.isNotEmpty())
    {
        const auto note = trimmed.getIntValue();
        return note <= 127 && trimmed.length() <= 3 ? note : -1;
    }

    if (trimmed.length() >= 3 && (trimmed[1] == 'b' || trimmed[1] == 'B'))
    {
        const auto natural = kv::parseNoteName (trimmed.substring (0, 1) + trimmed.substring (2));
        return natural > 0 ? natural - 1 : -1;
    }

    return kv::parseNoteName (trimmed);
}
} // namespace

bool readNumber (const juce::String& text, double& value)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("+-0123456789.eE"))
        return false;
    value = trimmed.getDoubleValue();
    return std::isfinite (value);
}

bool parseStepList (const juce::String& text, kv::Sequence& sequence, juce::String& error)
{
    const auto items = juce::StringArray::fromTokens (text, ",", {});
    juce::Array<juce::var> steps;

    for (int i = 0; i < items.size(); ++i)
    {
        juce::StringArray tokens;
        tokens.addTokens (items[i].trim(), " ", {});
        tokens.removeEmptyStrings();

        auto readable = ! tokens.isEmpty() && (tokens[0] == "-" || kv::parseNoteName (tokens[0]) >= 0);

        for (int t = 1; t < tokens.size() && readable; ++t)
        {
            const auto& token = tokens.getReference (t);
            const auto digits = token.dropLastCharacters (1);
            readable = token == "tie" || token == "acc" || token == "slide"
                       || (token.endsWithChar ('%') && digits.isNotEmpty() && digits.containsOnly ("0123456789")
                           && digits.getIntValue() <= 100);
        }

        if (! readable)
        {
            error = "--sequence: step " + juce::String (i + 1) + " '" + items[i].trim()
                    + "' is not a step (a note such as C2, or - for a rest, then tie, acc, slide or a "
                      "probability such as 50%)";
            return false;
        }

        steps.add (items[i].trim());
    }

    if (steps.isEmpty() || steps.size() > kv::Sequence::maxSteps)
    {
        error = "--sequence: give 1 to 100 steps separated by commas";
        return false;
    }

    sequence = kv::Sequence::fromVar (steps);
    return true;
}

bool parsePosition (const juce::String& text, double& beats)
{
    const auto fields = juce::StringArray::fromTokens (text, ":", {});
    double bar = 0.0, beat = 1.0;

    if (fields.size() > 2 || ! readNumber (fields[0], bar) || bar < 1.0 || bar != std::floor (bar)
        || (fields.size() == 2 && (! readNumber (fields[1], beat) || beat < 1.0 || beat >= 5.0)))
        return false;

    beats = (bar - 1.0) * 4.0 + (beat - 1.0);
    return true;
}

bool parseNoteList (const juce::String& text, juce::MidiMessageSequence& notes, juce::String& error)
{
    const auto items = juce::StringArray::fromTokens (text, ",", {});

    for (const auto& raw : items)
    {
        const auto item = raw.trim();
        if (item.isEmpty())
            continue;

        const auto fields = juce::StringArray::fromTokens (item, ":", {});
        const auto note = readNote (fields[0]);
        double start = 0.0, length = 1.0, velocity = 100.0;

        if (note < 0)
        {
            error = "--notes: '" + fields[0] + "' is not a note (use a name such as C4 or a number 0 to 127)";
            return false;
        }

        if ((fields.size() > 1 && ! readNumber (fields[1], start))
            || (fields.size() > 2 && ! readNumber (fields[2], length))
            || (fields.size() > 3 && ! readNumber (fields[3], velocity)) || fields.size() > 4 || start < 0.0
            || length <= 0.0 || velocity < 1.0 || velocity > 127.0)
        {
            error = "--notes: cannot read '" + item
                    + "' (NOTE:START:LENGTH:VELOCITY, seconds >= 0, length > 0, velocity 1 to 127)";
            return false;
        }

        notes.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity).withTimeStamp (start));
        notes.addEvent (juce::MidiMessage::noteOff (1, note).withTimeStamp (start + length));
    }

    if (notes.getNumEvents() == 0)
    {
        error = "--notes: no notes given";
        return false;
    }

    notes.sort();
    notes.updateMatchedPairs();
    return true;
}

std::optional<RenderOptions> parseRenderOptions (const juce::StringArray& args, juce::String& error)
{
    RenderOptions options;
    bool haveNotes = false, stopped = false;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        const auto needsValue = [&]() -> std::optional<juce::String> {
            if (i + 1 >= args.size())
            {
                error = arg + " needs a value (rq58-render --help explains the options)";
                return std::nullopt;
            }
            return args[++i];
        };

        if (arg == "--help" || arg == "-h")
        {
            options.showHelp = true;
            return options;
        }

        if (arg == "--list")
        {
            options.listParameters = true;
            return options;
        }

        if (arg == "--list-presets")
        {
            options.listPresets = true;
            return options;
        }

        if (arg == "--preset" || arg == "--state" || arg == "--save-state" || arg == "--scl" || arg == "--kbm")
        {
            const auto v = needsValue();
            if (! v)
                return std::nullopt;

            const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (*v);
            if (arg == "--preset")
                options.preset = *v;
            else if (arg == "--state")
                options.stateFile = file;
            else if (arg == "--scl")
                options.scaleFile = file;
            else if (arg == "--kbm")
                options.keyboardMapFile = file;
            else
                options.saveStateFile = file;
            continue;
        }

        if (arg == "--stopped")
        {
            if (options.transportPlays)
            {
                error = "give either --play-from or --stopped, not both";
                return std::nullopt;
            }
            options.hasTransport = true;
            stopped = true;
            continue;
        }

        if (arg == "--midi" || arg == "--notes" || arg == "--out" || arg == "--midi-out" || arg == "--seconds"
            || arg == "--rate" || arg == "--block" || arg == "--set" || arg == "--bpm" || arg == "--play-from"
            || arg == "--sequence")
        {
            const auto v = needsValue();
            if (! v)
                return std::nullopt;

            double number = 0.0;

            if (arg == "--midi")
                options.midiFile = juce::File::getCurrentWorkingDirectory().getChildFile (*v);
            else if (arg == "--notes")
            {
                if (! parseNoteList (*v, options.notes, error))
                    return std::nullopt;
                haveNotes = true;
            }
            else if (arg == "--bpm")
            {
                if (! readNumber (*v, number) || number < 20.0 || number > 999.0)
                {
                    error = "--bpm: '" + *v + "' is not a tempo between 20 and 999 BPM";
                    return std::nullopt;
                }
                options.bpm = number;
                options.hasTransport = true;
            }
            else if (arg == "--play-from")
            {
                if (stopped)
                {
                    error = "give either --play-from or --stopped, not both";
                    return std::nullopt;
                }
                if (! parsePosition (*v, options.playFromBeat))
                {
                    error = "--play-from: '" + *v + "' is not a position (BAR or BAR:BEAT, from 1, such as 3 or 2:3.5)";
                    return std::nullopt;
                }
                options.hasTransport = options.transportPlays = true;
            }
            else if (arg == "--sequence")
            {
                kv::Sequence sequence;
                if (! parseStepList (*v, sequence, error))
                    return std::nullopt;
                options.sequence = sequence;
            }
            else if (arg == "--out")
                options.outFile = juce::File::getCurrentWorkingDirectory().getChildFile (*v);
            else if (arg == "--midi-out")
                options.midiOutFile = juce::File::getCurrentWorkingDirectory().getChildFile (*v);
            else if (arg == "--seconds")
            {
                if (! readNumber (*v, number) || number <= 0.0 || number > 3600.0)
                {
                    error = "--seconds: '" + *v + "' is not a length between 0 and 3600 seconds";
                    return std::nullopt;
                }
                options.seconds = number;
            }
            else if (arg == "--rate")
            {
                if (! readNumber (*v, number) || number < 8000.0 || number > 384000.0)
                {
                    error = "--rate: '" + *v + "' is not a sample rate between 8000 and 384000 Hz";
                    return std::nullopt;
                }
                options.sampleRate = number;
            }
            else if (arg == "--block")
            {
                if (! readNumber (*v, number) || number < 1.0 || number > 65536.0 || number != std::floor (number))
                {
                    error = "--block: '" + *v + "' is not a block size between 1 and 65536 samples";
                    return std::nullopt;
                }
                options.blockSize = (int) number;
            }
            else
            {
                const auto equals = v->indexOfChar ('=');
                if (equals <= 0)
                {
                    error = "--set: '" + *v + "' is not ID=VALUE (for example --set vcf_freq=0.4)";
                    return std::nullopt;
                }
                options.settings.emplace_back (v->substring (0, equals).trim(), v->substring (equals + 1).trim());
            }

            continue;
        }

        error = "unknown option '" + arg + "' (rq58-render --help explains the options)";
        return std::nullopt;
    }

    if (options.outFile == juce::File())
    {
        error = "no output file: give --out FILE.wav (rq58-render --help explains the options)";
        return std::nullopt;
    }

    if (haveNotes && options.midiFile != juce::File())
    {
        error = "give either --midi or --notes, not both";
        return std::nullopt;
    }

    if (options.keyboardMapFile != juce::File() && options.scaleFile == juce::File())
    {
        error = "--kbm maps the keys onto a scale: give --scl FILE.scl as well";
        return std::nullopt;
    }

    // Without notes a preset's or the command line's sequence, or an arpeggio, may still play,
    // for as long as --seconds says.
    if (! haveNotes && options.midiFile == juce::File() && options.seconds <= 0.0)
    {
        error = "nothing to play: give --midi FILE, --notes LIST, or --seconds S for a sequence or preset that "
                "plays itself";
        return std::nullopt;
    }

    return options;
}
