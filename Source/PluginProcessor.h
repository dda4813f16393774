#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ClapPresetLoading.h"
#include "MessageThreadPause.h"
#include "Parameters.h"
#include "TarnWellTubeSaturation.h"

#include <array>
#include <atomic>

class OrvaneAudioProcessor : public juce::AudioProcessor,
                             public juce::AudioProcessorValueTreeState::Listener,
                             public ClapPresetLoading
{
public:
    OrvaneAudioProcessor();
    ~OrvaneAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    /** Copies the seven parameter values into the engine as ramp targets. Runs only where the
        engine is not being processed: in prepareToPlay, and on the audio thread between blocks.
    */
    void updateParameters();

private:
    // The first member, so the last destroyed: it holds the message thread while the others go.
    tarnwell::MessageThreadPause messageThreadPause;

public:
    juce::AudioProcessorValueTreeState apvts;
    TarnWell<float> engine;

private:
    // Set by the parameter listener on whichever thread changed a parameter; the audio thread
    // takes the new values at the start of its next block. Nothing waits on either side.
    std::atomic<bool> parametersChanged { false };

    // The tree's raw values, looked up once; the pointers live as long as the tree.
    std::array<std::atomic<float>*, 7> rawParameterValues {};

    // Each parameter's latest value that was a number, to return to when a host writes NaN.
    std::array<std::atomic<float>, 7> lastNumbers {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvaneAudioProcessor)
};
