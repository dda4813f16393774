#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class OrvaneAudioProcessor;

class OrvaneAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    OrvaneAudioProcessorEditor (OrvaneAudioProcessor& p, juce::AudioProcessorValueTreeState& vts);
    ~OrvaneAudioProcessorEditor() override = default;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::AudioProcessorValueTreeState& valueTreeState;
    OrvaneAudioProcessor& audioProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvaneAudioProcessorEditor)
};
