/*
 * Maps each input of a batch to a file in the output folder, and refuses the whole batch on any
 * clash. outputExtension chooses the extension from --format, else from the input's detected
 * content format when that format is writable, else .wav. planBatch then checks each new output
 * against the outputs already planned and against every input before it adds the item.
 */
#include "render/BatchPlan.h"

#include "render/AudioInput.h"
#include "render/Render.h"

#include <array>

namespace tarnwell::cli
{
namespace
{
struct WritableFormat
{
    const char* option;      // as --format names it
    const char* contentName; // as formatNameOfContent names it
    juce::StringArray extensions; // the first is the one given to new names
};

const std::array<WritableFormat, 4>& writableFormats()
{
    static const std::array<WritableFormat, 4> formats { {
        { "wav", "WAV", { ".wav" } },
        { "aiff", "AIFF", { ".aiff", ".aif" } },
        { "flac", "FLAC", { ".flac" } },
        { "ogg", "Ogg Vorbis", { ".ogg" } },
    } };
    return formats;
}

// The same table answers both an option name ("flac") and a content name ("FLAC"); the comparison
// is case-sensitive.
const WritableFormat* findFormat (const juce::String& optionOrContentName)
{
    for (const auto& format : writableFormats())
        if (optionOrContentName == format.option || optionOrContentName == format.contentName)
            return &format;

    return nullptr;
}

juce::String outputExtension (const juce::File& input, const juce::String& requestedFormat)
{
    if (const auto* requested = findFormat (requestedFormat))
        return requested->extensions[0];

    const auto* own = findFormat (formatNameOfContent (input));

    // MP3, and content that announces no format, have no writable entry, so they fall back to WAV.
    if (own == nullptr)
        return ".wav";

    // The extension check ignores case: an AIFF named x.AIF keeps .AIF, while an AIFF named x.snd
    // gets .aiff.
    return own->extensions.contains (input.getFileExtension(), true) ? input.getFileExtension() : own->extensions[0];
}
} // namespace

juce::StringArray batchFormatNames()
{
    juce::StringArray names;

    for (const auto& format : writableFormats())
        names.add (format.option);

    return names;
}

juce::Result planBatch (const juce::Array<juce::File>& inputs, const juce::File& outputFolder,
                        const juce::String& format, std::vector<BatchItem>& plan)
{
    // The plan is emptied first, so after a failure it holds only the items accepted before the
    // clash.
    plan.clear();

    for (const auto& input : inputs)
    {
        const auto output = outputFolder.getChildFile (input.getFileNameWithoutExtension()
                                                       + outputExtension (input, format));

        // Inputs with the same base name in different folders clash here, e.g. a/x.wav and b/x.wav
        // both become OUTDIR/x.wav.
        for (const auto& earlier : plan)
            if (earlier.output == output)
                return juce::Result::fail (earlier.input.getFullPathName() + " and " + input.getFullPathName()
                                           + " would both write " + output.getFullPathName()
                                           + "; nothing rendered");

        // Only a file that exists can be an input, whatever the path that leads to it.
        for (const auto& other : inputs)
            if (other == output || (output.exists() && isSameFile (other, output)))
                return juce::Result::fail ("the output of " + input.getFullPathName() + " would replace the input "
                                           + other.getFullPathName() + "; nothing rendered");

        plan.push_back ({ input, output });
    }

    return juce::Result::ok();
}
} // namespace tarnwell::cli
