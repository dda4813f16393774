#include "KnobKeyboard.h"

#include "FrameworkCompat.h"

#include <cmath>
#include <optional>

namespace
{
    // Moves along the knob's travel, which follows the parameter's skew, to the nearest value on
    // the parameter's grid; the grid's step is the least a key moves, so a knob with a coarse
    // grid (the curve letters) still moves.
    double moveAlongTravel (juce::Slider& knob, double fraction)
    {
        const auto current = knob.getValue();
        const auto step = knob.getInterval();
        const auto onGrid = [&] (double value)
        {
            const auto snapped = step > 0.0 ? knob.getMinimum() + step * std::round ((value - knob.getMinimum()) / step) : value;
            return juce::jlimit (knob.getMinimum(), knob.getMaximum(), snapped);
        };

        const auto proportion = juce::jlimit (0.0, 1.0, knob.valueToProportionOfLength (current) + fraction);
        const auto moved = onGrid (knob.proportionOfLengthToValue (proportion));

        if (! tarnwell::exactlyEqual (moved, current) || step <= 0.0)
            return moved;

        return onGrid (current + (fraction > 0.0 ? step : -step));
    }

    // The value that the key moves the knob to, or nothing when the key is not one of its own.
    std::optional<double> valueAfter (const juce::KeyPress& key, juce::Slider& knob)
    {
        if (key.getModifiers().isAnyModifierKeyDown())
            return std::nullopt;

        const auto code = key.getKeyCode();

        if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)   return moveAlongTravel (knob, 0.01);
        if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)  return moveAlongTravel (knob, -0.01);
        if (code == juce::KeyPress::pageUpKey)                                   return moveAlongTravel (knob, 0.1);
        if (code == juce::KeyPress::pageDownKey)                                 return moveAlongTravel (knob, -0.1);
        if (code == juce::KeyPress::homeKey)                                     return knob.getMinimum();
        if (code == juce::KeyPress::endKey)                                      return knob.getMaximum();

        return std::nullopt;
    }
}

bool KnobKeyboard::keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent)
{
    auto* knob = dynamic_cast<juce::Slider*> (originatingComponent);

    if (knob == nullptr)
        return false;

    const auto target = valueAfter (key, *knob);

    if (! target.has_value())
        return false;

    if (! tarnwell::exactlyEqual (*target, knob->getValue()))
    {
        // The knob's attachment turns the drag notifications into the parameter's gesture.
        const juce::Slider::ScopedDragNotification gesture (*knob);
        knob->setValue (*target, juce::sendNotificationSync);
    }

    return true;
}
