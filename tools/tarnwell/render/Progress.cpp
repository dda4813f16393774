/*
 * Formats durations as minutes and seconds, and draws a one-line progress bar on a terminal
 * stream, redrawing it in place after a carriage return; update limits itself by elapsed time, and
 * clear, which the destructor also runs, blanks the widest line drawn so far.
 */
#include "render/Progress.h"

#include <ostream>

namespace tarnwell::cli
{
juce::String durationText (double seconds)
{
    // Floors to whole seconds and never wraps into hours: 83.9 gives 83, shown as 1:23, and 3725
    // gives 62:05.
    const auto totalSeconds = (int) std::floor (seconds);
    return juce::String (totalSeconds / 60) + ":" + juce::String (totalSeconds % 60).paddedLeft ('0', 2);
}

ProgressBar::ProgressBar (std::ostream& terminal) : err (terminal), started (juce::Time::getMillisecondCounterHiRes())
{
}

ProgressBar::~ProgressBar()
{
    clear();
}

void ProgressBar::update (double fractionDone, const juce::String& detail)
{
    const auto now = juce::Time::getMillisecondCounterHiRes();

    // Nothing is drawn in the first 300 ms or within 100 ms of the last drawing; lastDrawn starts
    // at 0, so the first check after 300 ms passes.
    if (now - started < 300.0 || now - lastDrawn < 100.0)
        return;

    constexpr int width = 30;
    // With fraction 0.42, filled is 12: twelve '=', then '>' and 17 spaces, 30 characters in all;
    // the clamp keeps 30 for fractions outside 0 to 1, and a full bar has no '>'.
    const auto filled = juce::jlimit (0, width, (int) (fractionDone * width));
    std::string bar (size_t (filled), '=');

    if (filled < width)
        bar += '>' + std::string (size_t (width - filled - 1), ' ');

    const auto line = "[" + bar + "] " + juce::String ((int) (fractionDone * 100.0)).paddedLeft (' ', 3).toStdString()
                    + "%  " + detail.toStdString();

    // Spaces over what a longer line before left behind.
    err << '\r' << line << std::string (drawnWidth > line.size() ? drawnWidth - line.size() : 0, ' ') << std::flush;
    // drawnWidth only grows, so padding and clear always cover the widest line drawn so far.
    drawnWidth = std::max (drawnWidth, line.size());
    lastDrawn = now;
}

void ProgressBar::clear()
{
    if (drawnWidth > 0)
        err << '\r' << std::string (drawnWidth, ' ') << '\r' << std::flush;

    drawnWidth = 0;
}
} // namespace tarnwell::cli
