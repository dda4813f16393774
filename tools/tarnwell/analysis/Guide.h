#pragma once

#include <juce_core/juce_core.h>

namespace tarnwell::cli
{
struct GuideSummary
{
    int numFiles = 0;
    juce::int64 totalBytes = 0;
};

// Measures the real processor and writes the picture guide into folder: index.md and its PNGs
// (the ten curves, an overview of them, the tone filters, the output level and how much folds
// back at each oversampling factor). The same
// program and framework give the same bytes on every run: nothing depends on the time, the
// locale or the order in which work finishes. Other files in the folder are left alone.
juce::Result writeGuide (const juce::File& folder, GuideSummary& summary);
} // namespace tarnwell::cli
