/*
 * Holds the processor and engine to the literal reference chain (LiteralTarnWell) bit for bit
 * under random automation, block sizes, sample rates and channel counts. It also holds the two
 * builds of the passes, selected through the global tarnwell::useAvx2Passes, to the same bits.
 * Random input and parameter changes come from a seeded SignalSource, so every failure reproduces,
 * and the reference gets the values read back through settingsOf after each automation. Further
 * tests count heap allocations on the audio path with ScopedAllocationCount, and drive the
 * processor with NaNs, infinities, loud input and unusable sample rates to check that output stays
 * finite, bounded and free of subnormals.
 */
#include "support/AllocationCounter.h"
#include "support/LiteralTarnWell.h"
#include "support/TestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

namespace
{
// Picks parameter values the way automation and users do: often an end of a range (0 %, the
// top of a cutoff where its filter is off), otherwise anywhere on the parameter's grid.
float randomValueFor (juce::RangedAudioParameter& parameter, SignalSource& source)
{
    // With probability 0.3 one end of the range is returned, each end equally often. Otherwise a
    // uniform normalised value is mapped through the range and snapped to a legal value.
    const auto& range = parameter.getNormalisableRange();

    if (source.chance (0.3))
        return source.chance (0.5) ? range.start : range.end;

    return range.snapToLegalValue (range.convertFrom0to1 (source.uniform (0.0f, 1.0f)));
}

void automateRandomly (OrvaneAudioProcessor& processor, SignalSource& source)
{
    // Each call makes one to seven changes, drawn by index from the first seven parameter IDs. A
    // parameter may be picked more than once in a call, in which case the last value wins. Values
    // go in normalised through setValueNotifyingHost.
    const auto count = source.integer (1, 7);

    for (int i = 0; i < count; ++i)
    {
        auto* parameter = processor.apvts.getParameter (parameterIDs()[source.integer (0, 6)]);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (randomValueFor (*parameter, source)));
    }
}

LiteralTarnWell::Settings settingsOf (OrvaneAudioProcessor& processor)
{
    // Reads the values the parameters now hold by index through parameterIDs(), so that order must
    // match the layout of LiteralTarnWell::Settings. Reading back also hands the reference any
    // snapping the parameters did.
    LiteralTarnWell::Settings settings {};

    for (size_t i = 0; i < settings.size(); ++i)
        settings[i] = processor.apvts.getRawParameterValue (parameterIDs()[(int) i])->load();

    return settings;
}

void fillProgramme (juce::AudioBuffer<float>& buffer, SignalSource& source)
{
    // The six levels run from silence to 2.5, well past full scale, so both near-silent and
    // overdriven blocks come up.
    const float levels[] = { 0.0f, 0.001f, 0.05f, 0.4f, 1.0f, 2.5f };
    source.fillNoise (buffer, levels[source.integer (0, 5)]);

    // In about one block in ten the first sample becomes negative zero, which sameBits tells apart
    // from positive zero.
    if (source.chance (0.1))
        buffer.setSample (0, 0, -0.0f);
}

// memcmp compares bit patterns. Unlike ==, it fails -0.0 against 0.0 and passes a NaN against an
// identical NaN.
bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }

struct Scenario
{
    const char* name;
    double sampleRate;
    int channels;
    // When variableBlockSizes is false every block has maximumBlockSize samples; otherwise each
    // block draws a size from 1 up to it.
    int maximumBlockSize;
    bool variableBlockSizes;
    int blocks;
    bool plainPasses = false; // the build of the passes that processors without AVX2 run
};

class ScopedPassBuild
{
public:
    // This only ever switches to the plain build. Passing false leaves the flag as found, so on a
    // machine without AVX2 both choices run the plain passes.
    explicit ScopedPassBuild (bool plain) { if (plain) tarnwell::useAvx2Passes = false; }
    ~ScopedPassBuild() { tarnwell::useAvx2Passes = saved; }

private:
    // This member is initialised before the constructor body runs, so it holds the flag as found.
    // The destructor puts that value back even when an ASSERT leaves the scope early.
    bool saved = tarnwell::useAvx2Passes;
};
} // namespace

TEST (Exactness, ProcessorEqualsTheLiteralChainUnderRandomAutomation)
{
    const Scenario scenarios[] = {
        { "mono, 44.1 kHz, blocks of 512", 44100.0, 1, 512, false, 300 },
        { "stereo, 48 kHz, blocks of 512", 48000.0, 2, 512, false, 300 },
        { "stereo, 96 kHz, blocks of 1 to 1024", 96000.0, 2, 1024, true, 300 },
        { "mono, 22.05 kHz, blocks of 1 to 64", 22050.0, 1, 64, true, 1500 },
        { "stereo, 44.1 kHz, blocks of 1", 44100.0, 2, 1, false, 6000 },
        { "stereo, 88.2 kHz, blocks of 1 to 300", 88200.0, 2, 300, true, 600 },
        { "stereo, 48 kHz, blocks of 512, plain passes", 48000.0, 2, 512, false, 300, true },
        { "mono, 44.1 kHz, blocks of 1 to 256, plain passes", 44100.0, 1, 256, true, 600, true },
    };

    for (const auto& scenario : scenarios)
    {
        SCOPED_TRACE (scenario.name);
        // The block count enters the seed, so the scenarios draw different random sequences.
        SignalSource source (1234u + (unsigned) scenario.blocks);
        const ScopedPassBuild passBuild (scenario.plainPasses);

        TestHost host (scenario.channels, scenario.sampleRate, scenario.maximumBlockSize);
        // Automating before prepareToPlay makes the ramps start from their preparation values
        // toward random targets. The reference gets the same targets and is then prepared in the
        // same order.
        automateRandomly (host.processor, source);
        host.processor.prepareToPlay (scenario.sampleRate, scenario.maximumBlockSize);

        LiteralTarnWell literal;
        literal.setTargets (settingsOf (host.processor));
        literal.prepare (scenario.sampleRate);

        juce::AudioBuffer<float> buffer (scenario.channels, scenario.maximumBlockSize);
        juce::AudioBuffer<float> expected (scenario.channels, scenario.maximumBlockSize);

        for (int block = 0; block < scenario.blocks; ++block)
        {
            if (source.chance (0.25))
            {
                automateRandomly (host.processor, source);
                literal.setTargets (settingsOf (host.processor));
            }

            const auto numSamples = scenario.variableBlockSizes ? source.integer (1, scenario.maximumBlockSize)
                                                                : scenario.maximumBlockSize;
            // avoidReallocating keeps the storage of the largest block, so resizing reuses it.
            buffer.setSize (scenario.channels, numSamples, false, false, true);
            expected.setSize (scenario.channels, numSamples, false, false, true);
            fillProgramme (buffer, source);
            // The reference works in place on a copy of the same input.
            expected.makeCopyOf (buffer, true);

            host.process (buffer);
            // Every sample of every channel must match in bits. The first mismatch ends the
            // scenario and reports its block, channel and sample.
            literal.process (expected.getArrayOfWritePointers(), scenario.channels, numSamples);

            for (int channel = 0; channel < scenario.channels; ++channel)
                for (int i = 0; i < numSamples; ++i)
                    ASSERT_TRUE (sameBits (buffer.getSample (channel, i), expected.getSample (channel, i)))
                        << "block " << block << ", channel " << channel << ", sample " << i << ": "
                        << buffer.getSample (channel, i) << " instead of " << expected.getSample (channel, i);
        }
    }
}

TEST (Exactness, ChannelsBeyondTwoShareTheFiltersOfTheirParity)
{
    SignalSource source (99u);
    TarnWell<float> engine;
    LiteralTarnWell literal;
    engine.prepare (48000.0);
    literal.prepare (48000.0);

    // A third channel is compared against the reference as well. The 257-sample blocks have an odd
    // length.
    constexpr int channels = 3;
    juce::AudioBuffer<float> buffer (channels, 257), expected (channels, 257);

    for (int block = 0; block < 40; ++block)
    {
        if (block % 5 == 0)
        {
            // The field order is Beauty amount, curve and cutoff, then Beast amount, curve and
            // cutoff, then output level in dB. Cutoffs are whole numbers within each filter's
            // range.
            const LiteralTarnWell::Settings settings { source.uniform (0.0f, 100.0f), (float) source.integer (0, 4),
                                                       (float) source.integer (200, 10000), source.uniform (0.0f, 100.0f),
                                                       (float) source.integer (0, 4), (float) source.integer (500, 8000),
                                                       source.uniform (-36.0f, 0.0f) };
            literal.setTargets (settings);
            setEngineTargets (engine, settings);
        }

        source.fillNoise (buffer, 0.8f);
        expected.makeCopyOf (buffer, true);

        {
            // Both chains run under the same flush-to-zero mode, so denormal handling cannot make
            // their bits differ.
            juce::ScopedNoDenormals noDenormals;
            engine.process (buffer.getArrayOfWritePointers(), channels, buffer.getNumSamples());
            literal.process (expected.getArrayOfWritePointers(), channels, expected.getNumSamples());
        }

        for (int channel = 0; channel < channels; ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_TRUE (sameBits (buffer.getSample (channel, i), expected.getSample (channel, i)))
                    << "block " << block << ", channel " << channel << ", sample " << i;
    }
}

// The plain build of the passes is what every processor without AVX2 runs, every ARM one among
// them; on a machine with AVX2 both builds must give the same bits.
TEST (Exactness, PlainPassesGiveTheBitsOfTheAvx2Passes)
{
    if (! tarnwell::useAvx2Passes)
        GTEST_SKIP() << "this processor runs the plain passes only";

    // Renders the same seeded programme and settings with one build, collecting every channel of
    // every block in order.
    const auto render = [] (bool plain)
    {
        const ScopedPassBuild passBuild (plain);
        SignalSource source (2024u);
        TarnWell<float> engine;
        engine.prepare (44100.0);
        juce::AudioBuffer<float> buffer (2, 384);
        std::vector<float> output;

        for (int block = 0; block < 600; ++block)
        {
            if (block % 6 == 0)
            {
                // Amounts at zero and filters at the top of their range take passes of their own.
                const LiteralTarnWell::Settings settings { source.chance (0.3) ? 0.0f : source.uniform (0.0f, 100.0f),
                                                           (float) source.integer (0, 4),
                                                           source.chance (0.3) ? 10000.0f : (float) source.integer (200, 10000),
                                                           source.chance (0.3) ? 0.0f : source.uniform (0.0f, 100.0f),
                                                           (float) source.integer (0, 4),
                                                           source.chance (0.3) ? 8000.0f : (float) source.integer (500, 8000),
                                                           source.uniform (-36.0f, 0.0f) };
                setEngineTargets (engine, settings);
            }

            fillProgramme (buffer, source);
            juce::ScopedNoDenormals noDenormals;
            engine.process (buffer.getArrayOfWritePointers(), 2, buffer.getNumSamples());

            for (int channel = 0; channel < 2; ++channel)
                output.insert (output.end(), buffer.getReadPointer (channel), buffer.getReadPointer (channel) + buffer.getNumSamples());
        }

        return output;
    };

    // The AVX2 render runs first, and ScopedPassBuild restores the flag before the plain render
    // starts.
    const auto avx2 = render (false);
    const auto plain = render (true);
    ASSERT_EQ (avx2.size(), plain.size());

    for (size_t i = 0; i < avx2.size(); ++i)
        ASSERT_TRUE (sameBits (avx2[i], plain[i])) << "sample " << i << ": " << plain[i] << " instead of " << avx2[i];
}

// The counter behind the two tests below sees each way the engine, the framework and the C++
// library take memory, on the counting thread only: a count of zero means something.
TEST (RealtimeSafety, TheAllocationCounterSeesEveryWayOfAllocating)
{
    if (! ScopedAllocationCount::isAvailable())
        GTEST_SKIP() << "allocation counting is unavailable in sanitizer builds";

    // An alignment of 64 is beyond the default, so new takes the aligned form of operator new.
    struct alignas (64) OverAligned
    {
        float values[16];
    };

    static void* volatile escaped = nullptr; // keeps the compiler from leaving out an allocation

    // Each way allocates, stores the pointer in escaped, then frees.
    const std::pair<const char*, std::function<void()>> ways[] = {
        { "malloc", [] { escaped = std::malloc (24); std::free (escaped); } },
        { "calloc", [] { escaped = std::calloc (3, 8); std::free (escaped); } },
        { "realloc", [] { escaped = std::realloc (nullptr, 24); std::free (escaped); } },
        { "new", [] { auto* p = new int (1); escaped = p; delete p; } },
        { "over-aligned new", [] { auto* p = new OverAligned(); escaped = p; delete p; } },
        { "the framework's HeapBlock", [] { juce::HeapBlock<float> block (32); escaped = block.get(); } },
        { "a growing std::vector", [] { std::vector<double> v; v.resize (100); escaped = v.data(); } },
    };

    for (const auto& [name, allocate] : ways)
    {
        SCOPED_TRACE (name);
        ScopedAllocationCount count;
        allocate();
        // Each way must be counted at least once; otherwise the zero counts in the tests below
        // could pass while allocations went unseen.
        EXPECT_GE (count.allocations(), 1);
    }

    // A hundred allocations on another thread are not counted (starting the thread itself takes a
    // few on this one).
    ScopedAllocationCount count;
    // The thread makes 100 mallocs, so a count below 100 means they were not seen here. This
    // leaves room for the few allocations that starting and joining the thread take on this
    // thread.
    std::thread ([]
    {
        for (int i = 0; i < 100; ++i)
        {
            escaped = std::malloc (24);
            std::free (escaped);
        }
    }).join();
    EXPECT_LT (count.allocations(), 100) << "another thread's allocations were counted";
}

TEST (RealtimeSafety, ProcessBlockNeverAllocates)
{
    if (! ScopedAllocationCount::isAvailable())
        GTEST_SKIP() << "allocation counting is unavailable in sanitizer builds";

    for (int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        SignalSource source (5u);
        TestHost host (channels, 48000.0, 512);
        juce::AudioBuffer<float> buffer (channels, 512);
        // The total covers 200 blocks for each channel count, and the count wraps processBlock
        // only.
        long allocations = 0;

        for (int block = 0; block < 200; ++block)
        {
            automateRandomly (host.processor, source); // outside the count: that is the host's side
            // Cutoffs stay below the tops of their ranges (10000 and 8000), so the filters stay in
            // the path and are redesigned within the counted blocks.
            host.set (beautyFilterID, (float) source.integer (200, 9999));
            host.set (beastFilterID, (float) source.integer (500, 7999));
            source.fillNoise (buffer, 0.7f);

            // The MidiBuffer is built before the count starts, so its construction is not counted.
            juce::MidiBuffer midi;
            ScopedAllocationCount count;
            host.processor.processBlock (buffer, midi);
            allocations += count.allocations();
        }

        EXPECT_EQ (allocations, 0);
    }
}

// Plug-in wrappers hand a host's parameter changes to the parameters on the audio thread, just
// before the block: the first change of each parameter, and a NaN that the processor puts back
// (a change from inside a change), must not allocate either.
TEST (RealtimeSafety, AHostsFirstParameterChangesAndNaNsOnTheAudioThreadNeverAllocate)
{
    if (! ScopedAllocationCount::isAvailable())
        GTEST_SKIP() << "allocation counting is unavailable in sanitizer builds";

    TestHost host (2, 48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    SignalSource (3u).fillNoise (buffer, 0.5f);
    juce::MidiBuffer midi;
    long allocations = 0;

    // Every parameter is set inside the count, followed by a block, so the set calls and the
    // processing are counted together. The NaN falls between two ordinary values.
    for (const auto value : { 0.25f, std::numeric_limits<float>::quiet_NaN(), 0.75f })
    {
        ScopedAllocationCount count;

        for (auto* parameter : host.processor.getParameters())
            parameter->setValueNotifyingHost (value);

        host.processor.processBlock (buffer, midi);
        allocations += count.allocations();
    }

    EXPECT_EQ (allocations, 0);
}

TEST (Faults, ANaNSampleDoesNotPoisonLaterAudio)
{
    TestHost host (2, 44100.0, 256);
    // Amounts and cutoffs sit well inside their ranges, so both stages and their filters are in
    // the path when the NaN goes through.
    host.set (beautyID, 60.0f);
    host.set (beautyFilterID, 2000.0f);
    host.set (beastID, 40.0f);
    host.set (beastFilterID, 3000.0f);

    juce::AudioBuffer<float> buffer (2, 256);
    SignalSource source (11u);

    for (int block = 0; block < 8; ++block)
    {
        source.fillNoise (buffer, 0.5f);

        // One NaN goes in at sample 100 of channel 0 in block 3. Only that sample is excused;
        // every other sample in that block, on either channel, and in the four blocks after it
        // must be finite.
        if (block == 3)
            buffer.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());

        host.process (buffer);

        for (int channel = 0; channel < 2; ++channel)
        {
            for (int i = 0; i < 256; ++i)
            {
                if (block == 3 && channel == 0 && i == 100)
                    continue;

                ASSERT_TRUE (std::isfinite (buffer.getSample (channel, i))) << "block " << block << ", channel " << channel << ", sample " << i;
            }
        }
    }
}

TEST (Faults, LowAndUnusableSampleRatesGiveFiniteBoundedAudio)
{
    // The rates run down to 1 Hz, plus 0 and a negative rate. Each must still give finite audio no
    // larger in size than tarnwell::outputTrim.
    for (double rate : { 16000.0, 11025.0, 8000.0, 1000.0, 50.0, 1.0, 0.0, -44100.0 })
    {
        SCOPED_TRACE (rate);
        TestHost host (2, rate, 128);
        host.set (beautyID, 70.0f);
        // Cutoffs just below the tops of their ranges keep the passes on. At block 10 they drop,
        // so a new ramp runs at the same rate.
        host.set (beautyFilterID, 9999.0f);
        host.set (beastID, 70.0f);
        host.set (beastFilterID, 7999.0f);

        juce::AudioBuffer<float> buffer (2, 128);
        SignalSource source (3u);

        for (int block = 0; block < 20; ++block)
        {
            if (block == 10)
            {
                host.set (beautyFilterID, 300.0f);
                host.set (beastFilterID, 600.0f);
            }

            source.fillNoise (buffer, 1.0f);
            host.process (buffer);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < 128; ++i)
                {
                    const auto y = buffer.getSample (channel, i);
                    ASSERT_TRUE (std::isfinite (y) && std::abs (y) <= tarnwell::outputTrim) << "block " << block << ": " << y;
                }
        }
    }
}

TEST (Bounds, NoOutputBeyondMinusOnePointTwoDecibelsOrSubnormal)
{
    SignalSource source (2024u);
    const double rates[] = { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 };
    const float infinity = std::numeric_limits<float>::infinity();

    for (int trial = 0; trial < 40; ++trial)
    {
        // Each trial draws its channel count, rate and largest block size, and each block then
        // draws a size from 1 up to that largest size.
        const auto channels = source.integer (1, 2);
        const auto rate = rates[source.integer (0, 4)];
        const auto maximumBlock = source.integer (1, 1024);
        SCOPED_TRACE ("trial " + std::to_string (trial));

        TestHost host (channels, rate, maximumBlock);
        juce::AudioBuffer<float> buffer (channels, maximumBlock);

        for (int block = 0; block < 30; ++block)
        {
            if (source.chance (0.3))
                automateRandomly (host.processor, source);

            buffer.setSize (channels, source.integer (1, maximumBlock), false, false, true);

            // There are five kinds of input: silence, noise at 1, noise at 10, a square wave of
            // seven samples at +1 then seven at -1, and infinities of random sign.
            switch (source.integer (0, 4))
            {
                case 0:  buffer.clear(); break;
                case 1:  source.fillNoise (buffer, 1.0f); break;
                case 2:  source.fillNoise (buffer, 10.0f); break;
                case 3:
                    for (int channel = 0; channel < channels; ++channel)
                        for (int i = 0; i < buffer.getNumSamples(); ++i)
                            buffer.setSample (channel, i, (i / 7) % 2 == 0 ? 1.0f : -1.0f);
                    break;
                default:
                    for (int channel = 0; channel < channels; ++channel)
                        for (int i = 0; i < buffer.getNumSamples(); ++i)
                            buffer.setSample (channel, i, source.chance (0.5) ? infinity : -infinity);
                    break;
            }

            host.process (buffer);

            for (int channel = 0; channel < channels; ++channel)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                {
                    const auto y = buffer.getSample (channel, i);
                    // 0.8709636, about -1.2 dB, is the default output for an input of 1.0 in the
                    // SampleLoop test. No input or setting here may exceed it.
                    ASSERT_TRUE (std::abs (y) <= 0.8709636f) << y;
                    // Subnormal outputs fail too, however small they are.
                    ASSERT_NE (std::fpclassify (y), FP_SUBNORMAL);
                }
        }
    }
}
