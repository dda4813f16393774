// Outside input at every door: parameter texts, a host's normalised values, values in a restored
// state, the editor's value boxes and output field, and crafted state blocks. None may leave a
// parameter that is not a number, sound that is not finite, a saved state with anything but
// numbers in it, a message queue that never comes to rest, or a restore that crashes or stalls.

#include "StateReader.h"
#include "support/EditorInput.h"
#include "support/StateBlocks.h"
#include "support/TestHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <thread>

namespace
{
// What a text without a number gives each parameter: 0, clamped to its range.
float valueWithoutANumber (const juce::String& id)
{
    return id == beautyFilterID ? 200.0f : id == beastFilterID ? 500.0f : 0.0f;
}

// Every row starts from these, away from what a text without a number gives.
float startValue (const juce::String& id)
{
    const std::map<juce::String, float> values { { beautyID, 25.0f }, { beautyTypeID, 3.0f }, { beautyFilterID, 2650.0f },
                                                 { beastID, 75.0f },  { beastTypeID, 1.0f },  { beastFilterID, 2375.0f },
                                                 { outputID, -6.0f } };
    return values.at (id);
}

enum class Door { parameterText, hostValue, stateValue, knobValueBox, outputField };

const char* nameOf (Door door)
{
    switch (door)
    {
        case Door::parameterText: return "the parameter's text-to-value";
        case Door::hostValue:     return "a host's normalised value";
        case Door::stateValue:    return "a value in a restored state";
        case Door::knobValueBox:  return "a knob's value box";
        case Door::outputField:   return "the output field";
    }

    return "";
}

struct DoorCase
{
    Door door;
    juce::String parameterID;
    juce::String input;
    float expected;
};

std::vector<DoorCase> doorCases()
{
    std::vector<DoorCase> cases;
    const char* const nanTexts[] = { "nan", "-nan", "NAN", "nan(123)", " +nan dB" };

    for (const auto& id : parameterIDs())
    {
        for (auto text : nanTexts)
        {
            cases.push_back ({ Door::parameterText, id, text, valueWithoutANumber (id) });
            cases.push_back ({ Door::stateValue, id, text, valueWithoutANumber (id) });
            cases.push_back ({ id == outputID ? Door::outputField : Door::knobValueBox, id, text, valueWithoutANumber (id) });
        }

        cases.push_back ({ Door::hostValue, id, "NaN", startValue (id) });
        cases.push_back ({ Door::parameterText, id, "abc", valueWithoutANumber (id) });
    }

    // Infinite numbers are numbers: they go to the ends of the ranges, as before.
    const DoorCase infinities[] = {
        { Door::parameterText, beautyID, "inf", 100.0f },
        { Door::parameterText, beautyID, "1e999", 100.0f },
        { Door::parameterText, beastID, "-inf", 0.0f },
        { Door::parameterText, beautyFilterID, "inf", 10000.0f },
        { Door::parameterText, outputID, "-inf", -36.0f },
        { Door::stateValue, beastFilterID, "inf", 8000.0f },
        { Door::stateValue, outputID, "-1e999", -36.0f },
        { Door::knobValueBox, beastID, "inf %", 100.0f },
        { Door::outputField, outputID, "-inf dB", -36.0f },
    };
    cases.insert (cases.end(), std::begin (infinities), std::end (infinities));
    return cases;
}

// Delivers what waits on the message queue. An update that keeps posting itself would never let
// that end: a watchdog then stops the run with a message rather than leaving it to hang.
void deliverMessagesUntilTheQueueRests()
{
    std::atomic<bool> rested { false };
    std::thread watchdog ([&rested]
    {
        for (int i = 0; i < 6000 && ! rested.load(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));

        if (! rested.load())
        {
            std::fputs ("FAILED: the message queue did not come to rest; an update keeps posting itself\n", stderr);
            std::_Exit (1);
        }
    });

    tarnwell::deliverWaitingMessages();
    rested = true;
    watchdog.join();
}

// A second of a loud stereo sweep through the processor: every sample finite and inside the
// output clip's bound.
::testing::AssertionResult soundIsFiniteAndBounded (TestHost& host)
{
    juce::AudioBuffer<float> block (2, 512);

    for (int start = 0; start < 48000; start += block.getNumSamples())
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < block.getNumSamples(); ++i)
            {
                const auto t = (double) (start + i) / 48000.0;
                block.setSample (channel, i, (float) (1.2 * std::sin (juce::MathConstants<double>::twoPi * (60.0 + 3000.0 * t) * t)));
            }

        host.process (block);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < block.getNumSamples(); ++i)
                if (! (std::abs (block.getSample (channel, i)) <= tarnwell::outputTrim))
                    return ::testing::AssertionFailure() << "sample " << start + i << " is " << block.getSample (channel, i);
    }

    return ::testing::AssertionSuccess();
}

// The saved state holds a number in every value.
::testing::AssertionResult savedStateHoldsNumbersOnly (OrvaneAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    const auto xml = tarnwell::state::readStateXml (block.getData(), (int) block.getSize());

    if (xml == nullptr)
        return ::testing::AssertionFailure() << "the saved state does not read back";

    for (const auto* child : xml->getChildIterator())
    {
        const auto text = child->getStringAttribute ("value");

        if (! std::isfinite (text.getDoubleValue()) || text.containsIgnoreCase ("nan") || text.containsIgnoreCase ("inf"))
            return ::testing::AssertionFailure() << child->getStringAttribute ("id") << " saved as \"" << text << "\"";
    }

    return ::testing::AssertionSuccess();
}

void pass (const DoorCase& c, TestHost& host, juce::AudioProcessorEditor* editor)
{
    auto& processor = host.processor;
    auto* parameter = processor.apvts.getParameter (c.parameterID);

    switch (c.door)
    {
        case Door::parameterText:
            parameter->setValueNotifyingHost (parameter->getValueForText (c.input));
            break;

        case Door::hostValue:
            parameter->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
            break;

        case Door::stateValue:
        {
            const auto block = blockWith ("<PARAMETERS><PARAM id=\"" + c.parameterID + "\" value=\"" + c.input + "\"/></PARAMETERS>");
            processor.setStateInformation (block.getData(), (int) block.getSize());
            break;
        }

        case Door::knobValueBox:
        {
            auto& knob = dynamic_cast<juce::Slider&> (*editor->getChildComponent (parameterIDs().indexOf (c.parameterID)));
            typeAndReturn (*valueBoxOf (knob), c.input);
            break;
        }

        case Door::outputField:
            typeAndReturn (dynamic_cast<juce::Label&> (*editor->getChildComponent (6)), c.input);
            break;
    }
}
} // namespace

TEST (HostileInput, NoDoorLetsANumberThatIsNotOneIn)
{
    for (const auto& c : doorCases())
    {
        SCOPED_TRACE (juce::String (nameOf (c.door)) + ", " + c.parameterID + ", \"" + c.input + "\"");
        TestHost host (2, 48000.0, 512);

        for (const auto& id : parameterIDs())
            host.set (id, startValue (id));

        OpenEditor editor (host.processor.createEditorIfNeeded());
        pass (c, host, editor.get());
        deliverMessagesUntilTheQueueRests();

        EXPECT_FLOAT_EQ (host.get (c.parameterID), c.expected);
        EXPECT_TRUE (soundIsFiniteAndBounded (host));
        EXPECT_TRUE (savedStateHoldsNumbersOnly (host.processor));

        // The editor shows what the parameter holds: knobs through their attachments, the output
        // field after its own commit.
        for (int index = 0; index < 6; ++index)
        {
            const auto& knob = dynamic_cast<juce::Slider&> (*editor->getChildComponent (index));
            EXPECT_EQ (knob.getValue(), (double) host.get (parameterIDs()[index])) << parameterIDs()[index];
        }

        if (c.door == Door::outputField)
        {
            EXPECT_EQ (dynamic_cast<juce::Label&> (*editor->getChildComponent (6)).getText(),
                       juce::String ((double) c.expected, 2) + " dB");
        }
    }
}

namespace
{
struct CraftedState
{
    const char* name;
    std::string document;                  // bytes, not necessarily UTF-8
    bool usable;
    std::string sameShapeForTheFramework;  // a document of the same shape that the framework parses
                                           // safely, with names it has not seen, or none
};

std::string repeated (const std::string& text, int times)
{
    std::string result;
    result.reserve (text.size() * (size_t) times);

    for (int i = 0; i < times; ++i)
        result += text;

    return result;
}

// The framework interns every new attribute name it reads, which costs more than the parse
// itself: each document here uses names of its own.
std::string manyAttributes (int count, bool repeatTheLast, const std::string& prefix)
{
    std::string document = "<PARAMETERS";

    for (int i = 0; i < count; ++i)
        document += " " + prefix + std::to_string (repeatTheLast && i == count - 1 ? 0 : i) + "=\"1\"";

    return document + "><PARAM id=\"beauty\" value=\"40\"/></PARAMETERS>";
}

std::vector<CraftedState> craftedStates()
{
    const std::string declaration { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" };

    return {
        { "a self-referencing entity", declaration + "<!DOCTYPE PARAMETERS [<!ENTITY a \"&a;\">]><PARAMETERS><PARAM id=\"beauty\" value=\"&a;\"/></PARAMETERS>", false, {} },
        { "an entity declaration alone", "<!DOCTYPE PARAMETERS [<!ENTITY a \"40\">]><PARAMETERS><PARAM id=\"beauty\" value=\"&a;\"/></PARAMETERS>", false, {} },
        { "50 000 nested elements", "<PARAMETERS>" + repeated ("<a>", 50000) + repeated ("</a>", 50000) + "</PARAMETERS>", false, {} },
        { "an element repeating an attribute among 10 000", manyAttributes (10000, true, "first"), false, manyAttributes (10000, false, "second") },
        { "an unclosed hexadecimal reference at the end", "<PARAMETERS><PARAM id=\"beauty\" value=\"&#x", false, {} },
        { "ampersands without semicolons", "<PARAMETERS><PARAM id=\"beauty\" value=\"40\"/>" + repeated ("&", 200000) + "</PARAMETERS>", false, {} },
        { "an attribute decoded as a two gigabyte block", "<PARAMETERS><PARAM id=\"beauty\" base64:value=\"2000000000.A\"/></PARAMETERS>", false, {} },
        { "10 000 distinct attributes", manyAttributes (10000, false, "third"), true, manyAttributes (10000, false, "fourth") },
        { "bytes that claim to continue a character but do not", std::string ("<PARAMETERS><PARAM id=\"beauty\" value=\"40\" note=\"\xd9\xd9\xd9\"/></PARAMETERS>"), false, {} },
        { "a character cut off at the end of the text", std::string ("<PARAMETERS><PARAM id=\"beauty\" value=\"40\"/></PARAMETERS>\xd9"), false, {} },
        { "a comment, CDATA and character references", declaration + "<!-- saved --><PARAMETERS><![CDATA[ x ]]><PARAM id=\"beauty\" value=\"&#52;&#x30;\"/></PARAMETERS>", true, {} },
    };
}

double secondsToRestore (OrvaneAudioProcessor& processor, const juce::MemoryBlock& block)
{
    const auto start = std::chrono::steady_clock::now();
    processor.setStateInformation (block.getData(), (int) block.getSize());
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

double secondsToParse (const std::string& text)
{
    const auto start = std::chrono::steady_clock::now();
    const auto xml = juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size()));
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

// How long the framework takes to parse a state of the crafted one's size: a well-formed state
// with one long value, and a document of the crafted one's shape where there is one.
double secondsForTheFrameworkToParse (const CraftedState& crafted)
{
    const auto size = (int) crafted.document.size();
    const auto valid = "<PARAMETERS><PARAM id=\"beauty\" value=\"40\"/><PARAM id=\"note\" value=\""
                       + repeated ("x", juce::jmax (0, size - 80)) + "\"/></PARAMETERS>";
    const auto seconds = secondsToParse (valid);

    if (crafted.sameShapeForTheFramework.empty())
        return seconds;

    return juce::jmax (seconds, secondsToParse (crafted.sameShapeForTheFramework));
}
} // namespace

TEST (HostileInput, CraftedStatesAreRefusedOrReadQuicklyAndLeaveFiniteSound)
{
    for (const auto& crafted : craftedStates())
    {
        SCOPED_TRACE (crafted.name);
        TestHost host (2, 48000.0, 512);
        host.set (beautyID, 25.0f);

        const auto block = blockWith (crafted.document);
        const auto seconds = secondsToRestore (host.processor, block);

        EXPECT_EQ (tarnwell::state::readStateXml (block.getData(), (int) block.getSize()) != nullptr, crafted.usable);
        EXPECT_FLOAT_EQ (host.get (beautyID), crafted.usable ? 40.0f : 25.0f);
        EXPECT_TRUE (soundIsFiniteAndBounded (host));
        EXPECT_TRUE (savedStateHoldsNumbersOnly (host.processor));

        // About as long as the framework takes to parse a state of that size (with room for a busy
        // machine): never long enough to stall a host.
        const auto parsing = secondsForTheFrameworkToParse (crafted);
        EXPECT_LT (seconds, 5.0 * parsing + 0.05) << "the framework parses a state of this size in " << parsing << " s";
    }
}

// The output field's commit sets the parameter while a host saves the state on its own thread
// (the ThreadSanitizer build runs this too), and reaches the host as one gesture.
TEST (HostileInput, TheOutputFieldCommitsAsAGestureWhileAHostSaves)
{
    TestHost host (2, 48000.0, 512);
    OpenEditor editor (host.processor.createEditorIfNeeded());
    auto& field = dynamic_cast<juce::Label&> (*editor->getChildComponent (6));

    struct GestureRecorder : juce::AudioProcessorParameter::Listener
    {
        juce::StringArray events;
        void parameterValueChanged (int, float) override { events.add ("value"); }
        void parameterGestureChanged (int, bool starting) override { events.add (starting ? "begin" : "end"); }
    } recorder;

    auto* output = host.processor.apvts.getParameter (outputID);
    output->addListener (&recorder);

    std::atomic<bool> saving { true };
    std::thread hostSaving ([&]
    {
        while (saving.load())
        {
            juce::MemoryBlock block;
            host.processor.getStateInformation (block);
        }
    });

    for (int i = 0; i < 200; ++i)
        typeAndReturn (field, juce::String (-0.1 * (i + 1), 2));

    saving = false;
    hostSaving.join();
    output->removeListener (&recorder);

    EXPECT_FLOAT_EQ (host.get (outputID), -20.0f);
    ASSERT_GE (recorder.events.size(), 3);
    EXPECT_EQ (recorder.events.joinIntoString (" ").substring (0, 16), "begin value end ");
    EXPECT_EQ (recorder.events.size() % 3, 0) << "every value inside its own gesture";
}
