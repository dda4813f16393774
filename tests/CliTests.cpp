/*
 * Tests the tarnwell command line: rendering single files, batches and streams, and the params,
 * plot, state, demo, guide and version commands. Most tests call runTarnwell in this process, with
 * string streams for standard input, output and error. Tests that need signals, pipes or a real
 * command line start the built executable as a child process or through bash. Each test works in
 * its own ScratchFolder. A result is checked against the processor driven directly
 * (processLikeAHost) or against a render to a file, often byte for byte, and folder snapshots
 * taken before and after show that refused or interrupted runs leave every file as it was.
 */
#include "cli/Cli.h"
#include "render/Hosting.h"
#include "render/Oversampler.h"
#include "support/BuiltProgram.h"
#include "support/ChildProgram.h"
#include "support/SymbolicLink.h"
#include "support/TestHost.h"

#include <gtest/gtest.h>

#include <complex>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <numeric>
#include <sstream>
#include <string_view>
#include <thread>

#if JUCE_LINUX || JUCE_MAC
 #include <sys/wait.h>
#endif

namespace
{
// The outcome of one in-process run: the exit code and everything written to standard output and
// standard error.
struct Run
{
    int code;
    std::string out;
    std::string err;
};

// Runs tarnwell in this process; `standardInput` is what "-" reads.
Run runCli (const juce::StringArray& args, const std::string& standardInput = {})
{
    // With the default empty text, an input of "-" reads nothing; the test at the end of the
    // stream tests relies on that to get "input is empty".
    std::istringstream in (standardInput);
    std::ostringstream out, err;
    // The arguments start with the command ("render", "params", ...); there is no program name in
    // front.
    const auto code = tarnwell::cli::runTarnwell (args, in, out, err);
    return { code, out.str(), err.str() };
}

std::filesystem::path toPath (const juce::File& file)
{
    // The conversion goes through UTF-8, so names with letters outside ASCII keep them in the
    // std::filesystem path on every system.
    return std::filesystem::u8path (file.getFullPathName().toStdString());
}

// A second name for a file: a symbolic link, or a hard link where the system refuses those (Windows
// lets only administrators and Developer Mode make symbolic links).
void makeLink (const juce::File& file, const juce::File& link)
{
    // If the hard link cannot be made either, create_hard_link throws, and the test fails there
    // instead of running without the second name.
    if (! createSymbolicLink (file, link))
        std::filesystem::create_hard_link (toPath (file), toPath (link));
}

int countLines (const std::string& text)
{
    // Only newline characters are counted, so text whose last line has no "\n" counts one line
    // fewer: "a\nb" gives 1 and "a\n" gives 1.
    return (int) std::count (text.begin(), text.end(), '\n');
}

// A fresh folder per test, removed with everything in it.
struct ScratchFolder
{
    // Unique across processes: ctest runs tests in parallel.
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("tarnwell-cli-test-" + juce::Uuid().toString());

    // The folder is created empty, because the Uuid makes the name new on each construction.
    ScratchFolder() { folder.createDirectory(); }
    // The folder is removed with its contents even when an ASSERT ends the test early, because the
    // destructor still runs.
    ~ScratchFolder() { folder.deleteRecursively(); }

    // Gives the file for a name inside the folder, which need not exist yet.
    juce::File operator/ (const juce::String& name) const { return folder.getChildFile (name); }
    // Gives the full path as text, ready to be put into command-line arguments.
    juce::String path (const juce::String& name) const { return folder.getChildFile (name).getFullPathName(); }

    // Every file below the folder, hidden ones included, with a digest of its contents.
    std::map<juce::String, size_t> snapshot() const
    {
        // Keys are paths relative to the folder and values are content hashes, so two equal maps
        // mean the same files with the same bytes. Folders are not entries: a folder left empty
        // does not change the snapshot.
        std::map<juce::String, size_t> files;

        // The search is recursive, so files in subfolders such as "out" or "in/other" are counted
        // too.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        {
            juce::MemoryBlock contents;
            entry.getFile().loadFileAsData (contents);
            // The whole file is hashed as one string_view; an empty file gets the hash of the
            // empty view.
            files[entry.getFile().getRelativePathFrom (folder)] =
                std::hash<std::string_view> {}({ static_cast<const char*> (contents.getData()), contents.getSize() });
        }

        return files;
    }

    // Counts only the files directly in the folder, not those in subfolders.
    int countFiles() const { return folder.getNumberOfChildFiles (juce::File::findFiles); }
};

// A short signal with different content per channel, quiet and hot parts, and an odd length.
juce::AudioBuffer<float> testSignal (int numChannels, int numSamples)
{
    // The fixed seed makes every call with the same sizes give the same samples, so a render and a
    // reference made from separate calls agree.
    juce::AudioBuffer<float> signal (numChannels, numSamples);
    juce::Random random (42);

    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numSamples; ++i)
        {
            // The envelope rises linearly from 0.05 at the start to almost 1.15 at the end;
            // halfway, for example, it is 0.05 + 0.55 = 0.6.
            const auto envelope = 0.05f + 1.1f * (float) i / (float) numSamples;
            // The slow tone's frequency is multiplied by channel + 1, so the channels differ. The
            // two sines together reach up to 1.3, so near the end samples exceed full scale.
            const auto tone = std::sin (0.031f * (float) i * (float) (channel + 1)) + 0.3f * std::sin (0.2f * (float) i);
            // The noise adds at most ±0.005, which keeps even a silent-looking stretch from being
            // all zeros.
            signal.setSample (channel, i, envelope * tone + 0.01f * (random.nextFloat() - 0.5f));
        }

    return signal;
}

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& signal, double sampleRate, int bits = 32)
{
    // The old file is deleted first: a JUCE file output stream opened on an existing file writes
    // at its end instead of replacing it.
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    // The 32-bit default writes a float WAV, which reads back exactly; the render tests compare
    // against it bit for bit.
    auto writer = tarnwell::createWriter (wav, stream, sampleRate, signal.getNumChannels(), bits);
    // An ASSERT here returns only from writeWav. The calling test carries on and then fails on the
    // missing or short file.
    ASSERT_NE (writer, nullptr);
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples()));
}

struct Audio
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    bool isFloat = false;
};

// Every format of the basic set is registered, and the reader is chosen by the file's content.
Audio readAudio (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    Audio audio;

    // When no reader accepts the file, the result has no channels, no samples and a rate of 0, so
    // callers fail on those checks instead of dereferencing anything.
    if (reader == nullptr)
        return audio;

    audio.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    // The whole file is read in one call; lengthInSamples is narrowed to int, which the short test
    // files stay far within.
    reader->read (&audio.samples, 0, (int) reader->lengthInSamples, 0, true, true);
    audio.sampleRate = reader->sampleRate;
    audio.bitsPerSample = (int) reader->bitsPerSample;
    audio.isFloat = reader->usesFloatingPointData;
    return audio;
}

// What a host gives: the processor driven directly, block by block, through one host buffer.
juce::AudioBuffer<float> processLikeAHost (const juce::AudioBuffer<float>& input, double sampleRate, int blockSize,
                                           const juce::MemoryBlock& state,
                                           const std::vector<std::pair<juce::String, float>>& values)
{
    // A fresh processor per call, so no settings or filter memory carry over from an earlier
    // reference.
    OrvaneAudioProcessor processor;
    // Mono for one channel and stereo for anything else; the tests pass only one or two channels.
    const auto set = input.getNumChannels() == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    // EXPECT rather than ASSERT: a refused layout is reported, and the run still produces output
    // to compare.
    EXPECT_TRUE (processor.setBusesLayout (layout));

    // The saved state comes first and the single values go on top of it, the order in which render
    // applies --state and then --set. An empty block leaves the defaults.
    if (state.getSize() > 0)
        processor.setStateInformation (state.getData(), (int) state.getSize());

    for (const auto& [id, value] : values)
        setParameter (processor, id, value);

    // Called after the state and parameters are set, so preparation sees the final settings.
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> output (input.getNumChannels(), input.getNumSamples());
    // One buffer reused for every block, as a host would, so a processor that kept pointers or
    // sizes from an earlier block would show it.
    juce::AudioBuffer<float> hostBuffer (input.getNumChannels(), blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < input.getNumSamples(); start += blockSize)
    {
        const auto length = std::min (blockSize, input.getNumSamples() - start);
        // Without reallocating, only the last block shrinks. 3001 samples at 512 give five blocks
        // of 512 and one of 441, and at block size 1 there are 3001 calls.
        hostBuffer.setSize (input.getNumChannels(), length, false, false, true);

        for (int channel = 0; channel < input.getNumChannels(); ++channel)
            hostBuffer.copyFrom (channel, 0, input, channel, start, length);

        // The MIDI buffer stays empty for the whole run.
        processor.processBlock (hostBuffer, midi);

        for (int channel = 0; channel < input.getNumChannels(); ++channel)
            output.copyFrom (channel, start, hostBuffer, channel, 0, length);
    }

    return output;
}
} // namespace

TEST (TarnwellRender, OutputEqualsTheProcessorDrivenByAHostBitForBit)
{
    // One render setup. The same settings are given twice, as command-line text for the CLI and as
    // numbers for processLikeAHost, so the CLI's text parsing is checked as well.
    struct Case
    {
        const char* name;
        int numChannels;
        double sampleRate;
        int blockSize;
        juce::StringArray setArguments;                     // what the user types
        std::vector<std::pair<juce::String, float>> values; // the same settings as values
        std::vector<std::pair<juce::String, float>> state;  // saved by a processor, loaded with --state
        bool stateAsXml;
        bool oversampleOnceSaid;                            // "--oversample 1" given: still the host's rate
    };

    // All seven parameters at once. The type parameters take an index here: beautyType 3 is "D"
    // among A to E, and beastType 3 is "Y" among V to Z, matching the texts in the second case.
    const std::vector<std::pair<juce::String, float>> everything {
        { beautyID, 62.5f }, { beautyTypeID, 3.0f }, { beautyFilterID, 1800.0f }, { beastID, 30.0f },
        { beastTypeID, 3.0f }, { beastFilterID, 3000.0f }, { outputID, -4.5f }
    };

    // The cases vary channels, rate, block size (down to one sample), settings, and a state given
    // as binary or as XML.
    const Case cases[] = {
        { "stereo at defaults, default block", 2, 48000.0, 512, {}, {}, {}, false, false },
        { "mono, every parameter set, odd block", 1, 44100.0, 100,
          { "beauty=62.5", "beautyType=D", "beautyFilter=1800 Hz", "beast=30", "beastType=Y", "beastFilter=3000",
            "output=-4.5 dB" },
          everything, {}, false, true },
        { "stereo, block of one sample", 2, 96000.0, 1, { "beast=80", "beastType=X" },
          { { beastID, 80.0f }, { beastTypeID, 2.0f } }, {}, false, true },
        { "saved state, then --set on top", 2, 48000.0, 256, { "beauty=20" }, { { beautyID, 20.0f } },
          { { beautyID, 70.0f }, { beastID, 55.0f }, { beastTypeID, 1.0f }, { outputID, -9.0f } }, false, false },
        { "state as plain XML", 1, 48000.0, 512, {}, {}, { { beautyID, 40.0f }, { beautyFilterID, 900.0f } }, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScratchFolder scratch;
        // 3001 samples is not a multiple of any block size here except 1, so the last block is
        // always a partial one.
        const auto input = testSignal (c.numChannels, 3001);
        // The input is a 32-bit float WAV, so the CLI reads exactly the samples that
        // processLikeAHost is given.
        writeWav (scratch / "in.wav", input, c.sampleRate);

        juce::StringArray args { "render", scratch.path ("in.wav"), scratch.path ("out.wav"), "--block-size",
                                 juce::String (c.blockSize) };

        for (const auto& setting : c.setArguments)
            args.addArray (juce::StringArray { "--set", setting });

        if (c.oversampleOnceSaid)
            args.addArray (juce::StringArray { "--oversample", "1" });

        juce::MemoryBlock state;

        if (! c.state.empty())
        {
            // stateWithValues gives the block a processor saves with these values.
            // processLikeAHost loads the same block, so both sides start from the same state.
            state = stateWithValues (c.state);
            const auto stateFile = scratch / "preset.state";

            if (c.stateAsXml)
                stateFile.replaceWithText (juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize())->toString());
            else
                stateFile.replaceWithData (state.getData(), state.getSize());

            args.addArray (juce::StringArray { "--state", stateFile.getFullPathName() });
        }

        const auto run = runCli (args);
        // ASSERT ends the whole test, so later cases do not run after a failed render.
        ASSERT_EQ (run.code, 0) << run.err;

        const auto rendered = readAudio (scratch / "out.wav");
        // The reference uses the case's block size, because the CLI must reproduce a host's block
        // boundaries to be bit-exact.
        const auto expected = processLikeAHost (input, c.sampleRate, c.blockSize, state, c.values);

        // With no --bit-depth, a WAV output is 32-bit float at the input's rate and length.
        EXPECT_TRUE (rendered.isFloat);
        EXPECT_EQ (rendered.bitsPerSample, 32);
        EXPECT_EQ (rendered.sampleRate, c.sampleRate);
        ASSERT_EQ (rendered.samples.getNumChannels(), c.numChannels);
        ASSERT_EQ (rendered.samples.getNumSamples(), input.getNumSamples());

        for (int channel = 0; channel < c.numChannels; ++channel)
            EXPECT_EQ (std::memcmp (rendered.samples.getReadPointer (channel), expected.getReadPointer (channel),
                                    sizeof (float) * (size_t) input.getNumSamples()),
                       0)
                << "channel " << channel;

        // The processor must actually have changed the signal, or the comparison proves little.
        EXPECT_NE (std::memcmp (rendered.samples.getReadPointer (0), input.getReadPointer (0), sizeof (float) * 100), 0);
    }
}

TEST (TarnwellRender, ReadsParameterTextsOnlyAsWritten)
{
    // One text typed for one parameter, and whether it is accepted. value is the plain value it
    // must give, compared to within 0.001.
    struct Case
    {
        // A reference to the global ID; the IDs outlive the array.
        const juce::String& id;
        const char* text;
        bool accepted;
        float value;
    };

    // The cases show the rules: letters and OFF only in upper case, surrounding spaces allowed, a
    // unit only when it is the right one, and nothing outside the range. Values snap to the
    // parameter's step, so "2650.6" gives 2651 with step 1 and "33.333" gives 33.33 with step
    // 0.01.
    const Case cases[] = {
        { beautyTypeID, "C", true, 2.0f },
        { beautyTypeID, " E ", true, 4.0f },
        { beautyTypeID, "c", false, 0 },
        { beautyTypeID, "F", false, 0 },
        { beautyTypeID, "3", false, 0 },
        { beautyTypeID, "0", false, 0 },
        { beastTypeID, "W", true, 1.0f },
        { beastTypeID, "A", false, 0 },
        { beautyFilterID, "OFF", true, 10000.0f },
        { beautyFilterID, "off", false, 0 },
        { beautyFilterID, "2650 Hz", true, 2650.0f },
        { beautyFilterID, "2650", true, 2650.0f },
        { beautyFilterID, "2650Hz", true, 2650.0f },
        { beautyFilterID, "2650.6", true, 2651.0f },
        { beautyFilterID, "2650 kHz", false, 0 },
        { beautyFilterID, "150", false, 0 },
        { beautyFilterID, "bright", false, 0 },
        { beastFilterID, "OFF", true, 8000.0f },
        { beastFilterID, "7999 Hz", true, 7999.0f },
        { beastFilterID, "9000", false, 0 },
        { outputID, "-6", true, -6.0f },
        { outputID, "-6 dB", true, -6.0f },
        { outputID, "0", true, 0.0f },
        { outputID, "-36.00", true, -36.0f },
        { outputID, "+3", false, 0 },
        { outputID, "-50", false, 0 },
        { outputID, "-6 Hz", false, 0 },
        { outputID, "loud", false, 0 },
        { beautyID, "50", true, 50.0f },
        { beautyID, "50.00", true, 50.0f },
        { beautyID, "50%", true, 50.0f },
        { beautyID, "33.333", true, 33.33f },
        { beautyID, "1e1", true, 10.0f },
        { beautyID, "100", true, 100.0f },
        { beautyID, "101", false, 0 },
        { beautyID, "half", false, 0 },
        { beautyID, "50 percent", false, 0 },
        { beastID, "", false, 0 },
        { beastID, "nan", false, 0 },
    };

    // One processor serves every case, because readParameterText only reads the parameter and does
    // not set it.
    OrvaneAudioProcessor processor;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id + " = \"" + c.text + "\"");
        // getParameter is dereferenced without a check, so every ID in the cases must exist on the
        // processor.
        const auto& parameter = *processor.apvts.getParameter (c.id);
        const auto reading = tarnwell::cli::readParameterText (parameter, c.text);

        EXPECT_EQ (reading.ok, c.accepted) << reading.error;

        // The reading is normalised; converting it back gives plain units comparable with c.value.
        if (c.accepted)
            EXPECT_NEAR (parameter.convertFrom0to1 (reading.normalisedValue), c.value, 1.0e-3f);
        else
            EXPECT_TRUE (reading.error.contains (c.id)) << reading.error;
    }
}

// A factory preset, by its ID or its name, renders exactly as its seven values set one by one on
// the processor; --set options go on top of it, whatever their place on the command line.
TEST (TarnwellRender, EveryPresetRendersAsItsValuesSetOneByOne)
{
    // One input file serves all cases; each case overwrites the same out.wav.
    ScratchFolder scratch;
    const auto input = testSignal (2, 3001);
    writeWav (scratch / "in.wav", input, 48000.0);

    // The preset's values are paired with parameterIDs() by position, so both lists must keep the
    // same order of the seven parameters.
    const auto valuesOf = [] (const FactoryPreset& preset)
    {
        std::vector<std::pair<juce::String, float>> values;
        const auto presetValues = preset.values();

        for (size_t index = 0; index < presetValues.size(); ++index)
            values.emplace_back (parameterIDs()[(int) index], presetValues[index]);

        return values;
    };

    struct Case
    {
        juce::String name;
        juce::StringArray options;
        std::vector<std::pair<juce::String, float>> values;
    };

    std::vector<Case> cases;

    // One case per factory preset, chosen by its ID.
    for (const auto& preset : factoryPresets)
        cases.push_back ({ preset.id, { "--preset", preset.id }, valuesOf (preset) });

    // The last preset is the one the case below names "Dark Fuzz". The output value is appended
    // after the preset's own, so processLikeAHost sets -12 last. The CLI must do the same even
    // though --set comes first on the command line.
    auto darkFuzzQuieter = valuesOf (factoryPresets[numFactoryPresets - 1]);
    darkFuzzQuieter.emplace_back (outputID, -12.0f);
    cases.push_back ({ "by its name, with --set before it", { "--set", "output=-12", "--preset", "Dark Fuzz" }, darkFuzzQuieter });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // --overwrite because every case writes to the same out.wav left by the case before.
        juce::StringArray args { "render", scratch.path ("in.wav"), scratch.path ("out.wav"), "--overwrite" };
        args.addArray (c.options);
        const auto run = runCli (args);
        ASSERT_EQ (run.code, 0) << run.err;

        const auto rendered = readAudio (scratch / "out.wav");
        // Block size 512 matches the render's default, since these runs give no --block-size.
        const auto expected = processLikeAHost (input, 48000.0, 512, {}, c.values);
        ASSERT_EQ (rendered.samples.getNumSamples(), input.getNumSamples());

        for (int channel = 0; channel < 2; ++channel)
            EXPECT_EQ (std::memcmp (rendered.samples.getReadPointer (channel), expected.getReadPointer (channel),
                                    sizeof (float) * (size_t) input.getNumSamples()),
                       0)
                << "channel " << channel;
    }
}

TEST (TarnwellRender, RefusesBadInputWithOneLineAndLeavesFilesAlone)
{
    struct Case
    {
        const char* name;
        // The arguments are built from the scratch folder of each case, because every case gets a
        // folder of its own.
        std::function<juce::StringArray (const ScratchFolder&)> args;
        // 1 where a file or its content is at fault, 2 where the command line is.
        int code;
        const char* message;
    };

    // render with the two names resolved inside the folder and any extra options after them.
    auto render = [] (const ScratchFolder& s, const juce::String& input, const juce::String& output,
                      const juce::StringArray& extra = {})
    {
        juce::StringArray args { "render", s.path (input), s.path (output) };
        args.addArray (extra);
        return args;
    };

    // Each case is refused before anything is written. The "entity" case must be refused rather
    // than expanded, and "--preset with --state" fails as a usage error before notes.txt is read
    // as a state.
    const Case cases[] = {
        { "missing input", [&] (auto& s) { return render (s, "missing.wav", "out.wav"); }, 1, "not found" },
        { "input is not audio", [&] (auto& s) { return render (s, "notes.wav", "out.wav"); }, 1, "unknown format" },
        { "unknown input format", [&] (auto& s) { return render (s, "notes.txt", "out.wav"); }, 1, "unknown format" },
        { "empty input", [&] (auto& s) { return render (s, "empty.wav", "out.wav"); }, 1, "empty" },
        { "damaged WAV, named .aiff", [&] (auto& s) { return render (s, "damaged.aiff", "out.wav"); }, 1, "damaged WAV" },
        { "Ogg page without Vorbis", [&] (auto& s) { return render (s, "damaged.oga", "out.wav"); }, 1, "damaged Ogg Vorbis" },
        { "MP3 name, nothing of MP3 inside", [&] (auto& s) { return render (s, "notes.mp3", "out.wav"); }, 1, "damaged MP3" },
        { "three channels", [&] (auto& s) { return render (s, "three.wav", "out.wav"); }, 1, "3 channels" },
        { "unknown parameter", [&] (auto& s) { return render (s, "in.wav", "out.wav", { "--set", "drive=3" }); }, 2, "unknown parameter" },
        { "lower-case OFF", [&] (auto& s) { return render (s, "in.wav", "out.wav", { "--set", "beautyFilter=off" }); }, 2, "beautyFilter" },
        { "lower-case curve letter", [&] (auto& s) { return render (s, "in.wav", "out.wav", { "--set", "beautyType=c" }); }, 2, "beautyType" },
        { "a word for a number", [&] (auto& s) { return render (s, "in.wav", "out.wav", { "--set", "output=loud" }); }, 2, "output" },
        { "--set without =", [&] (auto& s) { return render (s, "in.wav", "out.wav", { "--set", "beauty" }); }, 2, "ID=VALUE" },
        { "block size 0", [&] (auto& s) { return render (s, "in.wav", "out.wav", { "--block-size", "0" }); }, 2, "block size" },
        { "block size not a number", [&] (auto& s) { return render (s, "in.wav", "out.wav", { "--block-size", "big" }); }, 2, "block size" },
        { "block size too large", [&] (auto& s) { return render (s, "in.wav", "out.wav", { "--block-size", "70000" }); }, 2, "block size" },
        { "bit depth 32", [&] (auto& s) { return render (s, "in.wav", "out.wav", { "--bit-depth", "32" }); }, 2, "bit depth" },
        { "oversampling 3", [&] (auto& s) { return render (s, "in.wav", "out.wav", { "--oversample", "3" }); }, 2, "oversampling factor" },
        { "oversampling 0", [&] (auto& s) { return render (s, "in.wav", "out.wav", { "--oversample=0" }); }, 2, "oversampling factor" },
        { "oversampling 32", [&] (auto& s) { return render (s, "in.wav", "out.wav", { "--oversample", "32" }); }, 2, "oversampling factor" },
        { "oversampling without a factor", [&] (auto& s) { return render (s, "in.wav", "out.wav", { "--oversample" }); }, 2, "oversampling factor" },
        { "existing output", [&] (auto& s) { return render (s, "in.wav", "existing.wav"); }, 1, "--overwrite" },
        { "output is the input", [&] (auto& s) { return render (s, "in.wav", "in.wav", { "--overwrite" }); }, 1, "input" },
        { "output is the input through a link", [&] (auto& s) { return render (s, "in.wav", "link.wav", { "--overwrite" }); }, 1, "input" },
        { "unknown output format", [&] (auto& s) { return render (s, "in.wav", "out.mp3"); }, 2, "output format" },
        { "missing output folder", [&] (auto& s) { return render (s, "in.wav", "nowhere/out.wav"); }, 1, "folder" },
        { "missing state file", [&] (auto& s) { return render (s, "in.wav", "out.wav", { "--state", s.path ("none.state") }); }, 1, "state" },
        { "state file of another kind", [&] (auto& s) { return render (s, "in.wav", "out.wav", { "--state", s.path ("notes.txt") }); }, 1, "state" },
        { "XML state of another plug-in", [&] (auto& s) { return render (s, "in.wav", "out.wav", { "--state", s.path ("other.xml") }); }, 1, "PARAMETERS" },
        { "state with a self-referencing entity", [&] (auto& s) { return render (s, "in.wav", "out.wav", { "--state", s.path ("entity.xml") }); }, 1, "not a saved state" },
        { "a NaN parameter text", [&] (auto& s) { return render (s, "in.wav", "out.wav", { "--set", "beauty=nan" }); }, 2, "beauty" },
        { "unknown preset, the known ones listed", [&] (auto& s) { return render (s, "in.wav", "out.wav", { "--preset", "tape glue" }); }, 2, "tape-glue" },
        { "--preset without a name", [&] (auto& s) { return render (s, "in.wav", "out.wav", { "--preset" }); }, 2, "--preset" },
        { "--preset with --state", [&] (auto& s) { return render (s, "in.wav", "out.wav", { "--preset", "dark-fuzz", "--state", s.path ("notes.txt") }); }, 2, "--state" },
        { "missing output argument", [&] (auto& s) { return juce::StringArray { "render", s.path ("in.wav") }; }, 2, "OUTPUT" },
        { "unknown option", [&] (auto& s) { return render (s, "in.wav", "out.wav", { "--fast" }); }, 2, "--fast" },
        { "unknown command", [] (auto&) { return juce::StringArray { "bounce" }; }, 2, "unknown command" },
        { "plot to an existing file", [] (auto& s) { return juce::StringArray { "plot", s.path ("existing.png") }; }, 1, "--overwrite" },
        { "plot not to a PNG", [] (auto& s) { return juce::StringArray { "plot", s.path ("plot.jpg") }; }, 2, "png" },
        { "plot with a bad value", [] (auto& s) { return juce::StringArray { "plot", "--set", "beastType=x", s.path ("plot.png") }; }, 2, "beastType" },
        { "guide without a folder", [] (auto&) { return juce::StringArray { "guide" }; }, 2, "OUTDIR" },
        { "guide into a file", [] (auto& s) { return juce::StringArray { "guide", s.path ("existing.png") }; }, 1, "is a file" },
        { "plot oversampled 6 times", [] (auto& s) { return juce::StringArray { "plot", "--oversample", "6", s.path ("plot.png") }; }, 2, "oversampling factor" },
        { "state cannot be oversampled", [] (auto& s) { return juce::StringArray { "state", "--oversample", "2", s.path ("out.state") }; }, 2, "--oversample" },
        { "alias with an argument", [] (auto&) { return juce::StringArray { "alias", "now" }; }, 2, "now" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScratchFolder scratch;
        // The same fixtures for every case, whether the case uses them or not, so each case must
        // leave all of them alone.
        writeWav (scratch / "in.wav", testSignal (2, 2000), 48000.0);
        writeWav (scratch / "three.wav", testSignal (3, 2000), 48000.0);
        writeWav (scratch / "existing.wav", testSignal (1, 100), 48000.0);
        (scratch / "existing.png").replaceWithText ("an earlier picture");
        (scratch / "notes.wav").replaceWithText ("not audio at all");
        (scratch / "notes.txt").replaceWithText ("not audio at all");
        (scratch / "notes.mp3").replaceWithText ("not audio at all");
        (scratch / "empty.wav").create();
        (scratch / "damaged.aiff").replaceWithText ("RIFF1234WAVEjunkjunkjunk");
        (scratch / "damaged.oga").replaceWithText ("OggS and then nothing an Ogg reader could use");
        (scratch / "other.xml").replaceWithText ("<?xml version=\"1.0\"?><SOMETHINGELSE><PARAM id=\"beauty\" value=\"50\"/></SOMETHINGELSE>");
        (scratch / "entity.xml").replaceWithText ("<!DOCTYPE PARAMETERS [<!ENTITY a \"&a;\">]><PARAMETERS><PARAM id=\"beauty\" value=\"&a;\"/></PARAMETERS>");
        // link.wav is a second name for in.wav, so "output is the input through a link" must
        // compare the files themselves, not their names.
        makeLink (scratch / "in.wav", scratch / "link.wav");
        // The snapshot is taken after every fixture is in place, so any file the failed run
        // creates, changes or removes shows up in the comparison.
        const auto before = scratch.snapshot();

        const auto run = runCli (c.args (scratch));

        EXPECT_EQ (run.code, c.code);
        // Exactly one newline on standard error: one message, and no progress or extra lines.
        EXPECT_EQ (countLines (run.err), 1) << run.err;
        EXPECT_NE (run.err.find (c.message), std::string::npos) << run.err;
        // A refused run prints no summary.
        EXPECT_TRUE (run.out.empty()) << run.out;
        EXPECT_EQ (scratch.snapshot(), before) << "files were added, removed or changed";
    }
}

namespace
{
// A silent MPEG-1 layer III stream: 44.1 kHz stereo frames of 128 kbit/s whose side information
// and main data are all zero. Nothing here can encode MP3, and silence is enough to show that the
// framework's decoder reads the stream through the renderer; a tag in front is optional.
juce::MemoryBlock silentMp3 (int numFrames, bool withTag)
{
    // The stream is built in memory; the caller writes it to a file or a string.
    juce::MemoryOutputStream stream;

    if (withTag)
    {
        const unsigned char tag[] = { 'I', 'D', '3', 3, 0, 0, 0, 0, 0, 10 }; // then ten bytes of padding
        stream.write (tag, sizeof (tag));
        // The ten bytes of padding follow the ten-byte tag header.
        stream.writeRepeatedByte (0, 10);
    }

    for (int frame = 0; frame < numFrames; ++frame)
    {
        const unsigned char header[] = { 0xff, 0xfb, 0x90, 0x00 };
        stream.write (header, sizeof (header));
        // 4 header bytes and 413 zero bytes make each frame 417 bytes, so 20 frames come to 8340
        // bytes.
        stream.writeRepeatedByte (0, 417 - sizeof (header)); // 144 * 128000 / 44100 bytes per frame
    }

    return stream.getMemoryBlock();
}
} // namespace

// Files are read by what they hold: a file renders the same under any name as under its own.
TEST (TarnwellRender, ReadsInputByContentWhateverItsName)
{
    struct Case
    {
        // A case is one file written in one format and then copied under another name.
        const char* name;
        const char* written;  // the format's own name for the file
        const char* renamed;  // the name the render is given
    };

    const Case cases[] = {
        { "Ogg Vorbis as .oga", "sound.ogg", "sound.oga" },
        { "Ogg Vorbis named .wav", "sound.ogg", "sound.wav" },
        { "FLAC named .aiff", "take.flac", "take.aiff" },
        { "AIFF named .wav", "take.aiff", "take.wav" },
        { "WAV without an extension", "take.wav", "take" },
        { "MP3", "silence.mp3", "silence.mp3" },
        { "MP3 with a tag, named .dat", "tagged.mp3", "tagged.dat" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScratchFolder scratch;
        // Written under the format's own name first, so the writer below can be chosen by
        // extension.
        const auto original = scratch / ("original-" + juce::String (c.written));
        const auto signal = testSignal (2, 4410);

        // MP3 files come from silentMp3, with a tag when the name starts with "tagged".
        if (original.hasFileExtension ("mp3"))
        {
            const auto mp3 = silentMp3 (20, juce::String (c.written).startsWith ("tagged"));
            original.replaceWithData (mp3.getData(), mp3.getSize());
        }
        else
        {
            juce::AudioFormatManager formats;
            formats.registerBasicFormats();
            auto* format = formats.findFormatForFileExtension (original.getFileExtension());
            ASSERT_NE (format, nullptr);
            std::unique_ptr<juce::OutputStream> stream (original.createOutputStream());
            const auto lossy = original.hasFileExtension ("ogg");
            // Ogg is written from float data with 5 as the last argument; the lossless formats get
            // 16 bits and 0.
            auto writer = tarnwell::createWriter (*format, stream, 44100.0, 2, lossy ? 32 : 16, lossy ? 5 : 0);
            ASSERT_NE (writer, nullptr);
            ASSERT_TRUE (writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples()));
        }

        // The copy has the same bytes under the new name, so only the name differs between the two
        // renders.
        ASSERT_TRUE (original.copyFileTo (scratch / c.renamed));

        // Both renders run with no options, so their outputs can differ only if the name changed
        // how the input was read.
        const auto asNamed = runCli ({ "render", scratch.path ("original-" + juce::String (c.written)), scratch.path ("as-named.wav") });
        const auto asRenamed = runCli ({ "render", scratch.path (c.renamed), scratch.path ("as-renamed.wav") });
        ASSERT_EQ (asNamed.code, 0) << asNamed.err;
        ASSERT_EQ (asRenamed.code, 0) << asRenamed.err;

        const auto rendered = readAudio (scratch / "as-renamed.wav");
        EXPECT_EQ (rendered.sampleRate, 44100.0);
        EXPECT_EQ (rendered.samples.getNumChannels(), 2);
        // A lower bound rather than 4410, because the MP3 cases hold 20 frames of 1152 samples
        // each, 23040 in all.
        EXPECT_GT (rendered.samples.getNumSamples(), 4000);
        // Identical output files show that the reader was chosen by content alone.
        EXPECT_TRUE ((scratch / "as-renamed.wav").hasIdenticalContentTo (scratch / "as-named.wav"));
    }
}

// The summary tells the truth about what was written: a NaN in the input passes through the
// plug-in, and the summary counts it; a NaN in a state is a value without a number.
TEST (TarnwellRender, CountsSamplesThatAreNotFiniteAndReadsNanStatesAsNoNumber)
{
    ScratchFolder scratch;
    auto signal = testSignal (2, 2000);
    // One NaN per channel, so the count must be 2 across the channels.
    signal.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
    signal.setSample (1, 1500, std::numeric_limits<float>::quiet_NaN());
    writeWav (scratch / "nan.wav", signal, 48000.0);
    writeWav (scratch / "in.wav", testSignal (2, 2000), 48000.0);
    (scratch / "nan.xml").replaceWithText ("<PARAMETERS><PARAM id=\"beauty\" value=\"nan\"/><PARAM id=\"beastFilter\" value=\"-NAN\"/></PARAMETERS>");

    const auto passedThrough = runCli ({ "render", scratch.path ("nan.wav"), scratch.path ("nan-out.wav") });
    ASSERT_EQ (passedThrough.code, 0) << passedThrough.err;
    EXPECT_NE (passedThrough.out.find ("2 samples not finite"), std::string::npos) << passedThrough.out;
    // The summary must not contain "-inf".
    EXPECT_EQ (passedThrough.out.find ("-inf"), std::string::npos) << passedThrough.out;

    const auto fromState = runCli ({ "render", scratch.path ("in.wav"), scratch.path ("state-out.wav"), "--state", scratch.path ("nan.xml") });
    ASSERT_EQ (fromState.code, 0) << fromState.err;
    EXPECT_EQ (fromState.out.find ("not finite"), std::string::npos) << fromState.out;
    // Loading NaN from a state must not put a non-finite sample into the output.
    EXPECT_NE (fromState.out.find ("Beast Filter 500 Hz"), std::string::npos) << fromState.out;

    const auto rendered = readAudio (scratch / "state-out.wav");
    // With the state's NaNs read in, every sample stays within tarnwell::outputTrim in magnitude.
    for (int channel = 0; channel < rendered.samples.getNumChannels(); ++channel)
        for (int i = 0; i < rendered.samples.getNumSamples(); ++i)
            ASSERT_LE (std::abs (rendered.samples.getSample (channel, i)), tarnwell::outputTrim) << i;
}

TEST (TarnwellRender, WritesTheFormatTheExtensionNames)
{
    struct Case
    {
        const char* output;
        // nullptr means no --bit-depth option, leaving the format's default.
        const char* bitDepth;
        int numChannels;
        // 0 marks the lossy Ogg case, where bit depth and sample values are not checked.
        int bitsPerSample;
        bool isFloat;
        // The largest allowed difference from the float render: 1e-4 is about three 16-bit steps
        // (1/32768 is about 3.05e-5), and 1e-6 about eight 24-bit steps.
        float tolerance;
    };

    // The defaults shown: WAV 32-bit float, AIFF and FLAC 24-bit integer. ".aif" is taken as AIFF
    // too.
    const Case cases[] = {
        { "out.wav", nullptr, 2, 32, true, 0.0f },
        { "out.wav", "16", 1, 16, false, 1.0e-4f },
        { "out.wav", "24", 2, 24, false, 1.0e-6f },
        { "out.aiff", nullptr, 2, 24, false, 1.0e-6f },
        { "out.aif", "16", 1, 16, false, 1.0e-4f },
        { "out.flac", nullptr, 2, 24, false, 1.0e-6f },
        { "out.flac", "16", 1, 16, false, 1.0e-4f },
        { "out.ogg", nullptr, 2, 0, false, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.output) + " " + (c.bitDepth != nullptr ? c.bitDepth : "") + " "
                      + juce::String (c.numChannels) + " channels");
        ScratchFolder scratch;
        // Mono or stereo as the case says, at 44100 Hz, so the rate carried into each format is
        // checked.
        writeWav (scratch / "in.wav", testSignal (c.numChannels, 4800), 44100.0);

        juce::StringArray args { "render", scratch.path ("in.wav"), scratch.path (c.output), "--set", "beauty=40" };

        if (c.bitDepth != nullptr)
            args.addArray (juce::StringArray { "--bit-depth", c.bitDepth });

        const auto run = runCli (args);
        ASSERT_EQ (run.code, 0) << run.err;
        // The summary is a single line on standard output.
        EXPECT_EQ (countLines (run.out), 1) << "one-line summary";
        // Standard error here is a string stream, not a terminal.
        EXPECT_TRUE (run.err.empty()) << "no progress bar when stderr is not a terminal";

        const auto written = readAudio (scratch / c.output);
        EXPECT_EQ (written.sampleRate, 44100.0);
        ASSERT_EQ (written.samples.getNumChannels(), c.numChannels);
        EXPECT_EQ (written.samples.getNumSamples(), 4800);

        if (c.bitsPerSample == 0)
            continue; // lossy: format, channels and length are what can be checked

        EXPECT_EQ (written.bitsPerSample, c.bitsPerSample);
        EXPECT_EQ (written.isFloat, c.isFloat);

        // The same render written as a 32-bit float WAV is the exact reference for the integer
        // formats.
        ASSERT_EQ (runCli ({ "render", scratch.path ("in.wav"), scratch.path ("float.wav"), "--set", "beauty=40" }).code, 0);
        const auto exact = readAudio (scratch / "float.wav");

        for (int channel = 0; channel < c.numChannels; ++channel)
            for (int i = 0; i < 4800; ++i)
                ASSERT_NEAR (written.samples.getSample (channel, i), exact.samples.getSample (channel, i), c.tolerance)
                    << "sample " << i;
    }
}

// Oversampled, a quiet signal, where the curves are nearly straight, comes out as at the host's
// rate to within the filters' ripple: of the input's length and aligned with it to the sample.
// A near-square wave, oversampled, peaks above full scale once the down-sampler has filtered it:
// a float file keeps that, an integer file clips it, and the summary says which.
TEST (TarnwellRender, SaysWhenAnIntegerOutputClipsAnOversampledPeak)
{
    ScratchFolder scratch;
    // A wave that changes sign every 55 samples, so one period is 110 samples (about 436 Hz at 48
    // kHz), at ±0.9.
    juce::AudioBuffer<float> square (2, 24000);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < square.getNumSamples(); ++i)
            square.setSample (channel, i, (i / 55) % 2 == 0 ? 0.9f : -0.9f);

    // Written as float, so the input keeps its exact ±0.9.
    writeWav (scratch / "square.wav", square, 48000.0);

    // "32" is the default, so that run gives no --bit-depth and writes float.
    for (const auto* bitDepth : { "16", "32" })
    {
        SCOPED_TRACE (bitDepth);
        juce::StringArray args { "render", scratch.path ("square.wav"), scratch.path (juce::String ("out") + bitDepth + ".wav"),
                                 "--set", "beast=100", "--oversample", "8" };

        if (juce::String (bitDepth) != "32")
            args.addArray (juce::StringArray { "--bit-depth", bitDepth });

        const auto run = runCli (args);
        ASSERT_EQ (run.code, 0) << run.err;
        // A negative figure after "peak" would mean the output stayed below full scale, and the
        // check below would then prove nothing.
        EXPECT_EQ (run.out.find ("peak -"), std::string::npos) << "the test needs a peak above full scale: " << run.out;
        // The note about clipping appears exactly when the output is 16-bit.
        EXPECT_EQ (run.out.find ("clipped at full scale in the 16-bit WAV file") != std::string::npos,
                   juce::String (bitDepth) == "16")
            << run.out;
    }
}

TEST (TarnwellRender, OversampledOutputIsAlignedWithTheInputAndOfItsLength)
{
    constexpr double rate = 48000.0;
    // An odd length, so the down-sampled output must be trimmed to exactly the input's length.
    constexpr int length = 24001;
    ScratchFolder scratch;
    juce::AudioBuffer<float> input (2, length);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < length; ++i)
        {
            const auto t = i / rate;
            // A raised-cosine window that is 0 at the first and last sample, so the filters'
            // start-up and the end are both silent.
            const auto envelope = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / (length - 1));
            const auto tones = std::sin (juce::MathConstants<double>::twoPi * 110.0 * t + channel)
                             + std::sin (juce::MathConstants<double>::twoPi * 440.0 * t)
                             + std::sin (juce::MathConstants<double>::twoPi * (1000.0 - 100.0 * channel) * t);
            // At most 0.004 × 3 = 0.012, quiet enough for the curves to be nearly straight.
            input.setSample (channel, i, (float) (0.004 * envelope * tones));
        }

    writeWav (scratch / "in.wav", input, rate);
    // The reference: the same input rendered at the host's rate with all defaults.
    ASSERT_EQ (runCli ({ "render", scratch.path ("in.wav"), scratch.path ("host.wav") }).code, 0);
    const auto atHostRate = readAudio (scratch / "host.wav").samples;

    struct Case
    {
        int factor;
        int blockSize;
    };

    // The factors 2 to 16, each with a different block size, including 1 and sizes that do not
    // divide the length.
    for (const auto& c : { Case { 2, 512 }, Case { 4, 1 }, Case { 8, 100 }, Case { 16, 37 } })
    {
        SCOPED_TRACE ("--oversample " + std::to_string (c.factor) + " --block-size " + std::to_string (c.blockSize));
        const auto name = "x" + juce::String (c.factor) + ".wav";
        const auto run = runCli ({ "render", scratch.path ("in.wav"), scratch.path (name), "--oversample",
                                   juce::String (c.factor), "--block-size", juce::String (c.blockSize) });
        ASSERT_EQ (run.code, 0) << run.err;
        // The summary must name the factor, "oversampled 4x" for 4.
        EXPECT_NE (run.out.find ("oversampled " + std::to_string (c.factor) + "x"), std::string::npos) << run.out;

        const auto rendered = readAudio (scratch / name);
        EXPECT_EQ (rendered.sampleRate, rate);
        ASSERT_EQ (rendered.samples.getNumChannels(), 2);
        ASSERT_EQ (rendered.samples.getNumSamples(), length);

        for (int channel = 0; channel < 2; ++channel)
        {
            SCOPED_TRACE ("channel " + std::to_string (channel));
            const auto* oversampled = rendered.samples.getReadPointer (channel);
            const auto* reference = atHostRate.getReadPointer (channel);
            float largestDifference = 0.0f;

            for (int i = 0; i < length; ++i)
                largestDifference = std::max (largestDifference, std::abs (oversampled[i] - reference[i]));

            // The largest difference must stay below 0.2% of the reference channel's peak; with a
            // peak of 0.012 that is 2.4e-5.
            EXPECT_LT (largestDifference, 2.0e-3f * atHostRate.getMagnitude (channel, 0, length));

            // The correlation of reference and output at a shift of lag samples. The output
            // matches best at lag 0 only if it is aligned to the sample.
            auto correlation = [&] (int lag)
            {
                double sum = 0.0;

                // The margin of 8 keeps i + lag inside the buffer for every lag from -3 to 3.
                for (int i = 8; i < length - 8; ++i)
                    sum += (double) reference[i] * oversampled[i + lag];

                return sum;
            };

            for (int lag : { -3, -2, -1, 1, 2, 3 })
                EXPECT_GT (correlation (0), correlation (lag)) << "lag " << lag;
        }

        // The in-memory path, which the plots use, gives the same samples as the file path.
        juce::String error;
        // The processor is prepared at the oversampled rate and block size, 96 kHz and 1024
        // samples for factor 2 at 512, with an empty state and no settings, as the file render was
        // given.
        auto processor = tarnwell::cli::createPreparedProcessor (2, rate * c.factor, c.blockSize * c.factor, {}, {}, error);
        ASSERT_NE (processor, nullptr) << error;
        auto inMemory = input;
        // The host block size and the factor are passed separately; the call processes inMemory in
        // place.
        tarnwell::cli::processInBlocksOversampled (*processor, inMemory, c.blockSize, c.factor);

        for (int channel = 0; channel < 2; ++channel)
            EXPECT_EQ (std::memcmp (inMemory.getReadPointer (channel), rendered.samples.getReadPointer (channel),
                                    sizeof (float) * (size_t) length),
                       0)
                << "channel " << channel;
    }
}

TEST (TarnwellRender, ReplacesAnExistingOutputOnlyWithOverwrite)
{
    ScratchFolder scratch;
    writeWav (scratch / "in.wav", testSignal (2, 1000), 48000.0);
    // A one-channel, ten-sample file in the way, so a replaced output is told apart by its length.
    writeWav (scratch / "out.wav", testSignal (1, 10), 48000.0);

    const auto run = runCli ({ "render", scratch.path ("in.wav"), scratch.path ("out.wav"), "--overwrite" });

    ASSERT_EQ (run.code, 0) << run.err;
    EXPECT_EQ (readAudio (scratch / "out.wav").samples.getNumSamples(), 1000);
    // Only in.wav and the new out.wav: the replacement must not leave its temporary file behind.
    EXPECT_EQ (scratch.snapshot().size(), 2u) << "no temporary file left";
}

// A file given by a relative name, with "/" between folders, is named in messages by its full
// path as the system writes it: from the root (a drive letter on Windows), with its separators.
TEST (TarnwellRender, NamesFilesInMessagesByTheirFullNativePath)
{
    ScratchFolder scratch;
    writeWav (scratch / "in.wav", testSignal (1, 100), 48000.0);
    // The working directory belongs to the whole process, so it is restored right after the two
    // runs. The ASSERT above returns before anything has changed.
    const auto previous = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE (scratch.folder.setAsCurrentWorkingDirectory());
    // "sub" does not exist, so both runs fail and their messages are what is checked.
    const auto missingInput = runCli ({ "render", "sub/missing.wav", "out.wav" });
    const auto missingFolder = runCli ({ "render", "in.wav", "sub/deeper/out.wav" });
    previous.setAsCurrentWorkingDirectory();

    const auto sub = scratch / "sub";
    // The messages must match exactly, with the path as JUCE writes it for this system.
    EXPECT_EQ (missingInput.err, "tarnwell: input file not found: " + sub.getChildFile ("missing.wav").getFullPathName() + "\n");
    EXPECT_EQ (missingFolder.err, "tarnwell: output folder does not exist: " + sub.getChildFile ("deeper").getFullPathName() + "\n");

    // The separator this system does not use; it must not appear in either message.
    const auto otherSeparator = juce::File::getSeparatorChar() == '/' ? "\\" : "/";

    for (const auto& message : { missingInput.err, missingFolder.err })
    {
        // Skips "tarnwell:" and the message text up to the second ": ", leaving the path, which
        // must be absolute.
        EXPECT_TRUE (juce::File::isAbsolutePath (juce::String (message).fromFirstOccurrenceOf (": ", false, false).fromFirstOccurrenceOf (": ", false, false).trim())) << message;
        EXPECT_EQ (message.find (otherSeparator), std::string::npos) << message;
    }
}

namespace
{
// The built tarnwell with its arguments, for tests that need a real process.
juce::StringArray tarnwellCommand (const juce::StringArray& args)
{
    // TARNWELL_EXECUTABLE is set by the build; builtProgramCommand gives the command line for it.
    return builtProgramCommand (juce::File (TARNWELL_EXECUTABLE), args);
}
} // namespace

TEST (TarnwellRender, InterruptLeavesNoFileBehind)
{
    const juce::File executable (TARNWELL_EXECUTABLE);

    // Skipped rather than failed when the program is not built.
    if (! executable.existsAsFile())
        GTEST_SKIP() << "the tarnwell executable is not built: " << executable.getFullPathName();

    using Stop = tarnwell::test::ChildProgram::Stop;

    struct Case
    {
        const char* name;
        Stop stop;
        // The batch case sends two inputs to an output folder with two jobs, so both renders are
        // under way when stopped.
        bool batch; // two files at once into a folder
    };

    juce::StringArray undeliverable;

    // SIGINT and SIGTERM on POSIX systems; Ctrl-C and Ctrl-Break on Windows.
    for (const auto& c : { Case { "interrupt", Stop::interrupt, false }, Case { "terminate", Stop::terminate, false },
                           Case { "interrupt, a batch of two on two jobs", Stop::interrupt, true } })
    {
        SCOPED_TRACE (c.name);

        // A stop this system cannot send is recorded with its reason, and the test moves on to the
        // next case.
        if (const auto why = tarnwell::test::ChildProgram::whyStopIsUndeliverable (c.stop); why.isNotEmpty())
        {
            undeliverable.add (juce::String (c.name) + ": " + why);
            continue;
        }

        ScratchFolder scratch;

        // Long enough, at one sample per block, that the render is still running when interrupted.
        writeWav (scratch / "in.wav", testSignal (1, 44100 * 600), 44100.0, 16);
        // A second name for the 600-second input. The batch case renders both names, so both
        // renders take equally long.
        makeLink (scratch / "in.wav", scratch / "again.wav");
        const auto before = scratch.snapshot();

        juce::StringArray args { "render", scratch.path ("in.wav"), scratch.path ("out.wav"), "--block-size", "1", "--quiet" };

        if (c.batch)
        {
            // Index 2 held the output name; it becomes the second input, and -o names the folder.
            args.set (2, scratch.path ("again.wav"));
            args.addArray ({ "-o", scratch.path ("out"), "-j", "2" });
        }

        // The error file sits beside the scratch folder rather than in it, so it does not count in
        // the snapshots.
        const auto errors = scratch.folder.getSiblingFile (scratch.folder.getFileName() + "-err.txt");
        tarnwell::test::ChildProgram child (tarnwellCommand (args), errors);
        ASSERT_TRUE (child.hasStarted());

        // Wait until the temporary file exists (both, in a batch): the render is under way. The cap
        // only ends a run that would hang; a loaded or emulated machine starts well within it.
        const auto expected = c.batch ? 2 : 1;
        juce::Array<juce::File> underWay;

        // At most 6000 looks 10 ms apart, which is about 60 seconds.
        for (int attempt = 0; attempt < 6000 && underWay.size() != expected; ++attempt)
        {
            underWay = c.batch ? (scratch / "out").findChildFiles (juce::File::findFiles, false)
                               : scratch.folder.findChildFiles (juce::File::findFiles, false, "*.part");

            if (underWay.size() != expected)
                juce::Thread::sleep (10);
        }

        // Unfinished files are hidden from a listing of their folder, as each system hides files,
        // from the moment they are seen.
        for (const auto& file : underWay)
            EXPECT_TRUE (file.isHidden()) << file.getFullPathName();

        const auto stopped = child.stop (c.stop);
        const auto code = child.waitForExit();

        // Checked after the stop, so a render that was never seen under way still gets stopped and
        // waited for.
        EXPECT_EQ (underWay.size(), expected) << "the render was not seen under way";
        ASSERT_TRUE (stopped) << "the stop could not be sent";
        // 130 is the code for an interrupt that was handled; a killed program gives -1.
        EXPECT_EQ (code, 130) << "-1: killed instead of cleaning up";
        EXPECT_EQ (errors.loadFileAsString().trim(), c.batch ? "tarnwell: interrupted after 0 of 2 files; the files under way were not written"
                                                             : "tarnwell: interrupted; nothing written");
        // The "out" folder itself may remain, but the snapshot lists only files.
        EXPECT_EQ (scratch.snapshot(), before) << "a partial or temporary file was left, or the input changed";
        errors.deleteFile();
    }

    // The cases this system can run have run; a case it cannot deliver is named with the reason.
    if (! undeliverable.isEmpty())
        GTEST_SKIP() << undeliverable.joinIntoString ("; ");
}

namespace
{
// first is taken by value, so the caller's array is left unchanged.
juce::StringArray concat (juce::StringArray first, const juce::StringArray& second)
{
    first.addArray (second);
    return first;
}

juce::MemoryBlock fileBytes (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

void writeAiff (const juce::File& file, const juce::AudioBuffer<float>& signal, double sampleRate)
{
    juce::AiffAudioFormat aiff;
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    // Always 24-bit integer; the batch tests use it for inputs that are not WAV.
    auto writer = tarnwell::createWriter (aiff, stream, sampleRate, signal.getNumChannels(), 24);
    ASSERT_NE (writer, nullptr);
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples()));
}

juce::StringArray fileNamesIn (const juce::File& folder)
{
    juce::StringArray names;

    // Not recursive, and hidden files are skipped, so unfinished outputs are left out.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles | juce::File::ignoreHiddenFiles))
        names.add (entry.getFile().getFileName());

    // The sort is case-sensitive, so names compare in a fixed order with each case's expected
    // list, which is written already sorted. A missing folder gives an empty list.
    names.sort (false);
    return names;
}
} // namespace

TEST (TarnwellBatch, RendersEveryInputIntoTheFolderOrSaysWhyNot)
{
    struct Case
    {
        const char* name;
        // Names inside "in", where the fixtures below are written; "-" is passed as it is.
        juce::StringArray inputs; // in the folder "in"
        juce::StringArray extra;
        int code;
        juce::StringArray outputs; // in the folder "out" afterwards
        // Exactly how many lines standard error must have.
        int errorLines;
        const char* message; // in err when there are error lines, else in out's last line
    };

    // Outputs keep the input's format unless --format is given; an MP3 becomes WAV. A clash of
    // names, a bad setting or a bad format stops the whole batch with code 2 and no outputs. A
    // single bad input gives code 1 while the other files still render.
    const Case cases[] = {
        { "two inputs, each in its own format", { "a.wav", "b.aif" }, {}, 0, { "a.wav", "b.aif" }, 0, "2 of 2 files rendered" },
        { "--format for all", { "a.wav", "b.aif" }, { "--format", "flac" }, 0, { "a.flac", "b.flac" }, 0, "2 of 2" },
        { "an MP3 becomes WAV", { "c.mp3" }, {}, 0, { "c.wav" }, 0, "1 of 1 file rendered" },
        { "a WAV named .aiff stays WAV", { "wav-inside.aiff" }, {}, 0, { "wav-inside.wav" }, 0, "1 of 1" },
        { "one bad input among good ones", { "a.wav", "notes.wav", "b.aif" }, {}, 1, { "a.wav", "b.aif" }, 1, "notes.wav" },
        { "a missing input among good ones", { "missing.wav", "a.wav" }, {}, 1, { "a.wav" }, 1, "not found" },
        { "clashing output names", { "a.wav", "other/a.wav" }, {}, 2, {}, 1, "would both write" },
        { "one name in two formats", { "a.wav", "a.aif" }, { "--format", "wav" }, 2, {}, 1, "would both write" },
        { "existing output without --overwrite", { "a.wav", "b.aif" }, {}, 1, { "a.wav", "b.aif" }, 1, "--overwrite" },
        { "existing output with --overwrite", { "a.wav", "b.aif" }, { "--overwrite" }, 0, { "a.wav", "b.aif" }, 0, "2 of 2" },
        { "standard input has no name", { "-" }, {}, 2, {}, 1, "standard input" },
        { "a bad setting stops all", { "a.wav", "b.aif" }, { "--set", "beauty=loud" }, 2, {}, 1, "beauty" },
        { "Ogg has no bit depth", { "a.wav" }, { "--format", "ogg", "--bit-depth", "16" }, 2, {}, 1, "--bit-depth" },
        { "unknown format", { "a.wav" }, { "--format", "mp3" }, 2, {}, 1, "bad format" },
        { "no inputs", {}, {}, 2, {}, 1, "INPUT" },
        { "zero jobs", { "a.wav" }, { "-j", "0" }, 2, {}, 1, "jobs" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScratchFolder scratch;
        const auto in = scratch / "in";
        const auto out = scratch / "out";
        in.getChildFile ("other").createDirectory();
        writeWav (in.getChildFile ("a.wav"), testSignal (2, 3000), 48000.0);
        // A second a.wav in a subfolder, to produce two outputs with the same name.
        writeWav (in.getChildFile ("other/a.wav"), testSignal (1, 500), 48000.0);
        writeWav (in.getChildFile ("wav-inside.aiff"), testSignal (1, 700), 44100.0);
        writeAiff (in.getChildFile ("b.aif"), testSignal (1, 2500), 44100.0);
        writeAiff (in.getChildFile ("a.aif"), testSignal (1, 100), 44100.0);
        // silentMp3 is called twice, but its output depends only on its arguments, so the data and
        // the size agree.
        in.getChildFile ("c.mp3").replaceWithData (silentMp3 (20, true).getData(), silentMp3 (20, true).getSize());
        in.getChildFile ("notes.wav").replaceWithText ("not audio at all");

        // Both "existing output" cases start with a ten-sample mono out/a.wav already in place.
        if (juce::String (c.name).startsWith ("existing output"))
        {
            out.createDirectory();
            writeWav (out.getChildFile ("a.wav"), testSignal (1, 10), 48000.0);
        }

        // Taken after out/a.wav is written, so the pre-existing output is among the files checked
        // below.
        const auto inputsBefore = scratch.snapshot();
        juce::StringArray args { "render", "-o", out.getFullPathName() };

        for (const auto& input : c.inputs)
            args.add (input == "-" ? input : in.getChildFile (input).getFullPathName());

        args.addArray (c.extra);
        const auto run = runCli (args);

        EXPECT_EQ (run.code, c.code) << run.err;
        EXPECT_EQ (fileNamesIn (out), c.outputs);
        EXPECT_EQ (countLines (run.err), c.errorLines) << run.err;
        // Where the message must appear: standard error when there are error lines, otherwise the
        // summary.
        const auto& said = c.errorLines > 0 ? run.err : run.out;
        EXPECT_NE (said.find (c.message), std::string::npos) << said;

        if (c.code == 1)
        {
            // Code 1 is a partial failure, and the summary must count the failed file.
            EXPECT_NE (run.out.find ("1 failed"), std::string::npos) << run.out;
        }

        // Inputs are never touched; an existing output only with --overwrite.
        const auto after = scratch.snapshot();

        for (const auto& [path, digest] : inputsBefore)
        {
            // out/a.wav is the only file that may change, and only when --overwrite was given.
            const auto replaced = path == out.getChildFile ("a.wav").getRelativePathFrom (scratch.folder)
                               && c.extra.contains ("--overwrite");
            // at() throws if a file present before is gone, and that fails the test too.
            EXPECT_EQ (after.at (path) == digest, ! replaced) << path;
        }

        for (const auto& output : c.outputs)
            EXPECT_GT (readAudio (out.getChildFile (output)).samples.getNumSamples(), 0) << output;
    }
}

TEST (TarnwellBatch, OneJobOrTwoWriteWhatEachFileRenderedAloneWrites)
{
    ScratchFolder scratch;
    // Different channels, rates, bit depths and formats. short.wav has 3 samples, fewer than one
    // block of 100.
    const juce::StringArray names { "stereo.wav", "mono.aif", "long.wav", "short.wav" };
    writeWav (scratch / "stereo.wav", testSignal (2, 9000), 48000.0);
    writeAiff (scratch / "mono.aif", testSignal (1, 7001), 44100.0);
    writeWav (scratch / "long.wav", testSignal (2, 30000), 96000.0, 24);
    writeWav (scratch / "short.wav", testSignal (1, 3), 22050.0, 16);
    // A preset, a --set on top of it, oversampling and a block size, so the shared settings go
    // through every path.
    const juce::StringArray settings { "--preset", "hard-drive", "--set", "beautyFilter=1500", "--oversample", "2",
                                       "--block-size", "100" };

    // Each file rendered on its own into "alone"; these are the references.
    for (const auto& name : names)
    {
        (scratch / "alone").createDirectory();
        const auto run = runCli (concat ({ "render", scratch.path (name), scratch.path ("alone/" + name) }, settings));
        ASSERT_EQ (run.code, 0) << run.err;
    }

    for (const auto* jobs : { "1", "2" })
    {
        SCOPED_TRACE (juce::String ("-j ") + jobs);
        const auto folder = scratch / (juce::String ("jobs-") + jobs);
        juce::StringArray args { "render", "-j", jobs, "-o", folder.getFullPathName() };

        for (const auto& name : names)
            args.add (scratch.path (name));

        const auto run = runCli (concat (args, settings));
        ASSERT_EQ (run.code, 0) << run.err;
        EXPECT_NE (run.out.find ("4 of 4 files rendered"), std::string::npos) << run.out;

        for (const auto& name : names)
            EXPECT_EQ (fileBytes (folder.getChildFile (name)), fileBytes (scratch / ("alone/" + name))) << name;
    }
}

namespace
{
// A WAV file's bytes with the sizes that a writer to a pipe puts in its header.
std::string asStreamOfUnknownLength (const juce::MemoryBlock& wav, juce::uint32 riffSize, juce::uint32 dataSize)
{
    // The header is changed in a copy; the caller's block stays as it was.
    std::string bytes (static_cast<const char*> (wav.getData()), wav.getSize());
    // The first "data" in the bytes is taken to be the data chunk's tag; its size is in the four
    // bytes after it.
    const auto data = bytes.find ("data");

    for (int i = 0; i < 4; ++i)
    {
        // Both sizes are written little-endian, as RIFF stores them: 0x7ffff024 becomes the bytes
        // 24 f0 ff 7f.
        bytes[4 + (size_t) i] = (char) ((riffSize >> (8 * i)) & 0xff);
        bytes[data + 4 + (size_t) i] = (char) ((dataSize >> (8 * i)) & 0xff);
    }

    return bytes;
}

std::string asString (const juce::MemoryBlock& block)
{
    // The same bytes as a std::string, for standard input and for comparing with standard output.
    return { static_cast<const char*> (block.getData()), block.getSize() };
}
} // namespace

TEST (TarnwellStreams, StandardInputAndOutputCarryWhatFilesWould)
{
    ScratchFolder scratch;
    writeWav (scratch / "in.wav", testSignal (2, 5000), 44100.0, 16);
    writeWav (scratch / "odd.wav", testSignal (1, 1001), 48000.0, 16);
    writeAiff (scratch / "in.aif", testSignal (1, 4000), 44100.0);
    const auto wav = fileBytes (scratch / "in.wav");

    struct Case
    {
        const char* name;
        // The file whose render to a file is the reference for this case.
        const char* reference; // rendered from this file to a file
        std::string standardInput; // given as "-" when not empty
        bool toStandardOutput;
        juce::StringArray extra;
    };

    const Case cases[] = {
        { "file to standard output, 32-bit float", "in.wav", {}, true, {} },
        { "file to standard output, 24-bit with a pad byte", "odd.wav", {}, true, { "--bit-depth", "24" } },
        { "file to standard output, 16-bit, oversampled", "in.wav", {}, true, { "--bit-depth", "16", "--oversample", "4" } },
        { "WAV stream to a file", "in.wav", asString (wav), false, {} },
        { "WAV stream of unknown length as ffmpeg writes it", "in.wav", asStreamOfUnknownLength (wav, 0xffffffff, 0xffffffff), false, {} },
        { "WAV stream of unknown length as sox writes it", "in.wav", asStreamOfUnknownLength (wav, 0x7ffff024, 0x7ffff000), false, {} },
        { "WAV stream with sizes of zero", "in.wav", asStreamOfUnknownLength (wav, 0, 0), false, {} },
        { "AIFF stream, told by content", "in.aif", asString (fileBytes (scratch / "in.aif")), false, {} },
        { "stream to stream", "in.wav", asStreamOfUnknownLength (wav, 0xffffffff, 0xffffffff), true, { "--set", "beast=70" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto reference = scratch / "reference.wav";
        // The reference and the output are deleted first, so a file from the case before cannot
        // pass for this one.
        reference.deleteFile();
        ASSERT_EQ (runCli (concat ({ "render", scratch.path (c.reference), reference.getFullPathName() }, c.extra)).code, 0);

        const auto output = scratch / "out.wav";
        output.deleteFile();
        // Taken without out.wav, so for output to "-" any file written shows up.
        const auto before = scratch.snapshot();
        // The input is the file itself, or "-" with the case's bytes on standard input; the output
        // is out.wav or "-".
        const auto run = runCli (concat ({ "render", c.standardInput.empty() ? scratch.path (c.reference) : "-",
                                           c.toStandardOutput ? "-" : output.getFullPathName() },
                                         c.extra),
                                 c.standardInput);

        ASSERT_EQ (run.code, 0) << run.err;
        EXPECT_EQ (run.err, "");

        if (c.toStandardOutput)
        {
            // The same bytes, header included; no summary on standard output, and none on an error
            // stream that is not a terminal.
            EXPECT_EQ (run.out, asString (fileBytes (reference)));
            EXPECT_EQ (scratch.snapshot(), before) << "a file was written";
        }
        else
        {
            EXPECT_EQ (fileBytes (output), fileBytes (reference));
            // With a file output, the summary names the input as standard input.
            EXPECT_NE (run.out.find ("tarnwell: standard input -> "), std::string::npos) << run.out;
        }
    }

    const auto empty = runCli ({ "render", "-", scratch.path ("out.wav") }, "");
    EXPECT_EQ (empty.code, 1);
    // An empty standard input is a failed run with code 1, named as standard input.
    EXPECT_EQ (empty.err, "tarnwell: input is empty: standard input\n");
}

#if JUCE_LINUX || JUCE_MAC
namespace
{
// Runs a bash script in which `tarnwell` is the built executable (in a cross build run through
// the emulator that TARNWELL_EMULATOR names); gives its exit code, standard error in err.
int runShell (const ScratchFolder& scratch, const juce::String& script, std::string& err)
{
    // The script defines tarnwell as a function that runs the executable, behind the emulator when
    // TARNWELL_EMULATOR is set and directly when it is empty. It then changes to the scratch
    // folder. With pipefail, a pipeline fails if any of its stages does.
    const auto executable = juce::File (TARNWELL_EXECUTABLE);
    (scratch / "script.sh").replaceWithText ("set -o pipefail\ntarnwell() { ${TARNWELL_EMULATOR:-} '" + executable.getFullPathName()
                                             + "' \"$@\"; }\ncd '" + scratch.folder.getFullPathName() + "'\n" + script + "\n",
                                             false, false, "\n");
    // Only the script's standard error goes to err.txt; its standard output is left as it is.
    const auto command = "bash '" + scratch.path ("script.sh") + "' 2> '" + scratch.path ("err.txt") + "'";
    const auto status = std::system (command.toRawUTF8());
    err = (scratch / "err.txt").loadFileAsString().toStdString();
    (scratch / "script.sh").deleteFile();
    (scratch / "err.txt").deleteFile();
    // A script ended by a signal gives -1, never an exit code.
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}
} // namespace

TEST (TarnwellStreams, RunsBetweenSoxProcessesInAShellPipeline)
{
    if (! juce::File (TARNWELL_EXECUTABLE).existsAsFile() || std::system ("command -v sox > /dev/null") != 0)
        GTEST_SKIP() << "needs the tarnwell executable and sox (scripts/setup.sh --tests installs it)";

    ScratchFolder scratch;
    std::string err;
    // 1.5 seconds of two sines in stereo, 16-bit at 44100 Hz; %s is where the output goes, "-" for
    // the pipe.
    const juce::String synth = "-D -n -r 44100 -c 2 -b 16 -t wav %s synth 1.5 sine 220 sine 331 gain -3";

    // sox writes to a pipe with a header that cannot know the length; the last sox reads tarnwell's.
    ASSERT_EQ (runShell (scratch, "sox -V1 " + synth.replace ("%s", "-") + " | tarnwell render - - --bit-depth 16 "
                                  "--set beauty=70 | sox -V1 -t wav - piped.wav", err), 0) << err;
    EXPECT_EQ (err, "") << "nothing but audio on the pipes, and no summary when standard error is no terminal";

    // The same sound rendered from a file with the same settings; the summary on standard output
    // is thrown away.
    ASSERT_EQ (runShell (scratch, "sox -V1 " + synth.replace ("%s", "in.wav") + " && tarnwell render in.wav rendered.wav "
                                  "--bit-depth 16 --set beauty=70 > /dev/null", err), 0) << err;

    const auto piped = readAudio (scratch / "piped.wav");
    const auto rendered = readAudio (scratch / "rendered.wav");
    // 1.5 s × 44100 Hz = 66150 samples.
    ASSERT_EQ (piped.samples.getNumSamples(), 66150);
    ASSERT_EQ (rendered.samples.getNumSamples(), 66150);

    for (int channel = 0; channel < 2; ++channel)
        EXPECT_EQ (std::memcmp (piped.samples.getReadPointer (channel), rendered.samples.getReadPointer (channel),
                                sizeof (float) * 66150), 0) << "channel " << channel;
}

#endif

// The program between two pipes of this process, as in a pipeline: a WAV stream of unknown length
// in, the audio out, every byte as it was (no line-ending translation), nothing on standard error.
TEST (TarnwellStreams, CarriesAudioBetweenThePipesOfARealProcess)
{
    if (! juce::File (TARNWELL_EXECUTABLE).existsAsFile())
        GTEST_SKIP() << "the tarnwell executable is not built";

    ScratchFolder scratch;
    // 16-bit samples that hold line ends and an end-of-file byte of a text stream.
    juce::AudioBuffer<float> signal (2, 6000);

    // Every fourth sample takes one fixed value and the next takes another; the rest spread over
    // -10000 to 9999 in 16-bit units.
    for (int i = 0; i < signal.getNumSamples(); ++i)
        for (int channel = 0; channel < 2; ++channel)
            signal.setSample (channel, i, (float) (i % 4 == 0 ? 0x0a0d : i % 4 == 1 ? 0x1a0a : (i * 37) % 20000 - 10000) / 32768.0f);

    writeWav (scratch / "in.wav", signal, 44100.0, 16);
    const juce::StringArray settings { "--bit-depth", "16", "--set", "beauty=70" };
    // The reference is rendered in this process with the same settings, from the same file.
    ASSERT_EQ (runCli (concat ({ "render", scratch.path ("in.wav"), scratch.path ("reference.wav") }, settings)).code, 0);

    const auto errors = scratch / "err.txt";
    std::string piped;

    {
        tarnwell::test::ChildProgram child (tarnwellCommand (concat ({ "render", "-", "-" }, settings)), errors);
        ASSERT_TRUE (child.hasStarted());
        // Input is written on its own thread while this one reads. With both on one thread, a full
        // pipe in either direction would block both sides for good.
        std::thread writer ([&]
                            {
                                child.write (asStreamOfUnknownLength (fileBytes (scratch / "in.wav"), 0xffffffff, 0xffffffff));
                                // Closing standard input is how the program learns that the stream
                                // of unknown length has ended.
                                child.closeInput();
                            });
        // Reads until the program closes its output.
        piped = child.read();
        writer.join();
        EXPECT_EQ (child.waitForExit(), 0);
    }

    EXPECT_EQ (errors.loadFileAsString(), "") << "nothing but audio on the pipes, and no summary when standard error is no terminal";
    EXPECT_EQ (piped, asString (fileBytes (scratch / "reference.wav")));
}

TEST (TarnwellStreams, AClosedOutputPipeEndsQuietlyWithCode141)
{
    if (! juce::File (TARNWELL_EXECUTABLE).existsAsFile())
        GTEST_SKIP() << "the tarnwell executable is not built";

    ScratchFolder scratch;
    // Four seconds of stereo float audio, far more than the 1000 bytes read, so the program is
    // still writing when the pipe closes.
    writeWav (scratch / "in.wav", testSignal (2, 48000 * 4), 48000.0);
    const auto before = scratch.snapshot();
    const auto errors = scratch.folder.getSiblingFile (scratch.folder.getFileName() + "-err.txt");

    for (const auto fromStandardInput : { false, true })
    {
        SCOPED_TRACE (fromStandardInput ? "render - -" : "render in.wav -");
        int code = 0;

        {
            // One run reads the file by name, the other through standard input; both write to the
            // pipe.
            tarnwell::test::ChildProgram child (tarnwellCommand ({ "render", fromStandardInput ? "-" : scratch.path ("in.wav"), "-",
                                                                   "--set", "beast=50" }),
                                                errors);
            ASSERT_TRUE (child.hasStarted());
            std::thread writer ([&]
                                {
                                    if (fromStandardInput)
                                        child.write (asString (fileBytes (scratch / "in.wav")));

                                    // Standard input is closed in both runs, so the file-input run
                                    // does not wait for input.
                                    child.closeInput();
                                });

            // The reader takes the header and a little audio, then goes, as head -c would.
            EXPECT_EQ (child.read (1000).size(), 1000u);
            // Closing the read end makes the program's next write fail on a closed pipe.
            child.closeOutput();
            writer.join();
            code = child.waitForExit();
        }

        // 141 is 128 plus the number of SIGPIPE, 13: the code a shell reports for a program ended
        // by that signal.
        EXPECT_EQ (code, 141);
        // Ending quietly means not a single line on standard error.
        EXPECT_EQ (errors.loadFileAsString(), "");
        // The render to "-" must not leave a file in the folder either.
        EXPECT_EQ (scratch.snapshot(), before);
    }

    errors.deleteFile();
}

// File names come to the program as the user typed them, whatever the letters (on Windows through
// the wide command line); the files are read and written by those names and named so in messages.
TEST (TarnwellRender, TakesFileNamesInAnyLetters)
{
    if (! juce::File (TARNWELL_EXECUTABLE).existsAsFile())
        GTEST_SKIP() << "the tarnwell executable is not built";

    ScratchFolder scratch;
    // Names made of letters outside ASCII, given as UTF-8 bytes.
    const auto input = scratch / juce::String::fromUTF8 ("t\xc3\xb6n \xce\xbb \xe9\x9f\xb3.wav");
    const auto output = scratch / juce::String::fromUTF8 ("\xd1\x87\xc3\xa9 \xe2\x82\xac.flac");
    writeWav (input, testSignal (2, 3000), 48000.0);
    const auto errors = scratch.folder.getSiblingFile (scratch.folder.getFileName() + "-err.txt");
    std::string summary;
    int code = 0;

    {
        // These names must travel through a real command line, which is why a child process is
        // used here and not runCli.
        tarnwell::test::ChildProgram child (tarnwellCommand ({ "render", input.getFullPathName(), output.getFullPathName() }), errors);
        ASSERT_TRUE (child.hasStarted());
        // The program gets no standard input.
        child.closeInput();
        summary = child.read();
        code = child.waitForExit();
    }

    EXPECT_EQ (code, 0) << errors.loadFileAsString();
    errors.deleteFile();
    EXPECT_EQ (readAudio (output).samples.getNumSamples(), 3000);
    // The summary names the input by its file name and the output by its full path, followed by
    // the channel layout.
    EXPECT_EQ (juce::String::fromUTF8 (summary.data(), (int) summary.size())
                   .startsWith ("tarnwell: " + input.getFileName() + " -> " + output.getFullPathName() + ": stereo"),
               true)
        << summary;
}

TEST (TarnwellParams, ListsTheSevenParametersAsTextAndJson)
{
    struct Expected
    {
        const char* id;
        const char* name;
        double min, max, step, defaultValue;
        const char* defaultText;
    };

    // The seven parameters in listing order, with range, step, default value and default text.
    // Types default to their first letter and filters to OFF at their top frequency.
    const Expected expected[] = {
        { "beauty", "Beauty", 0, 100, 0.01, 0, "0.00" },
        { "beautyType", "Beauty Type", 0, 4, 1, 0, "A" },
        { "beautyFilter", "Beauty Filter", 200, 10000, 1, 10000, "OFF" },
        { "beast", "Beast", 0, 100, 0.01, 0, "0.00" },
        { "beastType", "Beast Type", 0, 4, 1, 0, "V" },
        { "beastFilter", "Beast Filter", 500, 8000, 1, 8000, "OFF" },
        { "output", "Output", -36, 0, 0.01, 0, "0" },
    };

    const auto text = runCli ({ "params" });
    ASSERT_EQ (text.code, 0);
    const auto lines = juce::StringArray::fromLines (juce::String (text.out).trimEnd());
    // A header line and then one line per parameter.
    ASSERT_EQ (lines.size(), 8) << text.out;

    const auto json = runCli ({ "params", "--json" });
    ASSERT_EQ (json.code, 0);
    const auto list = juce::JSON::parse (juce::String (json.out));
    ASSERT_TRUE (list.isArray()) << json.out;
    ASSERT_EQ (list.size(), 7);

    for (int i = 0; i < 7; ++i)
    {
        const auto& e = expected[i];
        SCOPED_TRACE (e.id);
        // Lines are split on whitespace; i + 1 skips the header. The first column is the ID and
        // the last is the default text, whatever lies between.
        const auto columns = juce::StringArray::fromTokens (lines[i + 1], false);
        EXPECT_EQ (columns[0], e.id);
        EXPECT_EQ (columns[columns.size() - 1], e.defaultText);

        const auto& entry = list[i];
        EXPECT_EQ (entry["id"].toString(), e.id);
        EXPECT_EQ (entry["name"].toString(), e.name);
        // JSON numbers compare as doubles with EXPECT_DOUBLE_EQ, so 0.01 must come out as the same
        // double.
        EXPECT_DOUBLE_EQ ((double) entry["min"], e.min);
        EXPECT_DOUBLE_EQ ((double) entry["max"], e.max);
        EXPECT_DOUBLE_EQ ((double) entry["step"], e.step);
        EXPECT_DOUBLE_EQ ((double) entry["default"], e.defaultValue);
        EXPECT_EQ (entry["defaultText"].toString(), e.defaultText);
    }
}

// The listed settings are the texts a user would type; typed back in, they give the preset's values.
TEST (TarnwellParams, ListsThePresetsWithSettingsThatGiveTheirValues)
{
    const auto text = runCli ({ "params", "--presets" });
    ASSERT_EQ (text.code, 0);
    const auto json = runCli ({ "params", "--presets", "--json" });
    ASSERT_EQ (json.code, 0);
    const auto list = juce::JSON::parse (juce::String (json.out));
    // The JSON lists the presets in the order of factoryPresets.
    ASSERT_EQ (list.size(), (int) numFactoryPresets) << json.out;

    for (int i = 0; i < (int) numFactoryPresets; ++i)
    {
        const auto& preset = factoryPresets[i];
        SCOPED_TRACE (preset.id);
        // In the text listing the ID is padded to 16 characters and the name follows it.
        EXPECT_NE (text.out.find (juce::String (preset.id).paddedRight (' ', 16).toStdString() + preset.name), std::string::npos);

        const auto& entry = list[i];
        EXPECT_EQ (entry["id"].toString(), preset.id);
        EXPECT_EQ (entry["name"].toString(), preset.name);
        EXPECT_EQ (entry["description"].toString(), preset.description);

        tarnwell::cli::Settings settings;

        // Each property of "settings" is one ID with the text a user would type; getDynamicObject
        // is dereferenced, so "settings" must be an object.
        for (const auto& property : entry["settings"].getDynamicObject()->getProperties())
            settings.push_back ({ property.name.toString(), property.value.toString() });

        OrvaneAudioProcessor processor;
        // applySettings reads those texts as --set would.
        ASSERT_TRUE (tarnwell::cli::applySettings (processor, settings).wasOk());
        const auto values = preset.values();

        for (size_t index = 0; index < values.size(); ++index)
            EXPECT_EQ (processor.apvts.getRawParameterValue (parameterIDs()[(int) index])->load(), values[index])
                << parameterIDs()[(int) index];
    }
}

TEST (TarnwellCommands, EveryCommandHasHelp)
{
    // Top-level help, each command's help, and "-h" after other arguments.
    const juce::StringArray commands[] = { { "--help" }, { "render", "--help" }, { "params", "--help" },
                                           { "plot", "--help" }, { "state", "--help" }, { "demo", "--help" },
                                           { "manpage", "--help" }, { "guide", "--help" }, { "alias", "--help" },
                                           { "render", "a.wav", "-h" } };

    for (const auto& args : commands)
    {
        SCOPED_TRACE (args.joinIntoString (" "));
        const auto run = runCli (args);
        EXPECT_EQ (run.code, 0);
        EXPECT_NE (run.out.find ("Usage"), std::string::npos) << run.out;
        EXPECT_TRUE (run.err.empty());
    }

    // Running with no arguments at all is a usage error with code 2.
    EXPECT_EQ (runCli ({}).code, 2) << "no command is a usage error";
}

// The executable as a process of its own, started the way the tests that need one start it.
TEST (TarnwellCommands, TheExecutableStartsFromATest)
{
    const juce::File executable (TARNWELL_EXECUTABLE);
    // Unlike the other process tests, this one fails when the executable is missing rather than
    // skipping.
    ASSERT_TRUE (executable.existsAsFile()) << executable.getFullPathName();

    const auto command = builtProgramCommand (executable, { "--version" });
    juce::ChildProcess child;
    // The same command line the child-process tests build, so a build that cannot start fails here
    // as well.
    ASSERT_TRUE (child.start (command)) << command.joinIntoString (" ");

    // One line of output fits any pipe: the program ends without being read. The cap only ends a hang.
    if (! child.waitForProcessToFinish (120000))
    {
        // After two minutes the process is killed, so a hang ends the test instead of blocking the
        // run.
        child.kill();
        FAIL() << "did not finish: " << command.joinIntoString (" ");
    }

    const auto out = child.readAllProcessOutput();
    // getExitCode returns an unsigned value, so it is compared with 0u.
    EXPECT_EQ (child.getExitCode(), 0u);
    // TARNWELL_EXPECTED_VERSION is a string literal joined to "tarnwell " at compile time.
    EXPECT_TRUE (out.startsWith ("tarnwell " TARNWELL_EXPECTED_VERSION)) << out;
}

TEST (TarnwellCommands, VersionNamesTheFrameworkAndTheManualPageEveryCommand)
{
    for (const auto* option : { "--version", "-V" })
    {
        const auto run = runCli ({ option });
        EXPECT_EQ (run.code, 0);
        EXPECT_EQ (countLines (run.out), 1);
        EXPECT_NE (run.out.find ("tarnwell " + std::string (TARNWELL_EXPECTED_VERSION)), std::string::npos) << run.out;
        // The framework is named with its major version and a dot after it.
        EXPECT_NE (run.out.find ("JUCE " + std::to_string (JUCE_MAJOR_VERSION) + "."), std::string::npos) << run.out;
    }

    const auto manual = runCli ({ "manpage" });
    ASSERT_EQ (manual.code, 0);
    // rfind from position 0 tests only whether the page starts with the .TH header.
    EXPECT_EQ (manual.out.rfind (".TH TARNWELL 1 ", 0), 0u) << manual.out.substr (0, 80);

    // Every command that the help lists has a section of its own with its help text.
    juce::StringArray helpLines;
    helpLines.addLines (runCli ({ "--help" }).out);

    for (const auto& line : helpLines)
    {
        // The word after "tarnwell " on a help line is the command; option lines such as "tarnwell
        // --version" are skipped below.
        const auto command = line.trim().fromFirstOccurrenceOf ("tarnwell ", false, false).upToFirstOccurrenceOf (" ", false, false);

        // Only lines that start with two spaces and "tarnwell " are usage lines.
        if (! line.startsWith ("  tarnwell ") || command.startsWith ("-"))
            continue;

        SCOPED_TRACE (command);
        // Each command needs its own ".SS" heading on a line of its own, and its usage text in the
        // page.
        EXPECT_NE (manual.out.find ("\n.SS " + command.toStdString() + "\n"), std::string::npos);
        EXPECT_NE (manual.out.find ("Usage: tarnwell " + command.toStdString()), std::string::npos);
    }
}

TEST (TarnwellPlot, DrawsAReadablePng)
{
    ScratchFolder scratch;
    // --set is given before the output file name, so options and names mix freely.
    const auto run = runCli ({ "plot", "--set", "beauty=60", "--set", "beautyType=B", scratch.path ("curve.png") });

    ASSERT_EQ (run.code, 0) << run.err;
    const auto image = juce::ImageFileFormat::loadFrom (scratch / "curve.png");
    ASSERT_TRUE (image.isValid());
    EXPECT_GE (image.getWidth(), 1000);
    EXPECT_GE (image.getHeight(), 500);
    EXPECT_NE (run.out.find ("2nd harmonic"), std::string::npos) << run.out;
    // Only the PNG remains in the folder: nothing temporary is left.
    EXPECT_EQ (scratch.snapshot().size(), 1u) << "no temporary file left";

    // A preset and oversampling together: the preset's settings are the ones measured.
    const auto oversampled = runCli ({ "plot", "--preset", "beast-alone", "--oversample", "8", scratch.path ("beast.png") });
    ASSERT_EQ (oversampled.code, 0) << oversampled.err;
    // The summary shows the preset's Beast amount and curve, so the preset was applied before
    // measuring.
    EXPECT_NE (oversampled.out.find ("Beast 60.00, Beast Type W"), std::string::npos) << oversampled.out;
    EXPECT_TRUE (juce::ImageFileFormat::loadFrom (scratch / "beast.png").isValid());
}

TEST (TarnwellState, WritesTheBlockAHostSavesAndNeverOverwritesByAccident)
{
    ScratchFolder scratch;
    const auto run = runCli ({ "state", "--set", "beauty=60", "--set", "beastType=X", scratch.path ("warm.state") });
    ASSERT_EQ (run.code, 0) << run.err;

    juce::MemoryBlock block;
    ASSERT_TRUE ((scratch / "warm.state").loadFileAsData (block));
    OrvaneAudioProcessor processor;
    // The file holds the same block a host stores, so setStateInformation accepts it as it is.
    processor.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("beauty")->load(), 60.0f);
    // "X" is the third Beast curve, stored as index 2.
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("beastType")->load(), 2.0f);

    // Starting from that state, one more setting; the existing file stays unless asked.
    const auto again = runCli ({ "state", "--state", scratch.path ("warm.state"), "--set", "output=-6", scratch.path ("warm.state") });
    // --state may read the very file named as the output, but writing over it still needs
    // --overwrite.
    EXPECT_EQ (again.code, 1);
    EXPECT_NE (again.err.find ("--overwrite"), std::string::npos) << again.err;
    // A bad value is refused with code 2 before bad.state is written.
    EXPECT_EQ (runCli ({ "state", "--set", "beauty=lots", scratch.path ("bad.state") }).code, 2);
    EXPECT_EQ (runCli ({ "state", "--state", scratch.path ("warm.state"), "--set", "output=-6",
                         scratch.path ("colder.state") }).code, 0);
    // warm.state and colder.state only: the refused runs left nothing.
    EXPECT_EQ (scratch.snapshot().size(), 2u) << "no temporary or refused file left";
}

TEST (TarnwellDemo, WritesAWavAndAPlotPerSettingAndPrintsTheTable)
{
    ScratchFolder scratch;
    const auto run = runCli ({ "demo", scratch.path ("demo") });
    ASSERT_EQ (run.code, 0) << run.err;

    const auto input = readAudio (scratch / "demo/input.wav");
    ASSERT_EQ (input.samples.getNumChannels(), 2);
    // At least three seconds at 48 kHz.
    EXPECT_GE (input.samples.getNumSamples(), 48000 * 3);

    // One output per setting: "defaults" and every factory preset by its ID.
    juce::StringArray settings { "defaults" };

    for (const auto& preset : factoryPresets)
        settings.add (preset.id);

    for (const auto& setting : settings)
    {
        SCOPED_TRACE (setting);
        const auto rendered = readAudio (scratch / ("demo/" + setting + ".wav"));
        EXPECT_EQ (rendered.samples.getNumChannels(), 2);
        EXPECT_EQ (rendered.samples.getNumSamples(), input.samples.getNumSamples());
        // Only channel 0's peak is checked against the bound, over the whole file.
        EXPECT_LE (rendered.samples.getMagnitude (0, rendered.samples.getNumSamples()), 0.8709637f);
        EXPECT_TRUE (juce::ImageFileFormat::loadFrom (scratch / ("demo/" + setting + ".png")).isValid());
        // Every setting appears in the printed table.
        EXPECT_NE (run.out.find (setting.toStdString()), std::string::npos);
    }

    EXPECT_NE (run.out.find ("2nd"), std::string::npos);
    EXPECT_NE (run.out.find ("3rd"), std::string::npos);
}

namespace
{
// The width and height stored in a PNG's header, or 0 x 0 when the file is no PNG.
juce::Point<int> pngSize (const juce::File& file)
{
    // A file that cannot be read leaves the block empty and fails the size check below.
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    const auto* data = static_cast<const unsigned char*> (bytes.getData());
    const unsigned char signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };

    // 24 bytes reach the end of the height: an 8-byte signature, then the IHDR chunk's 4-byte
    // length and 4-byte type, then width and height in 4 bytes each.
    if (bytes.getSize() < 24 || std::memcmp (data, signature, sizeof (signature)) != 0 || std::memcmp (data + 12, "IHDR", 4) != 0)
        return {};

    auto bigEndian = [data] (size_t at) { return (int) juce::ByteOrder::bigEndianInt (data + at); };
    // PNG stores both sizes big-endian, at offsets 16 and 20.
    return { bigEndian (16), bigEndian (20) };
}

// Amplitude of the component at `frequency` in a span of whole periods of it.
double amplitudeAt (const float* samples, int numSamples, double frequency, double sampleRate)
{
    // A single bin of a discrete Fourier transform at any frequency, not only at FFT bins.
    std::complex<double> sum;

    for (int i = 0; i < numSamples; ++i)
        sum += (double) samples[i] * std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency * i / sampleRate);

    // A sine of amplitude A over whole periods gives |sum| = A·N/2, so the result is A. Over a
    // span that is not whole periods, the other components leak into it.
    return 2.0 * std::abs (sum) / numSamples;
}

// The cells of the table row that starts with rowStart, in the section headed `heading`.
juce::StringArray tableRow (const juce::String& page, const juce::String& heading, const juce::String& rowStart)
{
    // The text after the heading's line; when the heading is missing, everything below comes out
    // empty.
    const auto section = page.fromFirstOccurrenceOf ("\n" + heading + "\n", false, false);
    // The match keeps its "\n" so that only the start of a line counts, and substring(1) drops
    // that newline again.
    const auto line = section.fromFirstOccurrenceOf ("\n" + rowStart, true, false).substring (1).upToFirstOccurrenceOf ("\n", false, false);
    juce::StringArray cells;
    // Splitting "| -6 dBFS | a | b |" on bars leaves empty cells at both ends, which are removed:
    // the cells are "-6 dBFS", "a" and "b".
    cells.addTokens (line, "|", "");
    cells.trim();
    cells.removeEmptyStrings();
    return cells;
}
} // namespace

TEST (TarnwellGuide, WritesThePageAndItsPicturesWithTheProcessorsOwnNumbers)
{
    ScratchFolder scratch;
    const auto run = runCli ({ "guide", scratch.path ("guide") });
    ASSERT_EQ (run.code, 0) << run.err;
    EXPECT_EQ (countLines (run.out), 1) << run.out;
    EXPECT_TRUE (run.err.empty()) << run.err;

    const auto page = (scratch / "guide/index.md").loadFileAsString();
    // The page must start with a top-level Markdown heading.
    ASSERT_TRUE (page.startsWith ("# "));

    // Every picture the page shows, of the size it is drawn at, and nothing else in the folder.
    const std::map<juce::String, juce::Point<int>> pictures {
        { "overview.png", { 960, 500 } },     { "beauty-a.png", { 960, 480 } }, { "beauty-b.png", { 960, 480 } },
        { "beauty-c.png", { 960, 480 } },     { "beauty-d.png", { 960, 480 } }, { "beauty-e.png", { 960, 480 } },
        { "beast-v.png", { 960, 480 } },      { "beast-w.png", { 960, 480 } },  { "beast-x.png", { 960, 480 } },
        { "beast-y.png", { 960, 480 } },      { "beast-z.png", { 960, 480 } },  { "tone-beauty.png", { 960, 700 } },
        { "tone-beast.png", { 960, 700 } },   { "output-level.png", { 960, 480 } }, { "aliasing.png", { 960, 640 } },
    };

    for (const auto& [name, size] : pictures)
    {
        SCOPED_TRACE (name);
        // Each picture must be linked from the page as "](name)".
        EXPECT_TRUE (page.contains ("](" + name + ")"));
        EXPECT_EQ (pngSize (scratch / ("guide/" + name)), size);
    }

    // The count includes index.md, so any extra or temporary file fails this check.
    EXPECT_EQ (scratch.snapshot().size(), pictures.size() + 1) << "index.md and the pictures, no temporary file";

    // A row of two curves' tables against the processor measured here, as a host drives it.
    struct Case
    {
        const char* heading;
        const char* amountId;
        const char* typeId;
        float type;
        float levelDb;
    };

    // Amount 50 with curve C at -6 dBFS and with curve Z at -20 dBFS; the type values are indices
    // from 0.
    const Case cases[] = {
        { "#### Beauty C", "beauty", "beautyType", 2.0f, -6.0f },
        { "#### Beast Z", "beast", "beastType", 4.0f, -20.0f },
    };

    constexpr double sampleRate = 48000.0, frequency = 997.0;
    // 24000 samples (half a second) let the processor settle and are skipped. The next 48000 are
    // one second, exactly 997 periods of 997 Hz.
    constexpr int settle = 24000, analysed = 48000, blockSize = 512;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.heading);
        // TestHost drives the processor as a host would, with one channel at 48 kHz in blocks of
        // 512.
        TestHost host (1, sampleRate, blockSize);
        host.set (c.amountId, 50.0f);
        host.set (c.typeId, c.type);

        juce::AudioBuffer<float> signal (1, settle + analysed);
        // -6 dB is 10^(-0.3), about 0.501, and -20 dB is 0.1.
        const auto amplitude = std::pow (10.0f, c.levelDb / 20.0f);

        for (int i = 0; i < signal.getNumSamples(); ++i)
            signal.setSample (0, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate));

        for (int start = 0; start < signal.getNumSamples(); start += blockSize)
        {
            // Each block points into signal itself, so the processing happens in place. 72000
            // samples make 140 blocks of 512 and a last one of 320.
            juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), 1, start,
                                            std::min (blockSize, signal.getNumSamples() - start));
            host.process (block);
        }

        const auto* output = signal.getReadPointer (0, settle);
        const auto fundamental = amplitudeAt (output, analysed, frequency, sampleRate);
        // The level of the n-th harmonic in dB below the fundamental.
        auto dbc = [&] (int n) { return 20.0 * std::log10 (amplitudeAt (output, analysed, n * frequency, sampleRate) / fundamental); };
        // The mean of the analysed span is its DC offset.
        const auto dc = std::accumulate (output, output + analysed, 0.0) / analysed;

        // The row starts with the level as a whole number: "| -6 dBFS |".
        const auto row = tableRow (page, c.heading, "| " + juce::String ((int) c.levelDb) + " dBFS |");
        ASSERT_EQ (row.size(), 7) << row.joinIntoString (" / ");
        // Cells 1 and 2 hold the 2nd and 3rd harmonics; the table's rounding to a tenth of a dB is
        // covered by 0.051.
        EXPECT_NEAR (row[1].getDoubleValue(), dbc (2), 0.051) << row[1];
        EXPECT_NEAR (row[2].getDoubleValue(), dbc (3), 0.051) << row[2];
        // Cell 6 is the DC offset, within 0.00006.
        EXPECT_NEAR (row[6].getDoubleValue(), dc, 0.00006) << row[6];
    }

    // The aliasing table holds what "tarnwell alias" prints, row by row.
    const auto alias = runCli ({ "alias" });
    ASSERT_EQ (alias.code, 0) << alias.err;
    juce::StringArray printed;
    printed.addLines (alias.out);
    // The first two lines are a title and the factors, not rows.
    printed.removeRange (0, 2); // the title and the factors
    printed.removeEmptyStrings();
    ASSERT_EQ (printed.size(), 5) << alias.out;

    for (const auto& line : printed)
    {
        // The first 34 characters hold the setting's name; the figures follow, separated by
        // spaces.
        const auto setting = line.substring (0, 34).trim();
        SCOPED_TRACE (setting);
        juce::StringArray figures;
        figures.addTokens (line.substring (34), " ", "");
        figures.removeEmptyStrings();

        // The guide's row has the same name in its first cell and one cell per printed figure.
        const auto row = tableRow (page, "## Aliasing", "| " + setting + " |");
        ASSERT_EQ (row.size(), figures.size() + 1) << row.joinIntoString (" / ");

        for (int i = 0; i < figures.size(); ++i)
            EXPECT_EQ (row[i + 1].upToFirstOccurrenceOf (" dB", false, false).getDoubleValue(), figures[i].getDoubleValue())
                << row[i + 1];
    }
}
