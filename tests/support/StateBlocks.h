#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// A state block around an XML text, the way the framework wraps one: magic number, length field,
// the text, a zero byte.
inline juce::MemoryBlock blockWith (const juce::String& xmlText, std::optional<int> lengthField = {})
{
    juce::MemoryOutputStream out;
    const auto utf8 = xmlText.toStdString();
    out.writeInt (0x21324356);
    out.writeInt (lengthField.value_or ((int) utf8.size()));
    out.write (utf8.data(), utf8.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}
