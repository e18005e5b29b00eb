// The processor's side of presets, the preset bank, the host's program calls,
// the state block and the random patch. The records and their file and byte
// forms live in the patch model; this file applies them to the parameters,
// the live sequence and the MIDI learn map.

#include "RQ58Processor.h"

#include "RQ58PresetResources.h"
#include "Vst3ProgramNotice.h"
#include "patch/FiniteNumber.h"
#include "patch/PresetLibrary.h"
#include "patch/RandomPatch.h"
#include "patch/StateCodec.h"

//==============================================================================
namespace {
std::vector<kv::PresetEntry> readEmbeddedFactoryPresets()
{
    std::vector<kv::NamedResource> resources;

    for (int i = 0; i < RQ58PresetResources::namedResourceListSize; ++i)
    {
        const auto* name = RQ58PresetResources::namedResourceList[i];
        int size = 0;
        const auto* data = RQ58PresetResources::getNamedResource (name, size);
        resources.push_back ({ name, data, size });
    }

    return kv::readFactoryPresets (resources);
}
} // namespace

namespace {
/** The value a preset gives settings row r: the one it stores, or the row's default. */
float presetSetting (const kv::Preset& preset, const SettingParam& row)
{
    const auto* stored = preset.settings.getVarPointer (row.id);
    const auto value = stored != nullptr ? kv::plainValue (*stored) : std::nullopt;
    return value.value_or (row.defaultValue);
}
} // namespace

void RQ58Processor::loadFactoryPresets() { presets = readEmbeddedFactoryPresets(); }

std::array<float, numPanelParams> RQ58Processor::startingPanel()
{
    const auto rows = readEmbeddedFactoryPresets();
    return kv::Preset::fromVar (rows.empty() ? juce::var() : rows.front().data).panel;
}

bool RQ58Processor::scanUserPresets()
{
    if (favouritesFolder != userFolder)
    {
        favouritesFolder = userFolder;
        favourites.setFolder (userFolder);
        ++bankVersion;
    }

    const auto currentFile = isUserRow (currentPreset) ? presets[(size_t) currentPreset].file : juce::String();

    if (! userScan.refresh (userFolder))
        return false;

    presets.erase (std::remove_if (presets.begin(), presets.end(), [] (const auto& row) { return ! row.factory; }),
                   presets.end());

    for (const auto& row : userScan.rows())
        presets.push_back (row);

    // A user row that was current stays current where its file went; one whose file is gone
    // leaves the index as it was, and the patch as it is.
    if (const auto row = rowOfFile (currentFile); row >= 0)
        currentPreset = row;

    ++bankVersion;
    return true;
}

bool RQ58Processor::isUserRow (int row) const
{
    return juce::isPositiveAndBelow (row, (int) presets.size()) && ! presets[(size_t) row].factory;
}

void RQ58Processor::userPresetsChanged()
{
    if (! scanUserPresets())
        return;

    // Hosts read the list again: the framework's VST3 wrapper on the program-list notice, which
    // says every program changed; other formats ask for names when they show them.
    updateHostDisplay (ChangeDetails().withProgramChanged (true));
    kv::noticeProgramListChange (vst3ComponentHandler, -1);
}

bool RQ58Processor::refreshUserPresets()
{
    const auto before = bankVersion;
    if (favourites.refresh())
        ++bankVersion;
    userPresetsChanged();
    if (bankVersion == before)
        return false;
    notifyUi (onPresetChanged);
    return true;
}

bool RQ58Processor::isFavourite (int row) const
{
    return juce::isPositiveAndBelow (row, (int) presets.size()) && favourites.contains (presets[(size_t) row]);
}

juce::Result RQ58Processor::setFavourite (int row, bool favourite)
{
    if (! juce::isPositiveAndBelow (row, (int) presets.size()))
        return juce::Result::fail ("There is no such preset.");

    const auto result = favourites.set (presets[(size_t) row], favourite);
    ++bankVersion;
    notifyUi (onPresetChanged);
    return result;
}

juce::Result RQ58Processor::renameUserPreset (int row, const juce::String& newName)
{
    if (! isUserRow (row))
        return juce::Result::fail ("Only user presets can be renamed.");

    const auto oldRow = presets[(size_t) row];
    juce::File written;
    const auto result = kv::renamePresetFile (juce::File (oldRow.file), newName, written);

    if (result.failed())
        return result;

    favourites.renamed (juce::File (oldRow.file), written);

    // The patch sounds as it did: only its name follows, when it is the renamed row's.
    const bool wasCurrent = row == currentPreset && getPresetName() == oldRow.name;
    userPresetsChanged();

    if (wasCurrent)
    {
        if (const auto renamed = rowOfFile (written.getFullPathName()); renamed >= 0)
            currentPreset = renamed;
        setPresetName (newName.trim());
        announceProgramChange();
    }

    notifyUi (onPresetChanged);
    return result;
}

juce::Result RQ58Processor::duplicatePreset (int row, int& newRow)
{
    newRow = -1;
    if (! juce::isPositiveAndBelow (row, (int) presets.size()))
        return juce::Result::fail ("There is no such preset.");

    juce::StringArray taken;
    for (const auto& r : presets)
        taken.add (r.name);

    const auto source = presets[(size_t) row];
    juce::File written;
    const auto result = kv::writeNewPreset (userFolder, source.data, source.name, taken, written);

    if (result.failed())
        return result;

    userPresetsChanged();
    newRow = rowOfFile (written.getFullPathName());

    notifyUi (onPresetChanged);
    return result;
}

juce::Result RQ58Processor::deleteUserPreset (int row, bool toTrash)
{
    if (! isUserRow (row))
        return juce::Result::fail ("Only user presets can be deleted.");

    const juce::File file (presets[(size_t) row].file);
    const auto result = toTrash ? kv::trashPresetFile (file) : kv::deletePresetFile (file);

    if (result.wasOk())
        favourites.removed (file);

    userPresetsChanged();

    // The patch stays as it is, under its name; the index moves to a row that is there.
    if (result.wasOk() && row == currentPreset)
        currentPreset = juce::jlimit (0, juce::jmax (0, (int) presets.size() - 1), currentPreset);

    notifyUi (onPresetChanged);
    return result;
}

kv::ImportReport RQ58Processor::importPresets (const juce::Array<juce::File>& sources)
{
    juce::StringArray taken;
    for (const auto& r : presets)
        taken.add (r.name);

    auto report = kv::importPresets (userFolder, sources, taken);
    userPresetsChanged();
    notifyUi (onPresetChanged);
    return report;
}

juce::Result RQ58Processor::exportUserPresets (const juce::File& zip, bool favouritesOnly)
{
    refreshUserPresets();
    std::vector<juce::File> files;

    for (const auto& row : presets)
        if (! row.factory && (! favouritesOnly || favourites.contains (row)))
            files.push_back (juce::File (row.file));

    if (files.empty())
        return juce::Result::fail (favouritesOnly ? "None of the user presets is a favourite."
                                                  : "There are no user presets to export.");

    return kv::exportPresets (files, zip);
}

void RQ58Processor::setUserPresetFolder (const juce::File& folder)
{
    userFolder = folder;
    scanUserPresets();
}

void RQ58Processor::setPresetName (const juce::String& name)
{
    const juce::SpinLock::ScopedLockType lock (presetNameLock);
    presetName = name;
}

void RQ58Processor::followPresetRow (const juce::String& name)
{
    if (juce::isPositiveAndBelow (currentPreset, (int) presets.size()) && presets[(size_t) currentPreset].name == name)
        return;

    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i].name == name)
        {
            currentPreset = (int) i;
            return;
        }
}

void RQ58Processor::setPatchName (const juce::String& name, int row, const juce::String& rowFile)
{
    // A save refills the bank, which moves the user rows after the new file.
    if (const auto found = rowOfFile (rowFile); found >= 0)
        row = found;

    setPresetName (name);
    currentPreset = row;
    notifyUi (onPresetChanged);
}

juce::String RQ58Processor::getPresetName() const
{
    const juce::SpinLock::ScopedLockType lock (presetNameLock);
    return presetName;
}

//==============================================================================
void RQ58Processor::loadPreset (int index)
{
    if (! juce::isPositiveAndBelow (index, (int) presets.size()))
        return;

    currentPreset = index;
    loadPresetData (kv::Preset::fromVar (presets[(size_t) index].data), false);
}

void RQ58Processor::loadPresetData (const kv::Preset& preset, bool keepSequence)
{
    for (int i = 0; i < numPanelParams; ++i)
        setPanelValue (i, preset.panel[(size_t) i]);

    const auto& rows = settingsParams();

    for (int r = 0; r < (int) rows.size(); ++r)
    {
        const auto& row = rows[(size_t) r];

        if (! row.isGlobal)
            setSettingValue (r, presetSetting (preset, row));
    }

    if (! keepSequence)
        editSequence ([&preset] (kv::Sequence& s) { s = preset.hasSequence ? preset.sequence : kv::Sequence {}; });

    setPresetName (preset.name);
    notifyUi (onPresetChanged);
}

kv::Preset RQ58Processor::capturePreset (const juce::String& name, const juce::String& category) const
{
    kv::Preset preset;
    preset.name = name;
    preset.category = category;

    // A value that is no number (a host may send one) is saved as the default.
    for (int i = 0; i < numPanelParams; ++i)
        preset.panel[(size_t) i] = finitePanelValue (i);

    const auto& rows = settingsParams();

    for (size_t r = 0; r < rows.size(); ++r)
    {
        const auto value = finiteSettingValue ((int) r);

        if (! rows[r].isGlobal && std::abs (value - rows[r].defaultValue) > 0.0001f)
            preset.settings.set (rows[r].id, (double) value);
    }

    preset.sequence = getSequence();
    preset.hasSequence = preset.sequence.length > 0;
    return preset;
}

bool RQ58Processor::isPatchEdited() const
{
    if (! juce::isPositiveAndBelow (currentPreset, (int) presets.size()))
        return false;

    const auto& row = presets[(size_t) currentPreset];

    if (row.name != getPresetName())
        return false; // a patch in no row (a random one, a state's own) has nothing to differ from

    const auto preset = kv::Preset::fromVar (row.data);

    // Compared on the parameter's own 0..1 scale, with room for a value that
    // went through a host's double-precision round trip.
    const auto differs = [this] (const char* id, float loaded, float now) {
        const auto* parameter = dynamic_cast<const juce::RangedAudioParameter*> (parameters.getParameter (id));
        return parameter != nullptr
               && std::abs (parameter->convertTo0to1 (loaded) - parameter->convertTo0to1 (now)) > 1.0e-5f;
    };

    for (int i = 0; i < numPanelParams; ++i)
        if (differs (panelParams[i].id, preset.panel[(size_t) i], finitePanelValue (i)))
            return true;

    const auto& rows = settingsParams();

    for (int r = 0; r < (int) rows.size(); ++r)
    {
        const auto& setting = rows[(size_t) r];

        if (! setting.isGlobal && differs (setting.id, presetSetting (preset, setting), finiteSettingValue (r)))
            return true;
    }

    return ! kv::sameSteps (getSequence(), preset.hasSequence ? preset.sequence : kv::Sequence {});
}

bool RQ58Processor::saveUserPreset (const juce::String& name)
{
    userFolder.createDirectory();
    const auto target = kv::presetFileFor (userFolder, name);

    if (! kv::writePresetFile (target, capturePreset (name, "User")))
        return false; // not saved: the patch keeps its name and row, and the caller says so

    userPresetsChanged();
    setPresetName (name);

    // The file's own spelling first: a folder on a case-sensitive disk may hold two that differ only in case.
    const auto path = target.getFullPathName();
    for (const auto exactly : { true, false })
    {
        const auto saved = std::find_if (presets.begin(), presets.end(), [&] (const kv::PresetEntry& row) {
            return ! row.factory && (exactly ? row.file == path : row.file.equalsIgnoreCase (path));
        });

        if (saved != presets.end())
        {
            currentPreset = (int) (saved - presets.begin());
            break;
        }
    }

    notifyUi (onPresetChanged);
    return true;
}

void RQ58Processor::randomPatch()
{
    auto preset = capturePreset ("Random", {});
    juce::Random random;
    kv::drawRandomPanel (preset.panel, random);
    loadPresetData (preset, true);
}

int RQ58Processor::rowOfFile (const juce::String& file) const noexcept
{
    if (file.isNotEmpty()) // factory rows have no file
        for (size_t i = 0; i < presets.size(); ++i)
            if (presets[i].file == file)
                return (int) i;
    return -1;
}

//==============================================================================
int RQ58Processor::getNumPrograms() { return juce::jmax (1, (int) presets.size()); }

void RQ58Processor::setCurrentProgram (int index)
{
    loadPreset (index);
    resendParameterValues.store (true);
    history.startAnew();
}

const juce::String RQ58Processor::getProgramName (int index)
{
    return juce::isPositiveAndBelow (index, (int) presets.size()) ? presets[(size_t) index].name
                                                                  : juce::String ("Init");
}

//==============================================================================
void RQ58Processor::giveEveryParameterAValue (juce::XmlElement& tree) const
{
    for (auto* node : tree.getChildWithTagNameIterator ("PARAM"))
    {
        const auto* parameter =
            dynamic_cast<const juce::RangedAudioParameter*> (parameters.getParameter (node->getStringAttribute ("id")));

        if (parameter != nullptr && ! kv::finiteNumber (node->getStringAttribute ("value")).has_value())
            node->setAttribute ("value", parameter->convertFrom0to1 (parameter->getDefaultValue()));
    }
}

void RQ58Processor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto xml = parameters.copyState().createXml();

    if (xml == nullptr)
        return;

    giveEveryParameterAValue (*xml);

    kv::StateExtras extras;
    extras.presetName = getPresetName();
    extras.sequence = getSequence();
    extras.keyTranspose = keyTranspose.load();

    for (size_t c = 0; c < midiLearnMap.size(); ++c)
        extras.midiMap[c] = midiLearnMap[c].load();

    {
        const juce::SpinLock::ScopedLockType lock (tuningLock);
        extras.tuningScale = tuning.scaleText;
        extras.tuningMap = tuning.mapText;
    }

    extras.editorWidth = editorWidth.load();
    extras.editorHeight = editorHeight.load();
    extras.editorPage = editorPage.load();

    kv::writeState (*xml, extras, paramIds, destData);
}

void RQ58Processor::setStateInformation (const void* data, int sizeInBytes)
{
    auto state = kv::readState (data, sizeInBytes, paramIds);

    if (state.parameterTree == nullptr)
        return;

    // A value the block lacks or the reader refused is the default, written
    // out so that the tree and later saves carry it.
    giveEveryParameterAValue (*state.parameterTree);

    const auto tree = juce::ValueTree::fromXml (*state.parameterTree);

    if (! tree.isValid())
        return;

    const auto& extras = state.extras;

    for (size_t c = 0; c < midiLearnMap.size(); ++c)
        midiLearnMap[c].exchange (extras.midiMap[c]);

    setPresetName (extras.presetName);
    followPresetRow (extras.presetName);
    parameters.replaceState (tree);
    editSequence ([&extras] (kv::Sequence& s) { s = extras.sequence; });

    // A state without a tuning, or with one that no longer reads, is standard tuning.
    const auto restored = kv::makeTuning (extras.tuningScale, extras.tuningMap);
    setTuning (std::holds_alternative<kv::Tuning> (restored) ? std::get<kv::Tuning> (restored) : kv::Tuning {});

    // The engine belongs to the audio thread: it takes the value at its next block.
    setKeyTranspose (extras.keyTranspose);

    // An editor opened from here on takes them; one already open keeps its own.
    editorWidth = extras.editorWidth;
    editorHeight = extras.editorHeight;
    editorPage = extras.editorPage;

    resendParameterValues.store (true);
    history.startAnew();
    notifyUi (onPresetChanged);
}
