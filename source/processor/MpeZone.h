#pragma once

#include <array>
#include <cstdint>

/** Which MIDI channels form an MPE zone, and the member channels' bend range.

    A zone is a manager channel (1 for the lower zone, 16 for the upper) and
    the member channels next to it (2 upwards, or 15 downwards), one note per
    member at a time, each with its own pitch bend, pressure and slide. The
    zone comes from the MPE setting, and the controller's MPE Configuration
    Message (registered parameter 6 on a manager channel) sets its size, 0
    turning it off. Registered parameter 0 on a member channel sets the bend
    range of every member of the zone.

    Fixed size, no allocation: it reads controllers on the audio thread.
    Channels are 0..15 here (MIDI channel 1 is 0). */
class MpeZone
{
public:
    enum class Mode : int
    {
        off,      // channels mean nothing: every note plays as from one keyboard
        lower,    // the lower zone, all 15 members, until a configuration message resizes it
        upper,    // the upper zone, likewise
        automatic // no zone until a configuration message sets one up
    };

    enum class Role : std::uint8_t
    {
        none, // outside any zone (or no zone): the channel plays as without MPE
        manager,
        member
    };

    static constexpr float defaultMemberBendRange = 48.0f; // semitones

    /** Changes the mode; a new mode starts from its own layout. True when the layout changed. */
    bool setMode (Mode newMode) noexcept;
    Mode getMode() const noexcept { return mode; }

    Role roleOf (int channel) const noexcept;

    /** Reads a controller (0..127, value 0..127) for the registered parameters
        it may complete. True when that changed the zone's layout (a
        configuration message), so that what the old layout's channels were
        doing should be forgotten. */
    bool controller (int channel, int number, int value) noexcept;

    /** True for the controllers that carry registered parameters (6, 38, 100, 101). */
    static bool isParameterController (int number) noexcept;

    /** The members' pitch bend range, semitones at full bend. */
    float memberBendRange() const noexcept { return bendRange; }

    /** The zone's manager channel, or -1 without a zone. */
    int managerChannel() const noexcept { return members == 0 ? -1 : (upperZone ? 15 : 0); }

    /** How many member channels the zone has, 0 without one. */
    int memberCount() const noexcept { return members; }

private:
    /** Sets the zone; a configuration message resets the bend range as a new zone starts. */
    void configure (bool upper, int memberChannels) noexcept;
    /** A registered parameter's value arrived (data entry MSB, with the LSB when it came after). */
    bool parameterValue (int channel, int parameter, int msb, int lsb) noexcept;

    Mode mode = Mode::off;
    bool upperZone = false;
    int members = 0; // 0..15
    float bendRange = defaultMemberBendRange;

    struct ParameterState
    {
        int msb = 127, lsb = 127; // the selected registered parameter; 127/127 is none
        int dataMsb = -1;         // the last data entry MSB for it, -1 before one
    };
    std::array<ParameterState, 16> parameters {};
};
