#pragma once

// The plug-in builds against Debian's JUCE 7.0.5 and against JUCE 8. Where the two differ on a
// path the plug-in relies on, the difference is bridged here, so that both builds behave the
// same and the rest of the code is written once.

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace tarnwell
{
/** True when the two values are the same number; a NaN equals nothing. */
template <typename FloatType>
constexpr bool exactlyEqual (FloatType a, FloatType b) noexcept
{
    return std::equal_to<FloatType>() (a, b);
}

/** JUCE 8's approximate equality: within the smallest normal number, or within one epsilon of
    the larger magnitude; a value that is not finite equals only itself. (JUCE 7.0.5's version
    has no tolerance for negative values and no rule for infinities.)
*/
template <typename FloatType>
bool approximatelyEqual (FloatType a, FloatType b) noexcept
{
    if (! (std::isfinite (a) && std::isfinite (b)))
        return exactlyEqual (a, b);

    const auto difference = std::abs (a - b);

    return difference <= std::numeric_limits<FloatType>::min()
        || difference <= std::numeric_limits<FloatType>::epsilon() * std::max (std::abs (a), std::abs (b));
}

/** SmoothedValue::setTargetValue as JUCE 8 has it: a target approximately equal to the present
    one changes nothing and leaves a running ramp alone. JUCE 7.0.5 compares exactly and would
    restart the ramp.
*/
template <typename SmoothedValue, typename FloatType>
void setRampTarget (SmoothedValue& value, FloatType target) noexcept
{
    if (! approximatelyEqual (target, value.getTargetValue()))
        value.setTargetValue (target);
}
} // namespace tarnwell

//==============================================================================
#if JUCE_MODULE_AVAILABLE_juce_graphics
 #include <juce_graphics/juce_graphics.h>

namespace tarnwell
{
/** A font of the given typeface and height. JUCE 8 builds fonts from FontOptions; JUCE 7.0.5 has
    no FontOptions.
*/
inline juce::Font fontFor (const juce::Typeface::Ptr& typeface, float height)
{
   #if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (typeface).withHeight (height));
   #else
    return juce::Font (typeface).withHeight (height);
   #endif
}
} // namespace tarnwell
#endif

//==============================================================================
#if JUCE_MODULE_AVAILABLE_juce_audio_formats
 #include <juce_audio_formats/juce_audio_formats.h>

namespace tarnwell
{
/** A writer for the stream, which it takes over when it succeeds (the stream is left with the
    caller otherwise). JUCE 8 takes writer options; JUCE 7.0.5 only the raw-pointer form, which
    JUCE 8 deprecates.
*/
inline std::unique_ptr<juce::AudioFormatWriter> createWriter (juce::AudioFormat& format,
                                                              std::unique_ptr<juce::OutputStream>& stream,
                                                              double sampleRate, int numChannels,
                                                              int bitsPerSample, int qualityIndex = 0)
{
   #if JUCE_MAJOR_VERSION >= 8
    return format.createWriterFor (stream, juce::AudioFormatWriterOptions{}
                                               .withSampleRate (sampleRate)
                                               .withNumChannels (numChannels)
                                               .withBitsPerSample (bitsPerSample)
                                               .withQualityOptionIndex (qualityIndex));
   #else
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, bitsPerSample, {}, qualityIndex));

    if (writer != nullptr)
        stream.release();

    return writer;
   #endif
}
} // namespace tarnwell
#endif

//==============================================================================
#if JUCE_MODULE_AVAILABLE_juce_audio_processors
 #include <juce_audio_processors/juce_audio_processors.h>

namespace tarnwell
{
/** Calls every parameter's listeners once, as deep as a host's change can reach them, so that the
    audio thread never allocates there. JUCE 8's listener lists make room for their bookkeeping on
    a list's first call, and again on its first call from inside a call: that is where a host's NaN
    ends, when the processor's listener puts the last number back. The NaN written here is put
    back the same way, so every value stays as it was. JUCE 7.0.5's lists keep that bookkeeping on
    the stack, and this only calls them.
    Call it from the processor's constructor, once its listeners are attached.
*/
inline void primeParameterListeners (juce::AudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
}
} // namespace tarnwell
#endif

//==============================================================================
#if JUCE_PLUGINHOST_VST3 || JUCE_PLUGINHOST_LV2
 #include <juce_audio_processors/juce_audio_processors.h>

namespace tarnwell
{
/** Adds a plug-in format to a hosting format manager. JUCE 8 takes ownership through a
    unique_ptr and deprecates the raw-pointer form, the only one JUCE 7.0.5 has.
*/
template <typename Format>
void addPluginFormat (juce::AudioPluginFormatManager& manager)
{
   #if JUCE_MAJOR_VERSION >= 8
    manager.addFormat (std::make_unique<Format>());
   #else
    manager.addFormat (new Format());
   #endif
}

/** The file by which the framework's VST3 host knows a VST3 bundle: the bundle itself, except that
    JUCE 7's host on Windows takes only the module inside it (Contents/x86_64-win/<name>.vst3), the
    one layout that MinGW builds for.
*/
inline juce::File vst3PluginFile (const juce::File& bundle)
{
   #if JUCE_WINDOWS && JUCE_MAJOR_VERSION < 8
    return bundle.getChildFile ("Contents").getChildFile ("x86_64-win").getChildFile (bundle.getFileName());
   #else
    return bundle;
   #endif
}
} // namespace tarnwell
#endif

//==============================================================================
#if (JUCE_LINUX || JUCE_WINDOWS) && JUCE_MODULE_AVAILABLE_juce_events
// The message loop's own step (Linux's and Windows' message queues have one), which JUCE 8 moved
// into its detail namespace.
namespace juce
{
 #if JUCE_MAJOR_VERSION >= 8
namespace detail
{
 #endif
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
 #if JUCE_MAJOR_VERSION >= 8
} // namespace detail
 #endif
} // namespace juce

namespace tarnwell
{
/** Delivers the messages waiting for the message thread, as its loop would, until none is left;
    for tests that run the framework without a message loop. An update that keeps posting itself
    never lets this return.
*/
inline void deliverWaitingMessages()
{
   #if JUCE_MAJOR_VERSION >= 8
    using juce::detail::dispatchNextMessageOnSystemQueue;
   #else
    using juce::dispatchNextMessageOnSystemQueue;
   #endif

    while (dispatchNextMessageOnSystemQueue (true))
    {
    }
}
} // namespace tarnwell
#endif
