// rq58-panel-preview: draws the SYNTH page's panel at every parameter's default
// value, as the panel view draws it, once per body colour, into PNG files.
//
//     rq58-panel-preview OUTPUT_FOLDER [NOTE,NOTE,... [PRESET_FILE]]
//
// With a list of MIDI notes, those keys are drawn held, the way the panel shows
// keys played from MIDI or the mouse. With a preset file, the controls show its
// "panel" values instead of the defaults.
// Uses the embedded assets and drawSprite, so what it shows is what the program shows.

#include "catalogue/ParameterCatalogue.h"
#include "ui/UiAssets.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <iostream>

namespace {
juce::var presetPanel; // the "panel" object of a preset file, when one is given

float defaultOf (const juce::String& id)
{
    if (presetPanel.hasProperty (id))
        return static_cast<float> (static_cast<double> (presetPanel[juce::Identifier (id)]));
    const auto i = panelIndex (id);
    return i >= 0 ? panelParams[i].defaultValue : 0.0f;
}

int nearest (float v)
{
    return static_cast<int> (std::lround (v)); // halves away from zero
}

float number (const juce::var& v) { return static_cast<float> (static_cast<double> (v)); }

int choiceIndex (const juce::String& id, int numPositions)
{
    return juce::jlimit (0, juce::jmax (0, numPositions - 1), nearest (defaultOf (id)));
}

// A held key: the keys-down photograph inside its hull, shaded darker towards the front.
void drawHeldKey (juce::Graphics& g, const kv::UiAssets& a, const kv::KeyShape& key)
{
    const juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (key.hull);
    g.drawImage (a.keysDown, a.crop.toFloat() * 0.5f);
    const auto box = key.hull.getBounds();
    const auto top = static_cast<juce::uint8> (key.black ? 26 : 31);
    const auto bottom = static_cast<juce::uint8> (key.black ? 102 : 87);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::black.withAlpha (top), box.getY(),
                                                       juce::Colours::black.withAlpha (bottom), box.getBottom()));
    g.fillRect (box);
}

void drawHeldKeys (juce::Graphics& g, const kv::UiAssets& a, const juce::Image& photo, const juce::Array<int>& held,
                   juce::Rectangle<int> bounds)
{
    if (! a.keysDown.isValid())
        return;
    bool anyWhite = false;
    for (const auto& key : a.keys)
        if (! key.black && held.contains (key.note))
        {
            drawHeldKey (g, a, key);
            anyWhite = true;
        }
    for (const auto& key : a.keys)
    {
        if (! key.black)
            continue;
        if (held.contains (key.note))
            drawHeldKey (g, a, key);
        else if (anyWhite)
        {
            // a black key over a held white one gets its own photograph back
            const juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (key.hull);
            g.drawImage (photo, bounds.toFloat());
        }
    }
}

juce::Image drawDefaultPanel (const kv::UiAssets& a, int body, const juce::Array<int>& held)
{
    static const juce::Colour fallbackFill[] = { juce::Colour (0xff53524f), juce::Colour (0xff24629b),
                                                 juce::Colour (0xffae352f) };
    juce::Image image (juce::Image::RGB, a.width / 2, a.height / 2, true);
    juce::Graphics g (image);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    const auto& photo = a.backgrounds[static_cast<size_t> (body)];
    if (! photo.isValid())
    {
        g.fillAll (fallbackFill[body]);
        return image;
    }
    g.drawImage (photo, image.getBounds().toFloat());
    drawHeldKeys (g, a, photo, held, image.getBounds());

    const auto& layout = a.layout;
    const auto each = [&layout] (const char* group, auto&& draw) {
        if (const auto* list = layout[group].getArray())
            for (const auto& c : *list)
                draw (c);
    };

    each ("sliders", [&] (const juce::var& s) {
        const auto y0 = number (s["y0"]), y10 = number (s["y10"]);
        const auto& cap =
            a.sprites[s["color"].toString() == "green" ? kv::UiAssets::greenCap : kv::UiAssets::orangeCap];
        kv::drawSprite ({ a.X (number (s["x"])), a.Y (y0 + (y10 - y0) * defaultOf (s["id"].toString())) }, g, cap, 0,
                        1.0f);
    });
    each ("switches", [&] (const juce::var& s) {
        const auto& ys = s["ys"];
        const auto i = choiceIndex (s["id"].toString(), ys.size());
        kv::drawSprite ({ a.X (number (s["x"])), a.Y (number (ys[i])) }, g, a.sprites[kv::UiAssets::switchCap], 0,
                        1.0f);
    });
    each ("mini", [&] (const juce::var& s) {
        const auto& xs = s["xs"];
        const auto i = choiceIndex (s["id"].toString(), xs.size());
        kv::drawSprite ({ a.X (number (xs[i])), a.Y (number (s["y"]), 0.9f) }, g, a.sprites[kv::UiAssets::nub], 0,
                        1.0f);
    });
    each ("knobs", [&] (const juce::var& k) {
        const auto steps = static_cast<int> (k.getProperty ("steps", 0));
        auto u = defaultOf (k["id"].toString());
        if (steps > 0)
            u = juce::jlimit (0.0f, 1.0f, u / static_cast<float> (steps - 1));
        const auto kind = k["kind"].toString();
        const auto range = kind == "wave" ? 55.0f : kind == "range" ? 50.0f : 150.0f;
        const auto angle = -range + 2.0f * range * u;
        const auto& knob = a.sprites[kv::UiAssets::knob];
        const auto frame = nearest (static_cast<float> (knob.frames) * angle / 360.0f);
        kv::drawSprite ({ a.X (number (k["x"])), a.Y (number (k["y"])) }, g, knob, frame,
                        number (k.getProperty ("r", 10.0)) * 0.1f);
    });

    // powered, nothing pressed: only the power LED is lit
    const auto& led = layout["power"]["led"];
    const juce::Point<float> ledAt { a.X (number (led[0])), a.Y (number (led[1]), 0.6f) };
    kv::drawSprite (ledAt, g, a.sprites[kv::UiAssets::ledOn], 0, 1.0f);
    g.setColour (juce::Colour (0xffff3b22).withAlpha (static_cast<juce::uint8> (41)));
    g.fillEllipse (juce::Rectangle<float> (16.0f, 10.0f).withCentre (ledAt));

    const auto& bender = layout["bender"];
    const auto& lever = a.sprites[kv::UiAssets::lever];
    const auto rest = juce::jlimit (0, lever.frames - 1, nearest (static_cast<float> (lever.frames - 1) * 0.5f));
    kv::drawSprite ({ a.X (number (bender["cx"])), a.Y (number (bender["cy"])) }, g, lever, rest, 1.0f);
    return image;
}
} // namespace

namespace {
const char* const usage = R"(rq58-panel-preview: draws the panel at every parameter's default value, once per
body colour, into panel_grey.png, panel_blue.png and panel_red.png.

usage: rq58-panel-preview OUTPUT_FOLDER [NOTE,NOTE,... [PRESET_FILE]]

  OUTPUT_FOLDER   where the three pictures go (created if missing; . for here)
  NOTE,...        MIDI note numbers of keys to draw held, e.g. 53,57,60 ("" for none)
  PRESET_FILE     a preset whose panel values the controls show
)";
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2 || juce::String (argv[1]) == "--help" || juce::String (argv[1]) == "-h")
    {
        (argc < 2 ? std::cerr : std::cout) << usage;
        return argc < 2 ? 2 : 0;
    }

    const juce::ScopedJuceInitialiser_GUI framework;
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }
    juce::Array<int> held;
    if (argc > 2)
        for (const auto& n : juce::StringArray::fromTokens (argv[2], ",", ""))
            held.add (n.getIntValue());
    if (argc > 3)
    {
        const juce::File presetFile = juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]);
        presetPanel = juce::JSON::parse (presetFile.loadFileAsString())["panel"];
        if (! presetPanel.isObject())
        {
            std::cerr << "no panel values in " << presetFile.getFullPathName() << "\n";
            return 1;
        }
    }
    const auto& assets = kv::getUiAssets();
    const char* names[] = { "grey", "blue", "red" };
    for (int body = 0; body < 3; ++body)
    {
        const auto file = folder.getChildFile (juce::String ("panel_") + names[body] + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        if (! out.openedOk()
            || ! juce::PNGImageFormat().writeImageToStream (drawDefaultPanel (assets, body, held), out))
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
        std::cout << file.getFullPathName() << "\n";
    }
    return 0;
}
