#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// What the Standalone app's end-to-end tests need around the real app: a JACK client that plays
// into it and records from it, the app's settings file, and a window manager's close request.
namespace tarnwell::standalone
{
/** Plays the signal into the ports of the client `appClient` and records what comes back, from
    the first sample played until the signal's length plus `extraFrames` have passed. Waits for
    the app to connect to the client `ownName` first, then lets it run for half a second.
*/
juce::Result playAndRecord (const juce::String& ownName, const juce::AudioBuffer<float>& signal, int extraFrames,
                            juce::AudioBuffer<float>& recording, double& sampleRate);

/** Asks the top-level window with this title to close, as a window manager's close button does
    (WM_DELETE_WINDOW). Fails when there is no such window.
*/
juce::Result closeWindow (const juce::String& title);
} // namespace tarnwell::standalone
