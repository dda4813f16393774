#pragma once

#include "HostPlatform.h"

#include <clap/clap.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// A host that reaches a .clap only through the plain CLAP C interface: the entry, the plug-in
// factory, one plug-in, and its params, state and audio-ports extensions. It offers the plug-in the
// host extensions that a plug-in may rely on (log, thread check, params, state, audio ports,
// latency, tail), and keeps what the plug-in logs at warning or worse as reports: with the
// extension's maximal checking, a misuse of the CLAP calls by either side arrives there.
namespace tarnwell::claphost
{
// The loaded library and its entry, initialised until destroyed.
class ClapLibrary
{
public:
    static std::unique_ptr<ClapLibrary> load (const std::string& path, std::string& error);
    ~ClapLibrary();

    const clap_plugin_entry& entry() const { return *pluginEntry; }
    const clap_plugin_factory* factory() const;
    const clap_preset_discovery_factory* presetDiscoveryFactory() const;

private:
    ClapLibrary (std::unique_ptr<testhost::platform::SharedLibrary> library, const clap_plugin_entry* entry);

    std::unique_ptr<testhost::platform::SharedLibrary> sharedLibrary;
    const clap_plugin_entry* pluginEntry = nullptr;
};

// A parameter value event: in the parameter's own units, at a sample of the block.
struct ParamEvent
{
    std::uint32_t sample;
    clap_id id;
    double value;
};

// One plug-in instance with the host it talks to. Everything runs on the thread that made it; the
// calls that CLAP reserves for the audio thread are made while the host says it is on that thread.
class HostedPlugin
{
public:
    HostedPlugin (const ClapLibrary& library, const char* pluginId);
    ~HostedPlugin();

    HostedPlugin (const HostedPlugin&) = delete;
    HostedPlugin& operator= (const HostedPlugin&) = delete;

    bool created() const { return plugin != nullptr; }

    // activate and start_processing, or stop_processing and deactivate.
    bool start (double sampleRate, std::uint32_t maxFrames);
    void stop();

    // Runs one block of planar audio in place (as separate input and output buffers, which the
    // plug-in must copy between), with the events given sorted by sample. Counts what the plug-in
    // allocates on the heap while it processes (where the build can count it).
    bool process (std::vector<std::vector<float>>& audio, std::uint32_t offset, std::uint32_t frames,
                  const std::vector<ParamEvent>& events);

    // Sends values outside processing, through the params extension's flush.
    void flush (const std::vector<ParamEvent>& events);

    const clap_plugin* plugin = nullptr;
    const clap_plugin_params* params = nullptr;
    const clap_plugin_state* state = nullptr;
    const clap_plugin_audio_ports* audioPorts = nullptr;
    const clap_plugin_preset_load* presetLoad = nullptr;

    bool value (clap_id id, double& result) const;
    bool valueToText (clap_id id, double value, std::string& text) const;
    bool textToValue (clap_id id, const std::string& text, double& result) const;

    bool saveState (std::vector<std::uint8_t>& block) const;
    bool loadState (const std::vector<std::uint8_t>& block) const;

    long allocationsWhileProcessing = 0;

    // What the plug-in logged at warning or worse since the last call.
    std::vector<std::string> takeReports();

    // What the plug-in told the host's preset-load extension: the keys of the presets it loaded,
    // and the messages of the loads that failed.
    std::vector<std::string> loadedPresets, presetLoadErrors;

private:
    static const void* getExtension (const clap_host*, const char* id);
    static void requestRestart (const clap_host*) {}
    static void requestProcess (const clap_host*) {}
    static void requestCallback (const clap_host*);
    static HostedPlugin& from (const clap_host*);

    void runMainThreadCallback();
    std::vector<clap_event_param_value> toClapEvents (const std::vector<ParamEvent>& events) const;
    void* cookieFor (clap_id id) const;

    clap_host host {};
    std::thread::id mainThread;
    bool onAudioThread = false;
    bool active = false;
    bool processing = false;
    bool callbackRequested = false;
    std::vector<std::string> reports;
    std::vector<clap_param_info> parameterInfos;
};
} // namespace tarnwell::claphost
