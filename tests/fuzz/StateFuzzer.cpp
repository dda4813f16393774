// Feeds arbitrary bytes to the state restore. A block the framework's envelope or the parameter
// tree would not accept must change nothing; any block must leave a processor that saves, restores
// and processes audio within bounds.

#include "PluginProcessor.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace
{
struct Fixture
{
    juce::ScopedJuceInitialiser_GUI framework;
    OrvaneAudioProcessor processor;
    juce::AudioBuffer<float> buffer { 2, 32 };

    Fixture() { processor.prepareToPlay (44100.0, 32); }
};

std::array<float, 7> valuesOf (OrvaneAudioProcessor& processor)
{
    std::array<float, 7> values {};
    for (int i = 0; i < 7; ++i)
        values[(size_t) i] = processor.apvts.getRawParameterValue (parameterIDs()[i])->load();
    return values;
}

void check (bool condition, const char* what)
{
    if (! condition)
    {
        fprintf (stderr, "state fuzzer: %s\n", what);
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static Fixture fixture;
    auto& processor = fixture.processor;

    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    const auto before = valuesOf (processor);
    const auto xml = OrvaneAudioProcessor::readStateXml (data, (int) size);
    const bool acceptable = xml != nullptr && xml->hasTagName (processor.apvts.state.getType().toString());

    processor.setStateInformation (data, (int) size);

    if (! acceptable)
        check (valuesOf (processor) == before, "a rejected block changed a parameter");

    const auto restored = valuesOf (processor);
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    check (valuesOf (processor) == restored, "saving and restoring again changed a parameter");

    juce::MidiBuffer midi;
    fixture.buffer.clear();
    fixture.buffer.setSample (0, 0, 1.0f);
    processor.processBlock (fixture.buffer, midi);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < fixture.buffer.getNumSamples(); ++i)
            check (std::abs (fixture.buffer.getSample (channel, i)) <= tarnwell::outputTrim, "output out of bounds");

    return 0;
}
