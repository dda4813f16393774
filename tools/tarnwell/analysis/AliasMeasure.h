#pragma once

#include "analysis/Plot.h"

#include <vector>

namespace tarnwell::cli
{
// How far the harmonics that saturation makes above half the sample rate fold back into the
// audible band: a 4.1 kHz sine at -6 dBFS, 48 kHz, through a measuring processor (half a second
// to settle, then one second); that second, Blackman-windowed, gives the energy from 30 Hz to
// 20 kHz outside harmonics 1 to 5 against the fundamental's.
struct AliasTest
{
    static constexpr double sampleRate = Measurement::sampleRate;
    static constexpr double frequency = 4100.0;
    static constexpr float levelDb = -6.0f;
    static constexpr int analysedSamples = 48000;
    static constexpr double lowestHz = 30.0;
    static constexpr double highestHz = 20000.0;
    static constexpr int excludedHarmonics = 5;
};

struct AliasMeasurement
{
    double inharmonicDb = 0.0;    // inharmonic energy against the fundamental's
    std::vector<float> spectrumDb; // the analysed second, dBFS per bin from 0 Hz to 24 kHz
    double binWidthHz = 0.0;
};

// The measurement with the processor at `factor` times 48 kHz.
juce::Result measureAliasing (const Settings& settings, int factor, AliasMeasurement& measurement);

// The settings the table is measured for, from mild to the harshest the controls allow.
struct AliasRow
{
    const char* name;
    Settings settings;
};

const std::vector<AliasRow>& aliasTableRows();

// The whole table: for each row of aliasTableRows(), one measurement per oversampling factor.
using AliasTable = std::vector<std::vector<AliasMeasurement>>;

juce::Result measureAliasTable (AliasTable& table);
} // namespace tarnwell::cli
