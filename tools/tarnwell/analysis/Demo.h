#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <iosfwd>

namespace tarnwell::cli
{
// A few seconds that sound like music: plucked chords, a bass line and drums, in stereo.
juce::AudioBuffer<float> synthesiseDemoMusic (double sampleRate);

// Renders the demo music through a handful of named settings into outputFolder (WAVs and plots)
// and prints a table of what each setting does; returns the exit code.
int runDemo (const juce::File& outputFolder, std::ostream& out, std::ostream& err);
} // namespace tarnwell::cli
