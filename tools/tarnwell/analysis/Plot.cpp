/*
 * Measures a processor's behaviour and renders it as a single image. measure builds two processors
 * from the same settings. The first is fed a slow full-scale sine, and the last period is kept as
 * input/output pairs. The second is fed the test sine; its settling stretch is dropped and one
 * second of output becomes an FFT spectrum and a list of harmonic levels. drawPlot puts the
 * transfer curve and the annotated spectrum side by side, and writePng stores the image through a
 * PendingFile that commits only after every write step succeeds. Processors may run oversampled,
 * but every signal here stays at Measurement::sampleRate.
 */
#include "analysis/Plot.h"

#include "analysis/PlotHelpers.h"
#include "render/Oversampler.h"
#include "render/Render.h"

namespace tarnwell::cli
{
namespace
{
using namespace plot;

constexpr double transferFrequency = 10.0; // slow enough that the tone filters do not shape it
// 2^15 = 32768 samples per transform; spectrum reads exactly that many, so any buffer passed to it
// must be at least that long.
constexpr int fftOrder = 15;
constexpr double highestHarmonicHz = 20000.0;
// Half a second of output at the measuring rate is processed and thrown away before analysis so
// that parameter ramps have settled.
constexpr int settleSamples = (int) (Measurement::sampleRate / 2.0);

// A measuring processor runs at this many times the measuring rate; its signals stay at that rate.
int oversamplingOf (const juce::AudioProcessor& processor)
{
    // Rounded rather than truncated, so a rate of 4 × 48 kHz gives 4 even if the division lands a
    // hair below it.
    return (int) std::lround (processor.getSampleRate() / Measurement::sampleRate);
}

// Returns the level in dB of each bin below Nyquist and reports their count through numBins; only
// the first 32768 samples are read.
std::vector<float> spectrum (const float* samples, int& numBins)
{
    const int size = 1 << fftOrder;
    juce::dsp::FFT fft (fftOrder);
    // JUCE's frequency-only transform works in place and needs twice the FFT size in floats; the
    // upper half starts as zeros.
    std::vector<float> data (size_t (2 * size), 0.0f);
    double windowSum = 0.0;

    // Four-term Blackman-Harris: side lobes below -92 dB keep the harmonics apart.
    for (int i = 0; i < size; ++i)
    {
        // Dividing by size - 1 makes the window symmetric, reaching zero phase at both ends.
        const auto phase = juce::MathConstants<double>::twoPi * i / (size - 1);
        const auto window = 0.35875 - 0.48829 * std::cos (phase) + 0.14128 * std::cos (2 * phase)
                          - 0.01168 * std::cos (3 * phase);
        data[size_t (i)] = (float) (samples[i] * window);
        windowSum += window;
    }

    fft.performFrequencyOnlyForwardTransform (data.data());
    // Magnitudes above size / 2 mirror the lower half for real input, so they are dropped.
    numBins = size / 2;
    std::vector<float> levels (static_cast<size_t> (numBins));

    // Dividing by the window sum undoes the window's gain, and the factor 2 restores the half of a
    // real sine's energy that sits in negative frequencies, so a bin-centred full-scale sine reads
    // about 0 dB.
    for (int bin = 0; bin < numBins; ++bin)
        levels[size_t (bin)] = toDb (2.0 * data[size_t (bin)] / windowSum);

    return levels;
}

void drawTransfer (juce::Graphics& g, const Panel& panel, const Measurement& measurement)
{
    drawTransferAxes (g, panel);
    drawCurve (g, panel, measurement.transfer, curveColour, 2.5f);
    drawPanelBorder (g, panel);
}

juce::String ordinal (int n)
{
    // Only 2 and 3 get special suffixes; the caller asks only for 2 to 5.
    const auto suffix = n == 2 ? "nd" : n == 3 ? "rd" : "th";
    return juce::String (n) + suffix;
}

void drawSpectrum (juce::Graphics& g, const Panel& panel, const Measurement& measurement)
{
    drawDecibelAxis (g, panel, 20.0f);
    drawFrequencyAxis (g, panel);

    drawCurve (g, panel, spectrumLine (measurement.spectrumDb, measurement.binWidthHz, panel), curveColour, 1.5f);

    // Each harmonic as a marker with its level; the 2nd and 3rd are what the ear notices first.
    for (size_t index = 0; index < measurement.harmonicsDb.size(); ++index)
    {
        // Index 0 is the fundamental, so entry n - 1 is drawn at n times the test frequency.
        const auto n = (int) index + 1;
        const auto level = measurement.harmonicsDb[index];
        const juce::Point<float> point (panel.x ((float) (n * Measurement::testFrequency)), panel.y (level));

        // Harmonics at or below the panel floor are skipped rather than drawn on its bottom edge.
        if (level <= panel.yMin)
            continue;

        g.setColour (harmonicColour);
        g.fillEllipse (juce::Rectangle<float> (9.0f, 9.0f).withCentre (point));

        // Only harmonics 1 to 9 get a number above their dot.
        if (n <= 9)
        {
            setFont (g, 13.0f, true);
            g.setColour (textColour);
            g.drawText (juce::String (n), juce::Rectangle<float> (24.0f, 16.0f).withCentre ({ point.x, point.y - 14.0f }).toNearestInt(),
                        juce::Justification::centred);
        }
    }

    // The numbers a musician compares between settings, where the spectrum leaves room.
    const auto box = juce::Rectangle<float> (panel.x (30.0f), panel.y (-52.0f), 330.0f, 150.0f);
    g.setColour (backgroundColour.withAlpha (0.9f));
    g.fillRect (box);
    g.setColour (axisColour.withAlpha (0.6f));
    g.drawRect (box, 1.0f);

    juce::StringArray rows;
    // An empty harmonic list shows the floor level instead of indexing into it.
    rows.add ("Fundamental   " + juce::String (measurement.harmonicsDb.empty() ? floorDb : measurement.harmonicsDb[0], 1) + " dBFS");

    // harmonicRelativeDb gives the floor for any harmonic that was not measured.
    for (int n = 2; n <= 5; ++n)
        rows.add (ordinal (n) + " harmonic   " + juce::String (measurement.harmonicRelativeDb (n), 1) + " dB");

    rows.add ("(harmonics in dB relative to the fundamental)");
    setFont (g, 14.0f);
    g.setColour (textColour);

    // Each row is drawn 22 px below the one before, inside the box's padding.
    for (int row = 0; row < rows.size(); ++row)
        g.drawText (rows[row], box.reduced (10.0f, 8.0f).withHeight (22.0f).translated (0.0f, 22.0f * (float) row).toNearestInt(),
                    juce::Justification::centredLeft);

    drawPanelBorder (g, panel);
}
} // namespace

std::unique_ptr<OrvaneAudioProcessor> createMeasuringProcessor (const Settings& settings, const juce::File& stateFile,
                                                                juce::String& error, int oversampling)
{
    // Mono, with both rate and block size scaled by the factor, so each block still covers the
    // same stretch of time.
    return createPreparedProcessor (1, Measurement::sampleRate * oversampling, Measurement::blockSize * oversampling,
                                    settings, stateFile, error);
}

float Measurement::harmonicRelativeDb (int n) const
{
    // Out-of-range n gives the floor instead of reading past the end; n = 1 always gives 0 dB.
    if (n < 1 || (size_t) n > harmonicsDb.size())
        return floorDb;

    return harmonicsDb[size_t (n - 1)] - harmonicsDb[0];
}

std::vector<juce::Point<float>> measureTransfer (OrvaneAudioProcessor& processor, juce::int64& nonFiniteSamples)
{
    // Three periods: the first two let the controls' ramps settle, the third is shown.
    const auto period = (int) (Measurement::sampleRate / transferFrequency);
    // At 48 kHz one period is 4800 samples, so 14400 samples are processed.
    const auto input = sine (Measurement::sampleRate, transferFrequency, 1.0f, 3 * period);
    // The copy is processed in place while the input stays untouched to supply the x values.
    auto output = input;
    processInBlocksOversampled (processor, output, Measurement::blockSize, oversamplingOf (processor));
    nonFiniteSamples += countNonFinite (output.getReadPointer (0), output.getNumSamples());

    std::vector<juce::Point<float>> transfer;

    // Every fourth sample of the third period: 1200 points at 48 kHz.
    for (int i = 2 * period; i < 3 * period; i += 4)
        transfer.push_back ({ input.getSample (0, i), output.getSample (0, i) });

    return transfer;
}

juce::AudioBuffer<float> measureSineResponse (OrvaneAudioProcessor& processor, double frequency, float levelDb,
                                              int analysedSamples)
{
    auto signal = sine (Measurement::sampleRate, frequency, juce::Decibels::decibelsToGain (levelDb),
                        settleSamples + analysedSamples);
    processInBlocksOversampled (processor, signal, Measurement::blockSize, oversamplingOf (processor));

    juce::AudioBuffer<float> analysed (1, analysedSamples);
    // Skips the settling samples, so only the settled part is returned.
    analysed.copyFrom (0, 0, signal, 0, settleSamples, analysedSamples);
    return analysed;
}

juce::Result measure (const Settings& settings, const juce::File& stateFile, Measurement& measurement,
                      int oversampling)
{
    juce::String error;
    // Reset so that a reused Measurement does not accumulate counts from an earlier call.
    measurement.nonFiniteSamples = 0;
    measurement.oversampling = oversampling;

    {
        // This processor lives only inside the block; the spectrum uses a second, freshly made
        // one, so the transfer test leaves no state in it.
        auto processor = createMeasuringProcessor (settings, stateFile, error, oversampling);

        if (processor == nullptr)
            return juce::Result::fail (error);

        measurement.settingsText = describeSettings (*processor, true);
        measurement.transfer = measureTransfer (*processor, measurement.nonFiniteSamples);
    }

    // Spectrum: the test sine, analysed over a whole number of its periods.
    auto processor = createMeasuringProcessor (settings, stateFile, error, oversampling);

    if (processor == nullptr)
        return juce::Result::fail (error);

    // WholePeriodAnalyser expects a whole number of test periods; one second of samples gives
    // exactly that for an integral test frequency.
    const auto analysed = (int) Measurement::sampleRate; // 1000 periods of 1 kHz
    const auto output = measureSineResponse (*processor, Measurement::testFrequency, Measurement::testLevelDb, analysed);
    const auto* samples = output.getReadPointer (0);
    measurement.nonFiniteSamples += countNonFinite (samples, analysed);
    int numBins = 0;
    measurement.spectrumDb = spectrum (samples, numBins);
    // Bin width follows the FFT length, not the analysed length: 48000 / 32768 ≈ 1.46 Hz.
    measurement.binWidthHz = Measurement::sampleRate / (double) (1 << fftOrder);

    measurement.harmonicsDb.clear();
    // 20000 / 1000 gives 20 harmonics, the fundamental included.
    const auto numHarmonics = (int) (highestHarmonicHz / Measurement::testFrequency);

    for (auto amplitude : WholePeriodAnalyser (analysed).harmonics (samples, (int) Measurement::testFrequency, numHarmonics))
        measurement.harmonicsDb.push_back (toDb (amplitude));

    return juce::Result::ok();
}

juce::Image drawPlot (const Measurement& measurement)
{
    constexpr int width = 1500, height = 680;
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (backgroundColour);

    g.setColour (textColour);
    setFont (g, 24.0f, true);
    g.drawText ("Tarn Well Tube Saturation", 30, 14, width - 60, 30, juce::Justification::centredLeft);
    setFont (g, 17.0f);
    // The oversampling note is added only when the factor is above 1.
    const auto processing = measurement.oversampling > 1 ? "  (processed at " + juce::String (measurement.oversampling) + "x 48 kHz)"
                                                         : juce::String();
    g.drawFittedText ("Settings: " + measurement.settingsText + processing, 30, 46, width - 60, 24, juce::Justification::centredLeft, 1);

    const Panel transfer { { 110.0f, 140.0f, 460.0f, 460.0f }, -1.0f, 1.0f, -1.0f, 1.0f };
    drawFrame (g, transfer, "Transfer curve (10 Hz sine, full scale)", "Input level (full scale = 1)",
               "Output level (full scale = 1)");
    drawTransfer (g, transfer, measurement);

    const Panel spectrumPanel { { 700.0f, 140.0f, 770.0f, 460.0f }, 20.0f, 24000.0f, floorDb, 0.0f, true };
    drawFrame (g, spectrumPanel, "Spectrum of a 1 kHz sine at -6 dBFS (dots: harmonics 1, 2, 3, ...)",
               "Frequency (Hz)", "Level (dBFS)");
    drawSpectrum (g, spectrumPanel, measurement);

    return image;
}

juce::Result writePng (const juce::Image& image, const juce::File& output)
{
    // All failure paths return before commit, so a failed write never reaches commit.
    PendingFile pending (output);

    {
        // The stream is scoped so it is closed before commit runs.
        auto stream = pending.createOutputStream();

        if (stream == nullptr)
            return juce::Result::fail ("cannot write in the output folder: "
                                       + output.getParentDirectory().getFullPathName());

        juce::PNGImageFormat png;

        if (! png.writeImageToStream (image, *stream))
            return juce::Result::fail ("cannot write the PNG: " + output.getFullPathName());

        // Flushing first makes buffered write errors show up in the status check below.
        stream->flush();

        if (stream->getStatus().failed())
            return juce::Result::fail ("write error (disk full?): " + output.getFullPathName());
    }

    return pending.commit();
}
} // namespace tarnwell::cli
