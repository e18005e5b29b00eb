#include "support/Measure.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace {
struct Result
{
    int exitCode;
    juce::String output;
};

Result runRender (const juce::StringArray& args)
{
    juce::ChildProcess process;
    juce::StringArray command { RQ58_RENDER_PATH };
    command.addArray (args);
    EXPECT_TRUE (process.start (command));
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    return { (int) process.getExitCode(), output };
}

struct Scratch : ScratchFolder
{
    Scratch()
        : ScratchFolder ("rq58-render-test")
    {}
};

std::unique_ptr<juce::AudioFormatReader> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (new juce::FileInputStream (file), true));
}

void writeMidiFile (const juce::File& file)
{
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0); // 120 BPM
    track.addEvent (juce::MidiMessage::noteOn (3, 69, (juce::uint8) 90), 0.0);
    track.addEvent (juce::MidiMessage::noteOff (3, 69), 960.0); // two beats: 1 s
    track.updateMatchedPairs();

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (480);
    midi.addTrack (track);
    file.deleteFile();
    juce::FileOutputStream stream (file);
    ASSERT_TRUE (midi.writeTo (stream));
}
} // namespace

TEST (RenderTool, RendersAMidiFileToAWavAndItsMidiOutput)
{
    Scratch scratch;
    writeMidiFile (scratch.file ("in.mid"));

    const auto result = runRender ({ "--midi", scratch.file ("in.mid").getFullPathName(), "--out",
                                     scratch.file ("out.wav").getFullPathName(), "--midi-out",
                                     scratch.file ("sent.mid").getFullPathName(), "--set", "analog=0", "--set",
                                     "vcf_freq=1", "--set", "vcf_env=0", "--set", "env_s=1", "--rate", "44100" });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    const auto reader = readWav (scratch.file ("out.wav"));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_EQ (reader->numChannels, 2u);

    // One second of note plus the release tail of the default release (about 1.9 s).
    EXPECT_NEAR ((double) reader->lengthInSamples / 44100.0, 2.88, 0.05);

    juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    const std::vector<float> left (audio.getReadPointer (0), audio.getReadPointer (0) + audio.getNumSamples());

    const auto hz = measure::pitchByZeroCrossings (left, 44100.0, 4410, 44100);
    EXPECT_NEAR (1200.0 * std::log2 (hz / 440.0), 0.0, 0.5);
    EXPECT_GT (measure::rms (left, 4410, 44100), 0.1); // the factory Init's volume
    EXPECT_LT (measure::peak (left), 1.0);
    EXPECT_LT (measure::rms (left, audio.getNumSamples() - 4410), 0.001) << "the tail fades out";

    juce::FileInputStream sentStream (scratch.file ("sent.mid"));
    juce::MidiFile sent;
    ASSERT_TRUE (sent.readFrom (sentStream));
    sent.convertTimestampTicksToSeconds();
    std::vector<std::tuple<bool, int, int>> notes;
    for (const auto* holder : *sent.getTrack (0))
        if (holder->message.isNoteOnOrOff())
            notes.emplace_back (holder->message.isNoteOn(), holder->message.getNoteNumber(),
                                (int) std::lround (holder->message.getTimeStamp() * 1000.0));
    EXPECT_EQ (notes, (std::vector<std::tuple<bool, int, int>> { { true, 69, 0 }, { false, 69, 1000 } }));
}

TEST (RenderTool, BadInputGetsOneClearMessageAndLeavesNoFile)
{
    Scratch scratch;
    scratch.file ("text.mid").replaceWithText ("this is not MIDI");
    const auto out = scratch.file ("out.wav").getFullPathName();

    const struct
    {
        juce::StringArray args;
        const char* mentions;
    } cases[] = {
        { { "--midi", scratch.file ("missing.mid").getFullPathName(), "--out", out }, "cannot find" },
        { { "--midi", scratch.file ("text.mid").getFullPathName(), "--out", out }, "not a Standard MIDI File" },
        { { "--notes", "C4", "--set", "cutoff=3", "--out", out }, "unknown parameter 'cutoff'" },
        { { "--notes", "C4", "--set", "vcf_freq=1.5", "--out", out }, "outside the range of vcf_freq" },
        { { "--notes", "C4", "--set", "voices=9", "--out", out }, "not a choice of voices" },
        { { "--notes", "C4", "--out", scratch.file ("no/such/folder/out.wav").getFullPathName() }, "cannot write" },
        { { "--notes", "H4", "--out", out }, "'H4' is not a note" },
        { { "--notes", "C4", "--rate", "fast", "--out", out }, "--rate" },
        { { "--notes", "C4" }, "no output file" },
        { { "--out", out }, "nothing to play" },
        { { "--preset", "No Such Sound", "--seconds", "1", "--out", out }, "there is no preset 'No Such Sound'" },
        { { "--preset", "999", "--seconds", "1", "--out", out }, "there is no preset number 999" },
        { { "--preset", scratch.file ("text.mid").getFullPathName(), "--seconds", "1", "--out", out },
          "is not a preset file" },
        { { "--state", scratch.file ("text.mid").getFullPathName(), "--seconds", "1", "--out", out },
          "is not a saved RQ58 state" },
        { { "--state", scratch.file ("none.bin").getFullPathName(), "--seconds", "1", "--out", out },
          "cannot read the state file" },
        { { "--notes", "C4", "--out", out, "--loud" }, "unknown option '--loud'" },
        { { "--notes", "C4", "--bpm", "19", "--out", out }, "--bpm: '19' is not a tempo between 20 and 999" },
        { { "--notes", "C4", "--bpm", "1000", "--out", out }, "--bpm" },
        { { "--sequence", "C2 acc,X9,-", "--seconds", "1", "--out", out }, "step 2 'X9' is not a step" },
        { { "--sequence", "C2 loud", "--seconds", "1", "--out", out }, "step 1 'C2 loud' is not a step" },
        { { "--sequence", "C2", "--out", out }, "nothing to play" },
        { { "--notes", "C4", "--play-from", "0", "--out", out }, "--play-from: '0' is not a position" },
        { { "--notes", "C4", "--play-from", "2", "--stopped", "--out", out }, "not both" },
    };

    for (const auto& c : cases)
    {
        const auto result = runRender (c.args);
        EXPECT_NE (result.exitCode, 0) << c.args.joinIntoString (" ");
        EXPECT_TRUE (result.output.contains (c.mentions)) << result.output;
        EXPECT_EQ (result.output.trim().indexOfChar ('\n'), -1) << "one message: " << result.output;
        EXPECT_FALSE (scratch.file ("out.wav").exists()) << c.args.joinIntoString (" ");
    }
}

TEST (RenderTool, QuickNotesAndSettingsByChoiceText)
{
    Scratch scratch;
    const auto result =
        runRender ({ "--notes", "Eb3:0:0.2,C4:0.1:0.2:127", "--set", "lfo_wave=square", "--set", "quality=8x", "--set",
                     "voices=4", "--seconds", "0.5", "--out", scratch.file ("quick.wav").getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    const auto reader = readWav (scratch.file ("quick.wav"));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 24000);

    const auto help = runRender ({ "--help" });
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_TRUE (help.output.contains ("--notes"));
    EXPECT_TRUE (help.output.contains ("--sequence \"C2 acc,C2,C3 slide,-\""));
}

namespace {
using NoteEvent = std::tuple<bool, int, int, int>; // on, note, velocity, tick

/** The note events of a MIDI file. */
std::vector<NoteEvent> notesIn (const juce::File& file, int& tempo)
{
    juce::FileInputStream stream (file);
    juce::MidiFile midi;
    std::vector<NoteEvent> notes;
    if (! midi.readFrom (stream))
        return notes;

    for (const auto* holder : *midi.getTrack (0))
    {
        const auto& m = holder->message;
        if (m.isTempoMetaEvent())
            tempo = (int) std::lround (m.getTempoSecondsPerQuarterNote() * 1.0e6);
        if (m.isNoteOnOrOff())
            notes.emplace_back (m.isNoteOn(), m.getNoteNumber(), m.isNoteOn() ? (int) m.getVelocity() : 0,
                                (int) std::lround (m.getTimeStamp()));
    }
    return notes;
}
} // namespace

TEST (RenderTool, PlaysASequenceAtTheGivenTempo)
{
    Scratch scratch;
    const auto result =
        runRender ({ "--sequence", "C2 acc,C2,C3 slide,-", "--set", "seq_play=On", "--set", "clock_src=Host Tempo",
                     "--bpm", "90", "--seconds", "2", "--out", scratch.file ("seq.wav").getFullPathName(), "--midi-out",
                     scratch.file ("seq.mid").getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    // The file counts one tick per sample: a 1/16 step at 90 BPM is 8000 samples; the gate closes halfway.
    int tempo = 0;
    const auto notes = notesIn (scratch.file ("seq.mid"), tempo);
    ASSERT_GE (notes.size(), 8u);
    const std::vector<NoteEvent> expected = {
        { true, 36, 127, 0 },    { false, 36, 0, 4000 },  { true, 36, 95, 8000 },   { false, 36, 0, 16000 },
        { true, 48, 95, 16000 }, { false, 48, 0, 20000 }, { true, 36, 127, 32000 }, { false, 36, 0, 36000 },
    };
    EXPECT_EQ (std::vector<NoteEvent> (notes.begin(), notes.begin() + 8), expected);

    const auto reader = readWav (scratch.file ("seq.wav"));
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    const std::vector<float> left (audio.getReadPointer (0), audio.getReadPointer (0) + audio.getNumSamples());
    EXPECT_GT (measure::rms (left, 0, 4000), 0.05) << "the first step sounds";
}

TEST (RenderTool, SequenceFollowsTheSongPositionWhenPlayingFromABar)
{
    Scratch scratch;
    // Bar 2, beat 2 is beat 5: 1/16 step 20, which is step 2 of a three-step sequence.
    const auto result =
        runRender ({ "--sequence", "C2,D2,E2", "--set", "seq_play=On", "--set", "clock_src=Host Tempo", "--play-from",
                     "2:2", "--seconds", "0.5", "--out", scratch.file ("seq.wav").getFullPathName(), "--midi-out",
                     scratch.file ("seq.mid").getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    int tempo = 0;
    const auto notes = notesIn (scratch.file ("seq.mid"), tempo);
    ASSERT_FALSE (notes.empty());
    EXPECT_EQ (notes.front(), std::make_tuple (true, 40, 95, 0));
}

TEST (RenderTool, MidiOutHoldsExactlyWhatWasSentAtItsSamplePositions)
{
    // A key struck twice without a note-off between: the processor ends the
    // first strike where the second begins, and the file holds exactly what
    // it sent, at its samples. Ticks of 1/19200 s put the first note between
    // two samples at 48 kHz.
    Scratch scratch;
    {
        juce::MidiMessageSequence track;
        track.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
        track.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 11.0);   // sample 27.5
        track.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3840.0); // 0.2 s
        track.addEvent (juce::MidiMessage::noteOff (1, 60), 7680.0);                   // 0.4 s
        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (9600);
        midi.addTrack (track);
        juce::FileOutputStream stream (scratch.file ("twice.mid"));
        ASSERT_TRUE (midi.writeTo (stream));
    }

    const auto result = runRender ({ "--midi", scratch.file ("twice.mid").getFullPathName(), "--set", "voices=4",
                                     "--seconds", "1", "--midi-out", scratch.file ("sent.mid").getFullPathName(),
                                     "--out", scratch.file ("out.wav").getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    juce::FileInputStream stream (scratch.file ("sent.mid"));
    juce::MidiFile sent;
    ASSERT_TRUE (sent.readFrom (stream, false)); // as written, nothing paired
    sent.convertTimestampTicksToSeconds();

    std::vector<std::tuple<bool, int, long long>> notes;
    for (const auto* holder : *sent.getTrack (0))
        if (holder->message.isNoteOnOrOff())
            notes.emplace_back (holder->message.isNoteOn(), holder->message.getNoteNumber(),
                                std::llround (holder->message.getTimeStamp() * 48000.0));

    EXPECT_EQ (notes, (std::vector<std::tuple<bool, int, long long>> {
                          { true, 60, 28 }, { false, 60, 9600 }, { true, 60, 9600 }, { false, 60, 19200 } }));
}

TEST (RenderTool, EveryRangeEndThatListShowsIsAccepted)
{
    const auto list = runRender ({ "--list" });
    ASSERT_EQ (list.exitCode, 0);

    juce::StringArray lowest, highest;
    for (const auto& line : juce::StringArray::fromLines (list.output))
    {
        // "id  (Name): 0 to 0.95, default ..."
        const auto range = line.fromFirstOccurrenceOf ("): ", false, false).upToFirstOccurrenceOf (",", false, false);
        if (! range.contains (" to "))
            continue;
        const auto id = line.upToFirstOccurrenceOf (" ", false, false);
        lowest.addArray ({ "--set", id + "=" + range.upToFirstOccurrenceOf (" to ", false, false).trim() });
        highest.addArray ({ "--set", id + "=" + range.fromFirstOccurrenceOf (" to ", false, false).trim() });
    }
    ASSERT_GT (lowest.size(), 20) << list.output;
    EXPECT_TRUE (lowest.contains ("gate_len=0.05"));
    EXPECT_TRUE (highest.contains ("dly_fb=0.95"));

    Scratch scratch;
    for (auto args : { lowest, highest })
    {
        args.addArray (
            { "--notes", "C4:0:0.1", "--seconds", "0.2", "--out", scratch.file ("ends.wav").getFullPathName() });
        const auto result = runRender (args);
        EXPECT_EQ (result.exitCode, 0) << result.output;
    }
}

namespace {
/** The XML text of a saved state file (after its eight-byte header). */
juce::String stateText (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block.getSize() > 9
               ? juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9)
               : juce::String();
}
} // namespace

TEST (RenderTool, PresetsAndStates)
{
    Scratch scratch;
    const auto list = runRender ({ "--list-presets" });
    ASSERT_EQ (list.exitCode, 0);
    EXPECT_TRUE (list.output.contains ("Acid Line"));
    EXPECT_TRUE (list.output.startsWith ("  0  Init"));

    // A preset by name, its state saved; the same state restored renders the same audio.
    const auto first =
        runRender ({ "--preset", "acid line", "--seconds", "2", "--out", scratch.file ("a.wav").getFullPathName(),
                     "--save-state", scratch.file ("a.state").getFullPathName(), "--set", "analog=0" });
    ASSERT_EQ (first.exitCode, 0) << first.output;
    const auto second = runRender ({ "--state", scratch.file ("a.state").getFullPathName(), "--seconds", "2", "--out",
                                     scratch.file ("b.wav").getFullPathName(), "--save-state",
                                     scratch.file ("b.state").getFullPathName() });
    ASSERT_EQ (second.exitCode, 0) << second.output;
    EXPECT_EQ (stateText (scratch.file ("a.state")), stateText (scratch.file ("b.state")));
    EXPECT_TRUE (stateText (scratch.file ("a.state")).contains ("presetName=\"Acid Line\""));

    // A preset file of one's own.
    scratch.file ("mine.json").replaceWithText (R"({"name": "Mine", "panel": {"vcf_freq": 0.2}})");
    const auto own = runRender ({ "--preset", scratch.file ("mine.json").getFullPathName(), "--notes", "C3:0:0.2",
                                  "--out", scratch.file ("c.wav").getFullPathName(), "--save-state",
                                  scratch.file ("c.state").getFullPathName() });
    ASSERT_EQ (own.exitCode, 0) << own.output;
    EXPECT_TRUE (stateText (scratch.file ("c.state")).contains ("presetName=\"Mine\""));
}

TEST (RenderTool, EffectsByChoiceTextRingOnAfterTheNotes)
{
    // 1/4 at the renderer's 120 BPM with feedback 0.7: echoes every 0.5 s for
    // about twenty crossings, so the file runs on well past the note's release.
    Scratch scratch;
    const auto result = runRender ({ "--notes", "A3:0:0.1", "--set", "chorus=I+II", "--set", "dly_on=On", "--set",
                                     "dly_time=1/4", "--set", "dly_fb=0.7", "--set", "rev_on=On", "--set", "rev_size=0",
                                     "--out", scratch.file ("fx.wav").getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    const auto reader = readWav (scratch.file ("fx.wav"));
    ASSERT_NE (reader, nullptr);
    EXPECT_GT (reader->lengthInSamples, 48000 * 9);

    juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    const std::vector<float> left (audio.getReadPointer (0), audio.getReadPointer (0) + audio.getNumSamples());

    // Three seconds on, the note alone has long gone; its echoes are still there.
    EXPECT_GT (measure::rms (left, 144000, 168000), 1.0e-4);
}

TEST (RenderTool, TunesToAScaleAndAKeyboardMap)
{
    Scratch scratch;
    juce::String nineteen ("19 equal\n19\n");
    for (int step = 1; step < 19; ++step)
        nineteen << juce::String (1200.0 * step / 19.0, 6) << "\n";
    nineteen << "2/1\n";
    scratch.file ("19.scl").replaceWithText (nineteen, false, false, "\n");
    scratch.file ("a440.kbm").replaceWithText ("0\n0\n127\n60\n60\n440.0\n0\n", false, false, "\n");
    scratch.file ("bad.scl").replaceWithText ("bad\n2\n100.0\nfifth\n", false, false, "\n");
    scratch.file ("empty.scl").create();
    scratch.file ("binary.kbm").replaceWithData ("\x00\x01\x02kbm", 6);

    const auto pitchOf = [&] (const juce::StringArray& extra) {
        juce::StringArray args {
            "--notes",  "D4:0:1", "--seconds",  "1",     "--set",
            "analog=0", "--set",  "vcf_freq=1", "--out", scratch.file ("tuned.wav").getFullPathName()
        };
        args.addArray (extra);
        const auto result = runRender (args);
        EXPECT_EQ (result.exitCode, 0) << result.output;
        const auto reader = readWav (scratch.file ("tuned.wav"));
        if (reader == nullptr)
            return 0.0;
        juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        const std::vector<float> left (audio.getReadPointer (0), audio.getReadPointer (0) + audio.getNumSamples());
        return measure::pitchByZeroCrossings (left, 48000.0, 4800, 40000);
    };
    const auto cents = [] (double measured, double expected) { return 1200.0 * std::log2 (measured / expected); };

    // D4 is key 62: two steps of 19 above middle C, or above 440 Hz with the map.
    EXPECT_NEAR (cents (pitchOf ({ "--scl", scratch.file ("19.scl").getFullPathName(), "--save-state",
                                   scratch.file ("tuned.state").getFullPathName() }),
                        261.6255653 * std::pow (2.0, 2.0 / 19.0)),
                 0.0, 0.2);
    EXPECT_NEAR (cents (pitchOf ({ "--scl", scratch.file ("19.scl").getFullPathName(), "--kbm",
                                   scratch.file ("a440.kbm").getFullPathName() }),
                        440.0 * std::pow (2.0, 2.0 / 19.0)),
                 0.0, 0.2);

    // The saved state carries the scale: it plays tuned without the file.
    scratch.file ("19.scl").deleteFile();
    EXPECT_NEAR (cents (pitchOf ({ "--state", scratch.file ("tuned.state").getFullPathName() }),
                        261.6255653 * std::pow (2.0, 2.0 / 19.0)),
                 0.0, 0.2);

    const auto out = scratch.file ("out.wav").getFullPathName();
    const struct
    {
        juce::StringArray args;
        const char* mentions;
    } mistakes[] = {
        { { "--notes", "C4", "--kbm", scratch.file ("a440.kbm").getFullPathName(), "--out", out },
          "give --scl FILE.scl as well" },
        { { "--notes", "C4", "--scl", scratch.file ("19.scl").getFullPathName(), "--out", out },
          "cannot read the scale file" },
        { { "--notes", "C4", "--scl", scratch.file ("bad.scl").getFullPathName(), "--out", out },
          "bad.scl: Scale: Line 4: expected a pitch" },
        { { "--notes", "C4", "--scl", scratch.file ("empty.scl").getFullPathName(), "--out", out },
          "empty.scl: The file is empty." },
        { { "--notes", "C4", "--scl", scratch.file ("bad.scl").getFullPathName(), "--kbm",
            scratch.file ("binary.kbm").getFullPathName(), "--out", out },
          "binary.kbm: The file holds binary data, not text." },
    };
    for (const auto& c : mistakes)
    {
        const auto result = runRender (c.args);
        EXPECT_NE (result.exitCode, 0) << c.args.joinIntoString (" ");
        EXPECT_TRUE (result.output.contains (c.mentions)) << result.output;
        EXPECT_EQ (result.output.trim().indexOfChar ('\n'), -1) << "one message: " << result.output;
        EXPECT_FALSE (scratch.file ("out.wav").exists());
    }
}

TEST (RenderTool, PlaysAMultiChannelFileWithPerNoteBends)
{
    // An MPE file: its configuration message sets up the lower zone, a member
    // sets the bend range to 16, and channels 2 and 3 bend apart (+2, -5)
    // while channel 4's note, on a track of its own, stays.
    Scratch scratch;
    juce::MidiMessageSequence zone, high;
    zone.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
    for (const auto& [channel, parameter, value] : { std::tuple { 1, 6, 15 }, std::tuple { 2, 0, 16 } })
    {
        zone.addEvent (juce::MidiMessage::controllerEvent (channel, 101, 0), 0.0);
        zone.addEvent (juce::MidiMessage::controllerEvent (channel, 100, parameter), 0.0);
        zone.addEvent (juce::MidiMessage::controllerEvent (channel, 6, value), 0.0);
    }
    zone.addEvent (juce::MidiMessage::noteOn (2, 57, (juce::uint8) 100), 1.0);
    zone.addEvent (juce::MidiMessage::noteOn (3, 69, (juce::uint8) 100), 1.0);
    zone.addEvent (juce::MidiMessage::pitchWheel (2, 8192 + 1024), 48.0);
    zone.addEvent (juce::MidiMessage::pitchWheel (3, 8192 - 2560), 48.0);
    zone.addEvent (juce::MidiMessage::noteOff (2, 57), 960.0);
    zone.addEvent (juce::MidiMessage::noteOff (3, 69), 960.0);
    high.addEvent (juce::MidiMessage::noteOn (4, 74, (juce::uint8) 100), 1.0);
    high.addEvent (juce::MidiMessage::noteOff (4, 74), 960.0);

    juce::MidiFile file;
    file.setTicksPerQuarterNote (480);
    file.addTrack (zone);
    file.addTrack (high);
    {
        juce::FileOutputStream stream (scratch.file ("mpe.mid"));
        ASSERT_TRUE (file.writeTo (stream));
    }

    const auto result = runRender ({ "--midi", scratch.file ("mpe.mid").getFullPathName(), "--out",
                                     scratch.file ("mpe.wav").getFullPathName(), "--seconds", "1", "--set",
                                     "mpe_mode=Auto", "--set", "voices=8", "--set", "analog=0", "--set", "vcf_env=0" });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    const auto reader = readWav (scratch.file ("mpe.wav"));
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    const std::vector<float> left (audio.getReadPointer (0), audio.getReadPointer (0) + audio.getNumSamples());

    for (const auto pitch : { 59.0, 64.0, 74.0 })
    {
        const auto nominal = 440.0 * std::pow (2.0, (pitch - 69.0) / 12.0);
        EXPECT_NEAR (1200.0 * std::log2 (measure::pitchAmongOthers (left, nominal, 48000.0, 4800, 46000) / nominal),
                     0.0, 0.1)
            << "the note sounding at " << pitch;
    }
}
