/*
 * Renders one audio file through a prepared processor into a file or onto standard output. render
 * checks the output format, the settings and the paths, opens the input, and builds the processor
 * at the oversampled rate. It then hands off to streamThroughProcessor, which reads, processes,
 * measures and writes each block while polling a shared interrupt flag. File output goes to a
 * hidden temporary file that PendingFile moves over the target only on commit and deletes
 * otherwise; standard output gets its WAV header before the samples. The outcome becomes an exit
 * code, optionally after a one-line summary.
 */
#include "render/Render.h"

#include "render/AudioInput.h"
#include "render/Oversampler.h"
#include "render/Platform.h"
#include "render/Progress.h"
#include "render/StandardStreams.h"

#include <atomic>
#include <filesystem>
#include <optional>
#include <ostream>

namespace tarnwell::cli
{
namespace
{
// Set by the platform stop handlers and by requestInterrupt; polled once per block in
// streamThroughProcessor and once more in render after streaming.
std::atomic<int> interruptFlag { 0 };
static_assert (std::atomic<int>::is_always_lock_free, "the signal handler may only touch a lock-free flag");

std::filesystem::path toPath (const juce::File& file)
{
    return std::filesystem::u8path (file.getFullPathName().toStdString());
}

juce::String oversamplingText (int factor)
{
    return factor > 1 ? "oversampled " + juce::String (factor) + "x" : juce::String ("not oversampled (1x)");
}

juce::String decibelText (float gain)
{
    // A gain of zero is shown as -inf instead of being passed to gainToDecibels; 0.5 shows as -6.0
    // dBFS.
    return gain > 0.0f ? juce::String (juce::Decibels::gainToDecibels (gain), 1) + " dBFS" : juce::String ("-inf dBFS");
}
} // namespace

void installInterruptHandlers()
{
    platform::installStopHandlers (interruptFlag);
}

bool interruptRequested() noexcept { return interruptFlag.load() != 0; }
void requestInterrupt() noexcept { interruptFlag.store (1); }
// Resetting matters because render treats a set flag after streaming as an interrupt, even when
// every block finished.
void clearInterruptRequest() noexcept { interruptFlag.store (0); }

double RenderStats::rms() const
{
    // Non-finite samples are left out of sumOfSquares, so they are left out of the count too: 2
    // channels of 100 samples with 4 NaNs average over 196; no finite samples gives 0 instead of a
    // division by zero.
    const auto count = (double) numSamples * numChannels - (double) nonFiniteSamples;
    return count > 0.0 ? std::sqrt (sumOfSquares / count) : 0.0;
}

juce::int64 countNonFinite (const float* samples, int numSamples)
{
    juce::int64 count = 0;

    for (int i = 0; i < numSamples; ++i)
        count += std::isfinite (samples[i]) ? 0 : 1;

    return count;
}

juce::String nonFiniteText (juce::int64 nonFiniteSamples)
{
    // Empty when every sample was finite, so the summary then says nothing; otherwise it appends,
    // for example, ", 3 samples not finite (NaN or infinity)".
    if (nonFiniteSamples == 0)
        return {};

    return ", " + juce::String (nonFiniteSamples) + (nonFiniteSamples == 1 ? " sample" : " samples")
         + " not finite (NaN or infinity)";
}

// The temporary sits beside the target in the same folder, named after it with a random hex part
// and .part, so that commit moves it within one volume.
PendingFile::PendingFile (const juce::File& targetFile)
    : target (targetFile),
      // A Random of its own: the shared system one is not safe to use from the batch's threads.
      temporary (targetFile.getSiblingFile (platform::hiddenName (targetFile.getFileName() + ".tarnwell-"
                                                                  + juce::String::toHexString (juce::Random().nextInt()) + ".part")))
{
}

PendingFile::~PendingFile()
{
    // Until commit succeeds, the destructor removes the temporary, so a failed or interrupted
    // render leaves the target as it was.
    if (! committed)
        temporary.deleteFile();
}

std::unique_ptr<juce::FileOutputStream> PendingFile::createOutputStream()
{
    // Runs before the stream opens the file, so on Windows the file is hidden from the moment it
    // exists.
    platform::createHidden (temporary);
    auto stream = std::make_unique<juce::FileOutputStream> (temporary);

    // A null result tells the caller that the folder could not be written to.
    if (stream->failedToOpen())
        return nullptr;

    return stream;
}

bool PendingFile::write (const void* data, size_t numBytes)
{
    // Opens a stream of its own, writes the whole buffer and flushes; it succeeds only if both the
    // write and the status after flushing are good.
    auto stream = createOutputStream();

    if (stream == nullptr || ! stream->write (data, numBytes))
        return false;

    stream->flush();
    return stream->getStatus().wasOk();
}

juce::Result PendingFile::commit()
{
    // The finished file replaces an existing target in one step, so readers never see a partial file.
    if (const auto result = platform::replaceFile (temporary, target); result.failed())
        return juce::Result::fail ("cannot move the finished file into place: " + target.getFullPathName() + " ("
                                   + result.getErrorMessage() + ")");

    // Set only after the move has succeeded, so a failed move still lets the destructor delete the
    // temporary.
    committed = true;
    return juce::Result::ok();
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    std::error_code error;

    // equivalent needs both files to exist; when the output does not exist yet, comparing the
    // weakly canonical paths still catches a name such as a/../x.wav that resolves to the input.
    if (std::filesystem::equivalent (toPath (a), toPath (b), error) && ! error)
        return true;

    const auto canonicalA = std::filesystem::weakly_canonical (toPath (a), error);
    const auto canonicalB = std::filesystem::weakly_canonical (toPath (b), error);
    return ! error && canonicalA == canonicalB;
}

juce::Result chooseOutputFormat (juce::AudioFormatManager& formats, const juce::String& outputName,
                                 int requestedBitDepth, OutputFormat& chosen)
{
    // The extension is taken from the last dot and lower-cased, so Mix.WAV picks .wav; a name
    // without a dot gives an empty extension, which the list rejects.
    const auto extension = outputName.containsChar ('.') ? outputName.fromLastOccurrenceOf (".", true, false).toLowerCase()
                                                         : juce::String();
    const juce::StringArray known { ".wav", ".aif", ".aiff", ".flac", ".ogg" };

    if (! known.contains (extension))
        return juce::Result::fail ("unknown output format \"" + outputName
                                   + "\" (name it .wav, .aif, .aiff, .flac or .ogg)");

    // A known extension can still fail here when no format for it is registered.
    chosen.format = formats.findFormatForFileExtension (extension);

    if (chosen.format == nullptr)
        return juce::Result::fail ("this build cannot write " + extension + " files");

    if (extension == ".ogg")
    {
        // Ogg takes a quality rather than a bit depth: 256 kbps when offered, otherwise the first
        // option, since indexOf gives -1 and jmax lifts it to 0.
        if (requestedBitDepth != 0)
            return juce::Result::fail ("--bit-depth does not apply to Ogg Vorbis output");

        const auto qualities = chosen.format->getQualityOptions();
        chosen.bitsPerSample = 32;
        chosen.qualityIndex = juce::jmax (0, qualities.indexOf ("256 kbps"));
        chosen.description = "Ogg Vorbis " + qualities[chosen.qualityIndex];
        return juce::Result::ok();
    }

    const auto name = extension == ".wav" ? juce::String ("WAV") : extension == ".flac" ? "FLAC" : "AIFF";
    const auto floatAvailable = extension == ".wav";

    // Without --bit-depth, WAV gets 32-bit float and AIFF and FLAC get 24; a requested depth is
    // taken as given, and render fails later if no writer can be made for it.
    chosen.bitsPerSample = requestedBitDepth != 0 ? requestedBitDepth : (floatAvailable ? 32 : 24);
    chosen.qualityIndex = extension == ".flac" ? 5 : 0;
    chosen.description = chosen.bitsPerSample == 32 ? "32-bit float " + name
                                                    : juce::String (chosen.bitsPerSample) + "-bit " + name;
    return juce::Result::ok();
}

// Streams until the signal and the latency's zeros behind it have passed through, adding peak, sum
// of squares and non-finite counts into stats; it returns at the first interrupt, read failure or
// write failure, with stats covering what was done.
StreamOutcome streamThroughProcessor (juce::AudioFormatReader& reader, juce::AudioFormatWriter& writer,
                                      juce::AudioProcessor& processor, int blockSize, RenderStats& stats,
                                      const ProgressCallback& progress, int oversampling)
{
    const auto numChannels = (int) reader.numChannels;
    const auto totalSamples = reader.lengthInSamples;

    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;

    // The oversampler's output lags its input; the blocks make up for that (at 1x the lag is 0).
    std::optional<Oversampler> oversampler;

    // At 1x there is no oversampler, and the processor gets its block calls here directly, with an
    // empty MIDI buffer.
    if (oversampling > 1)
        oversampler.emplace (processor, numChannels, oversampling, blockSize);

    const auto latency = oversampler.has_value() ? oversampler->getLatencyInSamples() : 0;
    // With 1000 samples and a latency of 12, the blocks run to 1012: the last 12 input samples are
    // zeros that push out the tail.
    const auto end = LatencyCompensatedBlock::end (totalSamples, latency);

    stats.numChannels = numChannels;
    stats.sampleRate = reader.sampleRate;

    for (juce::int64 position = 0; position < end;)
    {
        if (interruptRequested())
            return StreamOutcome::interrupted;

        const LatencyCompensatedBlock part (position, blockSize, totalSamples, latency);

        // Shrinking for the last block keeps the allocation: no memory is taken per block.
        buffer.setSize (numChannels, part.length, false, false, true);

        // Clears only the zero-padded tail, which would otherwise still hold the previous block's
        // output; the read overwrites the rest.
        if (part.fromSignal < part.length)
            buffer.clear (part.fromSignal, part.length - part.fromSignal);

        if (part.fromSignal > 0 && ! reader.read (&buffer, 0, part.fromSignal, position, true, true))
            return StreamOutcome::readFailed;

        if (oversampler.has_value())
            oversampler->process (buffer);
        else
            processor.processBlock (buffer, midi);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            // Only samples from part.skipped onward belong to the signal; the ones before them are
            // lag from before its start and are neither measured nor written.
            const auto* samples = buffer.getReadPointer (channel, part.skipped);
            const auto nonFinite = countNonFinite (samples, part.kept());
            double sum = 0.0;

            // The fast path finds min and max over the whole run; when any sample is NaN or
            // infinite, each sample is checked, so peak and sum cover finite samples only,
            // matching the count in RenderStats::rms.
            if (nonFinite == 0)
            {
                const auto range = juce::FloatVectorOperations::findMinAndMax (samples, part.kept());
                stats.peak = juce::jmax (stats.peak, std::abs (range.getStart()), std::abs (range.getEnd()));

                for (int i = 0; i < part.kept(); ++i)
                    sum += (double) samples[i] * samples[i];
            }
            else
            {
                stats.nonFiniteSamples += nonFinite;

                for (int i = 0; i < part.kept(); ++i)
                    if (std::isfinite (samples[i]))
                    {
                        stats.peak = juce::jmax (stats.peak, std::abs (samples[i]));
                        sum += (double) samples[i] * samples[i];
                    }
            }

            stats.sumOfSquares += sum;
        }

        if (part.kept() > 0 && ! writer.writeFromAudioSampleBuffer (buffer, part.skipped, part.kept()))
            return StreamOutcome::writeFailed;

        position += part.length;
        // Counts the samples kept so far: position 512 with latency 12 gives 500, and it stays 0
        // while only lag has come out.
        stats.numSamples = position - latency > 0 ? position - latency : 0;

        // The fraction reaches 1 on the last block; an empty input gives an end of 0, so the loop
        // never runs and there is no division by a zero total.
        if (progress)
            progress ((double) stats.numSamples / (double) totalSamples);
    }

    return StreamOutcome::complete;
}

namespace
{
// The oversampled output's down-sampler rebuilds the wave between samples, so a near-square wave
// can peak above full scale, which integer samples cannot hold: the summary says so.
juce::String clippingText (float peak, const OutputFormat& format)
{
    return format.bitsPerSample < 32 && peak > 1.0f ? " (clipped at full scale in the " + format.description + " file)"
                                                    : juce::String();
}
} // namespace

// Usage errors (format, settings) are checked before anything touches the file system, so they
// return exitUsage ahead of path errors.
int render (const RenderJob& job, std::ostream& out, std::ostream& err, RenderStats* statsOut)
{
    auto fail = [&err] (const juce::String& message, int code)
    {
        err << "tarnwell: " << message << std::endl;
        return code;
    };

    const auto toStandardOutput = job.standardOutput != nullptr;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    OutputFormat outputFormat;
    // Standard output is always WAV, chosen through this name's extension, so --bit-depth still
    // applies to it.
    const auto outputName = toStandardOutput ? juce::String ("standard output.wav") : job.output.getFileName();

    if (const auto result = chooseOutputFormat (formats, outputName, job.bitDepth, outputFormat); result.failed())
        return fail (result.getErrorMessage(), exitUsage);

    if (const auto result = checkSettings (job.settings); result.failed())
        return fail (result.getErrorMessage(), exitUsage);

    const auto inputPath = job.inputName.isNotEmpty() ? job.inputName : job.input.getFullPathName();
    const auto outputPath = toStandardOutput ? juce::String ("standard output") : job.output.getFullPathName();

    if (! job.input.exists())
        return fail ("input file not found: " + inputPath, exitFailure);

    if (job.input.isDirectory())
        return fail ("input is a folder, not an audio file: " + inputPath, exitFailure);

    if (! toStandardOutput)
    {
        if (isSameFile (job.input, job.output))
            return fail ("output would overwrite the input: " + outputPath, exitFailure);

        if (job.output.isDirectory())
            return fail ("output is a folder: " + outputPath, exitFailure);

        // With --overwrite, the old file stays in place until commit replaces it.
        if (job.output.exists() && ! job.overwrite)
            return fail ("output exists (add --overwrite to replace it): " + outputPath, exitFailure);

        if (! job.output.getParentDirectory().isDirectory())
            return fail ("output folder does not exist: " + job.output.getParentDirectory().getFullPathName(),
                         exitFailure);
    }

    OpenedInput input;

    if (const auto result = openAudioInput (formats, job.input, input, job.inputName); result.failed())
        return fail (result.getErrorMessage(), exitFailure);

    const auto& reader = input.reader;
    const auto numChannels = (int) reader->numChannels;

    if (numChannels < 1 || numChannels > 2)
        return fail ("input has " + juce::String (numChannels) + " channels; only mono and stereo are supported: "
                         + inputPath,
                     exitFailure);

    // A zero length passes here and produces an output with no samples.
    if (reader->sampleRate <= 0.0 || reader->lengthInSamples < 0)
        return fail ("input has no usable sample rate or length: " + inputPath, exitFailure);

    juce::String error;
    // The processor runs at the oversampled rate and block size, as Oversampler asks: 44100 Hz at
    // 4x with 512-sample blocks prepares it at 176400 Hz with 2048-sample blocks.
    auto processor = createPreparedProcessor (numChannels, reader->sampleRate * job.oversampling,
                                              job.blockSize * job.oversampling, job.settings, job.stateFile, error);

    if (processor == nullptr)
        return fail (error, exitFailure);

    std::optional<PendingFile> pending;
    std::unique_ptr<juce::OutputStream> stream;
    // Handed to WavStreamOutput and set again after a failed flush; it decides whether a failed
    // write ends quietly with exitBrokenPipe.
    bool readerGone = false;

    if (toStandardOutput)
    {
        // The output has the input's length, so the header can say so before the samples follow.
        auto header = wavHeaderFor (reader->sampleRate, numChannels, outputFormat.bitsPerSample, reader->lengthInSamples);

        if (header.isEmpty())
            return fail ("cannot write " + outputFormat.description + " at " + juce::String (reader->sampleRate) + " Hz",
                         exitFailure);

        stream = std::make_unique<WavStreamOutput> (*job.standardOutput, std::move (header), readerGone);
    }
    else
    {
        // The target is not touched here; the writing goes to the hidden temporary beside it.
        pending.emplace (job.output);
        auto fileStream = pending->createOutputStream();

        if (fileStream == nullptr)
            return fail ("cannot write in the output folder: " + job.output.getParentDirectory().getFullPathName(),
                         exitFailure);

        stream = std::move (fileStream);
    }

    auto writer = tarnwell::createWriter (*outputFormat.format, stream, reader->sampleRate, numChannels,
                                          outputFormat.bitsPerSample, outputFormat.qualityIndex);

    if (writer == nullptr)
        return fail ("cannot write " + outputFormat.description + " at " + juce::String (reader->sampleRate) + " Hz",
                     exitFailure);

    const auto lengthInSeconds = (double) reader->lengthInSamples / reader->sampleRate;
    std::unique_ptr<ProgressBar> progressBar;

    if (job.showProgress)
        progressBar = std::make_unique<ProgressBar> (err);

    RenderStats stats;
    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto outcome = streamThroughProcessor (*reader, *writer, *processor, job.blockSize, stats,
                                                 [&] (double done)
                                                 {
                                                     if (progressBar != nullptr)
                                                         progressBar->update (done, durationText (done * lengthInSeconds) + " of "
                                                                                        + durationText (lengthInSeconds));

                                                     if (job.reportProgress)
                                                         job.reportProgress (done * lengthInSeconds);
                                                 },
                                                 job.oversampling);
    writer.reset(); // finishes the header and closes the file
    // Dropping the bar wipes its line before any message below is printed.
    progressBar.reset();
    stats.wallSeconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

    auto writeFailed = outcome == StreamOutcome::writeFailed;

    // A final flush of standard output can fail after every block was written;
    // writeFoundPipeClosed then tells whether the reader simply went away.
    if (toStandardOutput && ! writeFailed && ! job.standardOutput->flush().good())
    {
        writeFailed = true;
        readerGone = writeFoundPipeClosed();
    }

    // An interrupt overrides every other outcome, even a finished render; returning lets
    // PendingFile's destructor delete the temporary, so nothing reaches the target.
    if (outcome == StreamOutcome::interrupted || interruptRequested())
        return fail (toStandardOutput ? "interrupted" : "interrupted; nothing written", exitInterrupted);

    if (outcome == StreamOutcome::readFailed)
        return fail ("read error in input: " + inputPath, exitFailure);

    // A reader that stops reading (head, a closed player) is no error of ours: end without a word.
    if (writeFailed && readerGone)
        return exitBrokenPipe;

    if (writeFailed)
        return fail ("write error (disk full?): " + outputPath, exitFailure);

    // The temporary replaces the target only once the writer is closed and every check has passed.
    if (pending.has_value())
        if (const auto result = pending->commit(); result.failed())
            return fail (result.getErrorMessage(), exitFailure);

    // Stats are handed back only on success.
    if (statsOut != nullptr)
        *statsOut = stats;

    if (job.printSummary)
    {
        // Audio length over wall time: 60 s rendered in 4 s gives 15x; a render that took no
        // measurable time reports 0.
        const auto speed = stats.wallSeconds > 0.0 ? lengthInSeconds / stats.wallSeconds : 0.0;
        const auto inputLabel = job.inputName.isNotEmpty() ? job.inputName : job.input.getFileName();
        out << "tarnwell: " << inputLabel << " -> " << outputPath << ": "
            << (numChannels == 1 ? "mono" : "stereo") << ", " << juce::String (reader->sampleRate, 0) << " Hz, "
            << juce::String (lengthInSeconds, 2) << " s, " << outputFormat.description << ", " << oversamplingText (job.oversampling) << ", peak "
            << decibelText (stats.peak) << clippingText (stats.peak, outputFormat) << nonFiniteText (stats.nonFiniteSamples) << ", "
            << juce::roundToInt (speed) << "x real time ("
            << describeSettings (*processor, true) << ")" << std::endl;
    }

    return exitSuccess;
}
} // namespace tarnwell::cli
