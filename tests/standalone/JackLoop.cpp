#include "Driver.h"

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace tarnwell::standalone
{
namespace
{
    // Runs on JACK's process thread: waits until the app is wired both ways and has run for a
    // while, then plays the signal and records the same frames, from the first one played on.
    struct Loop
    {
        enum Phase { waiting, settling, running, finished };

        const juce::AudioBuffer<float>& signal;
        juce::AudioBuffer<float>& recording;
        jack_port_t* outputs[2] {};
        jack_port_t* inputs[2] {};
        int settlingFrames = 0;
        int position = 0;
        std::atomic<Phase> phase { waiting };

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

            auto current = phase.load();

            if (current == waiting && jack_port_connected (outputs[0]) > 0 && jack_port_connected (outputs[1]) > 0
                && jack_port_connected (inputs[0]) > 0 && jack_port_connected (inputs[1]) > 0)
                phase = current = settling;

            if (current == settling && (settlingFrames -= (int) frames) <= 0)
                phase = current = running;

            if (current != running)
                return 0;

            const auto count = std::min ((int) frames, recording.getNumSamples() - position);

            for (int channel = 0; channel < 2; ++channel)
            {
                for (int frame = 0; frame < count; ++frame)
                {
                    const auto index = position + frame;
                    out[channel][frame] = index < signal.getNumSamples() ? signal.getSample (channel, index) : 0.0f;
                }

                recording.copyFrom (channel, position, in[channel], count);
            }

            position += count;

            if (position == recording.getNumSamples())
                phase = finished;

            return 0;
        }
    };
}

juce::Result playAndRecord (const juce::String& ownName, const juce::AudioBuffer<float>& signal, int extraFrames,
                            juce::AudioBuffer<float>& recording, double& sampleRate)
{
    jack_status_t status {};
    auto* client = jack_client_open (ownName.toRawUTF8(), (jack_options_t) (JackNoStartServer | JackUseExactName), &status);

    if (client == nullptr)
        return juce::Result::fail ("cannot reach a JACK server as \"" + ownName + "\" (status " + juce::String ((int) status) + ")");

    recording.setSize (2, signal.getNumSamples() + extraFrames);
    recording.clear();
    sampleRate = jack_get_sample_rate (client);

    Loop loop { signal, recording };
    loop.settlingFrames = (int) sampleRate / 2;
    const char* const outputNames[] = { "out_1", "out_2" };
    const char* const inputNames[] = { "in_1", "in_2" };

    for (int channel = 0; channel < 2; ++channel)
    {
        loop.outputs[channel] = jack_port_register (client, outputNames[channel], JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        loop.inputs[channel] = jack_port_register (client, inputNames[channel], JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }

    jack_set_process_callback (client, [] (jack_nframes_t frames, void* self) { return static_cast<Loop*> (self)->process (frames); }, &loop);

    juce::Result result = juce::Result::ok();

    if (jack_activate (client) != 0)
    {
        result = juce::Result::fail ("cannot activate the JACK client");
    }
    else
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;

        while (loop.phase.load() != Loop::finished && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));

        if (loop.phase.load() == Loop::waiting)
            result = juce::Result::fail ("the app never connected to \"" + ownName + "\" both ways");
        else if (loop.phase.load() != Loop::finished)
            result = juce::Result::fail ("the recording did not finish in time");

        jack_deactivate (client);
    }

    jack_client_close (client);
    return result;
}
} // namespace tarnwell::standalone
