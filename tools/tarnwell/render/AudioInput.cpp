#include "render/AudioInput.h"

#include <array>

namespace tarnwell::cli
{
namespace
{
struct KnownFormat
{
    const char* name;
    const char* extension; // the one the framework's format answers to
    juce::StringArray otherNames;
};

const std::array<KnownFormat, 5> knownFormats { {
    { "WAV", ".wav", { ".wave", ".bwf" } },
    { "AIFF", ".aiff", { ".aif", ".aifc" } },
    { "FLAC", ".flac", {} },
    { "Ogg Vorbis", ".ogg", { ".oga" } },
    { "MP3", ".mp3", {} },
} };

const KnownFormat& formatNamed (const char* name)
{
    for (const auto& format : knownFormats)
        if (juce::String (format.name) == name)
            return format;

    jassertfalse;
    return knownFormats.front();
}

const KnownFormat* formatForExtension (const juce::File& file)
{
    const auto extension = file.getFileExtension().toLowerCase();

    for (const auto& format : knownFormats)
        if (extension == format.extension || format.otherNames.contains (extension))
            return &format;

    return nullptr;
}

bool startsWith (const juce::MemoryBlock& head, size_t offset, const char* tag)
{
    const auto length = std::strlen (tag);
    return head.getSize() >= offset + length && std::memcmp (head.begin() + offset, tag, length) == 0;
}

// An MPEG audio frame header: eleven sync bits, then a version and a layer that are not reserved.
bool isMpegFrameHeader (const juce::MemoryBlock& head, size_t offset)
{
    if (head.getSize() < offset + 2)
        return false;

    const auto first = (juce::uint8) head[offset];
    const auto second = (juce::uint8) head[offset + 1];
    const auto version = (second >> 3) & 3;
    const auto layer = (second >> 1) & 3;
    return first == 0xff && (second & 0xe0) == 0xe0 && version != 1 && layer != 0;
}

// The size of an ID3v2 tag (a header, a syncsafe size and an optional footer) at the start.
size_t id3TagSize (const juce::MemoryBlock& head)
{
    if (! startsWith (head, 0, "ID3") || head.getSize() < 10)
        return 0;

    size_t size = 0;

    for (int i = 6; i < 10; ++i)
        size = (size << 7) | ((juce::uint8) head[(size_t) i] & 0x7f);

    const auto hasFooter = ((juce::uint8) head[5] & 0x10) != 0;
    return 10 + size + (hasFooter ? 10 : 0);
}

// Which format the file's first bytes announce, or nullptr when they announce none.
const KnownFormat* formatForContent (juce::InputStream& stream)
{
    juce::MemoryBlock head;
    stream.readIntoMemoryBlock (head, 12);

    if ((startsWith (head, 0, "RIFF") || startsWith (head, 0, "RF64") || startsWith (head, 0, "BW64"))
        && startsWith (head, 8, "WAVE"))
        return &formatNamed ("WAV");

    if (startsWith (head, 0, "FORM") && (startsWith (head, 8, "AIFF") || startsWith (head, 8, "AIFC")))
        return &formatNamed ("AIFF");

    if (startsWith (head, 0, "fLaC"))
        return &formatNamed ("FLAC");

    if (startsWith (head, 0, "OggS"))
        return &formatNamed ("Ogg Vorbis");

    if (const auto tagSize = id3TagSize (head); tagSize > 0)
    {
        // A tag is MP3's custom, but some tools put one in front of other formats too.
        juce::MemoryBlock afterTag;

        if (stream.setPosition ((juce::int64) tagSize))
            stream.readIntoMemoryBlock (afterTag, 4);

        return startsWith (afterTag, 0, "fLaC") ? &formatNamed ("FLAC") : &formatNamed ("MP3");
    }

    if (isMpegFrameHeader (head, 0))
        return &formatNamed ("MP3");

    return nullptr;
}

// The format to read the stream with: by content, or by name for an MP3, which may lack a
// signature at its start (the other formats' readers need one).
const KnownFormat* chooseFormat (juce::InputStream& stream, const juce::File& file)
{
    if (const auto* byContent = formatForContent (stream))
        return byContent;

    return formatForExtension (file) == &formatNamed ("MP3") ? &formatNamed ("MP3") : nullptr;
}
} // namespace

juce::String formatNameOfContent (const juce::File& file)
{
    std::unique_ptr<juce::InputStream> stream (file.isDirectory() ? nullptr : file.createInputStream());
    const auto* format = stream != nullptr ? chooseFormat (*stream, file) : nullptr;
    return format != nullptr ? format->name : "";
}

juce::Result openAudioInput (juce::AudioFormatManager& formats, const juce::File& file, OpenedInput& opened,
                             const juce::String& name)
{
    const auto path = name.isNotEmpty() ? name : file.getFullPathName();
    std::unique_ptr<juce::InputStream> stream (file.createInputStream());

    if (stream == nullptr)
        return juce::Result::fail ("cannot read input: " + path);

    if (stream->getTotalLength() == 0)
        return juce::Result::fail ("input is empty: " + path);

    const auto* chosen = chooseFormat (*stream, file);

    if (chosen == nullptr)
        return juce::Result::fail ("unknown format, not WAV, AIFF, FLAC, Ogg Vorbis or MP3: " + path);

    auto* format = formats.findFormatForFileExtension (chosen->extension);

    if (format == nullptr || ! stream->setPosition (0))
        return juce::Result::fail ("this build cannot read " + juce::String (chosen->name) + " files: " + path);

    opened.reader.reset (format->createReaderFor (stream.release(), true));

    if (opened.reader == nullptr)
        return juce::Result::fail ("damaged " + juce::String (chosen->name)
                                   + " file, or a kind of it that cannot be read: " + path);

    opened.formatName = chosen->name;
    return juce::Result::ok();
}
} // namespace tarnwell::cli
