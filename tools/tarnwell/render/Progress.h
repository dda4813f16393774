#pragma once

#include <juce_core/juce_core.h>

#include <iosfwd>

namespace tarnwell::cli
{
// "1:23", for a progress bar and summaries.
juce::String durationText (double seconds);

// Draws "[=====>      ]  42%  <detail>" on a terminal, at most ten times a second and only once
// the work has taken more than a moment; the line is wiped when the bar goes, or with clear()
// before other lines are printed.
class ProgressBar
{
public:
    explicit ProgressBar (std::ostream& terminal);
    ~ProgressBar();

    void update (double fractionDone, const juce::String& detail);
    void clear();

private:
    std::ostream& err;
    double started;
    double lastDrawn = 0.0;
    size_t drawnWidth = 0;
};
} // namespace tarnwell::cli
