// Measures the command-line renderer:
//  - WAV-to-WAV speed at steady settings as a multiple of real time, reading and writing
//    included (goal: at least 500x), and what each --oversample factor costs (goal at 8x: at
//    least 30x);
//  - a batch of files rendered with two jobs against one (goal on two or more cores: at least
//    1.8 times as fast);
//  - peak resident memory while an hour of stereo 48 kHz audio streams through the same code
//    (goal: well under 100 MB). By default the hour is synthesised and written to a null stream;
//    --hour-on-disk renders a real one-hour WAV file instead (about 2.8 GB of disk, briefly).
#include "render/BatchRunner.h"
#include "render/Render.h"

#include <juce_events/juce_events.h>

#include <ctime>
#include <iostream>
#include <sstream>
#include <thread>

#if JUCE_LINUX || JUCE_MAC
 #include <sys/resource.h>
#endif

namespace
{
using namespace tarnwell::cli;

// Sample rate of every synthetic file, reader and writer here; the loop in SyntheticReader is
// exactly this many frames long.
constexpr double benchSampleRate = 48000.0;
// Goals are multiples of real time, computed as audio seconds over wall seconds: 60 s of audio
// rendered in 0.12 s gives 500x.
constexpr double speedGoal = 500.0;
constexpr double oversampledSpeedGoal = 30.0; // at 8x
// Compared against peakResidentMegabytes, which is the whole process's peak and not just the
// render's growth.
constexpr double memoryGoalMegabytes = 100.0;
constexpr double batchSpeedUpGoal = 1.8; // two jobs against one

// Wall time and this process's CPU time: on a shared, busy machine the CPU time shows what an
// idle machine's wall clock would.
struct Timing
{
    // Both start far above any real run so that the first keepBest always replaces them; a Timing
    // left at these values yields a speed near zero and reads as a missed goal.
    double wallSeconds = 1.0e9;
    double cpuSeconds = 1.0e9;
};

struct Stopwatch
{
    // Default member initialisers start both clocks, so a Stopwatch times from its construction;
    // each run constructs a new one.
    double wallStart = juce::Time::getMillisecondCounterHiRes();
    std::clock_t cpuStart = std::clock();

    // Lowers each field of best independently, so the best wall time and the best CPU time may
    // come from different runs.
    void keepBest (Timing& best) const
    {
        best.wallSeconds = std::min (best.wallSeconds, (juce::Time::getMillisecondCounterHiRes() - wallStart) / 1000.0);
        // std::clock counts CPU time of all this process's threads.
        best.cpuSeconds = std::min (best.cpuSeconds, (double) (std::clock() - cpuStart) / CLOCKS_PER_SEC);
    }
};

// Example: 60 s of audio taking 0.1 s by the clock and 0.08 s of CPU gives "600x real time by the
// clock, 750x by CPU time".
juce::String speedText (double audioSeconds, const Timing& timing)
{
    return juce::String (juce::roundToInt (audioSeconds / timing.wallSeconds)) + "x real time by the clock, "
           + juce::String (juce::roundToInt (audioSeconds / timing.cpuSeconds)) + "x by CPU time";
}

// ru_maxrss is the highest resident size over the whole process life so far, so readings never
// fall and a later reading includes everything before it. On other platforms this returns 0, which
// makes every memory comparison below pass.
double peakResidentMegabytes()
{
#if JUCE_LINUX
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_maxrss / 1024.0; // kilobytes on Linux
#elif JUCE_MAC
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_maxrss / (1024.0 * 1024.0); // bytes on macOS
#else
    return 0.0;
#endif
}

// A stereo signal of any length from a one-second loop: no memory grows with the length.
class SyntheticReader final : public juce::AudioFormatReader
{
public:
    // The loop buffer holds one second per channel (48000 frames), so memory stays the same
    // whatever numSamples is.
    explicit SyntheticReader (juce::int64 numSamples) : AudioFormatReader (nullptr, "synthetic"), loop (2, (int) benchSampleRate)
    {
        sampleRate = benchSampleRate;
        numChannels = 2;
        lengthInSamples = numSamples;
        // 32-bit floating-point data tells JUCE callers that the int buffers passed to readSamples
        // actually hold floats.
        bitsPerSample = 32;
        usesFloatingPointData = true;

        // Each channel is a 1 Hz swell between 0.05 and 0.95 times a mix of a channel tone (110 Hz
        // left, 165 Hz right) and 440 Hz; the peak is at most 0.95 × 0.9 = 0.855, so nothing
        // clips.
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < loop.getNumSamples(); ++i)
            {
                const auto t = i / benchSampleRate;
                const auto swell = 0.5 + 0.45 * std::sin (juce::MathConstants<double>::twoPi * t);
                loop.setSample (channel, i, (float) (swell * (0.6 * std::sin (juce::MathConstants<double>::twoPi * (110.0 + 55.0 * channel) * t)
                                                              + 0.3 * std::sin (juce::MathConstants<double>::twoPi * 440.0 * t))));
            }
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        // Channels past the second reuse the right channel's loop through jmin; null destinations
        // are skipped.
        for (int channel = 0; channel < numDestChannels; ++channel)
        {
            if (destChannels[channel] == nullptr)
                continue;

            // The int pointer is reinterpreted as float because the reader declares floating-point
            // data.
            auto* samples = reinterpret_cast<float*> (destChannels[channel]) + startOffsetInDestBuffer;
            const auto* source = loop.getReadPointer (juce::jmin (channel, 1));

            // The modulo wraps the file position onto the one-second loop: start 47999 with i = 1
            // reads loop index 0.
            for (int i = 0; i < numSamples; ++i)
                samples[i] = source[(startSampleInFile + i) % loop.getNumSamples()];
        }

        return true;
    }

private:
    // One second of precomputed stereo, filled once in the constructor and only read afterwards.
    juce::AudioBuffer<float> loop;
};

// Passes audio through untouched: the reading and writing alone, for comparison.
class PassThroughProcessor final : public juce::AudioProcessor
{
public:
    // Stereo in and out, matching the two-channel buffers that streamThroughProcessor feeds it.
    PassThroughProcessor() : AudioProcessor (BusesProperties().withInput ("In", juce::AudioChannelSet::stereo())
                                                              .withOutput ("Out", juce::AudioChannelSet::stereo())) {}
    const juce::String getName() const override { return "pass-through"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    // Leaving the buffer untouched means the output equals the input, so timing covers only
    // reading, conversion and writing.
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

// Takes everything, keeps nothing: what stays resident is the renderer's own memory.
class NullOutputStream final : public juce::OutputStream
{
public:
    void flush() override {}
    // Accepts any position so a writer that seeks back to finish its header succeeds without
    // storing anything.
    bool setPosition (juce::int64 newPosition) override { position = newPosition; return true; }
    juce::int64 getPosition() override { return position; }
    // Only counts bytes, so getPosition still reports how much a writer has produced.
    bool write (const void*, size_t numBytes) override { position += (juce::int64) numBytes; return true; }

private:
    juce::int64 position = 0;
};

// The last speed row's settings, also used for oversampling, the batch and both memory runs so
// their figures can be compared.
const Settings steadySettings { { "beauty", "50" }, { "beautyType", "B" }, { "beautyFilter", "6000 Hz" },
                                { "beast", "30" }, { "beastType", "X" } };

void writeSyntheticWav (const juce::File& file, double seconds)
{
    // Seconds are converted to frames at 48 kHz: 60 s gives 2,880,000 frames per channel.
    SyntheticReader source ((juce::int64) (seconds * benchSampleRate));
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    auto writer = tarnwell::createWriter (wav, stream, benchSampleRate, 2, 32);
    // Copies the whole synthetic length; the file is finished when writer goes out of scope at the
    // end of this function.
    writer->writeFromAudioReader (source, 0, source.lengthInSamples);
}

Timing bestRenderTiming (const juce::File& input, const juce::File& output, const Settings& settings,
                         int oversampling = 1)
{
    Timing best;
    // Swallows render's normal output so the table stays readable; errors still reach std::cerr.
    std::ostringstream quiet;

    for (int run = 0; run < 5; ++run)
    {
        RenderJob job;
        job.input = input;
        job.output = output;
        job.settings = settings;
        job.oversampling = oversampling;
        job.overwrite = true;
        job.printSummary = false;

        // A fresh output each time, as for the pass-through: renaming over an existing file makes
        // some file systems (ext4) write the new one out at once, which times the disk instead.
        output.deleteFile();
        // Started after the deletion, so removing the old file is not timed.
        const Stopwatch stopwatch;

        // A failed render ends the measurement with a default Timing (1e9 seconds), which shows as
        // a missed goal rather than a crash.
        if (render (job, quiet, std::cerr) != exitSuccess)
            return {};

        stopwatch.keepBest (best);
    }

    return best;
}

// The same streaming loop with a processor that does nothing: what reading and writing cost.
Timing bestPassThroughTiming (const juce::File& input, const juce::File& output)
{
    Timing best;
    juce::WavAudioFormat wav;

    for (int run = 0; run < 5; ++run)
    {
        // Started before the reader is opened and the old output deleted, so opening and deleting
        // are inside this time.
        const Stopwatch stopwatch;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (input.createInputStream().release(), true));
        // Deleting first makes the stream start an empty file instead of adding onto the previous
        // run's output.
        output.deleteFile();
        std::unique_ptr<juce::OutputStream> stream (output.createOutputStream());
        auto writer = tarnwell::createWriter (wav, stream, benchSampleRate, 2, 32);
        PassThroughProcessor processor;
        RenderStats stats;
        // 512 frames per call, the same block size as createPreparedProcessor is given in the
        // memory run.
        streamThroughProcessor (*reader, *writer, processor, 512, stats);
        // Destroying the writer before reading the stopwatch puts finishing the WAV file inside
        // the timed span.
        writer.reset();
        stopwatch.keepBest (best);
    }

    return best;
}

bool measureSpeed (const juce::File& folder)
{
    // One minute of audio per measurement; the same input file serves every row and the output
    // file is overwritten each time.
    constexpr double seconds = 60.0;
    const auto input = folder.getChildFile ("bench-input.wav");
    const auto output = folder.getChildFile ("bench-output.wav");
    writeSyntheticWav (input, seconds);

    struct Row
    {
        const char* name;
        Settings settings;
    };

    const Row rows[] = {
        { "defaults", {} },
        { "Beauty 50 B, Beast 30 X, filters off", { { "beauty", "50" }, { "beautyType", "B" }, { "beast", "30" }, { "beastType", "X" } } },
        { "Beauty 50 B at 6000 Hz, Beast 30 X", steadySettings },
    };

    std::cout << "speed:  " << seconds << " s of stereo 48 kHz, 32-bit float WAV to WAV, best of 5 (goal >= "
              << speedGoal << "x real time)" << std::endl;
    std::cout << "        " << juce::String ("reading and writing only").paddedRight (' ', 38)
              << speedText (seconds, bestPassThroughTiming (input, output)) << std::endl;

    // True only if every row meets 500x and the 8x oversampling row meets its own goal; the other
    // factors are printed without a goal.
    bool allMet = true;
    Timing steadyTiming;

    for (const auto& row : rows)
    {
        const auto timing = bestRenderTiming (input, output, row.settings);
        const auto speed = seconds / timing.wallSeconds;
        allMet = allMet && speed >= speedGoal;
        // Overwritten on every row, so after the loop it holds the last row's timing, the
        // steadySettings render at 1x that the oversampling costs are divided by.
        steadyTiming = timing;
        std::cout << "        " << juce::String (row.name).paddedRight (' ', 38) << speedText (seconds, timing)
                  << (speed >= speedGoal ? "  ok" : "  MISSED") << std::endl;
    }

    std::cout << "        the last row with --oversample N (goal at 8x >= " << oversampledSpeedGoal
              << "x real time); cost in CPU time against 1x:" << std::endl;

    for (auto factor : { 2, 4, 8, 16 })
    {
        const auto timing = bestRenderTiming (input, output, steadySettings, factor);
        const auto speed = seconds / timing.wallSeconds;
        const auto hasGoal = factor == 8;
        allMet = allMet && (! hasGoal || speed >= oversampledSpeedGoal);
        // CPU ratio example: 1x at 0.05 s of CPU and 8x at 0.4 s prints "8.0 times 1x".
        std::cout << "        " << ("--oversample " + juce::String (factor)).paddedRight (' ', 38) << speedText (seconds, timing)
                  << ", " << juce::String (timing.cpuSeconds / steadyTiming.cpuSeconds, 1) << " times 1x"
                  << (hasGoal ? (speed >= oversampledSpeedGoal ? "  ok" : "  MISSED") : "") << std::endl;
    }

    return allMet;
}

// Wall time is what a batch saves; the CPU time of the whole process would hide it.
double bestBatchSeconds (const std::vector<BatchItem>& plan, int jobs)
{
    // Stays 1e9 only if no run completes; a failed run returns 1e9 directly.
    auto best = 1.0e9;
    RenderJob common;
    common.settings = steadySettings;
    common.overwrite = true;
    common.printSummary = false;

    for (int run = 0; run < 7; ++run)
    {
        // Outputs are removed before each run so every run writes new files, matching the single
        // renders' fresh outputs.
        for (const auto& item : plan)
            item.output.deleteFile();

        std::ostringstream quiet;
        const auto started = juce::Time::getMillisecondCounterHiRes();

        if (runBatch (plan, common, jobs, false, quiet, std::cerr) != exitSuccess)
            return 1.0e9;

        best = std::min (best, (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0);
    }

    return best;
}

bool measureBatch (const juce::File& folder)
{
    constexpr int numFiles = 4;
    constexpr double seconds = 30.0;
    juce::Array<juce::File> inputs;

    for (int i = 0; i < numFiles; ++i)
    {
        inputs.add (folder.getChildFile ("batch-" + juce::String (i) + ".wav"));
        writeSyntheticWav (inputs.getLast(), seconds);
    }

    std::vector<BatchItem> plan;
    // Output paths are planned into batch-out; the folder is created right after, before any run
    // writes to it.
    planBatch (inputs, folder.getChildFile ("batch-out"), {}, plan);
    folder.getChildFile ("batch-out").createDirectory();

    const auto oneJob = bestBatchSeconds (plan, 1);
    const auto twoJobs = bestBatchSeconds (plan, 2);
    // Ratio of best wall times: one job 0.4 s and two jobs 0.2 s gives 2.00.
    const auto speedUp = oneJob / twoJobs;
    // On a single core the speed-up is still printed but cannot fail the run.
    const auto hasGoal = std::thread::hardware_concurrency() >= 2;
    // Four files of 30 s, so real-time multiples are 120 s divided by the batch's wall time.
    const auto audioSeconds = numFiles * seconds;

    std::cout << "batch:  " << numFiles << " files of " << seconds << " s, stereo 48 kHz, the last speed row's settings, "
              << "best of 7 by the clock: 1 job " << juce::roundToInt (audioSeconds / oneJob) << "x real time, 2 jobs "
              << juce::roundToInt (audioSeconds / twoJobs) << "x: " << juce::String (speedUp, 2) << " times (goal >= "
              << batchSpeedUpGoal << " on 2 cores) "
              << (hasGoal ? (speedUp >= batchSpeedUpGoal ? "ok" : "MISSED") : "not measured: one core") << std::endl;
    return ! hasGoal || speedUp >= batchSpeedUpGoal;
}

bool measureMemorySynthetic()
{
    constexpr double seconds = 3600.0;
    // Read before the processor, reader and writer exist, so the printed growth separates the
    // render's share from the process's start-up memory.
    const auto before = peakResidentMegabytes();

    juce::String error;
    auto processor = createPreparedProcessor (2, benchSampleRate, 512, steadySettings, {}, error);
    // 3600 s × 48000 gives 172,800,000 frames, all generated from the one-second loop.
    SyntheticReader reader ((juce::int64) (seconds * benchSampleRate));
    juce::WavAudioFormat wav;
    // Output goes to a stream that stores nothing, so neither an output file nor the disk enters
    // the figure.
    std::unique_ptr<juce::OutputStream> stream (std::make_unique<NullOutputStream>());
    auto writer = tarnwell::createWriter (wav, stream, benchSampleRate, 2, 32);

    RenderStats stats;
    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto outcome = streamThroughProcessor (reader, *writer, *processor, 512, stats);
    const auto elapsed = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    const auto peak = peakResidentMegabytes();

    std::cout << "memory: one hour of stereo 48 kHz streamed through the processor into a WAV writer: peak resident "
              << juce::String (peak, 1) << " MB for the whole process (" << juce::String (before, 1)
              << " MB before the render, growth " << juce::String (peak - before, 1) << " MB; "
              << juce::String (elapsed, 1) << " s) (goal < " << memoryGoalMegabytes << " MB) "
              << (peak < memoryGoalMegabytes ? "ok" : "MISSED") << std::endl;
    // Passes only if the whole hour streamed and the process peak, not merely the growth, stays
    // under the goal.
    return outcome == StreamOutcome::complete && peak < memoryGoalMegabytes;
}

bool measureMemoryOnDisk (const juce::File& folder)
{
    const auto input = folder.getChildFile ("bench-hour.wav");
    const auto output = folder.getChildFile ("bench-hour-out.wav");
    std::cout << "writing a one-hour stereo WAV for the on-disk run..." << std::endl;
    // At 32-bit float stereo each hour-long file is 3600 × 48000 × 2 × 4 = 1,382,400,000 bytes, so
    // input and output together take about 2.8 GB.
    writeSyntheticWav (input, 3600.0);

    const auto before = peakResidentMegabytes();
    RenderJob job;
    job.input = input;
    job.output = output;
    job.settings = steadySettings;
    job.overwrite = true;

    // Unlike the timed renders this one writes its normal output to std::cout.
    const auto code = render (job, std::cout, std::cerr);
    const auto peak = peakResidentMegabytes();
    // Both large files are removed before printing, whether or not the render succeeded.
    input.deleteFile();
    output.deleteFile();

    std::cout << "memory: one-hour stereo 48 kHz WAV file rendered to WAV: peak resident " << juce::String (peak, 1)
              << " MB for the whole process (" << juce::String (before, 1) << " MB before) (goal < "
              << memoryGoalMegabytes << " MB) " << (peak < memoryGoalMegabytes ? "ok" : "MISSED") << std::endl;
    return code == exitSuccess && peak < memoryGoalMegabytes;
}
} // namespace

int main (int argc, char* argv[])
{
    // Keeps JUCE initialised for the whole program, which the readers, writers and processors
    // below rely on.
    juce::ScopedJuceInitialiser_GUI framework;
    // Skips argv[0]; only the presence of --hour-on-disk is checked.
    const juce::StringArray args (argv + 1, argc - 1);
    // A name not already in the temporary folder, so files left from an earlier run are never
    // reused or deleted.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("tarnwell-render-bench", {}, false);
    folder.createDirectory();

    // Memory first, before the speed run's files pass through the process.
    auto ok = args.contains ("--hour-on-disk") ? measureMemoryOnDisk (folder) : measureMemorySynthetic();
    // The measurement is called before the && so it still runs when an earlier measurement has
    // failed.
    ok = measureSpeed (folder) && ok;
    ok = measureBatch (folder) && ok;

    // Removes every input and output written into the folder, including batch-out.
    folder.deleteRecursively();
    // Exit status 1 means at least one measured goal was missed or a run failed.
    return ok ? 0 : 1;
}
