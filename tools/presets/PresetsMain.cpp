// Writes the factory presets as the files that plug-in hosts read:
//
//   tarnwell_presets <VST3 folder> <LV2 bundle> <manufacturer code> <plug-in code> <LV2 URI>
//
// one <name>.vstpreset per preset into the VST3 folder, and an LV2 bundle of presets that apply to
// the plug-in's URI. Both folders are replaced, so a renamed preset leaves no stale file behind.

#include "FactoryPresets.h"
#include "PluginProcessor.h"

#include <iostream>

namespace
{
// The processor's own state block with the preset's values, as a host would save it.
juce::MemoryBlock processorStateOf (const FactoryPreset& preset)
{
    OrvaneAudioProcessor processor;
    const auto values = preset.values();

    for (size_t index = 0; index < values.size(); ++index)
    {
        auto& parameter = *processor.apvts.getParameter (parameterIDs()[(int) index]);
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (values[index]));
    }

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

//==============================================================================
// VST3

// The framework's VST3 wrapper names its component class by two fixed words followed by the
// manufacturer and plug-in codes; a preset file carries the class ID as 32 hex digits, and a host
// loads the preset only into that class.
juce::String vst3ComponentClassID (const juce::String& manufacturerCode, const juce::String& pluginCode)
{
    auto classID = juce::String ("ABCDEF019182FAEB");

    for (const auto& code : { manufacturerCode, pluginCode })
        for (const auto character : code)
            classID << juce::String::toHexString ((int) character).paddedLeft ('0', 2).toUpperCase();

    return classID;
}

// What the framework's VST3 wrapper returns from the component's getState: the processor's state,
// then the wrapper's own record of its bypass switch (off), framed so that the wrapper finds it
// from the end of the block.
juce::MemoryBlock vst3ComponentState (const juce::MemoryBlock& processorState)
{
    static const char* const privateDataIdentifier = "JUCEPrivateData";

    juce::MemoryOutputStream privateData;
    juce::ValueTree record (privateDataIdentifier);
    record.setProperty ("Bypass", false, nullptr);
    record.writeToStream (privateData);

    juce::MemoryOutputStream state;
    state << processorState;
    state.writeInt64 (0);
    state << privateData.getMemoryBlock();
    state.writeInt64 ((juce::int64) privateData.getDataSize());
    state << privateDataIdentifier;
    return state.getMemoryBlock();
}

// The VST3 preset container: header ("VST3", version 1, class ID, offset of the chunk list), the
// component's state as the one chunk "Comp", then the chunk list. Numbers are little-endian.
juce::MemoryBlock vst3PresetFile (const juce::MemoryBlock& componentState, const juce::String& classID)
{
    jassert (classID.length() == 32);
    constexpr juce::int64 headerSize = 4 + 4 + 32 + 8;

    juce::MemoryOutputStream file;
    file.write ("VST3", 4);
    file.writeInt (1);
    file.write (classID.toRawUTF8(), 32);
    file.writeInt64 (headerSize + (juce::int64) componentState.getSize());
    file << componentState;

    file.write ("List", 4);
    file.writeInt (1);
    file.write ("Comp", 4);
    file.writeInt64 (headerSize);
    file.writeInt64 ((juce::int64) componentState.getSize());
    return file.getMemoryBlock();
}

juce::Result writeVst3Presets (const juce::File& folder, const juce::String& classID)
{
    for (const auto& preset : factoryPresets)
    {
        const auto file = folder.getChildFile (juce::String (preset.name) + ".vstpreset");
        const auto contents = vst3PresetFile (vst3ComponentState (processorStateOf (preset)), classID);

        if (! file.replaceWithData (contents.getData(), contents.getSize()))
            return juce::Result::fail ("cannot write " + file.getFullPathName());
    }

    return juce::Result::ok();
}

//==============================================================================
// LV2

juce::String turtleString (const juce::String& text)
{
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

juce::String presetUri (const juce::String& pluginUri, const FactoryPreset& preset)
{
    return pluginUri + "/presets/" + preset.id;
}

// The statements that open a preset's description in both files: what it is, the plug-in it
// applies to and its label.
juce::String presetSubject (const juce::String& pluginUri, const FactoryPreset& preset)
{
    return "\n<" + presetUri (pluginUri, preset) + ">\n"
         + "\ta pset:Preset ;\n"
         + "\tlv2:appliesTo <" + pluginUri + "> ;\n"
         + "\trdfs:label " + turtleString (preset.name) + " ;\n";
}

// The manifest names each preset, the plug-in it applies to and its label, which is all a host
// needs to list it; the states live in presets.ttl, read when a preset is loaded.
juce::String lv2Manifest (const juce::String& pluginUri)
{
    juce::String text;
    text << "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
            "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
            "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n";

    for (const auto& preset : factoryPresets)
        text << presetSubject (pluginUri, preset) << "\trdfs:seeAlso <presets.ttl> .\n";

    return text;
}

// The framework's LV2 wrapper saves and restores the whole state as one string property, the
// processor's state block in the framework's own base64 form, under "<plug-in URI>:StateString".
juce::String lv2Presets (const juce::String& pluginUri)
{
    juce::String text;
    text << "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
            "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
            "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
            "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
            "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
            "\n"
            "<" << pluginUri << ":StateString>\n"
         << "\ta rdf:Property ;\n"
            "\trdfs:label \"state\" ;\n"
            "\trdfs:comment \"The plug-in's whole state, in the form its framework saves it.\" .\n";

    for (const auto& preset : factoryPresets)
        text << presetSubject (pluginUri, preset)
             << "\trdfs:comment " << turtleString (preset.description) << " ;\n"
             << "\tstate:state [\n"
             << "\t\t<" << pluginUri << ":StateString> " << turtleString (processorStateOf (preset).toBase64Encoding())
             << "\n\t] .\n";

    return text;
}

juce::Result writeLv2PresetBundle (const juce::File& bundle, const juce::String& pluginUri)
{
    for (const auto& [name, text] : { std::pair { "manifest.ttl", lv2Manifest (pluginUri) },
                                      std::pair { "presets.ttl", lv2Presets (pluginUri) } })
        if (! bundle.getChildFile (name).replaceWithText (text, false, false, "\n"))
            return juce::Result::fail ("cannot write " + bundle.getChildFile (name).getFullPathName());

    return juce::Result::ok();
}

juce::Result recreate (const juce::File& folder)
{
    if (folder.exists() && ! folder.deleteRecursively())
        return juce::Result::fail ("cannot remove " + folder.getFullPathName());

    return folder.createDirectory();
}

int run (const juce::StringArray& args)
{
    if (args.size() != 5 || args[2].length() != 4 || args[3].length() != 4)
    {
        std::cerr << "usage: tarnwell_presets <VST3 folder> <LV2 bundle> <manufacturer code> <plug-in code> <LV2 URI>\n";
        return 2;
    }

    const auto here = juce::File::getCurrentWorkingDirectory();
    const auto vst3Folder = here.getChildFile (args[0]);
    const auto lv2Bundle = here.getChildFile (args[1]);

    auto result = recreate (vst3Folder);

    if (result.wasOk())
        result = writeVst3Presets (vst3Folder, vst3ComponentClassID (args[2], args[3]));

    if (result.wasOk())
        result = recreate (lv2Bundle);

    if (result.wasOk())
        result = writeLv2PresetBundle (lv2Bundle, args[4]);

    if (result.failed())
    {
        std::cerr << "tarnwell_presets: " << result.getErrorMessage() << "\n";
        return 1;
    }

    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // The parameter tree expects the framework's message manager to exist.
    const juce::ScopedJuceInitialiser_GUI framework;
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    return run (args);
}
