#include "render/Oversampler.h"

#include "render/Hosting.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cstring>

namespace tarnwell::cli
{
namespace
{
// One of the framework's equiripple half-band low-passes (FilterDesign, 4n + 3 taps). Its centre
// tap is 1/2 and its other odd-numbered taps are zero, so only the even-numbered ones are kept,
// and of those only the first half, as the filter is symmetric.
struct HalfBandFilter
{
    std::vector<float> taps; // h[0], h[2], ..., h[2n], times the filter's gain
    int n = 0;

    // The even-numbered taps reach this many samples back at the rate they run at.
    int span() const noexcept { return 2 * n + 1; }
};

HalfBandFilter designHalfBand (float transitionWidth, float stopBandDb, float gain)
{
    const auto coefficients =
        juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (transitionWidth, stopBandDb);
    const auto* taps = coefficients->getRawCoefficients();

    HalfBandFilter filter;
    filter.n = ((int) coefficients->getFilterOrder() - 2) / 4;

    for (int q = 0; q <= filter.n; ++q)
        filter.taps.push_back (gain * taps[2 * q]);

    return filter;
}

// out[i] = sum over q of taps[q] * (x[i - q] + x[i - span + q]), with x[-span] to x[-1] the
// history. Summed in the framework's order; the loop over i runs over independent outputs, so it
// vectorises without reordering any sum.
void convolveSymmetric (const HalfBandFilter& filter, const float* x, int length, float* out)
{
    std::fill (out, out + length, 0.0f);

    for (int q = 0; q <= filter.n; ++q)
    {
        const auto tap = filter.taps[(size_t) q];
        const auto* newer = x - q;
        const auto* older = x - filter.span() + q;

        for (int i = 0; i < length; ++i)
            out[i] += (older[i] + newer[i]) * tap;
    }
}

// Keeps the last `keep` samples of a history of keep + length samples at its start.
void keepLast (std::vector<float>& history, int keep, int length)
{
    std::memmove (history.data(), history.data() + length, sizeof (float) * (size_t) keep);
}
} // namespace

// One doubling of the rate: up-samples into its own buffer, and down-samples that buffer back.
class Oversampler::Stage
{
public:
    Stage (const HalfBandStageDesign& design, int numChannels, int maxInputLength)
        : up (designHalfBand (design.upTransitionWidth, design.upStopBandDb, 2.0f)),
          down (designHalfBand (design.downTransitionWidth, design.downStopBandDb, 1.0f)),
          oversampled (numChannels, 2 * maxInputLength),
          scratch ((size_t) maxInputLength)
    {
        for (int channel = 0; channel < numChannels; ++channel)
        {
            upHistory.emplace_back ((size_t) (up.span() + maxInputLength), 0.0f);
            evenHistory.emplace_back ((size_t) (down.span() + maxInputLength), 0.0f);
            oddHistory.emplace_back ((size_t) (oddDelay() + maxInputLength), 0.0f);
        }
    }

    // Both filters' delay at the doubled rate: each is half its order, 2n + 1.
    int getLatency() const noexcept { return up.span() + down.span(); }

    float* const* getOversampled() noexcept { return oversampled.getArrayOfWritePointers(); }

    void upsample (const float* const* input, int length)
    {
        for (size_t channel = 0; channel < upHistory.size(); ++channel)
        {
            auto& history = upHistory[channel];
            auto* x = history.data() + up.span();
            std::copy (input[channel], input[channel] + length, x);
            convolveSymmetric (up, x, length, scratch.data());

            auto* out = oversampled.getWritePointer ((int) channel);

            for (int i = 0; i < length; ++i)
            {
                out[2 * i] = scratch[(size_t) i];
                out[2 * i + 1] = x[i - up.n]; // the centre tap, 1/2, times the gain of 2
            }

            keepLast (history, up.span(), length);
        }
    }

    // From the first 2 * length samples of this stage's buffer.
    void downsample (float* const* output, int length)
    {
        for (size_t channel = 0; channel < evenHistory.size(); ++channel)
        {
            const auto* in = oversampled.getReadPointer ((int) channel);
            auto* even = evenHistory[channel].data() + down.span();
            auto* odd = oddHistory[channel].data();

            for (int i = 0; i < length; ++i)
            {
                even[i] = in[2 * i];
                odd[oddDelay() + i] = in[2 * i + 1];
            }

            convolveSymmetric (down, even, length, scratch.data());

            for (int i = 0; i < length; ++i)
                output[channel][i] = scratch[(size_t) i] + odd[i] * 0.5f;

            keepLast (evenHistory[channel], down.span(), length);
            keepLast (oddHistory[channel], oddDelay(), length);
        }
    }

private:
    int oddDelay() const noexcept { return down.n + 1; }

    HalfBandFilter up, down;
    juce::AudioBuffer<float> oversampled;
    std::vector<float> scratch;
    std::vector<std::vector<float>> upHistory, evenHistory, oddHistory;
};

HalfBandStageDesign Oversampler::getStageDesign (int index) noexcept
{
    // The framework's maximum-quality transition widths, but its first stage's depth for every
    // stage: its preset lets later stages' depth fall by 10 dB a stage, and a half-band filter's
    // pass-band ripple equals its stop-band level, which at 16x would put 0.05 dB of ripple into
    // the audio band.
    const auto first = index == 0;
    return { first ? 0.05f : 0.10f, -90.0f, first ? 0.06f : 0.12f, -75.0f };
}

bool isOversamplingFactor (int factor) noexcept
{
    return std::find (std::begin (oversamplingFactors), std::end (oversamplingFactors), factor)
           != std::end (oversamplingFactors);
}

Oversampler::Oversampler (juce::AudioProcessor& processorToRun, int numChannels, int oversamplingFactor,
                          int maxBlockSize)
    : processor (processorToRun), factor (oversamplingFactor)
{
    jassert (isOversamplingFactor (factor));
    auto oversampledLatency = 0;

    for (int index = 0, inputLength = maxBlockSize; (1 << index) < factor; ++index, inputLength *= 2)
    {
        stages.push_back (std::make_unique<Stage> (getStageDesign (index), numChannels, inputLength));
        oversampledLatency += stages.back()->getLatency() * (factor >> (index + 1));
    }

    extraDelay = (factor - oversampledLatency % factor) % factor;
    latency = (oversampledLatency + extraDelay) / factor;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        delayed.emplace_back ((size_t) extraDelay, 0.0f);
        carried.emplace_back ((size_t) extraDelay, 0.0f);
    }
}

Oversampler::~Oversampler() = default;

void Oversampler::delayOversampledSignal (float* const* channels, int length)
{
    if (extraDelay == 0)
        return;

    // A block holds at least `factor` oversampled samples, more than the delay.
    jassert (length > extraDelay);

    for (size_t channel = 0; channel < carried.size(); ++channel)
    {
        auto* samples = channels[channel];
        auto& tail = delayed[channel];
        auto& head = carried[channel];

        std::copy (samples + length - extraDelay, samples + length, tail.begin());
        std::memmove (samples + extraDelay, samples, sizeof (float) * (size_t) (length - extraDelay));
        std::copy (head.begin(), head.end(), samples);
        std::swap (head, tail);
    }
}

void Oversampler::process (juce::AudioBuffer<float>& block)
{
    const juce::ScopedNoDenormals noDenormals;
    const float* const* input = block.getArrayOfReadPointers();
    auto length = block.getNumSamples();

    for (auto& stage : stages)
    {
        stage->upsample (input, length);
        input = stage->getOversampled();
        length *= 2;
    }

    auto* const* oversampled = stages.back()->getOversampled();
    delayOversampledSignal (oversampled, length);

    // Refers to the last stage's own memory: nothing is allocated per block.
    juce::AudioBuffer<float> buffer (oversampled, block.getNumChannels(), length);
    processor.processBlock (buffer, midi);

    for (auto index = stages.size(); index-- > 0;)
    {
        length /= 2;
        stages[index]->downsample (index > 0 ? stages[index - 1]->getOversampled() : block.getArrayOfWritePointers(),
                                   length);
    }
}

LatencyCompensatedBlock::LatencyCompensatedBlock (juce::int64 position, int blockSize, juce::int64 signalLength,
                                                  int latency)
    : length ((int) juce::jmin ((juce::int64) blockSize, end (signalLength, latency) - position)),
      fromSignal ((int) juce::jlimit ((juce::int64) 0, (juce::int64) length, signalLength - position)),
      skipped ((int) juce::jlimit ((juce::int64) 0, (juce::int64) length, (juce::int64) latency - position))
{
}

juce::int64 LatencyCompensatedBlock::end (juce::int64 signalLength, int latency) noexcept
{
    return signalLength > 0 ? signalLength + latency : 0;
}

void processInBlocksOversampled (juce::AudioProcessor& processor, juce::AudioBuffer<float>& signal, int blockSize,
                                 int factor)
{
    if (factor == 1)
    {
        processInBlocks (processor, signal, blockSize);
        return;
    }

    const auto numChannels = signal.getNumChannels();
    const auto length = signal.getNumSamples();
    Oversampler oversampler (processor, numChannels, factor, blockSize);
    const auto latency = oversampler.getLatencyInSamples();
    juce::AudioBuffer<float> block (numChannels, blockSize);

    for (int position = 0; position < LatencyCompensatedBlock::end (length, latency);)
    {
        const LatencyCompensatedBlock part (position, blockSize, length, latency);
        block.setSize (numChannels, part.length, false, false, true);
        block.clear();

        if (part.fromSignal > 0)
            for (int channel = 0; channel < numChannels; ++channel)
                block.copyFrom (channel, 0, signal, channel, position, part.fromSignal);

        oversampler.process (block);

        if (part.kept() > 0)
            for (int channel = 0; channel < numChannels; ++channel)
                signal.copyFrom (channel, position + part.skipped - latency, block, channel, part.skipped, part.kept());

        position += part.length;
    }
}
} // namespace tarnwell::cli
