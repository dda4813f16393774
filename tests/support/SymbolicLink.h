#pragma once

#include <juce_core/juce_core.h>

// Makes `link` a symbolic link to `target`. False when the system refuses: Windows lets only
// administrators, and users in Developer Mode, make symbolic links, and the framework makes none
// there with MinGW; a test then skips what needs the link and says so.
bool createSymbolicLink (const juce::File& target, const juce::File& link);
