#include "MpeZone.h"

#include <algorithm>

namespace {
constexpr int bendRangeParameter = 0;
constexpr int configurationParameter = 6;
constexpr int noParameter = 127 * 128 + 127;
constexpr int lowerManager = 0, upperManager = 15;
} // namespace

bool MpeZone::setMode (Mode newMode) noexcept
{
    if (newMode == mode)
        return false;

    mode = newMode;
    parameters.fill ({});

    switch (mode)
    {
        case Mode::lower: configure (false, 15); break;
        case Mode::upper: configure (true, 15); break;
        case Mode::off:
        case Mode::automatic:
        default: configure (false, 0); break;
    }

    return true;
}

MpeZone::Role MpeZone::roleOf (int channel) const noexcept
{
    if (members == 0 || channel < 0 || channel > 15)
        return Role::none;

    if (channel == (upperZone ? upperManager : lowerManager))
        return Role::manager;

    const auto inZone = upperZone ? channel >= upperManager - members : channel <= lowerManager + members;
    return inZone ? Role::member : Role::none;
}

bool MpeZone::isParameterController (int number) noexcept
{
    return number == 6 || number == 38 || number == 100 || number == 101;
}

bool MpeZone::controller (int channel, int number, int value) noexcept
{
    if (mode == Mode::off || channel < 0 || channel > 15)
        return false;

    auto& state = parameters[(size_t) channel];
    value = std::clamp (value, 0, 127);

    switch (number)
    {
        case 101:
            state.msb = value;
            state.dataMsb = -1;
            return false;
        case 100:
            state.lsb = value;
            state.dataMsb = -1;
            return false;
        case 98:
        case 99:
            // A non-registered parameter: data entry now belongs to it.
            state.msb = state.lsb = 127;
            state.dataMsb = -1;
            return false;
        case 6: state.dataMsb = value; return parameterValue (channel, state.msb * 128 + state.lsb, value, -1);
        case 38:
            // The fine part of a value whose coarse part came first.
            return state.dataMsb >= 0 && parameterValue (channel, state.msb * 128 + state.lsb, state.dataMsb, value);
        default: return false;
    }
}

bool MpeZone::parameterValue (int channel, int parameter, int msb, int lsb) noexcept
{
    if (parameter == noParameter)
        return false;

    if (parameter == configurationParameter)
    {
        // Only the coarse part counts; each zone listens on its own manager
        // channel, as the mode allows.
        const auto upper = channel == upperManager;
        const auto allowed =
            (channel == lowerManager && mode != Mode::upper) || (channel == upperManager && mode != Mode::lower);

        if (lsb >= 0 || ! allowed)
            return false;

        // Turning off the zone that is not there changes nothing.
        if (msb == 0 && (members == 0 || upper != upperZone))
            return false;

        configure (upper, std::min (msb, 15));
        return true;
    }

    if (parameter == bendRangeParameter && roleOf (channel) == Role::member)
        bendRange = std::clamp ((float) msb + (float) std::max (lsb, 0) / 100.0f, 0.0f, 96.0f);

    return false;
}

void MpeZone::configure (bool upper, int memberChannels) noexcept
{
    upperZone = upper;
    members = std::clamp (memberChannels, 0, 15);
    bendRange = defaultMemberBendRange;
}
