// Renders a reference job through OrvaneAudioProcessor driven directly, the way the test hosts
// drive a loaded plug-in: a restored state, layout, preparation, blocks, parameter changes at their
// samples (a change inside a block splits it there, as sample-accurate automation does), and the
// state saved at the end.
//   tarnwell_testhost_reference <job.xml>

#include "PluginProcessor.h"
#include "ReferenceJob.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
using namespace tarnwell::testhost;

juce::Result applyChanges (OrvaneAudioProcessor& processor, const std::vector<ParameterChange>& changes, int sample)
{
    for (const auto& change : changes)
    {
        if (change.sample != sample)
            continue;

        auto* parameter = processor.apvts.getParameter (change.id);

        if (parameter == nullptr)
            return juce::Result::fail ("no parameter " + change.id);

        parameter->setValueNotifyingHost (parameter->convertTo0to1 (change.value));
    }

    return juce::Result::ok();
}

// The first sample after `from` and before `end` at which a change falls, else `end`.
int nextChange (const std::vector<ParameterChange>& changes, int from, int end)
{
    for (const auto& change : changes)
        if (change.sample > from && change.sample < end)
            end = change.sample;

    return end;
}

juce::Result render (const ReferenceJob& job)
{
    juce::AudioBuffer<float> signal;

    if (auto result = readSignal (job.input, signal); result.failed())
        return result;

    OrvaneAudioProcessor processor;

    if (job.stateIn != juce::File())
    {
        juce::MemoryBlock state;

        if (! job.stateIn.loadFileAsData (state))
            return juce::Result::fail ("cannot read " + job.stateIn.getFullPathName());

        processor.setStateInformation (state.getData(), (int) state.getSize());
    }

    const auto channels = signal.getNumChannels() == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channels);
    layout.outputBuses.add (channels);

    if (! processor.setBusesLayout (layout))
        return juce::Result::fail ("the processor refuses " + juce::String (signal.getNumChannels()) + " channels");

    processor.setRateAndBufferSizeDetails (job.sampleRate, job.preparedBlockSize);
    processor.prepareToPlay (job.sampleRate, job.preparedBlockSize);

    juce::MidiBuffer midi;

    for (int start = 0; start < signal.getNumSamples(); start += job.blockSize)
    {
        const auto end = juce::jmin (start + job.blockSize, signal.getNumSamples());

        for (int from = start; from < end;)
        {
            if (auto result = applyChanges (processor, job.changes, from); result.failed())
                return result;

            const auto to = nextChange (job.changes, from, end);
            juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), signal.getNumChannels(), from, to - from);
            processor.processBlock (block, midi);
            from = to;
        }
    }

    if (job.stateOut != juce::File())
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);

        if (! job.stateOut.replaceWithData (state.getData(), state.getSize()))
            return juce::Result::fail ("cannot write " + job.stateOut.getFullPathName());
    }

    return writeSignal (signal, job.output);
}
} // namespace

int main (int argc, char* argv[])
{
    // The parameter tree expects the framework's message manager to exist.
    juce::ScopedJuceInitialiser_GUI framework;

    if (argc != 2)
    {
        std::cerr << "usage: tarnwell_testhost_reference <job.xml>\n";
        return 2;
    }

    ReferenceJob job;
    auto result = readJob (juce::File (juce::String::fromUTF8 (argv[1])), job);

    if (result.wasOk())
        result = render (job);

    if (result.failed())
    {
        std::cerr << "tarnwell_testhost_reference: " << result.getErrorMessage() << "\n";
        return 1;
    }

    return 0;
}
