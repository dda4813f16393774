#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace tarnwell
{
/** Holds the framework's message thread between two messages while a processor hosted as an LV2
    plug-in is destroyed on another thread.

    The framework's LV2 client runs a message thread of its own inside the plug-in, which runs the
    plug-in's timers (the parameter tree's among them), while an LV2 host destroys the plug-in on a
    thread of the host's. A timer that fires while its object is being destroyed reads freed
    memory. The framework's VST3 client on Linux holds the message manager's lock while it
    releases its component for this reason; its LV2 client does not. Elsewhere (VST3, CLAP, the
    Standalone app, tarnwell, the tests) this does nothing: the processor is destroyed on the
    message thread, or where no message thread runs the processor's timers.

    Declare it as the processor's first member, so that it is destroyed last, and call hold() first
    thing in the processor's destructor.
*/
class MessageThreadPause
{
public:
    void hold (juce::AudioProcessor::WrapperType wrapper)
    {
        if (wrapper == juce::AudioProcessor::wrapperType_LV2 && ! juce::MessageManager::existsAndIsCurrentThread())
            lock.emplace();
    }

private:
    std::optional<juce::MessageManagerLock> lock;
};
} // namespace tarnwell
