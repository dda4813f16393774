/*
 * Spools standard input into a hidden temporary file, repairs the sizes in the header of a WAV
 * that came through a pipe, and lets the framework's WAV writer write to a stream that cannot
 * seek. SpooledInput::readFrom copies the pipe to disk and then runs completeWavStreamHeader on
 * the copy, so a reader can seek it and trust its sizes. For output, wavHeaderFor builds ahead of
 * time the header the writer would leave behind on close. WavStreamOutput sends that header in
 * place of the writer's first one and drops any later write that falls behind what has already
 * gone out. A failed write sets the caller's readerGone flag through writeFoundPipeClosed.
 */
#include "render/StandardStreams.h"

#include "FrameworkCompat.h"
#include "render/Platform.h"
#include "render/Render.h"

#include <istream>
#include <ostream>

namespace tarnwell::cli
{
namespace
{
// The RIFF size value that means "unknown"; any size at or above it cannot be stored in a 32-bit
// size field.
constexpr juce::uint32 unknownSize = 0xffffffff;

// Compares exactly four bytes, so neither argument needs a terminating zero.
bool hasTag (const char* bytes, const char* tag)
{
    return std::memcmp (bytes, tag, 4) == 0;
}

juce::uint32 readSize (const char* bytes)
{
    // RIFF chunk sizes are stored little-endian.
    return juce::ByteOrder::littleEndianInt (bytes);
}

void putSize (juce::MemoryBlock& block, size_t offset, juce::uint32 size)
{
    // Overwrites four bytes at offset, lowest byte first, which matches the little-endian layout
    // that readSize expects.
    for (size_t i = 0; i < 4; ++i)
        block[offset + i] = (char) ((size >> (8 * i)) & 0xff);
}
} // namespace

// The random Uuid in the name gives each object its own file, so two renders reading standard
// input at once never share a copy.
SpooledInput::SpooledInput()
    : file (juce::File::getSpecialLocation (juce::File::tempDirectory)
                .getChildFile (platform::hiddenName ("tarnwell-stdin-" + juce::Uuid().toString() + ".part")))
{
}

SpooledInput::~SpooledInput()
{
    // The copy is deleted with the object whether readFrom succeeded, failed or was interrupted,
    // so an early return leaves nothing behind.
    file.deleteFile();
}

juce::Result SpooledInput::readFrom (std::istream& in)
{
    // The copy is closed before its header is completed: Windows lets no second writer open a file
    // that is open for writing.
    {
        platform::createHidden (file);
        juce::FileOutputStream copy (file);

        if (copy.failedToOpen())
            return juce::Result::fail ("cannot copy standard input into " + file.getParentDirectory().getFullPathName());

        // One 64 KiB buffer is reused for every read, so memory use does not grow with the length
        // of the input.
        std::vector<char> chunk (1 << 16);

        while (in.good())
        {
            in.read (chunk.data(), (std::streamsize) chunk.size());

            // Checked only after a read returns, so an interrupt takes effect at most one chunk
            // later; the partial copy goes with the destructor.
            if (interruptRequested())
                return juce::Result::fail ("interrupted");

            // At end of input the last read fills only part of the chunk and sets eof; gcount
            // gives the bytes actually read, and they are written before good() ends the loop.
            if (in.gcount() > 0 && ! copy.write (chunk.data(), (size_t) in.gcount()))
                return juce::Result::fail ("cannot copy standard input (disk full?) into "
                                           + file.getParentDirectory().getFullPathName());
        }

        // Only badbit marks a real read error; eof together with failbit is the normal way the
        // loop ends.
        if (in.bad())
            return juce::Result::fail ("read error on standard input");

        copy.flush();

        if (copy.getStatus().failed())
            return juce::Result::fail ("cannot copy standard input: " + copy.getStatus().getErrorMessage());
    }

    return completeWavStreamHeader (file);
}

juce::Result completeWavStreamHeader (const juce::File& file)
{
    const auto fileSize = file.getSize();
    juce::FileInputStream in (file);
    char riff[12] = {};

    // An unreadable file, or one that is not RIFF/WAVE, counts as success and is left as it is.
    if (in.failedToOpen() || in.read (riff, 12) != 12 || ! hasTag (riff, "RIFF") || ! hasTag (riff + 8, "WAVE"))
        return juce::Result::ok();

    // Walks the chunks while a whole 8-byte chunk header still fits inside the file.
    for (juce::int64 chunkStart = 12; chunkStart + 8 <= fileSize;)
    {
        char chunk[8] = {};

        if (! in.setPosition (chunkStart) || in.read (chunk, 8) != 8)
            break;

        const auto declared = (juce::int64) readSize (chunk + 4);

        if (! hasTag (chunk, "data"))
        {
            // RIFF pads chunks of odd size with one byte, so a chunk that declares 25 bytes moves
            // the walk on by 8 + 25 + 1 = 34.
            chunkStart += 8 + declared + (declared & 1);
            continue;
        }

        // The bytes that actually follow the data chunk's header, taken to the end of the file.
        const auto present = fileSize - (chunkStart + 8);

        // A nonzero declared size that fits in the file is taken as correct, and the file is not
        // changed.
        if (declared != 0 && declared <= present)
            break;

        // The RIFF size field holds fileSize - 8; at or above the unknown value it cannot be
        // stored in 32 bits.
        if (fileSize - 8 >= (juce::int64) unknownSize)
            return juce::Result::fail ("a WAV stream of unknown length over 4 GiB cannot be read; write it as RF64");

        juce::FileOutputStream out (file);

        if (out.failedToOpen())
            return juce::Result::fail ("cannot complete the WAV header of standard input's copy");

        out.setPosition (4);
        // Example: a 1,000,044-byte file whose data header starts at 36 and declares 0xFFFFFFFF
        // gets a RIFF size of 1,000,036 and a data size of 1,000,000.
        out.writeInt ((int) (fileSize - 8));
        out.setPosition (chunkStart + 4);
        out.writeInt ((int) present);
        out.flush();
        // Returns the stream's status, so a write that failed while patching is reported to the
        // caller.
        return out.getStatus();
    }

    // No data chunk was found, so the file is left unchanged.
    return juce::Result::ok();
}

juce::MemoryBlock wavHeaderFor (double sampleRate, int numChannels, int bitsPerSample, juce::int64 numFrames)
{
    // The writer's header before any sample is written: its size and layout, with sizes of zero.
    juce::WavAudioFormat wav;
    auto memory = std::make_unique<juce::MemoryOutputStream>();
    auto* emptyFile = memory.get();
    std::unique_ptr<juce::OutputStream> stream (std::move (memory));
    // The writer writes into memory here, so its opening header can be captured without touching
    // any file.
    auto writer = tarnwell::createWriter (wav, stream, sampleRate, numChannels, bitsPerSample);

    if (writer == nullptr)
        return {};

    // The copy is taken while the writer is still alive, so it holds only the header the writer
    // wrote when it opened.
    juce::MemoryBlock header (emptyFile->getData(), emptyFile->getDataSize());
    writer.reset();

    const auto headerSize = header.getSize();

    // The header ends with the data chunk's, whose samples follow it.
    if (headerSize < 20 || ! hasTag (static_cast<const char*> (header.getData()) + headerSize - 8, "data"))
        return {};

    // Example: 3 frames of mono 24-bit audio give 9 bytes of data, so riffSize is headerSize - 8 +
    // 9 + 1, where the 1 is the pad byte after odd data.
    const auto dataSize = numFrames * numChannels * (bitsPerSample / 8);
    const auto riffSize = (juce::int64) headerSize - 8 + dataSize + (dataSize & 1);
    const auto fits = riffSize < (juce::int64) unknownSize;

    // Once riffSize reaches the unknown value, both sizes are written as unknown, as a streaming
    // writer's header would be.
    putSize (header, 4, fits ? (juce::uint32) riffSize : unknownSize);
    putSize (header, headerSize - 4, fits ? (juce::uint32) dataSize : unknownSize);
    return header;
}

WavStreamOutput::WavStreamOutput (std::ostream& targetStream, juce::MemoryBlock finishedHeader, bool& readerGoneFlag)
    : target (targetStream), header (std::move (finishedHeader)), readerGone (readerGoneFlag)
{
}

void WavStreamOutput::checkTarget()
{
    // Only the first failure is recorded; after it, write sends nothing more and readerGone is not
    // examined again.
    if (! failed && ! target.good())
    {
        failed = true;
        readerGone = writeFoundPipeClosed();
    }
}

void WavStreamOutput::flush()
{
    target.flush();
    checkTarget();
}

bool WavStreamOutput::setPosition (juce::int64 newPosition)
{
    // Only moves the logical position; nothing is sent here, and write decides what the new
    // position means.
    position = newPosition;
    return true;
}

bool WavStreamOutput::write (const void* data, size_t numBytes)
{
    const auto* bytes = static_cast<const char*> (data);
    const auto end = position + (juce::int64) numBytes;
    const auto headerSize = (juce::int64) header.getSize();

    // Starting at the larger of position and sent drops any part already sent. When the writer
    // seeks back to 0 at close and rewrites its header, from starts at or past end, so nothing
    // goes out.
    for (auto from = std::max (position, sent); from < end && ! failed;)
    {
        const auto inHeader = from < headerSize;
        const auto to = inHeader ? std::min (end, headerSize) : end;
        // Bytes that fall inside the header come from the finished header and not from the writer.
        // The writer's first 44-byte write at 0, for a 44-byte header, therefore sends the
        // finished header; sample bytes after it pass through unchanged.
        const auto* source = inHeader ? static_cast<const char*> (header.getData()) + from : bytes + (from - position);
        target.write (source, (std::streamsize) (to - from));
        checkTarget();
        from = to;
    }

    position = end;
    // sent only grows, which is what lets later writes behind it be dropped.
    sent = std::max (sent, end);
    return ! failed;
}

bool writeFoundPipeClosed() noexcept
{
    return platform::lastWriteFoundReaderGone();
}
} // namespace tarnwell::cli
