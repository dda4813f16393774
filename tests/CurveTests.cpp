/*
 * Checks the tarnwell saturation curves against fixed reference values. Fixed gains must match to
 * the bit, while shaper outputs are compared through a tolerance helper scaled to each reference's
 * size. Other tests pin down structural rules: zero maps to zero, curve indices outside 0 to 4 act
 * as curve 0, Beast curves 0 to 3 are odd-symmetric, a stage at zero amount passes its input
 * through, stage output stays within full scale, and NaN propagates.
 */
#include "TarnWellTubeSaturation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tarnwell;

namespace
{
// The published figures carry seven or eight significant digits.
void expectAbout (float actual, double expected)
{
    // The tolerance is 2e-7 of the expected value plus an absolute floor of 1e-7, so small
    // references such as -0.0207453 still get a usable margin; for 23.066164 it comes to about
    // 4.7e-6.
    EXPECT_NEAR (actual, expected, std::abs (expected) * 2.0e-7 + 1.0e-7);
}

// Infinite inputs check that the input and output shapers settle on their finite end values.
constexpr float infinity = std::numeric_limits<float>::infinity();
} // namespace

TEST (Curves, FixedGainsAreTheSinglePrecisionDecibelConversions)
{
    struct Case { const char* name; float gain; float expected; };
    const Case cases[] = {
        { "input +1.2 dB", inputGain, 1.1481537f },
        { "drive +6 dB", driveGain, 1.9952624f },
        { "Beauty curve +3 dB", beautyCurveGain, 1.4125376f },
        { "Beast curve +9 dB", beastCurveGain, 2.8183830f },
        { "output trim -1.2 dB", outputTrim, 0.8709636f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Exact equality rather than the tolerance helper: a constant one unit in the last place
        // away from the listed float fails.
        EXPECT_EQ (c.gain, c.expected);
    }

    // One unit in the last place above the float nearest to the exact 10^0.3.
    EXPECT_EQ (driveGain, std::nextafter (1.9952623f, 2.0f));
}

TEST (Curves, ShapersMatchTheirPublishedValues)
{
    struct Case { const char* name; float actual; double expected; };
    // The expected values make the input shaper asymmetric, reaching 1 above and -0.89999998
    // below, and the output shaper odd, flattening at plus or minus 0.8709636 from 1 outward.
    const Case cases[] = {
        { "input at 1", shapeInput (1.0f), 1.0 },
        { "input at -1", shapeInput (-1.0f), -0.89999998 },
        { "input at 0.5", shapeInput (0.5f), 0.6314845 },
        { "input at -0.5", shapeInput (-0.5f), -0.5166692 },
        { "input at 2", shapeInput (2.0f), 1.0 },
        { "input at +inf", shapeInput (infinity), 1.0 },
        { "input at -inf", shapeInput (-infinity), -0.89999998 },
        { "output at 0.5", shapeOutput (0.5f), 0.5987874 },
        { "output at -0.5", shapeOutput (-0.5f), -0.5987874 },
        { "output at 1", shapeOutput (1.0f), 0.8709636 },
        { "output at 2", shapeOutput (2.0f), 0.8709636 },
        { "output at -3", shapeOutput (-3.0f), -0.8709636 },
        { "output at -inf", shapeOutput (-infinity), -0.8709636 },
        { "Beauty A at 0.5", saturateBeauty (0.5f, 0), 1.3917923 },
        { "Beauty A at -0.5", saturateBeauty (-0.5f, 0), -0.0207453 },
        { "Beauty E at -1", saturateBeauty (-1.0f, 4), -0.3648196 },
        { "Beauty C at -1", saturateBeauty (-1.0f, 2), 2.0623899 },
        { "Beast V at 0.5", saturateBeast (0.5f, 0), 2.2965138 },
        { "Beast X at 1", saturateBeast (1.0f, 2), 23.066164 },
        { "Beast Z at 0.5", saturateBeast (0.5f, 4), 4.3518152 },
        { "Beast Z at -0.5", saturateBeast (-0.5f, 4), -3.5574868 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        expectAbout (c.actual, c.expected);
    }

    // Exact at full scale: the output shaper must land on outputTrim itself, and the input shaper
    // on 1.
    EXPECT_EQ (shapeOutput (1.0f), outputTrim);
    EXPECT_EQ (shapeInput (1.0f), 1.0f);
}

TEST (Curves, EveryCurveMapsZeroToZeroAndOutOfRangeCurvesFallBackToTheFirst)
{
    // The range -1 to 5 takes one index below and one above the valid 0 to 4, so zero must stay
    // exactly zero for invalid curves too.
    for (int curve = -1; curve <= 5; ++curve)
    {
        SCOPED_TRACE (curve);
        EXPECT_EQ (saturateBeauty (0.0f, curve), 0.0f);
        EXPECT_EQ (saturateBeast (0.0f, curve), 0.0f);
        EXPECT_EQ (runBeautyStage (0.0f, 0.7f, curve), 0.0f);
        EXPECT_EQ (runBeastStage (0.0f, 0.7f, curve), 0.0f);
    }

    for (float s : { -1.3f, -0.4f, 0.2f, 0.9f })
    {
        // Invalid indices, including a distant one like 17, must give results bit-identical to
        // curve 0.
        for (int outside : { -1, 5, 17 })
        {
            EXPECT_EQ (saturateBeauty (s, outside), saturateBeauty (s, 0));
            EXPECT_EQ (saturateBeast (s, outside), saturateBeast (s, 0));
        }
    }
}

TEST (Curves, BeastIsSymmetricButForItsLastCurveAndBeautyIsNever)
{
    for (float s : { 0.01f, 0.1f, 0.25f, 0.5f, 0.8f, 1.0f })
    {
        SCOPED_TRACE (s);

        // Exact negation is required, so these curves must be odd down to the last bit.
        for (int curve = 0; curve <= 3; ++curve)
            EXPECT_EQ (saturateBeast (-s, curve), -saturateBeast (s, curve)) << "curve " << curve;

        // Curve 4 must break symmetry; it maps 0.5 to 4.3518152 but -0.5 to -3.5574868.
        EXPECT_NE (saturateBeast (-s, 4), -saturateBeast (s, 4));

        for (int curve = 0; curve <= 4; ++curve)
            EXPECT_NE (saturateBeauty (-s, curve), -saturateBeauty (s, curve)) << "curve " << curve;
    }
}

TEST (Curves, StageStepBlendsByAmountAndStaysWithinFullScale)
{
    // At 0 % the stage hands its input on untouched, whatever the curve.
    for (int curve = 0; curve <= 4; ++curve)
        for (float v : { -1.0f, -0.73f, -0.001f, 0.0f, 0.3f, 1.0f })
        {
            EXPECT_EQ (runBeautyStage (v, 0.0f, curve), v);
            EXPECT_EQ (runBeastStage (v, 0.0f, curve), v);
        }

    // Fully driven, the curve's 6.15 at full scale is cut to 1.
    EXPECT_EQ (runBeautyStage (1.0f, 1.0f, 0), 1.0f);

    for (int curve = 0; curve <= 4; ++curve)
        for (float m : { 0.1f, 0.5f, 1.0f })
            for (float v = -1.0f; v <= 1.0f; v += 0.0625f)
            {
                EXPECT_LE (std::abs (runBeautyStage (v, m, curve)), 1.0f);
                EXPECT_LE (std::abs (runBeastStage (v, m, curve)), 1.0f);
            }
}

TEST (Curves, NaNPassesThroughEveryShaper)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    // NaN compares unequal to everything, so std::isnan is used; each shaper and stage must hand
    // NaN on rather than turn it into a finite value.
    EXPECT_TRUE (std::isnan (limit (nan)));
    EXPECT_TRUE (std::isnan (shapeInput (nan)));
    EXPECT_TRUE (std::isnan (shapeOutput (nan)));
    EXPECT_TRUE (std::isnan (runBeautyStage (nan, 0.5f, 2)));
    EXPECT_TRUE (std::isnan (runBeastStage (nan, 0.5f, 2)));
}
