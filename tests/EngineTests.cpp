/*
 * Checks the TarnWell engine's parameter ramps, tone filter designs and per-sample loop. Some
 * tests drive a TestHost wrapped around OrvaneAudioProcessor, and others drive a bare TarnWell
 * prepared directly. Expected ramp positions come from reference juce::SmoothedValue objects
 * advanced by hand (rampValueAfter). Settled ramps are measured by stepping them to their targets
 * (stepsUntilSettled), which moves the engine's own smoother. Filter checks compare raw
 * coefficient arrays for exact equality with the framework's makeLowPass designs, and several
 * tests pin a smoother with setCurrentAndTargetValue so a block runs with that value from its
 * first sample rather than mid-ramp.
 */
#include "support/TestHost.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
int stepsUntilSettled (juce::SmoothedValue<float>& value)
{
    // Counts getNextValue calls until the value reports that it has settled. The value is advanced
    // in place, so afterwards it sits at its target, and a value that is not smoothing gives 0.
    int steps = 0;

    while (value.isSmoothing())
    {
        value.getNextValue();
        ++steps;
    }

    return steps;
}

// Where a ramp of rampLength steps from `from` to `to` stands after `steps` steps.
float rampValueAfter (float from, float to, int rampLength, int steps)
{
    // reset (int) sets the ramp length in steps, and the default linear smoothing moves the value
    // by the same amount each step. For example, a ramp from 10000 to 1000 over 881 steps moves by
    // (1000 - 10000) / 881 per step, and any steps at or past rampLength leave it at `to`.
    juce::SmoothedValue<float> value (from);
    value.reset (rampLength);
    value.setTargetValue (to);

    for (int i = 0; i < steps; ++i)
        value.getNextValue();

    return value.getCurrentValue();
}

std::vector<float> rawCoefficients (const juce::dsp::IIR::Filter<float>& filter)
{
    // Copies the coefficient array so that two designs can be compared element by element with
    // exact float equality.
    const auto& c = filter.coefficients->coefficients;
    return { c.begin(), c.end() };
}

std::vector<float> rawCoefficients (const juce::dsp::IIR::Coefficients<float>::Ptr& coefficients)
{
    return { coefficients->coefficients.begin(), coefficients->coefficients.end() };
}
} // namespace

TEST (EngineState, RampLengthIsTwentyMillisecondsInSinglePrecision)
{
    struct Case { double rate; int steps; };
    // Each expected count is one short of rate × 0.02, so 882 at 44.1 kHz becomes 881. At 50 Hz
    // the count is 0, so there is no ramp and the value is already at 100.
    const Case cases[] = { { 22050.0, 440 }, { 44100.0, 881 }, { 48000.0, 959 }, { 88200.0, 1763 }, { 96000.0, 1919 }, { 50.0, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        TestHost host (1, c.rate);
        host.set (beautyID, 100.0f);
        // After this zero-length block the full ramp is still ahead, as the expected counts show,
        // so none of its steps have been taken yet.
        juce::AudioBuffer<float> empty (1, 0);
        host.process (empty);

        auto& beauty = host.processor.engine.smoothedBeauty;
        EXPECT_EQ (stepsUntilSettled (beauty), c.steps);
        EXPECT_EQ (beauty.getCurrentValue(), 100.0f);
    }
}

TEST (EngineState, PreparationRampsEveryControlFromItsStartValue)
{
    // Parameters set before prepareToPlay become targets, and the ramps start from fixed values: 0
    // for the curve, 10000 for the Beauty cutoff and 8000 for the Beast cutoff. The Beast cutoff
    // is left at 8000, so there is nothing for it to ramp.
    OrvaneAudioProcessor processor;
    setParameter (processor, beautyTypeID, 4.0f);
    setParameter (processor, beautyFilterID, 1000.0f);
    processor.prepareToPlay (44100.0, 512);

    auto& engine = processor.engine;
    EXPECT_EQ (engine.smoothedBeautyType.getCurrentValue(), 0.0f);
    EXPECT_EQ (engine.smoothedBeautyType.getTargetValue(), 4.0f);
    EXPECT_EQ (engine.smoothedBeautyFilter.getCurrentValue(), 10000.0f);
    EXPECT_EQ (engine.smoothedBeautyFilter.getTargetValue(), 1000.0f);
    EXPECT_EQ (engine.smoothedBeastFilter.getCurrentValue(), 8000.0f);
    EXPECT_FALSE (engine.smoothedBeastFilter.isSmoothing());

    // The curve number rises linearly and reaches 4 only at the end of the ramp.
    float previous = 0.0f;

    // 881 steps is the whole ramp at 44.1 kHz. ASSERT ends the loop at the first step that fails
    // to rise or that reaches 4 early.
    for (int step = 1; step <= 881; ++step)
    {
        const auto value = engine.smoothedBeautyType.getNextValue();
        ASSERT_GT (value, previous);
        if (step == 881)
            ASSERT_EQ (value, 4.0f);
        else
            ASSERT_LT (value, 4.0f) << "step " << step;
        previous = value;
    }
}

TEST (EngineState, OnlyTheChangedControlStartsANewRamp)
{
    TestHost host (1, 44100.0);
    // Each process call runs 100 mono samples. The expected counts show the cutoff taking three
    // ramp steps per sample while the level controls take one.
    juce::AudioBuffer<float> buffer (1, 100);
    buffer.clear();

    host.set (beautyFilterID, 1000.0f);
    host.process (buffer); // 300 of the cutoff's 881 steps
    const auto cutoffMidRamp = host.processor.engine.smoothedBeautyFilter.getCurrentValue();
    // The comparison is exact, so a wrong step count or different step arithmetic both show up.
    EXPECT_EQ (cutoffMidRamp, rampValueAfter (10000.0f, 1000.0f, 881, 300));

    // Changing Beast must not restart the cutoff ramp. The cutoff carries on to 600 steps, while
    // Beast starts its own ramp and takes only this block's 100 steps.
    host.set (beastID, 50.0f);
    buffer.clear();
    host.process (buffer);

    const auto& engine = host.processor.engine;
    EXPECT_EQ (engine.smoothedBeautyFilter.getCurrentValue(), rampValueAfter (10000.0f, 1000.0f, 881, 600));
    EXPECT_EQ (engine.smoothedBeast.getCurrentValue(), rampValueAfter (0.0f, 50.0f, 881, 100));

    // A second change within a ramp starts a full-length ramp from where the first had got to.
    host.set (beastID, 10.0f);
    buffer.clear();
    host.process (buffer);
    // The reference for the restart starts at the Beast value after 100 steps of 0 → 50, then runs
    // a fresh 881-step ramp to 10 for this block's 100 samples.
    juce::SmoothedValue<float> expected (rampValueAfter (0.0f, 50.0f, 881, 100));
    expected.reset (881);
    expected.setTargetValue (10.0f);
    for (int i = 0; i < 100; ++i)
        expected.getNextValue();
    EXPECT_EQ (engine.smoothedBeast.getCurrentValue(), expected.getCurrentValue());
}

// Both frameworks must leave a running ramp alone when handed a target approximately equal to the
// one it already has (JUCE 7.0.5's own check is exact, and has no tolerance for negative values).
TEST (EngineState, ATargetApproximatelyEqualToThePresentOneLeavesTheRampAlone)
{
    // Each case ramps 0 → target over 100 steps, takes 40 of them, then offers nextTarget. An
    // ignored target leaves 60 steps and the old target, while a restart gives a full 100 steps
    // and the new target. A difference of 0.01 at -6 counts as a change, but a single float step
    // does not, whether above a positive value or below a negative one.
    struct Case { const char* name; float target, nextTarget; bool restarts; };
    const Case cases[] = {
        { "the same cutoff", 1000.0f, 1000.0f, false },
        { "one step of float above a cutoff", 1000.0f, std::nextafter (1000.0f, 2000.0f), false },
        { "one step of float below a negative level", -6.0f, std::nextafter (-6.0f, -7.0f), false },
        { "the next output step", -6.0f, -6.01f, true },
        { "another curve", 3.0f, 4.0f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::SmoothedValue<float> value (0.0f);
        value.reset (100);
        tarnwell::setRampTarget (value, c.target);

        for (int i = 0; i < 40; ++i)
            value.getNextValue();

        tarnwell::setRampTarget (value, c.nextTarget);

        EXPECT_EQ (value.getTargetValue(), c.restarts ? c.nextTarget : c.target);
        EXPECT_EQ (stepsUntilSettled (value), c.restarts ? 100 : 60);
    }
}

TEST (EngineState, EachSampleTakesItsStepsOfEveryControl)
{
    // A block of 64 stereo frames at 96 kHz (ramps of 1919 steps) with both tone passes engaged:
    // the curves and cutoffs take extra steps for the passes.
    struct Case { const char* name; float beautyFilter, beastFilter; int typeStepsPerSample; };
    // typeStepsPerSample is the number of steps each curve takes per channel sample. It is 2 when
    // both passes run, and 1 when both cutoffs sit at the tops of their ranges (10000 and 8000) so
    // the passes are off.
    const Case cases[] = {
        { "tone passes engaged", 1000.0f, 1000.0f, 2 },
        { "tone passes off", 10000.0f, 8000.0f, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OrvaneAudioProcessor processor;
        auto set = [&processor] (const juce::String& id, float value) { setParameter (processor, id, value); };
        set (beautyID, 100.0f);
        set (beautyTypeID, 4.0f);
        set (beastID, 100.0f);
        set (beastTypeID, 4.0f);
        set (outputID, -36.0f);
        set (beautyFilterID, c.beautyFilter);
        set (beastFilterID, c.beastFilter);
        processor.prepareToPlay (96000.0, 64);

        // Hold the cutoffs at their targets so the passes run from the first sample.
        processor.engine.smoothedBeautyFilter.setCurrentAndTargetValue (c.beautyFilter);
        processor.engine.smoothedBeastFilter.setCurrentAndTargetValue (c.beastFilter);

        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);

        const auto& e = processor.engine;
        // 64 frames on 2 channels give 128 channel samples. Every control steps once per channel
        // sample, and the curves take 256 steps when the passes are engaged.
        const int channelSamples = 128;
        EXPECT_EQ (e.smoothedBeauty.getCurrentValue(), rampValueAfter (0.0f, 100.0f, 1919, channelSamples));
        EXPECT_EQ (e.smoothedBeast.getCurrentValue(), rampValueAfter (0.0f, 100.0f, 1919, channelSamples));
        EXPECT_EQ (e.smoothedOutput.getCurrentValue(), rampValueAfter (0.0f, -36.0f, 1919, channelSamples));
        EXPECT_EQ (e.smoothedBeautyType.getCurrentValue(), rampValueAfter (0.0f, 4.0f, 1919, channelSamples * c.typeStepsPerSample));
        EXPECT_EQ (e.smoothedBeastType.getCurrentValue(), rampValueAfter (0.0f, 4.0f, 1919, channelSamples * c.typeStepsPerSample));
    }
}

TEST (EngineState, ZeroSampleRateKeepsTheRampsAndStillReadsTheParameters)
{
    TestHost host (2, 44100.0);
    host.set (beautyID, 80.0f);
    juce::AudioBuffer<float> buffer (2, 100);
    buffer.clear();
    // 100 stereo frames take 200 of the 881 steps, so the ramp is still running.
    host.process (buffer);

    auto& engine = host.processor.engine;
    const auto midRamp = engine.smoothedBeauty.getCurrentValue();
    ASSERT_TRUE (engine.smoothedBeauty.isSmoothing());

    // Preparing at 0 Hz must keep the running ramp's position, target and remaining length rather
    // than jumping or resetting, so 881 - 200 = 681 steps remain.
    host.processor.prepareToPlay (0.0, 512);
    EXPECT_EQ (engine.smoothedBeauty.getCurrentValue(), midRamp);
    EXPECT_EQ (engine.smoothedBeauty.getTargetValue(), 80.0f);
    EXPECT_EQ (stepsUntilSettled (engine.smoothedBeauty), 881 - 200);
}

TEST (ToneFilters, DesignsMatchTheFrameworksLowPassBitForBit)
{
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    for (double rate : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
    {
        TarnWell<float> engine;
        engine.prepare (rate);

        // Cutoffs grow by about 3.1 % plus 0.37 Hz per pass, from 200 up to the 10000 top, so
        // values that are not round are covered across the whole range.
        for (float cutoff = 200.0f; cutoff <= 10000.0f; cutoff = cutoff * 1.031f + 0.37f)
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, cutoff " + juce::String (cutoff));
            engine.smoothedBeautyFilter.setCurrentAndTargetValue (cutoff);
            engine.smoothedBeastFilter.setCurrentAndTargetValue (cutoff);
            // Each side is designed at the shared cutoff times its own factor and with its own Q,
            // and must match makeLowPass bit for bit. ASSERT ends the sweep at the first mismatch.
            engine.updateEQCurves();

            ASSERT_EQ (rawCoefficients (engine.beautyLowPassLeft), rawCoefficients (Coefficients::makeLowPass (rate, cutoff * 1.0065f, 0.91f)));
            ASSERT_EQ (rawCoefficients (engine.beautyLowPassRight), rawCoefficients (Coefficients::makeLowPass (rate, cutoff * 0.9955f, 0.93f)));
            ASSERT_EQ (rawCoefficients (engine.beastLowPassLeft), rawCoefficients (Coefficients::makeLowPass (rate, cutoff * 0.9948f, 1.26f)));
            ASSERT_EQ (rawCoefficients (engine.beastLowPassRight), rawCoefficients (Coefficients::makeLowPass (rate, cutoff * 1.0043f, 1.29f)));
        }
    }
}

TEST (ToneFilters, SidesAreDetunedAndARampFeedsLeftThenRight)
{
    TarnWell<float> engine;
    engine.prepare (44100.0);

    engine.smoothedBeautyFilter.setCurrentAndTargetValue (1000.0f);
    engine.smoothedBeastFilter.setCurrentAndTargetValue (500.0f);
    engine.updateEQCurves();

    const auto left = engine.beautyLowPassLeft.coefficients;
    // The frequencies checked below are each cutoff times that side's factor: for example 1000 ×
    // 1.0065 = 1006.5 and 500 × 0.9948 = 497.4.
    EXPECT_EQ (left->getFilterOrder(), 2u);
    EXPECT_NEAR (left->getMagnitudeForFrequency (1006.5, 44100.0), 0.91, 1.0e-4); // |H| at the cutoff is Q
    EXPECT_NEAR (engine.beautyLowPassRight.coefficients->getMagnitudeForFrequency (995.5, 44100.0), 0.93, 1.0e-4);
    EXPECT_NEAR (engine.beastLowPassLeft.coefficients->getMagnitudeForFrequency (497.4, 44100.0), 1.26, 1.0e-4);
    EXPECT_NEAR (engine.beastLowPassRight.coefficients->getMagnitudeForFrequency (502.15, 44100.0), 1.29, 1.0e-4);

    // With the cutoff settled, a second update must give identical coefficients.
    const auto before = rawCoefficients (engine.beautyLowPassLeft);
    engine.updateEQCurves();
    EXPECT_EQ (rawCoefficients (engine.beautyLowPassLeft), before);

    // During a ramp one call takes two steps: the first for the left side, the second for the right.
    engine.smoothedBeautyFilter.setCurrentAndTargetValue (10000.0f);
    // This restarts an 881-step ramp from 10000 toward 1000, so the update below takes its first
    // two steps.
    engine.smoothedBeautyFilter.reset (881);
    engine.smoothedBeautyFilter.setTargetValue (1000.0f);
    engine.updateEQCurves();

    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    // The left filter uses the value after one step and the right filter the value after two, each
    // with its own side's factor and Q.
    EXPECT_EQ (rawCoefficients (engine.beautyLowPassLeft),
               rawCoefficients (Coefficients::makeLowPass (44100.0, rampValueAfter (10000.0f, 1000.0f, 881, 1) * 1.0065f, 0.91f)));
    EXPECT_EQ (rawCoefficients (engine.beautyLowPassRight),
               rawCoefficients (Coefficients::makeLowPass (44100.0, rampValueAfter (10000.0f, 1000.0f, 881, 2) * 0.9955f, 0.93f)));
}

TEST (SampleLoop, DefaultsColourTheSignalThroughBothShapers)
{
    struct Case { float in; double out; };
    // These are the outputs at default settings. Positive and negative inputs of the same size
    // give different magnitudes (0.0165 against -0.0135 for ±0.01), so the shaping is not
    // symmetric. An input of 1.0 gives 0.8709636, the ceiling that the Bounds test holds every
    // output to.
    const Case cases[] = { { 0.01f, 0.0164991 }, { -0.01f, -0.0134995 }, { 0.5f, 0.7153375 },
                           { -0.5f, -0.6149369 }, { 1.0f, 0.8709636 }, { -1.0f, -0.8583346 } };

    TestHost host (1, 48000.0);
    juce::AudioBuffer<float> buffer (1, (int) std::size (cases));

    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, cases[i].in);

    host.process (buffer);

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        SCOPED_TRACE (cases[i].in);
        EXPECT_NEAR (buffer.getSample (0, i), cases[i].out, 2.0e-7);
    }
}

TEST (SampleLoop, ToneFilterAtTheTopOfItsRangeIsOutOfTheSignalPath)
{
    // With Beauty at 0 %, the stage passes the signal untouched, unless its tone pass runs: the
    // pass saturates once more, whatever the amount.
    auto render = [] (float beautyFilter)
    {
        TestHost host (1, 44100.0, 256);
        host.set (beautyFilterID, beautyFilter);
        // Holding the cutoff at its target keeps the pass either on or off for the whole block,
        // rather than crossing over mid-ramp.
        host.processor.engine.smoothedBeautyFilter.setCurrentAndTargetValue (beautyFilter);
        juce::AudioBuffer<float> buffer (1, 256);
        // Seed 7 gives render and the expected buffer the same noise.
        SignalSource (7).fillNoise (buffer, 0.5f);
        host.process (buffer);
        return std::vector<float> (buffer.getReadPointer (0), buffer.getReadPointer (0) + 256);
    };

    TestHost reference (1, 44100.0, 256);
    juce::AudioBuffer<float> expected (1, 256);
    SignalSource (7).fillNoise (expected, 0.5f);
    for (int i = 0; i < 256; ++i)
        expected.setSample (0, i, tarnwell::shapeOutput (tarnwell::shapeInput (expected.getSample (0, i))));

    EXPECT_EQ (render (10000.0f), std::vector<float> (expected.getReadPointer (0), expected.getReadPointer (0) + 256));
    // Below the top of its range the pass runs and changes the result.
    EXPECT_NE (render (5000.0f), render (10000.0f));
}

TEST (SampleLoop, OutputLevelScalesIntoTheSoftClip)
{
    TestHost host (1, 44100.0, 4);
    host.set (outputID, -36.0f);
    // The output level is held at -36 dB so the single sample sees the full gain rather than a
    // point on the ramp.
    host.processor.engine.smoothedOutput.setCurrentAndTargetValue (-36.0f);

    juce::AudioBuffer<float> buffer (1, 1);
    buffer.setSample (0, 0, 0.5f);
    host.process (buffer);

    const auto gain = juce::Decibels::decibelsToGain (-36.0f);
    EXPECT_NEAR (gain, 0.0158489, 1.0e-7);
    // The gain multiplies the input shaper's result, and the product goes into the output shaper;
    // the comparison is exact.
    EXPECT_EQ (buffer.getSample (0, 0), tarnwell::shapeOutput (tarnwell::shapeInput (0.5f) * gain));
}

TEST (SampleLoop, EmptyBlocksLeaveTheEngineAndMidiUntouched)
{
    TestHost host (2, 44100.0);
    host.set (beautyFilterID, 1000.0f);

    juce::AudioBuffer<float> warmUp (2, 16);
    warmUp.clear();
    // The warm-up leaves the cutoff mid-ramp, so any step taken by an empty block would move it.
    host.process (warmUp);
    const auto cutoff = host.processor.engine.smoothedBeautyFilter.getCurrentValue();

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 3);

    // The first block has zero samples on two channels and the second has 64 samples on zero
    // channels; neither may advance the ramp.
    for (auto [channels, samples] : { std::pair { 2, 0 }, std::pair { 0, 64 } })
    {
        juce::AudioBuffer<float> buffer (channels, samples);
        host.processor.processBlock (buffer, midi);
        EXPECT_EQ (host.processor.engine.smoothedBeautyFilter.getCurrentValue(), cutoff);
    }

    // After a normal block the note-on must still be there at position 3, so the processor passes
    // MIDI through as it came.
    juce::AudioBuffer<float> buffer (2, 32);
    buffer.clear();
    host.processor.processBlock (buffer, midi);
    ASSERT_EQ (midi.getNumEvents(), 1);
    EXPECT_TRUE ((*midi.begin()).getMessage().isNoteOn());
    EXPECT_EQ ((*midi.begin()).samplePosition, 3);
}
