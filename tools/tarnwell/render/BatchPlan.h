#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace tarnwell::cli
{
// One input of a batch and the file it renders into.
struct BatchItem
{
    juce::File input;
    juce::File output;
};

// The file format names --format takes: wav, aiff, flac, ogg.
juce::StringArray batchFormatNames();

// Where each input of `tarnwell render IN... -o OUTDIR` goes: OUTDIR, under the input's file
// name, with the extension of `format` (one of batchFormatNames()), or with none given, of the
// input's own format (by its content) where it can be written, else WAV; an input keeps its
// extension when it names that format (.aif stays .aif). Refuses the whole batch, before anything
// is rendered, when two inputs would write the same file or an output would replace an input.
// Whether each input can be read, and whether its output exists, is the render's to find out.
juce::Result planBatch (const juce::Array<juce::File>& inputs, const juce::File& outputFolder,
                        const juce::String& format, std::vector<BatchItem>& plan);
} // namespace tarnwell::cli
