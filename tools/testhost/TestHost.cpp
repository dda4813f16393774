// Loads a built plug-in bundle through the framework's hosting classes and checks it the way a
// plug-in validator does.
//   tarnwell_testhost vst3 <bundle.vst3> --reference <tarnwell_testhost_reference> [--only check,...]
//                     [--presets <folder of .vstpreset files>]
//   tarnwell_testhost lv2 <bundle.lv2> --reference <tarnwell_testhost_reference> [--only check,...]
//                     [--presets <LV2 preset bundle>]
// Exit code 0 when every check passed, 1 when one failed, 2 for a usage error.

#include "FrameworkCompat.h"
#include "HostChecks.h"
#include "HostPlatform.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>

namespace
{
using namespace tarnwell::testhost;

const juce::String lv2Uri { "https://orvane.audio/plugins/tarn-well-tube-saturation" };

juce::Result loadVst3 (const juce::File& bundle, LoadedPlugin& plugin)
{
    tarnwell::addPluginFormat<juce::VST3PluginFormat> (plugin.formats);
    auto* format = plugin.formats.getFormat (0);

    const auto pluginFile = tarnwell::vst3PluginFile (bundle);
    const auto folder = pluginFile.getParentDirectory();
    const auto scanned = format->searchPathsForPlugins (juce::FileSearchPath (folder.getFullPathName()), false, false);

    if (! scanned.contains (pluginFile.getFullPathName()))
        return juce::Result::fail ("scanning " + folder.getFullPathName() + " did not find " + pluginFile.getFullPathName());

    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile (found, pluginFile.getFullPathName());

    if (found.size() != 1)
        return juce::Result::fail (juce::String (found.size()) + " plug-ins in " + pluginFile.getFullPathName() + ", expected 1");

    plugin.description = *found[0];
    return juce::Result::ok();
}

// The framework's LV2 host looks plug-ins up by URI among the bundles in its standard folders, the
// user's ~/.lv2 first. Pointing HOME at a scratch folder that holds only links to the bundle under
// test (and to its preset bundle) makes that bundle the one found, whatever copies the machine has
// installed elsewhere.
juce::Result loadLv2 (const juce::File& bundle, const juce::File& presets, const juce::File& scratch, LoadedPlugin& plugin,
                      juce::File& userFolder)
{
    const auto home = scratch.getChildFile ("home");
    userFolder = home.getChildFile (".lv2");

    if (! userFolder.createDirectory())
        return juce::Result::fail ("cannot create " + userFolder.getFullPathName());

    for (const auto& linked : { bundle, presets })
        if (linked != juce::File() && ! linked.createSymbolicLink (userFolder.getChildFile (linked.getFileName()), true))
            return juce::Result::fail ("cannot link " + linked.getFullPathName() + " into " + userFolder.getFullPathName());

    platform::setEnvironmentVariable ("HOME", home.getFullPathName().toStdString());

    tarnwell::addPluginFormat<juce::LV2PluginFormat> (plugin.formats);
    auto* format = plugin.formats.getFormat (0);

    // The format scanned its standard folders when it was created; scanning them again would only
    // make lilv warn about reloading.
    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile (found, lv2Uri);

    if (found.size() != 1)
        return juce::Result::fail ("the LV2 host cannot describe " + lv2Uri);

    plugin.description = *found[0];
    return juce::Result::ok();
}

int usage()
{
    std::cerr << "usage: tarnwell_testhost vst3|lv2 <bundle> --reference <renderer> [--only check,...] [--presets <path>]\n"
                 "checks:";

    for (const auto& check : allChecks())
        std::cerr << " " << check.name;

    std::cerr << "\n";
    return 2;
}

int run (const juce::StringArray& args)
{
    if (args.size() < 4 || (args[0] != "vst3" && args[0] != "lv2") || args[2] != "--reference")
        return usage();

    const auto format = args[0] == "vst3" ? Format::vst3 : Format::lv2;
    const juce::File bundle (juce::File::getCurrentWorkingDirectory().getChildFile (args[1]));
    const juce::File reference (juce::File::getCurrentWorkingDirectory().getChildFile (args[3]));
    juce::StringArray only;
    juce::File presets;

    for (int i = 4; i < args.size(); ++i)
    {
        if (args[i] == "--only" && i + 1 < args.size())
            only.addTokens (args[++i], ",", {});
        else if (args[i] == "--presets" && i + 1 < args.size())
            presets = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        else
            return usage();
    }

    for (const auto& name : only)
        if (std::none_of (allChecks().begin(), allChecks().end(), [&] (const Check& check) { return name == check.name; }))
            return usage();

    if (! bundle.isDirectory())
    {
        std::cerr << "no bundle at " << bundle.getFullPathName() << "\n";
        return 1;
    }

    if (! reference.existsAsFile())
    {
        std::cerr << "no reference renderer at " << reference.getFullPathName() << "\n";
        return 1;
    }

    const auto scratch = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getNonexistentChildFile ("tarnwell-testhost-", "", false);
    scratch.createDirectory();

    struct ScratchRemover
    {
        juce::File folder;
        ~ScratchRemover() { folder.deleteRecursively (false); }
    } scratchRemover { scratch };

    LoadedPlugin plugin;
    plugin.format = format;

    std::cout << "Loading " << bundle.getFullPathName() << "\n";
    if (presets != juce::File() && ! presets.isDirectory())
    {
        std::cerr << "no presets at " << presets.getFullPathName() << "\n";
        return 1;
    }

    juce::File lv2Folder;
    const auto loaded = format == Format::vst3 ? loadVst3 (bundle, plugin) : loadLv2 (bundle, presets, scratch, plugin, lv2Folder);

    if (loaded.failed())
    {
        std::cout << "FAIL load: " << loaded.getErrorMessage() << "\n";
        return 1;
    }

    std::cout << "PASS load: " << plugin.description.name << " (" << plugin.description.pluginFormatName << ", "
              << plugin.description.fileOrIdentifier << ")\n";

    CheckContext context (plugin, reference, scratch);
    context.presets = presets;
    context.lv2Folder = lv2Folder;
    int passed = 1, failed = 0;

    for (const auto& check : allChecks())
    {
        if (! only.isEmpty() && ! only.contains (check.name))
            continue;

        const auto started = juce::Time::getMillisecondCounterHiRes();
        check.run (context);
        const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
        const auto ok = context.takeFailureCount() == 0;
        (ok ? passed : failed) += 1;
        std::cout << (ok ? "PASS " : "FAIL ") << check.name << " (" << juce::String (seconds, 1) << " s)" << std::endl;
    }

    std::cout << passed << " passed, " << failed << " failed" << std::endl;
    return failed == 0 ? 0 : 1;
}

// A GUI application like any real host: only then does the framework set up Xlib for threads and
// install its handler that keeps X errors (a bare virtual display has no window manager and
// lacks atoms that windows refer to) from ending the process.
class TestHostApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Tarn Well Test Host"; }
    const juce::String getApplicationVersion() override { return "1.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        juce::MessageManager::callAsync ([this]
        {
            setApplicationReturnValue (run (getCommandLineParameterArray()));
            quit();
        });
    }

    void shutdown() override {}
};
} // namespace

START_JUCE_APPLICATION (TestHostApplication)
