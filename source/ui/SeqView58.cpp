#include "SeqView58.h"

#include "NoteRows58.h"

#include "PageDrawing58.h"
#include "UiAssets.h"
#include "patch/SequenceEdits.h"
#include "patch/SequenceMidiFile.h"
#include "processor/RQ58Processor.h"

#include <cmath>

namespace kv {

namespace {
constexpr int columns = 32;
constexpr int rows = 24;
constexpr int auditionMilliseconds = 160;
constexpr float laneTop = 644.0f, laneSpacing = 34.0f;
const char* const exportFileName = "RQ58 Sequence.mid";

/** The folder of the last export, for as long as the program runs. */
juce::File& lastExportFolder()
{
    static juce::File folder;
    return folder;
}

bool inRange (float v, float low, float high) noexcept { return v >= low && v < high; }

bool isBlackKey (int note) noexcept
{
    switch (note % 12)
    {
        case 1:
        case 3:
        case 6:
        case 8:
        case 10: return true;
        default: return false;
    }
}
} // namespace

SeqView58::SeqView58 (RQ58Processor& p)
    : processor (p)
{
    const auto& assets = getUiAssets();
    setSize (static_cast<int> (static_cast<float> (assets.width) * 0.5f),
             static_cast<int> (static_cast<float> (assets.height) * 0.5f));
    setOpaque (true);
    random.setSeedRandomly();
    seqPlay = processor.parameters.getRawParameterValue ("seq_play");
    body = processor.parameters.getRawParameterValue ("body");
    onExportFailed = [] (const juce::String& message) {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Export sequence as MIDI",
                                                message);
    };
    startTimer (33);
}

SeqView58::~SeqView58()
{
    // Notes an audition still holds end with the page; their scheduled
    // note-offs will find it gone.
    for (int note = 0; note < 128; ++note)
        if (auditionsHeld[(size_t) note] > 0)
            processor.keyboardState.noteOff (1, note, 0.0f);
}

//==============================================================================
bool SeqView58::isPlaying() const noexcept { return seqPlay->load() > 0.5f; }

int SeqView58::playingStep() const noexcept { return isPlaying() ? processor.sequencerStep.load() : -1; }

int SeqView58::bodyColour() const noexcept { return juce::jlimit (0, 2, juce::roundToInt (body->load())); }

juce::Point<float> SeqView58::cellCentre (int column, int note) const noexcept
{
    const auto row = lowestRow - note + 23;
    return { 120.0f + ((float) column + 0.5f) * columnWidth(), gridTop + ((float) row + 0.5f) * rowHeight };
}

juce::Rectangle<float> SeqView58::laneBounds (int lane) const noexcept
{
    return { 120.0f, laneTop + laneSpacing * (float) lane, gridWidth(), lane == 3 ? 44.0f : 30.0f };
}

std::vector<SeqButton> SeqView58::buttons() const
{
    struct Row
    {
        const char* id;
        const char* label;
        float advance;
        int led;
    };
    static constexpr Row table[] = {
        { "len_dn", "LEN -", 52, -1 },    { "len_up", "LEN +", 76, -1 },    { "shift_l", "SHIFT <", 52, -1 },
        { "shift_r", "SHIFT >", 76, -1 }, { "tr_dn", "TRANSP -", 52, -1 },  { "tr_up", "TRANSP +", 52, -1 },
        { "oct_tr_dn", "OCT -", 52, -1 }, { "oct_tr_up", "OCT +", 76, -1 }, { "random", "RANDOM", 52, -1 },
        { "mutate", "MUTATE", 52, -1 },   { "clear", "CLEAR", 76, -1 },     { "export", "EXPORT .MID", 90, -1 },
        { "load", "LOAD", 52, 0 },        { "play", "PLAY", 0, 1 },
    };
    std::vector<SeqButton> out;
    float x = 412.0f;
    for (const auto& r : table)
    {
        out.push_back ({ r.id, r.label, { x, 60.0f, 40.0f, 18.0f }, r.led });
        x += r.advance;
    }
    return out;
}

//==============================================================================
void SeqView58::requestRepaint() { requestRepaint (getLocalBounds()); }

void SeqView58::requestRepaint (juce::Rectangle<int> area)
{
    ++repaintCount;
    lastRepaintArea = area;
    repaint (area);
}

juce::Rectangle<int> SeqView58::stepLedStrip() const noexcept
{
    // the LEDs above the grid with their glow
    return juce::Rectangle<float> (110.0f, 186.0f, gridWidth() + 20.0f, 20.0f).getSmallestIntegerContainer();
}

void SeqView58::tick()
{
    const auto playing = playingStep();
    if (follow && playing >= 0 && playing / columns != page)
        page = playing / columns;

    Shown now;
    now.playing = playing;
    now.version = processor.sequenceVersion.load();
    now.page = page;
    now.recording = processor.recording.load();
    now.seqPlay = isPlaying();
    now.body = bodyColour();
    now.learningPlay = isPlayLearnMarked();
    if (now.recording && now.version != shown.version)
        followNotes (true);
    if (now == shown)
        return;
    auto before = shown;
    before.playing = now.playing;
    const auto onlyTheStepMoved = before == now;
    shown = now;
    if (onlyTheStepMoved)
        requestRepaint (stepLedStrip());
    else
        requestRepaint();
}

void SeqView58::followNotes (bool keepWhenShown)
{
    const auto row = lowestRowForNotes (processor.getSequence(), lowestRow, keepWhenShown);
    if (row == lowestRow)
        return;
    lowestRow = row;
    requestRepaint();
}

void SeqView58::visibilityChanged()
{
    if (isVisible())
        followNotes (false);
}

bool SeqView58::isPlayLearnMarked() const { return processor.getLearningParameter() == "seq_play"; }

//==============================================================================
void SeqView58::mouseDown (const juce::MouseEvent& e)
{
    // everything a press and its drag change (a painted run, a length dragged, a button) is one step
    mouseStep =
        std::make_unique<EditHistory::ScopedStep> (processor.history, EditScope::sequence | EditScope::parameters);
    const auto p = e.position;
    const auto w = (float) getWidth();
    cachedSequence = processor.getSequence();
    paintMode = -1;
    lastCell = { -1, -1 };

    for (const auto& b : buttons())
        if (b.bounds.expanded (2.0f).contains (p))
        {
            if (e.mods.isPopupMenu())
                return; // a right click never runs a button: CLEAR or LOAD would lose the sequence
            pressedButton = b.id;
            doButton (b.id);
            requestRepaint();
            return;
        }

    if (inRange (p.y, 150.0f, 172.0f))
    {
        for (int k = 0; k < 4; ++k)
            if (inRange (p.x, 120.0f + 92.0f * (float) k, 186.0f + 92.0f * (float) k))
            {
                page = k;
                follow = false;
                requestRepaint();
                return;
            }
        if (inRange (p.x, 508.0f, 578.0f))
        {
            follow = ! follow;
            requestRepaint();
            return;
        }
        if (inRange (p.x, w - 360.0f, w - 332.0f))
        {
            pressedButton = "oct_dn";
            lowestRow = std::max (lowestRow - 12, 12);
            requestRepaint();
            return;
        }
        if (inRange (p.x, w - 324.0f, w - 296.0f))
        {
            pressedButton = "oct_up";
            lowestRow = std::min (lowestRow + 12, 96);
            requestRepaint();
            return;
        }
    }

    if (inRange (p.x, 330.0f, 394.0f) && inRange (p.y, 50.0f, 84.0f))
    {
        draggingLength = true;
        dragStartY = p.y;
        dragStartLength = cachedSequence.length;
        return;
    }

    handleGrid (p, e.mods, true);
}

void SeqView58::mouseDrag (const juce::MouseEvent& e)
{
    if (draggingLength)
    {
        const auto n = juce::jlimit (1, Sequence::maxSteps,
                                     dragStartLength + static_cast<int> ((dragStartY - e.position.y) / 4.0f));
        processor.editSequence ([n] (Sequence& s) { s.setLength (n); });
        requestRepaint();
        return;
    }

    if (pressedButton.isNotEmpty())
        return; // a press on a button is not a paint gesture

    cachedSequence = processor.getSequence();
    handleGrid (e.position, e.mods, false);
}

void SeqView58::mouseUp (const juce::MouseEvent&)
{
    mouseStep.reset();
    pressedButton = {};
    draggingLength = false;
    lastCell = { -1, -1 };
    paintMode = -1;
    requestRepaint();
}

void SeqView58::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto p = e.position;
    if (! inRange (p.x, 120.0f, (float) getWidth() - 40.0f) || ! inRange (p.y, gridTop, gridBottom))
        return;

    wheelAccumulator += wheel.deltaY;
    if (std::abs (wheelAccumulator) > 0.12f)
    {
        lowestRow = juce::jlimit (12, 96, lowestRow + (wheelAccumulator > 0.0f ? 1 : -1));
        wheelAccumulator = 0.0f;
        requestRepaint();
    }
}

//==============================================================================
void SeqView58::handleGrid (juce::Point<float> p, const juce::ModifierKeys& mods, bool isDown)
{
    const auto g = gridWidth();
    const auto col = static_cast<int> (std::floor (32.0f * (p.x - 120.0f) / g));
    if (col < 0 || col >= columns)
        return;
    const auto step = columns * page + col;
    if (step >= Sequence::maxSteps)
        return;

    if (inRange (p.x, 120.0f, 120.0f + g) && inRange (p.y, gridTop, gridBottom))
    {
        const auto row = juce::jlimit (0, rows - 1, static_cast<int> (std::floor ((p.y - gridTop) / rowHeight)));
        const auto note = lowestRow - row + 23;

        if (! isDown && std::make_pair (step, note) == lastCell)
            return;
        lastCell = { step, note };

        // A drag whose press decided nothing (a shift-click, a press outside the grid) edits nothing.
        if (! isDown && paintMode < 0)
            return;

        const auto accentOnly = isDown && mods.isShiftDown();
        auto mode = paintMode;
        processor.editSequence ([&] (Sequence& s) {
            if (step >= s.length)
                s.setLength (step + 1);
            auto& st = s.steps[(size_t) step];
            if (accentOnly)
            {
                st.accent = ! st.accent;
                return;
            }
            if (isDown)
                mode = (st.rest || st.note != note) ? 1 : 0;
            if (mode == 1)
            {
                st.note = (std::uint8_t) note;
                st.rest = false;
            }
            else if (st.note == note)
                st.rest = true;
        });
        paintMode = mode;

        if (! accentOnly && paintMode == 1 && ! isPlaying())
            audition (note);
    }
    else
    {
        int lane = -1;
        for (int i = 0; i < 4; ++i)
            if (laneBounds (i).contains (p) && step < cachedSequence.length)
                lane = i;
        if (lane < 0)
            return;

        const auto bounds = laneBounds (lane);
        if (lane < 3)
        {
            if (! isDown && std::make_pair (step, -10 - lane) == lastCell)
                return;
            lastCell = { step, -10 - lane };
        }
        if (! isDown && paintMode < 0)
            return;

        auto mode = paintMode;
        processor.editSequence ([&] (Sequence& s) {
            if (step >= s.length)
                return; // the sequence shrank meanwhile; lanes never extend it
            auto& st = s.steps[(size_t) step];
            if (lane == 3)
            {
                const auto level = (bounds.getBottom() - 4.0f - p.y) / (bounds.getHeight() - 8.0f);
                st.probability = (std::uint8_t) juce::jlimit (0, 100, 25 * (int) std::round (4.0f * level));
                mode = 1; // a drag goes on setting by height
                return;
            }
            auto& flag = lane == 0 ? st.accent : (lane == 1 ? st.slide : st.tie);
            if (isDown)
                mode = flag ? 0 : 1;
            flag = mode == 1;
        });
        paintMode = mode;
    }

    requestRepaint();
}

//==============================================================================
void SeqView58::doButton (const juce::String& id)
{
    const auto edit = [this] (auto fn) { processor.editSequence (fn); };

    if (id == "len_dn")
        edit ([] (Sequence& s) { SequenceEdits::lengthDown (s); });
    else if (id == "len_up")
        edit ([] (Sequence& s) { SequenceEdits::lengthUp (s); });
    else if (id == "shift_l")
        edit ([] (Sequence& s) { SequenceEdits::shiftLeft (s); });
    else if (id == "shift_r")
        edit ([] (Sequence& s) { SequenceEdits::shiftRight (s); });
    else if (id.startsWith ("tr_") || id.startsWith ("oct_tr_"))
    {
        const auto d = (id.startsWith ("oct") ? 12 : 1) * (id.endsWith ("up") ? 1 : -1);
        edit ([d] (Sequence& s) { SequenceEdits::transpose (s, d); });
    }
    else if (id == "clear")
        edit ([] (Sequence& s) { SequenceEdits::clear (s); });
    else if (id == "random")
    {
        edit ([this] (Sequence& s) { SequenceEdits::randomise (s, random); });
        followNotes (false);
    }
    else if (id == "mutate")
        edit ([this] (Sequence& s) { SequenceEdits::mutate (s, random); });
    else if (id == "export")
        exportMidi();
    else if (id == "load")
    {
        if (isPlaying())
            processor.setPanelValue (panelIndex ("seq_play"), 0.0f);
        processor.postCommand (UiCommand::ToggleRecord);
    }
    else if (id == "play")
    {
        if (seqPlay->load() >= 0.5f)
            processor.setPanelValue (panelIndex ("seq_play"), 0.0f);
        else
        {
            if (processor.recording.load())
                processor.postCommand (UiCommand::ToggleRecord);
            processor.setPanelValue (panelIndex ("arp_mode"), 0.0f);
            processor.setPanelValue (panelIndex ("seq_play"), 1.0f);
        }
    }
}

//==============================================================================
void SeqView58::audition (int note)
{
    if (! juce::isPositiveAndBelow (note, 128))
        return;
    processor.keyboardState.noteOn (1, note, 0.7f);
    ++auditionsHeld[(size_t) note];

    const juce::Component::SafePointer<SeqView58> self (this);
    juce::Timer::callAfterDelay (auditionMilliseconds, [self, note] {
        if (self != nullptr)
            self->endAudition (note);
    });
}

void SeqView58::endAudition (int note)
{
    // A note struck again meanwhile sounds on until its own time is up.
    if (! juce::isPositiveAndBelow (note, 128))
        return;
    auto& held = auditionsHeld[(size_t) note];
    if (held > 0 && --held == 0)
        processor.keyboardState.noteOff (1, note, 0.0f);
}

//==============================================================================
juce::File SeqView58::exportStartFile()
{
    const auto folder = lastExportFolder().isDirectory()
                            ? lastExportFolder()
                            : juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    return folder.getChildFile (exportFileName);
}

bool SeqView58::exportTo (const juce::File& chosen, const Sequence& sequence)
{
    if (chosen == juce::File())
        return false;
    lastExportFolder() = chosen.getParentDirectory();
    return writeSequenceMidiFile (chosen.withFileExtension (".mid"), sequence);
}

juce::String SeqView58::exportFailureText (const juce::File& chosen)
{
    const auto target = chosen.withFileExtension (".mid");
    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory())
        return "There is no folder " + folder.getFullPathName() + ", so the sequence was not exported.";
    return "The sequence could not be written to " + target.getFullPathName() + ". Choose a folder you may write to.";
}

void SeqView58::exportChosen (const juce::File& chosen, const Sequence& sequence)
{
    if (chosen == juce::File())
        return;
    if (! exportTo (chosen, sequence) && onExportFailed)
        onExportFailed (exportFailureText (chosen));
}

void SeqView58::exportMidi()
{
    const auto sequence = processor.getSequence();
    if (sequence.length <= 0)
    {
        if (onExportFailed)
            onExportFailed ("The sequence is empty: there is nothing to export. Place a note on the grid first.");
        return;
    }

    chooser = std::make_unique<juce::FileChooser> ("Export sequence as MIDI", exportStartFile(), "*.mid");
    const juce::Component::SafePointer<SeqView58> self (this);
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting,
                          [self, sequence] (const juce::FileChooser& dialog) {
                              if (self != nullptr)
                                  self->exportChosen (dialog.getResult(), sequence);
                          });
}

//==============================================================================
void SeqView58::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto bodyIndex = bodyColour();
    drawBackground (g, bodyIndex);

    cachedSequence = processor.getSequence();
    const auto length = (int) cachedSequence.length;
    const auto playing = playingStep();

    // Title, length and the row of buttons.
    drawModule (g, { 34.0f, 30.0f, w - 68.0f, 96.0f }, {}, bodyIndex);
    g.setColour (textColour);
    g.setFont (makeFont (30.0f));
    g.drawText ("SEQUENCER", juce::Rectangle<float> (58.0f, 30.0f, 260.0f, 62.0f), juce::Justification::bottomLeft,
                true);
    drawLabel (g, juce::String (length) + " of 100 steps", { 60.0f, 94.0f, 240.0f, 18.0f }, 11.5f,
               juce::Justification::centredLeft, labelColour);

    for (const auto& b : buttons())
    {
        drawButton (g, b.bounds, b.id == pressedButton, b.label, false);
        if (b.led >= 0)
            drawLed (g, { b.bounds.getX() + 20.0f, 51.0f }, b.led == 0 ? processor.recording.load() : isPlaying());
        if (b.id == "play" && isPlayLearnMarked())
            drawLearnMark (g, b.bounds.withTop (44.0f).withBottom (b.bounds.getBottom() + 16.0f));
    }

    drawValueBox (g, { 330.0f, 50.0f, 64.0f, 34.0f }, juce::String (length));
    drawLabel (g, "LENGTH", { 330.0f, 90.0f, 64.0f, 14.0f }, 9.5f, juce::Justification::centred, textColour);

    // Page tabs, FOLLOW and the row scroll.
    for (int k = 0; k < 4; ++k)
    {
        const auto x = 120.0f + 92.0f * (float) k;
        const auto selected = k == page;
        drawButton (g, { x, 150.0f, 66.0f, 22.0f }, selected, {}, true);
        g.setColour (textColour);
        g.setFont (makeFont (10.0f));
        g.drawFittedText (juce::String (32 * k + 1) + "-" + juce::String (std::min (32 * k + 32, 100)),
                          juce::Rectangle<float> (x, selected ? 151.0f : 150.0f, 66.0f, 22.0f).toNearestInt(),
                          juce::Justification::centred, 1);
        drawLed (g, { 195.0f + 92.0f * (float) k, 161.0f }, selected);
    }

    drawButton (g, { 508.0f, 150.0f, 70.0f, 22.0f }, follow, {}, true);
    drawLabel (g, "FOLLOW", { 508.0f, follow ? 151.0f : 150.0f, 70.0f, 22.0f }, 10.0f, juce::Justification::centred,
               textColour);
    drawLed (g, { 587.0f, 161.0f }, follow);

    drawButton (g, { w - 360.0f, 150.0f, 28.0f, 18.0f }, pressedButton == "oct_dn", {}, true);
    drawLabel (g, "-", { w - 360.0f, 150.0f, 28.0f, 18.0f }, 14.0f, juce::Justification::centred, textColour);
    drawButton (g, { w - 324.0f, 150.0f, 28.0f, 18.0f }, pressedButton == "oct_up", {}, true);
    drawLabel (g, "+", { w - 324.0f, 150.0f, 28.0f, 18.0f }, 14.0f, juce::Justification::centred, textColour);

    drawValueBox (g, { w - 280.0f, 148.0f, 60.0f, 26.0f }, noteName (lowestRow));
    drawLabel (g, "LOWEST ROW", { w - 210.0f, 148.0f, 90.0f, 26.0f }, 9.5f, juce::Justification::centredLeft,
               textColour);

    // The grid with its keys.
    // Deeper than the grid needs, so the step numbers under it sit inside the frame.
    drawModule (g, { 110.0f, 184.0f, std::max (w - 140.0f, 0.0f), 454.0f }, {}, bodyIndex);
    g.setColour (juce::Colour (0xff131314));
    g.fillRect (119.0f, 209.0f, std::max (w - 158.0f, 0.0f), 410.0f);

    for (int r = 0; r < rows; ++r)
    {
        const auto n = lowestRow - r + 23;
        const auto black = isBlackKey (n);
        const juce::Rectangle<float> key (56.0f, gridTop + rowHeight * (float) r, 56.0f, 16.0f);
        g.setColour (juce::Colour (black ? 0xff141415 : 0xffd9d6cd));
        g.fillRoundedRectangle (key, 1.5f);
        if (n % 12 == 0 || r == rows - 1)
        {
            g.setColour (black ? textColour : juce::Colour (0xff222222));
            g.setFont (makeFont (9.5f));
            g.drawFittedText (noteName (n), key.withWidth (52.0f).toNearestInt(), juce::Justification::centredRight, 1);
        }
    }

    // Every cell first, so that bars running on and slide links reaching into
    // the next column are not covered by that column's cells.
    for (int column = 0; column < columns; ++column)
        paintGridCells (g, column);
    for (int column = 0; column < columns; ++column)
        paintGridColumn (g, column, playing);

    paintLanes (g);

    g.setColour (labelColour);
    g.setFont (makeFont (10.0f));
    g.drawFittedText ("Click a cell to place a note, click it again for a rest. Drag to paint. Shift-click a note to "
                      "toggle accent. LOAD on the panel records from the keyboard.",
                      juce::Rectangle<float> (120.0f, h - 40.0f, w - 240.0f, 16.0f).toNearestInt(),
                      juce::Justification::centred, 1);
}

void SeqView58::drawBackground (juce::Graphics& g, int bodyIndex)
{
    // The ground (photograph, tint and shading) changes only with the body
    // colour and the window size: it is drawn once into an image at the
    // screen's pixel scale, then copied pixel for pixel.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto w = juce::jmax (1, juce::roundToInt ((float) getWidth() * scale));
    const auto h = juce::jmax (1, juce::roundToInt ((float) getHeight() * scale));
    if (backgroundBody != bodyIndex || background.getWidth() != w || background.getHeight() != h)
    {
        background = juce::Image (juce::Image::RGB, w, h, false);
        juce::Graphics bg (background);
        bg.addTransform (
            juce::AffineTransform::scale ((float) w / (float) getWidth(), (float) h / (float) getHeight()));
        drawPageBackground (bg, getLocalBounds().toFloat(), bodyIndex);
        backgroundBody = bodyIndex;
    }
    const juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (
        background, juce::AffineTransform::scale ((float) getWidth() / (float) w, (float) getHeight() / (float) h));
}

void SeqView58::paintGridCells (juce::Graphics& g, int column) const
{
    const auto c = columnWidth();
    const auto d = columns * page + column;
    const auto x = 120.0f + (float) column * c;
    const auto length = (int) cachedSequence.length;

    for (int r = 0; r < rows; ++r)
    {
        auto colour = juce::Colour (isBlackKey (lowestRow - r + 23) ? 0xff232325 : 0xff2c2c2f);
        if (column % 4 == 0)
            colour = colour.brighter (0.08f);
        if (d >= length)
            colour = colour.interpolatedWith (juce::Colour (0xff1c1c1e), 0.7f);
        g.setColour (colour);
        g.fillRect (x + 1.0f, 210.5f + rowHeight * (float) r, c - 2.0f, 16.0f);
    }
}

void SeqView58::paintGridColumn (juce::Graphics& g, int column, int playing) const
{
    const auto c = columnWidth();
    const auto d = columns * page + column;
    const auto x = 120.0f + (float) column * c;
    const auto length = (int) cachedSequence.length;

    if (d < Sequence::maxSteps)
    {
        drawLed (g, { x + c / 2.0f, 196.0f }, d == playing);
        if (d % 4 == 0)
        {
            g.setColour (labelColour);
            g.setFont (makeFont (9.0f));
            g.drawFittedText (juce::String (d + 1), juce::Rectangle<float> (x, 621.0f, c, 13.0f).toNearestInt(),
                              juce::Justification::centred, 1);
        }
    }

    if (d >= length)
    {
        g.setColour (withAlpha255 (pageBackground, 204.0f));
        g.fillRect (x, gridTop, c, gridBottom - gridTop);
        return;
    }

    const auto& step = cachedSequence.steps[(size_t) d];
    if (step.rest)
    {
        g.setColour (withAlpha255 (labelColour, 89.25f));
        g.fillRect (x + 0.3f * c, 413.0f, 0.4f * c, 2.0f);
        return;
    }

    const auto row = lowestRow - step.note + 23;
    if (row >= 0 && row < rows)
    {
        paintNoteBar (g, d, row, x);
        return;
    }

    // The note lies above or below the rows shown: a small arrow at that edge.
    const auto above = row < 0;
    const auto baseY = above ? 214.0f : 614.0f, apexY = above ? 211.0f : 617.0f;
    juce::Path arrow;
    arrow.addTriangle (x + 0.35f * c, baseY, x + 0.65f * c, baseY, x + 0.5f * c, apexY);
    g.setColour (withAlpha255 (creamColour, 153.0f));
    g.fillPath (arrow);
}

void SeqView58::paintNoteBar (juce::Graphics& g, int d, int row, float x) const
{
    const auto c = columnWidth();
    const auto length = (int) cachedSequence.length;
    const auto& step = cachedSequence.steps[(size_t) d];
    const auto* next = d + 1 < length ? &cachedSequence.steps[(size_t) d + 1] : nullptr;

    const auto runsOn = next != nullptr && (step.tie || next->slide);
    const juce::Rectangle<float> bar (x + 2.0f, 211.5f + rowHeight * (float) row, c - (runsOn ? 0.0f : 4.0f), 14.0f);

    g.setColour (withAlpha255 (Palette::black, 127.5f));
    g.fillRoundedRectangle (bar.translated (0.0f, 1.5f), 2.0f);

    const auto alpha = step.probability >= 100 ? 255.0f : 114.75f + 1.4025f * (float) step.probability;
    g.setGradientFill (juce::ColourGradient (withAlpha255 (creamColour.brighter (0.15f), alpha), 0.0f, bar.getY(),
                                             withAlpha255 (creamColour.darker (0.2f), alpha), 0.0f, bar.getBottom(),
                                             false));
    g.fillRoundedRectangle (bar, 2.0f);

    if (step.accent)
    {
        g.setColour (juce::Colour (0xfff0641e));
        g.fillRect (bar.getX() + 3.0f, bar.getY() + 6.0f, std::min (c - 10.0f, bar.getWidth() - 6.0f), 2.2f);
    }

    if (step.probability < 100)
    {
        g.setColour (juce::Colour (0xff3a2a20));
        g.setFont (makeFont (8.5f));
        g.drawFittedText (juce::String (step.probability), bar.toNearestInt(), juce::Justification::centred, 1);
    }

    const auto column = d % columns;
    if (next != nullptr && next->slide && ! next->rest && column < columns - 1)
    {
        const auto nextRow = lowestRow - next->note + 23;
        if (nextRow >= 0 && nextRow < rows)
        {
            g.setColour (juce::Colour (0xff3fb34f));
            g.drawLine (bar.getRight() - 2.0f, bar.getY() + 7.0f, x + c + 3.0f, 218.5f + rowHeight * (float) nextRow,
                        2.2f);
        }
    }
}

void SeqView58::paintLanes (juce::Graphics& g) const
{
    static const char* const names[] = { "ACCENT", "SLIDE", "TIE", "PROB" };
    static const juce::Colour flagColours[] = { juce::Colour (0xfff0641e), juce::Colour (0xff3fb34f),
                                                juce::Colour (0xfff2c230) };
    const auto c = columnWidth();
    const auto length = (int) cachedSequence.length;

    for (int lane = 0; lane < 4; ++lane)
    {
        const auto bounds = laneBounds (lane);
        const auto laneY = bounds.getY(), laneH = bounds.getHeight();

        g.setColour (textColour);
        g.setFont (makeFont (10.5f));
        g.drawFittedText (names[lane], juce::Rectangle<float> (48.0f, laneY, 62.0f, laneH).toNearestInt(),
                          juce::Justification::centredRight, 1);

        for (int m = 0; m < columns; ++m)
        {
            const auto d = columns * page + m;
            const auto cellX = 123.0f + (float) m * c;
            g.setColour (juce::Colour (d < length ? 0xff262628 : 0xff1c1c1e));
            g.fillRoundedRectangle (cellX, laneY + 2.0f, c - 6.0f, laneH - 4.0f, 2.0f);
            if (d >= length)
                continue;

            const auto& step = cachedSequence.steps[(size_t) d];
            if (lane == 3)
            {
                const auto barH = (laneH - 8.0f) * (float) step.probability / 100.0f;
                g.setColour (step.probability >= 100 ? withAlpha255 (creamColour, 114.75f) : creamColour);
                g.fillRoundedRectangle (cellX + 3.0f, laneY + laneH - 4.0f - barH, c - 12.0f, barH, 1.5f);
                continue;
            }

            const auto on = lane == 0 ? step.accent : (lane == 1 ? step.slide : step.tie);
            if (! on)
                continue;
            const auto k = flagColours[lane];
            g.setColour (withAlpha255 (k, 63.75f));
            g.fillRoundedRectangle (cellX + 1.0f, laneY + 3.0f, std::max (c - 8.0f, 0.0f),
                                    std::max (laneH - 6.0f, 0.0f), 2.0f);
            g.setColour (k);
            g.fillRoundedRectangle (cellX + 0.22f * (c - 6.0f), laneY + 2.0f + 0.36f * (laneH - 4.0f),
                                    0.56f * (c - 6.0f), 0.28f * (laneH - 4.0f), 1.5f);
        }
    }
}

} // namespace kv
