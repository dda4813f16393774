#include "PluginEditor.h"

#include "BinaryData.h"
#include "Parameters.h"
#include "PluginProcessor.h"

#include <algorithm>
#include <vector>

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

    // Tab stays among the seven controls, in their order across the window (set in resized()).
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);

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
        const char* title;
        const char* description;
    };

    const Knob knobs[] = {
        { beautySlider, beautyID, 1.0f, true, beautyAttachment,
          "Beauty amount", "Drive and mix of the Beauty stage, 0 to 100 %" },
        { beautyTypeSlider, beautyTypeID, 0.5f, false, beautyTypeAttachment,
          "Beauty curve", "Saturation curve of the Beauty stage, A to E" },
        { beautyFilterSlider, beautyFilterID, 0.8f, false, beautyFilterAttachment,
          "Beauty tone", "Low-pass tone filter after the Beauty stage, 200 to 10000 Hz, OFF at the top" },
        { beastSlider, beastID, 1.0f, true, beastAttachment,
          "Beast amount", "Drive and mix of the Beast stage, 0 to 100 %" },
        { beastTypeSlider, beastTypeID, 0.5f, false, beastTypeAttachment,
          "Beast curve", "Saturation curve of the Beast stage, V to Z" },
        { beastFilterSlider, beastFilterID, 0.8f, false, beastFilterAttachment,
          "Beast tone", "Low-pass tone filter after the Beast stage, 500 to 8000 Hz, OFF at the top" },
    };

    for (const auto& knob : knobs)
    {
        knob.slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob.slider.setTextBoxStyle (juce::Slider::TextBoxAbove, false,
                                     (int) ((float) knob.slider.getTextBoxWidth() * knob.boxWidthFactor),
                                     knob.slider.getTextBoxHeight());
        if (knob.showsPercent)
            knob.slider.setTextValueSuffix (" %");
        knob.slider.setTitle (knob.title);
        knob.slider.setDescription (knob.description);
        knob.slider.setWantsKeyboardFocus (true);
        knob.slider.addKeyListener (&knobKeyboard);
        addAndMakeVisible (knob.slider);
        // Made after the slider is configured, so that its first text already carries the suffix.
        knob.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (valueTreeState, knob.parameterID, knob.slider);
    }

    outputLabel.setEditable (true, false, false);
    outputLabel.setTitle ("Output level");
    outputLabel.setDescription ("Level into the final soft clip, -36 to 0 dB; type a value and press Return");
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

    // Tab moves through the controls from left to right, by the centres of their areas.
    std::vector<juce::Component*> controls (getChildren().begin(), getChildren().end());
    std::stable_sort (controls.begin(), controls.end(),
                      [] (const auto* a, const auto* b) { return a->getBounds().getCentreX() < b->getBounds().getCentreX(); });

    for (size_t index = 0; index < controls.size(); ++index)
        controls[index]->setExplicitFocusOrder ((int) index + 1);
}
