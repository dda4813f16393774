#pragma once

#include <juce_core/juce_core.h>

// The command with which a test starts one of this build's programs as a process of its own. In a
// cross build the build puts what must go in front of it into TARNWELL_EMULATOR: qemu-user's
// emulator for arm64, whose emulated programs start the build machine's; nothing for Windows,
// where a test already runs on the target and starts the target's programs itself.
inline juce::StringArray builtProgramCommand (const juce::File& program, const juce::StringArray& arguments)
{
    auto command = juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("TARNWELL_EMULATOR", {}), false);
    command.removeEmptyStrings();
    command.add (program.getFullPathName());
    command.addArray (arguments);
    return command;
}
