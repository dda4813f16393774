#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

// A state block around an XML text, the way the framework wraps one: magic number, length field,
// the text, a zero byte. The text's bytes go in as they are, well-formed UTF-8 or not.
inline juce::MemoryBlock blockWith (const std::string& utf8, std::optional<int> lengthField = {})
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt (lengthField.value_or ((int) utf8.size()));
    out.write (utf8.data(), utf8.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

inline juce::MemoryBlock blockWith (const juce::String& xmlText, std::optional<int> lengthField = {})
{
    return blockWith (xmlText.toStdString(), lengthField);
}

inline juce::MemoryBlock blockWith (const char* xmlText, std::optional<int> lengthField = {})
{
    return blockWith (std::string (xmlText), lengthField);
}
