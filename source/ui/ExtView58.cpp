#include "ExtView58.h"

#include "PageDrawing58.h"
#include "UiAssets.h"
#include "ValueText58.h"
#include "WheelStep58.h"
#include "processor/RQ58Processor.h"

#include <cmath>
#include <optional>
#include <utility>

namespace kv {

namespace {
constexpr float groupHeight = 372.0f;
constexpr float margin = 34.0f;
constexpr float groupGap = 18.0f;
constexpr float stepperHitHeight = 70.0f + 12.0f;
constexpr float narrowFaderSlot = 52.0f;
constexpr float stackGap = 40.0f; // between a control and the one under it: room for the lower one's label
const juce::Colour badgeColour { 0xfff0641e };
const juce::Colour glyphColour { 0xff333333 };

float slotWidth (int kind)
{
    switch (kind)
    {
        case ExtView58::List: return 96.0f;
        case ExtView58::Stepper: return 116.0f;
        default: return 66.0f;
    }
}

ExtView58::Item fader (const char* id, const char* label, bool green)
{
    return { id, label, ExtView58::Fader, {}, green };
}

ExtView58::Item control (const char* id, const char* label, int kind) { return { id, label, kind, {}, false }; }

/** A fader slot with its scale and cap; position 0 is the bottom of the travel, 1 the top. */
void drawFader (juce::Graphics& g, juce::Rectangle<float> bounds, float position, bool greenCap)
{
    const auto x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    const auto cx = x + w * 0.5f;
    const auto travel = h - 20.0f;
    const auto bottom = y + h - 10.0f;

    g.setColour (withAlpha255 (Palette::black, 89.25f));
    g.fillRoundedRectangle (cx - 3.2f, y + 5.0f, 6.4f, travel + 12.0f, 2.0f);
    g.setColour (juce::Colour (0xff121213));
    g.fillRoundedRectangle (cx - 3.0f, y + 4.0f, 6.0f, travel + 12.0f, 2.0f);

    g.setColour (withAlpha255 (textColour, 204.0f));
    for (int i = 0; i <= 10; ++i)
    {
        const auto markY = bottom - static_cast<float> (i) * travel / 10.0f;
        const auto length = (i % 5 == 0) ? 7.0f : 4.5f;
        g.fillRect (cx - 7.0f - length, markY - 0.5f, length, 1.0f);
        g.fillRect (cx + 7.0f, markY - 0.5f, length, 1.0f);
    }

    const auto& sprites = getUiAssets().sprites;
    drawSprite ({ cx, bottom - travel * juce::jlimit (0.0f, 1.0f, position) + 3.0f }, g,
                sprites[greenCap ? UiAssets::greenCap : UiAssets::orangeCap], 0, 0.94f);
}
} // namespace

ExtView58::ExtView58 (RQ58Processor& p)
    : processor (p)
    , tuningGroup (p)
{
    const auto& assets = getUiAssets();
    setSize (static_cast<int> (static_cast<float> (assets.width) * 0.5f),
             static_cast<int> (static_cast<float> (assets.height) * 0.5f));
    setOpaque (true);

    addGroup ("VOICES", 34.0f,
              { control ("voices", "VOICES", List), control ("unison", "UNISON", List),
                fader ("detune", "DETUNE", false), fader ("spread", "SPREAD", true), fader ("analog", "DRIFT", true) });
    // Velocity, then pressure and slide, on narrower faders; the clock's short
    // lists and its switch stand under one another to make the room.
    addColumns ("EXPRESSION", 34.0f,
                { { fader ("vel_vcf", "VEL VCF", false) },
                  { fader ("vel_vca", "VEL VCA", false) },
                  { fader ("accent", "ACCENT", true) },
                  { fader ("slide_time", "SLIDE", true) },
                  { fader ("pressure_vcf", "PRS VCF", false) },
                  { fader ("pressure_lfo", "PRS VIB", false) },
                  { fader ("pressure_vca", "PRS VCA", true) },
                  { fader ("slide_vcf", "SLD VCF", false) } },
                narrowFaderSlot);
    addColumns ("CLOCK", 34.0f,
                { { control ("clock_src", "SOURCE", List), control ("arp_oct", "ARP OCT", List) },
                  { control ("clock_div", "DIVISION", List), control ("seq_keytr", "KEY TRANSP", Switch) },
                  { fader ("swing", "SWING", false) },
                  { fader ("gate_len", "GATE", false) } });
    stretchLastGroup();
    {
        // The TUNING group takes the right end of the first row from CLOCK.
        auto& clock = groups.back().bounds;
        const auto tuningWidth = static_cast<float> (TuningGroup58::groupWidth);
        tuningGroup.setTopLeftPosition (juce::roundToInt (clock.getRight() - tuningWidth),
                                        juce::roundToInt (clock.getY()));
        clock.setWidth (clock.getWidth() - tuningWidth - groupGap);
        addAndMakeVisible (tuningGroup);
    }
    addGroup ("CHARACTER", 436.0f, { fader ("drive", "DRIVE", false), control ("quality", "OVERSAMPLING", List) });
    addGroup ("CHORUS", 436.0f, { control ("chorus", "MODE", List), fader ("chorus_mix", "MIX", true) });
    addGroup ("DELAY", 436.0f,
              { control ("dly_on", "ON", Switch), control ("dly_time", "TIME", Stepper),
                fader ("dly_fb", "FEEDBACK", false), fader ("dly_tone", "TONE", false),
                fader ("dly_mix", "MIX", true) });
    addGroup ("REVERB", 436.0f,
              { control ("rev_on", "ON", Switch), fader ("rev_size", "SIZE", false), fader ("rev_damp", "DAMP", false),
                fader ("rev_mix", "MIX", true) });
    addColumns ("SYSTEM", 436.0f,
                { { control ("midi_out", "MIDI OUT", List), control ("mpe_mode", "MPE", List) },
                  { fader ("output", "OUTPUT", true) },
                  { control ("body", "BODY", List) } });
    stretchLastGroup();

    const auto& rows = settingsParams();
    for (const auto& item : items)
    {
        Binding b;
        b.row = settingIndex (item.id);
        if (b.row >= 0)
        {
            const auto& row = rows[(size_t) b.row];
            b.paramIndex = numPanelParams + b.row; // the learn map counts panel rows first
            b.numChoices = row.numChoices;
            b.minValue = row.minValue;
            b.maxValue = row.maxValue;
            b.defaultValue = row.defaultValue;
            b.choices = settingChoices (b.row);
            b.value = processor.parameters.getRawParameterValue (item.id);
        }
        bindings.push_back (std::move (b));
    }
    bodyValue = processor.parameters.getRawParameterValue ("body");

    presentMenu = [] (juce::PopupMenu menu, std::function<void (int)> done) {
        menu.showMenuAsync (juce::PopupMenu::Options().withMousePosition(), std::move (done));
    };

    startTimer (50);
}

ExtView58::~ExtView58() { endDragGesture(); }

void ExtView58::addGroup (const juce::String& title, float top, std::vector<Item> members)
{
    std::vector<std::vector<Item>> columns;
    for (auto& m : members)
        columns.push_back ({ std::move (m) });
    addColumns (title, top, std::move (columns), slotWidth (Fader));
}

void ExtView58::addColumns (const juce::String& title, float top, std::vector<std::vector<Item>> columns,
                            float faderSlot)
{
    const auto widthOf = [faderSlot] (const Item& m) { return m.kind == Fader ? faderSlot : slotWidth (m.kind); };
    std::vector<float> widths;
    auto width = 24.0f;
    for (const auto& column : columns)
    {
        auto w = 0.0f;
        for (const auto& m : column)
            w = juce::jmax (w, widthOf (m));
        widths.push_back (w);
        width += w;
    }
    groups.push_back ({ title, { runningX, top, width, groupHeight } });

    auto f = runningX + 12.0f;
    for (size_t c = 0; c < columns.size(); ++c)
    {
        // A control under another starts below it, with room for its label.
        std::optional<float> below;
        for (auto& m : columns[c])
        {
            const auto y = [&] (float standard, float labelRoom) {
                return below.has_value() ? *below + stackGap - (22.0f - labelRoom) : top + standard;
            };
            switch (m.kind)
            {
                case List:
                {
                    const auto n = static_cast<float> (settingChoices (settingIndex (m.id)).size());
                    m.bounds = { f + 8.0f, y (78.0f, 22.0f), 84.0f, juce::jmin (30.0f * n, 210.0f) };
                    break;
                }
                case Stepper: m.bounds = { f + 8.0f, y (92.0f, 20.0f), 100.0f, 70.0f }; break;
                case Switch: m.bounds = { f + 7.0f, y (90.0f, 22.0f), 52.0f, 40.0f }; break;
                default:
                {
                    // a narrow slot's fader reaches no further than its neighbour's
                    const auto w = juce::jmin (44.0f, widths[c] - 12.0f);
                    m.bounds = { f + (widths[c] - w) * 0.5f, y (70.0f, 22.0f), w, 220.0f };
                    break;
                }
            }
            below = m.bounds.getBottom();
            items.push_back (std::move (m));
        }
        f += widths[c];
    }
    runningX += width + groupGap;
}

void ExtView58::stretchLastGroup()
{
    const auto right = static_cast<float> (getWidth()) - margin;
    auto& last = groups.back().bounds;
    last.setX (juce::jmin (last.getX(), right));
    last.setWidth (right - last.getX());
    runningX = margin;
}

//==============================================================================
size_t ExtView58::indexOf (const Item& item) const { return static_cast<size_t> (&item - items.data()); }

float ExtView58::valueOf (size_t index) const
{
    const auto* v = bindings[index].value;
    return v != nullptr ? v->load() : 0.0f;
}

const ExtView58::Item* ExtView58::findItem (const juce::String& id) const
{
    for (const auto& item : items)
        if (item.id == id)
            return &item;
    return nullptr;
}

ExtView58::Item* ExtView58::itemAt (juce::Point<float> position)
{
    for (auto& item : items)
    {
        auto hit = item.bounds.expanded (6.0f);
        if (item.kind == Stepper)
            hit.setHeight (stepperHitHeight);
        if (hit.contains (position))
            return &item;
    }
    return nullptr;
}

int ExtView58::controllerFor (const Item& item) const
{
    // an item without a parameter must not match the map's empty entries (-1)
    const auto k = bindings[indexOf (item)].paramIndex;
    if (k < 0)
        return -1;
    for (int c = 0; c < 128; ++c)
        if (processor.midiLearnMap[(size_t) c].load() == k)
            return c;
    return -1;
}

bool ExtView58::isLearnMarked (const Item& item) const
{
    const auto learning = processor.getLearningParameter();
    return learning.isNotEmpty() && learning == item.id;
}

ExtView58::Shown ExtView58::shownOf (size_t index) const
{
    // through a signed integer: settings below -5 (the output level in dB) are negative here
    const auto u = static_cast<juce::uint64> (static_cast<juce::int64> (valueOf (index) * 1000.0 + 5000.0));
    return { u, controllerFor (items[index]), isLearnMarked (items[index]) };
}

juce::uint64 ExtView58::computeDisplayHash() const
{
    juce::uint64 h = 0x14650fb0739d0383ULL;
    for (size_t i = 0; i < items.size(); ++i)
    {
        const auto s = shownOf (i);
        h = (h ^ s.value ^ static_cast<juce::uint64> (s.controller + 2)) * 0x100000001b3ULL;
        h = (h ^ (s.learning ? 0x5eedu : 0u)) * 0x100000001b3ULL;
    }
    return h;
}

void ExtView58::refresh()
{
    if (valueField.isOpen())
    {
        // the typed-value field shows the row's name and value itself, over where the tip would be
        wheelTipTicks = 0;
        if (tipShown != nullptr)
            showTip (nullptr);
    }
    else if (wheelTipTicks > 0)
    {
        if (--wheelTipTicks == 0)
            showTip (nullptr);
    }
    else if (const auto* due = static_cast<const Item*> (hover.due (juce::Time::getMillisecondCounter()));
             due != tipShown)
        showTip (due);
    else if (tipShown != nullptr)
        showTip (tipShown); // the value may have moved
    const auto h = computeDisplayHash();
    if (h == displayHash)
        return;
    displayHash = h;
    ++repaintCount;

    if (shown.size() != items.size())
    {
        for (size_t i = 0; i < items.size(); ++i)
            shown.push_back (shownOf (i));
        repaintArea (getLocalBounds());
        return;
    }

    // repaint only the items that changed; a new body colour changes everything
    for (size_t i = 0; i < items.size(); ++i)
    {
        const auto now = shownOf (i);
        if (now == shown[i])
            continue;
        shown[i] = now;
        repaintArea (items[i].id == "body" ? getLocalBounds() : paintArea (items[i]).getSmallestIntegerContainer());
    }
}

void ExtView58::timerCallback() { refresh(); }

juce::Rectangle<float> ExtView58::paintArea (const Item& item)
{
    // labels reach 22 above a list and 46 below a fader; a fader's cap overhangs its slot by 26
    return item.bounds.expanded (28.0f, 0.0f).withTrimmedTop (-30.0f).withTrimmedBottom (-48.0f);
}

void ExtView58::repaintItem (const Item& item)
{
    ++repaintCount;
    repaintArea (paintArea (item).getSmallestIntegerContainer());
}

void ExtView58::repaintArea (juce::Rectangle<int> area)
{
    repainted.add (area);
    repaint (area);
}

juce::RectangleList<int> ExtView58::takeRepaintedArea()
{
    auto area = repainted;
    repainted.clear();
    return area;
}

//==============================================================================
void ExtView58::paint (juce::Graphics& g)
{
    const auto body = static_cast<int> (juce::jlimit (0.0f, 2.0f, bodyValue != nullptr ? bodyValue->load() : 0.0f));

    // the ground is the same on every paint: draw it once at the device's pixel scale
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (! ground.isValid() || groundBody != body || groundScale != scale)
    {
        ground = juce::Image (juce::Image::RGB, juce::roundToInt (static_cast<float> (getWidth()) * scale),
                              juce::roundToInt (static_cast<float> (getHeight()) * scale), false);
        juce::Graphics cg (ground);
        cg.addTransform (juce::AffineTransform::scale (scale));
        cg.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        paintGround (cg, body);
        groundBody = body;
        groundScale = scale;
    }
    g.drawImageTransformed (ground, juce::AffineTransform::scale (1.0f / scale));

    for (size_t i = 0; i < items.size(); ++i)
        if (g.clipRegionIntersects (paintArea (items[i]).getSmallestIntegerContainer()))
            paintItem (g, i);
    // over the neighbours' overhanging caps
    for (const auto& item : items)
        if (isLearnMarked (item))
            drawLearnMark (g, item.bounds.expanded (4.0f));
    if (tipShown != nullptr)
        if (const auto row = settingIndex (tipShown->id); row >= 0)
            drawValueTip (g, tipArea().toFloat(), settingsParams()[(size_t) row].name,
                          settingValueToText (row, valueOf (indexOf (*tipShown))));
}

juce::Rectangle<int> ExtView58::tipArea() const
{
    if (tipShown == nullptr)
        return {};
    const auto row = settingIndex (tipShown->id);
    if (row < 0)
        return {};
    return valueTipArea (settingsParams()[(size_t) row].name, settingValueToText (row, valueOf (indexOf (*tipShown))),
                         tipShown->bounds, getLocalBounds());
}

void ExtView58::showValueTip (const Item& item)
{
    hover.clear();
    hover.moved (&item, juce::Time::getMillisecondCounter() - HoverDelay::delayMs);
    showTip (&item);
}

void ExtView58::showTip (const Item* item)
{
    tipShown = item != nullptr && item->kind == Fader ? item : nullptr;
    const auto text =
        tipShown != nullptr
            ? tipShown->id + settingValueToText (settingIndex (tipShown->id), valueOf (indexOf (*tipShown)))
            : juce::String();
    const auto drawn = valueTipPaintArea (tipArea());
    if (drawn == lastTip && text == lastTipText)
        return;
    repaintArea (lastTip);
    if (! drawn.isEmpty())
        repaintArea (drawn);
    lastTip = drawn;
    lastTipText = text;
}

void ExtView58::paintGround (juce::Graphics& g, int body) const
{
    drawPageBackground (g, getLocalBounds().toFloat(), body);
    for (const auto& group : groups)
        drawModule (g, group.bounds, group.title, body);
    drawLabel (g,
               "Right-click any control, here or on the panel, for MIDI Learn. The mod wheel pushes the bender "
               "(LFO MOD), the sustain pedal is HOLD and pitch bend moves the lever.",
               { 60.0f, 812.0f, static_cast<float> (getWidth()) - 120.0f, 16.0f }, 10.0f, juce::Justification::centred,
               labelColour);
}

void ExtView58::paintItem (juce::Graphics& g, size_t index)
{
    const auto& item = items[index];
    const auto& b = bindings[index];
    const auto v = valueOf (index);
    const auto x = item.bounds.getX(), y = item.bounds.getY(), w = item.bounds.getWidth(), h = item.bounds.getHeight();
    const auto valueText = b.row >= 0 ? settingValueToText (b.row, v) : juce::String();
    auto badgeTop = y + h + 18.0f;

    switch (item.kind)
    {
        case Fader:
        {
            const auto range = b.maxValue - b.minValue;
            drawFader (g, item.bounds, range > 0.0f ? (v - b.minValue) / range : 0.0f, item.greenCap);
            drawLabel (g, item.label, { x - 16.0f, y + h + 4.0f, w + 32.0f, 14.0f }, 10.0f,
                       juce::Justification::centred, textColour);
            drawLabel (g, valueText, { x - 16.0f, y + h + 18.0f, w + 32.0f, 14.0f }, 9.5f, juce::Justification::centred,
                       labelColour);
            badgeTop = y + h + 32.0f;
            break;
        }
        case List:
        {
            const auto n = b.choices.size();
            const auto r = n > 0 ? h / static_cast<float> (n) : h;
            const auto lit = static_cast<int> (std::lround (v));
            for (int i = 0; i < n; ++i)
            {
                const auto rowY = y + static_cast<float> (i) * r;
                drawLed (g, { x + 8.0f, rowY + r * 0.5f }, i == lit);
                drawLabel (g, b.choices[i], { x + 20.0f, rowY, juce::jmax (w - 20.0f, 0.0f), r }, 10.0f,
                           juce::Justification::centredLeft, i == lit ? textColour : labelColour);
            }
            drawLabel (g, item.label, { x - 16.0f, y - 22.0f, w + 32.0f, 14.0f }, 10.0f, juce::Justification::centred,
                       textColour);
            break;
        }
        case Switch:
        {
            const auto cx = x + w * 0.5f, cy = y + h * 0.5f;
            drawButton (g, { cx - 20.0f, cy - 9.0f, 40.0f, 18.0f }, pressedItem == &item, {}, false);
            drawLed (g, { cx, cy - 19.0f }, v > 0.5f);
            drawLabel (g, item.label, { cx - 50.0f, cy + 15.0f, 100.0f, 14.0f }, 10.0f, juce::Justification::centred,
                       textColour);
            break;
        }
        case Stepper:
        {
            drawValueBox (g, { x, y, w, 30.0f }, valueText);
            const auto pressed = pressedItem == &item;
            const bool downs[] = { pressed && stepDirection < 0, pressed && stepDirection > 0 };
            const juce::Rectangle<float> buttons[] = { { x, y + 40.0f, 28.0f, 18.0f },
                                                       { x + w - 28.0f, y + 40.0f, 28.0f, 18.0f } };
            for (int i = 0; i < 2; ++i)
            {
                drawButton (g, buttons[i], downs[i], {}, false);
                g.setColour (glyphColour);
                g.setFont (makeFont (13.0f));
                g.drawText (i == 0 ? "-" : "+", buttons[i].translated (0.0f, downs[i] ? 1.2f : 0.0f),
                            juce::Justification::centred, false);
            }
            drawLabel (g, item.label, { x - 16.0f, y - 20.0f, w + 32.0f, 14.0f }, 10.0f, juce::Justification::centred,
                       textColour);
            break;
        }
        default: break;
    }

    if (const auto c = controllerFor (item); c >= 0)
        drawLabel (g, "CC" + juce::String (c), { x - 16.0f, badgeTop, w + 32.0f, 14.0f }, 8.5f,
                   juce::Justification::centred, badgeColour);
}

//==============================================================================
void ExtView58::mouseDown (const juce::MouseEvent& e)
{
    auto* item = itemAt (e.position);
    valueField.cancel();
    hover.clear();
    if (item == nullptr)
        return;
    if (e.mods.isPopupMenu())
    {
        showContextMenu (*item);
        return;
    }
    // Ctrl-click (Cmd-click on a Mac) types a value
    if (e.mods.isCommandDown())
    {
        openValueField (*item);
        return;
    }

    pressedItem = item;
    endDragGesture(); // a drag whose button-up never came
    // the press is one step: a click at once, a fader's drag until its button comes up
    processor.history.beginStep (EditScope::parameters);
    const auto& b = bindings[indexOf (*item)];
    const auto v = valueOf (indexOf (*item));
    const auto n = b.choices.size();
    if (b.row >= 0)
    {
        switch (item->kind)
        {
            case List:
            {
                const auto index = static_cast<int> ((e.position.y - item->bounds.getY()) * static_cast<float> (n)
                                                     / item->bounds.getHeight());
                setWithGesture (*item, b.row, static_cast<float> (juce::jlimit (0, juce::jmax (n - 1, 0), index)));
                break;
            }
            case Switch: setWithGesture (*item, b.row, v > 0.5f ? 0.0f : 1.0f); break;
            case Stepper:
            {
                stepDirection = e.position.x < item->bounds.getCentreX() ? -1 : 1;
                const auto next =
                    juce::jlimit (0, juce::jmax (n - 1, 0), static_cast<int> (std::lround (v)) + stepDirection);
                setWithGesture (*item, b.row, static_cast<float> (next));
                break;
            }
            default:
                dragStartY = e.position.y;
                dragStartValue = v;
                if ((dragGesture = hostParameter (*item)) != nullptr)
                    dragGesture->beginChangeGesture();
                dragStepKey = numPanelParams + b.row + 1;
                break;
        }
    }
    if (dragStepKey == 0)
        processor.history.endStep (numPanelParams + b.row + 1);
    repaintItem (*item);
}

void ExtView58::mouseDrag (const juce::MouseEvent& e)
{
    if (pressedItem == nullptr || pressedItem->kind != Fader)
        return;
    const auto& b = bindings[indexOf (*pressedItem)];
    if (b.row < 0 || b.maxValue <= b.minValue)
        return;
    const auto range = b.maxValue - b.minValue;
    auto p = (dragStartY - e.position.y) / (pressedItem->bounds.getHeight() - 20.0f);
    if (e.mods.isShiftDown())
        p *= 0.15f;
    p += (dragStartValue - b.minValue) / range;
    processor.setSettingValue (b.row, b.minValue + range * juce::jlimit (0.0f, 1.0f, p));
    repaintItem (*pressedItem);
}

void ExtView58::mouseUp (const juce::MouseEvent&)
{
    if (pressedItem != nullptr)
        repaintItem (*pressedItem);
    pressedItem = nullptr;
    stepDirection = 0;
    endDragGesture();
}

void ExtView58::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto* item = itemAt (e.position);
    if (item == nullptr || item->kind != Fader)
        return;
    if (const auto& b = bindings[indexOf (*item)]; b.row >= 0)
        setWithGesture (*item, b.row, b.defaultValue);
}

void ExtView58::mouseMove (const juce::MouseEvent& e)
{
    const auto* item = itemAt (e.position);
    hover.moved (item != nullptr && item->kind == Fader ? item : nullptr, juce::Time::getMillisecondCounter());
    if (tipShown != nullptr && tipShown != item && wheelTipTicks == 0)
        showTip (nullptr);
}

void ExtView58::mouseExit (const juce::MouseEvent&)
{
    hover.clear();
    wheelTipTicks = 0;
    showTip (nullptr);
}

void ExtView58::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    auto* item = itemAt (e.position);
    if (item == nullptr)
        return;
    const auto& b = bindings[indexOf (*item)];
    if (b.row < 0 || b.maxValue <= b.minValue)
        return;
    const auto v = valueOf (indexOf (*item));
    // the notches of one turn of the wheel on one control are one step
    processor.history.beginStep (EditScope::parameters);
    if (item->kind == Fader)
    {
        const auto range = b.maxValue - b.minValue;
        setWithGesture (*item, b.row,
                        juce::jlimit (b.minValue, b.maxValue, v + range * wheelShare (wheel, e.mods.isShiftDown())));
        hover.clear();
        wheelTipTicks = 16; // about 0.8 s
        showTip (item);
    }
    else if (const auto step = wheelStep (wheel); step != 0)
    {
        const auto n = juce::jmax (b.choices.size(), 2);
        setWithGesture (*item, b.row,
                        static_cast<float> (juce::jlimit (0, n - 1, static_cast<int> (std::lround (v)) + step)));
    }
    processor.history.endStep (numPanelParams + b.row + 1);
    repaintItem (*item);
}

void ExtView58::openValueField (const Item& item)
{
    const auto row = settingIndex (item.id);
    if (row < 0)
        return;
    const auto* target = &item;
    valueField.open (*this, item.bounds.getSmallestIntegerContainer(), settingsParams()[(size_t) row].name,
                     settingHint (row), settingValueToText (row, valueOf (indexOf (item))),
                     [this, target, row] (const juce::String& text) {
                         const auto typed = parseSettingText (row, text);
                         if (! typed.ok)
                             return typed.reason;
                         setWithGesture (*target, row, typed.value);
                         repaintItem (*target);
                         return juce::String();
                     });
    refresh(); // erases a tip shown until now
}

juce::RangedAudioParameter* ExtView58::hostParameter (const Item& item) const
{
    return processor.parameters.getParameter (item.id);
}

void ExtView58::setWithGesture (const Item& item, int row, float value)
{
    auto* p = hostParameter (item);
    if (p != nullptr)
        p->beginChangeGesture();
    processor.setSettingValue (row, value);
    if (p != nullptr)
        p->endChangeGesture();
}

void ExtView58::endDragGesture()
{
    if (dragGesture != nullptr)
        dragGesture->endChangeGesture();
    dragGesture = nullptr;
    if (dragStepKey != 0)
        processor.history.endStep (std::exchange (dragStepKey, 0));
}

//==============================================================================
juce::PopupMenu ExtView58::makeContextMenu (const Item& item) const
{
    const auto& b = bindings[indexOf (item)];
    juce::PopupMenu menu;
    menu.addSectionHeader (b.row >= 0 ? juce::String (settingsParams()[(size_t) b.row].name) : item.label);
    const bool waiting = processor.learnArmed.load();
    menu.addItem (1, waiting ? processor.learnWaitingText() : juce::String ("MIDI Learn"), ! waiting);
    if (waiting)
        menu.addItem (4, "Cancel MIDI Learn");
    if (const auto c = controllerFor (item); c >= 0)
        menu.addItem (2, "Clear MIDI CC " + juce::String (c));
    else
        menu.addItem (2, "No MIDI CC assigned", false);
    menu.addItem (3, "Reset to default");
    menu.addItem (5, "Type a value...");
    return menu;
}

void ExtView58::showContextMenu (Item& item)
{
    const juce::Component::SafePointer<ExtView58> self (this);
    const auto id = item.id;
    presentMenu (makeContextMenu (item), [self, id] (int result) {
        if (self != nullptr)
            self->contextMenuChosen (id, result);
    });
}

void ExtView58::contextMenuChosen (const juce::String& id, int result)
{
    if (result == 4)
        processor.cancelMidiLearn();
    const auto row = settingIndex (id);
    if (row < 0)
        return;
    if (result == 5)
    {
        if (const auto* item = findItem (id))
            openValueField (*item);
    }
    else if (result == 1)
        processor.startMidiLearn (id);
    else if (result == 2)
        processor.clearMidiLearn (id);
    else if (result == 3)
        if (auto* p = processor.parameters.getParameter (id))
        {
            p->beginChangeGesture();
            processor.setSettingValue (row, settingsParams()[(size_t) row].defaultValue);
            p->endChangeGesture();
        }
    refresh(); // the learn mark follows at once
}

} // namespace kv
