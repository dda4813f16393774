// The editor to accessibility clients and to the keyboard, through the framework's own
// interfaces: each control's accessibility handler (title, role, value text, setting a value) and
// key presses delivered by the window's peer, as the operating system delivers them. A handler
// exists only for a component in a window, so these tests need a display: ctest runs them on a
// virtual one (EditorAccessibilityOnAVirtualDisplay); without a display they are skipped.

#include "FrameworkCompat.h"
#include "support/EditorInput.h"
#include "support/TestHost.h"
#include "support/WindowManagerAtoms.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
    struct WindowedEditor
    {
        OrvaneAudioProcessor processor;
        OpenEditor editor;

        WindowedEditor (std::initializer_list<std::pair<const char*, float>> values = {})
        {
            for (const auto& [id, value] : values)
                setParameter (processor, id, value);

            editor.reset (processor.createEditorIfNeeded());
            editor->addToDesktop (0);
            editor->setVisible (true);
        }

        juce::Component& control (int index) const { return *editor->getChildComponent (index); }

        juce::AccessibilityHandler& accessibility (int index) const
        {
            auto* handler = control (index).getAccessibilityHandler();
            jassert (handler != nullptr);
            return *handler;
        }

        float raw (const char* id) const { return processor.apvts.getRawParameterValue (id)->load(); }

        // Gives the control the keyboard, waiting for the window to be mapped on the X server.
        ::testing::AssertionResult focus (juce::Component& component) const
        {
            const auto focused = deliverMessagesUntil ([&]
            {
                if (! component.hasKeyboardFocus (true))
                    component.grabKeyboardFocus();

                return component.hasKeyboardFocus (true);
            });

            if (focused)
                return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << "\"" << component.getTitle() << "\" did not get the keyboard";
        }

        // The key as the operating system delivers it; true when the editor used it.
        bool press (const juce::KeyPress& key) const { return editor->getPeer()->handleKeyPress (key); }

        // The control that has the keyboard (the output field's own text editor counts as the field).
        juce::Component* focusedControl() const
        {
            for (auto* child : editor->getChildren())
                if (child->hasKeyboardFocus (true))
                    return child;
            return nullptr;
        }
    };

    struct GestureCounter : juce::AudioProcessorParameter::Listener
    {
        explicit GestureCounter (juce::AudioProcessorParameter& parameterToWatch) : parameter (parameterToWatch)
        {
            parameter.addListener (this);
        }

        ~GestureCounter() override { parameter.removeListener (this); }

        void parameterValueChanged (int, float) override { valueChangedInGesture = valueChangedInGesture || open; }
        void parameterGestureChanged (int, bool starting) override
        {
            (starting ? begins : ends) += 1;
            open = starting;
        }

        juce::AudioProcessorParameter& parameter;
        int begins = 0, ends = 0;
        bool open = false, valueChangedInGesture = false;
    };

    struct AccessibleControl
    {
        int childIndex;
        const char* parameterID;
        const char* title;
        juce::AccessibilityRole role;
        float value;             // the parameter set to this ...
        const char* valueText;   // ... reads as this: the text the control shows
    };

    const AccessibleControl accessibleControls[] = {
        { 0, "beauty",       "Beauty amount", juce::AccessibilityRole::slider,       12.5f,   "12.50 %" },
        { 1, "beautyType",   "Beauty curve",  juce::AccessibilityRole::slider,       2.0f,    "C" },
        { 2, "beautyFilter", "Beauty tone",   juce::AccessibilityRole::slider,       2650.0f, "2650 Hz" },
        { 3, "beast",        "Beast amount",  juce::AccessibilityRole::slider,       0.0f,    "0.00 %" },
        { 4, "beastType",    "Beast curve",   juce::AccessibilityRole::slider,       4.0f,    "Z" },
        { 5, "beastFilter",  "Beast tone",    juce::AccessibilityRole::slider,       8000.0f, "OFF" },
        { 6, "output",       "Output level",  juce::AccessibilityRole::editableText, -6.0f,   "-6.00 dB" },
    };
}

TEST (EditorAccessibility, EachControlHasATitleADescriptionAndReadsAsItShows)
{
    if (! hasDesktop())
        GTEST_SKIP() << "needs a display";

    for (const auto& control : accessibleControls)
    {
        SCOPED_TRACE (control.title);
        WindowedEditor fixture ({ { control.parameterID, control.value } });
        auto& handler = fixture.accessibility (control.childIndex);

        EXPECT_EQ (handler.getTitle(), juce::String (control.title));
        EXPECT_EQ (handler.getRole(), control.role);
        EXPECT_TRUE (handler.getDescription().isNotEmpty());
        ASSERT_NE (handler.getValueInterface(), nullptr);
        EXPECT_FALSE (handler.getValueInterface()->isReadOnly());
        EXPECT_EQ (handler.getValueInterface()->getCurrentValueAsString(), juce::String (control.valueText));
    }
}

TEST (EditorAccessibility, ASetValueMovesTheParameterInOneGesture)
{
    if (! hasDesktop())
        GTEST_SKIP() << "needs a display";

    struct Case
    {
        int childIndex;
        const char* parameterID;
        const char* typed;       // set as text ...
        float expected;          // ... gives this value ...
        const char* shown;       // ... shown as this
    };

    const Case cases[] = {
        { 0, "beauty",      "37.5",    37.5f,   "37.50 %" },
        { 1, "beautyType",  "D",       3.0f,    "D" },
        { 5, "beastFilter", "1200 Hz", 1200.0f, "1200 Hz" },
        { 6, "output",      "-12",     -12.0f,  "-12.00 dB" },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.parameterID);
        WindowedEditor fixture;
        GestureCounter gestures (*fixture.processor.apvts.getParameter (testCase.parameterID));
        auto& value = *fixture.accessibility (testCase.childIndex).getValueInterface();

        value.setValueAsString (testCase.typed);

        EXPECT_FLOAT_EQ (fixture.raw (testCase.parameterID), testCase.expected);
        EXPECT_EQ (value.getCurrentValueAsString(), juce::String (testCase.shown));
        EXPECT_EQ (gestures.begins, 1);
        EXPECT_EQ (gestures.ends, 1);
        EXPECT_TRUE (gestures.valueChangedInGesture);
    }
}

TEST (EditorKeyboard, KeysTurnAFocusedKnobEachChangeAGesture)
{
    if (! hasDesktop())
        GTEST_SKIP() << "needs a display";

    struct Case
    {
        const char* name;
        int childIndex;
        const char* parameterID;
        float start;
        juce::KeyPress key;
        float expected;
    };

    using K = juce::KeyPress;
    const Case cases[] = {
        { "up: 1 % of the travel",            0, "beauty",      50.0f,   K (K::upKey),       51.0f },
        { "right: as up",                     0, "beauty",      50.0f,   K (K::rightKey),    51.0f },
        { "down",                             0, "beauty",      50.0f,   K (K::downKey),     49.0f },
        { "page up: 10 %",                    0, "beauty",      50.0f,   K (K::pageUpKey),   60.0f },
        { "page down",                        3, "beast",       50.0f,   K (K::pageDownKey), 40.0f },
        { "home: the range's start",          3, "beast",       50.0f,   K (K::homeKey),     0.0f },
        { "end: the range's end",             3, "beast",       50.0f,   K (K::endKey),      100.0f },
        { "up: one curve, the step",          1, "beautyType",  2.0f,    K (K::upKey),       3.0f },
        { "page down: one curve",             4, "beastType",   2.0f,    K (K::pageDownKey), 1.0f },
        { "home: the lowest cutoff",          2, "beautyFilter", 2650.0f, K (K::homeKey),    200.0f },
        // 10 % down the knob's travel, which squares the position: 500 + 7500 * 0.9^2.
        { "page down along the skewed travel", 5, "beastFilter", 8000.0f, K (K::pageDownKey), 6575.0f },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        WindowedEditor fixture ({ { testCase.parameterID, testCase.start } });
        ASSERT_TRUE (fixture.focus (fixture.control (testCase.childIndex)));
        GestureCounter gestures (*fixture.processor.apvts.getParameter (testCase.parameterID));

        EXPECT_TRUE (fixture.press (testCase.key));

        EXPECT_FLOAT_EQ (fixture.raw (testCase.parameterID), testCase.expected);
        EXPECT_EQ (gestures.begins, 1);
        EXPECT_EQ (gestures.ends, 1);
        EXPECT_TRUE (gestures.valueChangedInGesture);
    }
}

// A knob with the keyboard leaves other keys to the host: a DAW's space bar still plays.
TEST (EditorKeyboard, KeysTheKnobsDoNotUseGoToTheHost)
{
    if (! hasDesktop())
        GTEST_SKIP() << "needs a display";

    using K = juce::KeyPress;
    const K unusedKeys[] = { K (K::spaceKey), K ('a'), K (K::upKey, juce::ModifierKeys::shiftModifier, 0),
                             K (K::upKey, juce::ModifierKeys::commandModifier, 0), K (K::returnKey) };

    WindowedEditor fixture ({ { "beauty", 50.0f } });
    ASSERT_TRUE (fixture.focus (fixture.control (0)));

    for (const auto& key : unusedKeys)
    {
        SCOPED_TRACE (key.getTextDescription());
        EXPECT_FALSE (fixture.press (key));
        EXPECT_FLOAT_EQ (fixture.raw ("beauty"), 50.0f);
    }
}

// Tab goes from each knob to its value box (where a value can be typed) and on to the next
// control; the controls come in their order across the window.
TEST (EditorKeyboard, TabMovesThroughTheControlsFromLeftToRight)
{
    if (! hasDesktop())
        GTEST_SKIP() << "needs a display";

    WindowedEditor fixture;
    ASSERT_TRUE (fixture.focus (fixture.control (1)));

    const juce::StringArray expectedOrder { "Beauty curve", "Beauty amount", "Beauty tone", "Output level",
                                            "Beast curve",  "Beast amount",  "Beast tone" };
    juce::StringArray order;

    for (int press = 0; press < 2 * expectedOrder.size() && order.size() < expectedOrder.size(); ++press)
    {
        auto* focused = fixture.focusedControl();
        const auto title = focused != nullptr ? focused->getTitle() : juce::String ("nothing");

        if (order.isEmpty() || order[order.size() - 1] != title)
            order.add (title);

        EXPECT_TRUE (fixture.press (juce::KeyPress (juce::KeyPress::tabKey)));
        tarnwell::deliverWaitingMessages();
    }

    EXPECT_EQ (order.joinIntoString (", "), expectedOrder.joinIntoString (", "));
}
