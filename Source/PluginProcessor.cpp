#include "PluginProcessor.h"
#include "FrameworkCompat.h"
#include "PluginEditor.h"
#include "StateReader.h"

#include <cmath>

OrvaneAudioProcessor::OrvaneAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, juce::Identifier ("PARAMETERS"), createParameterLayout())
{
    for (size_t i = 0; i < rawParameterValues.size(); ++i)
    {
        rawParameterValues[i] = apvts.getRawParameterValue (parameterIDs()[(int) i]);
        lastNumbers[i] = rawParameterValues[i]->load();
    }

    for (const auto& id : parameterIDs())
        apvts.addParameterListener (id, this);

    // A host's first changes then reach the parameters on the audio thread without allocating.
    tarnwell::primeParameterListeners (*this);
}

OrvaneAudioProcessor::~OrvaneAudioProcessor()
{
    messageThreadPause.hold (wrapperType);

    for (const auto& id : parameterIDs())
        apvts.removeParameterListener (id, this);
}

const juce::String OrvaneAudioProcessor::getName() const
{
    return "Tarn Well Tube Saturation";
}

void OrvaneAudioProcessor::prepareToPlay (double sampleRate, int)
{
    engine.prepare (sampleRate);

    // Cleared before reading, so that a change arriving meanwhile is read again by the next block.
    parametersChanged.store (false);
    updateParameters();
}

void OrvaneAudioProcessor::releaseResources() {}

void OrvaneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());

    if (parametersChanged.exchange (false, std::memory_order_acq_rel))
        updateParameters();

    engine.process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
}

double OrvaneAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool OrvaneAudioProcessor::acceptsMidi() const { return false; }
bool OrvaneAudioProcessor::producesMidi() const { return false; }
bool OrvaneAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* OrvaneAudioProcessor::createEditor()
{
    return new OrvaneAudioProcessorEditor (*this, apvts);
}

bool OrvaneAudioProcessor::hasEditor() const { return true; }

int OrvaneAudioProcessor::getNumPrograms() { return 1; }
int OrvaneAudioProcessor::getCurrentProgram() { return 0; }
void OrvaneAudioProcessor::setCurrentProgram (int) {}
const juce::String OrvaneAudioProcessor::getProgramName (int) { return {}; }
void OrvaneAudioProcessor::changeProgramName (int, const juce::String&) {}

void OrvaneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = apvts.copyState();

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void OrvaneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = tarnwell::state::readStateXml (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (apvts.state.getType().toString()))
        return;

    auto restored = juce::ValueTree::fromXml (*xml);

    // A value the framework reads as NaN ("nan" in any case, either sign) has no number in it,
    // like any other text without one: it counts as 0, which the parameter then clamps.
    for (auto child : restored)
        if (parameterIDs().contains (child["id"].toString()) && child.hasProperty ("value")
            && std::isnan ((double) child["value"]))
            child.setProperty ("value", 0.0, nullptr);

    // The parameter tree gives a parameter without a child in the restored document a fresh,
    // value-less child, and so resets it to its default. A state that does not mention a
    // parameter must leave it where it is: give it a child holding its present value.
    for (const auto& id : parameterIDs())
    {
        if (! restored.getChildWithProperty ("id", id).isValid())
        {
            juce::ValueTree child ("PARAM");
            child.setProperty ("id", id, nullptr);
            child.setProperty ("value", apvts.getRawParameterValue (id)->load(), nullptr);
            restored.appendChild (child, nullptr);
        }
    }

    apvts.replaceState (restored);
}

bool OrvaneAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

void OrvaneAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    const auto index = parameterIDs().indexOf (parameterID);

    // The framework's clamping lets a host's NaN through (every comparison with it is false). The
    // parameter goes straight back to its last number, which also tells the host and the editor.
    if (std::isnan (newValue))
    {
        if (auto* parameter = apvts.getParameter (parameterID); parameter != nullptr && index >= 0)
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (lastNumbers[(size_t) index].load()));

        return;
    }

    if (index >= 0)
        lastNumbers[(size_t) index].store (newValue);

    parametersChanged.store (true, std::memory_order_release);
}

void OrvaneAudioProcessor::updateParameters()
{
    const std::array<juce::SmoothedValue<float>*, 7> targets { &engine.smoothedBeauty, &engine.smoothedBeautyType,
                                                               &engine.smoothedBeautyFilter, &engine.smoothedBeast,
                                                               &engine.smoothedBeastType, &engine.smoothedBeastFilter,
                                                               &engine.smoothedOutput };

    for (size_t i = 0; i < targets.size(); ++i)
    {
        // A NaN that a host wrote is taken back at once by the listener; one read in between
        // keeps the ramp it has.
        const auto value = rawParameterValues[i]->load();

        if (! std::isnan (value))
            tarnwell::setRampTarget (*targets[i], value);
    }
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OrvaneAudioProcessor();
}
