// Drives the real Standalone app from outside, for scripts/standalone-jack.sh:
//   tarnwell_standalone_driver signal OUTPUT.wav
//   tarnwell_standalone_driver settings OUTPUT STATE JACK_CLIENT   (the app's settings file)
//   tarnwell_standalone_driver show SETTINGS                       (its seven values and audio setup)
//   tarnwell_standalone_driver play SIGNAL.wav RECORDING.wav JACK_CLIENT
//   tarnwell_standalone_driver compare RECORDING.wav EXPECTED.wav
//   tarnwell_standalone_driver atoms | close TITLE

#include "Driver.h"
#include "FrameworkCompat.h"
#include "PluginProcessor.h"
#include "support/WindowManagerAtoms.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <cstring>
#include <iostream>

namespace
{
using namespace tarnwell::standalone;

// The rate the test signal is built and written at; play also asks for half of it, 24000 frames,
// of extra recording.
constexpr double signalRate = 48000.0;

// The app's settings file, as the framework's Standalone wrapper keeps it.
std::unique_ptr<juce::PropertiesFile> openSettings (const juce::File& file)
{
    // Default options, since the file is given directly.
    return std::make_unique<juce::PropertiesFile> (file, juce::PropertiesFile::Options());
}

juce::Result readWav (const juce::File& file, juce::AudioBuffer<float>& buffer, double& sampleRate)
{
    juce::WavAudioFormat wav;
    // The reader takes the stream, and the true argument lets it delete the stream when the file
    // cannot be opened as WAV, so a null reader leaves nothing behind.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

    if (reader == nullptr)
        return juce::Result::fail ("cannot read " + file.getFullPathName());

    // The buffer takes the file's channel count and length, whatever size the caller passed in.
    buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    // The caller gets the file's own rate, which play checks against JACK's.
    sampleRate = reader->sampleRate;
    return juce::Result::ok();
}

juce::Result writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream = std::make_unique<juce::FileOutputStream> (file);
    // A 32-bit writer at the given rate, with as many channels as the buffer holds.
    auto writer = tarnwell::createWriter (wav, stream, sampleRate, buffer.getNumChannels(), 32);

    // A writer that could not be made and a failed write give the same error naming the file.
    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()))
        return juce::Result::fail ("cannot write " + file.getFullPathName());

    return juce::Result::ok();
}

// A rising sweep on the left and noise on the right, both growing from quiet to well over full
// scale, between quarter seconds of silence: the app's controls have come to rest before the
// sound reaches it, as they have in a render, and the app comes to rest again (its filters
// empty) before the signal plays again.
juce::AudioBuffer<float> testSignal()
{
    // A quarter second of silence on each side of one second of signal: 12000 + 48000 + 12000 =
    // 72000 frames at 48 kHz.
    const int silence = (int) signalRate / 4, length = (int) signalRate;
    juce::AudioBuffer<float> signal (2, silence + length + silence);
    signal.clear();
    // A fixed seed gives the same noise on every run, so each run writes the same signal.
    juce::Random random (22);
    double phase = 0.0;

    for (int index = 0; index < length; ++index)
    {
        const auto progress = (double) index / length;
        // The level rises linearly from 0.05 to 1.5, passing full scale at progress (1 - 0.05) /
        // 1.45 ≈ 0.655, about frame 31450 of the 48000.
        const auto level = (float) (0.05 + 1.45 * progress);
        // The frequency rises exponentially from 40 Hz to 40 × 400 = 16000 Hz, and accumulating
        // the phase step by step keeps the sweep free of jumps as the frequency changes.
        phase += juce::MathConstants<double>::twoPi * (40.0 * std::pow (400.0, progress)) / signalRate;
        signal.setSample (0, silence + index, level * (float) std::sin (phase));
        // The noise is uniform in [-1, 1) before it is scaled by the same level as the sweep.
        signal.setSample (1, silence + index, level * (random.nextFloat() * 2.0f - 1.0f));
    }

    return signal;
}

juce::Result writeSettings (const juce::File& output, const juce::File& stateFile, const juce::String& jackClient)
{
    juce::MemoryBlock state;

    // An unreadable or empty state file is refused, so the settings never carry an empty
    // filterState.
    if (! stateFile.loadFileAsData (state) || state.isEmpty())
        return juce::Result::fail ("cannot read the state " + stateFile.getFullPathName());

    // JACK is the device type, with the same client named for input and output.
    juce::XmlElement audioSetup ("DEVICESETUP");
    audioSetup.setAttribute ("deviceType", "JACK");
    audioSetup.setAttribute ("audioOutputDeviceName", jackClient);
    audioSetup.setAttribute ("audioInputDeviceName", jackClient);

    auto settings = openSettings (output);
    settings->setValue ("audioSetup", &audioSetup);
    // Input is written as unmuted, so the played signal reaches the processor.
    settings->setValue ("shouldMuteInput", false);
    settings->setValue ("filterState", state.toBase64Encoding());
    return settings->save() ? juce::Result::ok() : juce::Result::fail ("cannot write " + output.getFullPathName());
}

juce::Result showSettings (const juce::File& file)
{
    if (! file.existsAsFile())
        return juce::Result::fail ("no settings file " + file.getFullPathName());

    auto settings = openSettings (file);
    OrvaneAudioProcessor processor;
    juce::MemoryBlock state;

    // Without a decodable, non-empty state the processor keeps its defaults, and those are what is
    // printed.
    if (state.fromBase64Encoding (settings->getValue ("filterState")) && ! state.isEmpty())
        processor.setStateInformation (state.getData(), (int) state.getSize());

    // Each ranged parameter prints as its id and its value as text, in the processor's parameter
    // order.
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            std::cout << ranged->getParameterID() << " " << ranged->getCurrentValueAsText() << "\n";

    if (auto audioSetup = settings->getXmlValue ("audioSetup"))
        std::cout << "audio " << audioSetup->getStringAttribute ("deviceType") << " in \""
                  << audioSetup->getStringAttribute ("audioInputDeviceName") << "\" out \""
                  << audioSetup->getStringAttribute ("audioOutputDeviceName") << "\"\n";
    else
        std::cout << "audio none\n";

    // A missing key reads as muted, since the default passed here is true.
    std::cout << "input muted " << (settings->getBoolValue ("shouldMuteInput", true) ? "yes" : "no") << "\n";
    return juce::Result::ok();
}

// Returns the first frame where any channel is not exactly zero, or -1 for a silent or empty
// buffer.
int firstSoundingFrame (const juce::AudioBuffer<float>& buffer)
{
    for (int frame = 0; frame < buffer.getNumSamples(); ++frame)
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            if (! tarnwell::exactlyEqual (buffer.getSample (channel, frame), 0.0f))
                return frame;

    return -1;
}

// The recording equals the expected output to the bit, once shifted by the lag that the JACK
// graph adds (where the first sound begins).
juce::Result compare (const juce::AudioBuffer<float>& recording, const juce::AudioBuffer<float>& expected)
{
    if (recording.getNumChannels() != expected.getNumChannels())
        return juce::Result::fail ("the recording has " + juce::String (recording.getNumChannels()) + " channels, not "
                                   + juce::String (expected.getNumChannels()));

    const auto expectedStart = firstSoundingFrame (expected), recordedStart = firstSoundingFrame (recording);

    // A silent render, or a recording that starts sounding earlier than the render, cannot be
    // aligned, so both fail.
    if (expectedStart < 0 || recordedStart < expectedStart)
        return juce::Result::fail ("the recording holds no sound where the render has some");

    // The lag is how much later sound starts in the recording: a render starting at frame 12000
    // and a recording starting at 12512 give a lag of 512.
    const auto lag = recordedStart - expectedStart;

    // The whole render must fit in the recording once shifted by the lag.
    if (lag + expected.getNumSamples() > recording.getNumSamples())
        return juce::Result::fail ("the recording ends before the render (lag " + juce::String (lag) + ")");

    for (int channel = 0; channel < expected.getNumChannels(); ++channel)
        for (int frame = 0; frame < expected.getNumSamples(); ++frame)
        {
            const auto wanted = expected.getSample (channel, frame), got = recording.getSample (channel, frame + lag);

            // Bits are compared, not values, so -0.0 against 0.0 fails while identical NaNs pass.
            if (std::memcmp (&wanted, &got, sizeof (float)) != 0)
                return juce::Result::fail ("channel " + juce::String (channel + 1) + ", frame " + juce::String (frame) + ": recorded "
                                           + juce::String (got, 9) + ", rendered " + juce::String (wanted, 9) + " (lag "
                                           + juce::String (lag) + ")");
        }

    std::cout << "equal to the bit: " << expected.getNumSamples() << " frames x " << expected.getNumChannels()
              << " channels, lag " << lag << " frames\n";
    return juce::Result::ok();
}

juce::Result run (const juce::StringArray& args)
{
    // args[0] is the command, and file() resolves a later argument against the current directory,
    // so relative paths work.
    const auto& command = args[0];
    const auto file = [&] (int index) { return juce::File::getCurrentWorkingDirectory().getChildFile (args[index]); };

    // Each command needs its exact argument count; any other count falls through to the usage
    // failure at the end.
    if (command == "signal" && args.size() == 2)
        return writeWav (file (1), testSignal(), signalRate);

    if (command == "settings" && args.size() == 4)
        return writeSettings (file (1), file (2), args[3]);

    if (command == "show" && args.size() == 2)
        return showSettings (file (1));

    if (command == "play" && args.size() == 4)
    {
        juce::AudioBuffer<float> signal, recording;
        double rate = 0.0, jackRate = 0.0;

        if (auto result = readWav (file (1), signal, rate); result.failed())
            return result;

        // playAndRecord reports the rate JACK runs at, and the recording is written at that rate
        // once it matches the signal's.
        if (auto result = playAndRecord (args[3], signal, (int) signalRate / 2, recording, jackRate); result.failed())
            return result;

        // A bit-exact comparison with the render needs JACK at the signal's own rate, so any
        // difference fails.
        if (! tarnwell::exactlyEqual (rate, jackRate))
            return juce::Result::fail ("JACK runs at " + juce::String (jackRate) + " Hz, the signal at " + juce::String (rate));

        return writeWav (file (2), recording, jackRate);
    }

    if (command == "compare" && args.size() == 3)
    {
        juce::AudioBuffer<float> recording, expected;
        double rate = 0.0;

        if (auto result = readWav (file (1), recording, rate); result.failed())
            return result;

        if (auto result = readWav (file (2), expected, rate); result.failed())
            return result;

        return compare (recording, expected);
    }

    // A false return from createWindowManagerAtoms is reported as no X display.
    if (command == "atoms" && args.size() == 1)
        return createWindowManagerAtoms() ? juce::Result::ok() : juce::Result::fail ("no X display");

    if (command == "close" && args.size() == 2)
        return closeWindow (args[1]);

    return juce::Result::fail ("usage: see the head of tests/standalone/DriverMain.cpp");
}
} // namespace

int main (int argc, char** argv)
{
    // Keeps the framework initialised for the whole run, around every command's PropertiesFile and
    // processor.
    juce::ScopedJuceInitialiser_GUI framework;
    juce::StringArray args;

    // argv[0] is skipped and the rest become UTF-8 strings, so args[0] is the command.
    for (int index = 1; index < argc; ++index)
        args.add (juce::String::fromUTF8 (argv[index]));

    // No arguments at all fail before run, which reads args[0].
    const auto result = args.isEmpty() ? juce::Result::fail ("no command") : run (args);

    // Any failure prints its message to stderr and exits with 1, while success exits with 0.
    if (result.failed())
    {
        std::cerr << "tarnwell_standalone_driver: " << result.getErrorMessage() << "\n";
        return 1;
    }

    return 0;
}
