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
    void initializeControls();

    // The attachments come after the controls so that they are destroyed first: an attachment
    // must never outlive the slider it observes.
    juce::Slider beautySlider;
    juce::Slider beautyTypeSlider;
    juce::Slider beautyFilterSlider;
    juce::Slider beastSlider;
    juce::Slider beastTypeSlider;
    juce::Slider beastFilterSlider;
    juce::Label outputLabel;

    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> beautyAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> beautyTypeAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> beautyFilterAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> beastAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> beastTypeAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> beastFilterAttachment;

    juce::AudioProcessorValueTreeState& valueTreeState;
    [[maybe_unused]] OrvaneAudioProcessor& audioProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvaneAudioProcessorEditor)
};
