#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// CLAP hosts find the factory presets through the .clap's preset-discovery factory, which names
// each by its id, and ask the plug-in to load one by that id. The CLAP wrapper looks for this
// interface on the processor. Builds without the CLAP wrapper get an empty class instead.
#if HAS_CLAP_JUCE_EXTENSIONS
 #include <clap-juce-extensions/clap-juce-extensions.h>

class ClapPresetLoading : public clap_juce_extensions::clap_juce_audio_processor_capabilities
{
public:
    bool supportsPresetLoad() const noexcept override { return true; }

    // Runs on the message thread. Sets the preset's seven values as a user would, so that the
    // host hears of every change; an id that names no factory preset changes nothing.
    bool presetLoadFromLocation (uint32_t locationKind, const char* location, const char* loadKey) noexcept override;
};
#else
class ClapPresetLoading
{
};
#endif
