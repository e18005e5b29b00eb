#include "Preset.h"

#include "FiniteNumber.h"
#include "catalogue/ParameterCatalogue.h"

namespace kv {

Preset::Preset()
{
    for (int i = 0; i < numPanelParams; ++i)
        panel[(size_t) i] = panelParams[i].defaultValue;
}

juce::var Preset::toVar() const
{
    auto* object = new juce::DynamicObject();
    juce::var result (object);

    object->setProperty ("name", name);
    object->setProperty ("category", category);

    auto* panelObject = new juce::DynamicObject();
    for (int i = 0; i < numPanelParams; ++i)
        panelObject->setProperty (panelParams[i].id, (double) panel[(size_t) i]);
    object->setProperty ("panel", juce::var (panelObject));

    auto* settingsObject = new juce::DynamicObject();
    for (const auto& entry : settings)
        settingsObject->setProperty (entry.name, entry.value);
    object->setProperty ("settings", juce::var (settingsObject));

    if (hasSequence)
        object->setProperty ("sequence", sequence.toVar());

    return result;
}

Preset Preset::fromVar (const juce::var& value)
{
    Preset preset;
    auto* object = value.getDynamicObject();

    if (object == nullptr)
        return preset;

    preset.name = object->hasProperty ("name") ? object->getProperty ("name").toString() : juce::String ("Init");
    preset.category = object->getProperty ("category").toString();

    if (auto* panelObject = object->getProperty ("panel").getDynamicObject())
        for (const auto& entry : panelObject->getProperties())
            if (const auto i = panelIndex (entry.name.toString()); i >= 0)
                if (const auto number = plainValue (entry.value)) // else the default stays
                    preset.panel[(size_t) i] = *number;

    if (auto* settingsObject = object->getProperty ("settings").getDynamicObject())
        preset.settings = settingsObject->getProperties();

    if (const auto& sequence = object->getProperty ("sequence"); ! sequence.isVoid() && ! sequence.isUndefined())
    {
        preset.sequence = Sequence::fromVar (sequence);
        preset.hasSequence = true;
    }

    return preset;
}

} // namespace kv
