#include "PluginEditor.h"

#include "BinaryData.h"
#include "Parameters.h"
#include "PluginProcessor.h"

namespace
{
    juce::String outputText (float decibels)
    {
        return juce::String ((double) decibels, 2) + " dB";
    }
}

OrvaneAudioProcessorEditor::OrvaneAudioProcessorEditor (OrvaneAudioProcessor& p, juce::AudioProcessorValueTreeState& vts)
    : AudioProcessorEditor (p), valueTreeState (vts), audioProcessor (p)
{
    initializeControls();

    // Set on the framework's default look-and-feel (the editor has no parent yet), so the knobs
    // show only a white dot over the artwork's discs.
    getLookAndFeel().setColour (juce::Slider::thumbColourId, juce::Colours::white);
    getLookAndFeel().setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colours::transparentWhite);
    getLookAndFeel().setColour (juce::Slider::rotarySliderFillColourId, juce::Colours::transparentWhite);

    setSize (800, 400);
    startTimerHz (30);
}

void OrvaneAudioProcessorEditor::initializeControls()
{
    struct Knob
    {
        juce::Slider& slider;
        const juce::String& parameterID;
        float boxWidthFactor;
        bool showsPercent;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>& attachment;
    };

    const Knob knobs[] = {
        { beautySlider, beautyID, 1.0f, true, beautyAttachment },
        { beautyTypeSlider, beautyTypeID, 0.5f, false, beautyTypeAttachment },
        { beautyFilterSlider, beautyFilterID, 0.8f, false, beautyFilterAttachment },
        { beastSlider, beastID, 1.0f, true, beastAttachment },
        { beastTypeSlider, beastTypeID, 0.5f, false, beastTypeAttachment },
        { beastFilterSlider, beastFilterID, 0.8f, false, beastFilterAttachment },
    };

    for (const auto& knob : knobs)
    {
        knob.slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob.slider.setTextBoxStyle (juce::Slider::TextBoxAbove, false,
                                     (int) ((float) knob.slider.getTextBoxWidth() * knob.boxWidthFactor),
                                     knob.slider.getTextBoxHeight());
        if (knob.showsPercent)
            knob.slider.setTextValueSuffix (" %");
        addAndMakeVisible (knob.slider);
        // Made after the slider is configured, so that its first text already carries the suffix.
        knob.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (valueTreeState, knob.parameterID, knob.slider);
    }

    outputLabel.setEditable (true, false, false);
    showOutputLevel();
    outputLabel.onTextChange = [this]
    {
        // The parameter reads the text's leading number (0 when there is none), limits it to the
        // range and puts it on the step; the field then shows what the parameter actually took.
        // The value goes to the parameter as a gesture, so that a host writing automation records
        // it, and not through the state tree, which a host may be copying on another thread.
        auto& output = *valueTreeState.getParameter (outputID);
        const auto typed = output.getValueForText (outputLabel.getText());

        if (! tarnwell::exactlyEqual (output.convertFrom0to1 (typed), valueTreeState.getRawParameterValue (outputID)->load()))
        {
            output.beginChangeGesture();
            output.setValueNotifyingHost (typed);
            output.endChangeGesture();
        }

        showOutputLevel();
    };
    outputLabel.setJustificationType (juce::Justification::horizontallyCentred);
    outputLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    outputLabel.setColour (juce::Label::outlineColourId, juce::Colours::white);
    addAndMakeVisible (outputLabel);
}

void OrvaneAudioProcessorEditor::showOutputLevel()
{
    shownOutputLevel = valueTreeState.getRawParameterValue (outputID)->load();
    outputLabel.setText (outputText (shownOutputLevel), juce::dontSendNotification);
}

void OrvaneAudioProcessorEditor::timerCallback()
{
    const auto level = valueTreeState.getRawParameterValue (outputID)->load();

    if (! tarnwell::exactlyEqual (level, shownOutputLevel) && ! outputLabel.isBeingEdited())
        showOutputLevel();
}

void OrvaneAudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto background = juce::ImageCache::getFromMemory (BinaryData::background_png, BinaryData::background_pngSize);
    if (background.isValid())
        g.drawImage (background, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

void OrvaneAudioProcessorEditor::resized()
{
    // Each knob's area lies over one of the artwork's discs, its value box just above the disc.
    beautySlider.setBounds (65, 82, 170, 170);
    beautyTypeSlider.setBounds (17, 271, 80, 80);
    beautyFilterSlider.setBounds (205, 271, 80, 80);
    beastSlider.setBounds (565, 82, 170, 170);
    beastTypeSlider.setBounds (516, 271, 80, 80);
    beastFilterSlider.setBounds (703, 271, 80, 80);
    outputLabel.setBounds (368, 332, 65, 20);
}
