/*
 * Draws the app icon into a square transparent ARGB image, with every coordinate in a 256-unit
 * design space scaled by size / 256. The layers are painted back to front: the gradient tile, an
 * amber glow clipped to the tile, the translucent glass, the plate and its heater, the glass
 * outline and the base. Below 48 pixels the rods, the reflection and the wave are left out, and
 * the outline gets thicker and more opaque.
 */
#include "IconArtwork.h"
#include "Palette.h"

#include <cmath>

namespace artwork
{
namespace
{
    using palette::teal, palette::amber, palette::gradientTop, palette::gradientBottom;

    // Paints a radial gradient from the colour at the centre to full transparency at the radius.
    // The filled circle has that same radius, so the fade ends exactly at its edge.
    void fillGlow (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour colour)
    {
        juce::ColourGradient glow (colour, centre, colour.withAlpha (0.0f), centre.translated (radius, 0.0f), true);
        g.setGradientFill (glow);
        g.fillEllipse (juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre));
    }
}

juce::Image drawIcon (int size)
{
    // Clearing to transparent keeps the area outside the tile's rounded corners see-through.
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    // For example, size 32 gives a scale of 0.125, so the 240-unit tile becomes 30 pixels wide.
    g.addTransform (juce::AffineTransform::scale ((float) size / 256.0f));

    const auto small = size < 48;
    const juce::Rectangle<float> tile { 8.0f, 8.0f, 240.0f, 240.0f };
    const auto corner = 44.0f;

    g.setGradientFill (juce::ColourGradient::vertical (gradientTop, tile.getY(), gradientBottom, tile.getBottom()));
    g.fillRoundedRectangle (tile, corner);

    {
        // The glow reaches from y = -2 to 238 and past the rounded corners. Clipping to the tile
        // keeps it off the transparent corners, and the saved state drops the clip when the block
        // ends.
        juce::Graphics::ScopedSaveState insideTile (g);
        juce::Path tileShape;
        tileShape.addRoundedRectangle (tile, corner);
        g.reduceClipRegion (tileShape);
        fillGlow (g, { 128.0f, 118.0f }, 120.0f, amber.withAlpha (0.45f));
    }

    // The glass: a dome over a straight body, standing on a dark base.
    const juce::Rectangle<float> glass { 80.0f, 36.0f, 96.0f, 160.0f };
    juce::Path bulb;
    // Only the two top corners are rounded (48 by 44 units), which gives a dome over a
    // square-bottomed body.
    bulb.addRoundedRectangle (glass.getX(), glass.getY(), glass.getWidth(), glass.getHeight(), 48.0f, 44.0f,
                              true, true, false, false);

    g.setColour (juce::Colour (0xff0e1420).withAlpha (0.35f));
    g.fillPath (bulb);

    // The plate and its glowing heater.
    const juce::Rectangle<float> plate { 104.0f, 92.0f, 48.0f, 84.0f };
    g.setColour (juce::Colour (0xff3a3f47));
    g.fillRoundedRectangle (plate, 4.0f);
    fillGlow (g, plate.getCentre(), 40.0f, juce::Colour (0xffffb347).withAlpha (0.8f));
    g.setColour (juce::Colour (0xffffd9a0));
    g.fillRoundedRectangle (plate.reduced (20.0f, 10.0f), 3.0f);

    if (! small)
    {
        // Support rods, and a reflection along the glass.
        g.setColour (juce::Colour (0xffaab2bd).withAlpha (0.8f));
        for (const auto x : { 96.0f, 158.0f })
            g.fillRect (x, 84.0f, 2.5f, 112.0f);

        g.setColour (juce::Colours::white.withAlpha (0.35f));
        g.fillRoundedRectangle (90.0f, 60.0f, 6.0f, 100.0f, 3.0f);
    }

    g.setColour (juce::Colours::white.withAlpha (small ? 0.9f : 0.75f));
    // In design units, so at size 32 the small case's 10 units is 1.25 pixels, where 5 units would
    // be under one pixel.
    g.strokePath (bulb, juce::PathStrokeType (small ? 10.0f : 5.0f));

    // The gradient spans 194 to 222, exactly the base's top and bottom (194 + 28).
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff2b3038), 194.0f, juce::Colour (0xff0b0e13), 222.0f));
    g.fillRoundedRectangle (72.0f, 194.0f, 112.0f, 28.0f, 6.0f);

    // The curve the tube bends a wave into, on the base.
    if (! small)
    {
        juce::Path wave;

        // 49 points take x from 84 to 172 across one full sine period.
        for (int i = 0; i <= 48; ++i)
        {
            const auto x = 84.0f + 88.0f * (float) i / 48.0f;
            // The tanh flattens the sine's peaks into a soft-clipped shape of at most 8 units
            // around y = 208. At i = 12, sin is 1 and tanh(2.5) is about 0.987, so y is about
            // 200.1.
            const auto y = 208.0f - 8.0f * std::tanh (2.5f * std::sin (juce::MathConstants<float>::twoPi * (float) i / 48.0f));
            i == 0 ? wave.startNewSubPath (x, y) : wave.lineTo (x, y);
        }

        g.setColour (teal);
        g.strokePath (wave, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    return image;
}
}
