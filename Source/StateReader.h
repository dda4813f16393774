#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// A state block comes from outside: a host's project, a preset file, a file given to tarnwell.
// This is the one door through which its XML enters the plug-in. It refuses, before the
// framework's XML reader sees it, what that reader cannot take safely, and treats such a block
// like any other unusable one.
namespace tarnwell::state
{
/** The XML document inside a state block (the framework's envelope: magic number, length, text,
    zero byte), or nullptr when the block is unusable.
*/
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes);

/** Parses XML text, or gives nullptr when the text is unusable: not UTF-8, not XML, or not safe
    to hand to the framework's XML reader.
*/
std::unique_ptr<juce::XmlElement> parseStateXml (const char* text, int sizeInBytes);
} // namespace tarnwell::state
