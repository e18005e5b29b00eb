#include "ValueField58.h"

#include "LookAndFeel58.h"
#include "PageDrawing58.h"

namespace kv {

namespace {
constexpr int fieldWidth = 150, titleHeight = 16, textHeight = 24, reasonHeight = 30, pad = 6;
}

ValueField58::ValueField58()
{
    setWantsKeyboardFocus (false);
    addAndMakeVisible (text);
    text.setFont (makeFont (14.0f));
    text.setJustification (juce::Justification::centred);
    text.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff0b0a0a));
    text.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    text.setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff3a3a3d));
    text.setColour (juce::TextEditor::focusedOutlineColourId, accentColour);
    text.setColour (juce::TextEditor::highlightColourId, accentColour.withAlpha (0.45f));
    text.setSelectAllWhenFocused (true);
    text.onReturnKey = [this] { commit(); };
    text.onEscapeKey = [this] { cancel(); };
    text.onFocusLost = [this] { cancel(); };
    text.onTextChange = [this] {
        if (reason.isNotEmpty())
        {
            reason.clear();
            repaint();
        }
    };
    setVisible (false);
}

void ValueField58::open (juce::Component& parent, juce::Rectangle<int> control, const juce::String& newTitle,
                         const juce::String& current, Apply newApply)
{
    title = newTitle;
    reason.clear();
    apply = std::move (newApply);
    const auto h = pad + titleHeight + textHeight + reasonHeight + pad;
    auto area = juce::Rectangle<int> (fieldWidth, h).withCentre (control.getCentre());
    area = area.constrainedWithin (parent.getLocalBounds().reduced (4));
    if (getParentComponent() != &parent)
        parent.addChildComponent (this);
    setBounds (area);
    setVisible (true);
    toFront (false);
    text.setText (current.upToFirstOccurrenceOf ("  (", false, false), false);
    text.selectAll();
    if (isShowing())
        text.grabKeyboardFocus();
    repaint();
}

void ValueField58::commit()
{
    if (! isOpen() || ! apply)
        return;
    const auto why = apply (text.getText());
    if (why.isEmpty())
    {
        close();
        return;
    }
    reason = why;
    text.selectAll();
    repaint();
}

void ValueField58::cancel()
{
    if (isOpen())
        close();
}

void ValueField58::close()
{
    apply = nullptr;
    reason.clear();
    setVisible (false);
    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);
}

void ValueField58::resized()
{
    text.setBounds (getLocalBounds().reduced (pad, 0).withY (pad + titleHeight).withHeight (textHeight));
}

void ValueField58::paint (juce::Graphics& g)
{
    const auto box = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (withAlpha255 (Palette::black, 89.25f));
    g.fillRoundedRectangle (box.translated (0.0f, 2.0f), 5.0f);
    g.setColour (juce::Colour (0xf0161617));
    g.fillRoundedRectangle (box, 5.0f);
    g.setColour (juce::Colour (0xff3a3a3d));
    g.drawRoundedRectangle (box, 5.0f, 1.0f);
    drawLabel (g, title,
               { static_cast<float> (pad), static_cast<float> (pad) - 2.0f, box.getWidth() - 2.0f * pad,
                 static_cast<float> (titleHeight) },
               11.0f, juce::Justification::centred, labelColour);
    if (reason.isNotEmpty())
        drawLabel (g, reason,
                   { static_cast<float> (pad), static_cast<float> (pad + titleHeight + textHeight + 1),
                     box.getWidth() - 2.0f * pad, static_cast<float> (reasonHeight - 2) },
                   10.0f, juce::Justification::centred, juce::Colour (0xffff7a5c));
}

} // namespace kv
