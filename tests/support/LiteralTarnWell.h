/*
 * Reference chain that runs the tarnwell stage functions one sample at a time, driven by seven
 * ramped parameters shared by prepare, setTargets and processSample. prepare snaps the ramps to
 * the defaults and then aims them at the last settings; setTargets records new settings and aims
 * the ramps at them; process walks each channel in turn. setEngineTargets aims a TarnWell engine's
 * ramps at the same settings, so both can be fed one input and their outputs compared.
 */
#pragma once

#include "TarnWellTubeSaturation.h"

#include <array>

/**
    The chain written down plainly, step by step, with nothing cached and nothing skipped: the
    filters are redesigned with the framework's allocating makeLowPass before every sample, the
    output level goes through a power of ten every sample. The engine must give exactly the same
    bits; the benchmark measures against it.
*/
class LiteralTarnWell
{
public:
    // Parameter values in their own units, in layout order.
    using Settings = std::array<float, 7>;

    void prepare (double rate)
    {
        sampleRate = (float) rate;

        for (auto* filter : { &beautyLeft, &beautyRight, &beastLeft, &beastRight })
            filter->reset();

        updateEQCurves();

        if (sampleRate > 0.0f)
        {
            const Settings startValues { 0.0f, 0.0f, 10000.0f, 0.0f, 0.0f, 8000.0f, 0.0f };

            for (size_t i = 0; i < smoothed.size(); ++i)
            {
                smoothed[i].setTargetValue (startValues[i]);
                // Resetting with a rate snaps each ramp to its start value; 0.02 s at 44100 Hz is
                // 882 steps.
                smoothed[i].reset ((double) sampleRate, (double) 0.02f);
            }
        }

        // Aims the ramps at the last settings again, so after prepare they glide from the defaults
        // to them.
        setTargets (current);
    }

    void setTargets (const Settings& settings)
    {
        current = settings;

        for (size_t i = 0; i < smoothed.size(); ++i)
            smoothed[i].setTargetValue (settings[i]);
    }

    void process (float* const* channels, int numChannels, int numSamples)
    {
        juce::ScopedNoDenormals noDenormals;

        // Whole channels run one after another, so the ramps advance through channel 0's samples
        // and carry on during channel 1; even channels use the left filters, odd ones the right.
        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < numSamples; ++i)
                channels[channel][i] = processSample (channels[channel][i], channel % 2 == 0);
    }

    juce::SmoothedValue<float>& value (size_t index) { return smoothed[index]; }

private:
    enum { beauty, beautyType, beautyFilter, beast, beastType, beastFilter, output };

    float sampleRate = 44100.0f;
    Settings current { 0.0f, 0.0f, 10000.0f, 0.0f, 0.0f, 8000.0f, 0.0f };
    std::array<juce::SmoothedValue<float>, 7> smoothed { { { 0.0f }, { 0.0f }, { 10000.0f }, { 0.0f }, { 0.0f }, { 8000.0f }, { 0.0f } } };
    juce::dsp::IIR::Filter<float> beautyLeft, beautyRight, beastLeft, beastRight;

    void updateEQCurves()
    {
        using Coefficients = juce::dsp::IIR::Coefficients<float>;
        const auto rate = (double) sampleRate;

        // Every getNextValue call advances its ramp one step, so each filter ramp moves twice here
        // and again in processSample; the count and order of these calls is part of what the
        // engine must match. Left and right get slightly different cutoffs and Q: a beauty cutoff
        // of 8000 Hz gives about 8052 Hz left and 7964 Hz right.
        auto beautyL = Coefficients::makeLowPass (rate, smoothed[beautyFilter].getNextValue() * 1.0065f, 0.91f);
        auto beautyR = Coefficients::makeLowPass (rate, smoothed[beautyFilter].getNextValue() * 0.9955f, 0.93f);
        *beautyLeft.coefficients = *beautyL;
        *beautyRight.coefficients = *beautyR;

        auto beastL = Coefficients::makeLowPass (rate, smoothed[beastFilter].getNextValue() * 0.9948f, 1.26f);
        auto beastR = Coefficients::makeLowPass (rate, smoothed[beastFilter].getNextValue() * 1.0043f, 1.29f);
        *beastLeft.coefficients = *beastL;
        *beastRight.coefficients = *beastR;
    }

    float processSample (float x, bool leftSide)
    {
        using namespace tarnwell;

        updateEQCurves();

        const float w = shapeInput (x);
        // A setting of 50 becomes 0.5.
        const float mb = smoothed[beauty].getNextValue() / 100.0f;
        const float me = smoothed[beast].getNextValue() / 100.0f;

        // Truncation picks the type, so a ramp passing 1.9 still uses type 1.
        const int kb = (int) smoothed[beautyType].getNextValue();
        float b = runBeautyStage (w, mb, kb);

        const float fb = smoothed[beautyFilter].getNextValue();

        // The filter runs only below the top cutoff: 9999.7 truncates to 9999 and is filtered,
        // while 10000 skips it; the beast check does the same at 8000.
        if ((int) fb <= 9999)
        {
            const int kp = (int) smoothed[beautyType].getNextValue();
            const float p = saturateBeauty (b, kp);
            b = limit ((leftSide ? beautyLeft : beautyRight).processSample (p));
        }

        const int ke = (int) smoothed[beastType].getNextValue();
        float e = runBeastStage (b, me, ke);

        const float fe = smoothed[beastFilter].getNextValue();

        if ((int) fe <= 7999)
        {
            const int kq = (int) smoothed[beastType].getNextValue();
            const float q = saturateBeast (e, kq);
            e = limit ((leftSide ? beastLeft : beastRight).processSample (q));
        }

        const float g = juce::Decibels::decibelsToGain (smoothed[output].getNextValue());
        return shapeOutput (e * g);
    }
};

// Sets the engine's ramp targets as the processor's parameter hand-over does.
inline void setEngineTargets (TarnWell<float>& engine, const LiteralTarnWell::Settings& settings)
{
    // Pointers in Settings order, so settings[i] lands on the matching engine ramp.
    juce::SmoothedValue<float>* values[] = { &engine.smoothedBeauty, &engine.smoothedBeautyType, &engine.smoothedBeautyFilter,
                                             &engine.smoothedBeast, &engine.smoothedBeastType, &engine.smoothedBeastFilter,
                                             &engine.smoothedOutput };

    for (size_t i = 0; i < settings.size(); ++i)
        values[i]->setTargetValue (settings[i]);
}
