/*
 * Synthesises a five-second stereo piece and writes it as input.wav. It then renders that file
 * through the defaults and every factory preset, writing a WAV and a PNG plot per setting and
 * printing one table row for each. The pluck, bass, kick and snare helpers each add into one
 * shared buffer from a start time, stopping at its end. synthesiseDemoMusic layers them and
 * normalises the peak. runDemo creates the folder, writes the input, then for each setting
 * renders, measures, plots and prints, checking for an interrupt before each one.
 */
#include "analysis/Demo.h"

#include "analysis/Plot.h"
#include "render/Render.h"

#include <ostream>

namespace tarnwell::cli
{
namespace
{
constexpr double demoSampleRate = 48000.0;
constexpr double beatSeconds = 0.5; // 120 bpm
// 8 beats of 0.5 s give 4 s of music; the buffer adds 1 s for tails, which is the 5 s printed
// below.
constexpr int numBeats = 8;

double midiToHz (int note)
{
    // Note 69 is 440 Hz and each semitone is a factor of 2^(1/12); note 60 gives about 261.6 Hz.
    return 440.0 * std::pow (2.0, (note - 69) / 12.0);
}

// Karplus-Strong: a noise burst circulating in a delay line with a gentle averaging loss.
void addPluck (juce::AudioBuffer<float>& mix, juce::Random& random, double startSeconds, int note, float gain, float pan)
{
    // The loop length sets the pitch: note 60 gives 48000 / 261.63 ≈ 183 samples. The floor of 2
    // keeps the averaging step's neighbour distinct.
    const auto delay = juce::jmax (2, (int) std::round (demoSampleRate / midiToHz (note)));
    std::vector<float> line (static_cast<size_t> (delay));

    for (auto& sample : line)
        sample = random.nextFloat() * 2.0f - 1.0f;

    const auto start = (int) (startSeconds * demoSampleRate);
    // At most 2 s, and never past the buffer's end; a start beyond the end gives a negative length
    // and adds nothing.
    const auto length = juce::jmin (mix.getNumSamples() - start, (int) (2.0 * demoSampleRate));
    // Equal-power pan: pan 0 is fully left, 1 fully right, and 0.5 gives each side about 0.707 ×
    // gain.
    const float gains[] = { gain * std::sqrt (1.0f - pan), gain * std::sqrt (pan) };
    size_t position = 0;

    for (int i = 0; i < length; ++i)
    {
        const auto next = (position + 1) % line.size();
        const auto value = line[position];
        // The sample is read before it is overwritten, so the output is the old value. Averaging
        // neighbours damps the highs on each pass, and 0.498 rather than 0.5 makes the whole tone
        // decay.
        line[position] = 0.498f * (value + line[next]);
        position = next;

        for (int channel = 0; channel < 2; ++channel)
            mix.addSample (channel, start + i, gains[channel] * value);
    }
}

void addBassNote (juce::AudioBuffer<float>& mix, double startSeconds, double lengthSeconds, int note, float gain)
{
    const auto start = (int) (startSeconds * demoSampleRate);
    const auto length = juce::jmin (mix.getNumSamples() - start, (int) (lengthSeconds * demoSampleRate));
    const auto frequency = midiToHz (note);

    for (int i = 0; i < length; ++i)
    {
        const auto t = i / demoSampleRate;
        const auto phase = juce::MathConstants<double>::twoPi * frequency * t;
        // A few falling partials: round like a picked electric bass.
        const auto tone = std::sin (phase) + 0.35 * std::sin (2.0 * phase) + 0.15 * std::sin (3.0 * phase);
        // e^(-3t) decay, a 5 ms attack ramp (t × 200 reaches 1 at 5 ms), and a 10 ms fade that
        // reaches 0 exactly at lengthSeconds.
        const auto envelope = std::exp (-3.0 * t) * juce::jmin (1.0, t * 200.0) * juce::jmin (1.0, (lengthSeconds - t) * 100.0);
        const auto sample = (float) (gain * envelope * tone);
        mix.addSample (0, start + i, sample);
        mix.addSample (1, start + i, sample);
    }
}

void addKick (juce::AudioBuffer<float>& mix, double startSeconds, float gain)
{
    const auto start = (int) (startSeconds * demoSampleRate);
    const auto length = juce::jmin (mix.getNumSamples() - start, (int) (0.4 * demoSampleRate));
    double phase = 0.0;

    for (int i = 0; i < length; ++i)
    {
        const auto t = i / demoSampleRate;
        // Pitch falls from 155 Hz towards 45 Hz. The phase is accumulated because a changing
        // frequency would jump if multiplied by t.
        const auto frequency = 45.0 + 110.0 * std::exp (-t * 30.0);
        phase += juce::MathConstants<double>::twoPi * frequency / demoSampleRate;
        const auto sample = (float) (gain * std::exp (-t * 9.0) * std::sin (phase));
        mix.addSample (0, start + i, sample);
        mix.addSample (1, start + i, sample);
    }
}

void addSnare (juce::AudioBuffer<float>& mix, juce::Random& random, double startSeconds, float gain)
{
    const auto start = (int) (startSeconds * demoSampleRate);
    const auto length = juce::jmin (mix.getNumSamples() - start, (int) (0.25 * demoSampleRate));
    float previous = 0.0f;

    for (int i = 0; i < length; ++i)
    {
        const auto t = i / demoSampleRate;
        const auto noise = random.nextFloat() * 2.0f - 1.0f;
        // Subtracting part of the previous sample boosts high frequencies relative to lows.
        const auto bright = noise - 0.6f * previous; // tilt the noise upwards
        previous = noise;
        // A 185 Hz tone that decays faster than the noise, for the drum's body.
        const auto body = std::sin (juce::MathConstants<double>::twoPi * 185.0 * t) * std::exp (-t * 30.0);
        const auto sample = (float) (gain * (0.6 * bright * std::exp (-t * 18.0) + 0.5 * body));
        mix.addSample (0, start + i, sample);
        mix.addSample (1, start + i, sample);
    }
}

struct NamedSetting
{
    const char* name;
    Settings settings;
};

// The defaults, for comparison, then every factory preset.
std::vector<NamedSetting> demoSettings()
{
    // The defaults come first, with empty Settings, so every later row can be compared against
    // them.
    std::vector<NamedSetting> settings { { "defaults", {} } };

    for (const auto& preset : factoryPresets)
        settings.push_back ({ preset.id, presetSettings (preset) });

    return settings;
}

juce::String column (const juce::String& text, int width)
{
    // Pads on the left, so text is right-aligned within width.
    return text.paddedLeft (' ', width);
}

juce::String decibels (double gain)
{
    // A gain of 0.5 prints as "-6.0"; zero or negative gains print "-inf" instead of taking a log.
    return gain > 0.0 ? juce::String (juce::Decibels::gainToDecibels (gain), 1) : juce::String ("-inf");
}

juce::Result writeWav (const juce::AudioBuffer<float>& signal, const juce::File& output)
{
    // The output is only committed at the end, after the WAV has been written in full.
    PendingFile pending (output);

    {
        // Inner scope: the writer and its stream are destroyed before commit, so the file is
        // complete when it is committed.
        auto fileStream = pending.createOutputStream();

        if (fileStream == nullptr)
            return juce::Result::fail ("cannot write in " + output.getParentDirectory().getFullPathName());

        std::unique_ptr<juce::OutputStream> stream (std::move (fileStream));
        juce::WavAudioFormat wav;
        // 32 bits per sample at 48 kHz, with as many channels as the buffer.
        auto writer = tarnwell::createWriter (wav, stream, demoSampleRate, signal.getNumChannels(), 32);

        if (writer == nullptr)
            return juce::Result::fail ("cannot write WAV: " + output.getFullPathName());

        if (! writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples()))
            return juce::Result::fail ("write error (disk full?): " + output.getFullPathName());
    }

    return pending.commit();
}
} // namespace

juce::AudioBuffer<float> synthesiseDemoMusic (double sampleRate)
{
    // Only 48 kHz is supported; the argument is otherwise ignored.
    jassertquiet (tarnwell::exactlyEqual (sampleRate, demoSampleRate));
    juce::ignoreUnused (sampleRate);

    // (4 + 1) s × 48000 = 240000 samples, cleared because every helper adds into it.
    juce::AudioBuffer<float> mix (2, (int) (numBeats * beatSeconds * demoSampleRate + demoSampleRate));
    mix.clear();
    // A fixed seed makes the noise, and so the whole piece, identical on every run.
    juce::Random random (20240611);

    // C, A minor, F, G: one chord every two beats, strummed, spread across the stereo field.
    const int chords[4][4] = { { 60, 64, 67, 72 }, { 57, 60, 64, 69 }, { 53, 57, 60, 65 }, { 55, 59, 62, 67 } };
    const int bass[numBeats] = { 36, 43, 33, 40, 29, 36, 31, 38 };

    // Four bars of two beats. Each voice starts 18 ms after the previous one, like a strum, with
    // pans 0.2, 0.4, 0.6 and 0.8.
    for (int bar = 0; bar < 4; ++bar)
        for (int voice = 0; voice < 4; ++voice)
            addPluck (mix, random, bar * 2 * beatSeconds + voice * 0.018, chords[bar][voice], 0.35f,
                      0.2f + 0.2f * (float) voice);

    // Kick on even beats, snare on odd ones; each bass note lasts 90 % of its beat.
    for (int beat = 0; beat < numBeats; ++beat)
    {
        addBassNote (mix, beat * beatSeconds, beatSeconds * 0.9, bass[beat], 0.3f);

        if (beat % 2 == 0)
            addKick (mix, beat * beatSeconds, 0.7f);
        else
            addSnare (mix, random, beat * beatSeconds, 0.35f);
    }

    // Peak at -1 dBFS: hot enough to show the saturation.
    mix.applyGain (juce::Decibels::decibelsToGain (-1.0f) / juce::jmax (mix.getMagnitude (0, mix.getNumSamples()), 1.0e-6f));
    return mix;
}

int runDemo (const juce::File& outputFolder, std::ostream& out, std::ostream& err)
{
    // Prints with the tool's prefix and returns exitFailure, so every error path below is one
    // line.
    auto fail = [&err] (const juce::String& message)
    {
        err << "tarnwell: " << message << std::endl;
        return exitFailure;
    };

    // Checked first because createDirectory cannot turn an existing file into a folder; an
    // existing folder is accepted.
    if (outputFolder.existsAsFile())
        return fail ("demo folder is a file: " + outputFolder.getFullPathName());

    if (const auto result = outputFolder.createDirectory(); result.failed())
        return fail ("cannot create " + outputFolder.getFullPathName() + ": " + result.getErrorMessage());

    const auto input = outputFolder.getChildFile ("input.wav");

    // The input is written once and then read by every render job below.
    if (const auto result = writeWav (synthesiseDemoMusic (demoSampleRate), input); result.failed())
        return fail (result.getErrorMessage());

    out << "Demo music (" << numBeats * beatSeconds + 1.0 << " s, stereo, 48 kHz) -> " << input.getFullPathName() << "\n\n"
        << "Setting           Peak dBFS  RMS dBFS  2nd dBc  3rd dBc  Parameters\n";

    for (const auto& setting : demoSettings())
    {
        // Checked between settings, so an interrupt leaves the files of completed settings in
        // place.
        if (interruptRequested())
        {
            err << "tarnwell: interrupted" << std::endl;
            return exitInterrupted;
        }

        RenderJob job;
        job.input = input;
        job.output = outputFolder.getChildFile (juce::String (setting.name) + ".wav");
        job.settings = setting.settings;
        // Overwrite lets a rerun replace earlier demo files; the summary is switched off so the
        // table is what gets printed per setting.
        job.overwrite = true;
        job.printSummary = false;

        RenderStats stats;

        // A render failure returns render's own exit code unchanged.
        if (const auto code = render (job, out, err, &stats); code != exitSuccess)
            return code;

        Measurement measurement;

        // The plot comes from a fresh measurement of the same settings, not from the rendered demo
        // audio.
        if (const auto result = measure (setting.settings, {}, measurement); result.failed())
            return fail (result.getErrorMessage());

        if (const auto result = writePng (drawPlot (measurement), outputFolder.getChildFile (juce::String (setting.name) + ".png"));
            result.failed())
            return fail (result.getErrorMessage());

        // Column widths line up with the header printed above the loop.
        out << juce::String (setting.name).paddedRight (' ', 16) << column (decibels (stats.peak), 11)
            << column (decibels (stats.rms()), 10) << column (juce::String (measurement.harmonicRelativeDb (2), 1), 9)
            << column (juce::String (measurement.harmonicRelativeDb (3), 1), 9) << "  " << measurement.settingsText
            << "\n";
    }

    out << "\nWrote input.wav and a WAV and a PNG plot per setting to " << outputFolder.getFullPathName() << std::endl;
    return exitSuccess;
}
} // namespace tarnwell::cli
