/*
 * Measures the processor under given settings and draws the result as a PNG report. measure runs
 * two freshly prepared processors: a 10 Hz full-scale sine gives the transfer curve, and the test
 * sine gives the spectrum and harmonic levels, all stored in a Measurement. drawPlot then lays out
 * a linear transfer panel and a log-frequency spectrum panel, each described by a Panel, via
 * drawFrame, drawTransfer and drawSpectrum. writePng writes into a PendingFile's temporary file
 * and returns the result of commit only when every write step succeeded.
 */
#include "Plot.h"

#include "Render.h"

#include <complex>

namespace tarnwell::cli
{
namespace
{
constexpr double transferFrequency = 10.0; // slow enough that the tone filters do not shape it
constexpr int fftOrder = 15;
// With the 1 kHz test sine this gives harmonics 1 to 20.
constexpr double highestHarmonicHz = 20000.0;
constexpr float ceilingLevel = 0.8709636f; // the output soft clip's limit, -1.2 dBFS
// The lowest level reported or drawn: toDb clamps to it, harmonicRelativeDb returns it when out of
// range, and it is the spectrum panel's bottom.
constexpr float floorDb = -140.0f;

// Mono buffer whose phase is taken from the sample index, so the sine starts at zero.
juce::AudioBuffer<float> sine (double frequency, float amplitude, int numSamples)
{
    juce::AudioBuffer<float> signal (1, numSamples);

    for (int i = 0; i < numSamples; ++i)
        signal.setSample (0, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i
                                                              / Measurement::sampleRate));

    return signal;
}

float toDb (double amplitude)
{
    // The 1e-12 floor (-240 dB) keeps log10 away from zero, and the result is then clamped to -140
    // dB. For example, amplitude 0.5 gives about -6.02 dB.
    return (float) juce::jmax ((double) floorDb, 20.0 * std::log10 (juce::jmax (amplitude, 1.0e-12)));
}

// Amplitude of the component at exactly `frequency`, over a span holding whole periods of it.
double amplitudeAt (const float* samples, int numSamples, double frequency)
{
    // A single-bin DFT. For a sine of amplitude A at exactly this frequency over whole periods,
    // |sum| is A * N / 2, so the return value is A. A fractional number of periods would leak into
    // the result.
    std::complex<double> sum;
    const auto step = juce::MathConstants<double>::twoPi * frequency / Measurement::sampleRate;

    for (int i = 0; i < numSamples; ++i)
        sum += (double) samples[i] * std::polar (1.0, -step * i);

    return 2.0 * std::abs (sum) / numSamples;
}

// Applies a window to the first 2^15 samples, transforms them, and returns the dB level of bins 0
// to 16383; numBins is set through the reference.
std::vector<float> spectrum (const float* samples, int& numBins)
{
    const int size = 1 << fftOrder;
    juce::dsp::FFT fft (fftOrder);
    // The frequency-only transform needs a buffer twice the FFT size.
    std::vector<float> data (size_t (2 * size), 0.0f);
    double windowSum = 0.0;

    // Four-term Blackman-Harris: side lobes below -92 dB keep the harmonics apart.
    for (int i = 0; i < size; ++i)
    {
        // Dividing by size - 1 makes the window symmetric, with both ends at the same value.
        const auto phase = juce::MathConstants<double>::twoPi * i / (size - 1);
        const auto window = 0.35875 - 0.48829 * std::cos (phase) + 0.14128 * std::cos (2 * phase)
                          - 0.01168 * std::cos (3 * phase);
        data[size_t (i)] = (float) (samples[i] * window);
        windowSum += window;
    }

    fft.performFrequencyOnlyForwardTransform (data.data());
    numBins = size / 2;
    std::vector<float> levels (static_cast<size_t> (numBins));

    for (int bin = 0; bin < numBins; ++bin)
        levels[size_t (bin)] = toDb (2.0 * data[size_t (bin)] / windowSum);

    return levels;
}

// A plot area with value-to-pixel mapping.
struct Panel
{
    juce::Rectangle<float> area;
    float xMin, xMax, yMin, yMax;
    bool logX = false;

    float x (float value) const
    {
        // On a log axis, for example from 20 Hz to 24 kHz, 1000 Hz maps to ln(50) / ln(1200),
        // about 0.552 of the width. x does not clamp.
        const auto p = logX ? std::log (value / xMin) / std::log (xMax / xMin) : (value - xMin) / (xMax - xMin);
        return area.getX() + area.getWidth() * p;
    }

    float y (float value) const
    {
        // Values are clamped to the range, so out-of-range levels sit on the edge. Screen y grows
        // downward, hence the subtraction from the bottom.
        return area.getBottom() - area.getHeight() * (juce::jlimit (yMin, yMax, value) - yMin) / (yMax - yMin);
    }
};

const auto backgroundColour = juce::Colour (0xffffffff);
const auto gridColour = juce::Colour (0xffe2e5ea);
const auto axisColour = juce::Colour (0xff4a5060);
const auto textColour = juce::Colour (0xff1d2230);
const auto curveColour = juce::Colour (0xff1f6fd1);
const auto harmonicColour = juce::Colour (0xffd1451f);
const auto referenceColour = juce::Colour (0xff9aa1ad);

// Graphics::setFont (float) keeps the current style, so the style is always set explicitly.
void setFont (juce::Graphics& g, float height, bool bold = false)
{
    g.setFont (g.getCurrentFont().withHeight (height).withStyle (bold ? juce::Font::bold : juce::Font::plain));
}

// The title sits 40 px above the panel and the x label 30 px below it. The y label is drawn in a
// box as long as the panel's height, rotated a quarter turn about a point 62 px left of the panel;
// the saved state undoes the rotation on return.
void drawFrame (juce::Graphics& g, const Panel& panel, const juce::String& title, const juce::String& xLabel,
                const juce::String& yLabel)
{
    g.setColour (textColour);
    setFont (g, 20.0f, true);
    g.drawText (title, panel.area.withY (panel.area.getY() - 40.0f).withHeight (28.0f).toNearestInt(),
                juce::Justification::centredLeft);

    setFont (g, 16.0f);
    g.drawText (xLabel, panel.area.withY (panel.area.getBottom() + 30.0f).withHeight (22.0f).toNearestInt(),
                juce::Justification::centred);

    juce::Graphics::ScopedSaveState saved (g);
    const auto centre = juce::Point<float> (panel.area.getX() - 62.0f, panel.area.getCentreY());
    g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, centre.x, centre.y));
    g.drawText (yLabel, juce::Rectangle<float> (panel.area.getHeight(), 22.0f).withCentre (centre).toNearestInt(),
                juce::Justification::centred);
}

void drawGridLine (juce::Graphics& g, juce::Line<float> line, bool emphasised)
{
    g.setColour (emphasised ? axisColour.withAlpha (0.5f) : gridColour);
    g.drawLine (line, emphasised ? 1.2f : 1.0f);
}

void drawTransfer (juce::Graphics& g, const Panel& panel, const Measurement& measurement)
{
    setFont (g, 14.0f);

    // Grid lines from -1 to 1 every 0.25, with the zero lines emphasised as axes. Every second
    // line is labelled: -1, 0 and 1 with no decimals, ±0.5 with one.
    for (int i = -4; i <= 4; ++i)
    {
        const auto value = (float) i * 0.25f;
        drawGridLine (g, { panel.x (value), panel.area.getY(), panel.x (value), panel.area.getBottom() }, i == 0);
        drawGridLine (g, { panel.area.getX(), panel.y (value), panel.area.getRight(), panel.y (value) }, i == 0);

        if (i % 2 == 0)
        {
            const auto label = juce::String (value, i % 4 == 0 ? 0 : 1);
            g.setColour (textColour);
            g.drawText (label, juce::Rectangle<float> (60.0f, 18.0f).withCentre ({ panel.x (value), panel.area.getBottom() + 12.0f }).toNearestInt(),
                        juce::Justification::centred);
            g.drawText (label, juce::Rectangle<float> (44.0f, 18.0f).withRightX (panel.area.getX() - 6.0f).withCentre ({ panel.area.getX() - 28.0f, panel.y (value) }).toNearestInt(),
                        juce::Justification::centredRight);
        }
    }

    // What a clean signal path would do, and the ceiling the plug-in never exceeds.
    const float dashes[] = { 6.0f, 5.0f };
    g.setColour (referenceColour);
    // The diagonal where output equals input.
    g.drawDashedLine ({ panel.x (-1.0f), panel.y (-1.0f), panel.x (1.0f), panel.y (1.0f) }, dashes, 2, 1.2f);

    // Dashed lines at plus and minus the ceiling level.
    for (auto level : { ceilingLevel, -ceilingLevel })
        g.drawDashedLine ({ panel.area.getX(), panel.y (level), panel.area.getRight(), panel.y (level) }, dashes, 2, 1.0f);

    setFont (g, 13.0f);
    g.drawText ("limit -1.2 dBFS", juce::Rectangle<float> (120.0f, 16.0f).withPosition (panel.area.getX() + 6.0f, panel.y (ceilingLevel) - 17.0f).toNearestInt(),
                juce::Justification::centredLeft);
    g.drawText ("unity", juce::Rectangle<float> (60.0f, 16.0f).withPosition (panel.x (0.62f), panel.y (0.62f) + 2.0f).toNearestInt(),
                juce::Justification::centredLeft);

    juce::Path curve;

    // Points are joined in time order over one period, so the path goes up and back down the
    // curve. If the output depends on direction, the two passes show as separate branches.
    for (size_t i = 0; i < measurement.transfer.size(); ++i)
    {
        const auto point = juce::Point<float> (panel.x (measurement.transfer[i].x), panel.y (measurement.transfer[i].y));

        if (i == 0)
            curve.startNewSubPath (point);
        else
            curve.lineTo (point);
    }

    g.setColour (curveColour);
    g.strokePath (curve, juce::PathStrokeType (2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    g.setColour (axisColour);
    g.drawRect (panel.area, 1.5f);
}

juce::String ordinal (int n)
{
    // Called only with 2 to 5, where these suffixes are right.
    const auto suffix = n == 2 ? "nd" : n == 3 ? "rd" : "th";
    return juce::String (n) + suffix;
}

void drawSpectrum (juce::Graphics& g, const Panel& panel, const Measurement& measurement)
{
    setFont (g, 14.0f);

    // Lines every 20 dB from yMin up to yMax. The extra 0.5 lets 0 dB in despite float drift, and
    // 0 dB is emphasised.
    for (auto db = panel.yMin; db <= panel.yMax + 0.5f; db += 20.0f)
    {
        drawGridLine (g, { panel.area.getX(), panel.y (db), panel.area.getRight(), panel.y (db) }, tarnwell::exactlyEqual (db, 0.0f));
        g.setColour (textColour);
        g.drawText (juce::String ((int) db), juce::Rectangle<float> (44.0f, 18.0f).withCentre ({ panel.area.getX() - 28.0f, panel.y (db) }).toNearestInt(),
                    juce::Justification::centredRight);
    }

    // Minor lines at 1 to 9 tenths of each decade (10 Hz to 9 kHz), minus those outside the panel,
    // such as 10 Hz.
    for (auto decade : { 100.0f, 1000.0f, 10000.0f })
        for (int multiple = 1; multiple <= 9; ++multiple)
        {
            const auto frequency = decade * (float) multiple / 10.0f;

            if (frequency < panel.xMin || frequency > panel.xMax)
                continue;

            drawGridLine (g, { panel.x (frequency), panel.area.getY(), panel.x (frequency), panel.area.getBottom() }, false);
        }

    const std::pair<float, const char*> frequencyLabels[] = { { 50.0f, "50" },    { 100.0f, "100" }, { 200.0f, "200" },
                                                              { 500.0f, "500" },  { 1000.0f, "1k" }, { 2000.0f, "2k" },
                                                              { 5000.0f, "5k" },  { 10000.0f, "10k" }, { 20000.0f, "20k" } };
    g.setColour (textColour);

    for (const auto& [frequency, label] : frequencyLabels)
        g.drawText (label, juce::Rectangle<float> (50.0f, 18.0f).withCentre ({ panel.x (frequency), panel.area.getBottom() + 12.0f }).toNearestInt(),
                    juce::Justification::centred);

    juce::Path line;
    bool started = false;

    // Bin 0 is skipped because 0 Hz has no place on a log axis. Bins below xMin or above xMax are
    // skipped as well.
    for (size_t bin = 1; bin < measurement.spectrumDb.size(); ++bin)
    {
        const auto frequency = (float) ((double) bin * measurement.binWidthHz);

        if (frequency < panel.xMin || frequency > panel.xMax)
            continue;

        const juce::Point<float> point (panel.x (frequency), panel.y (measurement.spectrumDb[bin]));

        if (! started)
            line.startNewSubPath (point);
        else
            line.lineTo (point);

        started = true;
    }

    {
        juce::Graphics::ScopedSaveState saved (g);
        // Clipping keeps the stroke's width from spilling over the frame.
        g.reduceClipRegion (panel.area.toNearestInt());
        g.setColour (curveColour);
        g.strokePath (line, juce::PathStrokeType (1.5f));
    }

    // Each harmonic as a marker with its level; the 2nd and 3rd are what the ear notices first.
    for (size_t index = 0; index < measurement.harmonicsDb.size(); ++index)
    {
        const auto n = (int) index + 1;
        const auto level = measurement.harmonicsDb[index];
        const juce::Point<float> point (panel.x ((float) (n * Measurement::testFrequency)), panel.y (level));

        // Harmonics at or below the panel floor, such as one clamped to -140 dB, get no marker.
        if (level <= panel.yMin)
            continue;

        g.setColour (harmonicColour);
        g.fillEllipse (juce::Rectangle<float> (9.0f, 9.0f).withCentre (point));

        // Only harmonics 1 to 9 get a number over their dot.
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
    // The fundamental's absolute level, or the floor if no harmonics were measured.
    rows.add ("Fundamental   " + juce::String (measurement.harmonicsDb.empty() ? floorDb : measurement.harmonicsDb[0], 1) + " dBFS");

    for (int n = 2; n <= 5; ++n)
        rows.add (ordinal (n) + " harmonic   " + juce::String (measurement.harmonicRelativeDb (n), 1) + " dB");

    rows.add ("(harmonics in dB relative to the fundamental)");
    setFont (g, 14.0f);
    g.setColour (textColour);

    for (int row = 0; row < rows.size(); ++row)
        g.drawText (rows[row], box.reduced (10.0f, 8.0f).withHeight (22.0f).translated (0.0f, 22.0f * (float) row).toNearestInt(),
                    juce::Justification::centredLeft);

    g.setColour (axisColour);
    g.drawRect (panel.area, 1.5f);
}
} // namespace

// For example, a fundamental at -6.0 dB and a 3rd harmonic at -50.0 dB give -44.0 for n = 3. An n
// outside 1 to the number of harmonics measured returns the floor.
float Measurement::harmonicRelativeDb (int n) const
{
    if (n < 1 || (size_t) n > harmonicsDb.size())
        return floorDb;

    return harmonicsDb[size_t (n - 1)] - harmonicsDb[0];
}

juce::Result measure (const Settings& settings, const juce::File& stateFile, Measurement& measurement)
{
    constexpr int blockSize = 512;
    juce::String error;

    // Transfer: one period of a full-scale slow sine, after the controls' ramps have settled.
    {
        // Each analysis gets its own processor, so the spectrum run does not inherit the transfer
        // run's state. On failure, error holds the message.
        auto processor = createPreparedProcessor (1, Measurement::sampleRate, blockSize, settings, stateFile, error);

        if (processor == nullptr)
            return juce::Result::fail (error);

        measurement.settingsText = describeSettings (*processor, true);

        // Three periods are processed; the first two let the ramps settle, and only the third is
        // sampled, every fourth sample.
        const auto period = (int) (Measurement::sampleRate / transferFrequency);
        const auto input = sine (transferFrequency, 1.0f, 3 * period);
        auto output = input;
        processInBlocks (*processor, output, blockSize);
        measurement.nonFiniteSamples = countNonFinite (output.getReadPointer (0), output.getNumSamples());

        // Cleared so that a repeated call does not append to earlier points.
        measurement.transfer.clear();

        for (int i = 2 * period; i < 3 * period; i += 4)
            measurement.transfer.push_back ({ input.getSample (0, i), output.getSample (0, i) });
    }

    // Spectrum: the -6 dBFS test sine, analysed over a whole number of its periods.
    {
        auto processor = createPreparedProcessor (1, Measurement::sampleRate, blockSize, settings, stateFile, error);

        if (processor == nullptr)
            return juce::Result::fail (error);

        // Half a second is processed but not analysed.
        const auto settle = (int) (Measurement::sampleRate / 2.0);
        const auto analysed = (int) Measurement::sampleRate; // 1000 periods of 1 kHz
        auto signal = sine (Measurement::testFrequency, juce::Decibels::decibelsToGain (Measurement::testLevelDb),
                            settle + analysed);
        processInBlocks (*processor, signal, blockSize);
        // Added to the transfer run's count, so the total covers both runs.
        measurement.nonFiniteSamples += countNonFinite (signal.getReadPointer (0), signal.getNumSamples());

        const auto* samples = signal.getReadPointer (0, settle);
        int numBins = 0;
        measurement.spectrumDb = spectrum (samples, numBins);
        // The width of each of the 2^15-point transform's bins, in Hz.
        measurement.binWidthHz = Measurement::sampleRate / (double) (1 << fftOrder);

        measurement.harmonicsDb.clear();

        // The harmonics are measured by the single-bin DFT over the whole analysed second, which
        // holds whole periods of every multiple of the test frequency.
        for (int n = 1; n * Measurement::testFrequency <= highestHarmonicHz; ++n)
            measurement.harmonicsDb.push_back (toDb (amplitudeAt (samples, analysed, n * Measurement::testFrequency)));
    }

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
    g.drawFittedText ("Settings: " + measurement.settingsText, 30, 46, width - 60, 24, juce::Justification::centredLeft, 1);

    // Aggregate order: area, xMin, xMax, yMin, yMax, with logX left false.
    const Panel transfer { { 110.0f, 140.0f, 460.0f, 460.0f }, -1.0f, 1.0f, -1.0f, 1.0f };
    drawFrame (g, transfer, "Transfer curve (10 Hz sine, full scale)", "Input level (full scale = 1)",
               "Output level (full scale = 1)");
    drawTransfer (g, transfer, measurement);

    // Log frequency from 20 Hz to 24 kHz, and levels from -140 to 0 dB.
    const Panel spectrumPanel { { 700.0f, 140.0f, 770.0f, 460.0f }, 20.0f, 24000.0f, floorDb, 0.0f, true };
    drawFrame (g, spectrumPanel, "Spectrum of a 1 kHz sine at -6 dBFS (dots: harmonics 1, 2, 3, ...)",
               "Frequency (Hz)", "Level (dBFS)");
    drawSpectrum (g, spectrumPanel, measurement);

    return image;
}

juce::Result writePng (const juce::Image& image, const juce::File& output)
{
    PendingFile pending (output);

    {
        // The inner scope destroys the stream, closing the file, before commit runs. Any early
        // return skips commit.
        auto stream = pending.getTemporaryFile().createOutputStream();

        if (stream == nullptr || stream->failedToOpen())
            return juce::Result::fail ("cannot write in the output folder: "
                                       + output.getParentDirectory().getFullPathName());

        juce::PNGImageFormat png;

        if (! png.writeImageToStream (image, *stream))
            return juce::Result::fail ("cannot write the PNG: " + output.getFullPathName());

        // Flushing first makes buffered write errors show in the status checked next.
        stream->flush();

        if (stream->getStatus().failed())
            return juce::Result::fail ("write error (disk full?): " + output.getFullPathName());
    }

    return pending.commit();
}
} // namespace tarnwell::cli
