/*
 * Builds a Markdown guide in a folder from measurements of the processor itself: the ten curves,
 * the two tone filters, the output level and the aliasing table. writeGuide measures everything
 * first and stops at the first failure before any file is written. It then hands a GuideWriter to
 * each section writer in page order; each appends Markdown and writes its figure PNGs as it goes.
 * GuideWriter stops writing after the first failed file, and finish writes index.md last and
 * returns the first failure. Several arrays are parallel by index: curves with curve measurements,
 * transferAmounts with each curve's transfers, and aliasTableRows with the alias table's rows.
 */
#include "analysis/Guide.h"

#include "analysis/AliasMeasure.h"
#include "analysis/Plot.h"
#include "analysis/PlotHelpers.h"
#include "render/Oversampler.h"
#include "render/Render.h"

#include <algorithm>
#include <cmath>

namespace tarnwell::cli
{
namespace
{
using namespace plot;

constexpr double sampleRate = Measurement::sampleRate;

// Harmonics are measured on a 997 Hz sine over one second: 997 whole periods, and as 997 shares
// no factor with 48000, the aliases of harmonics above half the sample rate never land on a
// harmonic's own frequency, so the tables show the harmonics alone.
constexpr int analysedSamples = 48000;
constexpr int testCycles = 997;
// 997 × 48000 / 48000 = 997 Hz, so the analysed second holds exactly testCycles periods.
constexpr double testFrequency = testCycles * sampleRate / analysedSamples;
// 20 × 997 = 19940 Hz is the highest harmonic analysed.
constexpr int numHarmonics = 20; // up to 19.94 kHz
// The tables show the 2nd to the 5th harmonic.
constexpr int numTabledHarmonics = 5;
// Two levels, paired with measurement.sines in order and drawn in series colours 0 and 2.
const float testLevelsDb[] = { -20.0f, -6.0f };

// Each curve's transfers are stored in this order. writeOverview's index 1 must stay the position
// of overviewAmount here.
const char* const transferAmounts[] = { "25", "50", "100" };
const char* const spectrumAmount = "50";
const char* const overviewAmount = "50";

constexpr int figureWidth = 960;

// One of the ten curves, with what a musician hears in it, in words that the pictures and
// tables below bear out.
struct Curve
{
    const char* stage;    // "Beauty" or "Beast"
    // Held by reference, so it must name a parameter ID that outlives the table.
    const juce::String& amountId; // the stage's amount parameter
    const juce::String& typeId;   // the stage's curve parameter
    const char* letter;
    const char* sentence;

    juce::String name() const { return juce::String (stage) + " " + letter; }
    // "Beauty" and "A" give "beauty-a.png".
    juce::String fileName() const { return (juce::String (stage) + "-" + letter).toLowerCase() + ".png"; }

    // Only the stage's amount and curve are set; every other parameter keeps its default.
    Settings settings (const juce::String& amount) const { return { { amountId, amount }, { typeId, letter } }; }
};

// The order matters: the overview grid puts five per row, so Beauty fills the first row and Beast
// the second. writeCurves starts a new stage heading whenever the stage changes.
const Curve curves[] = {
    { "Beauty", beautyID, beautyTypeID, "A",
      "Lifts the positive half and squeezes the negative half towards zero: a strong 2nd harmonic even on quiet signals and a clear shift of the waveform's centre (DC); at 100 % the negative half folds back upwards." },
    { "Beauty", beautyID, beautyTypeID, "B",
      "The gentlest Beauty curve on quiet material, mostly a 2nd harmonic about 20 dB down; at 100 % loud negative peaks flip all the way up to the top limit." },
    { "Beauty", beautyID, beautyTypeID, "C",
      "B bent harder: the negative half turns back up early, so loud signals get strong 2nd and 3rd harmonics: with D, the most distortion of the Beauty family." },
    { "Beauty", beautyID, beautyTypeID, "D",
      "Close to a half-wave: at 50 % the negative half hardly goes below -0.2, which gives loud signals the largest DC shift of all ten curves, and a 2nd harmonic about 12 dB down even on quiet signals." },
    { "Beauty", beautyID, beautyTypeID, "E",
      "Like A on quiet signals, but its negative half never turns back up: at 100 % loud negative peaks are driven down to the lower limit instead." },
    { "Beast", beastID, beastTypeID, "V",
      "A steep, even S: at 50 % it reaches the limit at about a quarter of full scale, so loud signals come out nearly square, rich in 3rd and 5th harmonics." },
    { "Beast", beastID, beastTypeID, "W",
      "Practically V: the same shape and, at -6 dBFS, harmonics within about a dB of V's." },
    { "Beast", beastID, beastTypeID, "X",
      "The Beast curve with the most cube: at -6 dBFS it distorts least of the family (lowest THD and 5th harmonic), yet full-level signals flatten just as hard." },
    { "Beast", beastID, beastTypeID, "Y",
      "The hottest Beast mix: at -6 dBFS it has the most distortion of the family and the strongest 5th harmonic." },
    { "Beast", beastID, beastTypeID, "Z",
      "Y with an even-order push, the one Beast curve that is lopsided by itself: on quiet signals it has the strongest 2nd harmonic and DC shift of the family." },
};

//==============================================================================
// Measurements, all from the processor as a host drives it.

struct SineAnalysis
{
    float levelDb = 0.0f;
    std::vector<double> harmonics; // amplitudes of harmonics 1 to numHarmonics
    double dc = 0.0;

    // harmonics[0] is the fundamental, so n = 1 gives 0 dB. A harmonic of 0.005 against a
    // fundamental of 0.5 gives -40 dB, and the floor keeps a zero harmonic at a finite value.
    double relativeDb (int n) const { return 20.0 * std::log10 (juce::jmax (harmonics[size_t (n - 1)], 1.0e-12) / harmonics[0]); }

    // Root-sum-square of harmonics 2 and up over the fundamental: 2nd at 0.03 and 3rd at 0.04
    // against 1.0 give 5 %.
    double thdPercent() const
    {
        double sum = 0.0;

        for (size_t n = 1; n < harmonics.size(); ++n)
            sum += harmonics[n] * harmonics[n];

        return 100.0 * std::sqrt (sum) / harmonics[0];
    }
};

struct CurveMeasurement
{
    // transfers follows transferAmounts and sines follows testLevelsDb, by index.
    std::vector<std::vector<juce::Point<float>>> transfers; // one per transfer amount
    std::vector<SineAnalysis> sines;                        // one per test level
};

juce::Result measureCurve (const Curve& curve, const WholePeriodAnalyser& analyser, CurveMeasurement& measurement)
{
    juce::String error;
    juce::int64 nonFinite = 0;

    // A fresh processor for every amount and every level, so no state carries over from one
    // measurement to the next.
    for (auto amount : transferAmounts)
    {
        auto processor = createMeasuringProcessor (curve.settings (amount), {}, error);

        if (processor == nullptr)
            return juce::Result::fail (error);

        // nonFinite goes along with every transfer, so the check after both loops covers the whole
        // curve.
        measurement.transfers.push_back (measureTransfer (*processor, nonFinite));
    }

    for (auto levelDb : testLevelsDb)
    {
        auto processor = createMeasuringProcessor (curve.settings (spectrumAmount), {}, error);

        if (processor == nullptr)
            return juce::Result::fail (error);

        // Only channel 0 is analysed.
        const auto output = measureSineResponse (*processor, testFrequency, levelDb, analysedSamples);
        const auto* samples = output.getReadPointer (0);
        nonFinite += countNonFinite (samples, analysedSamples);
        // The harmonics come from whole periods of the 997 Hz tone, and the mean of the same
        // samples is the DC offset.
        measurement.sines.push_back ({ levelDb, analyser.harmonics (samples, testCycles, numHarmonics),
                                       mean (samples, analysedSamples) });
    }

    // Any non-finite sample fails the whole curve, named in the message.
    if (nonFinite > 0)
        return juce::Result::fail (curve.name() + nonFiniteText (nonFinite));

    return juce::Result::ok();
}

// The tone filter of one stage, measured through the whole chain in stereo with a small sine per
// frequency. The stage's curve runs in front of its filter whenever the filter is in, so only
// the level at the test frequency itself is taken, relative to its level at the lowest one.
struct ToneStage
{
    const char* stage;
    const juce::String& filterId;
    std::vector<int> cutoffs;
};

const ToneStage toneStages[] = {
    { "Beauty", beautyFilterID, { 200, 1000, 3000, 9000 } },
    { "Beast", beastFilterID, { 500, 1000, 2500, 7000 } },
};

constexpr float toneLevelDb = -40.0f;
// 4800 samples are 0.1 s, so whole cycles in the span give frequencies on a 10 Hz grid.
constexpr int toneSpanSamples = 4800;  // 10 Hz steps
// 1200 samples are 25 ms, discarded before each analysis.
constexpr int toneSettleSamples = 1200; // the filters' transients die out within a few milliseconds

struct ToneResponse
{
    int cutoff = 0;
    std::vector<juce::Point<float>> leftDb, rightDb, differenceDb; // against frequency in hertz
};

std::vector<int> toneCycles()
{
    // About twelve points per octave from 20 Hz to 20 kHz, on whole-period frequencies.
    std::vector<int> cycles;

    // Each step is a semitone; 20 × 2^(120/12) = 20480 exceeds 20000, so the last point is near
    // 19.3 kHz.
    for (double frequency = 20.0; frequency <= 20000.0; frequency *= std::pow (2.0, 1.0 / 12.0))
    {
        const auto c = (int) std::lround (frequency * toneSpanSamples / sampleRate);

        // Low frequencies round to the same cycle count, and repeats are dropped. 20 Hz gives 2
        // cycles, 21.2 and 22.4 Hz also round to 2 and are skipped, and about 25.2 Hz gives 3. The
        // low end therefore has fewer points, and the counts strictly increase.
        if (cycles.empty() || c > cycles.back())
            cycles.push_back (c);
    }

    return cycles;
}

juce::Result measureTone (const ToneStage& stage, int cutoff, ToneResponse& response)
{
    juce::String error;
    // Only this stage's filter cutoff is set, as text such as "1000 Hz".
    const Settings settings { { stage.filterId, juce::String (cutoff) + " Hz" } };
    // Stereo, because the left and right filters are measured separately.
    auto processor = createPreparedProcessor (2, sampleRate, Measurement::blockSize, settings, {}, error);

    if (processor == nullptr)
        return juce::Result::fail (error);

    const WholePeriodAnalyser analyser (toneSpanSamples);
    const auto amplitude = juce::Decibels::decibelsToGain (toneLevelDb);
    double leftReference = 0.0, rightReference = 0.0;
    response.cutoff = cutoff;

    // The controls ramp to their settings first.
    juce::AudioBuffer<float> silence (2, (int) (sampleRate / 10.0));
    silence.clear();
    // 0.1 s of silence lets the controls reach their settings before the first tone.
    processInBlocks (*processor, silence, Measurement::blockSize);

    // The processor is not reset between frequencies; the settle samples at the start of each tone
    // absorb the previous tone's tail.
    for (auto cycles : toneCycles())
    {
        const auto frequency = cycles * sampleRate / toneSpanSamples;
        auto signal = sine (sampleRate, frequency, amplitude, toneSettleSamples + toneSpanSamples, 2);
        processInBlocks (*processor, signal, Measurement::blockSize);

        // The buffer is processed in place, and the analysis starts after the settle samples.
        const auto left = analyser.amplitude (signal.getReadPointer (0, toneSettleSamples), cycles);
        const auto right = analyser.amplitude (signal.getReadPointer (1, toneSettleSamples), cycles);

        // The first and lowest frequency becomes the reference, so every response starts at 0 dB.
        if (response.leftDb.empty())
        {
            leftReference = left;
            rightReference = right;
        }

        // A zero amplitude gives -inf dB; aboveFloor cuts such points when drawing.
        const auto leftDb = 20.0 * std::log10 (left / leftReference);
        const auto rightDb = 20.0 * std::log10 (right / rightReference);
        response.leftDb.push_back ({ (float) frequency, (float) leftDb });
        response.rightDb.push_back ({ (float) frequency, (float) rightDb });
        // Channel difference in dB, drawn in its own ±0.4 dB panel.
        response.differenceDb.push_back ({ (float) frequency, (float) (leftDb - rightDb) });
    }

    return juce::Result::ok();
}

// The output level in front of the output soft clip, at the plug-in's defaults otherwise.
const char* const outputLevels[] = { "0", "-3", "-6", "-12", "-24" };

// A sine that stays below the input shaper's limit, so that only the soft clip bends it harder.
constexpr float outputTestLevelDb = -6.0f;
constexpr int outputHarmonicsShown = 10;

struct OutputMeasurement
{
    std::vector<std::vector<juce::Point<float>>> transfers; // one per output level
    std::vector<SineAnalysis> sines;                        // one per output level
};

juce::Result measureOutput (const WholePeriodAnalyser& analyser, OutputMeasurement& measurement)
{
    juce::String error;
    juce::int64 nonFinite = 0;

    for (auto level : outputLevels)
    {
        const Settings settings { { outputID, level } };
        // Two processors, so the sine measurement starts from fresh state rather than after a
        // transfer sweep; error holds whichever creation failed.
        auto forTransfer = createMeasuringProcessor (settings, {}, error);
        auto forSine = createMeasuringProcessor (settings, {}, error);

        if (forTransfer == nullptr || forSine == nullptr)
            return juce::Result::fail (error);

        measurement.transfers.push_back (measureTransfer (*forTransfer, nonFinite));

        const auto output = measureSineResponse (*forSine, testFrequency, outputTestLevelDb, analysedSamples);
        const auto* samples = output.getReadPointer (0);
        nonFinite += countNonFinite (samples, analysedSamples);
        // Each row's levelDb is the same test level, so the table labels rows with outputLevels[i]
        // instead.
        measurement.sines.push_back ({ outputTestLevelDb, analyser.harmonics (samples, testCycles, numHarmonics),
                                       mean (samples, analysedSamples) });
    }

    if (nonFinite > 0)
        return juce::Result::fail ("output level" + nonFiniteText (nonFinite));

    return juce::Result::ok();
}

// The setting pictured is the one that folds back the most at the host's rate, at these factors.
const size_t picturedFactorIndices[] = { 0, 3 };

size_t mostFoldedBackRow (const AliasTable& table)
{
    // Rows are compared by their first measurement, the first factor; on ties max_element keeps
    // the earliest row. The table must not be empty.
    const auto worst = std::max_element (table.begin(), table.end(), [] (const auto& a, const auto& b)
                                         { return a.front().inharmonicDb < b.front().inharmonicDb; });
    return (size_t) std::distance (table.begin(), worst);
}

//==============================================================================
// Figures.

juce::String levelText (float levelDb)
{
    // The level is truncated to whole decibels: -6.0 gives "-6 dBFS".
    return juce::String ((int) levelDb) + " dBFS";
}

juce::Image startFigure (int height, const juce::String& title, const juce::String& subtitle)
{
    // A cleared RGB image; the title and subtitle take the top 64 pixels, and figures draw their
    // panels below.
    juce::Image image (juce::Image::RGB, figureWidth, height, true);
    juce::Graphics g (image);
    g.fillAll (backgroundColour);
    g.setColour (textColour);
    setFont (g, 24.0f, true);
    g.drawText (title, 24, 12, figureWidth - 48, 30, juce::Justification::centredLeft);
    setFont (g, 16.0f);
    g.drawFittedText (subtitle, 24, 42, figureWidth - 48, 22, juce::Justification::centredLeft, 1);
    return image;
}

// Each harmonic of each analysis as a bar, in dB relative to its own fundamental, side by side.
void drawHarmonicBars (juce::Graphics& g, const Panel& panel, const std::vector<SineAnalysis>& sines,
                       const std::vector<juce::Colour>& colours, int highestHarmonic)
{
    drawDecibelAxis (g, panel, 20.0f);
    setFont (g, 14.0f);
    g.setColour (textColour);

    for (int n = 1; n <= highestHarmonic; ++n)
        if (highestHarmonic <= 10 || n <= 5 || n % 5 == 0)
            g.drawText (juce::String (n), juce::Rectangle<float> (30.0f, 18.0f).withCentre ({ panel.x ((float) n), panel.area.getBottom() + 12.0f }).toNearestInt(),
                        juce::Justification::centred);

    // slot is 70 % of the pixel spacing between harmonics. In the curve figure, 390 px over 20.2
    // units gives about 19.3 px, a slot of about 13.5 px, and two series of about 6.8 px each.
    const auto slot = panel.area.getWidth() / (panel.xMax - panel.xMin) * 0.7f;
    const auto barWidth = slot / (float) sines.size();

    for (size_t series = 0; series < sines.size(); ++series)
    {
        // The offset centres each harmonic's group of bars on its position.
        const auto left = -0.5f * slot + barWidth * (float) series;
        g.setColour (colours[series]);

        for (int n = 1; n <= highestHarmonic; ++n)
        {
            const auto top = panel.y ((float) sines[series].relativeDb (n));

            // A bar is drawn only when its top lies more than half a pixel above the panel's
            // bottom edge. The fundamental, at 0 dB, always reaches the top.
            if (top < panel.area.getBottom() - 0.5f)
                g.fillRect (juce::Rectangle<float> (panel.x ((float) n) + left + 0.5f, top, barWidth - 1.0f,
                                                    panel.area.getBottom() - top));
        }
    }

    drawPanelBorder (g, panel);
}

juce::Image drawCurveFigure (const Curve& curve, const CurveMeasurement& measurement)
{
    auto image = startFigure (480, curve.name(),
                              juce::String ("Through the whole plug-in at 48 kHz, the other stage and both tone filters off, output 0 dB"));
    juce::Graphics g (image);

    // Both axes run from -1 to 1, matching the transfer data's full scale.
    const Panel transfer { { 100.0f, 110.0f, 310.0f, 310.0f }, -1.0f, 1.0f, -1.0f, 1.0f };
    drawFrame (g, transfer, "Transfer curve", "Input (full scale = 1)", "Output (full scale = 1)");
    drawTransferAxes (g, transfer);
    std::vector<LegendEntry> amounts;

    for (size_t i = 0; i < measurement.transfers.size(); ++i)
    {
        drawCurve (g, transfer, measurement.transfers[i], seriesColour ((int) i), 2.5f);
        amounts.push_back ({ juce::String (curve.stage) + " " + transferAmounts[i] + " %", seriesColour ((int) i) });
    }

    drawPanelBorder (g, transfer);
    // The legend sits in the lower-right corner of the transfer panel.
    drawLegend (g, { transfer.area.getRight() - 150.0f, transfer.area.getBottom() - 76.0f }, amounts, 144.0f);

    const Panel harmonics { { 540.0f, 110.0f, 390.0f, 310.0f }, 0.4f, numHarmonics + 0.6f, -100.0f, 0.0f };
    drawFrame (g, harmonics, "Harmonics at " + juce::String (spectrumAmount) + " %",
               "Harmonic of a " + juce::String (testFrequency, 0) + " Hz sine", "Level (dB below the fundamental)");
    // Colours follow measurement.sines by index, that is, testLevelsDb's order.
    const std::vector<juce::Colour> levelColours { seriesColour (0), seriesColour (2) };
    drawHarmonicBars (g, harmonics, measurement.sines, levelColours, numHarmonics);

    std::vector<LegendEntry> levels;

    for (size_t i = 0; i < measurement.sines.size(); ++i)
        levels.push_back ({ "sine at " + levelText (measurement.sines[i].levelDb), levelColours[i] });

    drawLegend (g, { harmonics.area.getRight() - 170.0f, harmonics.area.getY() + 6.0f }, levels, 164.0f);
    return image;
}

juce::Image drawOverview (const std::vector<CurveMeasurement>& measurements, int overviewIndex)
{
    auto image = startFigure (500, "The ten curves at " + juce::String (overviewAmount) + " %",
                              "Output against input (both from -1 to 1) through the whole plug-in, "
                              "the other stage off; dashed: unity and the -1.2 dBFS limit");
    juce::Graphics g (image);
    // Five panels of 150 plus four gaps of 32 make 878 px; with 41 on the left, 41 remain on the
    // right of the 960-pixel figure.
    constexpr float size = 150.0f, gapX = 32.0f, gapY = 56.0f, left = 41.0f, top = 108.0f;

    for (size_t i = 0; i < measurements.size(); ++i)
    {
        // i % 5 picks the column and i / 5 the row; curves[i] names measurements[i].
        const auto column = (float) (i % 5), row = (float) (i / 5);
        const Panel panel { { left + column * (size + gapX), top + row * (size + gapY), size, size }, -1.0f, 1.0f, -1.0f, 1.0f };
        drawTransferAxes (g, panel, true);
        // overviewIndex chooses which transfer amount is shown; writeOverview passes 1.
        drawCurve (g, panel, measurements[i].transfers[size_t (overviewIndex)], curveColour, 2.0f);
        drawPanelBorder (g, panel);

        g.setColour (textColour);
        setFont (g, 17.0f, true);
        g.drawText (curves[i].name(), panel.area.withY (panel.area.getY() - 26.0f).withHeight (22.0f).toNearestInt(),
                    juce::Justification::centred);
    }

    return image;
}

juce::Image drawToneFigure (const ToneStage& stage, const std::vector<ToneResponse>& responses)
{
    auto image = startFigure (700, juce::String (stage.stage) + " tone filter",
                              "Through the whole plug-in in stereo at 48 kHz, a -40 dBFS sine per frequency, "
                              "the other tone filter off; solid: left, dashed: right");
    juce::Graphics g (image);

    // Frequency spans 20 Hz to 20 kHz and level spans -60 to +6 dB.
    const Panel magnitude { { 110.0f, 110.0f, 810.0f, 330.0f }, 20.0f, 20000.0f, -60.0f, 6.0f, true };
    drawFrame (g, magnitude, "Level against frequency, relative to 20 Hz", "", "Level (dB)");
    drawDecibelAxis (g, magnitude, 6.0f);
    drawFrequencyAxis (g, magnitude);

    // The difference panel spans only ±0.4 dB, since the channels differ slightly.
    const Panel difference { { 110.0f, 510.0f, 810.0f, 130.0f }, 20.0f, 20000.0f, -0.4f, 0.4f, true };
    drawFrame (g, difference, "Left minus right", "Frequency (Hz)", "dB");
    drawFrequencyAxis (g, difference);
    setFont (g, 14.0f);

    for (auto db : { -0.4f, -0.2f, 0.0f, 0.2f, 0.4f })
    {
        // The 0 dB grid line is drawn in its emphasised form.
        drawGridLine (g, { difference.area.getX(), difference.y (db), difference.area.getRight(), difference.y (db) }, tarnwell::exactlyEqual (db, 0.0f));
        g.setColour (textColour);
        g.drawText (juce::String (db, 1), juce::Rectangle<float> (44.0f, 18.0f).withCentre ({ difference.area.getX() - 28.0f, difference.y (db) }).toNearestInt(),
                    juce::Justification::centredRight);
    }

    // A response ends where it leaves the plot at the bottom rather than running along its edge.
    auto aboveFloor = [&magnitude] (std::vector<juce::Point<float>> points)
    {
        points.erase (std::find_if (points.begin(), points.end(), [&] (auto point) { return point.y < magnitude.yMin; }),
                      points.end());
        return points;
    };

    std::vector<LegendEntry> entries;

    for (size_t i = 0; i < responses.size(); ++i)
    {
        // Colours start at index 1, one per cutoff, shared by the left, right and difference
        // curves.
        const auto colour = seriesColour ((int) i + 1);
        drawCurve (g, magnitude, aboveFloor (responses[i].leftDb), colour, 2.0f);
        drawCurve (g, magnitude, aboveFloor (responses[i].rightDb), colour, 2.0f, true);
        drawCurve (g, difference, responses[i].differenceDb, colour, 2.0f);
        entries.push_back ({ juce::String (responses[i].cutoff) + " Hz", colour });
    }

    drawPanelBorder (g, magnitude);
    drawPanelBorder (g, difference);
    drawLegend (g, { magnitude.area.getX() + 10.0f, magnitude.area.getBottom() - 100.0f }, entries, 120.0f);
    return image;
}

juce::Image drawOutputFigure (const OutputMeasurement& measurement)
{
    auto image = startFigure (480, "Output level",
                              "Through the whole plug-in at 48 kHz, everything else at its defaults");
    juce::Graphics g (image);

    const Panel transfer { { 100.0f, 110.0f, 310.0f, 310.0f }, -1.0f, 1.0f, -1.0f, 1.0f };
    drawFrame (g, transfer, "Transfer curve", "Input (full scale = 1)", "Output (full scale = 1)");
    drawTransferAxes (g, transfer);

    std::vector<LegendEntry> entries;
    std::vector<juce::Colour> colours;

    for (size_t i = 0; i < measurement.transfers.size(); ++i)
    {
        // Colours run from index 4 down, one per output level; the same vector colours the bars,
        // so each bar matches its curve.
        colours.push_back (seriesColour (4 - (int) i));
        drawCurve (g, transfer, measurement.transfers[i], colours.back(), 2.5f);
        entries.push_back ({ juce::String ("output ") + outputLevels[i] + " dB", colours.back() });
    }

    drawPanelBorder (g, transfer);

    const Panel harmonics { { 540.0f, 110.0f, 390.0f, 310.0f }, 0.5f, outputHarmonicsShown + 0.5f, -100.0f, 0.0f };
    drawFrame (g, harmonics, "Harmonics of a " + levelText (outputTestLevelDb) + " sine",
               "Harmonic of a " + juce::String (testFrequency, 0) + " Hz sine", "Level (dB below the fundamental)");
    drawHarmonicBars (g, harmonics, measurement.sines, colours, outputHarmonicsShown);
    drawLegend (g, { harmonics.area.getRight() - 150.0f, harmonics.area.getY() + 6.0f }, entries, 144.0f);
    return image;
}

juce::String signedDecibelText (double db)
{
    // Positive values get a plus, so 1.5 prints "+1.5"; negatives carry their own sign.
    return (db > 0.0 ? "+" : "") + juce::String (db, 1);
}

juce::String factorText (int factor)
{
    return juce::String (factor) + "x";
}

// The 4.1 kHz sine's spectrum at each pictured factor, one above the other; its harmonics marked,
// so that what is left between them is folded back.
juce::Image drawAliasingFigure (const juce::String& setting, const std::vector<AliasMeasurement>& measurements)
{
    auto image = startFigure (640, "Aliasing: " + setting,
                              "Spectrum of a " + juce::String (AliasTest::frequency / 1000.0, 1) + " kHz sine at "
                              + levelText (AliasTest::levelDb) + " through the whole plug-in, 48 kHz in and out; "
                              "dots: its harmonics");
    juce::Graphics g (image);

    for (size_t i = 0; i < std::size (picturedFactorIndices); ++i)
    {
        // Measurements and factors are both picked through picturedFactorIndices, so the panel,
        // its label and its data stay paired.
        const auto& measurement = measurements[picturedFactorIndices[i]];
        const auto factor = oversamplingFactors[picturedFactorIndices[i]];
        const Panel panel { { 110.0f, 110.0f + 270.0f * (float) i, 810.0f, 200.0f }, 20.0f, 24000.0f, floorDb, 0.0f, true };
        const auto processing = factor == 1 ? juce::String ("Processed at 48 kHz, as in a host")
                                            : "Processed at " + factorText (factor) + " (--oversample " + juce::String (factor) + ")";
        drawFrame (g, panel, processing + ": folded back " + signedDecibelText (measurement.inharmonicDb) + " dB against the tone",
                   i + 1 == std::size (picturedFactorIndices) ? "Frequency (Hz)" : "", "Level (dBFS)");
        drawDecibelAxis (g, panel, 20.0f);
        drawFrequencyAxis (g, panel);

        drawCurve (g, panel, spectrumLine (measurement.spectrumDb, measurement.binWidthHz, panel), curveColour, 1.0f);

        // Dots at harmonics below 24 kHz: n = 1 to 5, since 5 × 4100 = 20500 and 6 × 4100 = 24600.
        for (int n = 1; n * AliasTest::frequency < panel.xMax; ++n)
        {
            const auto frequency = n * AliasTest::frequency;
            // 4100 / 0.732 ≈ 5598 is the fundamental's bin; spectrumDb holds bins up to 24 kHz, so
            // every dotted bin exists.
            const auto bin = (size_t) std::lround (frequency / measurement.binWidthHz);
            g.setColour (harmonicColour);
            g.fillEllipse (juce::Rectangle<float> (9.0f, 9.0f).withCentre ({ panel.x ((float) frequency), panel.y (measurement.spectrumDb[bin]) }));
        }

        drawPanelBorder (g, panel);
    }

    return image;
}

//==============================================================================
// The Markdown page and its files.

juce::String decibelText (double db)
{
    // Anything below -120 dB prints as "< -120" rather than a number.
    return db < -120.0 ? juce::String ("< -120") : juce::String (db, 1);
}

juce::String percentText (double percent)
{
    // Under 10 % gets two decimals: 0.456 gives "0.46 %" and 12.34 gives "12.3 %".
    return juce::String (percent, percent < 10.0 ? 2 : 1) + " %";
}

juce::String dcText (double dc)
{
    // Rounding to four decimals first makes tiny offsets such as -0.00002 print as "0.0000", with
    // no sign.
    const auto rounded = std::round (dc * 10000.0) / 10000.0;
    return tarnwell::exactlyEqual (rounded, 0.0) ? juce::String ("0.0000") : (rounded > 0.0 ? "+" : "") + juce::String (rounded, 4);
}

class GuideWriter
{
public:
    // The page builds up in memory while figures are written to disk at once; the first failure is
    // kept, and later writes are skipped.
    explicit GuideWriter (const juce::File& outputFolder) : folder (outputFolder) {}

    void text (const juce::String& markdown) { page << markdown; }

    void figure (const juce::String& fileName, const juce::Image& image, const juce::String& description)
    {
        // The image link is added to the page even after a failure, but the page is then never
        // written.
        page << "![" << description << "](" << fileName << ")\n\n";
        write (fileName, [&] (const juce::File& file) { return writePng (image, file); });
    }

    juce::Result finish (GuideSummary& summary)
    {
        // sizeInBytes counts the terminating null, hence the -1 when writing.
        const auto bytes = page.toUTF8();
        write ("index.md", [&] (const juce::File& file)
               {
                   PendingFile pending (file);

                   if (! pending.write (bytes.getAddress(), bytes.sizeInBytes() - 1))
                       return juce::Result::fail ("cannot write in " + folder.getFullPathName());

                   return pending.commit();
               });

        // The summary counts every file whose write was attempted, including a failed one.
        summary = written;
        return result;
    }

private:
    template <typename Writer>
    void write (const juce::String& fileName, Writer&& writeFile)
    {
        // Once a write fails, nothing more is written, so result holds the first error.
        if (result.failed())
            return;

        const auto file = folder.getChildFile (fileName);
        result = writeFile (file);
        written.numFiles += 1;
        // The size is read back from disk after writing.
        written.totalBytes += file.getSize();
    }

    juce::File folder;
    juce::String page;
    juce::Result result = juce::Result::ok();
    GuideSummary written;
};

void writeIntroduction (GuideWriter& guide)
{
    guide.text ("# Tarn Well Tube Saturation: the sound in pictures\n\n"
                "Every picture and number on this page is measured from the plug-in's own processor, driven the way a "
                "host drives it, at 48 kHz. `tarnwell guide docs/guide` draws the page again.\n\n"
                "The signal always passes the fixed input shaper (+1.2 dB, the positive half raised by 10 % and the "
                "negative half lowered by 10 %) and the output soft clip (never above -1.2 dBFS), so even at 0 % the "
                "plug-in is not quite clean: the dashed diagonal in the transfer curves is a clean path.\n\n");
}

void writeOverview (GuideWriter& guide, const std::vector<CurveMeasurement>& measurements)
{
    guide.text ("## The ten curves at a glance\n\n");
    // Index 1 is the position of overviewAmount ("50") in transferAmounts.
    guide.figure ("overview.png", drawOverview (measurements, 1),
                  "Transfer curves of the ten curves at " + juce::String (overviewAmount) + " %");
}

juce::String stageIntroduction (const juce::String& stage)
{
    if (stage == "Beauty")
        return "Five lopsided curves: each treats the positive and the negative half of the wave differently, "
               "which makes even harmonics (2nd, 4th) and shifts the centre of the waveform (DC offset).";

    return "Five curves on a tanh and a cube. V to Y are symmetric, so their even harmonics and DC offset come "
           "from the fixed input shaper alone; Z adds a lopsided term of its own.";
}

void writeCurves (GuideWriter& guide, const std::vector<CurveMeasurement>& measurements)
{
    guide.text ("## The curves one by one\n\n"
                "Each curve with its stage's amount at " + juce::StringArray (transferAmounts, 3).joinIntoString (", ")
                + " %, the other stage at 0 % and both tone filters off. The bars and the table are for a "
                + juce::String (testFrequency, 0) + " Hz sine at " + levelText (testLevelsDb[0]) + " and "
                + levelText (testLevelsDb[1]) + " with the amount at " + spectrumAmount + " %, after half a second, "
                "over one second: harmonics in dB relative to the fundamental (dBc), THD from the harmonics up to "
                "20 kHz, DC offset as a fraction of full scale.\n\n");

    for (size_t i = 0; i < measurements.size(); ++i)
    {
        const auto& curve = curves[i];
        const auto& measurement = measurements[i];

        // A stage heading appears before the first curve and wherever the stage changes, which
        // relies on curves being grouped by stage.
        if (i == 0 || juce::String (curve.stage) != curves[i - 1].stage)
            guide.text ("### " + juce::String (curve.stage) + "\n\n" + stageIntroduction (curve.stage) + "\n\n");

        guide.text ("#### " + curve.name() + "\n\n" + curve.sentence + "\n\n");
        guide.figure (curve.fileName(), drawCurveFigure (curve, measurement),
                      curve.name() + ": transfer curves and harmonics");

        juce::String table ("| Sine | 2nd | 3rd | 4th | 5th | THD | DC offset |\n|---|---|---|---|---|---|---|\n");

        for (const auto& analysis : measurement.sines)
        {
            table << "| " << levelText (analysis.levelDb);

            // The 2nd to 5th harmonics, matching the table header's four harmonic columns.
            for (int n = 2; n <= numTabledHarmonics; ++n)
                table << " | " << decibelText (analysis.relativeDb (n)) << " dBc";

            table << " | " << percentText (analysis.thdPercent()) << " | " << dcText (analysis.dc) << " |\n";
        }

        guide.text (table + "\n");
    }
}

void writeToneFilters (GuideWriter& guide, const std::vector<std::vector<ToneResponse>>& responses)
{
    guide.text ("## The tone filters\n\n"
                "Each stage's tone filter is a resonant low-pass. Turning it down from OFF also runs the stage's curve "
                "once more, in front of the filter, whatever the amount; the pictures therefore show the level of the "
                "test frequency itself (its harmonics left out), relative to its level at 20 Hz, with the amounts at "
                "0 % and the curves at A and V. The left and right channels have slightly different filters, so a "
                "stereo signal is filtered a little differently on each side; the lower plot shows by how much.\n\n");

    for (size_t i = 0; i < responses.size(); ++i)
        guide.figure ((juce::String ("tone-") + toneStages[i].stage).toLowerCase() + ".png",
                      drawToneFigure (toneStages[i], responses[i]), juce::String (toneStages[i].stage) + " tone filter");
}

void writeOutputLevel (GuideWriter& guide, const OutputMeasurement& measurement)
{
    guide.text ("## The output level\n\n"
                "The output level sets how hard the signal meets the output soft clip. At 0 dB a loud signal is "
                "bent over towards the -1.2 dBFS limit; turned down, it stays in the straight part of the clip and "
                "comes out quieter, and the 3rd harmonic, which the clip makes, falls away quickly, while the 2nd, "
                "which the input shaper makes, stays about where it is. The flat ends of the curves above about 0.8 input are the input shaper's own "
                "limit, which the output level does not move.\n\n");
    guide.figure ("output-level.png", drawOutputFigure (measurement), "Transfer curves and harmonics at five output levels");

    juce::String table ("| Output level | 2nd | 3rd | 4th | THD |\n|---|---|---|---|---|\n");

    for (size_t i = 0; i < measurement.sines.size(); ++i)
    {
        const auto& analysis = measurement.sines[i];
        // sines[i] was measured at outputLevels[i], since measureOutput pushes one analysis per
        // level in order.
        table << "| " << outputLevels[i] << " dB";

        for (int n : { 2, 3, 4 })
            table << " | " << decibelText (analysis.relativeDb (n)) << " dBc";

        table << " | " << percentText (analysis.thdPercent()) << " |\n";
    }

    guide.text (table + "\n");
}

void writeAliasing (GuideWriter& guide, const AliasTable& table)
{
    guide.text ("## Aliasing\n\n"
                "Saturation makes harmonics far above the audible band. At the host's sample rate every harmonic above "
                "half the rate folds back into the band as an inharmonic tone, unrelated to the note: a grainy, "
                "metallic edge on bright, loud material. The plug-in runs at the host's rate, so this is part of its "
                "sound; `tarnwell render --oversample N` runs the same processor at N times the file's rate between "
                "linear-phase filters and writes the clean version. The table gives the energy folded back (30 Hz to "
                "20 kHz, outside harmonics 1 to " + juce::String (AliasTest::excludedHarmonics) + ") against the "
                "fundamental for a " + juce::String (AliasTest::frequency / 1000.0, 1) + " kHz sine at "
                + levelText (AliasTest::levelDb) + ", half a second after it starts, over one second, at each factor, "
                "as `tarnwell alias` prints it. Lower is cleaner; 1x is the plug-in itself.\n\n");

    juce::String text ("| Setting |");
    juce::String rule ("|---|");

    // One column per factor, in oversamplingFactors' order, matching each row's measurements.
    for (auto factor : oversamplingFactors)
    {
        text << " " << factorText (factor) << " |";
        rule << "---|";
    }

    text << "\n" << rule << "\n";

    for (size_t row = 0; row < table.size(); ++row)
    {
        // Row names come by index, which relies on measureAliasTable having filled the rows in
        // aliasTableRows' order.
        text << "| " << aliasTableRows()[row].name;

        for (const auto& measurement : table[row])
            text << " | " << signedDecibelText (measurement.inharmonicDb) << " dB";

        text << " |\n";
    }

    // The worst row is the one with the most folding back at the first factor, and it is the row
    // pictured.
    const auto worst = mostFoldedBackRow (table);
    const juce::String setting (aliasTableRows()[worst].name);
    const auto pictured = factorText (oversamplingFactors[picturedFactorIndices[0]]) + " and at "
                        + factorText (oversamplingFactors[picturedFactorIndices[1]]);
    guide.text (text + "\n" + setting + " folds back the most: at 1x the folded-back tones together come to "
                + signedDecibelText (table[worst].front().inharmonicDb) + " dB against the sine. Below, its spectrum "
                "at " + pictured + ": the dots are the harmonics, the rest below 20 kHz is folded back. (Just under "
                "24 kHz, above the measured band and above hearing, the oversampled render still shows a tone: "
                "harmonics just above 24 kHz fall where the filters pass from the band they keep to the band they "
                "remove, and come back only partly weakened.)\n\n");
    guide.figure ("aliasing.png", drawAliasingFigure (setting, table[worst]), "Spectra of " + setting + " at " + pictured);
}
} // namespace

juce::Result writeGuide (const juce::File& folder, GuideSummary& summary)
{
    // An existing file of that name stops the guide before anything is measured.
    if (folder.existsAsFile())
        return juce::Result::fail ("guide folder is a file: " + folder.getFullPathName());

    if (const auto result = folder.createDirectory(); result.failed())
        return juce::Result::fail ("cannot create " + folder.getFullPathName() + ": " + result.getErrorMessage());

    // One 48000-sample analyser serves the curves and the output level; measureTone builds its own
    // for its 4800-sample spans.
    const WholePeriodAnalyser analyser (analysedSamples);
    // Pre-sized so that curveMeasurements[i] belongs to curves[i].
    std::vector<CurveMeasurement> curveMeasurements (std::size (curves));

    for (size_t i = 0; i < std::size (curves); ++i)
        if (const auto result = measureCurve (curves[i], analyser, curveMeasurements[i]); result.failed())
            return result;

    std::vector<std::vector<ToneResponse>> toneResponses;

    for (const auto& stage : toneStages)
    {
        // One response per cutoff, filled in place by index.
        toneResponses.emplace_back (stage.cutoffs.size());

        for (size_t i = 0; i < stage.cutoffs.size(); ++i)
            if (const auto result = measureTone (stage, stage.cutoffs[i], toneResponses.back()[i]); result.failed())
                return result;
    }

    OutputMeasurement output;

    if (const auto result = measureOutput (analyser, output); result.failed())
        return result;

    AliasTable aliasing;

    if (const auto result = measureAliasTable (aliasing); result.failed())
        return result;

    // The writer starts only after every measurement has succeeded, so a failed measurement leaves
    // no guide files, only the created folder.
    GuideWriter guide (folder);
    writeIntroduction (guide);
    writeOverview (guide, curveMeasurements);
    writeCurves (guide, curveMeasurements);
    writeToneFilters (guide, toneResponses);
    writeOutputLevel (guide, output);
    writeAliasing (guide, aliasing);
    // index.md is written last, and the result is the first failure from any file.
    return guide.finish (summary);
}
} // namespace tarnwell::cli
