#pragma once

#include <juce_graphics/juce_graphics.h>

namespace artwork
{
    struct Typefaces
    {
        juce::Typeface::Ptr title;    // title and subtitle
        juce::Typeface::Ptr caption;  // bold captions under the discs
        juce::Typeface::Ptr light;    // subtitle and logo lettering
    };

    // Loads the fonts from the Debian font packages (fonts-urw-base35, fonts-dejavu-core). The
    // font root can be moved for systems that keep them elsewhere. Returns an empty message on
    // success, otherwise what is missing.
    juce::String loadTypefaces (const juce::File& fontRoot, Typefaces& typefaces);

    // The 1600 x 800 background that the editor shows at half scale: an RGB image without alpha.
    juce::Image drawBackground (const Typefaces& typefaces);
}
