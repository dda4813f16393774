#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Turns a focused knob with the keyboard: the arrow keys by one step of its parameter or 1 % of
    its travel, whichever is larger; Page Up and Page Down by 10 %; Home and End to the ends.
    Each change is one gesture (begin, value, end), so a host records it as automation. Keys it
    does not use, and keys held with a modifier, go on to the knob's parents and so to the host.
*/
class KnobKeyboard : public juce::KeyListener
{
public:
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
};
