// Renders a reference job through OrvaneAudioProcessor driven directly, the way the test host
// drives a loaded plug-in: layout, preparation, parameter changes at block starts, blocks.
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

juce::Result render (const ReferenceJob& job)
{
    juce::AudioBuffer<float> signal;

    if (auto result = readSignal (job.input, signal); result.failed())
        return result;

    OrvaneAudioProcessor processor;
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
        if (auto result = applyChanges (processor, job.changes, start); result.failed())
            return result;

        const auto length = juce::jmin (job.blockSize, signal.getNumSamples() - start);
        juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), signal.getNumChannels(), start, length);
        processor.processBlock (block, midi);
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
