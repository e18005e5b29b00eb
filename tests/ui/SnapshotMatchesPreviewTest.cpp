// The standalone program in snapshot mode, under a virtual display, pictures the
// same panel as rq58-panel-preview draws for the same state.

#include "support/ScratchFolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

juce::String run (const juce::StringArray& command, int timeoutMs)
{
    juce::ChildProcess process;
    if (! process.start (command))
        return "cannot start " + command.joinIntoString (" ");
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (timeoutMs);
    return process.getExitCode() == 0 ? juce::String() : output;
}

TEST (SnapshotMode, ThePanelMatchesThePreviewOfTheSameState)
{
    const auto folder = makeUniqueFolder ("rq58-snapshot-check"); // kept when the pictures differ
    const auto snapshot = folder.getChildFile ("snapshot.png");

    // the Init preset, red body, C major held, SYNTH page
    ASSERT_EQ (
        run ({ RQ58_SNAPSHOT_SCRIPT, RQ58_STANDALONE_PATH, snapshot.getFullPathName(), "0", "2", "60", "0" }, 120000),
        "");
    ASSERT_EQ (run ({ RQ58_PREVIEW_PATH, folder.getFullPathName(), "60,64,67", RQ58_INIT_PRESET }, 60000), "");

    const auto shot = juce::ImageFileFormat::loadFrom (snapshot);
    const auto preview = juce::ImageFileFormat::loadFrom (folder.getChildFile ("panel_red.png"));
    ASSERT_EQ (shot.getWidth(), 3046);
    ASSERT_EQ (shot.getHeight(), 1836);
    ASSERT_EQ (preview.getWidth(), 1523);
    ASSERT_EQ (preview.getHeight(), 842);

    // the panel sits under the 46-pixel top bar; the snapshot is twice the base size
    constexpr int w = 1523, h = 842;
    std::vector<float> shotPanel ((size_t) w * h * 3), previewPanel ((size_t) w * h * 3);
    {
        const juce::Image::BitmapData s (shot, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData p (preview, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const auto i = ((size_t) y * w + (size_t) x) * 3;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                    {
                        const auto c = s.getPixelColour (2 * x + dx, 92 + 2 * y + dy);
                        shotPanel[i] += c.getRed() * 0.25f;
                        shotPanel[i + 1] += c.getGreen() * 0.25f;
                        shotPanel[i + 2] += c.getBlue() * 0.25f;
                    }
                const auto q = p.getPixelColour (x, y);
                previewPanel[i] = q.getRed();
                previewPanel[i + 1] = q.getGreen();
                previewPanel[i + 2] = q.getBlue();
            }
    }
    // Both are resampled from the same photograph on slightly different pixel
    // grids, which shows at sharp edges; blocks of 4 x 4 pixels leave the edges
    // alike and still show any part drawn in another place or state (a slider
    // cap is about 34 pixels wide, a key 58).
    constexpr int block = 4, bw = w / block, bh = h / block;
    const auto mean = [&] (const std::vector<float>& in, int bx, int by, int channel) {
        float sum = 0.0f;
        for (int y = by * block; y < (by + 1) * block; ++y)
            for (int x = bx * block; x < (bx + 1) * block; ++x)
                sum += in[((size_t) y * w + (size_t) x) * 3 + (size_t) channel];
        return sum / (float) (block * block);
    };
    juce::Image difference (juce::Image::RGB, bw, bh, true);
    double total = 0.0;
    int far = 0;
    for (int by = 0; by < bh; ++by)
        for (int bx = 0; bx < bw; ++bx)
        {
            float d = 0.0f;
            for (int channel = 0; channel < 3; ++channel)
                d += std::abs (mean (shotPanel, bx, by, channel) - mean (previewPanel, bx, by, channel));
            total += d;
            far += d > 80.0f ? 1 : 0;
            difference.setPixelAt (bx, by, juce::Colour::greyLevel (juce::jmin (1.0f, d / 160.0f)));
        }
    const auto meanDifference = total / (bw * bh * 3.0);
    EXPECT_LT (meanDifference, 1.0) << "mean difference per channel, in levels of 255";
    EXPECT_LE (far, 2) << "blocks clearly different (a knob turned elsewhere makes 6)";
    if (HasFailure())
    {
        juce::FileOutputStream out (folder.getChildFile ("difference.png"));
        juce::PNGImageFormat().writeImageToStream (difference, out);
        ADD_FAILURE() << "the pictures and their difference are in " << folder.getFullPathName();
        return;
    }
    folder.deleteRecursively();
}

} // namespace
