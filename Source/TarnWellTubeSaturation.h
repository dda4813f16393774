#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include "FrameworkCompat.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

// The per-sample loops are small enough to have every call inside them inlined; the compiler's
// own heuristics stop short of the framework's filter step.
#if defined(__GNUC__) || defined(__clang__)
 #define TARNWELL_INLINE_CALLS __attribute__ ((flatten))
#else
 #define TARNWELL_INLINE_CALLS
#endif

// On x86 the memoryless passes are built a second time for AVX2, which runs twice as many
// samples per instruction with the same operations (no fused multiply-add), and so the same bits.
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
 #define TARNWELL_AVX2_PASSES 1
 #define TARNWELL_AVX2 __attribute__ ((target ("avx2"), flatten))
#else
 #define TARNWELL_AVX2_PASSES 0
#endif

//==============================================================================
// The shaping functions: memoryless single-sample steps of the chain. Terms are formed in
// single precision and the curve blends in double precision, rounded once; keep that order of
// operations, the plug-in's sound is defined down to the last bit.
namespace tarnwell
{
// Fixed gains, from decibels through the framework's conversion in single precision.
inline const float inputGain = juce::Decibels::decibelsToGain (1.2f);
inline const float driveGain = juce::Decibels::decibelsToGain (6.0f);
inline const float beautyCurveGain = juce::Decibels::decibelsToGain (3.0f);
inline const float beastCurveGain = juce::Decibels::decibelsToGain (9.0f);
inline const float outputTrim = juce::Decibels::decibelsToGain (-1.2f);

// Bounds a sample to [-1, 1]; NaN passes, since both comparisons fail for it.
inline float limit (float x) noexcept
{
    if (x < -1.0f)
        return -1.0f;

    if (x > 1.0f)
        return 1.0f;

    return x;
}

// Raises the positive half-wave by 10 % and lowers the negative one by 10 %.
inline float shapeInput (float x) noexcept
{
    const float c = limit (x * inputGain);
    const auto d = (float) ((double) c + 0.1 * (double) std::abs (c));
    return limit (d);
}

// Five asymmetric curves, rich in even harmonics. Curve numbers outside 1 to 4 give curve 0.
inline float saturateBeauty (float s, int curve) noexcept
{
    const float u = s * beautyCurveGain;
    const float h = std::abs (u) + u;
    const float q = u * u + u;

    switch (curve)
    {
        case 1:  return (float) (0.1 * h + 0.9 * q);
        case 2:  return (float) (0.2 * h + 0.8 * (double) (2.0f * u * u + u));
        case 3:  return (float) (0.7 * h + 0.3 * (0.8 * (double) u + (double) (u * u * 3.0f)));
        case 4:  return (float) (0.8 * h + 0.1 * q + 0.1 * (double) (u * u * u + u));
        default: return (float) (0.9 * h + 0.1 * q);
    }
}

// Five curves on the framework's fast tanh and a cube; only curve 4 is asymmetric.
inline float saturateBeast (float s, int curve) noexcept
{
    const float u = s * beastCurveGain;
    const float a = juce::dsp::FastMathApproximations::tanh (u) + u;

    switch (curve)
    {
        case 1:  return (float) (0.9 * a + 0.1 * (double) (u * u * u + u));
        case 2:  return (float) (0.1 * a + 0.9 * (double) (u * u * u + u));
        case 3:  return (float) (0.7 * a + 0.6 * (double) (u * u * u + u));
        case 4:  return (float) (0.5 * a + 0.6 * (double) (u * u * u + u) + 0.2 * (double) (u * u + u));
        default: return a;
    }
}

// The amount m drives the curve and blends its output against the stage's input.
template <typename Curve>
inline float runStage (float v, float m, int curve, Curve saturate) noexcept
{
    const float s = driveGain * m * v;
    const float r = saturate (s, curve);
    const float o = (1.0f - m) * v + m * r;
    return limit (o);
}

inline float runBeautyStage (float v, float m, int curve) noexcept { return runStage (v, m, curve, saturateBeauty); }
inline float runBeastStage (float v, float m, int curve) noexcept  { return runStage (v, m, curve, saturateBeast); }

// Cubic soft clip, then the -1.2 dB trim: no sample leaves beyond +-0.8709636.
inline float shapeOutput (float y) noexcept
{
    const double c = limit (y);
    const float z = limit ((float) (1.5 * c - 0.5 * (c * c * c)));
    return z * outputTrim;
}

// Tone-filter design constants: each side detunes the cutoff and the resonance a little.
struct LowPassSide
{
    float cutoffFactor;
    float q;
};

inline constexpr LowPassSide beautyLeftSide { 1.0065f, 0.91f };
inline constexpr LowPassSide beautyRightSide { 0.9955f, 0.93f };
inline constexpr LowPassSide beastLeftSide { 0.9948f, 1.26f };
inline constexpr LowPassSide beastRightSide { 1.0043f, 1.29f };

// A tone pass runs while the cutoff's integer part is below the top of its range.
inline constexpr int beautyFilterHighestEngaged = 9999;
inline constexpr int beastFilterHighestEngaged = 7999;

inline constexpr float rampLengthSeconds = 0.02f;

// Whether the engine runs the AVX2 build of its passes: true where the processor has AVX2. The
// tests switch it off to check the plain build as well.
inline bool useAvx2Passes = []
{
   #if TARNWELL_AVX2_PASSES
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
   #else
    return false;
   #endif
}();
} // namespace tarnwell

//==============================================================================
/**
    The saturation engine: the sample rate, the seven smoothed controls and the four tone filters.

    Parameter values arrive as ramp targets in their own units (percent, curve number, hertz,
    decibels); every conversion happens per sample. The filters are redesigned before every
    sample, but only filters whose cutoff actually moved are computed again, and always into the
    storage they already own, so processing never allocates.

    The framework filters hold the designs. The engine runs their step itself, with the same
    operations in the same order, on a state of its own: a steady block then keeps both
    channels' filter states in registers from its first sample to its last.
*/
template <typename SampleType>
class TarnWell
{
public:
    static_assert (std::is_same_v<SampleType, float>, "The engine is defined in single precision");

    using Filter = juce::dsp::IIR::Filter<SampleType>;

    float sampleRate = 44100.0f;

    juce::SmoothedValue<SampleType> smoothedBeauty { 0 };
    juce::SmoothedValue<SampleType> smoothedBeautyType { 0 };
    juce::SmoothedValue<SampleType> smoothedBeautyFilter { 10000 };
    juce::SmoothedValue<SampleType> smoothedBeast { 0 };
    juce::SmoothedValue<SampleType> smoothedBeastType { 0 };
    juce::SmoothedValue<SampleType> smoothedBeastFilter { 8000 };
    juce::SmoothedValue<SampleType> smoothedOutput { 0 };

    Filter beautyLowPassLeft;
    Filter beautyLowPassRight;
    Filter beastLowPassLeft;
    Filter beastLowPassRight;

    //==============================================================================
    /** Everything of the preparation but the final reading of the parameters: stores the rate,
        clears the filters, designs them, and sets every control back to its start value with the
        ramp length for this rate.
    */
    void prepare (double newSampleRate)
    {
        sampleRate = (float) newSampleRate;

        for (auto* filter : { &beautyLowPassLeft, &beautyLowPassRight, &beastLowPassLeft, &beastLowPassRight })
            filter->reset();

        for (auto* state : { &beautyLeftState, &beautyRightState, &beastLeftState, &beastRightState })
            *state = {};

        invalidateDesigns();
        updateEQCurves();

        if (sampleRate <= 0.0f)
            return;

        const auto rampStart = [this] (juce::SmoothedValue<SampleType>& value, float startValue)
        {
            tarnwell::setRampTarget (value, startValue);
            value.reset ((double) sampleRate, (double) tarnwell::rampLengthSeconds);
        };

        rampStart (smoothedBeauty, 0.0f);
        rampStart (smoothedBeautyType, 0.0f);
        rampStart (smoothedBeautyFilter, 10000.0f);
        rampStart (smoothedBeast, 0.0f);
        rampStart (smoothedBeastType, 0.0f);
        rampStart (smoothedBeastFilter, 8000.0f);
        rampStart (smoothedOutput, 0.0f);
    }

    /** Takes two steps of each cutoff and gives the four filters their low-pass designs. */
    void updateEQCurves() noexcept
    {
        stepCutoffs();

        for (auto [filter, design] : { std::pair { &beautyLowPassLeft, &beautyLeftDesign }, std::pair { &beautyLowPassRight, &beautyRightDesign },
                                       std::pair { &beastLowPassLeft, &beastLeftDesign }, std::pair { &beastLowPassRight, &beastRightDesign } })
            realiseDesign (*filter, *design);
    }

    /** Runs every sample of every channel, channel after channel, through the chain, in place.
        Even-numbered channels use the left filters, odd-numbered ones the right filters.
    */
    void process (SampleType* const* channels, int numChannels, int numSamples) noexcept
    {
        if (numChannels <= 0 || numSamples <= 0)
            return;

        if (numChannels == 2 && isSteady())
        {
            auto left = filtersForChannel (0), right = filtersForChannel (1);
            processSteady (channels[0], left, channels[1], right, numSamples);
            return;
        }

        for (int channel = 0; channel < numChannels; ++channel)
        {
            auto filters = filtersForChannel (channel);
            auto* samples = channels[channel];
            int i = 0;

            for (; i < numSamples && ! stagesAreSteady(); ++i)
                samples[i] = processRampingSample (samples[i], filters);

            if (i == numSamples)
                continue;

            if (isSteady())
                processSteady (samples + i, filters, nullptr, filters, numSamples - i);
            else
                processCutoffRamps (samples + i, filters, numSamples - i);
        }
    }

    /** True while no control is ramping: every step then returns the target. */
    bool isSteady() const noexcept
    {
        return stagesAreSteady() && ! (smoothedBeautyFilter.isSmoothing() || smoothedBeastFilter.isSmoothing());
    }

    /** True while nothing but the cutoffs ramps. */
    bool stagesAreSteady() const noexcept
    {
        return ! (smoothedBeauty.isSmoothing() || smoothedBeautyType.isSmoothing() || smoothedBeast.isSmoothing()
                  || smoothedBeastType.isSmoothing() || smoothedOutput.isSmoothing());
    }

private:
    // A filter's design is asked for before every sample but computed only when the filter is
    // about to run and its cutoff has moved since its last design.
    struct Design
    {
        float q;
        float requestedCutoff = std::numeric_limits<float>::quiet_NaN();
        float designedCutoff = std::numeric_limits<float>::quiet_NaN();
    };

    // What a filter remembers between samples: the two state variables of transposed direct
    // form II.
    struct FilterState
    {
        float s1 = 0.0f, s2 = 0.0f;
    };

    // The framework filter's second-order step on a copy of the coefficients and the state, to
    // be stored back when the run ends.
    struct FilterStep
    {
        float b0, b1, b2, a1, a2;
        float s1, s2;

        FilterStep (const Filter& filter, const FilterState& state) noexcept
        {
            const auto* c = std::as_const (*filter.coefficients).getRawCoefficients();
            b0 = c[0], b1 = c[1], b2 = c[2], a1 = c[3], a2 = c[4];
            s1 = state.s1, s2 = state.s2;
        }

        void storeInto (FilterState& state) const noexcept { state = { s1, s2 }; }

        // A NaN that reached the filter would stay in its state for good: let the sample pass,
        // then start the filter afresh.
        float operator() (float x) noexcept
        {
            const float y = b0 * x + s1;
            s1 = b1 * x - a1 * y + s2;
            s2 = b2 * x - a2 * y;

            if (std::isnan (y))
                s1 = s2 = 0.0f;

            return tarnwell::limit (y);
        }
    };

    struct FilterPair
    {
        Filter& beauty;
        Design& beautyDesign;
        FilterState& beautyState;
        Filter& beast;
        Design& beastDesign;
        FilterState& beastState;
    };

    // Even-numbered channels use the left filters, odd-numbered ones the right filters.
    FilterPair filtersForChannel (int channel) noexcept
    {
        if (channel % 2 == 0)
            return { beautyLowPassLeft, beautyLeftDesign, beautyLeftState, beastLowPassLeft, beastLeftDesign, beastLeftState };

        return { beautyLowPassRight, beautyRightDesign, beautyRightState, beastLowPassRight, beastRightDesign, beastRightState };
    }

    Design beautyLeftDesign { tarnwell::beautyLeftSide.q };
    Design beautyRightDesign { tarnwell::beautyRightSide.q };
    Design beastLeftDesign { tarnwell::beastLeftSide.q };
    Design beastRightDesign { tarnwell::beastRightSide.q };

    FilterState beautyLeftState, beautyRightState, beastLeftState, beastRightState;

    float outputGainDecibels = 0.0f;
    float outputGain = 1.0f;

    void invalidateDesigns() noexcept
    {
        for (auto* design : { &beautyLeftDesign, &beautyRightDesign, &beastLeftDesign, &beastRightDesign })
            design->designedCutoff = std::numeric_limits<float>::quiet_NaN();
    }

    // Two steps of each cutoff: the left side's design takes the first, the right side's the second.
    void stepCutoffs() noexcept
    {
        using namespace tarnwell;

        beautyLeftDesign.requestedCutoff = smoothedBeautyFilter.getNextValue() * beautyLeftSide.cutoffFactor;
        beautyRightDesign.requestedCutoff = smoothedBeautyFilter.getNextValue() * beautyRightSide.cutoffFactor;
        beastLeftDesign.requestedCutoff = smoothedBeastFilter.getNextValue() * beastLeftSide.cutoffFactor;
        beastRightDesign.requestedCutoff = smoothedBeastFilter.getNextValue() * beastRightSide.cutoffFactor;
    }

    // The framework's low-pass design, written into the coefficient storage the filter owns.
    // Designs are kept below half the sample rate (the bilinear design breaks down there), and a
    // rate of zero or less leaves the filter passing the signal through.
    void realiseDesign (Filter& filter, Design& design) noexcept
    {
        const auto cutoff = design.requestedCutoff;
        const auto q = design.q;

        if (tarnwell::exactlyEqual (cutoff, design.designedCutoff))
            return;

        design.designedCutoff = cutoff;

        std::array<SampleType, 6> values { 1, 0, 0, 1, 0, 0 };

        if (sampleRate > 0.0f)
        {
            const auto highestCutoff = sampleRate * 0.49f;
            values = juce::dsp::IIR::ArrayCoefficients<SampleType>::makeLowPass ((double) sampleRate,
                                                                                juce::jmin (cutoff, highestCutoff), q);
        }

        auto& coefficients = filter.coefficients->coefficients;

        if (coefficients.size() != 5)
        {
            // Only the very first design after construction changes the filter's order.
            filter.coefficients = new juce::dsp::IIR::Coefficients<SampleType> (values);
            return;
        }

        // The framework's assignment divides by a0, which both designs above give as exactly 1:
        // the values go in as they are.
        auto* raw = coefficients.getRawDataPointer();
        raw[0] = values[0];
        raw[1] = values[1];
        raw[2] = values[2];
        raw[3] = values[4];
        raw[4] = values[5];
    }

    float outputGainFor (float decibels) noexcept
    {
        if (! tarnwell::exactlyEqual (decibels, outputGainDecibels))
        {
            outputGainDecibels = decibels;
            outputGain = juce::Decibels::decibelsToGain (decibels);
        }

        return outputGain;
    }

    static float runToneFilter (const Filter& filter, FilterState& state, float input) noexcept
    {
        FilterStep step (filter, state);
        const auto output = step (input);
        step.storeInto (state);
        return output;
    }

    // The chain for one sample while controls move: every step of every smoothed value is taken
    // in the order that defines the plug-in's ramps.
    TARNWELL_INLINE_CALLS float processRampingSample (float x, FilterPair& filters) noexcept
    {
        using namespace tarnwell;

        stepCutoffs();

        const float w = shapeInput (x);
        const float beautyAmount = smoothedBeauty.getNextValue() / 100.0f;
        const float beastAmount = smoothedBeast.getNextValue() / 100.0f;

        float b = runBeautyStage (w, beautyAmount, (int) smoothedBeautyType.getNextValue());

        if ((int) smoothedBeautyFilter.getNextValue() <= beautyFilterHighestEngaged)
        {
            realiseDesign (filters.beauty, filters.beautyDesign);
            b = runToneFilter (filters.beauty, filters.beautyState, saturateBeauty (b, (int) smoothedBeautyType.getNextValue()));
        }

        float e = runBeastStage (b, beastAmount, (int) smoothedBeastType.getNextValue());

        if ((int) smoothedBeastFilter.getNextValue() <= beastFilterHighestEngaged)
        {
            realiseDesign (filters.beast, filters.beastDesign);
            e = runToneFilter (filters.beast, filters.beastState, saturateBeast (e, (int) smoothedBeastType.getNextValue()));
        }

        return shapeOutput (e * outputGainFor (smoothedOutput.getNextValue()));
    }

    //==============================================================================
    // While nothing ramps, every step returns its target: the chain's settings are constants and
    // the filters are the only state. The chain then runs as passes over the whole block, stage
    // by stage, which gives the same bits as running it sample by sample: each stage is
    // memoryless, and each filter still sees its samples in order. The memoryless passes have
    // their curve fixed at compile time, so the compiler can run them several samples at a time.
    struct SteadySettings
    {
        float beautyAmount, beastAmount;
        int beautyCurve, beastCurve;
        bool beautyPass, beastPass;
        float gain;

        // A stage at 0 % computes v + 0 * curve (0 * v): v plus a zero, signed like the curve at
        // the zero 0 * v. Adding a zero changes v only where v is -0, so the sum always equals v
        // plus the zero that the curve gives at -0.
        float beautyZeroTerm, beastZeroTerm;
    };

    using StagePass = void (*) (float*, int, const SteadySettings&);

    SteadySettings steadySettings() noexcept
    {
        using namespace tarnwell;

        SteadySettings s;
        s.beautyAmount = smoothedBeauty.getTargetValue() / 100.0f;
        s.beastAmount = smoothedBeast.getTargetValue() / 100.0f;
        s.beautyCurve = (int) smoothedBeautyType.getTargetValue();
        s.beastCurve = (int) smoothedBeastType.getTargetValue();
        s.beautyPass = (int) smoothedBeautyFilter.getTargetValue() <= beautyFilterHighestEngaged;
        s.beastPass = (int) smoothedBeastFilter.getTargetValue() <= beastFilterHighestEngaged;
        s.gain = outputGainFor (smoothedOutput.getTargetValue());
        s.beautyZeroTerm = 0.0f * saturateBeauty (-0.0f, s.beautyCurve);
        s.beastZeroTerm = 0.0f * saturateBeast (-0.0f, s.beastCurve);
        return s;
    }

    // Input shaper, Beauty stage and, with the tone pass, the curve's second run.
    template <bool amountIsZero, bool tonePass, int curve>
    struct BeautyPass
    {
        static void run (float* samples, int numSamples, const SteadySettings& s) noexcept
        {
            using namespace tarnwell;

            for (int i = 0; i < numSamples; ++i)
            {
                const float w = shapeInput (samples[i]);
                const float b = amountIsZero ? limit (w + s.beautyZeroTerm)
                                             : runBeautyStage (w, s.beautyAmount, curve);
                samples[i] = tonePass ? saturateBeauty (b, curve) : b;
            }
        }
    };

    // Beast stage and, with the tone pass, the curve's second run.
    template <bool amountIsZero, bool tonePass, int curve>
    struct BeastPass
    {
        static void run (float* samples, int numSamples, const SteadySettings& s) noexcept
        {
            using namespace tarnwell;

            for (int i = 0; i < numSamples; ++i)
            {
                const float b = samples[i];
                const float e = amountIsZero ? limit (b + s.beastZeroTerm)
                                             : runBeastStage (b, s.beastAmount, curve);
                samples[i] = tonePass ? saturateBeast (e, curve) : e;
            }
        }
    };

    struct OutputPass
    {
        static void run (float* samples, int numSamples, const SteadySettings& s) noexcept
        {
            for (int i = 0; i < numSamples; ++i)
                samples[i] = tarnwell::shapeOutput (samples[i] * s.gain);
        }
    };

    template <typename Pass>
    static StagePass buildFor (bool avx2) noexcept
    {
       #if TARNWELL_AVX2_PASSES
        struct Avx2
        {
            TARNWELL_AVX2 static void run (float* samples, int numSamples, const SteadySettings& s) noexcept
            {
                Pass::run (samples, numSamples, s);
            }
        };

        if (avx2)
            return &Avx2::run;
       #else
        juce::ignoreUnused (avx2);
       #endif

        return &Pass::run;
    }

    template <template <bool, bool, int> class Pass>
    static StagePass choosePass (bool amountIsZero, bool tonePass, int curve) noexcept
    {
        const auto forCurve = [curve, avx2 = tarnwell::useAvx2Passes] (auto zero, auto pass) -> StagePass
        {
            constexpr bool z = decltype (zero)::value, p = decltype (pass)::value;

            switch (curve)
            {
                case 1:  return buildFor<Pass<z, p, 1>> (avx2);
                case 2:  return buildFor<Pass<z, p, 2>> (avx2);
                case 3:  return buildFor<Pass<z, p, 3>> (avx2);
                case 4:  return buildFor<Pass<z, p, 4>> (avx2);
                default: return buildFor<Pass<z, p, 0>> (avx2);
            }
        };

        using yes = std::true_type;
        using no = std::false_type;

        if (amountIsZero)
            return tonePass ? forCurve (yes {}, yes {}) : forCurve (yes {}, no {});

        return tonePass ? forCurve (no {}, yes {}) : forCurve (no {}, no {});
    }

    // A second channel, when given, runs side by side with the first: the two sides' filter
    // recursions are independent and overlap in the processor.
    TARNWELL_INLINE_CALLS void processSteady (float* first, FilterPair& firstFilters,
                                              float* second, FilterPair& secondFilters, int numSamples) noexcept
    {
        updateEQCurves();

        const auto s = steadySettings();
        const auto beauty = choosePass<BeautyPass> (tarnwell::exactlyEqual (s.beautyAmount, 0.0f), s.beautyPass, s.beautyCurve);
        const auto beast = choosePass<BeastPass> (tarnwell::exactlyEqual (s.beastAmount, 0.0f), s.beastPass, s.beastCurve);
        const auto output = buildFor<OutputPass> (tarnwell::useAvx2Passes);

        const auto forEachChannel = [&] (auto&& pass)
        {
            pass (first);

            if (second != nullptr)
                pass (second);
        };

        forEachChannel ([&] (float* samples) { beauty (samples, numSamples, s); });

        if (s.beautyPass)
            runToneFilters (firstFilters.beauty, firstFilters.beautyState, first,
                            secondFilters.beauty, secondFilters.beautyState, second, numSamples);

        forEachChannel ([&] (float* samples) { beast (samples, numSamples, s); });

        if (s.beastPass)
            runToneFilters (firstFilters.beast, firstFilters.beastState, first,
                            secondFilters.beast, secondFilters.beastState, second, numSamples);

        forEachChannel ([&] (float* samples) { output (samples, numSamples, s); });
    }

    // While only cutoffs ramp, the stages keep their settings and still run as passes; only the
    // tone passes go sample by sample, each engaged sample with its own design.
    TARNWELL_INLINE_CALLS void processCutoffRamps (float* samples, FilterPair& filters, int numSamples) noexcept
    {
        using namespace tarnwell;

        const auto s = steadySettings();
        const auto beauty = choosePass<BeautyPass> (tarnwell::exactlyEqual (s.beautyAmount, 0.0f), false, s.beautyCurve);
        const auto beast = choosePass<BeastPass> (tarnwell::exactlyEqual (s.beastAmount, 0.0f), false, s.beastCurve);
        const auto output = buildFor<OutputPass> (useAvx2Passes);

        constexpr int chunkLength = 64;
        float beautyCutoffs[chunkLength], beastCutoffs[chunkLength];
        bool beautyEngaged[chunkLength], beastEngaged[chunkLength];

        for (int start = 0; start < numSamples; start += chunkLength)
        {
            auto* chunk = samples + start;
            const auto length = std::min (chunkLength, numSamples - start);

            // Every step of the two cutoffs, sample by sample, as the chain takes them.
            for (int i = 0; i < length; ++i)
            {
                stepCutoffs();
                beautyCutoffs[i] = filters.beautyDesign.requestedCutoff;
                beastCutoffs[i] = filters.beastDesign.requestedCutoff;
                beautyEngaged[i] = (int) smoothedBeautyFilter.getNextValue() <= beautyFilterHighestEngaged;
                beastEngaged[i] = (int) smoothedBeastFilter.getNextValue() <= beastFilterHighestEngaged;
            }

            beauty (chunk, length, s);
            runRampingToneFilter (chunk, length, filters.beauty, filters.beautyDesign, filters.beautyState,
                                  beautyCutoffs, beautyEngaged, [curve = s.beautyCurve] (float x) { return saturateBeauty (x, curve); });
            beast (chunk, length, s);
            runRampingToneFilter (chunk, length, filters.beast, filters.beastDesign, filters.beastState,
                                  beastCutoffs, beastEngaged, [curve = s.beastCurve] (float x) { return saturateBeast (x, curve); });
            output (chunk, length, s);
        }
    }

    template <typename Saturate>
    void runRampingToneFilter (float* samples, int numSamples, Filter& filter, Design& design, FilterState& state,
                               const float* cutoffs, const bool* engaged, Saturate saturate) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            if (! engaged[i])
                continue;

            design.requestedCutoff = cutoffs[i];
            realiseDesign (filter, design);
            samples[i] = runToneFilter (filter, state, saturate (samples[i]));
        }
    }

    static void runToneFilters (const Filter& firstFilter, FilterState& firstState, float* first,
                                const Filter& secondFilter, FilterState& secondState, float* second, int numSamples) noexcept
    {
        FilterStep firstStep (firstFilter, firstState);

        if (second == nullptr)
        {
            for (int i = 0; i < numSamples; ++i)
                first[i] = firstStep (first[i]);

            firstStep.storeInto (firstState);
            return;
        }

        FilterStep secondStep (secondFilter, secondState);

        for (int i = 0; i < numSamples; ++i)
        {
            first[i] = firstStep (first[i]);
            second[i] = secondStep (second[i]);
        }

        firstStep.storeInto (firstState);
        secondStep.storeInto (secondState);
    }
};
