/*
 * Presents the output field to accessibility clients as editable text whose value is the label's
 * own text. A value that a client sets goes through setText with a synchronous notification, so it
 * reaches the label's change handler at once.
 */
#include "OutputField.h"

namespace
{
    class TextValue : public juce::AccessibilityTextValueInterface
    {
    public:
        explicit TextValue (juce::Label& fieldToWrap) : field (fieldToWrap) {}

        // Being writable is what lets a client set a level at all.
        bool isReadOnly() const override { return false; }
        juce::String getCurrentValueAsString() const override { return field.getText(); }

        // A changed text reaches the field's commit handler, as Return after typing does.
        void setValueAsString (const juce::String& newValue) override { field.setText (newValue, juce::sendNotificationSync); }

    private:
        juce::Label& field;
    };
}

std::unique_ptr<juce::AccessibilityHandler> OutputField::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::editableText, juce::AccessibilityActions{},
                                                         juce::AccessibilityHandler::Interfaces { std::make_unique<TextValue> (*this) });
}
