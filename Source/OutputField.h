#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's output-level field: a label that takes a typed value. To accessibility clients it
    is an editable text with its own title (a plain label would present its text as its title),
    whose value is the text it shows; a value set through them is committed as if typed.
*/
class OutputField : public juce::Label
{
private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
};
