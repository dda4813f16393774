#pragma once

#include "FactoryPresets.h"
#include "PluginProcessor.h"

#include <memory>
#include <vector>

// Drives OrvaneAudioProcessor the way a plug-in host does: bus layout, parameters through their
// own text functions, saved state, preparation and block calls.
namespace tarnwell::cli
{
// One --set ID=VALUE option, as the user wrote it.
struct Setting
{
    juce::String id;
    juce::String text;
};

using Settings = std::vector<Setting>;

// Splits "ID=VALUE"; fails when there is no '=' or no ID.
juce::Result parseSettingArgument (const juce::String& argument, Setting& setting);

// The normalised value that the parameter gives the text, or an error when the parameter would
// not read the text as written: the framework turns "off", "c" or a word silently into the
// bottom of the range, which on a command line is always a typing mistake.
struct ParameterReading
{
    bool ok = false;
    float normalisedValue = 0.0f;
    juce::String error;
};

ParameterReading readParameterText (const juce::RangedAudioParameter& parameter, const juce::String& text);

// "a number from 200 to 10000 (optionally followed by Hz), or OFF" and the like.
juce::String describeAcceptedTexts (const juce::RangedAudioParameter& parameter);

// The parameter's current value as the parameter itself shows it.
juce::String currentText (const juce::RangedAudioParameter& parameter);

// Sets every setting through setValueNotifyingHost after checking it; stops at the first error.
juce::Result applySettings (OrvaneAudioProcessor& processor, const Settings& settings);

// The factory preset with this id or name, or an error that lists the presets.
juce::Result findPreset (const juce::String& idOrName, const FactoryPreset*& preset);

// A factory preset as the seven settings a user would type, in the parameters' own texts.
Settings presetSettings (const FactoryPreset& preset);

// Checks settings against a fresh processor without rendering anything.
juce::Result checkSettings (const Settings& settings);

// Loads a state saved by the plug-in (the framework's binary envelope) or its plain XML.
juce::Result applyStateFile (OrvaneAudioProcessor& processor, const juce::File& stateFile);

// Mono in/mono out or stereo in/stereo out; false for anything the processor refuses.
bool setChannelLayout (OrvaneAudioProcessor& processor, int numChannels);

// The host's preparation: rate and block size first, then prepareToPlay.
void prepare (OrvaneAudioProcessor& processor, double sampleRate, int blockSize);

// Processes an in-memory signal in place, in blocks of blockSize, as a host would.
void processInBlocks (juce::AudioProcessor& processor, juce::AudioBuffer<float>& signal, int blockSize);

// A processor set up for numChannels with the given settings and prepared; the error names the
// first setting that fails.
std::unique_ptr<OrvaneAudioProcessor> createPreparedProcessor (int numChannels, double sampleRate, int blockSize,
                                                               const Settings& settings, const juce::File& stateFile,
                                                               juce::String& error);

// "Beauty 60.00, Beauty Type B, ..." for titles and summaries; only parameters off their default
// when onlyChanged is set.
juce::String describeSettings (OrvaneAudioProcessor& processor, bool onlyChanged);
} // namespace tarnwell::cli
