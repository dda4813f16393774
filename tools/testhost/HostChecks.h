#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace tarnwell::testhost
{
enum class Format
{
    vst3,
    lv2
};

// A loaded bundle: the format manager, the description found in the bundle, and a way to make
// fresh instances of it.
struct LoadedPlugin
{
    Format format = Format::vst3;
    juce::AudioPluginFormatManager formats;
    juce::PluginDescription description;

    std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate, int blockSize, juce::String& error);
};

// Each check reports what failed through fail(); a check with no failures passed.
class CheckContext
{
public:
    CheckContext (LoadedPlugin& pluginToCheck, juce::File referenceRenderer, juce::File scratchFolder);

    LoadedPlugin& plugin;
    const juce::File reference;
    const juce::File scratch;

    // The factory presets to check: a folder of .vstpreset files, or an LV2 preset bundle.
    juce::File presets;
    // The folder of LV2 bundles that the host reads (LV2 only).
    juce::File lv2Folder;

    void fail (const juce::String& message);
    void note (const juce::String& message);
    int takeFailureCount();

private:
    int failures = 0;
};

struct Check
{
    const char* name;
    std::function<void (CheckContext&)> run;
};

// In the order they run; "editor" needs a display, "presets" the presets (--presets).
const std::vector<Check>& allChecks();
} // namespace tarnwell::testhost
