#pragma once

#include "EditHistory.h"
#include "HostTransport.h"
#include "MpeZone.h"
#include "UiCommand.h"
#include "catalogue/ParameterCatalogue.h"
#include "engine/Decimator.h"
#include "engine/SynthEngine.h"
#include "patch/Favourites.h"
#include "patch/PresetBank.h"
#include "patch/PresetImport.h"
#include "patch/Sequence.h"
#include "patch/Tuning.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>

/** The synthesizer as an audio plug-in: parameters, the engine, the live step
    sequence and the MIDI learn map. The audio thread runs processBlock; the
    message thread runs everything the interface calls. The two meet only
    through parameter atomics, the command FIFO, the sequence spin lock and the
    published status atomics. */
class RQ58Processor : public juce::AudioProcessor, public juce::VST3ClientExtensions
{
public:
    RQ58Processor();
    ~RQ58Processor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    /** The panel a new instance starts with: the first factory preset's. A
        host's reset returns every parameter to its declared default, so the
        panel parameters declare these values as theirs and a reset sounds as
        a new instance does. */
    static std::array<float, numPanelParams> startingPanel();

    //==============================================================================
    const juce::String getName() const override { return "RQ58"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return false; }
    bool supportsMPE() const override { return false; }
    /** How long the sound goes on after the last note ends: the release to
        -60 dB, then the echoes and the reverb of the effects switched on. */
    double getTailLengthSeconds() const override;

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override;
    int getCurrentProgram() override { return currentPreset; }
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    /** Sets panel row i to a real value (snapped to its range), notifying the host. */
    void setPanelValue (int index, float realValue);

    /** Sets settings row i to a real value in its own units, notifying the host. */
    void setSettingValue (int row, float realValue);

    /** Sets the parameter with this id to a real value in its own units (snapped
        to its range), notifying the host; an unknown id is ignored. */
    void setParameterValue (const juce::String& id, float realValue);

    /** Queues a command for the audio thread; dropped when the queue is full. */
    void postCommand (UiCommand command);

    /** A copy of the live sequence. */
    kv::Sequence getSequence() const;

    /** Runs fn on the live sequence under the lock; returns the clamped length. */
    int editSequence (const std::function<void (kv::Sequence&)>& fn);

    /** Arms MIDI learn: the next controller moved is assigned to paramId. */
    void startMidiLearn (const juce::String& paramId);

    /** Removes any controller assigned to paramId. */
    void clearMidiLearn (const juce::String& paramId);

    /** Disarms MIDI learn: a controller that arrives later assigns nothing. */
    void cancelMidiLearn();

    /** The id of the parameter waiting for a controller, or empty when learn is not armed. */
    juce::String getLearningParameter() const;

    /** What a menu says while MIDI learn waits: "Waiting for a MIDI CC for <the parameter's name>...". */
    juce::String learnWaitingText() const;

    /** Parameter k's value in its own units (panel rows, then settings
        rows), or its default when the value is no number. */
    float getParameterValue (int k) const noexcept;

    /** Sets the key transpose; the audio thread takes it at its next block. */
    void setKeyTranspose (int semitones);

    /** Tells the host that the current program changed from the editor (its preset box follows). */
    void announceProgramChange();

    void setIComponentHandler (Steinberg::FUnknown* handler) override { vst3ComponentHandler = handler; }

    /** What a new instance holds: every parameter at its default (the global settings too),
        no learned controllers, no key transpose, standard tuning, bank row 0 loaded. */
    void restoreDefaultState();

    /** Replaces the whole MIDI learn map (controller -> parameter index, −1 for none). */
    void setMidiLearnMap (const std::array<int, 128>& map);

    /** True from arming MIDI learn until a controller has been assigned or learn was cancelled. */
    bool isLearning() const noexcept { return learnArmed.load() || pendingLearnCc.load() >= 0; }

    /** Gives the patch a name and a bank row without touching its values (an undo does).
        A user row is named by its file as well, and found by it when a save has moved it. */
    void setPatchName (const juce::String& name, int row, const juce::String& rowFile);

    /** True when the patch is in the bank row it was loaded from, by name,
        and differs from what loading that row gives. */
    bool isPatchEdited() const;

    /** Runs callback on the message thread (at once when called from it). The
        callback must outlive the processor's pending messages: pass a member. */
    void notifyUi (std::function<void()>& callback);

    //==============================================================================
    // Tuning (message thread). It belongs to the player: presets never touch
    // it, the state keeps it.

    /** The tuning in use: standard, or the texts a scale and map were loaded from. */
    kv::Tuning getTuning() const;

    /** Retunes from a scale text and a keyboard map text (empty for the
        default map). Returns the problem found, and changes nothing then;
        an empty result means the tuning is in use from the next block. */
    juce::String loadTuning (const juce::String& scaleText, const juce::String& mapText);

    /** Back to standard tuning. */
    void resetTuning();

    /** Counts tuning changes, for an interface that shows the tuning. */
    std::atomic<int> tuningVersion { 0 };

    //==============================================================================
    // Presets (message thread).

    /** Loads bank row index (parameters, sequence, name) and makes it current; other indexes do nothing. */
    void loadPreset (int index);

    /** Applies a preset: every panel value, every per-patch setting (those it
        does not mention at their defaults), the sequence unless keepSequence,
        and the name; the four global settings are never touched. */
    void loadPresetData (const kv::Preset& preset, bool keepSequence);

    /** The current patch as a preset, with only the settings that differ from their defaults. */
    kv::Preset capturePreset (const juce::String& name, const juce::String& category) const;

    /** Saves the current patch as a user preset named name. On success the
        bank is rescanned and the saved row becomes current with that name;
        on failure nothing changes (the name, the current row, an existing
        file) and the result is false. */
    bool saveUserPreset (const juce::String& name);

    /** A new sound named "Random": 23 panel values drawn at random; the
        performance controls, the settings and the sequence stay. */
    void randomPatch();

    /** Points the user rows at another folder and rescans it (the default is the per-user folder). */
    void setUserPresetFolder (const juce::File& folder);
    juce::File getUserPresetFolder() const { return userFolder; }

    // The sound library (message thread). The user folder is the truth: a
    // refresh takes what other programs did to it, and each operation below
    // refreshes the bank after it and tells hosts when their program list
    // changed. The current row follows its file; the patch never changes.

    /** Reads the user folder and the favourites file again; true when the bank or the favourites changed. */
    bool refreshUserPresets();

    /** Counts changes of the bank and of the favourites, for an interface that lists them. */
    int getBankVersion() const noexcept { return bankVersion; }

    bool isFavourite (int row) const;
    juce::Result setFavourite (int row, bool favourite);

    /** Renames a user row's preset (its file too); the current row stays current, under the new name. */
    juce::Result renameUserPreset (int row, const juce::String& newName);

    /** Copies a row into a new user preset under a distinct name; newRow: its row afterwards. */
    juce::Result duplicatePreset (int row, int& newRow);

    /** Moves a user row's file to the trash (toTrash) or deletes it for good. */
    juce::Result deleteUserPreset (int row, bool toTrash);

    /** Copies preset files, folders of them and zip files of them into the user folder (kv::importPresets). */
    kv::ImportReport importPresets (const juce::Array<juce::File>& sources);

    /** Writes the user presets (only the favourites among them when favouritesOnly) into one zip file. */
    juce::Result exportUserPresets (const juce::File& zip, bool favouritesOnly);

    juce::String getPresetName() const;

    /** The row of the user preset in file (a full path), or -1. */
    int rowOfFile (const juce::String& file) const noexcept;

    std::vector<kv::PresetEntry> presets; // factory rows, then user rows
    int currentPreset = 0;

    //==============================================================================
    juce::AudioProcessorValueTreeState parameters;
    juce::MidiKeyboardState keyboardState;
    std::atomic<int> sequenceVersion { 0 };
    std::function<void()> onPresetChanged;

    std::atomic<bool> lfoLed { false }, recording { false }, transposeArmed { false };
    std::atomic<bool> powerOn { true };
    std::atomic<int> keyTranspose { 0 };
    std::atomic<int> sequencerStep { -1 };
    std::atomic<bool> sequenceHeldBack { false }; // the audio thread has a recorded sequence still to hand back
    std::atomic<int> commandsTaken { 0 }; // commands the audio thread has applied, published with the status above
    std::atomic<bool> midiInActivity { false }, midiOutActivity { false };
    std::atomic<float> cpuLoad { 0.0f };
    std::atomic<float> benderPosition { 0.0f };
    std::atomic<float> modWheel { 0.0f };
    std::atomic<bool> sustainPedal { false };

    std::array<std::atomic<int>, 128> midiLearnMap;
    std::atomic<bool> learnArmed { false };

    /** What the person changed from the editor, to undo and redo (message thread). */
    kv::EditHistory history { *this };

    /** Set between prepareToPlay and releaseResources: an audio device (or a host) runs the processor. */
    std::atomic<bool> audioRunning { false };

    /** The editor's size (the panel's, in pixels; 0 x 0 until an editor has shown) and page,
        kept with the instance in its state. The editor reads them when it opens and writes them
        as they change (message thread); a state may be saved from another thread. */
    std::atomic<int> editorWidth { 0 }, editorHeight { 0 }, editorPage { 0 };

protected:
    /** The engine, read-only, for subclasses that observe the block processing. */
    const SynthEngine& getEngine() const noexcept { return engine; }

    /** The MPE zone the MIDI input plays, as the audio thread last left it. */
    const MpeZone& getMpeZone() const noexcept { return mpeZone; }

    /** Renders host samples [start, end) of the current block after the
        sub-block's MIDI events have been handled. */
    virtual void renderSubBlock (int start, int end);

    /** Applies one MIDI message at the current position (audio thread). */
    void handleMidiMessage (const juce::MidiMessage& message);

private:
    void handleMidiEvent (const juce::MidiMessageMetadata& event);
    /** A controller: learn, a learned parameter, or what the synthesizer does with it. */
    void handleController (int controller, int value) noexcept;
    /** Follows the MPE setting; a new layout forgets what the old one's channels were doing. */
    void applyMpeMode() noexcept;
    /** Pressure, and a zone member's bend and slide: expression the voices smooth, which needs
        no sub-block of its own. */
    bool isGradual (const juce::MidiMessageMetadata& event) const noexcept;

private:
    /** Prepares the engine again when the quality setting has changed to another oversampling factor. */
    void applyQualitySetting();
    /** Reads the settings (with the MIDI output and MPE choices) when a parameter may have changed. */
    void snapshotSettings() noexcept;
    /** Hands the engine the host's tempo; returns the block's position. */
    HostTransport::Block updateTempo (int numSamples) noexcept;
    void handOverSequence() noexcept;
    /** Copies a changed tuning table into the engine, unless the message thread holds it. */
    void handOverTuning() noexcept;
    void setTuning (const kv::Tuning& newTuning);
    void applyCommands() noexcept;
    void applyCommand (UiCommand command) noexcept;
    /** One smoothing step of the panel values; false when it left them as they were. */
    bool smoothPanel() noexcept;
    void handBackSequence() noexcept;
    void completeMidiLearn (int controller) noexcept;
    void unmapParameter (int parameterIndex) noexcept; // frees every controller mapped to it
    void writeOutput (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    /** Turns the engine's queued notes into MIDI at start + their offset (Synth Notes only) and empties the queue. */
    void sendEngineNotes (int midiOutMode, int start, int numSamples) noexcept;
    void handOverMidiOutput (juce::MidiBuffer& hostMidi) noexcept;
    /** Shows the block's notes to the on-screen keyboard and adds the keyboard's own notes to the block. */
    void mergeOnScreenKeyboard (juce::MidiBuffer& midi, int numSamples) noexcept;
    void publishStatus() noexcept;
    int parameterIndexOf (const juce::String& id) const;

    SynthEngine engine;
    std::array<std::atomic<float>*, numPanelParams> panelValues {};
    std::array<float, numPanelParams> panelDefaults {}; // the values the parameters declare as default
    std::array<float, numPanelParams> smoothedPanel {};
    std::array<float, numPanelParams> settledTargets {}; // the targets of the last smoothing pass
    bool settledPedal = false;                           // the sustain pedal in that pass
    bool panelSettled = false;                           // that pass changed nothing
    bool renderedSilence = false;                        // every sub-block of this block came out as zeros

    /** Counts parameter changes. The processor's listeners hear of a change
        after the parameter and the value its raw atomic holds are stored, so
        while the count stands still no value the audio thread reads has
        changed, and the panel's and the settings' values (a cache line each,
        which a host's own work between blocks evicts) need not be read. */
    struct ParameterChangeCount final : juce::AudioProcessorListener
    {
        std::atomic<std::uint32_t> count { 0 };

        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
        {
            count.fetch_add (1, std::memory_order_release);
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    };
    ParameterChangeCount parameterChanges;

    /** Set when a key of keyboardState goes down or up, from any thread. The
        on-screen keys' notes wait in the state, and taking them locks it, so
        the audio thread takes them only once this was set. */
    struct KeyboardActivity final : juce::MidiKeyboardState::Listener
    {
        std::atomic<bool> pending { true };

        void handleNoteOn (juce::MidiKeyboardState*, int, int, float) override { pending.store (true); }
        void handleNoteOff (juce::MidiKeyboardState*, int, int, float) override { pending.store (true); }
    };
    KeyboardActivity keyboardActivity;
    std::uint32_t panelChangesSeen = 0; // the count when the settled panel's targets were last read

    /** A reader's mark in the change count. */
    struct ChangesSeen
    {
        std::uint32_t count = 0;
        bool read = false; // since prepareToPlay

        /** Whether the values may have changed since the last call: always on
            the first call, then whenever the count has moved. */
        bool anySince (const ParameterChangeCount& changes) noexcept
        {
            const auto now = changes.count.load (std::memory_order_acquire);
            if (read && now == count)
                return false;
            read = true;
            count = now;
            return true;
        }
    };
    ChangesSeen settingsSeen, qualitySeen;
    int midiOutSetting = 0; // the midi_out choice as snapshotSettings() last read it
    std::vector<std::atomic<float>*> settingValues;
    std::atomic<float>* qualityValue = nullptr;
    std::atomic<float>* midiOutValue = nullptr;
    std::atomic<float>* mpeModeValue = nullptr;
    MpeZone mpeZone; // audio thread

    HostTransport hostTransport;
    std::atomic<double> lastTempo { 120.0 }; // the tempo of the last block, for the tail length

    /** Tells an LV2 host the value of every parameter when the instance
        starts. The framework's LV2 wrapper sends a parameter's value to the
        host only when it changes, and LV2 hosts learn values no other way.
        After that, a preset tells every value it sets, and a state restore or
        a program change has the next block tell them all again (below). Other
        formats read values themselves. */
    void announceParameterValues();

    /** Set by a state restore or a host's program change: the next block
        tells the plug-in wrapper every parameter's value again. A host may
        call those from a thread the framework does not take for its message
        thread (Ardour does), and the VST3 wrapper then keeps the values it
        is told and hands them to the host with a later block; values the
        host or a state set in between would be undone by those stale ones.
        Telling every value again from the audio thread, after the host's own
        changes of that block are applied, leaves only current values there. */
    std::atomic<bool> resendParameterValues { false };

    /** Reports the oversampling filters' delay for the engine's factor to the host. */
    void reportLatency() { setLatencySamples (juce::roundToInt (Decimator::delayInHostSamples (engine.getFactor()))); }

    struct LatencyReport : juce::AsyncUpdater
    {
        explicit LatencyReport (RQ58Processor& p)
            : owner (p)
        {}
        void handleAsyncUpdate() override { owner.reportLatency(); }
        RQ58Processor& owner;
    } latencyReport { *this };
    double sampleRate = 48000.0;
    Steinberg::FUnknown* vst3ComponentHandler = nullptr; // held by the framework's VST3 controller
    int blockSize = 512;
    std::vector<float> renderLeft, renderRight;

    juce::AbstractFifo commandFifo { 64 };
    std::array<int, 64> commandBuffer {};
    int commandsPosted = 0;  // message thread
    int commandsApplied = 0; // audio thread

    juce::SpinLock sequenceLock;
    kv::Sequence sequence;
    int engineSequenceVersion = -1;

    // The tuning, replaced on the message thread and copied by the audio
    // thread (which only tries the lock) when tuningVersion moved.
    mutable juce::SpinLock tuningLock;
    kv::Tuning tuning;
    int engineTuningVersion = -1;

    std::atomic<int> learnTarget { -1 }; // index in paramIds of the parameter being learned, or -1
    juce::StringArray paramIds;
    std::atomic<int> pendingLearnCc { -1 };

    // A key transpose restored on the message thread, taken by the next block
    // when the flag says there is one (set after the value is stored).
    std::atomic<int> restoredKeyTranspose { 0 };
    std::atomic<bool> keyTransposeRestored { false };

    /** Panel parameter i's value, or its default when the value is no number
        (a host may send one, and once smoothed it would stay in the sound). */
    float finitePanelValue (int index) const noexcept;

    /** Settings row's value in its own units, or its default when the value is no number. */
    float finiteSettingValue (int row) const noexcept;

    /** Gives each parameter node of a state tree whose value is missing or is
        no finite number its parameter's default. */
    void giveEveryParameterAValue (juce::XmlElement& tree) const;

    void loadFactoryPresets();
    /** Reads the user folder again, keeping the current row on the file it showed; true when the rows changed. */
    bool scanUserPresets();
    /** Rescans after an operation on the folder and tells the host's program list when it changed. */
    void userPresetsChanged();
    /** Whether row is a user row (its file the operations may touch). */
    bool isUserRow (int row) const;
    void setPresetName (const juce::String& name);
    /** Makes the bank row holding this name current (the current row when it does); no row keeps it. */
    void followPresetRow (const juce::String& name);

    juce::File userFolder;
    kv::UserPresetScan userScan;
    kv::Favourites favourites;
    juce::File favouritesFolder;
    int bankVersion = 0;
    mutable juce::SpinLock presetNameLock;
    juce::String presetName { "Init" };

    juce::MidiBuffer midiOut;                    // the block's MIDI output, allocated in prepareToPlay
    juce::MidiBuffer spareMidiOut;               // the next output buffer after handing one to the host
    juce::MidiBuffer keyboardEvents;             // the on-screen keyboard's notes of one block
    const juce::uint8* midiHandedOver = nullptr; // storage the host got from us last
    bool wasPowered = true;
    int samplesUntilLoadTimed = 0; // to the next block timed for cpuLoad

    JUCE_DECLARE_WEAK_REFERENCEABLE (RQ58Processor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RQ58Processor)
};
