#pragma once

#include "KnobKeyboard.h"
#include "OutputField.h"

#include <juce_audio_processors/juce_audio_processors.h>

class OrvaneAudioProcessor;

class OrvaneAudioProcessorEditor : public juce::AudioProcessorEditor,
                                   private juce::Timer
{
public:
    OrvaneAudioProcessorEditor (OrvaneAudioProcessor& p, juce::AudioProcessorValueTreeState& vts);
    ~OrvaneAudioProcessorEditor() override = default;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void initializeControls();

    // The output field shows the level that the parameter holds, whoever set it (host automation,
    // a restored state, a preset): the timer compares the parameter's value with the one shown, on
    // the message thread, and leaves a field that the user is typing into alone.
    void timerCallback() override;
    void showOutputLevel();

    // Before the knobs, which hold it as their key listener.
    KnobKeyboard knobKeyboard;

    // The attachments come after the controls so that they are destroyed first: an attachment
    // must never outlive the slider it observes.
    juce::Slider beautySlider;
    juce::Slider beautyTypeSlider;
    juce::Slider beautyFilterSlider;
    juce::Slider beastSlider;
    juce::Slider beastTypeSlider;
    juce::Slider beastFilterSlider;
    OutputField outputLabel;

    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> beautyAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> beautyTypeAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> beautyFilterAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> beastAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> beastTypeAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> beastFilterAttachment;

    juce::AudioProcessorValueTreeState& valueTreeState;
    [[maybe_unused]] OrvaneAudioProcessor& audioProcessor;
    float shownOutputLevel = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvaneAudioProcessorEditor)
};
