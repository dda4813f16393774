#pragma once

#include "FrameworkCompat.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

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

// Delivers messages as the message loop would until the condition holds. The verdict is the
// condition's, never the clock's: the cap only ends a run that would otherwise hang, and is far
// beyond what a loaded or emulated machine needs.
inline bool deliverMessagesUntil (const std::function<bool()>& condition, juce::uint32 capMilliseconds = 60000)
{
    const auto cap = juce::Time::getMillisecondCounter() + capMilliseconds;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > cap)
            return false;

        tarnwell::deliverWaitingMessages();
        juce::Thread::sleep (2);
    }

    return true;
}

// Delivers messages until every timer that falls due within the given time has had its turn: the
// framework calls timers in the order they fall due, so once a timer started now with that
// interval has fired, every shorter one (the editor's refresh, say) has fired after this moment.
inline bool deliverMessagesUntilTimersHaveRun (int intervalMilliseconds)
{
    struct OneShot final : juce::Timer
    {
        std::atomic<bool> fired { false };
        void timerCallback() override
        {
            stopTimer();
            fired = true;
        }
    } marker;

    marker.startTimer (intervalMilliseconds);
    return deliverMessagesUntil ([&] { return marker.fired.load(); });
}
