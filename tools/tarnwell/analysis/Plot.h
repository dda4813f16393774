#pragma once

// Analysis (tools/tarnwell/analysis): what is measured from the real processor and drawn from
// it: the transfer curve and spectrum plot, how much folds back at each oversampling factor, the
// picture guide and the demo. It runs the processor through render/ and includes nothing from
// cli/.

#include "render/Hosting.h"

#include <memory>
#include <vector>

namespace tarnwell::cli
{
// What the plot shows, measured from the real processor at 48 kHz.
struct Measurement
{
    static constexpr double sampleRate = 48000.0;
    static constexpr double testFrequency = 1000.0;
    static constexpr float testLevelDb = -6.0f;
    static constexpr int blockSize = 512;

    std::vector<juce::Point<float>> transfer; // (input, output) over one period of a slow full-scale sine
    std::vector<float> spectrumDb;            // magnitude of the test sine's output, dBFS per bin
    double binWidthHz = 0.0;
    std::vector<float> harmonicsDb;           // dBFS of harmonics 1, 2, 3, ... below 20 kHz
    juce::String settingsText;
    int oversampling = 1;                     // the processor ran at this many times 48 kHz
    juce::int64 nonFiniteSamples = 0;         // in the processor's output, which the plot cannot show

    // Level of harmonic n (2 = second) relative to the fundamental, in dB.
    float harmonicRelativeDb (int n) const;
};

juce::Result measure (const Settings& settings, const juce::File& stateFile, Measurement& measurement,
                      int oversampling = 1);

// A mono processor with the settings, prepared at `oversampling` times the measuring rate and
// block size; null, with the error, when a setting or the state is refused. The measurements
// below feed it signals at the measuring rate, up- and down-sampled around it when oversampled.
std::unique_ptr<OrvaneAudioProcessor> createMeasuringProcessor (const Settings& settings, const juce::File& stateFile,
                                                                juce::String& error, int oversampling = 1);

// Output against input over the last of three periods of a slow full-scale sine through a
// measuring processor; the first two let the controls' ramps settle.
std::vector<juce::Point<float>> measureTransfer (OrvaneAudioProcessor& processor, juce::int64& nonFiniteSamples);

// A measuring processor's output for a sine at levelDb dBFS: half a second to settle, then the
// analysedSamples that are returned.
juce::AudioBuffer<float> measureSineResponse (OrvaneAudioProcessor& processor, double frequency, float levelDb,
                                              int analysedSamples);

// Transfer curve beside the harmonic spectrum, with axes, labels and dB scales.
juce::Image drawPlot (const Measurement& measurement);

// Writes the PNG under a temporary name and renames it over output when complete.
juce::Result writePng (const juce::Image& image, const juce::File& output);
} // namespace tarnwell::cli
