#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// What the Standalone app's end-to-end tests need around the real app: a JACK client that plays
// into it and records from it, the app's settings file, and a window manager's close request.
namespace tarnwell::standalone
{
/** Plays the signal into the app, which must connect to the JACK client `ownName` by itself,
    over and over, and records what comes back, until two passes in a row come back the same and
    not silent: the app has then taken its settings. Gives that pass, and `extraFrames` more.
*/
juce::Result playAndRecord (const juce::String& ownName, const juce::AudioBuffer<float>& signal, int extraFrames,
                            juce::AudioBuffer<float>& recording, double& sampleRate);

/** Asks the top-level window with this title to close, as a window manager's close button does
    (WM_DELETE_WINDOW). Fails when there is no such window.
*/
juce::Result closeWindow (const juce::String& title);
} // namespace tarnwell::standalone
