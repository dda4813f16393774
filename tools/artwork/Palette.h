#pragma once

#include <juce_graphics/juce_graphics.h>

// The colours the artwork and the icon share.
namespace artwork::palette
{
    inline const juce::Colour teal { 0xff04bac6 };        // the Beauty discs
    inline const juce::Colour red { 0xffb2010c };         // the Beast discs
    inline const juce::Colour gradientTop { 0xff051a39 }; // the night-blue ground
    inline const juce::Colour gradientBottom { 0xff093f6e };
    inline const juce::Colour amber { 0xffff8a1e };       // the tube's heater glow
}
