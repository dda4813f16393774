#pragma once

#include "PluginProcessor.h"

#include <random>
#include <vector>

// Sets a parameter to a value in its own units, as host automation does.
inline void setParameter (OrvaneAudioProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// The state block of a processor with these parameter values, as a host saves it.
inline juce::MemoryBlock stateWithValues (const std::vector<std::pair<juce::String, float>>& values)
{
    OrvaneAudioProcessor processor;

    for (const auto& [id, value] : values)
        setParameter (processor, id, value);

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

// Deletes an editor the way a plug-in wrapper does: it tells the processor first. (JUCE 7.0.5
// forgets a deleted editor by itself; JUCE 8 keeps a plain pointer and would hand it out again.)
struct EditorCloser
{
    void operator() (juce::AudioProcessorEditor* editor) const
    {
        editor->processor.editorBeingDeleted (editor);
        delete editor;
    }
};

using OpenEditor = std::unique_ptr<juce::AudioProcessorEditor, EditorCloser>;

// Drives an OrvaneAudioProcessor the way a host does: a bus layout, a preparation, blocks.
struct TestHost
{
    explicit TestHost (int numChannels, double sampleRate = 44100.0, int maximumBlockSize = 512)
    {
        const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        processor.setBusesLayout (layout);
        processor.setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
        processor.prepareToPlay (sampleRate, maximumBlockSize);
    }

    void set (const juce::String& id, float value) { setParameter (processor, id, value); }

    float get (const juce::String& id) const { return processor.apvts.getRawParameterValue (id)->load(); }

    void process (juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    OrvaneAudioProcessor processor;
};

// Reproducible test signals.
struct SignalSource
{
    explicit SignalSource (unsigned seed) : random (seed) {}

    void fillNoise (juce::AudioBuffer<float>& buffer, float amplitude)
    {
        std::uniform_real_distribution<float> sample (-amplitude, amplitude);

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (channel, i, sample (random));
    }

    float uniform (float low, float high) { return std::uniform_real_distribution<float> (low, high) (random); }
    int integer (int low, int high) { return std::uniform_int_distribution<int> (low, high) (random); }
    bool chance (double probability) { return std::bernoulli_distribution (probability) (random); }

    std::mt19937 random;
};
