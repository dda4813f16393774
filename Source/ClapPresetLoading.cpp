/*
 * Loads a factory preset that a CLAP host asks for by its id. The id is looked up in the shared
 * preset table, and the preset's values are set on the processor's parameters in layout order.
 */
#include "ClapPresetLoading.h"

#if HAS_CLAP_JUCE_EXTENSIONS
 #include "FactoryPresets.h"

 #include <clap/factory/preset-discovery.h>

bool ClapPresetLoading::presetLoadFromLocation (uint32_t locationKind, const char* location, const char* loadKey) noexcept
{
    // A location kind other than the plug-in itself leaves the preset null.
    const auto* preset = locationKind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN ? findFactoryPresetById (loadKey) : nullptr;

    // The processor that derives from this class.
    const auto& parameters = dynamic_cast<juce::AudioProcessor&> (*this).getParameters();

    // A preset whose value count differs from the parameter count is refused like an unknown id,
    // so each index names the same parameter on both sides.
    if (preset == nullptr || parameters.size() != (int) preset->values().size())
    {
        reportPresetLoadError (locationKind, location, loadKey, 0,
                               "no factory preset has the id \"" + juce::String (loadKey != nullptr ? loadKey : "") + "\"");
        return false;
    }

    const auto values = preset->values();

    for (size_t index = 0; index < values.size(); ++index)
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[(int) index]))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (values[index]));

    return true;
}
#endif
