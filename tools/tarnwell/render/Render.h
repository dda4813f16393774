#pragma once

// Rendering (tools/tarnwell/render): the plug-in's processor hosted as a host runs it, audio
// files and standard streams in and out, oversampling around the processor, one render with its
// summary line and progress bar, and a batch of files planned and run side by side. It builds on
// the plug-in's shared code alone; analysis/ and cli/ build on it.

#include "FrameworkCompat.h"
#include "render/Hosting.h"

#include <functional>
#include <iosfwd>

namespace tarnwell::cli
{
enum ExitCode
{
    exitSuccess = 0,
    exitFailure = 1,
    exitUsage = 2,
    exitInterrupted = 130, // as a shell reports a process that SIGINT ended
    exitBrokenPipe = 141   // likewise for SIGPIPE: the reader of standard output went away
};

// Ctrl-C and the other requests to stop (render/Platform.h names them) only set a flag; the render
// loop polls it and cleans up itself. A closed output pipe is a failed write.
void installInterruptHandlers();
bool interruptRequested() noexcept;
void requestInterrupt() noexcept;
void clearInterruptRequest() noexcept;

struct RenderJob
{
    juce::File input;
    juce::File output;             // not used when standardOutput is set
    std::ostream* standardOutput = nullptr; // writes a WAV stream here instead of a file
    juce::String inputName;        // how messages name the input; empty: by its path
    Settings settings;
    juce::File stateFile;
    int blockSize = 512;
    int oversampling = 1; // the processor runs at this many times the file's rate
    int bitDepth = 0; // 0: the format's own default (32-bit float for WAV)
    bool overwrite = false;
    bool showProgress = false;
    bool printSummary = true;
    std::function<void (double audioSecondsDone)> reportProgress; // now and then, from the rendering thread
};

struct RenderStats
{
    int numChannels = 0;
    double sampleRate = 0.0;
    juce::int64 numSamples = 0;
    float peak = 0.0f;           // of the finite samples
    double sumOfSquares = 0.0;   // of the finite samples
    juce::int64 nonFiniteSamples = 0;
    double wallSeconds = 0.0;

    double rms() const;
};

// How many of the samples are NaN or infinite. The plug-in passes a NaN in its input through.
juce::int64 countNonFinite (const float* samples, int numSamples);

// ", 3 samples not finite (NaN or infinity)" or nothing, for a summary line.
juce::String nonFiniteText (juce::int64 nonFiniteSamples);

// Called now and then with the fraction done; only from the rendering thread.
using ProgressCallback = std::function<void (double fractionDone)>;

enum class StreamOutcome
{
    complete,
    readFailed,
    writeFailed,
    interrupted
};

// The streaming core: reads the whole input in blocks of blockSize into one reused buffer, runs
// each block through the prepared processor and writes it. Memory stays flat for any length.
// With an oversampling factor above 1 the processor, prepared at that many times the reader's
// rate and blockSize, runs inside an Oversampler, and the output is still aligned with the input
// and of its length.
StreamOutcome streamThroughProcessor (juce::AudioFormatReader& reader, juce::AudioFormatWriter& writer,
                                      juce::AudioProcessor& processor, int blockSize, RenderStats& stats,
                                      const ProgressCallback& progress = {}, int oversampling = 1);

// Everything `tarnwell render` does after its arguments are parsed, for one input; returns the exit
// code. The summary line goes to out, an error to err, in one line.
int render (const RenderJob& job, std::ostream& out, std::ostream& err, RenderStats* statsOut = nullptr);

// The writer for a file of the given name's extension, or an error naming what is wrong.
struct OutputFormat
{
    juce::AudioFormat* format = nullptr;
    int bitsPerSample = 0;
    int qualityIndex = 0;
    juce::String description;
};

juce::Result chooseOutputFormat (juce::AudioFormatManager& formats, const juce::String& outputName,
                                 int requestedBitDepth, OutputFormat& chosen);

// A file written beside its target under a hidden temporary name and renamed over the target only
// on commit(), so that a failure or an interrupt never leaves a half-written file behind.
class PendingFile
{
public:
    explicit PendingFile (const juce::File& target);
    ~PendingFile();

    const juce::File& getTemporaryFile() const noexcept { return temporary; }

    // Creates the temporary file, hidden, and opens it; nullptr when it cannot be written.
    std::unique_ptr<juce::FileOutputStream> createOutputStream();

    // The whole content at once; false when it cannot be written.
    bool write (const void* data, size_t numBytes);

    juce::Result commit();

private:
    juce::File target;
    juce::File temporary;
    bool committed = false;

    JUCE_DECLARE_NON_COPYABLE (PendingFile)
};

// True when both name the same file (through links, "..", or the same inode).
bool isSameFile (const juce::File& a, const juce::File& b);
} // namespace tarnwell::cli
