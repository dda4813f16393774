#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include <vector>

// What every figure of tarnwell shares: its look (colours, fonts, axes, grids) and the few
// signal tools that its measurements are made with.
namespace tarnwell::cli::plot
{
constexpr float ceilingLevel = 0.8709636f; // the output soft clip's limit, -1.2 dBFS
constexpr float floorDb = -140.0f;

const auto backgroundColour = juce::Colour (0xffffffff);
const auto gridColour = juce::Colour (0xffe2e5ea);
const auto axisColour = juce::Colour (0xff4a5060);
const auto textColour = juce::Colour (0xff1d2230);
const auto curveColour = juce::Colour (0xff1f6fd1);
const auto harmonicColour = juce::Colour (0xffd1451f);
const auto referenceColour = juce::Colour (0xff9aa1ad);

// Colours for several curves in one plot, light to dark in the order they are usually read
// (small to large amount, low to high cutoff); each stays apart from its neighbours in greyscale.
juce::Colour seriesColour (int index);

// A plot area with value-to-pixel mapping.
struct Panel
{
    juce::Rectangle<float> area;
    float xMin, xMax, yMin, yMax;
    bool logX = false;

    float x (float value) const;
    float y (float value) const; // clamped to the panel
};

// Graphics::setFont (float) keeps the current style, so the style is always set explicitly.
void setFont (juce::Graphics& g, float height, bool bold = false);

// Title above the panel, x label below it, y label turned along its left side.
void drawFrame (juce::Graphics& g, const Panel& panel, const juce::String& title, const juce::String& xLabel,
                const juce::String& yLabel);

void drawGridLine (juce::Graphics& g, juce::Line<float> line, bool emphasised);

// Grid for output against input from -1 to 1 with the unity line and the output ceiling;
// compact leaves out the tick and reference labels, for small multiples.
void drawTransferAxes (juce::Graphics& g, const Panel& panel, bool compact = false);

// Vertical lines at 1-2-5 steps of each decade, labelled, for a log frequency axis.
void drawFrequencyAxis (juce::Graphics& g, const Panel& panel);

// Horizontal lines every stepDb, labelled, with 0 dB emphasised.
void drawDecibelAxis (juce::Graphics& g, const Panel& panel, float stepDb);

// The points as one line, clipped to the panel; dashed when asked.
void drawCurve (juce::Graphics& g, const Panel& panel, const std::vector<juce::Point<float>>& points, juce::Colour colour,
                float thickness, bool dashed = false);

// A spectrum (one level in dB per bin of binWidthHz, from 0 Hz) as the points of a line over the
// panel's frequency range, the 0 Hz bin left out.
std::vector<juce::Point<float>> spectrumLine (const std::vector<float>& spectrumDb, double binWidthHz, const Panel& panel);

void drawPanelBorder (juce::Graphics& g, const Panel& panel);

struct LegendEntry
{
    juce::String text;
    juce::Colour colour;
    bool dashed = false;
};

// A boxed legend whose top-left corner is at topLeft.
void drawLegend (juce::Graphics& g, juce::Point<float> topLeft, const std::vector<LegendEntry>& entries, float width);

// A sine of amplitude `amplitude` on every channel, starting at phase 0.
juce::AudioBuffer<float> sine (double sampleRate, double frequency, float amplitude, int numSamples, int numChannels = 1);

float toDb (double amplitude);

// Amplitudes of whole-period components of a span of numSamples samples, by the discrete
// Fourier transform at those frequencies only: other whole-period components of the span
// (harmonics, aliases, noise at other bins) do not leak into them.
class WholePeriodAnalyser
{
public:
    explicit WholePeriodAnalyser (int numSamples);

    // Amplitude of the component that completes `cycles` periods in the span.
    double amplitude (const float* samples, int cycles) const;

    // Amplitudes of harmonics 1 to numHarmonics of a fundamental of `cycles` periods in the span.
    std::vector<double> harmonics (const float* samples, int cycles, int numHarmonics) const;

private:
    // One turn of the unit circle in numSamples steps: harmonic n of c cycles is at index n c i.
    int numSamples;
    std::vector<double> cosines, sines;
};

double mean (const float* samples, int numSamples);
} // namespace tarnwell::cli::plot
