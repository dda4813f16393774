#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Parameter IDs are what hosts bind projects and automation to: they must never change.
extern const juce::String beautyID;
extern const juce::String beautyName;
extern const juce::String beautyTypeID;
extern const juce::String beautyTypeName;
extern const juce::String beautyFilterID;
extern const juce::String beautyFilterName;
extern const juce::String beastID;
extern const juce::String beastName;
extern const juce::String beastTypeID;
extern const juce::String beastTypeName;
extern const juce::String beastFilterID;
extern const juce::String beastFilterName;
extern const juce::String outputID;
extern const juce::String outputName;

// The seven parameter IDs in layout order (also the processor's parameter index order).
const juce::StringArray& parameterIDs();
