// The editor, rendered headless: layout, what the knobs and the output field show, typing into
// the field, double-click reset and editor lifetime while parameters change.

#include "FactoryPresets.h"
#include "support/EditorInput.h"
#include "support/TestHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

namespace
{
    // Opaque ARGB colours of the left-hand discs (beauty, x 65 to 283) and the right-hand discs
    // (beast, x 516 to 783). isNear compares only their red, green and blue channels.
    constexpr juce::uint32 teal = 0xff04bac6;
    constexpr juce::uint32 red = 0xffb2010c;

    // One row per knob. childIndex is the knob's place among the editor's children, and bounds and
    // valueBox are in editor pixels.
    struct KnobCase
    {
        const char* parameterID;
        int childIndex;
        juce::Rectangle<int> bounds;
        juce::Rectangle<int> valueBox;  // in editor coordinates
        float defaultValue;
        float defaultPosition;          // normalised knob position of the default
        const char* defaultText;
        juce::uint32 discColour;
        float dotOrbit;                 // radius of the circle the white dot moves on
        float testValue;                // a value away from the default ...
        float testPosition;             // ... and its normalised knob position
    };

    // Rows come in child order 0 to 5. On the type knobs a position is value over 4: beautyType 1
    // gives 0.25 and beastType 3 gives 0.75. The cutoff knobs square their position, so 2650 Hz on
    // beautyFilter sits at 0.5 (200 + 9800 * 0.5^2), and 500 Hz on beastFilter sits at 0.
    const KnobCase knobCases[] = {
        { "beauty",       0, { 65, 82, 170, 170 }, { 110, 82, 80, 20 }, 0.0f,     0.0f, "0.00 %", teal, 61.0f, 75.0f,   0.75f },
        { "beautyType",   1, { 17, 271, 80, 80 },  { 37, 271, 40, 20 },  0.0f,     0.0f, "A",      teal, 16.0f, 1.0f,    0.25f },
        { "beautyFilter", 2, { 205, 271, 80, 80 }, { 213, 271, 64, 20 }, 10000.0f, 1.0f, "OFF",    teal, 16.0f, 2650.0f, 0.5f },
        { "beast",        3, { 565, 82, 170, 170 }, { 610, 82, 80, 20 }, 0.0f,     0.0f, "0.00 %", red,  61.0f, 25.0f,   0.25f },
        { "beastType",    4, { 516, 271, 80, 80 }, { 536, 271, 40, 20 }, 0.0f,     0.0f, "V",      red,  16.0f, 3.0f,    0.75f },
        { "beastFilter",  5, { 703, 271, 80, 80 }, { 711, 271, 64, 20 }, 8000.0f,  1.0f, "OFF",    red,  16.0f, 500.0f,  0.0f },
    };

    // The processor is declared before the editor, so the editor is destroyed first and never
    // outlives the processor that made it.
    struct EditorFixture
    {
        OrvaneAudioProcessor processor;
        OpenEditor editor;

        // The editor is never added to the desktop, so these tests need no display. Tests that
        // check the initial text set parameters before calling this.
        void open() { editor.reset (processor.createEditorIfNeeded()); }

        // A reference dynamic_cast throws std::bad_cast if the child at that index is not a
        // Slider, so a reordered layout fails loudly.
        juce::Slider& knob (const KnobCase& knobCase) const
        {
            return dynamic_cast<juce::Slider&> (*editor->getChildComponent (knobCase.childIndex));
        }

        juce::Label& outputField() const { return dynamic_cast<juce::Label&> (*editor->getChildComponent (6)); }

        // Reads the parameter in its own units, not normalised: for example -6 for an output of -6
        // dB.
        float raw (const char* parameterID) const { return processor.apvts.getRawParameterValue (parameterID)->load(); }

        void set (const char* parameterID, float value) { setParameter (processor, parameterID, value); }

        // Scale 1.0 with children included, so one image pixel is one editor pixel and the
        // snapshot coordinates match knobCases.
        juce::Image snapshot() const { return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f); }
    };

    // Example: beauty's bounds (65, 82, 170, 170) trim to rows 102 to 252, giving a centre of
    // (150, 177).
    juce::Point<float> knobCentre (const KnobCase& knobCase)
    {
        // The value box takes the top 20 pixels; the knob is drawn in the rest.
        const auto area = knobCase.bounds.withTrimmedTop (20).toFloat();
        return area.getCentre();
    }

    // Where the framework's rotary knob puts its dot: 216 to 504 degrees clockwise from twelve o'clock.
    juce::Point<int> dotCentre (const KnobCase& knobCase, float position)
    {
        // Position 0 gives 1.2π (216 degrees) and position 1 gives 2.8π (504 degrees). y is
        // subtracted because screen y grows downwards. For beauty at 0.75 the angle is 2.4π, and
        // with orbit 61 about (150, 177) the dot lands at (208.0, 158.1), floored to (208, 158).
        const auto angle = juce::MathConstants<float>::pi * (1.2f + 1.6f * position);
        const auto centre = knobCentre (knobCase);
        return { (int) std::floor (centre.x + knobCase.dotOrbit * std::sin (angle)),
                 (int) std::floor (centre.y - knobCase.dotOrbit * std::cos (angle)) };
    }

    ::testing::AssertionResult isNear (juce::Colour actual, juce::uint32 expected, int tolerance)
    {
        // The distance is the largest single-channel difference, with alpha ignored. (10, 20, 30)
        // against (12, 25, 30) gives 5.
        const juce::Colour wanted (expected);
        const auto distance = std::max ({ std::abs (actual.getRed() - wanted.getRed()),
                                          std::abs (actual.getGreen() - wanted.getGreen()),
                                          std::abs (actual.getBlue() - wanted.getBlue()) });
        if (distance <= tolerance)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "colour " << actual.toDisplayString (false) << " is not near "
                                             << wanted.toDisplayString (false);
    }

    // The threshold of 235 rather than 255 lets antialiased edge pixels of the dot and the
    // captions still count as white.
    bool isWhite (juce::Colour colour)
    {
        return colour.getRed() >= 235 && colour.getGreen() >= 235 && colour.getBlue() >= 235;
    }
}

TEST (Editor, HasItsFixedSizeAndEveryControlInPlace)
{
    EditorFixture fixture;
    fixture.open();
    auto& editor = *fixture.editor;

    EXPECT_EQ (editor.getWidth(), 800);
    EXPECT_EQ (editor.getHeight(), 400);
    EXPECT_FALSE (editor.isResizable());
    // This is an ASSERT, not an EXPECT, because the loop below indexes children 0 to 5 and the
    // field at 6.
    ASSERT_EQ (editor.getNumChildComponents(), 7); // six knobs and the output field, no resizer

    for (const auto& knobCase : knobCases)
    {
        SCOPED_TRACE (knobCase.parameterID);
        auto& knob = fixture.knob (knobCase);
        EXPECT_EQ (knob.getBounds(), knobCase.bounds);
        EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
        EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::TextBoxAbove);
        EXPECT_TRUE (knob.isTextBoxEditable());

        // The box's bounds are relative to its knob, so the knob's position is added. For beauty,
        // (45, 0) plus (65, 82) gives (110, 82).
        auto* box = valueBoxOf (knob);
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->getBounds() + knob.getPosition(), knobCase.valueBox);
    }

    EXPECT_EQ (fixture.outputField().getBounds(), juce::Rectangle<int> (368, 332, 65, 20));
}

TEST (Editor, ShowsTheParameterTextsAtTheDefaults)
{
    EditorFixture fixture;
    fixture.open();

    for (const auto& knobCase : knobCases)
    {
        SCOPED_TRACE (knobCase.parameterID);
        EXPECT_EQ (valueBoxOf (fixture.knob (knobCase))->getText(), juce::String (knobCase.defaultText));
    }
    EXPECT_EQ (fixture.outputField().getText(), "0.00 dB");
}

// 7999 lies just below the 8000 that reads "OFF", so the box must show it as a frequency.
TEST (Editor, ANewEditorShowsTheValuesOfTheMoment)
{
    EditorFixture fixture;
    fixture.set ("beautyType", 2.0f);
    fixture.set ("beastFilter", 7999.0f);
    fixture.set ("beauty", 12.5f);
    fixture.set ("output", -12.5f);
    fixture.open();

    EXPECT_EQ (valueBoxOf (fixture.knob (knobCases[1]))->getText(), "C");
    EXPECT_EQ (valueBoxOf (fixture.knob (knobCases[5]))->getText(), "7999 Hz");
    EXPECT_EQ (valueBoxOf (fixture.knob (knobCases[0]))->getText(), "12.50 %");
    EXPECT_EQ (fixture.outputField().getText(), "-12.50 dB");
}

TEST (Editor, PaintsTheArtworkWithAWhiteDotOnEachDiscWhereTheValuePutsIt)
{
    EditorFixture fixture;
    fixture.open();

    const auto atDefaults = fixture.snapshot();
    // The artwork covers the window corner to corner: its gradient runs from dark blue at the top
    // to a lighter blue at the bottom.
    EXPECT_TRUE (isNear (atDefaults.getPixelAt (0, 0), 0xff051a39, 12));
    // Row 399 is the bottom row and x 400 is the middle, which checks the lower end of the
    // gradient.
    EXPECT_TRUE (isNear (atDefaults.getPixelAt (400, 399), 0xff093f6e, 12));

    for (const auto& knobCase : knobCases)
    {
        SCOPED_TRACE (knobCase.parameterID);
        const auto centre = knobCentre (knobCase).toInt();
        EXPECT_TRUE (isNear (atDefaults.getPixelAt (centre.x, centre.y), knobCase.discColour, 3));

        const auto dot = dotCentre (knobCase, knobCase.defaultPosition);
        EXPECT_TRUE (isWhite (atDefaults.getPixelAt (dot.x, dot.y))) << "default dot at " << dot.toString();

        // Each knob is moved only after its default checks, so the second snapshot has all six
        // knobs moved at once.
        fixture.set (knobCase.parameterID, knobCase.testValue);
    }

    const auto moved = fixture.snapshot();
    for (const auto& knobCase : knobCases)
    {
        SCOPED_TRACE (knobCase.parameterID);
        const auto dot = dotCentre (knobCase, knobCase.testPosition);
        EXPECT_TRUE (isWhite (moved.getPixelAt (dot.x, dot.y))) << "moved dot at " << dot.toString();

        const auto oldDot = dotCentre (knobCase, knobCase.defaultPosition);
        // The old dot's place must show the disc colour again, so the dot has moved rather than
        // been drawn twice.
        EXPECT_TRUE (isNear (moved.getPixelAt (oldDot.x, oldDot.y), knobCase.discColour, 3)) << "dot left " << oldDot.toString();
    }
}

namespace
{
    struct ArtworkDisc
    {
        juce::Point<float> centre;
        float diameter;
        juce::uint32 colour;
    };

    // top is the first row that holds letters and bottom is one past the last. centreX is where
    // the letters' horizontal middle should fall.
    struct ArtworkCaption
    {
        const char* text;
        float centreX;
        int top, bottom;  // rows that the letters span
        int left, right;  // columns to search for them
    };

    // In artwork pixels, which a snapshot at twice the window's size shows one to one.
    const ArtworkDisc artworkDiscs[] = {
        { { 300.5f, 355.5f }, 304.0f, teal }, { { 112.5f, 641.5f }, 116.0f, teal }, { { 488.5f, 641.5f }, 116.0f, teal },
        { { 1298.5f, 355.5f }, 304.0f, red }, { { 1110.5f, 641.5f }, 116.0f, red }, { { 1486.5f, 641.5f }, 116.0f, red },
    };

    // Each search band spans columns that hold only that caption, so the neighbouring discs'
    // captions do not widen the measured box.
    const ArtworkCaption artworkCaptions[] = {
        { "BEAUTY", 301.0f, 530, 568, 170, 430 },   { "BEAST", 1300.0f, 530, 568, 1170, 1430 },
        { "TYPE", 112.5f, 724, 747, 40, 190 },      { "FILTER", 488.5f, 724, 747, 410, 570 },
        { "TYPE", 1110.5f, 724, 747, 1040, 1190 },  { "FILTER", 1486.5f, 724, 747, 1410, 1570 },
        { "OUTPUT", 800.0f, 726, 743, 700, 900 },
    };
}

TEST (Editor, ArtworkHasItsDiscsAndCaptionsWhereTheControlsExpectThem)
{
    EditorFixture fixture;
    fixture.open();
    // At scale 2.0 the 800 x 400 editor gives a 1600 x 800 image, matching the artwork pixel
    // coordinates in the tables.
    const auto artwork = fixture.editor->createComponentSnapshot (fixture.editor->getLocalBounds(), true, 2.0f);
    ASSERT_EQ (artwork.getWidth(), 1600);
    ASSERT_EQ (artwork.getHeight(), 800);

    for (const auto& disc : artworkDiscs)
    {
        SCOPED_TRACE (disc.centre.toString());
        const auto radius = disc.diameter * 0.5f;
        // Left, right and bottom edges, clear of the value box above and of the dot.
        for (const auto direction : { juce::Point<float> (-1, 0), juce::Point<float> (1, 0), juce::Point<float> (0, 1) })
        {
            // Two pixels inside the edge must match the disc closely. Four pixels outside must
            // differ by more than 40 in some channel, so the disc cannot be larger than its table
            // entry.
            const auto inside = (disc.centre + direction * (radius - 2.0f)).toInt();
            const auto outside = (disc.centre + direction * (radius + 4.0f)).toInt();
            EXPECT_TRUE (isNear (artwork.getPixelAt (inside.x, inside.y), disc.colour, 3)) << inside.toString();
            EXPECT_FALSE (isNear (artwork.getPixelAt (outside.x, outside.y), disc.colour, 40)) << outside.toString();
        }
    }

    for (const auto& caption : artworkCaptions)
    {
        SCOPED_TRACE (caption.text);
        // left and right start crossed, so the first white pixel replaces both through min and
        // max. top stays -1 when nothing is found, which makes the checks below fail.
        int top = -1, bottom = -1, left = caption.right, right = caption.left;
        // The search extends 12 rows above and below the expected span, so a caption drawn a
        // little off is still measured and its rows are reported.
        for (int y = caption.top - 12; y < caption.bottom + 12; ++y)
            for (int x = caption.left; x < caption.right; ++x)
                if (isWhite (artwork.getPixelAt (x, y)))
                {
                    // Rows are scanned downwards, so the first white row found is the top. bottom
                    // is kept one past the last white row.
                    top = top < 0 ? y : top;
                    bottom = y + 1;
                    left = std::min (left, x);
                    right = std::max (right, x + 1);
                }

        EXPECT_NEAR (top, caption.top, 1);
        EXPECT_NEAR (bottom, caption.bottom, 1);
        // This compares the middle of the white pixels' bounding box, not its edges, against the
        // table.
        EXPECT_NEAR ((float) (left + right) * 0.5f, caption.centreX, 1.5f);
    }
}

// The editor is destroyed at the end of the inner block, so the checks see only what is left on
// the shared default look and feel afterwards.
TEST (Editor, KnobColoursStayOnTheDefaultLookAndFeelAfterTheEditorCloses)
{
    {
        EditorFixture fixture;
        fixture.open();
    }

    auto& lookAndFeel = juce::LookAndFeel::getDefaultLookAndFeel();
    // An opaque white thumb and a fully transparent outline and fill.
    EXPECT_EQ (lookAndFeel.findColour (juce::Slider::thumbColourId).getARGB(), 0xffffffffu);
    EXPECT_EQ (lookAndFeel.findColour (juce::Slider::rotarySliderOutlineColourId).getARGB(), 0x00ffffffu);
    EXPECT_EQ (lookAndFeel.findColour (juce::Slider::rotarySliderFillColourId).getARGB(), 0x00ffffffu);
}

TEST (Editor, DoubleClickReturnsEachKnobToItsDefault)
{
    EditorFixture fixture;
    fixture.open();

    for (const auto& knobCase : knobCases)
    {
        SCOPED_TRACE (knobCase.parameterID);
        fixture.set (knobCase.parameterID, knobCase.testValue);
        ASSERT_FLOAT_EQ (fixture.raw (knobCase.parameterID), knobCase.testValue);

        auto& knob = fixture.knob (knobCase);
        // MouseEvent positions are in the knob's own coordinates, so the knob's position is
        // subtracted from the editor-space centre.
        const auto where = knobCentre (knobCase) - knob.getPosition().toFloat();
        const auto now = juce::Time::getCurrentTime();
        // The click count of 2 marks the event as a double click.
        const juce::MouseEvent doubleClick (juce::Desktop::getInstance().getMainMouseSource(), where, {},
                                            juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                            &knob, &knob, now, where, now, 2, false);
        // The handler is called directly rather than through a window peer, so this test runs
        // without a display.
        knob.mouseDoubleClick (doubleClick);

        EXPECT_FLOAT_EQ (fixture.raw (knobCase.parameterID), knobCase.defaultValue);
    }
}

namespace
{
    enum class Commit { returnKey, focusLost };

    // parameterChanges says whether committing the text should notify parameter listeners at all.
    struct OutputTyping
    {
        const char* name;
        const char* typed;
        Commit commit;
        float expectedValue;
        const char* expectedText;
        bool parameterChanges;
    };

    // Every row starts from an output of -6 dB, shown as "-6.00 dB".
    const OutputTyping outputTypings[] = {
        { "below the range is limited",         "-50",      Commit::returnKey, -36.0f,  "-36.00 dB", true },
        { "above the range is limited",         "+3",       Commit::focusLost, 0.0f,    "0.00 dB",   true },
        { "more decimals go to the 0.01 grid",  "-12.3456", Commit::returnKey, -12.35f, "-12.35 dB", true },
        { "a unit after the number is ignored", "-7.5 dB",  Commit::focusLost, -7.5f,   "-7.50 dB",  true },
        { "no number gives 0 dB",               "loud",     Commit::returnKey, 0.0f,    "0.00 dB",   true },
        { "same value without the unit",        "-6",       Commit::returnKey, -6.0f,   "-6.00 dB",  false },
        { "same value with fewer decimals",     "-6.0 dB",  Commit::focusLost, -6.0f,   "-6.00 dB",  false },
    };

    // Counts value notifications only. Gestures are not counted here.
    struct ChangeCounter : juce::AudioProcessorParameter::Listener
    {
        int changes = 0;
        void parameterValueChanged (int, float) override { ++changes; }
        void parameterGestureChanged (int, bool) override {}
    };

}

TEST (Editor, TypingIntoTheOutputFieldSetsTheLevelItShows)
{
    for (const auto& typing : outputTypings)
    {
        SCOPED_TRACE (typing.name);
        // A fresh fixture for each row gives every row the same starting point of -6 dB.
        EditorFixture fixture;
        fixture.set ("output", -6.0f);
        fixture.open();
        auto& field = fixture.outputField();
        ASSERT_EQ (field.getText(), "-6.00 dB");

        // The listener is added after the fixture has set -6 and opened, so only what the commit
        // does is counted.
        ChangeCounter counter;
        auto* output = fixture.processor.apvts.getParameter ("output");
        output->addListener (&counter);

        auto& textEditor = startEditing (field);
        // false sends no text-changed message, so nothing reaches the field until the commit
        // below.
        textEditor.setText (typing.typed, false);
        // The two ways a user commits: Return, or clicking elsewhere so the field loses focus.
        deliver (textEditor, typing.commit == Commit::returnKey ? returnKeyMessage : focusLossMessage);

        // The listener is removed before the counter goes out of scope, so the parameter never
        // keeps a pointer to a destroyed counter.
        output->removeListener (&counter);

        // Either commit must close the field's text editor.
        EXPECT_EQ (field.getCurrentTextEditor(), nullptr);
        EXPECT_FLOAT_EQ (fixture.raw ("output"), typing.expectedValue);
        EXPECT_EQ (field.getText(), juce::String (typing.expectedText));
        EXPECT_EQ (counter.changes > 0, typing.parameterChanges);
    }
}

TEST (Editor, EscapeLeavesTheOutputFieldAlone)
{
    EditorFixture fixture;
    fixture.set ("output", -6.0f);
    fixture.open();
    auto& field = fixture.outputField();

    auto& textEditor = startEditing (field);
    textEditor.setText ("-20", false);
    // Escape must close the editor without committing the "-20" that was typed.
    deliver (textEditor, escapeKeyMessage);

    EXPECT_EQ (field.getCurrentTextEditor(), nullptr);
    EXPECT_FLOAT_EQ (fixture.raw ("output"), -6.0f);
    EXPECT_EQ (field.getText(), "-6.00 dB");
}

namespace
{
    // Delivers messages as the message loop would, until the field shows the text.
    ::testing::AssertionResult showsSoon (const juce::Label& field, const juce::String& expected)
    {
        if (deliverMessagesUntil ([&] { return field.getText() == expected; }))
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "the field shows \"" << field.getText() << "\", not \"" << expected << "\"";
    }
}

// Whoever moves the output level while the editor is open, the field follows on the message thread.
TEST (EditorOutputField, FollowsTheLevelSetElsewhere)
{
    // The last factory preset, loaded as a full state in the third case below.
    const auto& preset = factoryPresets[numFactoryPresets - 1];
    const auto presetValues = preset.values();
    std::vector<std::pair<juce::String, float>> presetState;

    // Each preset value is paired with the parameter ID at the same index, so values() must follow
    // the order of parameterIDs().
    for (size_t index = 0; index < presetValues.size(); ++index)
        presetState.emplace_back (parameterIDs()[(int) index], presetValues[index]);

    struct Change
    {
        const char* name;
        std::function<void (OrvaneAudioProcessor&)> make;
        juce::String expectedText;
    };

    const Change changes[] = {
        { "host automation from the audio thread",
          [] (auto& processor) { std::thread ([&] { setParameter (processor, outputID, -20.0f); }).join(); }, "-20.00 dB" },
        { "a state restored on the host's thread",
          [] (auto& processor)
          {
              const auto state = stateWithValues ({ { beautyID, 40.0f }, { outputID, -9.5f } });
              // The thread captures state by reference. join returns before state leaves the
              // lambda, so the reference stays valid.
              std::thread ([&] { processor.setStateInformation (state.getData(), (int) state.getSize()); }).join();
          },
          "-9.50 dB" },
        { "a factory preset, loaded as its state",
          [&] (auto& processor)
          {
              const auto state = stateWithValues (presetState);
              processor.setStateInformation (state.getData(), (int) state.getSize());
          },
          juce::String ((double) preset.output, 2) + " dB" },
    };

    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.name);
        EditorFixture fixture;
        // Each case starts the field at a known "-3.00 dB" before the change arrives.
        fixture.set ("output", -3.0f);
        fixture.open();
        ASSERT_EQ (fixture.outputField().getText(), "-3.00 dB");

        change.make (fixture.processor);

        EXPECT_TRUE (showsSoon (fixture.outputField(), change.expectedText));
    }
}

// A change from elsewhere never overwrites what the user is typing; the typed value, once
// committed, is what the parameter takes, and an edit given up shows the level of the moment.
TEST (EditorOutputField, LeavesTheTextBeingTypedAlone)
{
    for (const auto commit : { returnKeyMessage, escapeKeyMessage })
    {
        SCOPED_TRACE (commit == returnKeyMessage ? "Return" : "Escape");
        EditorFixture fixture;
        fixture.set ("output", -6.0f);
        fixture.open();
        auto& field = fixture.outputField();

        auto& textEditor = startEditing (field);
        textEditor.setText ("-7", false);
        // The level moves on another thread while "-7" is still being typed.
        std::thread ([&] { setParameter (fixture.processor, outputID, -20.0f); }).join();

        // The editor refreshes the field on a timer of 30 Hz: let it have its turn more than once.
        ASSERT_TRUE (deliverMessagesUntilTimersHaveRun (100));

        // The field must still be editing with the same text editor, so the timer did not replace
        // it.
        ASSERT_EQ (field.getCurrentTextEditor(), &textEditor);
        EXPECT_EQ (textEditor.getText(), "-7");

        deliver (textEditor, commit);

        // Return commits the typed -7 over the -20 set meanwhile. Escape keeps the -20 and the
        // field then shows it.
        if (commit == returnKeyMessage)
        {
            EXPECT_FLOAT_EQ (fixture.raw ("output"), -7.0f);
            EXPECT_TRUE (showsSoon (field, "-7.00 dB"));
        }
        else
        {
            EXPECT_FLOAT_EQ (fixture.raw ("output"), -20.0f);
            EXPECT_TRUE (showsSoon (field, "-20.00 dB"));
        }
    }
}

// Meant for the AddressSanitizer build: an attachment that outlived its slider, or a callback that
// reached a destroyed editor, shows up there as a use after free.
TEST (EditorLifetime, EditorsOpenAndCloseWhileParametersChange)
{
    OrvaneAudioProcessor processor;
    std::atomic<bool> running { true };

    std::thread automation ([&]
    {
        // Fixed seeds make both streams of values the same on every run.
        juce::Random random (7);
        // Normalised values in 0 to 1 are written to every parameter in a tight loop until running
        // is cleared.
        while (running.load())
            for (auto* parameter : processor.getParameters())
                parameter->setValueNotifyingHost (random.nextFloat());
    });

    juce::Random random (11);
    for (int round = 0; round < 40; ++round)
    {
        OpenEditor editor (processor.createEditorIfNeeded());
        for (auto* child : editor->getChildren())
            if (auto* knob = dynamic_cast<juce::Slider*> (child))
                knob->setValue (knob->proportionOfLengthToValue (random.nextDouble()));
        (void) editor->createComponentSnapshot (editor->getLocalBounds());
        editor.reset();
        // After reset the processor must no longer report an active editor.
        EXPECT_EQ (processor.getActiveEditor(), nullptr);
    }

    // The thread is stopped and joined before the std::thread is destroyed. Destroying it while
    // still joinable would call std::terminate, and joining also keeps the processor alive for as
    // long as the thread uses it.
    running = false;
    automation.join();
}
