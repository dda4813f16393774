#include "Driver.h"

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

namespace tarnwell::standalone
{
namespace
{
    // Runs on JACK's process thread: once the app is wired both ways, plays the signal over and
    // over and records what comes back, pass after pass, until told to stop or out of room.
    //
    // In real time a loaded machine makes the server miss cycles (xruns), and a pass recorded then
    // says nothing about the app. So once the app is heard, the server is switched to freewheeling,
    // where it runs every client in every cycle, one cycle after another, with no deadline: from
    // the first pass that starts freewheeling on, what comes back depends on the app alone.
    struct Loop
    {
        const juce::AudioBuffer<float>& signal;
        juce::AudioBuffer<float>& passes;
        jack_port_t* outputs[2] {};
        jack_port_t* inputs[2] {};
        std::atomic<bool> connected { false }, stopped { false }, heard { false };
        std::atomic<int> recorded { 0 };
        std::atomic<int> firstFreewheelingPass { -1 };

        void freewheel (bool starting)
        {
            if (starting && firstFreewheelingPass.load() < 0)
                firstFreewheelingPass = recorded.load() / signal.getNumSamples() + 1;
        }

        int process (jack_nframes_t frames)
        {
            float* out[2];
            const float* in[2];

            for (int channel = 0; channel < 2; ++channel)
            {
                out[channel] = static_cast<float*> (jack_port_get_buffer (outputs[channel], frames));
                in[channel] = static_cast<const float*> (jack_port_get_buffer (inputs[channel], frames));
                std::fill (out[channel], out[channel] + frames, 0.0f);
            }

            if (! connected.load())
            {
                connected = jack_port_connected (outputs[0]) > 0 && jack_port_connected (outputs[1]) > 0
                         && jack_port_connected (inputs[0]) > 0 && jack_port_connected (inputs[1]) > 0;
                return 0;
            }

            const auto position = recorded.load (std::memory_order_relaxed);
            const auto count = stopped.load() ? 0 : std::min ((int) frames, passes.getNumSamples() - position);

            for (int channel = 0; channel < 2; ++channel)
            {
                for (int frame = 0; frame < count; ++frame)
                    out[channel][frame] = signal.getSample (channel, (position + frame) % signal.getNumSamples());

                passes.copyFrom (channel, position, in[channel], count);

                if (! heard.load() && passes.findMinMax (channel, position, count) != juce::Range<float>())
                    heard = true;
            }

            recorded.store (position + count, std::memory_order_release);
            return 0;
        }
    };

    bool sameFrames (const juce::AudioBuffer<float>& buffer, int first, int second, int length)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            if (std::memcmp (buffer.getReadPointer (channel, first), buffer.getReadPointer (channel, second), sizeof (float) * (size_t) length) != 0)
                return false;

        return true;
    }

    bool silent (const juce::AudioBuffer<float>& buffer, int start, int length)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            if (buffer.findMinMax (channel, start, length) != juce::Range<float>())
                return false;

        return true;
    }

    // The first pass while freewheeling that came back the same as the pass after it, and not
    // silent: by then the app has taken its settings (it un-mutes its input only once its message
    // loop runs).
    int settledPass (const juce::AudioBuffer<float>& passes, int passLength, int recorded, int firstPass)
    {
        if (firstPass < 0)
            return -1;

        for (int pass = firstPass; (pass + 2) * passLength <= recorded; ++pass)
            if (! silent (passes, pass * passLength, passLength) && sameFrames (passes, pass * passLength, (pass + 1) * passLength, passLength))
                return pass;

        return -1;
    }
}

juce::Result playAndRecord (const juce::String& ownName, const juce::AudioBuffer<float>& signal, int extraFrames,
                            juce::AudioBuffer<float>& recording, double& sampleRate)
{
    jack_status_t status {};
    auto* client = jack_client_open (ownName.toRawUTF8(), (jack_options_t) (JackNoStartServer | JackUseExactName), &status);

    if (client == nullptr)
        return juce::Result::fail ("cannot reach a JACK server as \"" + ownName + "\" (status " + juce::String ((int) status) + ")");

    constexpr int maximumPasses = 24;
    const auto passLength = signal.getNumSamples();
    juce::AudioBuffer<float> passes (2, maximumPasses * passLength);
    passes.clear();
    sampleRate = jack_get_sample_rate (client);

    Loop loop { signal, passes };
    const char* const outputNames[] = { "out_1", "out_2" };
    const char* const inputNames[] = { "in_1", "in_2" };

    for (int channel = 0; channel < 2; ++channel)
    {
        loop.outputs[channel] = jack_port_register (client, outputNames[channel], JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        loop.inputs[channel] = jack_port_register (client, inputNames[channel], JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }

    jack_set_process_callback (client, [] (jack_nframes_t frames, void* self) { return static_cast<Loop*> (self)->process (frames); }, &loop);
    jack_set_freewheel_callback (client, [] (int starting, void* self) { static_cast<Loop*> (self)->freewheel (starting != 0); }, &loop);

    auto result = juce::Result::ok();
    int pass = -1;

    if (jack_activate (client) != 0)
    {
        result = juce::Result::fail ("cannot activate the JACK client");
    }
    else
    {
        // The cap only ends a run that would hang.
        const auto deadline = juce::Time::getMillisecondCounter() + 60000;
        bool freewheeling = false;

        while (pass < 0 && loop.recorded.load (std::memory_order_acquire) < passes.getNumSamples()
               && juce::Time::getMillisecondCounter() < deadline)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (20));

            if (! freewheeling && loop.heard.load())
                freewheeling = jack_set_freewheel (client, 1) == 0;

            pass = settledPass (passes, passLength, loop.recorded.load (std::memory_order_acquire),
                                loop.firstFreewheelingPass.load());
        }

        loop.stopped = true;

        if (freewheeling)
            jack_set_freewheel (client, 0);

        jack_deactivate (client);

        if (! loop.connected.load())
            result = juce::Result::fail ("the app never connected to \"" + ownName + "\" both ways");
        else if (! freewheeling)
            result = juce::Result::fail ("the app's output stayed silent, or the server would not freewheel");
        else if (pass < 0)
            result = juce::Result::fail ("the app's output never settled: no two passes of the signal came back the same");
    }

    jack_client_close (client);

    if (result.wasOk())
    {
        // The pass with what follows it, which holds the pass's last frames delayed by the graph.
        const auto length = std::min (passLength + extraFrames, loop.recorded.load() - pass * passLength);
        recording.setSize (2, length);

        for (int channel = 0; channel < 2; ++channel)
            recording.copyFrom (channel, 0, passes, channel, pass * passLength, length);
    }

    return result;
}
} // namespace tarnwell::standalone
