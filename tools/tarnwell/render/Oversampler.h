#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace tarnwell::cli
{
// The factors `--oversample` takes; 1 runs the processor at the signal's own rate.
constexpr int oversamplingFactors[] = { 1, 2, 4, 8, 16 };

bool isOversamplingFactor (int factor) noexcept;

// One doubling of the rate: the transition widths (as fractions of the doubled rate) and
// stop-band levels of its up- and down-sampling half-band filters, as the framework's
// FilterDesign::designFIRLowpassHalfBandEquirippleMethod takes them.
struct HalfBandStageDesign
{
    float upTransitionWidth, upStopBandDb, downTransitionWidth, downStopBandDb;
};

// Runs a processor at `factor` times the signal's rate between linear-phase half-band FIR up- and
// down-samplers, one stage per doubling: the framework's equiripple half-band designs, filtered
// exactly as juce::dsp::Oversampling filters them but block-wise, which is several times faster.
// The processor must be set up for the same channels and prepared at factor times the signal's
// rate, with factor times maxBlockSize as its block size. The output lags the input by
// getLatencyInSamples(), a whole number of samples.
class Oversampler
{
public:
    Oversampler (juce::AudioProcessor& processor, int numChannels, int factor, int maxBlockSize);
    ~Oversampler();

    // Processes block in place; it holds numChannels channels and 1 to maxBlockSize samples.
    void process (juce::AudioBuffer<float>& block);

    int getLatencyInSamples() const noexcept { return latency; }

    // Stage 0 doubles the signal's rate, stage 1 doubles that, and so on.
    static HalfBandStageDesign getStageDesign (int index) noexcept;

    class Stage;

private:
    void delayOversampledSignal (float* const* channels, int length);

    juce::AudioProcessor& processor;
    int factor;
    std::vector<std::unique_ptr<Stage>> stages;
    juce::MidiBuffer midi;

    // The stages' own delay is a whole number of samples at the highest rate, but not always at
    // the signal's; this many samples at the highest rate make it whole.
    int extraDelay = 0;
    std::vector<std::vector<float>> delayed, carried;
    int latency = 0;

    JUCE_DECLARE_NON_COPYABLE (Oversampler)
};

// One block of a signal run through a processor whose output lags its input by `latency` samples:
// the signal, followed by `latency` zeros, goes in block by block, and the first `latency` samples
// out are dropped, so that what is kept is aligned with the signal and of its length.
struct LatencyCompensatedBlock
{
    LatencyCompensatedBlock (juce::int64 position, int blockSize, juce::int64 signalLength, int latency);

    // Where the blocks end: the signal and the zeros behind it, or nothing for an empty signal.
    static juce::int64 end (juce::int64 signalLength, int latency) noexcept;

    int length;     // samples into, and out of, the processing
    int fromSignal; // of those, the first ones come from the signal, the rest are zeros
    int skipped;    // of the samples out, the first ones come before the signal's first and are dropped

    int kept() const noexcept { return length - skipped; }
};

// A signal in memory run in place through the processor at `factor` times its rate, in blocks of
// blockSize at its own rate, aligned to the sample with the input and of its length. The processor
// is set up and prepared as Oversampler asks; with factor 1 this is a host's plain block calls.
void processInBlocksOversampled (juce::AudioProcessor& processor, juce::AudioBuffer<float>& signal, int blockSize,
                                 int factor);
} // namespace tarnwell::cli
