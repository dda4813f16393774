#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <iosfwd>

// "-" on the command line: standard input as a render's INPUT, standard output as its OUTPUT.
namespace tarnwell::cli
{
inline bool isStandardStream (const juce::String& argument) { return argument == "-"; }

// Standard input copied into a hidden temporary file, which goes with this object. The framework's
// readers seek (to a WAV's chunks, to FLAC frames), which a pipe cannot, so the render reads the
// copy; it is on disk, so memory stays flat for any length. The render starts when the input ends.
class SpooledInput
{
public:
    SpooledInput();
    ~SpooledInput();

    // Copies everything up to the end of `in`; fails on a read error, a full disk or an interrupt.
    juce::Result readFrom (std::istream& in);

    const juce::File& getFile() const noexcept { return file; }

private:
    juce::File file;

    JUCE_DECLARE_NON_COPYABLE (SpooledInput)
};

// A WAV written to a pipe cannot go back to its header when it ends, so its writer states a length
// it does not know: ffmpeg 0xFFFFFFFF, sox about 2 GB, some tools 0. When the data chunk claims no
// bytes or more than the file holds, this sets its size, and the RIFF size, to what is there.
// Anything that is not a RIFF WAV is left alone.
juce::Result completeWavStreamHeader (const juce::File& file);

// The header of a WAV file that will hold numFrames frames, to the byte as the framework's WAV
// writer leaves it when the file is closed; when the data reaches 4 GiB, where the file would
// become RF64, the sizes say "unknown" (0xFFFFFFFF) as a stream's header does.
juce::MemoryBlock wavHeaderFor (double sampleRate, int numChannels, int bitsPerSample, juce::int64 numFrames);

// An output stream onto standard output (or any stream that cannot seek back) for the
// framework's WAV writer: the finished header goes out in place of the empty one the writer
// starts with, and the writer's later rewrite of it, behind what has gone out, is dropped. The
// bytes are those of the same WAV written to a file. When a write fails because the reader has
// closed the pipe, readerGone is set (the stream itself goes with the writer that owns it).
class WavStreamOutput final : public juce::OutputStream
{
public:
    WavStreamOutput (std::ostream& target, juce::MemoryBlock finishedHeader, bool& readerGone);

    void flush() override;
    bool setPosition (juce::int64 newPosition) override;
    juce::int64 getPosition() override { return position; }
    bool write (const void* data, size_t numBytes) override;

private:
    std::ostream& target;
    juce::MemoryBlock header;
    bool& readerGone;
    juce::int64 position = 0, sent = 0;
    bool failed = false;

    void checkTarget();
};

// True when the last failed write went to a pipe whose reader has gone (render/Platform.h says how
// each system reports that).
bool writeFoundPipeClosed() noexcept;
} // namespace tarnwell::cli
