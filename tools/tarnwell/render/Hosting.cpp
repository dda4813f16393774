/*
 * Hosts the plug-in processor for the command line. It reads parameter values from text, applies
 * --set settings, factory presets and saved state files, sets the channel layout, prepares the
 * processor, runs a buffer through it block by block, and describes the current settings.
 * createPreparedProcessor fixes the order: layout, then the state file, then the settings on top
 * of it, then prepare. readParameterText accepts either a text the parameter prints itself or an
 * in-range number with an accepted unit, and takes its error text from describeAcceptedTexts.
 */
#include "render/Hosting.h"

#include "StateReader.h"

#include <cmath>
#include <regex>

namespace tarnwell::cli
{
namespace
{
// A decimal number, optionally followed by a unit: "2650", "-6 dB", "1e3Hz".
bool splitNumber (const juce::String& text, double& number, juce::String& unit)
{
    // Group 1 takes an optional sign, digits with an optional point or a fraction with a leading
    // point, and an optional exponent with digits. Group 2 takes whatever follows the spaces.
    // "1e3Hz" gives 1000 and "Hz", "1e" gives 1 and "e", and "Hz" alone does not match.
    static const std::regex pattern (R"(^([+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?)\s*(.*)$)");
    std::smatch match;
    const auto utf8 = text.toStdString();

    if (! std::regex_match (utf8, match, pattern))
        return false;

    number = std::strtod (match[1].str().c_str(), nullptr);
    unit = juce::String (match[2].str());
    // Rejects a number that overflows to infinity, such as "1e999".
    return std::isfinite (number);
}

bool showsNumbers (const juce::RangedAudioParameter& parameter)
{
    double number = 0.0;
    juce::String unit;
    // Judged by the text shown at normalised 0: a parameter whose lowest value prints as a name
    // ("OFF") counts as not numeric.
    return splitNumber (parameter.getText (0.0f, 0), number, unit);
}

// The units that may follow a number: the one the parameter prints, plus the one people write
// for the quantity when the parameter prints none.
juce::StringArray acceptedUnits (const juce::RangedAudioParameter& parameter)
{
    double number = 0.0;
    juce::String ownUnit;
    splitNumber (parameter.getText (0.0f, 0), number, ownUnit);

    juce::StringArray units;

    // The fallbacks apply only when the printed text carries no unit; then output still takes dB,
    // and beauty and beast take %.
    if (ownUnit.isNotEmpty())
        units.add (ownUnit);
    else if (parameter.getParameterID() == outputID)
        units.add ("dB");
    else if (parameter.getParameterID() == beautyID || parameter.getParameterID() == beastID)
        units.add ("%");

    return units;
}

// Texts that are names rather than numbers ("A".."E", "OFF"), in value order.
juce::StringArray namedTexts (const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    juce::StringArray names;
    juce::Array<float> values { range.start, range.end };

    // Every step is listed only for a stepped range of at most 32 steps. Otherwise only the two
    // ends are tried, so a continuous parameter yields a name only when an end prints as one.
    if (range.interval > 0.0f && (range.end - range.start) / range.interval <= 32.0f)
    {
        values.clear();

        // The half-step margin lets the float sum still reach the end value despite rounding; with
        // steps of 0.1 it could otherwise stop one short.
        for (auto value = range.start; value <= range.end + range.interval * 0.5f; value += range.interval)
            values.add (value);
    }

    for (auto value : values)
    {
        const auto text = parameter.getText (parameter.convertTo0to1 (value), 0);
        double number = 0.0;
        juce::String unit;

        if (! splitNumber (text, number, unit))
            names.addIfNotAlreadyThere (text);
    }

    return names;
}

juce::String joinAlternatives (const juce::StringArray& items)
{
    // No items give an empty text and one item gives itself; three give "a, b or c".
    if (items.size() <= 1)
        return items.joinIntoString ({});

    juce::StringArray head (items);
    head.removeRange (items.size() - 1, 1);
    return head.joinIntoString (", ") + " or " + items[items.size() - 1];
}

juce::String numberText (float value)
{
    return juce::String (value);
}
} // namespace

juce::Result parseSettingArgument (const juce::String& argument, Setting& setting)
{
    const auto equals = argument.indexOfChar ('=');

    // Rejects both a missing '=' (index -1) and an empty ID ("=5"). The value may be empty here,
    // because readParameterText rejects it later.
    if (equals <= 0)
        return juce::Result::fail ("--set expects ID=VALUE, got \"" + argument + "\"");

    setting.id = argument.substring (0, equals).trim();
    setting.text = argument.substring (equals + 1);
    return juce::Result::ok();
}

ParameterReading readParameterText (const juce::RangedAudioParameter& parameter, const juce::String& rawText)
{
    const auto text = rawText.trim();
    const auto id = parameter.getParameterID();
    ParameterReading reading;

    auto rejected = [&] (const juce::String& problem)
    {
        reading.error = problem + " (" + id + " takes " + describeAcceptedTexts (parameter) + ")";
        return reading;
    };

    if (text.isEmpty())
        return rejected ("empty value for " + id);

    // Normalised 0..1, as the framework parses the text; whether the text really meant that value
    // is checked below.
    const auto normalised = parameter.getValueForText (text);

    // The framework reads "nan" and "inf" as numbers; no parameter value is written that way.
    if (! std::isfinite (normalised))
        return rejected ("bad value \"" + rawText + "\" for " + id);

    // A text that the parameter shows for one of its own values is read as written.
    if (parameter.getText (normalised, 0) == text)
    {
        reading.ok = true;
        reading.normalisedValue = normalised;
        return reading;
    }

    double number = 0.0;
    juce::String unit;

    // The second path, for numbers: the parameter must print numbers, the text must split as a
    // number, and its unit must be empty or accepted. So "50 %" passes for a % parameter, but "50
    // Hz" does not.
    if (showsNumbers (parameter) && splitNumber (text, number, unit)
        && (unit.isEmpty() || acceptedUnits (parameter).contains (unit)))
    {
        const auto& range = parameter.getNormalisableRange();

        // The written number is checked against the range in the range's own units, before any
        // snapping.
        if (number < range.start || number > range.end)
            return rejected ("value " + text + " is out of range for " + id);

        // The parameter must read the very number that was written, not just its leading part.
        const auto asRead = parameter.convertFrom0to1 (normalised);
        // If the parameter read only 1 from "1e3", asRead 1 would be far from the expected 1000,
        // and the text would be rejected.
        const auto expected = range.snapToLegalValue ((float) number);
        // A quarter step for stepped ranges (0.25 for step 1), and a millionth of the span for
        // continuous ones (0.0001 for 0..100).
        const auto tolerance = range.interval > 0.0f ? range.interval * 0.25f : 1.0e-6f * (range.end - range.start);

        if (std::abs (asRead - expected) <= tolerance)
        {
            reading.ok = true;
            reading.normalisedValue = normalised;
            return reading;
        }
    }

    // Reached by non-numeric parameters, by units that are not accepted, and by numbers the
    // parameter reads differently.
    return rejected ("bad value \"" + rawText + "\" for " + id);
}

juce::String describeAcceptedTexts (const juce::RangedAudioParameter& parameter)
{
    juce::StringArray forms;

    if (showsNumbers (parameter))
    {
        const auto& range = parameter.getNormalisableRange();
        auto numbers = "a number from " + numberText (range.start) + " to " + numberText (range.end);
        const auto units = acceptedUnits (parameter);

        if (! units.isEmpty())
            numbers << " (optionally followed by " << units.joinIntoString (" or ") << ")";

        forms.add (numbers);
    }

    for (const auto& name : namedTexts (parameter))
        forms.add (name);

    return joinAlternatives (forms);
}

juce::String currentText (const juce::RangedAudioParameter& parameter)
{
    // getValue is normalised, which is what getText expects.
    return parameter.getText (parameter.getValue(), 0);
}

juce::Result applySettings (OrvaneAudioProcessor& processor, const Settings& settings)
{
    for (const auto& setting : settings)
    {
        // Settings apply in order, and the first failure returns at once, leaving the earlier
        // settings applied to this processor.
        auto* parameter = processor.apvts.getParameter (setting.id);

        if (parameter == nullptr)
            return juce::Result::fail ("unknown parameter \"" + setting.id + "\" (known: "
                                       + parameterIDs().joinIntoString (", ") + ")");

        const auto reading = readParameterText (*parameter, setting.text);

        if (! reading.ok)
            return juce::Result::fail (reading.error);

        // Takes the normalised value checked above, not the raw text.
        parameter->setValueNotifyingHost (reading.normalisedValue);
    }

    return juce::Result::ok();
}

juce::Result findPreset (const juce::String& idOrName, const FactoryPreset*& preset)
{
    preset = findFactoryPreset (idOrName.toRawUTF8());

    if (preset != nullptr)
        return juce::Result::ok();

    juce::StringArray ids;

    for (const auto& known : factoryPresets)
        ids.add (known.id);

    return juce::Result::fail ("unknown preset \"" + idOrName + "\" (presets: " + ids.joinIntoString (", ")
                               + "; see tarnwell params --presets)");
}

Settings presetSettings (const FactoryPreset& preset)
{
    // A fresh processor only supplies the parameter objects that turn preset values into text, so
    // the preset goes through the same checks as typed settings. Preset values must follow the
    // order of parameterIDs(), and each ID must name a parameter, since the pointer is
    // dereferenced unchecked.
    const OrvaneAudioProcessor processor;
    const auto values = preset.values();
    Settings settings;

    for (size_t index = 0; index < values.size(); ++index)
    {
        const auto& parameter = *processor.apvts.getParameter (parameterIDs()[(int) index]);
        settings.push_back ({ parameter.getParameterID(), parameter.getText (parameter.convertTo0to1 (values[index]), 0) });
    }

    return settings;
}

juce::Result checkSettings (const Settings& settings)
{
    // A throwaway processor tests the settings without touching any other one; the message is the
    // first bad setting's.
    OrvaneAudioProcessor processor;
    return applySettings (processor, settings);
}

juce::Result applyStateFile (OrvaneAudioProcessor& processor, const juce::File& stateFile)
{
    // A saved state is a few hundred bytes; anything this large is the wrong file.
    constexpr juce::int64 largestPlausibleState = 16 * 1024 * 1024;
    const auto path = stateFile.getFullPathName();

    if (! stateFile.existsAsFile())
        return juce::Result::fail ("state file not found: " + path);

    if (stateFile.getSize() > largestPlausibleState)
        return juce::Result::fail ("not a saved state (file too large): " + path);

    juce::MemoryBlock data;

    if (! stateFile.loadFileAsData (data))
        return juce::Result::fail ("cannot read state file: " + path);

    // `block` keeps the file's bytes for setStateInformation. It is rebuilt with copyXmlToBinary
    // only when readStateXml gives nothing but the bytes parse as plain XML.
    auto block = data;
    auto xml = tarnwell::state::readStateXml (data.getData(), (int) data.getSize());

    if (xml == nullptr)
    {
        xml = tarnwell::state::parseStateXml (static_cast<const char*> (data.getData()), (int) data.getSize());

        if (xml != nullptr)
        {
            block.reset();
            juce::AudioProcessor::copyXmlToBinary (*xml, block);
        }
    }

    if (xml == nullptr)
        return juce::Result::fail ("not a saved state or its XML: " + path);

    // The processor ignores a foreign document without a word; say so here instead.
    if (! xml->hasTagName (processor.apvts.state.getType()))
        return juce::Result::fail ("state file holds <" + xml->getTagName() + ">, not the plug-in's <"
                                   + processor.apvts.state.getType().toString() + ">: " + path);

    processor.setStateInformation (block.getData(), (int) block.getSize());
    return juce::Result::ok();
}

bool setChannelLayout (OrvaneAudioProcessor& processor, int numChannels)
{
    // Only mono and stereo; the same set goes on the one input and the one output bus, and
    // setBusesLayout's answer says whether the processor accepted it.
    if (numChannels != 1 && numChannels != 2)
        return false;

    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    return processor.setBusesLayout (layout);
}

void prepare (OrvaneAudioProcessor& processor, double sampleRate, int blockSize)
{
    // The non-realtime flag and the rate details are set before prepareToPlay, so they are already
    // in place while it prepares.
    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

void processInBlocks (juce::AudioProcessor& processor, juce::AudioBuffer<float>& signal, int blockSize)
{
    juce::MidiBuffer midi;

    // blockSize must be positive, or start never advances. Example: 10000 samples at blockSize
    // 4096 give blocks of 4096, 4096 and 1808.
    for (int start = 0; start < signal.getNumSamples(); start += blockSize)
    {
        const auto length = juce::jmin (blockSize, signal.getNumSamples() - start);
        // This buffer refers to the signal's own memory from `start`, so the processor works in
        // place on the signal.
        juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), signal.getNumChannels(), start, length);
        // Every block gets the same empty MIDI buffer.
        processor.processBlock (block, midi);
    }
}

std::unique_ptr<OrvaneAudioProcessor> createPreparedProcessor (int numChannels, double sampleRate, int blockSize,
                                                               const Settings& settings, const juce::File& stateFile,
                                                               juce::String& error)
{
    auto processor = std::make_unique<OrvaneAudioProcessor>();

    if (! setChannelLayout (*processor, numChannels))
    {
        error = "the plug-in takes mono or stereo audio, not " + juce::String (numChannels) + " channels";
        return nullptr;
    }

    // A default File means no state file. The state loads before the settings so that --set values
    // override it.
    if (stateFile != juce::File())
    {
        const auto result = applyStateFile (*processor, stateFile);

        if (result.failed())
        {
            error = result.getErrorMessage();
            return nullptr;
        }
    }

    if (const auto result = applySettings (*processor, settings); result.failed())
    {
        error = result.getErrorMessage();
        return nullptr;
    }

    // Prepared last, after the layout and every value are set.
    prepare (*processor, sampleRate, blockSize);
    return processor;
}

juce::String describeSettings (OrvaneAudioProcessor& processor, bool onlyChanged)
{
    juce::StringArray parts;

    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        if (ranged == nullptr)
            continue;

        // Default is judged by printed text, so a value that differs from the default only below
        // the printed precision counts as the default.
        const auto isDefault = currentText (*ranged) == ranged->getText (ranged->getDefaultValue(), 0);

        if (! onlyChanged || ! isDefault)
            parts.add (ranged->getName (64) + " " + currentText (*ranged));
    }

    // With onlyChanged and nothing changed, the text is "defaults".
    return parts.isEmpty() ? juce::String ("defaults") : parts.joinIntoString (", ");
}
} // namespace tarnwell::cli
