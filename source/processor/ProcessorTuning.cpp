// The tuning crossing: the message thread replaces the whole tuning under a
// spin lock and counts the change; the audio thread copies the table (a
// plain record) into the engine at the start of the next block in which the
// lock is free, as the step sequence is handed over.

#include "RQ58Processor.h"

kv::Tuning RQ58Processor::getTuning() const
{
    const juce::SpinLock::ScopedLockType lock (tuningLock);
    return tuning;
}

juce::String RQ58Processor::loadTuning (const juce::String& scaleText, const juce::String& mapText)
{
    auto loaded = kv::makeTuning (scaleText, mapText);

    if (const auto* problem = std::get_if<juce::String> (&loaded))
        return *problem;

    setTuning (std::get<kv::Tuning> (loaded));
    return {};
}

void RQ58Processor::resetTuning() { setTuning ({}); }

void RQ58Processor::setTuning (const kv::Tuning& newTuning)
{
    {
        const juce::SpinLock::ScopedLockType lock (tuningLock);
        tuning = newTuning;
    }
    ++tuningVersion;
}

void RQ58Processor::handOverTuning() noexcept
{
    const auto version = tuningVersion.load();

    if (version == engineTuningVersion || ! tuningLock.tryEnter())
        return;

    engine.tuning = tuning.table;
    engineTuningVersion = version;
    tuningLock.exit();
}
