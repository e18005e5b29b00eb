#include "processor/RQ58Processor.h"
#include "ui/RQ58Editor.h"

#include <benchmark/benchmark.h>

// What the software renderer pays to draw the editor: the whole window at
// 100 % and 150 %, the area one moving slider repaints, and the sequencer
// page whole and as the playing step moves.

namespace {
void paintEditor (benchmark::State& state, float scale)
{
    RQ58Processor processor;
    kv::RQ58Editor editor (processor);
    processor.keyboardState.noteOn (1, 60, 1.0f);
    processor.keyboardState.noteOn (1, 64, 1.0f);
    const auto w = juce::roundToInt ((float) editor.getBaseWidth() * scale);
    const auto h = juce::roundToInt ((float) editor.getBaseHeight() * scale);
    juce::Image image (juce::Image::RGB, w, h, true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        editor.content.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelData());
    }
    state.counters["pixels"] = (double) w * h;
}

void wholeEditorAt100 (benchmark::State& state) { paintEditor (state, 1.0f); }
void wholeEditorAt150 (benchmark::State& state) { paintEditor (state, 1.5f); }

// One slider moved by the mouse: the panel repaints the slider's column and
// the value tooltip; this draws exactly that region at 100 %.
void oneSliderMoved (benchmark::State& state)
{
    RQ58Processor processor;
    kv::RQ58Editor editor (processor);
    auto& panel = editor.panel;
    const auto* slider = panel.findControl ("vcf_freq");
    juce::Image image (juce::Image::RGB, editor.getBaseWidth(), editor.getBaseHeight(), true,
                       juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        editor.content.paintEntireComponent (g, false); // scales the photograph once
    }
    // a drag of 10 pixels, as the mouse handlers see it
    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto at = slider->hit.getCentre();
    const auto event = [&] (juce::Point<float> p) {
        return juce::MouseEvent (source, p, juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &panel, &panel, juce::Time(), at, juce::Time(), 1, true);
    };
    panel.mouseDown (event (at));
    panel.takeRepaintedArea();
    panel.mouseDrag (event (at.translated (0.0f, -10.0f)));
    const auto dirty = panel.takeRepaintedArea();
    panel.mouseUp (event (at));

    double pixels = 0.0;
    for (const auto& r : dirty)
        pixels += (double) r.getWidth() * r.getHeight();
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.setOrigin (panel.getPosition());
        g.reduceClipRegion (dirty);
        panel.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelData());
    }
    state.counters["pixels"] = pixels;
    state.counters["share_of_panel"] = pixels / ((double) panel.getWidth() * panel.getHeight());
}

// The SEQUENCER page with a sixteen-step sequence: all of it (an edit), or the
// strip of step LEDs that is all a moving playing step repaints.
void paintSequencerPage (benchmark::State& state, bool stepMovedOnly)
{
    RQ58Processor processor;
    kv::RQ58Editor editor (processor);
    processor.loadPreset (16);
    auto& page = editor.sequencerPage;
    page.setVisible (true);
    const auto area = stepMovedOnly ? page.stepLedStrip() : page.getLocalBounds();
    juce::Image image (juce::Image::RGB, page.getWidth(), page.getHeight(), true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.reduceClipRegion (area);
        page.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelData());
    }
    state.counters["pixels"] = (double) area.getWidth() * area.getHeight();
}

void sequencerPageWhole (benchmark::State& state) { paintSequencerPage (state, false); }
void sequencerStepMoved (benchmark::State& state) { paintSequencerPage (state, true); }
} // namespace

BENCHMARK (wholeEditorAt100)->Unit (benchmark::kMillisecond);
BENCHMARK (wholeEditorAt150)->Unit (benchmark::kMillisecond);
BENCHMARK (oneSliderMoved)->Unit (benchmark::kMicrosecond);
BENCHMARK (sequencerPageWhole)->Unit (benchmark::kMillisecond);
BENCHMARK (sequencerStepMoved)->Unit (benchmark::kMicrosecond);
