#include "patch/PresetBank.h"
#include "processor/RQ58Processor.h"
#include "ui/PresetBrowser58.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

// The sound library with a thousand user presets: opening the browser (the
// folder looked at again, the bank folded for searching, the list filled;
// then with the page drawn), one keystroke of a search (the rows filtered and
// the list refilled), and a new processor's start with a thousand
// user presets against one with none.

namespace {
constexpr int userPresets = 1000;

/** A home folder whose user preset folder holds a thousand presets like saved ones, made once for the run. */
struct ThousandPresets
{
    ThousandPresets()
    {
        presets.createDirectory();
        const char* words[] = { "Bass", "Lead", "Pad", "Drone", "Pluck", "Keys", "Brass", "Sweep", "Reed", "Glass" };
        juce::Random random (58);
        kv::Preset preset;
        for (int i = 0; i < userPresets; ++i)
        {
            preset.name = juce::String (words[i % 10]) + " " + words[(i / 10) % 10] + " " + juce::String (i);
            preset.category = "User";
            for (auto& value : preset.panel)
                value = random.nextFloat();
            kv::writePresetFile (presets.getChildFile (preset.name + ".json"), preset);
        }
        emptyHome.getChildFile (".config/Halden Works/RQ58/Presets").createDirectory();
    }
    ~ThousandPresets()
    {
        home.deleteRecursively();
        emptyHome.deleteRecursively();
    }

    const juce::File home = juce::File::createTempFile ("rq58-bench-home");
    const juce::File presets = home.getChildFile (".config/Halden Works/RQ58/Presets");
    const juce::File emptyHome = juce::File::createTempFile ("rq58-bench-empty-home");
};

const ThousandPresets& library()
{
    static const ThousandPresets made;
    return made;
}

const juce::File& thousandPresets() { return library().presets; }

void openBrowser (benchmark::State& state)
{
    RQ58Processor processor;
    processor.setUserPresetFolder (thousandPresets());
    kv::PresetBrowser58 browser (processor);
    for (auto _ : state)
    {
        browser.open();
        benchmark::DoNotOptimize (browser.getRows().data());
        state.PauseTiming();
        browser.close();
        state.ResumeTiming();
    }
    state.counters["rows"] = (double) processor.presets.size();
}

// The same, and the page drawn once at 100 %, as it first shows.
void openAndDrawBrowser (benchmark::State& state)
{
    RQ58Processor processor;
    processor.setUserPresetFolder (thousandPresets());
    kv::PresetBrowser58 browser (processor);
    juce::Image image (juce::Image::RGB, browser.getWidth(), browser.getHeight(), true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        browser.open();
        juce::Graphics g (image);
        browser.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelData());
        state.PauseTiming();
        browser.close();
        state.ResumeTiming();
    }
}

void filterAsYouType (benchmark::State& state)
{
    RQ58Processor processor;
    processor.setUserPresetFolder (thousandPresets());
    kv::PresetBrowser58 browser (processor);
    browser.open();
    // each keystroke of "pad dr", then the field emptied: every query of a search as it is typed
    const juce::String typed = "pad dr";
    int length = 0;
    size_t shown = 0;
    for (auto _ : state)
    {
        length = (length + 1) % (typed.length() + 1);
        browser.setSearchText (typed.substring (0, length));
        shown += browser.getRows().size();
    }
    benchmark::DoNotOptimize (shown);
    state.counters["rows"] = (double) processor.presets.size();
}

/** A new processor (the bank read from the user folder, as at start-up) with or without the thousand presets. */
void startUp (benchmark::State& state, bool withPresets)
{
    const auto home = withPresets ? library().home : library().emptyHome;
    const auto* before = std::getenv ("HOME");
    const juce::String saved = before != nullptr ? before : "";
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    for (auto _ : state)
    {
        RQ58Processor processor;
        benchmark::DoNotOptimize (processor.presets.data());
        if ((int) processor.presets.size() != (withPresets ? 44 + userPresets : 44))
            state.SkipWithError ("the user folder was not the one meant");
    }
    setenv ("HOME", saved.toRawUTF8(), 1);
}

void startUpWithNoUserPresets (benchmark::State& state) { startUp (state, false); }
void startUpWithAThousandUserPresets (benchmark::State& state) { startUp (state, true); }
} // namespace

BENCHMARK (openBrowser)->Unit (benchmark::kMillisecond);
BENCHMARK (openAndDrawBrowser)->Unit (benchmark::kMillisecond);
BENCHMARK (filterAsYouType)->Unit (benchmark::kMillisecond);
BENCHMARK (startUpWithNoUserPresets)->Unit (benchmark::kMillisecond);
BENCHMARK (startUpWithAThousandUserPresets)->Unit (benchmark::kMillisecond);
