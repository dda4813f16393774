/*
 * Runs named checks against a plug-in loaded through the framework's VST3 or LV2 host, judged
 * against the parameter table in ExpectedParameters.h and not against the plug-in's own code. The
 * checks cover identity, parameters, layouts, noise, a reference comparison, saved state, threads,
 * the editor and presets. Each check takes a CheckContext, makes its own instances through
 * LoadedPlugin::createInstance, and reports through fail, which counts failures, and note;
 * takeFailureCount hands over the count and resets it. Parameters are found by the ID each
 * format's host exposes and set through host-normalised values converted per format. The reference
 * check writes the signal and a job file, runs a separate renderer process, and requires a
 * bit-exact match with the hosted output.
 */
#include "HostChecks.h"
#include "ExpectedParameters.h"
#include "FactoryPresets.h"
#include "FrameworkCompat.h"
#include "HostPlatform.h"
#include "ReferenceJob.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>
#include <string>
#include <thread>
#include <utility>

namespace tarnwell::testhost
{
namespace
{
// OutputFaults counts every finite sample whose magnitude is above this, whatever level went in.
constexpr float outputCeiling = 0.8709636f;
const juce::String pluginName { "Tarn Well Tube Saturation" };
const juce::String lv2Uri { "https://orvane.audio/plugins/tarn-well-tube-saturation" };

// Used to compare the host's parameter count, with bypass left out, against the table.
constexpr int numParameters = (int) std::size (expectedParameters);

// Returns null for an ID the table lacks; setPlainValue turns that into a failure.
const ExpectedParameter* findExpected (const juce::String& id) { return findExpectedParameter (id.toRawUTF8()); }

// Only two formats are handled, so anything that is not VST3 is named LV2.
juce::String formatName (Format format) { return format == Format::vst3 ? "VST3" : "LV2"; }

// The ID a host stores automation and projects against.
juce::String expectedParameterID (Format format, const ExpectedParameter& wanted)
{
    // The framework's LV2 host names a parameter by its property URI, which the framework's LV2
    // wrapper makes from the plug-in's URI and the ID.
    if (format == Format::lv2)
        return "des:" + lv2Uri + ":" + wanted.id;

    // The framework's VST3 wrapper numbers a parameter by the hash of its ID string, top bit clear.
    const auto hash = (juce::uint32) juce::String (wanted.id).hashCode() & 0x7fffffffu;
    // After masking, the hash lies between 0 and 2147483647; its decimal text is what
    // getParameterID returns for a VST3 parameter.
    return juce::String (hash);
}

// The normalised value that a host sends for a value in the parameter's units. VST3 hosts send the
// plug-in's own normalised position (with its skew); LV2 hosts send the plain value, which the
// framework's LV2 host reaches through a linear range over the declared minimum and maximum.
float hostValueFor (Format format, const ExpectedParameter& wanted, float plainValue)
{
    // Example for beautyFilter (200 to 10000, skew 0.5) at 2650 Hz: the proportion (2650 - 200) /
    // 9800 = 0.25 becomes 0.25^0.5 = 0.5 for VST3, the middle of the knob, but stays 0.25 for LV2.
    // beastFilter at 2375 Hz works out the same way.
    if (format == Format::vst3)
        return juce::NormalisableRange<float> (wanted.start, wanted.end, wanted.interval, wanted.skew).convertTo0to1 (plainValue);

    return juce::NormalisableRange<float> (wanted.start, wanted.end).convertTo0to1 (plainValue);
}

// The inverse of hostValueFor, used to read restored and preset values back in the parameter's
// units.
float plainValueFromHost (Format format, const ExpectedParameter& wanted, float hostValue)
{
    if (format == Format::vst3)
        return juce::NormalisableRange<float> (wanted.start, wanted.end, wanted.interval, wanted.skew).convertFrom0to1 (hostValue);

    return juce::NormalisableRange<float> (wanted.start, wanted.end).convertFrom0to1 (hostValue);
}

// The seven plug-in parameters in host order, without the bypass parameter that a format may add.
juce::Array<juce::AudioProcessorParameter*> pluginParameters (juce::AudioPluginInstance& instance)
{
    // The bypass parameter is left out by pointer comparison; when a format adds none, every
    // parameter stays.
    juce::Array<juce::AudioProcessorParameter*> result;

    for (auto* parameter : instance.getParameters())
        if (parameter != instance.getBypassParameter())
            result.add (parameter);

    return result;
}

juce::AudioProcessorParameter* findParameter (Format format, juce::AudioPluginInstance& instance, const ExpectedParameter& wanted)
{
    const auto wantedID = expectedParameterID (format, wanted);

    // Only hosted parameters carry an ID; any other parameter is skipped, and the result is null
    // when nothing matches.
    for (auto* parameter : pluginParameters (instance))
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (hosted->getParameterID() == wantedID)
                return parameter;

    return nullptr;
}

juce::Result setPlainValue (Format format, juce::AudioPluginInstance& instance, const juce::String& id, float plainValue)
{
    const auto* wanted = findExpected (id);

    if (wanted == nullptr)
        return juce::Result::fail ("unknown parameter " + id);

    auto* parameter = findParameter (format, instance, *wanted);

    if (parameter == nullptr)
        return juce::Result::fail ("the host does not show parameter " + id);

    // Hands over the host-normalised value only; nothing checks that the plug-in took it.
    parameter->setValue (hostValueFor (format, *wanted, plainValue));
    return juce::Result::ok();
}

juce::AudioChannelSet channelSetFor (int numChannels)
{
    // Any channel count other than 1 is treated as stereo.
    return numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
}

juce::AudioProcessor::BusesLayout makeLayout (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (input);
    layout.outputBuses.add (output);
    return layout;
}

void fillWithNoise (juce::AudioBuffer<float>& buffer, juce::Random& random, float amplitude)
{
    // Uniform in [-amplitude, amplitude]; an amplitude of 2 gives noise well past full scale.
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (channel, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
}

// Noise with a low tone under it, so that the tone filters and curves have something to shape.
juce::AudioBuffer<float> makeTestSignal (int numChannels, int numSamples, double sampleRate, juce::int64 seed)
{
    juce::AudioBuffer<float> signal (numChannels, numSamples);
    juce::Random random (seed);

    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numSamples; ++i)
        {
            // Channel c carries a sine at 110 * (c + 1) Hz, 110 Hz on the left and 220 Hz on the
            // right; the tone's 0.6 plus the noise's 0.3 peaks at 0.9 at most.
            const auto phase = juce::MathConstants<double>::twoPi * 110.0 * (channel + 1) * i / sampleRate;
            signal.setSample (channel, i, (float) (0.6 * std::sin (phase)) + 0.3f * (2.0f * random.nextFloat() - 1.0f));
        }

    return signal;
}

// Runs signal through the instance in blocks, as a host does; beforeBlock(start, length) may change
// parameters, which the framework's hosts deliver at the start of the next block.
void processInBlocks (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& signal, int blockSize,
                      const std::function<void (int, int)>& beforeBlock = {})
{
    juce::MidiBuffer midi;

    for (int start = 0; start < signal.getNumSamples(); start += blockSize)
    {
        // The last block may be short: 12000 samples in blocks of 512 give 23 full blocks and one
        // of 224.
        const auto length = juce::jmin (blockSize, signal.getNumSamples() - start);

        if (beforeBlock)
            beforeBlock (start, length);

        // The block points into signal's own channel memory at start, so processing writes its
        // output back into signal in place.
        juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), signal.getNumChannels(), start, length);
        // Cleared before every block, so no MIDI left by a previous call is sent back in.
        midi.clear();
        instance.processBlock (block, midi);
    }
}

struct OutputFaults
{
    int nans = 0, infinities = 0, subnormals = 0, overCeiling = 0;
    float peak = 0.0f;

    void scan (const juce::AudioBuffer<float>& buffer)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const auto sample = buffer.getSample (channel, i);

                switch (std::fpclassify (sample))
                {
                    // NaN and infinity skip the peak and ceiling tests through continue, which
                    // keeps peak finite; a subnormal falls through and is measured as well.
                    case FP_NAN: ++nans; continue;
                    case FP_INFINITE: ++infinities; continue;
                    case FP_SUBNORMAL: ++subnormals; break;
                    default: break;
                }

                peak = juce::jmax (peak, std::abs (sample));

                if (std::abs (sample) > outputCeiling)
                    ++overCeiling;
            }
    }

    // Subnormals and samples over the ceiling count as faults, just as NaN and infinity do.
    bool any() const { return nans + infinities + subnormals + overCeiling > 0; }

    juce::String describe() const
    {
        return juce::String (nans) + " NaN, " + juce::String (infinities) + " infinite, " + juce::String (subnormals)
             + " subnormal, " + juce::String (overCeiling) + " above " + juce::String (outputCeiling) + " (peak "
             + juce::String (peak, 7) + ")";
    }
};

std::unique_ptr<juce::AudioPluginInstance> createOrFail (CheckContext& context, double sampleRate, int blockSize)
{
    juce::String error;
    // A fresh instance on each call, so no check sees state left by another.
    auto instance = context.plugin.createInstance (sampleRate, blockSize, error);

    // The failure is counted here; each caller returns when it gets null.
    if (instance == nullptr)
        context.fail ("cannot create an instance: " + error);

    return instance;
}

//==============================================================================
void checkIdentity (CheckContext& context)
{
    const auto& description = context.plugin.description;

    if (description.name != pluginName)
        context.fail ("the description names \"" + description.name + "\"");

    if (description.isInstrument)
        context.fail ("the description calls it an instrument");

    // JUCE 8's VST3 host describes a bundle from its moduleinfo.json, which holds no channel
    // counts; the instance's buses below tell them then.
    const auto describesChannels = description.numInputChannels != 0 || description.numOutputChannels != 0;

    // A description that reports zero channels both ways is left to the instance check below.
    if (describesChannels && (description.numInputChannels != 2 || description.numOutputChannels != 2))
        context.fail ("the description has " + juce::String (description.numInputChannels) + " in, "
                      + juce::String (description.numOutputChannels) + " out; expected 2 and 2");

    // A VST3 effect's category string begins with "Fx".
    if (context.plugin.format == Format::vst3 && ! description.category.startsWith ("Fx"))
        context.fail ("the VST3 category is \"" + description.category + "\", not an effect");

    auto instance = createOrFail (context, 48000.0, 512);

    if (instance == nullptr)
        return;

    if (instance->getName() != pluginName)
        context.fail ("the instance names \"" + instance->getName() + "\"");

    if (instance->getTotalNumInputChannels() != 2 || instance->getTotalNumOutputChannels() != 2)
        context.fail ("the instance has " + juce::String (instance->getTotalNumInputChannels()) + " in, "
                      + juce::String (instance->getTotalNumOutputChannels()) + " out; expected 2 and 2");

    if (instance->acceptsMidi() || instance->producesMidi() || instance->isMidiEffect())
        context.fail ("MIDI in, MIDI out or MIDI effect reported");

    if (! instance->hasEditor())
        context.fail ("no editor reported");

    // Latency and tail are read after prepareToPlay, since a plug-in may set them while it
    // prepares.
    instance->prepareToPlay (48000.0, 512);

    if (instance->getLatencySamples() != 0)
        context.fail ("latency of " + juce::String (instance->getLatencySamples()) + " samples");

    // The tail must be exactly zero; no tolerance is allowed.
    if (! tarnwell::exactlyEqual (instance->getTailLengthSeconds(), 0.0))
        context.fail ("tail of " + juce::String (instance->getTailLengthSeconds()) + " s");

    instance->releaseResources();
}

void checkParameters (CheckContext& context)
{
    const auto format = context.plugin.format;
    auto instance = createOrFail (context, 48000.0, 512);

    if (instance == nullptr)
        return;

    const auto parameters = pluginParameters (*instance);

    // With a different count the checks by position would pair the wrong parameters, so this check
    // stops here.
    if (parameters.size() != numParameters)
    {
        context.fail (juce::String (parameters.size()) + " parameters besides the bypass; expected "
                      + juce::String (numParameters));
        return;
    }

    // VST3 keeps the plug-in's order; the framework's LV2 host lists the parameters in the order
    // of their URIs, as lilv returns them.
    if (format == Format::lv2)
        context.note ("the LV2 host lists the parameters in URI order, not the plug-in's");

    for (int index = 0; index < numParameters; ++index)
    {
        const auto& wanted = expectedParameters[index];
        // VST3 parameters are matched by position, which also checks their order; LV2 parameters
        // are looked up by ID, since their order differs.
        auto* parameter = format == Format::vst3 ? parameters[index] : findParameter (format, *instance, wanted);
        const auto where = juce::String ("parameter ") + juce::String (index) + " (" + wanted.id + "): ";
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter);

        if (hosted == nullptr || hosted->getParameterID() != expectedParameterID (format, wanted))
        {
            context.fail (where + "ID " + (hosted != nullptr ? hosted->getParameterID() : juce::String ("missing"))
                          + ", expected " + expectedParameterID (format, wanted));
            continue;
        }

        if (parameter->getName (64) != wanted.name)
            context.fail (where + "name \"" + parameter->getName (64) + "\"");

        if (! parameter->isAutomatable())
            context.fail (where + "not automatable");

        // The range shows in the texts at both ends and at the default.
        const auto defaultValue = parameter->getDefaultValue();
        // The table's default in host terms, compared within 1e-6 against what the host reports.
        const auto expectedDefault = hostValueFor (format, wanted, wanted.defaultValue);

        if (std::abs (defaultValue - expectedDefault) > 1.0e-6f)
            context.fail (where + "default " + juce::String (defaultValue) + ", expected " + juce::String (expectedDefault));

        struct TextCase
        {
            float hostValue;
            juce::String expected;
        };

        // The third probe uses the host's reported default, so a wrong default fails once above
        // and is not reported again in the texts. LV2 expects the framework's plain number text,
        // since an LV2 host formats numbers itself.
        const std::vector<TextCase> textCases = format == Format::vst3
            ? std::vector<TextCase> { { 0.0f, wanted.textAtStart }, { 1.0f, wanted.textAtEnd }, { defaultValue, wanted.textAtDefault } }
            : std::vector<TextCase> { { 0.0f, juce::String (wanted.start) }, { 1.0f, juce::String (wanted.end) },
                                      { defaultValue, juce::String (wanted.defaultValue) } };

        for (const auto& textCase : textCases)
        {
            const auto text = parameter->getText (textCase.hostValue, 64);

            if (text != textCase.expected)
                context.fail (where + "text at " + juce::String (textCase.hostValue) + " is \"" + text + "\", expected \""
                              + textCase.expected + "\"");
        }

        // A new instance's current value must equal its default before anything is set.
        if (std::abs (parameter->getValue() - expectedDefault) > 1.0e-6f)
            context.fail (where + "a new instance starts at " + juce::String (parameter->getValue()));
    }

    // The plug-in's own texts and skew reach a VST3 host: the middle of a cutoff knob, letters
    // for the curves, and text typed into the host.
    if (format == Format::vst3)
    {
        struct TextToValueCase
        {
            int index;
            const char* text;
            float plainValue;
        };

        // Each case is tested both ways: the text shown at the plain value, and the host value
        // parsed from the text. For example "C" is beautyType 2 counted from "A" at 0, "OFF" is
        // beautyFilter's end at 10000, and 2650 Hz maps to 0.5.
        for (const auto& textCase : { TextToValueCase { 2, "2650 Hz", 2650.0f },
                                      TextToValueCase { 5, "2375 Hz", 2375.0f },
                                      TextToValueCase { 1, "C", 2.0f },
                                      TextToValueCase { 4, "Z", 4.0f },
                                      TextToValueCase { 2, "OFF", 10000.0f },
                                      TextToValueCase { 6, "-12.50", -12.5f } })
        {
            const auto& wanted = expectedParameters[textCase.index];
            auto* parameter = parameters[textCase.index];
            const auto hostValue = hostValueFor (format, wanted, textCase.plainValue);
            const auto text = parameter->getText (hostValue, 64);
            const auto valueForText = parameter->getValueForText (textCase.text);

            if (text != textCase.text)
                context.fail (juce::String (wanted.id) + " at " + juce::String (textCase.plainValue) + " reads \"" + text
                              + "\", expected \"" + textCase.text + "\"");

            if (std::abs (valueForText - hostValue) > 1.0e-6f)
                context.fail (juce::String (wanted.id) + ": the text \"" + textCase.text + "\" gives "
                              + juce::String (valueForText) + ", expected " + juce::String (hostValue));
        }
    }
}

void checkLayouts (CheckContext& context)
{
    auto instance = createOrFail (context, 48000.0, 512);

    if (instance == nullptr)
        return;

    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto surround = juce::AudioChannelSet::create5point1();

    struct LayoutCase
    {
        const char* name;
        juce::AudioChannelSet input, output;
        bool accepted;
    };

    // Stereo to stereo is the only case every format must accept; mixed widths and 5.1 must be
    // refused.
    std::vector<LayoutCase> cases {
        { "stereo in, stereo out", stereo, stereo, true },
        { "mono in, stereo out", mono, stereo, false },
        { "stereo in, mono out", stereo, mono, false },
        { "5.1 in, 5.1 out", surround, surround, false },
    };

    // The framework's LV2 wrapper writes the default layout's ports into the bundle; an LV2 host
    // cannot ask for another channel count, so mono is a VST3 matter only.
    if (context.plugin.format == Format::vst3)
        cases.push_back ({ "mono in, mono out", mono, mono, true });
    else
        context.note ("LV2 declares fixed stereo ports: mono in, mono out is not offered to LV2 hosts");

    for (const auto& layoutCase : cases)
    {
        // Only asks; the layout that is actually in use does not change here.
        const auto accepted = instance->checkBusesLayoutSupported (makeLayout (layoutCase.input, layoutCase.output));

        if (accepted != layoutCase.accepted)
            context.fail (juce::String (layoutCase.name) + (accepted ? " accepted" : " refused"));
    }

    // An accepted layout must also take effect.
    if (context.plugin.format == Format::vst3)
    {
        // Applies mono and then stereo again, so the instance ends in the stereo layout it started
        // with.
        if (! instance->setBusesLayout (makeLayout (mono, mono)) || instance->getTotalNumInputChannels() != 1
            || instance->getTotalNumOutputChannels() != 1)
            context.fail ("setting mono in, mono out did not give one channel each way");

        if (! instance->setBusesLayout (makeLayout (stereo, stereo)) || instance->getTotalNumOutputChannels() != 2)
            context.fail ("setting stereo in, stereo out back failed");
    }
}

void checkNoise (CheckContext& context)
{
    const auto format = context.plugin.format;
    // One generator serves every run, so each run gets different noise, and the fixed seed repeats
    // the whole sequence.
    juce::Random random (0x7a3e);
    constexpr double secondsPerRun = 0.15;

    struct Run
    {
        double sampleRate;
        int preparedBlockSize;
        int blockSize;
    };

    std::vector<Run> runs;

    for (auto sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        // Each of these runs uses blocks of exactly the size it was prepared for.
        for (auto blockSize : { 1, 64, 512, 1024 })
            runs.push_back ({ sampleRate, blockSize, blockSize });

        // The framework's VST3 wrapper copies each block into buffers of the prepared size and
        // overruns them, and the VST3 contract forbids such blocks anyway; LV2 hosts may not
        // send them either, but the framework's LV2 wrapper grows its buffer.
        if (context.plugin.format == Format::lv2)
            runs.push_back ({ sampleRate, 256, 1000 });
    }

    if (context.plugin.format == Format::vst3)
        context.note ("no block larger than prepared through VST3 (the framework's wrapper overruns its buffers)");

    auto instance = createOrFail (context, 48000.0, 512);

    if (instance == nullptr)
        return;

    const auto parameters = pluginParameters (*instance);

    for (const auto& run : runs)
    {
        // The label reads, for example, "44.1 kHz, blocks of 64: " or "48.0 kHz, blocks of 1000
        // prepared for 256: ".
        const auto where = juce::String (run.sampleRate / 1000.0, 1) + " kHz, blocks of " + juce::String (run.blockSize)
                         + (run.blockSize != run.preparedBlockSize ? " prepared for " + juce::String (run.preparedBlockSize) : "")
                         + ": ";

        // Released before preparing again, and the rate and size are set first, as a host would do
        // when its settings change.
        instance->releaseResources();
        instance->setRateAndBufferSizeDetails (run.sampleRate, run.preparedBlockSize);
        instance->prepareToPlay (run.sampleRate, run.preparedBlockSize);

        // Hot noise: the output must stay under the ceiling whatever comes in.
        juce::AudioBuffer<float> signal (2, (int) (run.sampleRate * secondsPerRun));
        fillWithNoise (signal, random, 2.0f);

        processInBlocks (*instance, signal, run.blockSize, [&] (int start, int length)
        {
            // Random automation every 32 samples; a host hands over what falls in a block at its start.
            for (int tick = (start + 31) / 32 * 32; tick < start + length; tick += 32)
                parameters[random.nextInt (parameters.size())]->setValue (random.nextFloat());
        });

        OutputFaults faults;
        faults.scan (signal);

        if (faults.any())
            context.fail (where + faults.describe());
    }

    // A silent tail after the noise must decay to true zeros or normal numbers, never subnormals.
    instance->releaseResources();
    // Prepared again at 48 kHz and 512 so the tail test starts from a fresh state and not from the
    // last run's rate.
    instance->prepareToPlay (48000.0, 512);

    // Both tone filters in the path and the quietest output, where a decaying filter would
    // reach subnormal numbers first.
    for (const auto& [id, value] : { std::pair<const char*, float> { "beauty", 50.0f }, { "beautyType", 2.0f },
                                     { "beautyFilter", 5000.0f }, { "beast", 50.0f }, { "beastType", 2.0f },
                                     { "beastFilter", 4000.0f }, { "output", -36.0f } })
        if (auto result = setPlainValue (format, *instance, id, value); result.failed())
            context.fail (result.getErrorMessage());

    juce::AudioBuffer<float> signal (2, 48000);
    fillWithNoise (signal, random, 1.0f);
    // One second at 48 kHz: noise for the first 24000 samples, and true silence on both channels
    // for the 24000 after them.
    signal.clear (0, 24000, 24000);
    signal.clear (1, 24000, 24000);
    processInBlocks (*instance, signal, 512);

    OutputFaults faults;
    faults.scan (signal);

    if (faults.any())
        context.fail ("noise then silence: " + faults.describe());

    // A host that writes NaN to every parameter: the sound stays finite and the next saved state
    // holds numbers only.
    for (auto* parameter : parameters)
        parameter->setValue (std::numeric_limits<float>::quiet_NaN());

    juce::AudioBuffer<float> afterNaN (2, 24000);
    fillWithNoise (afterNaN, random, 1.0f);
    processInBlocks (*instance, afterNaN, 512);

    OutputFaults nanFaults;
    nanFaults.scan (afterNaN);

    if (nanFaults.any())
        context.fail ("after NaN from the host: " + nanFaults.describe());

    juce::MemoryBlock state;
    instance->getStateInformation (state);

    std::string stateBytes (static_cast<const char*> (state.getData()), state.getSize());
    // Lowered so that any spelling of NaN matches; the search finds a quoted value text ending in
    // "nan".
    std::transform (stateBytes.begin(), stateBytes.end(), stateBytes.begin(), [] (char c) { return (char) std::tolower ((unsigned char) c); });

    if (stateBytes.find ("nan\"") != std::string::npos)
        context.fail ("after NaN from the host, the saved state holds NaN");
}

//==============================================================================
struct ReferenceRow
{
    const char* name;
    double sampleRate;
    int blockSize;
    int preparedBlockSize;
    int numChannels;
    int numSamples;
    std::vector<ParameterChange> changes;
};

std::vector<ReferenceRow> referenceRows()
{
    // Each row gives its name, rate, block size, prepared block size, channels, length in samples
    // and timed changes. A change applies only when its sample is a block start, so 4096 and 8192
    // fall on blocks of 256.
    return {
        { "defaults", 48000.0, 512, 512, 2, 12000, {} },
        { "Beauty B through the middle of its filter", 44100.0, 64, 64, 2, 12000,
          { { 0, "beauty", 60.0f }, { 0, "beautyType", 1.0f }, { 0, "beautyFilter", 2650.0f } } },
        { "Beast Z, low filter, output -6", 96000.0, 1024, 1024, 2, 16000,
          { { 0, "beast", 80.0f }, { 0, "beastType", 4.0f }, { 0, "beastFilter", 1220.0f }, { 0, "output", -6.0f } } },
        { "everything at its extreme, blocks of 1", 48000.0, 1, 1, 2, 3000,
          { { 0, "beauty", 100.0f }, { 0, "beautyType", 4.0f }, { 0, "beautyFilter", 200.0f }, { 0, "beast", 100.0f },
            { 0, "beastType", 2.0f }, { 0, "beastFilter", 500.0f }, { 0, "output", -36.0f } } },
        { "changes between blocks", 48000.0, 256, 256, 2, 12288,
          { { 0, "beauty", 25.0f }, { 0, "beautyType", 3.0f }, { 4096, "beast", 50.0f }, { 4096, "output", -12.5f },
            { 8192, "beautyFilter", 700.0f }, { 8192, "beastType", 1.0f }, { 8192, "beauty", 0.0f } } },
        { "mono", 48000.0, 512, 512, 1, 12000,
          { { 0, "beauty", 50.0f }, { 0, "beautyType", 2.0f }, { 0, "beast", 50.0f }, { 0, "beastType", 3.0f } } },
        { "blocks larger than prepared", 48000.0, 1000, 256, 2, 12000,
          { { 0, "beauty", 70.0f }, { 0, "beautyType", 4.0f }, { 0, "beast", 30.0f }, { 0, "beastFilter", 3000.0f } } },
    };
}

juce::Result renderReference (CheckContext& context, const ReferenceRow& row, const juce::AudioBuffer<float>& input,
                              juce::AudioBuffer<float>& output)
{
    ReferenceJob job;
    job.sampleRate = row.sampleRate;
    job.blockSize = row.blockSize;
    job.preparedBlockSize = row.preparedBlockSize;
    job.changes = row.changes;
    // Fixed names are reused for each row; the old output is deleted first, so a renderer that
    // writes nothing cannot leave a previous row's result to be read.
    job.input = context.scratch.getChildFile ("reference-in.raw");
    job.output = context.scratch.getChildFile ("reference-out.raw");
    job.output.deleteFile();
    const auto jobFile = context.scratch.getChildFile ("reference-job.xml");

    if (auto result = writeSignal (input, job.input); result.failed())
        return result;

    if (auto result = writeJob (job, jobFile); result.failed())
        return result;

    // In a cross build the reference runs through the same emulator as the host.
    auto command = juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("TARNWELL_EMULATOR", {}), false);
    command.addArray ({ context.reference.getFullPathName(), jobFile.getFullPathName() });
    juce::ChildProcess child;

    if (! child.start (command))
        return juce::Result::fail ("cannot start " + context.reference.getFullPathName());

    // The renderer's output is read before waiting and becomes the failure text if the run fails.
    const auto messages = child.readAllProcessOutput();

    // Waits at most 60 s, and a nonzero exit code counts as failure.
    if (! child.waitForProcessToFinish (60000) || child.getExitCode() != 0)
        return juce::Result::fail ("the reference renderer failed: " + messages.trim());

    return readSignal (job.output, output);
}

void checkAgainstReference (CheckContext& context)
{
    const auto format = context.plugin.format;

    for (const auto& row : referenceRows())
    {
        const auto where = juce::String (row.name) + ": ";

        if (row.numChannels == 1 && format == Format::lv2)
            continue; // no mono ports in the LV2 bundle

        if (row.blockSize > row.preparedBlockSize && format == Format::vst3)
            continue; // the framework's VST3 wrapper overruns its buffers

        // The fixed seed gives the same test signal each time, and renderReference passes it to
        // the renderer through a file.
        const auto input = makeTestSignal (row.numChannels, row.numSamples, row.sampleRate, 99);
        juce::AudioBuffer<float> expected;

        if (auto result = renderReference (context, row, input, expected); result.failed())
        {
            context.fail (where + result.getErrorMessage());
            continue;
        }

        auto instance = createOrFail (context, row.sampleRate, row.preparedBlockSize);

        // Returns rather than continuing: if no instance can be made, the remaining rows cannot
        // run either.
        if (instance == nullptr)
            return;

        const auto channels = channelSetFor (row.numChannels);

        if (! instance->setBusesLayout (makeLayout (channels, channels)))
        {
            context.fail (where + "the layout is refused");
            continue;
        }

        instance->setRateAndBufferSizeDetails (row.sampleRate, row.preparedBlockSize);
        instance->prepareToPlay (row.sampleRate, row.preparedBlockSize);

        // A copy of the input, processed in place so that input remains for the check that the
        // output differs.
        auto actual = input;
        bool settingsFailed = false;

        processInBlocks (*instance, actual, row.blockSize, [&] (int start, int)
        {
            // Changes are applied only at block starts that match their sample exactly, as in the
            // job written for the renderer.
            for (const auto& change : row.changes)
                if (change.sample == start)
                    if (auto result = setPlainValue (format, *instance, change.id, change.value); result.failed())
                    {
                        context.fail (where + result.getErrorMessage());
                        settingsFailed = true;
                    }
        });

        if (settingsFailed)
            continue;

        if (expected.getNumChannels() != actual.getNumChannels() || expected.getNumSamples() != actual.getNumSamples())
        {
            context.fail (where + "the reference has another shape");
            continue;
        }

        int mismatches = 0;
        juce::String firstMismatch;

        for (int channel = 0; channel < actual.getNumChannels(); ++channel)
            for (int i = 0; i < actual.getNumSamples(); ++i)
            {
                const auto a = actual.getSample (channel, i);
                const auto e = expected.getSample (channel, i);

                // Compared bit for bit, with no tolerance: +0 and -0 differ, and so do NaNs with
                // different bits.
                if (std::memcmp (&a, &e, sizeof (float)) != 0)
                {
                    // Every differing sample is counted, but only the first is described.
                    if (mismatches++ == 0)
                        firstMismatch = "channel " + juce::String (channel) + ", sample " + juce::String (i) + ": "
                                      + juce::String (a, 9) + " through " + formatName (format) + ", "
                                      + juce::String (e, 9) + " directly";
                }
            }

        if (mismatches > 0)
            context.fail (where + juce::String (mismatches) + " samples differ; first at " + firstMismatch);

        // Equal but untouched would mean neither side ran the plug-in.
        bool changed = false;

        // Stops at the first sample that differs from the input.
        for (int channel = 0; channel < actual.getNumChannels() && ! changed; ++channel)
            for (int i = 0; i < actual.getNumSamples() && ! changed; ++i)
                changed = ! tarnwell::exactlyEqual (actual.getSample (channel, i), input.getSample (channel, i));

        if (! changed)
            context.fail (where + "the output equals the input");
    }
}

//==============================================================================
void checkState (CheckContext& context)
{
    const auto format = context.plugin.format;

    struct Saved
    {
        const char* id;
        float value;
        const char* vst3Text;
    };

    // Each value sits on its parameter's grid; vst3Text is what the plug-in should display once
    // the value is restored.
    const Saved saved[] {
        { "beauty", 37.5f, "37.50" },     { "beautyType", 2.0f, "C" },     { "beautyFilter", 2650.0f, "2650 Hz" },
        { "beast", 62.25f, "62.25" },     { "beastType", 3.0f, "Y" },      { "beastFilter", 1220.0f, "1220 Hz" },
        { "output", -12.5f, "-12.50" },
    };

    // A host delivers parameter changes with the audio, so each instance runs a block before its
    // state is read.
    const auto runOneBlock = [] (juce::AudioPluginInstance& instance)
    {
        juce::AudioBuffer<float> silence (2, 512);
        silence.clear();
        processInBlocks (instance, silence, 512);
    };

    juce::MemoryBlock firstSave, secondSave;

    {
        // Scoped so that the original instance is destroyed before the restore, which then depends
        // on the saved bytes alone.
        auto original = createOrFail (context, 48000.0, 512);

        if (original == nullptr)
            return;

        original->prepareToPlay (48000.0, 512);

        for (const auto& entry : saved)
            if (auto result = setPlainValue (format, *original, entry.id, entry.value); result.failed())
                context.fail (result.getErrorMessage());

        runOneBlock (*original);
        original->getStateInformation (firstSave);
    }

    if (firstSave.isEmpty())
    {
        context.fail ("the saved state is empty");
        return;
    }

    auto restored = createOrFail (context, 48000.0, 512);

    if (restored == nullptr)
        return;

    // The state is restored before prepareToPlay, in the order a host loading a project uses.
    restored->setStateInformation (firstSave.getData(), (int) firstSave.getSize());
    restored->prepareToPlay (48000.0, 512);
    runOneBlock (*restored);

    for (const auto& entry : saved)
    {
        const auto& wanted = *findExpected (entry.id);
        auto* parameter = findParameter (format, *restored, wanted);

        if (parameter == nullptr)
        {
            context.fail (juce::String ("no parameter ") + entry.id + " after restoring");
            continue;
        }

        if (format == Format::vst3)
        {
            // Compares the displayed text, so small rounding in the skewed conversion does not
            // matter.
            const auto text = parameter->getText (parameter->getValue(), 64);

            if (text != entry.vst3Text)
                context.fail (juce::String (entry.id) + " restored as \"" + text + "\", saved as \"" + entry.vst3Text + "\"");
        }
        else
        {
            const auto value = plainValueFromHost (format, wanted, parameter->getValue());

            // The tolerance is half a step: 0.005 for beauty and 0.5 for the types and filters.
            if (std::abs (value - entry.value) > wanted.interval * 0.5f)
                context.fail (juce::String (entry.id) + " restored as " + juce::String (value) + ", saved as "
                              + juce::String (entry.value));
        }
    }

    restored->getStateInformation (secondSave);

    // The state must survive the round trip byte for byte.
    if (secondSave != firstSave)
        context.fail ("saving the restored instance gives another state (" + juce::String ((int) secondSave.getSize())
                      + " bytes against " + juce::String ((int) firstSave.getSize()) + ")");
}

void checkThreads (CheckContext& context)
{
    auto instance = createOrFail (context, 48000.0, 256);

    if (instance == nullptr)
        return;

    instance->prepareToPlay (48000.0, 256);
    const auto parameters = pluginParameters (*instance);

    // Set once the audio thread has finished its blocks; it ends the loops on the two other
    // threads.
    std::atomic<bool> audioDone { false };
    OutputFaults faults;

    std::thread audioThread ([&]
    {
        juce::Random random (17);
        juce::AudioBuffer<float> block (2, 256);
        juce::MidiBuffer midi;

        // 4000 blocks of 256 samples, about 21.3 s of audio at 48 kHz, processed as fast as the
        // thread can run.
        for (int i = 0; i < 4000; ++i)
        {
            fillWithNoise (block, random, 1.5f);
            instance->processBlock (block, midi);
            // faults is written only by the audio thread and read only after the join below.
            faults.scan (block);
        }

        audioDone = true;
    });

    std::thread automationThread ([&]
    {
        juce::Random random (23);

        while (! audioDone)
        {
            // Yields between changes so this thread does not hog a core while it keeps changing
            // values.
            parameters[random.nextInt (parameters.size())]->setValue (random.nextFloat());
            std::this_thread::yield();
        }
    });

    // The host's own thread touches parameters as well, as an editor or a control surface would.
    juce::Random random (31);

    while (! audioDone)
    {
        parameters[random.nextInt (parameters.size())]->setValue (random.nextFloat());
        juce::Thread::sleep (1);
    }

    // Both threads are joined before faults is read or the instance released.
    audioThread.join();
    automationThread.join();

    if (faults.any())
        context.fail ("while parameters changed on other threads: " + faults.describe());

    instance->releaseResources();
}

void checkEditor (CheckContext& context)
{
    // Without a display server there is no primary display, and no editor could be shown.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        context.fail ("no display (run under xvfb-run)");
        return;
    }

    auto instance = createOrFail (context, 48000.0, 512);

    if (instance == nullptr)
        return;

    instance->prepareToPlay (48000.0, 512);

    // Four open-and-close rounds show whether an editor can be made again after one has closed.
    for (int round = 0; round < 4; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());

        if (editor == nullptr)
        {
            context.fail ("no editor in round " + juce::String (round));
            return;
        }

        editor->setVisible (true);
        editor->addToDesktop (0);
        // 300 ms of message loop lets the window appear and settle at its size before the size is
        // checked.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

        if (editor->getWidth() != 800 || editor->getHeight() != 400)
            context.fail ("round " + juce::String (round) + ": the editor is " + juce::String (editor->getWidth()) + " x "
                          + juce::String (editor->getHeight()));

        // Audio keeps running while the window is open.
        juce::AudioBuffer<float> block (2, 512);
        block.clear();
        juce::MidiBuffer midi;
        instance->processBlock (block, midi);

        // The framework's LV2 host embeds the plug-in's window through XEmbed, whose handler posts a
        // message that refers to it on every ConfigureNotify and is not cancelled when the editor
        // goes. Delivering what waits before closing, as a host's message loop would have done by
        // the time a user closes a window, keeps that message from reaching a deleted editor.
        tarnwell::deliverWaitingMessages();
        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        // A leftover active editor would be returned again by the next createEditorIfNeeded and
        // not made anew.
        if (instance->getActiveEditor() != nullptr)
            context.fail ("round " + juce::String (round) + ": the editor is still registered after closing");
    }

    instance->releaseResources();
}

//==============================================================================
// The factory presets, loaded the way hosts load them: a .vstpreset file through the VST3 SDK's
// preset reader, an LV2 preset through lilv, which the framework's LV2 host offers as programs.

// Runs a block, so that the framework's LV2 host hears of the plug-in's new values, then compares
// every parameter with the preset's value.
void expectPresetValues (CheckContext& context, juce::AudioPluginInstance& instance, const FactoryPreset& preset)
{
    juce::AudioBuffer<float> silence (2, 512);
    silence.clear();
    processInBlocks (instance, silence, 512);

    const auto format = context.plugin.format;
    const auto values = preset.values();

    // The preset's values are in table order, so index i goes with expectedParameters[i].
    for (size_t index = 0; index < values.size(); ++index)
    {
        const auto& wanted = expectedParameters[index];
        auto* parameter = findParameter (format, instance, wanted);

        if (parameter == nullptr)
        {
            context.fail (juce::String (preset.name) + ": no parameter " + wanted.id);
            continue;
        }

        const auto value = plainValueFromHost (format, wanted, parameter->getValue());

        // Half a step of tolerance, as in checkState.
        if (std::abs (value - values[index]) > wanted.interval * 0.5f)
            context.fail (juce::String (preset.name) + ": " + wanted.id + " is " + juce::String (value) + ", the preset holds "
                          + juce::String (values[index]));
    }
}

// The data of one chunk of a VST3 preset file, found through the file's chunk list; empty when the
// file has no such chunk.
juce::MemoryBlock vst3PresetChunk (const juce::MemoryBlock& file, const char* chunkID)
{
    // Skips a 4-byte ID, a 4-byte version and a 32-byte class ID to reach the 64-bit offset of the
    // chunk list.
    constexpr juce::int64 listOffsetPosition = 4 + 4 + 32;
    const auto fileSize = (juce::int64) file.getSize();
    juce::MemoryInputStream stream (file, false);
    char id[4] {};

    // Reads little-endian, jumps to the list, and requires it to begin with "List".
    if (! stream.setPosition (listOffsetPosition) || ! stream.setPosition (stream.readInt64()) || stream.read (id, 4) != 4
        || std::memcmp (id, "List", 4) != 0)
        return {};

    const auto numEntries = stream.readInt();

    // Each entry is a 4-byte ID followed by a 64-bit offset and a 64-bit size; the scan stops at
    // the declared count or at the end of the data.
    for (int entry = 0; entry < numEntries && ! stream.isExhausted(); ++entry)
    {
        stream.read (id, 4);
        const auto offset = stream.readInt64();
        const auto size = stream.readInt64();

        // The chunk is returned only when it lies wholly inside the file.
        if (std::memcmp (id, chunkID, 4) == 0 && offset >= 0 && size >= 0 && offset + size <= fileSize)
            return { static_cast<const char*> (file.getData()) + offset, (size_t) size };
    }

    return {};
}

// Hands the instance's VST3 side, through which a host reads and writes preset files, to use().
void withVst3Client (juce::AudioPluginInstance& instance, std::function<void (const juce::ExtensionsVisitor::VST3Client&)> use)
{
    // Only a VST3 instance calls visitVST3Client; for any other, use never runs.
    struct Visitor final : juce::ExtensionsVisitor
    {
        std::function<void (const VST3Client&)> use;
        void visitVST3Client (const VST3Client& client) override { use (client); }
    } visitor;

    visitor.use = std::move (use);
    instance.getExtensions (visitor);
}

void checkVst3Presets (CheckContext& context)
{
    const auto files = context.presets.findChildFiles (juce::File::findFiles, false, "*.vstpreset");

    // A wrong file count is reported, but each expected preset is still checked by name.
    if (files.size() != (int) numFactoryPresets)
        context.fail (juce::String (files.size()) + " preset files in " + context.presets.getFullPathName() + ", expected "
                      + juce::String ((int) numFactoryPresets));

    for (const auto& preset : factoryPresets)
    {
        const auto file = context.presets.getChildFile (juce::String (preset.name) + ".vstpreset");
        juce::MemoryBlock contents;

        if (! file.loadFileAsData (contents))
        {
            context.fail ("cannot read " + file.getFullPathName());
            continue;
        }

        auto instance = createOrFail (context, 48000.0, 512);

        if (instance == nullptr)
            return;

        instance->prepareToPlay (48000.0, 512);

        // The SDK's reader refuses a file made for another class, or without a component state.
        auto loaded = false;
        // loaded stays false when use never runs, which also covers an instance with no VST3 side.
        withVst3Client (*instance, [&] (const auto& client) { loaded = client.setPreset (contents); });

        if (! loaded)
        {
            context.fail ("the host refuses " + file.getFileName());
            continue;
        }

        expectPresetValues (context, *instance, preset);

        // The preset holds what a host saves from an instance with its values, to the byte.
        juce::MemoryBlock savedFile;
        withVst3Client (*instance, [&] (const auto& client) { savedFile = client.getPreset(); });
        // Only the component state chunk is compared, since the other chunks of a saved file can
        // differ.
        const auto savedState = vst3PresetChunk (savedFile, "Comp");

        if (savedState.isEmpty() || savedState != vst3PresetChunk (contents, "Comp"))
            context.fail (file.getFileName() + ": the component state differs from the one the host saves after loading it ("
                          + juce::String ((int) savedState.getSize()) + " bytes saved)");
    }
}

// lv2info's list of a plug-in's presets: the lines below "Presets:" up to the first empty line.
juce::StringArray presetsListedByLv2info (CheckContext& context)
{
    // LV2_PATH points lv2info at the folder under test.
    platform::setEnvironmentVariable ("LV2_PATH", context.lv2Folder.getFullPathName().toStdString());
    juce::ChildProcess lv2info;

    if (! lv2info.start (juce::StringArray { "lv2info", lv2Uri }, juce::ChildProcess::wantStdOut))
    {
        context.fail ("cannot run lv2info (Debian package lilv-utils)");
        return {};
    }

    const auto lines = juce::StringArray::fromLines (lv2info.readAllProcessOutput());
    juce::StringArray names;
    auto inPresets = false;

    for (const auto& line : lines)
    {
        if (inPresets && line.isEmpty())
            break;

        if (inPresets)
            names.add (line.trim());

        // The flag turns on only after the "Presets:" line has been handled, so the heading itself
        // is never added.
        inPresets = inPresets || line.trim() == "Presets:";
    }

    return names;
}

void checkLv2Presets (CheckContext& context)
{
    const auto listed = presetsListedByLv2info (context);

    for (const auto& preset : factoryPresets)
        if (! listed.contains (preset.name))
            context.fail (juce::String ("lv2info does not list \"") + preset.name + "\" (it lists: "
                          + listed.joinIntoString (", ") + ")");

    auto instance = createOrFail (context, 48000.0, 512);

    if (instance == nullptr)
        return;

    instance->prepareToPlay (48000.0, 512);
    juce::StringArray programs;

    // Names are collected in program order, so indexOf below gives the number to pass to
    // setCurrentProgram.
    for (int program = 0; program < instance->getNumPrograms(); ++program)
        programs.add (instance->getProgramName (program));

    for (const auto& preset : factoryPresets)
    {
        const auto program = programs.indexOf (preset.name);

        if (program < 0)
        {
            context.fail (juce::String ("the host offers no program \"") + preset.name + "\"");
            continue;
        }

        instance->setCurrentProgram (program);
        expectPresetValues (context, *instance, preset);
    }
}

void checkPresets (CheckContext& context)
{
    // A default-constructed File means no folder was given.
    if (context.presets == juce::File())
    {
        context.fail ("no presets given (--presets <folder of .vstpreset files or LV2 preset bundle>)");
        return;
    }

    if (context.plugin.format == Format::vst3)
        checkVst3Presets (context);
    else
        checkLv2Presets (context);
}
} // namespace

//==============================================================================
std::unique_ptr<juce::AudioPluginInstance> LoadedPlugin::createInstance (double sampleRate, int blockSize, juce::String& error)
{
    return formats.createPluginInstance (description, sampleRate, blockSize, error);
}

CheckContext::CheckContext (LoadedPlugin& pluginToCheck, juce::File referenceRenderer, juce::File scratchFolder)
    : plugin (pluginToCheck), reference (std::move (referenceRenderer)), scratch (std::move (scratchFolder))
{
}

void CheckContext::fail (const juce::String& message)
{
    // Counted until takeFailureCount collects the total.
    ++failures;
    std::cout << "    FAIL " << message << std::endl;
}

void CheckContext::note (const juce::String& message) { std::cout << "    note: " << message << std::endl; }

// Returns the count and resets it to zero, so the next call counts from scratch.
int CheckContext::takeFailureCount() { return std::exchange (failures, 0); }

const std::vector<Check>& allChecks()
{
    // Built once on the first call; the checks are listed in the order in which they are given
    // here.
    static const std::vector<Check> checks {
        { "identity", checkIdentity },   { "parameters", checkParameters },
        { "layouts", checkLayouts },     { "noise", checkNoise },
        { "reference", checkAgainstReference }, { "state", checkState },
        { "threads", checkThreads },     { "editor", checkEditor },
        { "presets", checkPresets },
    };

    return checks;
}
} // namespace tarnwell::testhost
