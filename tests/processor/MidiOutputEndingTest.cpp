// Nothing the synthesizer sent may be left hanging on the receiving
// instrument: panic, the power switch and a quality change end every note
// with a note-off.

#include "support/TestProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {
/** Note-ons minus note-offs per note number in a MIDI buffer. */
std::map<int, int> hanging (const juce::MidiBuffer& midi)
{
    std::map<int, int> count;
    for (const auto m : midi)
    {
        const auto message = m.getMessage();
        if (message.isNoteOn())
            ++count[message.getNoteNumber()];
        else if (message.isNoteOff())
            --count[message.getNoteNumber()];
    }
    for (auto it = count.begin(); it != count.end();)
        it = it->second == 0 ? count.erase (it) : std::next (it);
    return count;
}
} // namespace

TEST (MidiOutputEnding, PanicPowerAndQualityEndEverySentNote)
{
    const struct
    {
        const char* name;
        std::function<void (TestProcessor&, juce::MidiBuffer&)> act;
    } cases[] = {
        { "all notes off",
          [] (TestProcessor&, juce::MidiBuffer& m) {
              m.addEvent (juce::MidiMessage::controllerEvent (3, 123, 0), 100);
          } },
        { "all sound off",
          [] (TestProcessor&, juce::MidiBuffer& m) {
              m.addEvent (juce::MidiMessage::controllerEvent (1, 120, 0), 0);
          } },
        { "panic command", [] (TestProcessor& p, juce::MidiBuffer&) { p.postCommand (UiCommand::AllNotesOff); } },
        { "power off", [] (TestProcessor& p, juce::MidiBuffer&) { p.powerOn = false; } },
        { "quality change", [] (TestProcessor& p, juce::MidiBuffer&) { p.set ("quality", 2.0f); } },
    };

    for (const auto& c : cases)
    {
        TestProcessor p;
        p.set ("voices", 4.0f);
        p.render (512, { { 60, 10 }, { 64, 20 } });
        p.keyTranspose = 0;
        ASSERT_EQ (hanging (p.lastMidiOut).size(), 2u);

        juce::MidiBuffer midi;
        c.act (p, midi);
        auto block = p.process (256, midi);
        p.lastMidiOut.addEvents (midi, 0, -1, 512);
        EXPECT_TRUE (hanging (p.lastMidiOut).empty()) << c.name;
        EXPECT_FALSE (p.getEngine().voices[0].gate) << c.name;
    }
}
