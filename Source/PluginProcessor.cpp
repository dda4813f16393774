#include "PluginProcessor.h"
#include "PluginEditor.h"

#include <string_view>

OrvaneAudioProcessor::OrvaneAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, juce::Identifier ("PARAMETERS"), createParameterLayout())
{
    for (size_t i = 0; i < rawParameterValues.size(); ++i)
        rawParameterValues[i] = apvts.getRawParameterValue (parameterIDs()[(int) i]);

    for (const auto& id : parameterIDs())
        apvts.addParameterListener (id, this);
}

OrvaneAudioProcessor::~OrvaneAudioProcessor()
{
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

namespace
{
// XML does not allow an attribute twice in one element; the framework's reader keeps both, and a
// parameter would then take one value while the tree saves the other.
bool repeatsAnAttribute (const juce::XmlElement& root)
{
    std::vector<const juce::XmlElement*> pending { &root };

    while (! pending.empty())
    {
        const auto* element = pending.back();
        pending.pop_back();

        juce::StringArray names;

        for (int i = 0; i < element->getNumAttributes(); ++i)
            if (! names.addIfNotAlreadyThere (element->getAttributeName (i)))
                return true;

        for (const auto* child : element->getChildIterator())
            pending.push_back (child);
    }

    return false;
}

// The framework's reader loops forever on a processing instruction followed by text inside an
// element. A state has no use for one past the prolog, so such a document is turned away.
bool hasInstructionPastTheProlog (std::string_view text)
{
    for (;;)
    {
        const auto start = text.find_first_not_of (" \t\r\n");

        if (start == std::string_view::npos)
            return false;

        text.remove_prefix (start);

        const auto skipPast = [&text] (std::string_view opening, std::string_view closing)
        {
            if (text.substr (0, opening.size()) != opening)
                return false;

            const auto end = text.find (closing, opening.size());
            text.remove_prefix (end == std::string_view::npos ? text.size() : end + closing.size());
            return true;
        };

        if (! skipPast ("<?", "?>") && ! skipPast ("<!--", "-->"))
            return text.find ("<?") != std::string_view::npos;
    }
}
} // namespace

// Text that is not valid UTF-8 is turned away before it is parsed (the framework's reader runs
// past its end), and so are a processing instruction inside the document and a repeated
// attribute: all are as unusable as text that does not parse.
std::unique_ptr<juce::XmlElement> OrvaneAudioProcessor::parseStateXml (const char* text, int sizeInBytes)
{
    if (sizeInBytes <= 0 || ! juce::CharPointer_UTF8::isValidString (text, sizeInBytes)
        || hasInstructionPastTheProlog ({ text, (size_t) sizeInBytes }))
        return {};

    auto xml = juce::parseXML (juce::String::fromUTF8 (text, sizeInBytes));

    if (xml != nullptr && repeatsAnAttribute (*xml))
        return {};

    return xml;
}

std::unique_ptr<juce::XmlElement> OrvaneAudioProcessor::readStateXml (const void* data, int sizeInBytes)
{
    // The framework's envelope: magic number, length, text, zero byte.
    if (sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != 0x21324356)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (length <= 0)
        return {};

    return parseStateXml (static_cast<const char*> (data) + 8, juce::jmin (sizeInBytes - 8, length));
}

void OrvaneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = readStateXml (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (apvts.state.getType().toString()))
        return;

    auto restored = juce::ValueTree::fromXml (*xml);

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

void OrvaneAudioProcessor::parameterChanged (const juce::String&, float)
{
    parametersChanged.store (true, std::memory_order_release);
}

void OrvaneAudioProcessor::updateParameters()
{
    auto value = [this] (size_t index) { return rawParameterValues[index]->load(); };

    tarnwell::setRampTarget (engine.smoothedBeauty, value (0));
    tarnwell::setRampTarget (engine.smoothedBeautyType, value (1));
    tarnwell::setRampTarget (engine.smoothedBeautyFilter, value (2));
    tarnwell::setRampTarget (engine.smoothedBeast, value (3));
    tarnwell::setRampTarget (engine.smoothedBeastType, value (4));
    tarnwell::setRampTarget (engine.smoothedBeastFilter, value (5));
    tarnwell::setRampTarget (engine.smoothedOutput, value (6));
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OrvaneAudioProcessor();
}
