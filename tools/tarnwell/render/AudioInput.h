#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace tarnwell::cli
{
// Opens an audio file for reading by what it holds, not by its name: the first bytes say which
// reader to use, and the extension is only tried when they say nothing (an MP3 without a tag
// may start with padding). A failure names its cause: a file that cannot be read, a format this
// program does not know, or a known format that its reader rejects (damaged, or a variant the
// framework cannot decode).
struct OpenedInput
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::String formatName; // "WAV", "AIFF", "FLAC", "Ogg Vorbis" or "MP3"
};

// The messages name the input by `name` when one is given (standard input's copy has no name a
// user would know), else by the file's path.
juce::Result openAudioInput (juce::AudioFormatManager& formats, const juce::File& file, OpenedInput& opened,
                             const juce::String& name = {});

// The format the file's content announces ("WAV", "AIFF", ...), as openAudioInput would read it, or
// an empty text when the file cannot be read or announces none.
juce::String formatNameOfContent (const juce::File& file);
} // namespace tarnwell::cli
