// Draws the editor's background artwork, or renders the real editor for the README.
//
//   tarnwell_artwork background <out.png> [<font root, default /usr/share/fonts>]
//   tarnwell_artwork editor-snapshot <out.png>
//   tarnwell_artwork icon <size> <out.png>
//
// The snapshot shows the artwork compiled into this build, so after redrawing the background
// rebuild before taking a new snapshot.

#include "BackgroundArtwork.h"
#include "IconArtwork.h"
#include "PluginProcessor.h"

#include <iostream>

namespace
{
    bool writePng (const juce::Image& image, const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream stream (file);
        return stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream);
    }

    int drawBackground (const juce::File& out, const juce::File& fontRoot)
    {
        artwork::Typefaces typefaces;
        if (const auto problem = artwork::loadTypefaces (fontRoot, typefaces); problem.isNotEmpty())
        {
            std::cerr << problem << "Install the Debian packages fonts-urw-base35 and fonts-dejavu-core.\n";
            return 1;
        }

        const auto image = artwork::drawBackground (typefaces);
        jassert (! image.hasAlphaChannel()); // the framework writes an RGB image without alpha
        return writePng (image, out) ? 0 : 1;
    }

    int snapshotEditor (const juce::File& out)
    {
        OrvaneAudioProcessor processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        // Twice the window's size, so the artwork appears at its own resolution.
        const auto snapshot = editor->createComponentSnapshot (editor->getLocalBounds(), true, 2.0f)
                                  .convertedToFormat (juce::Image::RGB);
        processor.editorBeingDeleted (editor.get()); // as a plug-in wrapper does
        editor.reset();
        return writePng (snapshot, out) ? 0 : 1;
    }
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;

    const juce::StringArray args (argv + 1, argc - 1);
    if (args.size() >= 2 && args[0] == "background")
        return drawBackground (juce::File::getCurrentWorkingDirectory().getChildFile (args[1]),
                               juce::File (args.size() >= 3 ? args[2] : "/usr/share/fonts"));

    if (args.size() == 3 && args[0] == "icon" && args[1].containsOnly ("0123456789") && args[1].getIntValue() >= 16
        && args[1].getIntValue() <= 1024)
        return writePng (artwork::drawIcon (args[1].getIntValue()), juce::File::getCurrentWorkingDirectory().getChildFile (args[2])) ? 0 : 1;

    if (args.size() == 2 && args[0] == "editor-snapshot")
        return snapshotEditor (juce::File::getCurrentWorkingDirectory().getChildFile (args[1]));

    std::cerr << "usage: tarnwell_artwork background <out.png> [<font root>]\n"
                 "       tarnwell_artwork editor-snapshot <out.png>\n"
                 "       tarnwell_artwork icon <size 16..1024> <out.png>\n";
    return 2;
}
