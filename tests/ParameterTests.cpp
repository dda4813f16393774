/*
 * Checks the processor's seven parameters against fixed tables: their order, ids, names, ranges,
 * defaults and flags, then the text shown for a value, the value taken from a typed text, and the
 * value at the middle of the normalised range. Each test builds its own OrvaneAudioProcessor and
 * reaches parameters by id through its apvts. Values pass through the 0 to 1 normalised form in
 * both directions, so the framework's rounding to the interval and clamping to the range apply as
 * they would for a host.
 */
#include "PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
// One row per parameter in layout order; start, end, interval and skew are compared exactly with
// the parameter's range, and defaultText is what getCurrentValueAsText must give at the default.
struct ParameterRow
{
    juce::String id;
    juce::String name;
    float start, end, interval, skew, defaultValue;
    juce::String defaultText;
};

juce::RangedAudioParameter& parameter (OrvaneAudioProcessor& processor, const juce::String& id)
{
    // Looks the parameter up by id; an unknown id is reported with the id in the failure message.
    auto* p = processor.apvts.getParameter (id);
    EXPECT_NE (p, nullptr) << id;
    return *p;
}

// The value the parameter takes when the user types the text: text to value, then the
// framework's rounding to the step and clamping to the range.
float valueFromText (juce::RangedAudioParameter& p, const juce::String& text)
{
    return p.convertFrom0to1 (p.getValueForText (text));
}

juce::String textForValue (juce::RangedAudioParameter& p, float value, int maximumLength = 1024)
{
    // The plain value is normalised first, because getText takes a 0 to 1 value; the default
    // length of 1024 is long enough that no text in these tests is cut.
    return p.getText (p.convertTo0to1 (value), maximumLength);
}
} // namespace

TEST (ParameterSet, ListsSevenParametersInLayoutOrderWithTheirRangesAndDefaults)
{
    const ParameterRow rows[] = {
        { "beauty", "Beauty", 0.0f, 100.0f, 0.01f, 1.0f, 0.0f, "0.00" },
        { "beautyType", "Beauty Type", 0.0f, 4.0f, 1.0f, 1.0f, 0.0f, "A" },
        { "beautyFilter", "Beauty Filter", 200.0f, 10000.0f, 1.0f, 0.5f, 10000.0f, "OFF" },
        { "beast", "Beast", 0.0f, 100.0f, 0.01f, 1.0f, 0.0f, "0.00" },
        { "beastType", "Beast Type", 0.0f, 4.0f, 1.0f, 1.0f, 0.0f, "V" },
        { "beastFilter", "Beast Filter", 500.0f, 8000.0f, 1.0f, 0.5f, 8000.0f, "OFF" },
        { "output", "Output", -36.0f, 0.0f, 0.01f, 1.0f, 0.0f, "0" },
    };

    OrvaneAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    // Stops here if the count differs, so the loop below can index both the table and the
    // parameter list up to 7.
    ASSERT_EQ (parameters.size(), 7);

    for (int index = 0; index < 7; ++index)
    {
        const auto& row = rows[index];
        SCOPED_TRACE (row.id.toStdString());

        // Every parameter, the type choosers included, must be an AudioParameterFloat; a different
        // type gives null and stops this row.
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (parameters[index]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), row.id);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_EQ (p->getName (100), row.name);
        EXPECT_TRUE (p->getLabel().isEmpty());
        EXPECT_EQ (p->range.start, row.start);
        EXPECT_EQ (p->range.end, row.end);
        EXPECT_EQ (p->range.interval, row.interval);
        EXPECT_EQ (p->range.skew, row.skew);
        EXPECT_FALSE (p->range.symmetricSkew);
        EXPECT_EQ (p->get(), row.defaultValue);
        // The default is checked twice, as the plain value and as the normalised default converted
        // back, so the two cannot disagree.
        EXPECT_EQ (p->convertFrom0to1 (static_cast<juce::AudioProcessorParameter*> (p)->getDefaultValue()), row.defaultValue);
        EXPECT_EQ (p->getCurrentValueAsText(), row.defaultText);
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_FALSE (p->isOrientationInverted());
        EXPECT_FALSE (p->isDiscrete());
        EXPECT_FALSE (p->isBoolean());
        // The raw value read by the audio code must also start at the default.
        EXPECT_EQ (processor.apvts.getRawParameterValue (row.id)->load(), row.defaultValue);
    }
}

TEST (ParameterSet, ValuesReadAsTheirTexts)
{
    struct Case { juce::String id; float value; int maximumLength; juce::String text; };
    // The last four rows pass short maximum lengths: beauty at 12.5 with length 3 gives "12.",
    // while output at -12.5 with length 3 still gives "-12.50".
    const Case cases[] = {
        { "beautyType", 2.0f, 1024, "C" },
        { "beautyType", 4.0f, 1024, "E" },
        { "beastType", 4.0f, 1024, "Z" },
        { "beastType", 0.0f, 1024, "V" },
        { "beautyFilter", 10000.0f, 1024, "OFF" },
        { "beautyFilter", 9999.0f, 1024, "9999 Hz" },
        { "beautyFilter", 2650.0f, 1024, "2650 Hz" },
        { "beautyFilter", 200.0f, 1024, "200 Hz" },
        { "beastFilter", 8000.0f, 1024, "OFF" },
        { "beastFilter", 7999.0f, 1024, "7999 Hz" },
        { "output", 0.0f, 1024, "0" },
        { "output", -0.01f, 1024, "-0.01" },
        { "output", -12.5f, 1024, "-12.50" },
        { "output", -36.0f, 1024, "-36.00" },
        { "beauty", 50.0f, 1024, "50.00" },
        { "beauty", 100.0f, 1024, "100.00" },
        { "beauty", 12.5f, 1024, "12.50" },
        { "beauty", 12.5f, 3, "12." },
        { "beast", 0.0f, 1024, "0.00" },
        // Only the framework's own texts are shortened.
        { "output", -12.5f, 3, "-12.50" },
        { "beautyFilter", 2650.0f, 2, "2650 Hz" },
        { "beautyType", 1.0f, 0, "B" },
    };

    OrvaneAudioProcessor processor;

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.id + " at " + juce::String (c.value)).toStdString());
        EXPECT_EQ (textForValue (parameter (processor, c.id), c.value, c.maximumLength), c.text);
    }
}

TEST (ParameterSet, TextsSetValuesRoundedAndClampedByTheFramework)
{
    struct Case { juce::String id; juce::String text; float value; };
    // Worked rows: "2650.6" on beautyFilter rounds to the interval of 1, giving 2651; "-12.346" on
    // output rounds to the 0.01 interval, giving -12.35; "off" and "c" are not the exact texts, so
    // they give each range's start.
    const Case cases[] = {
        { "beautyType", "C", 2.0f },
        { "beautyType", "c", 0.0f },
        { "beautyType", "F", 0.0f },
        { "beautyType", "3", 0.0f },
        { "beastType", "W", 1.0f },
        { "beastType", "Z", 4.0f },
        { "beastType", "B", 0.0f },
        { "beautyFilter", "OFF", 10000.0f },
        { "beautyFilter", "2650 Hz", 2650.0f },
        { "beautyFilter", "2650.6", 2651.0f },
        { "beautyFilter", "off", 200.0f },
        { "beautyFilter", "50000", 10000.0f },
        { "beastFilter", "OFF", 8000.0f },
        { "beastFilter", "  1234 Hz", 1234.0f },
        { "output", "0", 0.0f },
        { "output", "-6 dB", -6.0f },
        { "output", "-50", -36.0f },
        { "output", "+3", 0.0f },
        { "output", "loud", 0.0f },
        { "output", "-12.346", -12.35f },
        { "beauty", "33.333", 33.33f },
        { "beauty", "150", 100.0f },
        { "beast", "none", 0.0f },
    };

    OrvaneAudioProcessor processor;

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.id + " from \"" + c.text + "\"").toStdString());
        // A float tolerance is used because values such as 33.33 cannot be held exactly.
        EXPECT_FLOAT_EQ (valueFromText (parameter (processor, c.id), c.text), c.value);
    }
}

TEST (ParameterSet, CutoffKnobsAreSkewedTowardsLowFrequencies)
{
    struct Case { juce::String id; float middleValue; };
    // With skew 0.5 the middle is start plus span times 0.25: 200 + 9800 × 0.25 = 2650 and 500 +
    // 7500 × 0.25 = 2375, while output, with skew 1, sits halfway at -18.
    const Case cases[] = {
        { "beautyFilter", 2650.0f },
        { "beastFilter", 2375.0f },
        { "output", -18.0f },
        { "beauty", 50.0f },
        { "beautyType", 2.0f },
    };

    OrvaneAudioProcessor processor;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id.toStdString());
        EXPECT_FLOAT_EQ (parameter (processor, c.id).convertFrom0to1 (0.5f), c.middleValue);
    }
}
