/*
 * Measures how much a saturated 4.1 kHz sine folds back into the audible band, for one setting or
 * for a whole table of settings and oversampling factors. measureAliasing drives a measuring
 * processor at the given factor, Blackman-windows the analysed second, zero-pads it into a
 * 65536-point FFT, and sorts each bin's energy into the fundamental, the excluded harmonics or the
 * inharmonic band. measureAliasTable repeats that for every row of aliasTableRows and every entry
 * of oversamplingFactors, and returns the first failure.
 */
#include "analysis/AliasMeasure.h"

#include "analysis/PlotHelpers.h"
#include "render/Oversampler.h"

namespace tarnwell::cli
{
namespace
{
// 65536 points hold the 48000 analysed samples; the remaining 17536 stay zero as padding.
constexpr int fftOrder = 16; // the analysed second, zero-padded: bins of 0.73 Hz

// Blackman's leakage of a tone analysed over one second falls below -110 dB of the tone beyond
// 50 Hz, so that band holds all of a harmonic; every alias of 4.1 kHz at 48 kHz lies on the
// 100 Hz grid at least 100 Hz from harmonics 1 to 5, so none is hidden in it.
constexpr double harmonicHalfWidthHz = 50.0;

double blackman (int index, int length)
{
    // The phase runs from 0 to 2π over the window, so both end samples come out at 0.42 - 0.5 +
    // 0.08 = 0; length must be above 1.
    const auto phase = juce::MathConstants<double>::twoPi * index / (length - 1);
    return 0.42 - 0.5 * std::cos (phase) + 0.08 * std::cos (2.0 * phase);
}
} // namespace

juce::Result measureAliasing (const Settings& settings, int factor, AliasMeasurement& measurement)
{
    juce::String error;
    // On failure it returns null and fills error, which becomes the result's message.
    auto processor = createMeasuringProcessor (settings, {}, error, factor);

    if (processor == nullptr)
        return juce::Result::fail (error);

    const auto analysed = AliasTest::analysedSamples;
    const auto output = measureSineResponse (*processor, AliasTest::frequency, AliasTest::levelDb, analysed);

    const int size = 1 << fftOrder;
    // JUCE's frequency-only transform works in place and needs 2 * size floats; the zero fill is
    // the padding.
    std::vector<float> data ((size_t) (2 * size), 0.0f);
    double windowSum = 0.0;

    for (int i = 0; i < analysed; ++i)
    {
        const auto window = blackman (i, analysed);
        data[(size_t) i] = (float) (output.getSample (0, i) * window);
        // The window's sum is its gain on a steady tone, used below to turn bin magnitudes back
        // into sine amplitudes.
        windowSum += window;
    }

    // With true, only bins 0 to size / 2 are computed, which is all the loop below reads.
    juce::dsp::FFT (fftOrder).performFrequencyOnlyForwardTransform (data.data(), true);

    double fundamental = 0.0, inharmonic = 0.0;
    const auto binWidth = AliasTest::sampleRate / size;
    measurement.binWidthHz = binWidth;
    measurement.spectrumDb.clear();

    for (int bin = 0; bin <= size / 2; ++bin)
    {
        // Doubling and dividing by the window sum makes a bin centred on a sine of amplitude A
        // read about A.
        const auto level = 2.0 * data[(size_t) bin] / windowSum;
        measurement.spectrumDb.push_back (plot::toDb (level));

        const auto frequency = bin * binWidth;
        const auto energy = (double) data[(size_t) bin] * data[(size_t) bin];
        // A bin at 8230 Hz gives 8230 / 4100 ≈ 2.01, so nearest is 2; |8230 - 8200| = 30 ≤ 50, so
        // it is harmonic. Bins below 2050 Hz round to 0 and are never harmonic.
        const auto nearest = juce::roundToInt (frequency / AliasTest::frequency);
        const auto isHarmonic = nearest >= 1 && nearest <= AliasTest::excludedHarmonics
                             && std::abs (frequency - nearest * AliasTest::frequency) <= harmonicHalfWidthHz;

        // Harmonics 2 to 5 fall into neither sum. Inharmonic energy counts only between 30 Hz and
        // 20 kHz.
        if (isHarmonic && nearest == 1)
            fundamental += energy;
        else if (! isHarmonic && frequency >= AliasTest::lowestHz && frequency <= AliasTest::highestHz)
            inharmonic += energy;
    }

    // Both sums are squared magnitudes, so the ratio is a power ratio, hence 10 log10. The floor
    // keeps the log finite when nothing folds back.
    measurement.inharmonicDb = 10.0 * std::log10 (juce::jmax (inharmonic, 1.0e-30) / fundamental);
    return juce::Result::ok();
}

const std::vector<AliasRow>& aliasTableRows()
{
    // Built once on first use. Row order is the table's row order, which the guide relies on to
    // pair names with measurements.
    static const std::vector<AliasRow> rows {
        { "defaults", {} },
        { "Beauty 100 %, curve C", { { beautyID, "100" }, { beautyTypeID, "C" } } },
        { "Beast 100 %, curve X", { { beastID, "100" }, { beastTypeID, "X" } } },
        { "Beast 100 %, curve V", { { beastID, "100" }, { beastTypeID, "V" } } },
        { "Beauty 60 %, Beast 60 %, curve Z", { { beautyID, "60" }, { beastID, "60" }, { beastTypeID, "Z" } } },
    };
    return rows;
}

juce::Result measureAliasTable (AliasTable& table)
{
    table.clear();

    for (const auto& row : aliasTableRows())
    {
        // Sized to the factor count, so measurements[i] always belongs to oversamplingFactors[i].
        auto& measurements = table.emplace_back (std::size (oversamplingFactors));

        for (size_t i = 0; i < measurements.size(); ++i)
            if (const auto result = measureAliasing (row.settings, oversamplingFactors[i], measurements[i]); result.failed())
                return result;
    }

    return juce::Result::ok();
}
} // namespace tarnwell::cli
