#pragma once

#include "ExtView58.h"
#include "LowerBar58.h"
#include "PanelView58.h"
#include "SeqView58.h"
#include "TopBar58.h"

#include <juce_audio_processors/juce_audio_processors.h>

class RQ58Processor;

namespace kv {

/** What snapshot mode does, read from the environment. */
struct SnapshotRequest
{
    juce::String path; // the PNG to write; empty: no snapshot
    int preset = -1;
    int tab = 0;
    int hold = -1;
    int body = -1;
    juce::String learn; // parameter id to show waiting for MIDI learn; empty: none
    juce::String edit;  // parameter id moved twice as two steps, one of them undone; empty: none
    juce::String scale; // a Scala scale file to tune to (RQ58_SCL); empty: none

    /** Reads RQ58_SNAPSHOT and, only when that is set, its companions. */
    static SnapshotRequest fromEnvironment();
};

/** The editor: top bar, the three pages and the lower bar, laid out at a base
    size and scaled as a whole with the window. */
class RQ58Editor : public juce::AudioProcessorEditor
{
public:
    explicit RQ58Editor (RQ58Processor& processor);
    ~RQ58Editor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Ctrl+Z undoes; Ctrl+Shift+Z and Ctrl+Y redo (Cmd on a Mac). */
    bool keyPressed (const juce::KeyPress& key) override;

    /** Applies a snapshot's preset, body, tab and chord (the first scheduled step). */
    void prepareSnapshot (const SnapshotRequest& request);

    /** Draws the whole interface at twice its base size. */
    juce::Image takeSnapshot();

    /** Writes takeSnapshot() as PNG to path; false when the file could not be written. */
    bool writeSnapshot (const juce::File& file);

    int getOctaveShift() const noexcept { return octaveShift; }
    int getBaseWidth() const noexcept { return baseWidth; }
    int getBaseHeight() const noexcept { return baseHeight; }

    juce::Component content;
    TopBar58 topBar;
    PanelView58 panel;
    SeqView58 sequencerPage;
    ExtView58 settingsPage;
    LowerBar58 lowerBar;

private:
    RQ58Processor& synth; // not "processor": that would shadow the base class's member
    int baseWidth = 0, baseHeight = 0;
    int octaveShift = 0;
    juce::TooltipWindow tooltipWindow { this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RQ58Editor)
};

} // namespace kv
