/*
 * Checks the fixed answers the processor gives a host: which bus layouts it accepts, its name,
 * channels, bus names, MIDI and precision flags, latency and tail, program calls that keep
 * nothing, and that parameter changes reach the engine's smoothed values on the next block. Each
 * test builds its own processor.
 */
#include "PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
using Set = juce::AudioChannelSet;

struct LayoutCase
{
    const char* name;
    Set input;
    Set output;
    bool accepted;
};

// One input bus and one output bus, the shape checkBusesLayoutSupported is asked about.
juce::AudioProcessor::BusesLayout makeLayout (const Set& input, const Set& output)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (input);
    layout.outputBuses.add (output);
    return layout;
}
} // namespace

TEST (ProcessorShell, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    // Only matching mono or stereo pairs pass; a disabled bus on either side is refused.
    const LayoutCase cases[] = {
        { "mono in, mono out", Set::mono(), Set::mono(), true },
        { "stereo in, stereo out", Set::stereo(), Set::stereo(), true },
        { "mono in, stereo out", Set::mono(), Set::stereo(), false },
        { "stereo in, mono out", Set::stereo(), Set::mono(), false },
        { "disabled input, stereo out", Set::disabled(), Set::stereo(), false },
        { "disabled input, mono out", Set::disabled(), Set::mono(), false },
        { "5.1 in and out", Set::create5point1(), Set::create5point1(), false },
        { "quadraphonic in and out", Set::quadraphonic(), Set::quadraphonic(), false },
        { "stereo in, disabled output", Set::stereo(), Set::disabled(), false },
    };

    OrvaneAudioProcessor processor;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (processor.checkBusesLayoutSupported (makeLayout (c.input, c.output)), c.accepted);
    }
}

TEST (ProcessorShell, GivesTheHostItsFixedAnswers)
{
    OrvaneAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "Tarn Well Tube Saturation");
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getParameters().size(), 7);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    EXPECT_FALSE (processor.supportsMPE());
    EXPECT_EQ (processor.getBypassParameter(), nullptr);
}

TEST (ProcessorShell, ProgramCallsChangeNothing)
{
    OrvaneAudioProcessor processor;

    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    // Program 3 lies beyond the single program; neither this nor the rename may change what is
    // read back.
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "Renamed");

    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_TRUE (processor.getProgramName (0).isEmpty());
    // An index past the single program also reads as empty.
    EXPECT_TRUE (processor.getProgramName (7).isEmpty());
}

TEST (ProcessorShell, EveryParameterChangeReachesTheEngine)
{
    OrvaneAudioProcessor processor;
    // Sets channels, rate and block size without calling prepareToPlay, so no ramp length has been
    // set.
    processor.setPlayConfigDetails (2, 2, 44100.0, 64);

    // Before the first preparation the ramp length is zero: a change is taken at once, at the
    // start of the next block.
    processor.apvts.getParameter (beastFilterID)->setValueNotifyingHost (0.0f);
    // A normalised 0.5 on output, whose skew is 1, is -36 + 36 × 0.5 = -18.
    processor.apvts.getParameter (outputID)->setValueNotifyingHost (0.5f);

    // A block of zero samples is enough, since the new targets are taken at the start of the
    // block.
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    processor.processBlock (empty, midi);

    // A normalised 0 on beastFilter is its range start, 500.
    EXPECT_EQ (processor.engine.smoothedBeastFilter.getCurrentValue(), 500.0f);
    EXPECT_EQ (processor.engine.smoothedOutput.getCurrentValue(), -18.0f);
    EXPECT_FALSE (processor.engine.smoothedOutput.isSmoothing());
}
