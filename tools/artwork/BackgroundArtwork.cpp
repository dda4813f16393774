/*
 * Paints the 1600 by 800 editor background into an RGB image in layers: gradient, logo, title
 * band, signal traces, tube, the six knob discs, then the captions, each layer over the earlier
 * ones. No text is drawn as text; it is turned into outlines that fitText scales so the ink fills
 * fixed rows whatever the font's metrics. loadTypefaces must fill the three Typefaces first,
 * because the logo, title band and captions use them. The disc table fixes where the knobs and
 * value boxes are, and drawDisc leaves out any tick that a value box would cover.
 */
#include "BackgroundArtwork.h"
#include "FrameworkCompat.h"
#include "Palette.h"

#include <cmath>
#include <utility>

namespace artwork
{
namespace
{
    // The editor lays its knobs over these discs and its value boxes just above them, so their
    // places, sizes and colours are fixed; everything else here is free decoration.
    using palette::teal, palette::red, palette::gradientTop, palette::gradientBottom;

    // drawDisc tells the two sizes apart by a diameter above 200, which selects the heavier
    // shadow, bezel and ticks.
    constexpr float largeDiameter = 304.0f;
    constexpr float smallDiameter = 116.0f;
    constexpr float rotaryStartDegrees = -144.0f; // the framework's default rotary travel
    constexpr float rotaryEndDegrees = 144.0f;

    // One knob's disc. ticks is the number of scale marks spread over the rotary travel. caption
    // is drawn beneath the disc unless it is null, as on the two large discs, whose captions
    // drawCaptions places itself.
    struct Disc
    {
        juce::Point<float> centre;
        float diameter;
        juce::Colour colour;
        juce::Rectangle<float> valueBox; // the knob's value box, in artwork pixels
        int ticks;
        const char* caption;
    };

    // On each side: the large main disc, then the TYPE and FILTER discs below it; teal on the
    // left, red on the right.
    const Disc discs[] = {
        { { 300.5f, 355.5f }, largeDiameter, teal, { 220, 164, 160, 40 }, 11, nullptr },
        { { 112.5f, 641.5f }, smallDiameter, teal, { 74, 542, 80, 40 }, 5, "TYPE" },
        { { 488.5f, 641.5f }, smallDiameter, teal, { 426, 542, 128, 40 }, 7, "FILTER" },
        { { 1298.5f, 355.5f }, largeDiameter, red, { 1220, 164, 160, 40 }, 11, nullptr },
        { { 1110.5f, 641.5f }, smallDiameter, red, { 1072, 542, 80, 40 }, 5, "TYPE" },
        { { 1486.5f, 641.5f }, smallDiameter, red, { 1422, 542, 128, 40 }, 7, "FILTER" },
    };

    juce::Font fontFor (const juce::Typeface::Ptr& typeface)
    {
        // The 100-pixel height only sets how detailed the outline is, since fitText rescales every
        // outline afterwards.
        return tarnwell::fontFor (typeface, 100.0f);
    }

    juce::Path textOutline (const juce::Typeface::Ptr& typeface, const juce::String& text, float extraKerning = 0.0f)
    {
        // Lays the text out with its baseline at the origin; the extra kerning factor widens the
        // spacing in proportion to the font height.
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (fontFor (typeface).withExtraKerningFactor (extraKerning), text, 0.0f, 0.0f);
        juce::Path outline;
        glyphs.createPath (outline);
        return outline;
    }

    // Scales text so that its ink spans exactly top to bottom and centres it on centreX: the
    // captions' letters must cover fixed rows of the artwork whatever the font's metrics.
    juce::Path fitText (juce::Path outline, float centreX, float top, float bottom)
    {
        auto bounds = outline.getBounds();
        const auto scale = (bottom - top) / bounds.getHeight();
        // Worked example: ink 72 units tall fitted to rows 530 to 568 is scaled by 38 / 72, about
        // 0.53. The transform first moves the ink's top centre to the origin, so the scaling keeps
        // it there, and then carries it to (centreX, top).
        outline.applyTransform (juce::AffineTransform::translation (-bounds.getCentreX(), -bounds.getY())
                                    .scaled (scale)
                                    .translated (centreX, top));
        return outline;
    }

    juce::Point<float> onCircle (juce::Point<float> centre, float radius, float degreesFromTop)
    {
        // Angles run clockwise from straight up, since screen y grows downwards: 90 degrees lands
        // radius pixels right of the centre, 0 degrees radius pixels above it.
        const auto radians = juce::degreesToRadians (degreesFromTop);
        return { centre.x + radius * std::sin (radians), centre.y - radius * std::cos (radians) };
    }

    void fillRadialGlow (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour colour)
    {
        // Full colour at the centre, 55 percent of its alpha at 35 percent of the radius,
        // transparent at the radius; the filled ellipse has exactly the gradient's extent.
        juce::ColourGradient glow (colour, centre, colour.withAlpha (0.0f), centre.translated (radius, 0.0f), true);
        glow.addColour (0.35, colour.withMultipliedAlpha (0.55f));
        g.setGradientFill (glow);
        g.fillEllipse (juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre));
    }

    void drawBackgroundGradient (juce::Graphics& g, juce::Rectangle<float> area)
    {
        g.setGradientFill (juce::ColourGradient::vertical (gradientTop, 0.0f, gradientBottom, area.getBottom()));
        g.fillRect (area);

        // A faint lighter floor under the controls keeps the lower half from looking flat.
        juce::ColourGradient floor (juce::Colours::white.withAlpha (0.02f), area.getCentreX(), area.getBottom(),
                                    juce::Colours::white.withAlpha (0.0f), area.getCentreX(), area.getBottom() - 420.0f,
                                    false);
        g.setGradientFill (floor);
        g.fillRect (area);
    }

    void drawLogo (juce::Graphics& g, const Typefaces& typefaces)
    {
        // The logo sits in the top-left corner as a ring of radius 40 around (78, 78), with the
        // name fitted to rows 128 to 139, below the ring's bottom at 118.
        const juce::Point<float> centre { 78.0f, 78.0f };
        const auto radius = 40.0f;

        g.setColour (juce::Colours::white.withAlpha (0.9f));
        g.drawEllipse (juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre), 3.0f);

        // A mountain lake: two peaks over rippling water.
        juce::Path peaks;
        peaks.startNewSubPath (centre.x - 27.0f, centre.y + 6.0f);
        peaks.lineTo (centre.x - 8.0f, centre.y - 20.0f);
        peaks.lineTo (centre.x + 2.0f, centre.y - 8.0f);
        peaks.lineTo (centre.x + 11.0f, centre.y - 22.0f);
        peaks.lineTo (centre.x + 29.0f, centre.y + 6.0f);
        g.strokePath (peaks, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        // Two ripples, the second 9 pixels lower and 14 narrower: half-widths 22 and 15 at y 93
        // and 102. The sine's 0.45 radians per pixel gives a wavelength of about 14 pixels.
        for (int ripple = 0; ripple < 2; ++ripple)
        {
            const auto y = centre.y + 15.0f + 9.0f * (float) ripple;
            const auto halfWidth = 22.0f - 7.0f * (float) ripple;
            juce::Path wave;
            wave.startNewSubPath (centre.x - halfWidth, y);
            for (float x = -halfWidth; x <= halfWidth; x += 1.0f)
                wave.lineTo (centre.x + x, y + 2.2f * std::sin (x * 0.45f));
            g.setColour (teal.brighter (0.4f).withAlpha (0.95f));
            g.strokePath (wave, juce::PathStrokeType (2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }

        g.setColour (juce::Colours::white.withAlpha (0.85f));
        g.fillPath (fitText (textOutline (typefaces.light, "ORVANE", 0.35f), centre.x, 128.0f, 139.0f));
    }

    void drawTitleBand (juce::Graphics& g, const Typefaces& typefaces)
    {
        // Both lines are centred on x 800, the middle of the image; the title fills rows 38 to 92
        // and the subtitle rows 112 to 127.
        g.setColour (juce::Colours::white);
        g.fillPath (fitText (textOutline (typefaces.title, "Tarn Well Tube Saturation", 0.02f), 800.0f, 38.0f, 92.0f));

        g.setColour (juce::Colours::white.withAlpha (0.72f));
        // CharPointer_UTF8 makes the framework read the literal's bytes as UTF-8.
        g.fillPath (fitText (textOutline (typefaces.light, juce::CharPointer_UTF8 ("TWO-STAGE VALVE SATURATION  \xc2\xb7  BEAUTY & BEAST"), 0.28f),
                             800.0f, 112.0f, 127.0f));

        // The rule fades in from both ends, transparent at x 80 and 1520 and 0.28 alpha halfway,
        // and is filled as a 2-pixel line at y 152 across exactly that span.
        juce::ColourGradient rule (juce::Colours::white.withAlpha (0.0f), 80.0f, 0.0f,
                                   juce::Colours::white.withAlpha (0.0f), 1520.0f, 0.0f, false);
        rule.addColour (0.5, juce::Colours::white.withAlpha (0.28f));
        g.setGradientFill (rule);
        g.fillRect (80.0f, 152.0f, 1440.0f, 2.0f);
    }

    void drawDisc (juce::Graphics& g, const Disc& disc)
    {
        const auto radius = disc.diameter * 0.5f;
        // The diameter alone chooses between the large and small versions of every measurement
        // below.
        const auto large = disc.diameter > 200.0f;

        // Soft shadow, falling slightly downwards.
        {
            const auto spread = large ? 26.0f : 14.0f;
            const auto centre = disc.centre.translated (0.0f, large ? 8.0f : 4.0f);
            juce::ColourGradient shadow (juce::Colours::black.withAlpha (0.55f), centre,
                                         juce::Colours::black.withAlpha (0.0f), centre.translated (radius + spread, 0.0f), true);
            // Nearly solid out to the face's edge, then fading over the spread: for a large disc
            // this stop sits at 152 / 178, about 0.85 of the way out.
            shadow.addColour (radius / (radius + spread), juce::Colours::black.withAlpha (0.5f));
            g.setGradientFill (shadow);
            g.fillEllipse (juce::Rectangle<float> ((radius + spread) * 2.0f, (radius + spread) * 2.0f).withCentre (centre));
        }

        // Machined bezel, lit from above.
        {
            // The bezel ring is 9 or 5 pixels wide. Its dark outline is stroked on the ellipse 1.5
            // pixels outside the face, and the rim is later drawn over that same ellipse.
            const auto bezel = large ? 9.0f : 5.0f;
            const auto outer = juce::Rectangle<float> ((radius + bezel) * 2.0f, (radius + bezel) * 2.0f).withCentre (disc.centre);
            g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff8d99a8), outer.getY(),
                                                               juce::Colour (0xff141b24), outer.getBottom()));
            g.fillEllipse (outer);
            g.setColour (juce::Colours::black.withAlpha (0.6f));
            g.drawEllipse (outer.reduced (bezel - 1.5f), 1.5f);
        }

        const auto face = juce::Rectangle<float> (disc.diameter, disc.diameter).withCentre (disc.centre);
        g.setColour (disc.colour);
        g.fillEllipse (face);

        // A thin light rim just outside the face gives it some depth; the face itself stays one
        // flat colour out to its full diameter.
        g.setColour (disc.colour.brighter (0.6f).withAlpha (0.5f));
        g.drawEllipse (face.expanded (1.5f), 1.5f);

        // Scale ticks along the knob's travel, leaving out any that the value box would cover.
        const auto inner = radius + (large ? 17.0f : 10.0f);
        const auto outerMinor = inner + (large ? 10.0f : 7.0f);
        const auto outerMajor = inner + (large ? 17.0f : 11.0f);
        for (int tick = 0; tick < disc.ticks; ++tick)
        {
            // Ticks are spread evenly over the 288-degree travel: 11 ticks lie 28.8 degrees apart,
            // 7 lie 48 apart and 5 lie 72 apart.
            const auto degrees = juce::jmap ((float) tick, 0.0f, (float) (disc.ticks - 1), rotaryStartDegrees, rotaryEndDegrees);
            // The major ticks are the two ends and, on large discs only, the middle one.
            const auto major = tick == 0 || tick == disc.ticks - 1 || (large && tick == disc.ticks / 2);
            const juce::Line<float> line (onCircle (disc.centre, inner, degrees),
                                          onCircle (disc.centre, major ? outerMajor : outerMinor, degrees));
            // The value box is widened by an 8-pixel margin before the test. For example, the left
            // large disc's middle tick runs at x 300.5 from y 186.5 up to 169.5, inside its box's
            // rows 164 to 204, so it is skipped.
            if (disc.valueBox.expanded (8.0f).intersects (line))
                continue;
            g.setColour (juce::Colours::white.withAlpha (major ? 0.85f : 0.5f));
            g.drawLine (line, large ? 3.5f : 3.0f);
        }
    }

    void drawCaptions (juce::Graphics& g, const Typefaces& typefaces)
    {
        g.setColour (juce::Colours::white);
        // BEAUTY and BEAST fill rows 530 to 568 near the large discs' centre lines; each small
        // disc's caption fills rows 724 to 747 under it, and OUTPUT, centred on the image, fills
        // rows 726 to 743.
        g.fillPath (fitText (textOutline (typefaces.caption, "BEAUTY", 0.06f), 301.0f, 530.0f, 568.0f));
        g.fillPath (fitText (textOutline (typefaces.caption, "BEAST", 0.06f), 1300.0f, 530.0f, 568.0f));

        for (const auto& disc : discs)
            if (disc.caption != nullptr)
                g.fillPath (fitText (textOutline (typefaces.caption, disc.caption, 0.06f), disc.centre.x, 724.0f, 747.0f));

        g.fillPath (fitText (textOutline (typefaces.caption, "OUTPUT", 0.1f), 800.0f, 726.0f, 743.0f));
    }

    // The signal's path: a clean teal wave from Beauty into the tube, a clipped red one out to Beast.
    void drawSignalTraces (juce::Graphics& g)
    {
        // Both traces run along y 404 with a 24-pixel amplitude and a 58-pixel wavelength.
        const auto y = 404.0f;
        auto trace = [&] (float startX, float endX, juce::Colour colour, bool clipped)
        {
            juce::Path wave;
            bool firstPoint = true;
            for (float x = startX; x <= endX; x += 1.0f)
            {
                const auto phase = (x - startX) * juce::MathConstants<float>::twoPi / 58.0f;
                auto value = std::sin (phase);
                if (clipped)
                    value = std::tanh (3.2f * value) / std::tanh (3.2f);
                const auto point = juce::Point<float> (x, y - 24.0f * value);
                // std::exchange yields true only on the first pass, so only the first point starts
                // the path.
                if (std::exchange (firstPoint, false))
                    wave.startNewSubPath (point);
                else
                    wave.lineTo (point);
            }

            // The stroke fades in over the first quarter of its length and out over the last
            // quarter.
            juce::ColourGradient fade (colour.withAlpha (0.0f), startX, y, colour.withAlpha (0.0f), endX, y, false);
            fade.addColour (0.25, colour);
            fade.addColour (0.75, colour);

            // Three strokes of one path, running from wide and faint to narrow and bright, build a
            // glow around a sharp line.
            for (const auto& [width, alpha] : { std::pair { 12.0f, 0.12f }, std::pair { 6.0f, 0.25f }, std::pair { 2.5f, 0.9f } })
            {
                auto faded = fade;
                faded.multiplyOpacity (alpha);
                g.setGradientFill (faded);
                g.strokePath (wave, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            }
        };

        // The teal trace ends at x 700, just left of the glass at 712, and the red one starts at
        // 900, just right of the glass's edge at 888.
        trace (478.0f, 700.0f, teal.brighter (0.25f), false);
        trace (900.0f, 1122.0f, juce::Colour (0xffe2333f), true);
    }

    void drawTube (juce::Graphics& g)
    {
        // The tube is centred on x 800. The base's top at 552 lies 14 pixels above the glass's
        // bottom, so the base, drawn later, covers the end of the glass.
        const auto cx = 800.0f;
        const auto glassLeft = cx - 88.0f;
        const auto glassWidth = 176.0f;
        const auto glassTop = 210.0f;
        const auto glassBottom = 566.0f;
        const auto baseTop = 552.0f;
        const auto baseBottom = 614.0f;
        const auto amber = palette::amber;

        // Shadow on the surface the tube stands on, then the halo of its heater.
        {
            juce::ColourGradient shadow (juce::Colours::black.withAlpha (0.5f), cx, 632.0f,
                                         juce::Colours::black.withAlpha (0.0f), cx + 150.0f, 632.0f, true);
            g.setGradientFill (shadow);
            g.fillEllipse (cx - 150.0f, 622.0f, 300.0f, 20.0f);
        }
        fillRadialGlow (g, { cx, 410.0f }, 280.0f, amber.withAlpha (0.36f));
        fillRadialGlow (g, { cx, 410.0f }, 160.0f, juce::Colour (0xffffb347).withAlpha (0.3f));

        juce::Path glass;
        // Only the top corners are rounded, with radii of 88 by 78; 88 is half the glass width, so
        // the top is one continuous dome.
        glass.addRoundedRectangle (glassLeft, glassTop, glassWidth, glassBottom - glassTop, 88.0f, 78.0f, true, true, false, false);

        // Inside the glass.
        {
            // The clip to the glass holds only inside this block, so the tip and outline drawn
            // after it are not cut off.
            juce::Graphics::ScopedSaveState insideGlass (g);
            g.reduceClipRegion (glass);

            g.setColour (juce::Colour (0xff0e1420).withAlpha (0.2f));
            g.fillPath (glass);

            // Getter flash: the mirrored deposit at the top of the bulb.
            juce::ColourGradient getter (juce::Colour (0xffc9d0da).withAlpha (0.75f), cx - 40.0f, glassTop,
                                         juce::Colour (0xff2a3038).withAlpha (0.0f), cx, glassTop + 62.0f, false);
            getter.addColour (0.45, juce::Colour (0xff59616d).withAlpha (0.7f));
            g.setGradientFill (getter);
            g.fillRect (glassLeft, glassTop, glassWidth, 64.0f);

            // Support rods.
            g.setColour (juce::Colour (0xffaab2bd).withAlpha (0.85f));
            // The rods run from y 292 down to the glass's bottom, and the clip trims them to the
            // glass.
            for (const auto x : { cx - 58.0f, cx + 56.0f })
                g.fillRect (x, 292.0f, 2.5f, glassBottom - 292.0f);

            // Micas.
            for (const auto y : { 302.0f, 500.0f })
            {
                g.setColour (juce::Colour (0xffe9e2cf).withAlpha (0.55f));
                g.fillRoundedRectangle (cx - 72.0f, y, 144.0f, 10.0f, 3.0f);
                g.setColour (juce::Colours::black.withAlpha (0.35f));
                // Each mica gets four holes, at 20 and 46 pixels either side of the centre.
                for (const auto x : { -46.0f, -20.0f, 20.0f, 46.0f })
                    g.fillEllipse (cx + x - 2.5f, y + 2.5f, 5.0f, 5.0f);
            }

            // The heater's glow behind and around the plate.
            fillRadialGlow (g, { cx, 405.0f }, 120.0f, juce::Colour (0xffff9a2e).withAlpha (0.55f));

            // Plate: a ribbed box of dark metal with a slot over the glowing cathode.
            const juce::Rectangle<float> plate (cx - 54.0f, 318.0f, 108.0f, 176.0f);
            juce::ColourGradient metal (juce::Colour (0xff1d2127), plate.getX(), 0.0f, juce::Colour (0xff15181d), plate.getRight(), 0.0f, false);
            metal.addColour (0.28, juce::Colour (0xff6b727c));
            metal.addColour (0.5, juce::Colour (0xff3c424a));
            metal.addColour (0.78, juce::Colour (0xff4a5059));
            g.setGradientFill (metal);
            g.fillRoundedRectangle (plate, 4.0f);

            g.setColour (juce::Colours::white.withAlpha (0.12f));
            for (const auto x : { plate.getX() + 16.0f, plate.getRight() - 18.0f })
                g.fillRect (x, plate.getY() + 6.0f, 2.0f, plate.getHeight() - 12.0f);
            g.setColour (juce::Colours::black.withAlpha (0.35f));
            for (const auto y : { plate.getY() + 12.0f, plate.getBottom() - 14.0f })
                g.fillRect (plate.getX() + 2.0f, y, plate.getWidth() - 4.0f, 2.0f);

            const juce::Rectangle<float> slot (cx - 9.0f, 340.0f, 18.0f, 132.0f);
            juce::ColourGradient cathode (juce::Colour (0xff7a1c00), slot.getX(), 0.0f, juce::Colour (0xff7a1c00), slot.getRight(), 0.0f, false);
            // The colour stops run dark at both edges, orange at 0.3 and 0.7 and pale yellow at
            // 0.5, so the slot reads as a glowing rod.
            cathode.addColour (0.5, juce::Colour (0xffffd27a));
            cathode.addColour (0.3, juce::Colour (0xffff7b1c));
            cathode.addColour (0.7, juce::Colour (0xffff7b1c));
            g.setGradientFill (cathode);
            g.fillRoundedRectangle (slot, 6.0f);

            g.setColour (juce::Colour (0xfffff2c4).withAlpha (0.9f));
            g.fillRoundedRectangle (cx - 1.5f, slot.getY() + 8.0f, 3.0f, slot.getHeight() - 16.0f, 1.5f);

            // Warm light spilling from the slot over the plate and out of its ends.
            fillRadialGlow (g, { cx, 406.0f }, 60.0f, juce::Colour (0xffffc061).withAlpha (0.45f));
            fillRadialGlow (g, { cx, 315.0f }, 26.0f, juce::Colour (0xffffa040).withAlpha (0.6f));
            fillRadialGlow (g, { cx, 497.0f }, 26.0f, juce::Colour (0xffffa040).withAlpha (0.6f));

            fillRadialGlow (g, { cx, 420.0f }, 170.0f, amber.withAlpha (0.14f));

            // Glass reflections: a broad one on the left, a thin one on the right, and the dome.
            juce::ColourGradient leftShine (juce::Colours::white.withAlpha (0.0f), glassLeft + 8.0f, 0.0f,
                                            juce::Colours::white.withAlpha (0.0f), glassLeft + 42.0f, 0.0f, false);
            leftShine.addColour (0.35, juce::Colours::white.withAlpha (0.38f));
            g.setGradientFill (leftShine);
            g.fillRoundedRectangle (glassLeft + 8.0f, 262.0f, 34.0f, 276.0f, 17.0f);

            g.setColour (juce::Colours::white.withAlpha (0.2f));
            g.fillRoundedRectangle (glassLeft + glassWidth - 20.0f, 280.0f, 6.0f, 230.0f, 3.0f);

            juce::Path dome;
            // Arc angles run clockwise from the top of the ellipse, so -62 to -18 degrees is a
            // short stretch of its upper left.
            dome.addCentredArc (cx, glassTop + 78.0f, 70.0f, 60.0f, 0.0f,
                                juce::degreesToRadians (-62.0f), juce::degreesToRadians (-18.0f), true);
            g.setColour (juce::Colours::white.withAlpha (0.45f));
            g.strokePath (dome, juce::PathStrokeType (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

            // Where the glass is pressed into the base.
            g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::black.withAlpha (0.0f), glassBottom - 30.0f,
                                                               juce::Colours::black.withAlpha (0.55f), glassBottom));
            g.fillRect (glassLeft, glassBottom - 30.0f, glassWidth, 30.0f);
        }

        // Exhaust tip and outline of the bulb.
        {
            juce::Path tip;
            tip.addRoundedRectangle (cx - 9.0f, glassTop - 18.0f, 18.0f, 24.0f, 8.0f);
            g.setColour (juce::Colour (0xffc9d0da).withAlpha (0.35f));
            g.fillPath (tip);
            g.setColour (juce::Colours::white.withAlpha (0.45f));
            g.strokePath (tip, juce::PathStrokeType (1.5f));
        }
        g.setColour (juce::Colours::white.withAlpha (0.42f));
        // Stroked outside the clip, so the whole width of the bulb's outline shows, not just the
        // half inside the glass.
        g.strokePath (glass, juce::PathStrokeType (2.5f));

        // Pins and base.
        for (const auto& [x, width] : { std::pair { cx - 52.0f, 6.0f }, std::pair { cx - 22.0f, 6.0f },
                                       std::pair { cx + 16.0f, 6.0f }, std::pair { cx + 46.0f, 6.0f } })
        {
            g.setGradientFill (juce::ColourGradient::horizontal (juce::Colour (0xffd8dde3), x, juce::Colour (0xff6d737b), x + width));
            // Each pin reaches from 6 pixels above the base's bottom to 24 below it; the base is
            // filled afterwards and hides the top of each pin.
            g.fillRoundedRectangle (x, baseBottom - 6.0f, width, 30.0f, 2.5f);
        }
        g.setGradientFill (juce::ColourGradient::horizontal (juce::Colour (0xff2a2d33), cx - 10.0f, juce::Colour (0xff0c0d10), cx + 10.0f));
        g.fillRoundedRectangle (cx - 10.0f, baseBottom - 4.0f, 20.0f, 22.0f, 4.0f);

        {
            const juce::Rectangle<float> base (cx - 76.0f, baseTop, 152.0f, baseBottom - baseTop);
            juce::ColourGradient bakelite (juce::Colour (0xff0d0a09), base.getX(), 0.0f, juce::Colour (0xff0d0a09), base.getRight(), 0.0f, false);
            bakelite.addColour (0.3, juce::Colour (0xff4a3a30));
            bakelite.addColour (0.42, juce::Colour (0xff2c221d));
            g.setGradientFill (bakelite);
            g.fillRoundedRectangle (base, 10.0f);
            g.setColour (juce::Colours::black.withAlpha (0.45f));
            // Grooves start 18 pixels below the base's top and stop 8 above its bottom, so with a
            // 62-pixel base they fall at y 570, 582 and 594.
            for (auto groove = base.getY() + 18.0f; groove < base.getBottom() - 8.0f; groove += 12.0f)
                g.fillRect (base.getX() + 4.0f, groove, base.getWidth() - 8.0f, 2.0f);
            g.setColour (amber.withAlpha (0.25f));
            g.fillRect (base.getX() + 6.0f, base.getY(), base.getWidth() - 12.0f, 3.0f);
        }
    }
}

juce::String loadTypefaces (const juce::File& fontRoot, Typefaces& typefaces)
{
    // A file that cannot be read leaves its typeface pointer as it was; one that is read but
    // cannot be used as a font sets the pointer to null and reports it.
    auto load = [&fontRoot] (const char* relativePath, juce::Typeface::Ptr& into) -> juce::String
    {
        const auto file = fontRoot.getChildFile (relativePath);
        juce::MemoryBlock data;
        if (! file.loadFileAsData (data))
            return "cannot read " + file.getFullPathName() + "\n";
        into = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
        return into == nullptr ? "cannot use " + file.getFullPathName() + "\n" : juce::String();
    };

    // All three fonts are tried even after a failure, and their messages are joined, so the caller
    // sees every problem at once; an empty result means each file was read and became a typeface.
    return load ("opentype/urw-base35/URWGothic-Demi.otf", typefaces.title)
         + load ("opentype/urw-base35/URWGothic-Book.otf", typefaces.light)
         + load ("truetype/dejavu/DejaVuSans-Bold.ttf", typefaces.caption);
}

juce::Image drawBackground (const Typefaces& typefaces)
{
    // The image is cleared on creation and has no alpha channel.
    juce::Image image (juce::Image::RGB, 1600, 800, true);
    juce::Graphics g (image);

    drawBackgroundGradient (g, image.getBounds().toFloat());
    drawLogo (g, typefaces);
    drawTitleBand (g, typefaces);
    drawSignalTraces (g);
    drawTube (g);
    for (const auto& disc : discs)
        drawDisc (g, disc);
    drawCaptions (g, typefaces);

    return image;
}
}
