#include "Parameters.h"
#include "PluginProcessor.h"

#include <cmath>

const juce::String beautyID { "beauty" };
const juce::String beautyName { "Beauty" };
const juce::String beautyTypeID { "beautyType" };
const juce::String beautyTypeName { "Beauty Type" };
const juce::String beautyFilterID { "beautyFilter" };
const juce::String beautyFilterName { "Beauty Filter" };
const juce::String beastID { "beast" };
const juce::String beastName { "Beast" };
const juce::String beastTypeID { "beastType" };
const juce::String beastTypeName { "Beast Type" };
const juce::String beastFilterID { "beastFilter" };
const juce::String beastFilterName { "Beast Filter" };
const juce::String outputID { "output" };
const juce::String outputName { "Output" };

const juce::StringArray& parameterIDs()
{
    static const juce::StringArray ids { beautyID, beautyTypeID, beautyFilterID,
                                         beastID,  beastTypeID,  beastFilterID, outputID };
    return ids;
}

namespace
{
constexpr int versionHint = 1;

using ValueToText = std::function<juce::String (float, int)>;
using TextToValue = std::function<float (const juce::String&)>;

juce::NormalisableRange<float> range (float start, float end, float interval, float skew)
{
    return { start, end, interval, skew, false };
}

// Curve selectors show letters; any number outside 1 to 4 falls back to the first curve. The
// text functions may be asked about any float (an editor shows a host's value as it comes), so
// they compare before they truncate.
ValueToText curveLetterText (const juce::StringArray& letters)
{
    return [letters] (float value, int)
    {
        return letters[value >= 1.0f && value < 5.0f ? (int) value : 0];
    };
}

// Only the exact upper-case letters are recognised; anything else selects the first curve.
TextToValue curveLetterValue (const juce::StringArray& letters)
{
    return [letters] (const juce::String& text)
    {
        for (int curve = 0; curve < letters.size(); ++curve)
            if (text == letters[curve])
                return (float) curve;

        return 0.0f;
    };
}

// The top of a cutoff range switches the stage's tone filter off.
ValueToText cutoffText (int topValue)
{
    return [topValue] (float value, int)
    {
        if (value >= (float) topValue && value < (float) topValue + 1.0f)
            return juce::String ("OFF");

        return juce::String (value) + " Hz";
    };
}

// The leading number of a text, 0 when it begins with none. The framework's number reader gives
// NaN for a text that begins with "nan" (any case, either sign), which no range clamps: such a
// text has no number either. Infinities stay, and are clamped to the range's ends.
float leadingNumber (const juce::String& text)
{
    const auto value = text.getFloatValue();
    return std::isnan (value) ? 0.0f : value;
}

TextToValue cutoffValue (float topValue)
{
    return [topValue] (const juce::String& text)
    {
        return text == "OFF" ? topValue : leadingNumber (text);
    };
}

juce::String outputText (float value, int)
{
    if (std::abs (value * 100.0f) < 1.0f)
        return "0";

    return juce::String (value, 2);
}

float outputValue (const juce::String& text)
{
    return text == "0" ? 0.0f : leadingNumber (text);
}

// The amounts keep the framework's own value text (two decimals, from the step) and read a text
// as the framework does, but for NaN.
std::unique_ptr<juce::AudioParameterFloat> amountParameter (const juce::String& id, const juce::String& name)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, versionHint }, name,
                                                        range (0.0f, 100.0f, 0.01f, 1.0f), 0.0f,
                                                        juce::AudioParameterFloatAttributes().withValueFromStringFunction (leadingNumber));
}

std::unique_ptr<juce::AudioParameterFloat> parameterWithText (const juce::String& id, const juce::String& name,
                                                              juce::NormalisableRange<float> valueRange,
                                                              float defaultValue,
                                                              ValueToText toText, TextToValue fromText)
{
    const auto attributes = juce::AudioParameterFloatAttributes()
                                .withLabel (juce::String())
                                .withCategory (juce::AudioProcessorParameter::genericParameter)
                                .withStringFromValueFunction (std::move (toText))
                                .withValueFromStringFunction (std::move (fromText));

    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, versionHint }, name,
                                                        valueRange, defaultValue, attributes);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout OrvaneAudioProcessor::createParameterLayout()
{
    const juce::StringArray beautyLetters { "A", "B", "C", "D", "E" };
    const juce::StringArray beastLetters { "V", "W", "X", "Y", "Z" };

    std::vector<std::unique_ptr<juce::RangedAudioParameter>> parameters;
    parameters.push_back (amountParameter (beautyID, beautyName));
    parameters.push_back (parameterWithText (beautyTypeID, beautyTypeName, range (0.0f, 4.0f, 1.0f, 1.0f), 0.0f,
                                             curveLetterText (beautyLetters), curveLetterValue (beautyLetters)));
    parameters.push_back (parameterWithText (beautyFilterID, beautyFilterName, range (200.0f, 10000.0f, 1.0f, 0.5f),
                                             10000.0f, cutoffText (10000), cutoffValue (10000.0f)));
    parameters.push_back (amountParameter (beastID, beastName));
    parameters.push_back (parameterWithText (beastTypeID, beastTypeName, range (0.0f, 4.0f, 1.0f, 1.0f), 0.0f,
                                             curveLetterText (beastLetters), curveLetterValue (beastLetters)));
    parameters.push_back (parameterWithText (beastFilterID, beastFilterName, range (500.0f, 8000.0f, 1.0f, 0.5f),
                                             8000.0f, cutoffText (8000), cutoffValue (8000.0f)));
    parameters.push_back (parameterWithText (outputID, outputName, range (-36.0f, 0.0f, 0.01f, 1.0f), 0.0f,
                                             outputText, outputValue));

    return { parameters.begin(), parameters.end() };
}
