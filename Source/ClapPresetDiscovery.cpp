// The .clap's preset-discovery factory: one provider that lists the factory presets to CLAP hosts,
// from the same table as the VST3 files and the LV2 bundle. The presets live inside the plug-in
// (no files), each named by its permanent id, which the plug-in's preset-load takes back.

#include "FactoryPresets.h"

#include <clap/clap.h>
#include <juce_core/juce_core.h>

#include <cstring>

namespace
{
constexpr const char* providerId = CLAP_ID ".factory-presets";

const clap_preset_discovery_provider_descriptor providerDescriptor {
    CLAP_VERSION_INIT, providerId, JucePlugin_Name " factory presets", JucePlugin_Manufacturer,
};

bool declareFactoryLocation (const clap_preset_discovery_provider* provider)
{
    const auto* indexer = static_cast<const clap_preset_discovery_indexer*> (provider->provider_data);
    const clap_preset_discovery_location location { CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT, "Factory presets",
                                                    CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr };
    return indexer->declare_location (indexer, &location);
}

bool listFactoryPresets (const clap_preset_discovery_provider*, uint32_t locationKind, const char* location,
                         const clap_preset_discovery_metadata_receiver* receiver)
{
    if (locationKind != CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN || location != nullptr)
        return false;

    const clap_universal_plugin_id plugin { "clap", CLAP_ID };

    for (const auto& preset : factoryPresets)
    {
        if (! receiver->begin_preset (receiver, preset.name, preset.id))
            return true;

        receiver->add_plugin_id (receiver, &plugin);
        receiver->set_flags (receiver, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT);
        receiver->add_creator (receiver, JucePlugin_Manufacturer);
        receiver->set_description (receiver, preset.description);
    }

    return true;
}

void destroyProvider (const clap_preset_discovery_provider* provider) { delete provider; }

const void* noProviderExtension (const clap_preset_discovery_provider*, const char*) { return nullptr; }

uint32_t providerCount (const clap_preset_discovery_factory*) { return 1; }

const clap_preset_discovery_provider_descriptor* descriptorAt (const clap_preset_discovery_factory*, uint32_t index)
{
    return index == 0 ? &providerDescriptor : nullptr;
}

const clap_preset_discovery_provider* createProvider (const clap_preset_discovery_factory*,
                                                      const clap_preset_discovery_indexer* indexer, const char* id)
{
    if (indexer == nullptr || id == nullptr || std::strcmp (id, providerId) != 0)
        return nullptr;

    return new clap_preset_discovery_provider { &providerDescriptor, const_cast<clap_preset_discovery_indexer*> (indexer),
                                                declareFactoryLocation, destroyProvider, listFactoryPresets,
                                                noProviderExtension };
}

const clap_preset_discovery_factory presetDiscoveryFactory { providerCount, descriptorAt, createProvider };
} // namespace

// The CLAP wrapper declares this in its own source and asks here for every factory other than the
// plug-in factory.
const void* JUCE_CALLTYPE clapJuceExtensionCustomFactory (const char* factoryId);

const void* JUCE_CALLTYPE clapJuceExtensionCustomFactory (const char* factoryId)
{
    if (std::strcmp (factoryId, CLAP_PRESET_DISCOVERY_FACTORY_ID) == 0
        || std::strcmp (factoryId, CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT) == 0)
        return &presetDiscoveryFactory;

    return nullptr;
}
