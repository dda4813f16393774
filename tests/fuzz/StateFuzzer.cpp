// Feeds arbitrary bytes to the state restore. A block the framework's envelope or the parameter
// tree would not accept must change nothing; any block must leave a processor that saves, restores
// and turns a second of a finite test signal into finite output within the output clip's bound.
// Run with tests/fuzz/state.dict, which names the markup that once crashed or stalled the reader.

#include "PluginProcessor.h"
#include "StateReader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

namespace
{
constexpr double sampleRate = 22050.0;
constexpr int blockSize = 512;

struct Fixture
{
    juce::ScopedJuceInitialiser_GUI framework;
    OrvaneAudioProcessor processor;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    std::vector<float> sweep; // a second of a full-scale sweep from 50 Hz up

    Fixture()
    {
        processor.prepareToPlay (sampleRate, blockSize);

        for (int i = 0; i < (int) sampleRate; ++i)
        {
            const auto t = (double) i / sampleRate;
            sweep.push_back ((float) std::sin (juce::MathConstants<double>::twoPi * (50.0 + 4000.0 * t) * t));
        }
    }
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
    const auto xml = tarnwell::state::readStateXml (data, (int) size);
    const bool acceptable = xml != nullptr && xml->hasTagName (processor.apvts.state.getType().toString());

    processor.setStateInformation (data, (int) size);

    if (! acceptable)
        check (valuesOf (processor) == before, "a rejected block changed a parameter");

    const auto restored = valuesOf (processor);
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    check (valuesOf (processor) == restored, "saving and restoring again changed a parameter");

    // A rejected block changed nothing, so one block shows that the processor still runs; after an
    // accepted one, a second of a full-scale sweep through whatever the state set.
    const auto numSamples = acceptable ? (int) fixture.sweep.size() : blockSize;
    juce::MidiBuffer midi;

    for (int start = 0; start < numSamples; start += blockSize)
    {
        const auto length = std::min (blockSize, numSamples - start);
        fixture.buffer.setSize (2, length, false, false, true);

        for (int channel = 0; channel < 2; ++channel)
            fixture.buffer.copyFrom (channel, 0, fixture.sweep.data() + start, length);

        processor.processBlock (fixture.buffer, midi);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < length; ++i)
                check (std::abs (fixture.buffer.getSample (channel, i)) <= tarnwell::outputTrim,
                       "output not finite or out of bounds");
    }

    return 0;
}
