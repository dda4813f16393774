#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// What the test host asks the reference renderer to do: the same settings, blocks and parameter
// changes that it sends through a plug-in format, so that the two renderings can be compared
// sample for sample.
namespace tarnwell::testhost
{
struct ParameterChange
{
    int sample = 0; // where a change falls inside a block, the renderer splits the block there
    juce::String id;
    float value = 0.0f; // in the parameter's own units
};

struct ReferenceJob
{
    double sampleRate = 48000.0;
    int blockSize = 512;
    int preparedBlockSize = 512; // the size given to prepareToPlay, which a block may exceed
    std::vector<ParameterChange> changes;
    juce::File input;
    juce::File output;
    juce::File stateIn;  // optional: a state block restored before preparing
    juce::File stateOut; // optional: where the state block is saved after rendering
};

juce::Result writeJob (const ReferenceJob& job, const juce::File& file);
juce::Result readJob (const juce::File& file, ReferenceJob& job);

// Planar 32-bit floats behind a channel count and a frame count, in the machine's byte order:
// both sides of the comparison run on the same machine.
juce::Result writeSignal (const juce::AudioBuffer<float>& signal, const juce::File& file);
juce::Result readSignal (const juce::File& file, juce::AudioBuffer<float>& signal);
} // namespace tarnwell::testhost
