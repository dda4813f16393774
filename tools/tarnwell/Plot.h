#pragma once

#include "Hosting.h"

#include <vector>

namespace tarnwell::cli
{
// What the plot shows, measured from the real processor at 48 kHz.
struct Measurement
{
    static constexpr double sampleRate = 48000.0;
    static constexpr double testFrequency = 1000.0;
    static constexpr float testLevelDb = -6.0f;

    std::vector<juce::Point<float>> transfer; // (input, output) over one period of a slow full-scale sine
    std::vector<float> spectrumDb;            // magnitude of the test sine's output, dBFS per bin
    double binWidthHz = 0.0;
    std::vector<float> harmonicsDb;           // dBFS of harmonics 1, 2, 3, ... below 20 kHz
    juce::String settingsText;
    juce::int64 nonFiniteSamples = 0;         // in the processor's output, which the plot cannot show

    // Level of harmonic n (2 = second) relative to the fundamental, in dB.
    float harmonicRelativeDb (int n) const;
};

juce::Result measure (const Settings& settings, const juce::File& stateFile, Measurement& measurement);

// Transfer curve beside the harmonic spectrum, with axes, labels and dB scales.
juce::Image drawPlot (const Measurement& measurement);

// Writes the PNG under a temporary name and renames it over output when complete.
juce::Result writePng (const juce::Image& image, const juce::File& output);
} // namespace tarnwell::cli
