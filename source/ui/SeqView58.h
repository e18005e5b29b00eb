#pragma once

#include "patch/Sequence.h"
#include "processor/EditHistory.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

class RQ58Processor;

namespace kv {

/** A push button of the sequencer page. */
struct SeqButton
{
    juce::String id;
    juce::String label;
    juce::Rectangle<float> bounds;
    int led = -1; // -1 none, 0 shows recording, 1 shows the sequencer playing
};

/** The SEQUENCER page: the live step sequence as a piano roll of 24 rows by 32
    steps on four pages, lanes for accent, slide, tie and probability, the
    length, whole-sequence operations, LOAD and PLAY, and the export as a MIDI
    file. It edits only through the processor's editSequence and paints from a
    fresh copy; its timer follows the playing step and repaints only when what
    the page shows has changed. */
class SeqView58 : public juce::Component, private juce::Timer
{
public:
    explicit SeqView58 (RQ58Processor& processor);
    ~SeqView58() override;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    /** Runs the action of the push button with this id; other ids do nothing. */
    void doButton (const juce::String& id);

    /** Edits the grid cell or lane cell under position; isDown is true for the
        press that starts a gesture, false for the drags that follow it. */
    void handleGrid (juce::Point<float> position, const juce::ModifierKeys& mods, bool isDown);

    /** Plays note on the synthesizer for 160 ms. */
    void audition (int note);

    /** Ends one audition of note (what its timer calls); the note stops when
        no audition holds it any more. */
    void endAudition (int note);

    /** Asks for a file and writes the sequence to it as a MIDI file; an empty
        sequence opens no dialog and says why. */
    void exportMidi();

    /** Writes sequence to the file the export dialog returned and tells the
        person when that fails; an empty file (the dialog was cancelled) does nothing. */
    void exportChosen (const juce::File& chosen, const Sequence& sequence);

    /** Why an export to chosen wrote nothing, in words for the person. */
    static juce::String exportFailureText (const juce::File& chosen);

    /** Tells the person an export failed; replaceable for tests. */
    std::function<void (const juce::String& message)> onExportFailed;

    /** Writes sequence to chosen with its extension set to ".mid" and remembers
        chosen's folder for the next export; false when nothing was written. */
    static bool exportTo (const juce::File& chosen, const Sequence& sequence);

    /** Where the export dialog starts: "RQ58 Sequence.mid" in the folder of the
        last export, or in the user's documents folder before the first. */
    static juce::File exportStartFile();

    /** The push buttons, in drawing order. */
    std::vector<SeqButton> buttons() const;

    /** Whether PLAY is drawn marked: its parameter waits for a MIDI controller. */
    bool isPlayLearnMarked() const;

    /** The timer's work: follows the playing step and repaints on a change;
        while recording, brings new notes outside the rows into view. */
    void tick();

    /** Moves the rows so the sequence's notes are in view (centred when they
        fit); with keepWhenShown nothing moves while they all show already. */
    void followNotes (bool keepWhenShown);

    void visibilityChanged() override;

    //==============================================================================
    // Geometry, in the page's own coordinates.

    float gridWidth() const noexcept { return (float) getWidth() - 160.0f; }
    float columnWidth() const noexcept { return gridWidth() / 32.0f; }

    /** The middle of the grid cell of column 0..31 on the page shown and note. */
    juce::Point<float> cellCentre (int column, int note) const noexcept;

    /** Lane 0 ACCENT, 1 SLIDE, 2 TIE, 3 PROB. */
    juce::Rectangle<float> laneBounds (int lane) const noexcept;

    static constexpr float gridTop = 210.0f, gridBottom = 618.0f, rowHeight = 17.0f;

    //==============================================================================
    int getPage() const noexcept { return page; }
    int getLowestRow() const noexcept { return lowestRow; }
    bool isFollowing() const noexcept { return follow; }
    const juce::String& getPressedButton() const noexcept { return pressedButton; }

    /** Repaints asked for since construction, and the area of the last one (for
        measuring what the page costs). */
    int getRepaintCount() const noexcept { return repaintCount; }
    juce::Rectangle<int> getLastRepaintArea() const noexcept { return lastRepaintArea; }

    /** The strip of step LEDs above the grid: all a moving playing step repaints. */
    juce::Rectangle<int> stepLedStrip() const noexcept;

    /** Whether the export dialog has been opened. */
    bool hasExportDialog() const noexcept { return chooser != nullptr; }

    /** The notes being auditioned now, with how many auditions hold each. */
    const std::array<int, 128>& getAuditionsHeld() const noexcept { return auditionsHeld; }

private:
    std::unique_ptr<EditHistory::ScopedStep> mouseStep; // the step a press opens, closed when it lifts
    /** What the timer compares to decide on a repaint. */
    struct Shown
    {
        int playing = -2;
        int version = -1;
        int page = 0;
        bool recording = false;
        bool seqPlay = false;
        int body = 0;
        bool learningPlay = false; // PLAY's parameter waits for MIDI learn

        bool operator== (const Shown& o) const noexcept
        {
            return playing == o.playing && version == o.version && page == o.page && recording == o.recording
                   && seqPlay == o.seqPlay && body == o.body && learningPlay == o.learningPlay;
        }
    };

    void timerCallback() override { tick(); }
    void requestRepaint();
    void requestRepaint (juce::Rectangle<int> area);
    bool isPlaying() const noexcept;
    int playingStep() const noexcept;
    int bodyColour() const noexcept;
    void drawBackground (juce::Graphics&, int bodyIndex);
    void paintGridCells (juce::Graphics&, int column) const;
    void paintGridColumn (juce::Graphics&, int column, int playing) const;
    void paintNoteBar (juce::Graphics&, int step, int row, float x) const;
    void paintLanes (juce::Graphics&) const;

    RQ58Processor& processor;
    Sequence cachedSequence;
    int page = 0;
    int lowestRow = 36;
    bool follow = true;
    bool draggingLength = false;
    juce::String pressedButton;
    int paintMode = -1; // -1 undecided, 0 erase or clear, 1 place or set
    int dragStartLength = 0;
    float dragStartY = 0.0f;
    float wheelAccumulator = 0.0f;
    std::pair<int, int> lastCell { -1, -1 }; // step and note, or step and -10 - lane
    juce::Random random;
    std::unique_ptr<juce::FileChooser> chooser;

    Shown shown;
    int repaintCount = 0;
    juce::Rectangle<int> lastRepaintArea;
    juce::Image background; // the page ground at the screen's pixel scale
    int backgroundBody = -1;
    std::array<int, 128> auditionsHeld {};
    std::atomic<float>* seqPlay = nullptr;
    std::atomic<float>* body = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SeqView58)
};

} // namespace kv
