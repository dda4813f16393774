/*
 * Draws the pieces that tarnwell's figures share, and makes and measures the test signals behind
 * them. A Panel maps data values to pixels: x is linear or logarithmic, and y is clamped to the
 * panel. Every panel helper (frame, grids, axes, curves) places its marks through that mapping, so
 * a panel's area and ranges must be set before anything is drawn on it. The signal side builds
 * sines, turns amplitudes into dB above a floor, and measures whole-period components with
 * WholePeriodAnalyser. That class computes one table of cosines and sines per span length and
 * reuses it for the fundamental and every harmonic.
 */
#include "analysis/PlotHelpers.h"

#include "FrameworkCompat.h"

#include <cmath>

namespace tarnwell::cli::plot
{
juce::Colour seriesColour (int index)
{
    static const juce::Colour colours[] = { juce::Colour (0xff8fb8ea), juce::Colour (0xff1f6fd1), juce::Colour (0xff0b2f66),
                                            juce::Colour (0xffe0902a), juce::Colour (0xffb3261e) };
    // The index wraps after the five colours, so index 5 gets the first colour again and index 7
    // gets the third.
    return colours[(size_t) index % std::size (colours)];
}

float Panel::x (float value) const
{
    // On a log axis the fraction is log(value / xMin) / log(xMax / xMin), so xMin and value must
    // be positive. With xMin 20 and xMax 20000, 632 Hz gives 1.5 of 3 decades, which lands at the
    // middle. Unlike y, x is not clamped, so points outside the range land outside the area and
    // are kept in by drawCurve's clip.
    const auto p = logX ? std::log (value / xMin) / std::log (xMax / xMin) : (value - xMin) / (xMax - xMin);
    return area.getX() + area.getWidth() * p;
}

float Panel::y (float value) const
{
    // Screen y grows downward, so yMax maps to the top of the area and yMin to the bottom. The
    // clamp pins values beyond the range to the edge, such as spectrum bins at the dB floor. With
    // yMin -120 and yMax 0, a value of -60 lands halfway up.
    return area.getBottom() - area.getHeight() * (juce::jlimit (yMin, yMax, value) - yMin) / (yMax - yMin);
}

void setFont (juce::Graphics& g, float height, bool bold)
{
    // Height and style are taken together from the current font, so a bold title does not leave
    // later labels bold.
    g.setFont (g.getCurrentFont().withHeight (height).withStyle (bold ? juce::Font::bold : juce::Font::plain));
}

void drawFrame (juce::Graphics& g, const Panel& panel, const juce::String& title, const juce::String& xLabel,
                const juce::String& yLabel)
{
    g.setColour (textColour);
    setFont (g, 20.0f, true);
    // The title row is 28 px high and starts 40 px above the panel's top, so callers must leave
    // that margin free above each panel.
    g.drawText (title, panel.area.withY (panel.area.getY() - 40.0f).withHeight (28.0f).toNearestInt(),
                juce::Justification::centredLeft);

    setFont (g, 16.0f);
    // The x label goes 30 px below the panel, under the tick labels, which the axis helpers centre
    // 12 px below the bottom edge.
    g.drawText (xLabel, panel.area.withY (panel.area.getBottom() + 30.0f).withHeight (22.0f).toNearestInt(),
                juce::Justification::centred);

    // Restoring the saved state when the function returns undoes the rotation, so drawing after
    // this call is upright again.
    juce::Graphics::ScopedSaveState saved (g);
    const auto centre = juce::Point<float> (panel.area.getX() - 62.0f, panel.area.getCentreY());
    // A quarter turn counter-clockwise about a point 62 px left of the panel makes the y label
    // read upward. Its box is as long as the panel is high, so the text centres along the panel's
    // side.
    g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, centre.x, centre.y));
    g.drawText (yLabel, juce::Rectangle<float> (panel.area.getHeight(), 22.0f).withCentre (centre).toNearestInt(),
                juce::Justification::centred);
}

void drawGridLine (juce::Graphics& g, juce::Line<float> line, bool emphasised)
{
    // Emphasised lines are the zero axes, drawn in a half-transparent axis colour and slightly
    // thicker than the grid.
    g.setColour (emphasised ? axisColour.withAlpha (0.5f) : gridColour);
    g.drawLine (line, emphasised ? 1.2f : 1.0f);
}

void drawTransferAxes (juce::Graphics& g, const Panel& panel, bool compact)
{
    setFont (g, 14.0f);

    // With i from -4 to 4 in steps of 0.25, nine lines run each way at -1, -0.75, ..., 1; i == 0
    // is the axis through zero.
    for (int i = -4; i <= 4; ++i)
    {
        const auto value = (float) i * 0.25f;
        drawGridLine (g, { panel.x (value), panel.area.getY(), panel.x (value), panel.area.getBottom() }, i == 0);
        drawGridLine (g, { panel.area.getX(), panel.y (value), panel.area.getRight(), panel.y (value) }, i == 0);

        // Only even i get labels, that is every 0.5. For -1, 0 and 1 (i % 4 == 0) the labels have
        // no decimals; for ±0.5 they have one.
        if (i % 2 == 0 && ! compact)
        {
            const auto label = juce::String (value, i % 4 == 0 ? 0 : 1);
            g.setColour (textColour);
            g.drawText (label, juce::Rectangle<float> (60.0f, 18.0f).withCentre ({ panel.x (value), panel.area.getBottom() + 12.0f }).toNearestInt(),
                        juce::Justification::centred);
            // The y tick label is right-aligned in a 44 px box centred 28 px left of the panel,
            // level with its grid line.
            g.drawText (label, juce::Rectangle<float> (44.0f, 18.0f).withRightX (panel.area.getX() - 6.0f).withCentre ({ panel.area.getX() - 28.0f, panel.y (value) }).toNearestInt(),
                        juce::Justification::centredRight);
        }
    }

    // What a clean signal path would do, and the ceiling the plug-in never exceeds.
    const float dashes[] = { 6.0f, 5.0f };
    g.setColour (referenceColour);
    // The dashed diagonal from (-1, -1) to (1, 1) is output equal to input.
    g.drawDashedLine ({ panel.x (-1.0f), panel.y (-1.0f), panel.x (1.0f), panel.y (1.0f) }, dashes, 2, 1.2f);

    // The ceiling is drawn at both +ceilingLevel and -ceilingLevel, because the transfer curve
    // spans negative inputs too.
    for (auto level : { ceilingLevel, -ceilingLevel })
        g.drawDashedLine ({ panel.area.getX(), panel.y (level), panel.area.getRight(), panel.y (level) }, dashes, 2, 1.0f);

    if (! compact)
    {
        setFont (g, 13.0f);
        // The limit label sits 17 px above the upper ceiling line. The unity label sits just below
        // the diagonal at 0.62, where it stays clear of the centre.
        g.drawText ("limit -1.2 dBFS", juce::Rectangle<float> (120.0f, 16.0f).withPosition (panel.area.getX() + 6.0f, panel.y (ceilingLevel) - 17.0f).toNearestInt(),
                    juce::Justification::centredLeft);
        g.drawText ("unity", juce::Rectangle<float> (60.0f, 16.0f).withPosition (panel.x (0.62f), panel.y (0.62f) + 2.0f).toNearestInt(),
                    juce::Justification::centredLeft);
    }
}

void drawFrequencyAxis (juce::Graphics& g, const Panel& panel)
{
    // Each decade from 10 Hz adds lines at 1 to 9 times itself, and only those inside [xMin, xMax]
    // are drawn. For 20 to 20000 Hz the 10000 decade still runs, because it is below xMax, so
    // 20000 gets a line. Nothing below 10 Hz gets a line.
    for (auto decade = 10.0f; decade < panel.xMax; decade *= 10.0f)
        for (int multiple = 1; multiple <= 9; ++multiple)
        {
            const auto frequency = decade * (float) multiple;

            if (frequency >= panel.xMin && frequency <= panel.xMax)
                drawGridLine (g, { panel.x (frequency), panel.area.getY(), panel.x (frequency), panel.area.getBottom() }, false);
        }

    // Lines go at every multiple, but only the 1-2-5 steps from 20 Hz to 20 kHz get labels.
    const std::pair<float, const char*> frequencyLabels[] = { { 20.0f, "20" },     { 50.0f, "50" },   { 100.0f, "100" },
                                                              { 200.0f, "200" },   { 500.0f, "500" }, { 1000.0f, "1k" },
                                                              { 2000.0f, "2k" },   { 5000.0f, "5k" }, { 10000.0f, "10k" },
                                                              { 20000.0f, "20k" } };
    setFont (g, 14.0f);
    g.setColour (textColour);

    for (const auto& [frequency, label] : frequencyLabels)
        if (frequency >= panel.xMin && frequency <= panel.xMax)
            g.drawText (label, juce::Rectangle<float> (50.0f, 18.0f).withCentre ({ panel.x (frequency), panel.area.getBottom() + 12.0f }).toNearestInt(),
                        juce::Justification::centred);
}

void drawDecibelAxis (juce::Graphics& g, const Panel& panel, float stepDb)
{
    setFont (g, 14.0f);

    // The loop starts at the first multiple of stepDb at or above yMin: yMin -130 with step 20
    // gives ceil(-6.5) = -6, which is -120. The 0.5 dB slack keeps a line at yMax when the sum
    // lands just past it.
    for (auto db = std::ceil (panel.yMin / stepDb) * stepDb; db <= panel.yMax + 0.5f; db += stepDb)
    {
        // With a whole-number step the sums are exact in float, so the 0 dB line compares exactly
        // equal and is emphasised.
        drawGridLine (g, { panel.area.getX(), panel.y (db), panel.area.getRight(), panel.y (db) }, tarnwell::exactlyEqual (db, 0.0f));
        g.setColour (textColour);
        // Labels are truncated to whole dB, so steps below 1 dB would repeat labels.
        g.drawText (juce::String ((int) db), juce::Rectangle<float> (44.0f, 18.0f).withCentre ({ panel.area.getX() - 28.0f, panel.y (db) }).toNearestInt(),
                    juce::Justification::centredRight);
    }
}

std::vector<juce::Point<float>> spectrumLine (const std::vector<float>& spectrumDb, double binWidthHz, const Panel& panel)
{
    std::vector<juce::Point<float>> line;

    // The loop starts at bin 1, because the 0 Hz bin cannot be placed on a log axis. Bin frequency
    // is bin × binWidthHz, so with 1 Hz bins, bin 1000 is at 1000 Hz.
    for (size_t bin = 1; bin < spectrumDb.size(); ++bin)
    {
        const auto frequency = (float) ((double) bin * binWidthHz);

        if (frequency >= panel.xMin && frequency <= panel.xMax)
            line.push_back ({ frequency, spectrumDb[bin] });
    }

    return line;
}

void drawCurve (juce::Graphics& g, const Panel& panel, const std::vector<juce::Point<float>>& points, juce::Colour colour,
                float thickness, bool dashed)
{
    juce::Path line;

    // The first point starts the path and the rest join it, giving one open polyline. An empty
    // list leaves the path empty, and nothing is drawn.
    for (size_t i = 0; i < points.size(); ++i)
    {
        const juce::Point<float> point (panel.x (points[i].x), panel.y (points[i].y));

        if (i == 0)
            line.startNewSubPath (point);
        else
            line.lineTo (point);
    }

    const juce::PathStrokeType stroke (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    // Dash lengths scale with thickness, 3 and 2 times it. createDashedStroke returns the outline
    // of the dashes, so that outline is filled rather than stroked again.
    if (dashed)
    {
        const float dashes[] = { 3.0f * thickness, 2.0f * thickness };
        juce::Path dashedLine;
        stroke.createDashedStroke (dashedLine, line, dashes, 2);
        line = dashedLine;
    }

    juce::Graphics::ScopedSaveState saved (g);
    // The clip is the panel grown by the line's thickness, so points on the border keep their full
    // width. Points beyond the x range stop at the edge.
    g.reduceClipRegion (panel.area.expanded (thickness).toNearestInt());
    g.setColour (colour);

    if (dashed)
        g.fillPath (line);
    else
        g.strokePath (line, stroke);
}

void drawPanelBorder (juce::Graphics& g, const Panel& panel)
{
    g.setColour (axisColour);
    g.drawRect (panel.area, 1.5f);
}

void drawLegend (juce::Graphics& g, juce::Point<float> topLeft, const std::vector<LegendEntry>& entries, float width)
{
    constexpr float rowHeight = 20.0f;
    // The box is 20 px per entry plus 6 px of padding above and below, so three entries give a box
    // 72 px high.
    const auto box = juce::Rectangle<float> (topLeft.x, topLeft.y, width, rowHeight * (float) entries.size() + 12.0f);
    g.setColour (backgroundColour.withAlpha (0.9f));
    g.fillRect (box);
    g.setColour (axisColour.withAlpha (0.6f));
    g.drawRect (box, 1.0f);
    setFont (g, 14.0f);

    for (size_t i = 0; i < entries.size(); ++i)
    {
        // rowY is the vertical centre of row i, below the 6 px top padding.
        const auto rowY = box.getY() + 6.0f + rowHeight * (float) i + rowHeight / 2.0f;
        const float dashes[] = { 6.0f, 4.0f };
        g.setColour (entries[i].colour);

        if (entries[i].dashed)
            g.drawDashedLine ({ box.getX() + 10.0f, rowY, box.getX() + 40.0f, rowY }, dashes, 2, 2.0f);
        else
            g.drawLine ({ box.getX() + 10.0f, rowY, box.getX() + 40.0f, rowY }, 2.5f);

        g.setColour (textColour);
        g.drawText (entries[i].text, juce::Rectangle<float> (box.getX() + 48.0f, rowY - rowHeight / 2.0f, width - 54.0f, rowHeight).toNearestInt(),
                    juce::Justification::centredLeft);
    }
}

juce::AudioBuffer<float> sine (double sampleRate, double frequency, float amplitude, int numSamples, int numChannels)
{
    juce::AudioBuffer<float> signal (numChannels, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        // Phase is computed from the sample index in double, not accumulated, so no error builds
        // up over long buffers. Every channel gets the same value.
        const auto sample = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate);

        for (int channel = 0; channel < numChannels; ++channel)
            signal.setSample (channel, i, sample);
    }

    return signal;
}

float toDb (double amplitude)
{
    // Amplitude is raised to 1e-12 before the log, so silence gives -240 dB rather than minus
    // infinity, and the result is then held at floorDb (-140). An amplitude of 0.5 gives about
    // -6.02 dB.
    return (float) juce::jmax ((double) floorDb, 20.0 * std::log10 (juce::jmax (amplitude, 1.0e-12)));
}

// The tables hold one turn of the circle in numSamples steps. numSamples must be positive, because
// amplitude uses it as both modulus and divisor.
WholePeriodAnalyser::WholePeriodAnalyser (int numSamplesInSpan)
    : numSamples (numSamplesInSpan), cosines (static_cast<size_t> (numSamplesInSpan)), sines (static_cast<size_t> (numSamplesInSpan))
{
    for (int k = 0; k < numSamples; ++k)
    {
        const auto phase = juce::MathConstants<double>::twoPi * k / numSamples;
        cosines[size_t (k)] = std::cos (phase);
        sines[size_t (k)] = std::sin (phase);
    }
}

double WholePeriodAnalyser::amplitude (const float* samples, int cycles) const
{
    // Instead of computing cos(2π c i / N) for each sample, the index steps by c mod N through the
    // table and wraps at N, so it always equals c·i mod N. With N = 48000 and c = 1000 it reads 0,
    // 1000, 2000, ... and wraps every 48 samples. samples must hold at least N values.
    const auto step = (size_t) (cycles % numSamples);
    const auto size = (size_t) numSamples;
    size_t index = 0;
    double real = 0.0, imaginary = 0.0;

    for (size_t i = 0; i < size; ++i)
    {
        real += (double) samples[i] * cosines[index];
        // Subtracting the sine terms follows the usual DFT sign, and the magnitude is the same
        // either way.
        imaginary -= (double) samples[i] * sines[index];
        index += step;

        // The step is below size, so one subtraction is always enough to wrap.
        if (index >= size)
            index -= size;
    }

    // 2|X| / N is the peak amplitude of a real sinusoid with a whole number of periods in the
    // span, so a sine of amplitude 0.5 returns 0.5. For cycles 0 the result is twice the absolute
    // mean, not the mean.
    return 2.0 * std::hypot (real, imaginary) / numSamples;
}

std::vector<double> WholePeriodAnalyser::harmonics (const float* samples, int cycles, int numHarmonics) const
{
    std::vector<double> amplitudes;

    for (int n = 1; n <= numHarmonics; ++n)
        amplitudes.push_back (amplitude (samples, (int) ((juce::int64) n * cycles % numSamples)));

    return amplitudes;
}

double mean (const float* samples, int numSamples)
{
    double sum = 0.0;

    for (int i = 0; i < numSamples; ++i)
        sum += samples[i];

    // The sum is kept in double so long spans keep precision. With zero samples the result is 0/0,
    // which is NaN.
    return sum / numSamples;
}
} // namespace tarnwell::cli::plot
