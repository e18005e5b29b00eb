#include "PresetImport.h"

#include "PresetLibrary.h"
#include "SafeFileWrite.h"
#include "Utf8Text.h"
#include "catalogue/ParameterCatalogue.h"

namespace kv {

namespace {
constexpr juce::int64 maxPresetBytes = 1 << 20; // a preset is a few kilobytes
constexpr juce::int64 maxZipBytes = 256 << 20;  // thousands of them
constexpr int maxFilesInOneImport = 20000;

/** One preset file's bytes, from the disk or from inside a zip file. */
struct Candidate
{
    juce::String shownName; // as the report names it: "Pad.json", "Shared.zip/Pad.json"
    juce::String stem;      // the file name without extension, the name of a preset without "name"
    juce::MemoryBlock bytes;
    juce::String problem; // already refused: too large, unreadable
};

bool hasExtension (const juce::String& name, const char* extension) { return name.endsWithIgnoreCase (extension); }

void addZipEntries (const juce::File& file, std::vector<Candidate>& candidates, juce::StringArray& refused)
{
    if (file.getSize() > maxZipBytes)
    {
        refused.add (file.getFileName() + ": too large to be presets");
        return;
    }

    juce::ZipFile zip (file);
    int presetFiles = 0;

    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry (i);

        if (entry == nullptr || entry->isSymbolicLink || entry->filename.endsWithChar ('/')
            || ! hasExtension (entry->filename, ".json"))
            continue;

        const auto leaf = entry->filename.fromLastOccurrenceOf ("/", false, false);
        if (leaf.startsWithChar ('.'))
            continue; // the hidden files an archiver of a Mac adds

        ++presetFiles;
        Candidate c {
            file.getFileName() + "/" + entry->filename, leaf.upToLastOccurrenceOf (".", false, false), {}, {}
        };

        if (entry->uncompressedSize > maxPresetBytes)
            c.problem = "too large to be a preset";
        else if (std::unique_ptr<juce::InputStream> in { zip.createStreamForEntry (i) }; in == nullptr)
            c.problem = "could not be read from the zip file";
        else
        {
            in->readIntoMemoryBlock (c.bytes, maxPresetBytes + 1);
            if ((juce::int64) c.bytes.getSize() > maxPresetBytes)
                c.problem = "too large to be a preset";
        }

        candidates.push_back (std::move (c));
    }

    if (presetFiles == 0)
        refused.add (
            file.getFileName()
            + (zip.getNumEntries() == 0 ? ": not a zip file, or an empty one" : ": holds no preset files (*.json)"));
}

void addFile (const juce::File& file, std::vector<Candidate>& candidates, juce::StringArray& refused)
{
    if (hasExtension (file.getFileName(), ".zip"))
    {
        addZipEntries (file, candidates, refused);
        return;
    }

    Candidate c { file.getFileName(), file.getFileNameWithoutExtension(), {}, {} };

    if (file.getSize() > maxPresetBytes)
        c.problem = "too large to be a preset";
    else if (! file.loadFileAsData (c.bytes))
        c.problem = "could not be read";

    candidates.push_back (std::move (c));
}
} // namespace

juce::String ImportReport::summary() const
{
    juce::StringArray lines;

    if (! added.empty() || refused.isEmpty())
        lines.add (added.size() == 1 ? juce::String ("1 preset added.")
                                     : juce::String ((int) added.size()) + " presets added.");

    if (! refused.isEmpty())
    {
        lines.add (refused.size() == 1 ? juce::String ("1 file refused:")
                                       : juce::String (refused.size()) + " files refused:");
        lines.addArray (refused);
    }

    return lines.joinIntoString ("\n");
}

juce::String presetProblem (const juce::var& data)
{
    const auto* object = data.getDynamicObject();

    if (object == nullptr)
        return "JSON, but no preset (not an object)";

    const auto panel = object->getProperty ("panel");
    const auto* panelObject = panel.getDynamicObject();

    if (panelObject == nullptr)
        return "not an RQ58 preset (it has no \"panel\" values)";

    for (const auto& row : panelParams)
        if (panelObject->hasProperty (row.id))
            return {};

    return "not an RQ58 preset (its \"panel\" names none of RQ58's controls)";
}

bool isImportable (const juce::File& file)
{
    return file.isDirectory()
           || (file.existsAsFile()
               && (hasExtension (file.getFileName(), ".json") || hasExtension (file.getFileName(), ".zip")));
}

ImportReport importPresets (const juce::File& userFolder, const juce::Array<juce::File>& sources,
                            const juce::StringArray& taken)
{
    ImportReport report;
    std::vector<Candidate> candidates;

    for (const auto& source : sources)
    {
        if (source.isDirectory())
        {
            // A folder's other files (a read-me, pictures) are no business of the import.
            auto files = source.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::noCycles);
            files.sort();
            for (const auto& file : files)
                if (! file.getFileName().startsWithChar ('.')
                    && (hasExtension (file.getFileName(), ".json") || hasExtension (file.getFileName(), ".zip"))
                    && (int) candidates.size() < maxFilesInOneImport)
                    addFile (file, candidates, report.refused);
        }
        else if (source.existsAsFile())
            addFile (source, candidates, report.refused);
        else
            report.refused.add (source.getFileName() + ": not found");
    }

    auto names = taken;

    for (auto& c : candidates)
    {
        if (c.problem.isNotEmpty())
        {
            report.refused.add (c.shownName + ": " + c.problem);
            continue;
        }

        const auto data = parseJsonBytes (c.bytes.getData(), c.bytes.getSize());

        if (data.isVoid())
        {
            report.refused.add (c.shownName + ": not valid JSON");
            continue;
        }

        if (const auto problem = presetProblem (data); problem.isNotEmpty())
        {
            report.refused.add (c.shownName + ": " + problem);
            continue;
        }

        const auto* object = data.getDynamicObject();
        const auto name = object->hasProperty ("name") ? object->getProperty ("name").toString() : c.stem;
        juce::File written;

        if (const auto result = writeNewPreset (userFolder, data, name, names, written); result.failed())
        {
            report.refused.add (c.shownName + ": " + result.getErrorMessage());
            continue;
        }

        if (const auto row = readUserPresetRow (written))
            names.add (row->name);

        report.added.push_back (written);
    }

    return report;
}

juce::Result exportPresets (const std::vector<juce::File>& files, const juce::File& zip)
{
    if (files.empty())
        return juce::Result::fail ("There are no presets to export.");

    juce::ZipFile::Builder builder;

    // Read now, so that the zip holds the files as they are at this moment, or nothing.
    for (const auto& file : files)
    {
        juce::MemoryBlock bytes;

        if (! file.loadFileAsData (bytes))
            return juce::Result::fail (file.getFileName() + " could not be read.");

        // A zip's dates start in 1980; a file stamped earlier (archives often
        // give 1970) takes the earliest a zip holds.
        const juce::Time earliest (1980, 0, 1, 0, 0);
        builder.addEntry (new juce::MemoryInputStream (std::move (bytes)), 9, file.getFileName(),
                          juce::jmax (file.getLastModificationTime(), earliest));
    }

    const auto written =
        writeFileSafely (zip, [&builder] (juce::OutputStream& out) { return builder.writeToStream (out, nullptr); });

    return written ? juce::Result::ok()
                   : juce::Result::fail ("The presets could not be written to " + zip.getFullPathName() + ".");
}

} // namespace kv
