#pragma once

#include <juce_graphics/juce_graphics.h>

namespace artwork
{
    // The Standalone app's icon at size x size pixels, with transparent corners: the editor's
    // night-blue ground and a glowing tube, drawn in one 256-unit design scaled to the size, with
    // the finest details left out where they would only blur.
    juce::Image drawIcon (int size);
}
