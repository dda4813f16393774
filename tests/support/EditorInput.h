#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Typing into the editor's fields, headless.
//
// A text editor handles Return, Escape and the loss of focus in messages that it posts to itself;
// headless there is no message loop, so the tests deliver them as the loop would. Each use checks
// that the field's editor closed, which a wrong number would not do.
enum TextEditorMessage
{
    returnKeyMessage = 0x10003002,
    escapeKeyMessage = 0x10003003,
    focusLossMessage = 0x10003004
};

inline void deliver (juce::TextEditor& textEditor, TextEditorMessage message)
{
    static_cast<juce::Component&> (textEditor).handleCommandMessage (message);
}

inline juce::TextEditor& startEditing (juce::Label& field)
{
    field.showEditor();
    auto* textEditor = field.getCurrentTextEditor();
    jassert (textEditor != nullptr);
    return *textEditor;
}

// Types the text into the field and presses Return.
inline void typeAndReturn (juce::Label& field, const juce::String& text)
{
    auto& textEditor = startEditing (field);
    textEditor.setText (text, false);
    deliver (textEditor, returnKeyMessage);
}

// The label in which a knob shows its value and takes a typed one.
inline juce::Label* valueBoxOf (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;
    return nullptr;
}
