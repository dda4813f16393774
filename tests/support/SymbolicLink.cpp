/*
 * Makes the link with the Windows system call, asking for unprivileged creation, and with the
 * framework's File method on other systems.
 */
#include "SymbolicLink.h"

#if JUCE_WINDOWS
 #include <windows.h>

 #ifndef SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  #define SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE 0x2
 #endif

bool createSymbolicLink (const juce::File& target, const juce::File& link)
{
    const auto flags = (target.isDirectory() ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    // A nonzero return is not enough on its own: the new path must also read back as a symbolic
    // link.
    return CreateSymbolicLinkW (link.getFullPathName().toWideCharPointer(), target.getFullPathName().toWideCharPointer(), (DWORD) flags) != 0
        && link.isSymbolicLink();
}
#else
bool createSymbolicLink (const juce::File& target, const juce::File& link)
{
    return target.createSymbolicLink (link, true);
}
#endif
