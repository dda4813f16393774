#include "analysis/AliasMeasure.h"
#include "render/Oversampler.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// A curve with no memory, so that where the blocks fall cannot change its output.
class CurveProcessor final : public juce::AudioProcessor
{
public:
    CurveProcessor()
        : AudioProcessor (BusesProperties().withInput ("In", juce::AudioChannelSet::stereo())
                                           .withOutput ("Out", juce::AudioChannelSet::stereo())) {}

    static float curve (float x) { return x + 0.5f * x * x; }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (channel, i, curve (buffer.getSample (channel, i)));
    }

    using AudioProcessor::processBlock;
    const juce::String getName() const override { return "curve"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

juce::AudioBuffer<float> noise (int numChannels, int numSamples)
{
    juce::AudioBuffer<float> signal (numChannels, numSamples);
    juce::Random random (7);

    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numSamples; ++i)
            signal.setSample (channel, i, 0.9f * (2.0f * random.nextFloat() - 1.0f));

    return signal;
}

// The framework's own oversampler, with the same filter designs, over the whole signal in one
// block, with the curve between its up- and down-sampling and the output delayed to the next
// whole sample of the signal's rate.
juce::AudioBuffer<float> frameworkReference (const juce::AudioBuffer<float>& input, int factor, int& wholeLatency)
{
    const auto numChannels = input.getNumChannels();
    const auto length = input.getNumSamples();
    juce::dsp::Oversampling<float> oversampling ((size_t) numChannels);
    oversampling.clearOversamplingStages();

    for (int stage = 0; (1 << stage) < factor; ++stage)
    {
        const auto design = tarnwell::cli::Oversampler::getStageDesign (stage);
        oversampling.addOversamplingStage (juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple,
                                           design.upTransitionWidth, design.upStopBandDb,
                                           design.downTransitionWidth, design.downStopBandDb);
    }

    oversampling.initProcessing ((size_t) length);

    const auto latency = oversampling.getLatencyInSamples();
    wholeLatency = (int) std::ceil (latency);
    const auto shift = juce::roundToInt (((float) wholeLatency - latency) * (float) factor);

    auto copy = input;
    juce::dsp::AudioBlock<float> block (copy);
    auto up = oversampling.processSamplesUp (block);
    const auto upLength = (int) up.getNumSamples();

    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* samples = up.getChannelPointer ((size_t) channel);
        std::memmove (samples + shift, samples, sizeof (float) * (size_t) (upLength - shift));
        std::fill (samples, samples + shift, 0.0f);

        for (int i = 0; i < upLength; ++i)
            samples[i] = CurveProcessor::curve (samples[i]);
    }

    oversampling.processSamplesDown (block);
    return copy;
}
} // namespace

// The oversampler runs the framework's linear-phase half-band filters in a faster convolution;
// block by block, with a processor between them, it must give what the framework's oversampler
// gives over the whole signal at once, and report the latency rounded up to a whole sample.
TEST (Oversampler, GivesTheFrameworksOversamplingBitForBitWithAWholeLatency)
{
    struct Case
    {
        int factor;
        int numChannels;
        int blockSize;
    };

    const Case cases[] = { { 2, 2, 512 }, { 4, 1, 1 }, { 8, 2, 100 }, { 16, 2, 37 }, { 16, 1, 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("factor " + std::to_string (c.factor) + ", block " + std::to_string (c.blockSize));
        const auto input = noise (c.numChannels, 3001);
        int expectedLatency = 0;
        const auto expected = frameworkReference (input, c.factor, expectedLatency);

        CurveProcessor processor;
        tarnwell::cli::Oversampler oversampler (processor, c.numChannels, c.factor, c.blockSize);
        EXPECT_EQ (oversampler.getLatencyInSamples(), expectedLatency);

        auto output = input;
        long allocations = 0;

        for (int start = 0; start < output.getNumSamples(); start += c.blockSize)
        {
            const auto length = std::min (c.blockSize, output.getNumSamples() - start);
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), c.numChannels, start, length);
            ScopedAllocationCount count;
            oversampler.process (block);
            allocations += count.allocations();
        }

        for (int channel = 0; channel < c.numChannels; ++channel)
            EXPECT_EQ (std::memcmp (output.getReadPointer (channel), expected.getReadPointer (channel),
                                    sizeof (float) * (size_t) output.getNumSamples()),
                       0)
                << "channel " << channel;

        if (ScopedAllocationCount::isAvailable())
        {
            EXPECT_EQ (allocations, 0) << "the block path allocated";
        }
    }
}

// A 4.1 kHz sine at -6 dBFS: how much of what the curves make above 24 kHz folds back into the
// audible band. At the host's rate the figures are the plug-in's own; oversampled, they must fall
// to the bounds the renderer promises.
TEST (Oversampler, KeepsFoldedBackHarmonicsBelowTheirBounds)
{
    struct Case
    {
        const char* name;
        tarnwell::cli::Settings settings;
        double atHostRateDb; // measured on the renderer before oversampling existed
    };

    const Case cases[] = {
        { "defaults", {}, -50.0 },
        { "Beauty 100, curve C", { { "beauty", "100" }, { "beautyType", "C" } }, 2.0 },
        { "Beast 100, curve X", { { "beast", "100" }, { "beastType", "X" } }, -18.0 },
        { "Beast 100, curve V", { { "beast", "100" }, { "beastType", "V" } }, -15.0 },
        { "Beauty 60, Beast 60, curve Z", { { "beauty", "60" }, { "beast", "60" }, { "beastType", "Z" } }, -19.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        tarnwell::cli::AliasMeasurement at1x, at8x, at16x;
        ASSERT_TRUE (tarnwell::cli::measureAliasing (c.settings, 1, at1x).wasOk());
        ASSERT_TRUE (tarnwell::cli::measureAliasing (c.settings, 8, at8x).wasOk());
        ASSERT_TRUE (tarnwell::cli::measureAliasing (c.settings, 16, at16x).wasOk());

        EXPECT_NEAR (at1x.inharmonicDb, c.atHostRateDb, 1.0);
        EXPECT_LE (at8x.inharmonicDb, -50.0);
        EXPECT_LE (at16x.inharmonicDb, -60.0);
    }
}
