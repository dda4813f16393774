#include "PluginEditor.h"
#include "PluginProcessor.h"

OrvaneAudioProcessorEditor::OrvaneAudioProcessorEditor (OrvaneAudioProcessor& p, juce::AudioProcessorValueTreeState& vts)
    : AudioProcessorEditor (p), valueTreeState (vts), audioProcessor (p)
{
    setSize (800, 400);
}

void OrvaneAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff051a39));
}

void OrvaneAudioProcessorEditor::resized() {}
