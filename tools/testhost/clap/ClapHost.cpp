/*
 * Loads a CLAP library, creates one plug-in instance through its factory, and drives it from the
 * calling thread: activation, processing blocks, parameter flushes, value and text queries, and
 * state save and load. The plug-in's calls back into the host arrive at static functions, which
 * find their instance again through `host_data`; each records what it was told (log reports,
 * preset-load results, a main-thread callback request). After each lifecycle or processing call
 * the host serves a pending main-thread callback. Around each call that CLAP reserves for the
 * audio thread, `onAudioThread` is set, so the thread-check extension answers as a host with two
 * threads would. The expected order is construct, `start`, any number of `process` or `flush`
 * calls, `stop`, then destruction, which stops on its own if needed.
 */
#include "ClapHost.h"

#include "AllocationCounter.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tarnwell::claphost
{
// On any failure, returns null with `error` set; a `ClapLibrary` exists only for an entry whose
// `init` succeeded, which is what lets the destructor call `deinit` unconditionally.
std::unique_ptr<ClapLibrary> ClapLibrary::load (const std::string& path, std::string& error)
{
    auto library = std::make_unique<testhost::platform::SharedLibrary>();

    if (! library->open (path, error))
    {
        // Keeps the platform's own message after the prefix.
        error = "cannot load: " + error;
        return nullptr;
    }

    const auto* entry = static_cast<const clap_plugin_entry*> (library->symbol ("clap_entry"));

    // Short-circuiting means `init` runs only on a non-null entry of a compatible version; when
    // `init` fails, no `ClapLibrary` is built, so `deinit` is never called for it.
    if (entry == nullptr || ! clap_version_is_compatible (entry->clap_version) || ! entry->init (path.c_str()))
    {
        error = "no usable clap_entry";
        return nullptr;
    }

    // The constructor is private, which rules out `make_unique` here.
    return std::unique_ptr<ClapLibrary> (new ClapLibrary (std::move (library), entry));
}

ClapLibrary::ClapLibrary (std::unique_ptr<testhost::platform::SharedLibrary> library, const clap_plugin_entry* entry)
    : sharedLibrary (std::move (library)), pluginEntry (entry)
{
}

// Members are destroyed after this body runs, so the shared library is still loaded while `deinit`
// executes.
ClapLibrary::~ClapLibrary() { pluginEntry->deinit(); }

const clap_plugin_factory* ClapLibrary::factory() const
{
    // Null when the plug-in offers no such factory; callers check before use.
    return static_cast<const clap_plugin_factory*> (pluginEntry->get_factory (CLAP_PLUGIN_FACTORY_ID));
}

const clap_preset_discovery_factory* ClapLibrary::presetDiscoveryFactory() const
{
    return static_cast<const clap_preset_discovery_factory*> (pluginEntry->get_factory (CLAP_PRESET_DISCOVERY_FACTORY_ID));
}

//==============================================================================
namespace
{
// Presents a vector of parameter events as a `clap_input_events` list through its `ctx` pointer;
// the vector must outlive the `process` or `flush` call that reads it.
struct InputEvents
{
    const std::vector<clap_event_param_value>* events;

    static std::uint32_t size (const clap_input_events* list)
    {
        return (std::uint32_t) static_cast<const InputEvents*> (list->ctx)->events->size();
    }

    static const clap_event_header* get (const clap_input_events* list, std::uint32_t index)
    {
        // Hands out the header, which is the first member, so the plug-in can cast it back to the
        // whole parameter event.
        return &(*static_cast<const InputEvents*> (list->ctx)->events)[index].header;
    }
};

// The plug-in announces its own parameter changes here; the checks read values back instead.
bool acceptOutputEvent (const clap_output_events*, const clap_event_header*) { return true; }

struct OutputStream
{
    std::vector<std::uint8_t>* bytes;

    // Appends every byte offered and always reports the full size as written, so a save never sees
    // a short write.
    static std::int64_t write (const clap_ostream* stream, const void* data, std::uint64_t size)
    {
        auto& bytes = *static_cast<OutputStream*> (stream->ctx)->bytes;
        const auto* first = static_cast<const std::uint8_t*> (data);
        bytes.insert (bytes.end(), first, first + size);
        return (std::int64_t) size;
    }
};

// Hands the block over in small pieces, as a host reading a file may.
struct InputStream
{
    const std::vector<std::uint8_t>* bytes;
    std::size_t position = 0;

    static std::int64_t read (const clap_istream* stream, void* data, std::uint64_t size)
    {
        auto& self = *static_cast<InputStream*> (stream->ctx);
        // Example: a 2500-byte block read with 4096-byte requests yields 1000, 1000 and 500 bytes,
        // then 0 once `position` reaches the end, which ends the plug-in's reading.
        const auto count = std::min<std::size_t> ({ (std::size_t) size, self.bytes->size() - self.position, 1000 });
        std::memcpy (data, self.bytes->data() + self.position, count);
        self.position += count;
        return (std::int64_t) count;
    }
};
} // namespace

//==============================================================================
HostedPlugin::HostedPlugin (const ClapLibrary& library, const char* pluginId) : mainThread (std::this_thread::get_id())
{
    host.clap_version = CLAP_VERSION;
    // Lets each static callback recover this instance, so the object must stay at this address for
    // the plug-in's whole lifetime.
    host.host_data = this;
    host.name = "Tarn Well Test Host";
    host.vendor = "Orvane";
    host.url = "";
    host.version = "1.0";
    host.get_extension = getExtension;
    host.request_restart = requestRestart;
    host.request_process = requestProcess;
    host.request_callback = requestCallback;

    const auto* factory = library.factory();

    // Leaves `plugin` null, which `created()` reports and the destructor skips.
    if (factory == nullptr)
        return;

    plugin = factory->create_plugin (factory, &host, pluginId);

    if (plugin == nullptr)
        return;

    if (! plugin->init (plugin))
    {
        // A plug-in whose `init` failed is destroyed directly, without any activation.
        plugin->destroy (plugin);
        plugin = nullptr;
        return;
    }

    // Each extension pointer is null when the plug-in does not provide that extension.
    params = static_cast<const clap_plugin_params*> (plugin->get_extension (plugin, CLAP_EXT_PARAMS));
    state = static_cast<const clap_plugin_state*> (plugin->get_extension (plugin, CLAP_EXT_STATE));
    audioPorts = static_cast<const clap_plugin_audio_ports*> (plugin->get_extension (plugin, CLAP_EXT_AUDIO_PORTS));
    presetLoad = static_cast<const clap_plugin_preset_load*> (plugin->get_extension (plugin, CLAP_EXT_PRESET_LOAD));

    // Caches the parameter infos so that events can carry each parameter's cookie; an index whose
    // `get_info` fails is left out.
    for (std::uint32_t index = 0; params != nullptr && index < params->count (plugin); ++index)
    {
        clap_param_info info {};

        if (params->get_info (plugin, index, &info))
            parameterInfos.push_back (info);
    }

    // Serves a callback the plug-in requested during `init`.
    runMainThreadCallback();
}

HostedPlugin::~HostedPlugin()
{
    if (plugin == nullptr)
        return;

    // Deactivates before `destroy`, as CLAP requires of an active plug-in.
    stop();
    plugin->destroy (plugin);
}

bool HostedPlugin::start (double sampleRate, std::uint32_t maxFrames)
{
    // Activates with a minimum block of 1 frame and at most `maxFrames`.
    if (plugin == nullptr || ! plugin->activate (plugin, sampleRate, 1, maxFrames))
        return false;

    active = true;
    onAudioThread = true;
    // When `start_processing` fails, the plug-in stays active; `stop` will still deactivate it.
    processing = plugin->start_processing (plugin);
    onAudioThread = false;
    runMainThreadCallback();
    return processing;
}

void HostedPlugin::stop()
{
    if (! active)
        return;

    // Clears the flag and reports whether processing had started, so `stop_processing` is called
    // only after a successful `start_processing`.
    if (std::exchange (processing, false))
    {
        onAudioThread = true;
        plugin->stop_processing (plugin);
        onAudioThread = false;
    }

    plugin->deactivate (plugin);
    active = false;
    runMainThreadCallback();
}

void* HostedPlugin::cookieFor (clap_id id) const
{
    // A linear search; an unknown id gives a null cookie, which the plug-in then resolves from the
    // id alone.
    for (const auto& info : parameterInfos)
        if (info.id == id)
            return info.cookie;

    return nullptr;
}

std::vector<clap_event_param_value> HostedPlugin::toClapEvents (const std::vector<ParamEvent>& events) const
{
    std::vector<clap_event_param_value> result;

    for (const auto& event : events)
    {
        clap_event_param_value clapEvent {};
        // Size, time (the sample within the block), the core event space, the event type and no
        // flags.
        clapEvent.header = { sizeof (clap_event_param_value), event.sample, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
        clapEvent.param_id = event.id;
        clapEvent.cookie = cookieFor (event.id);
        // The -1 values are CLAP's wildcards: the change applies to every note, port, channel and
        // key.
        clapEvent.note_id = -1;
        clapEvent.port_index = -1;
        clapEvent.channel = -1;
        clapEvent.key = -1;
        clapEvent.value = event.value;
        result.push_back (clapEvent);
    }

    return result;
}

bool HostedPlugin::process (std::vector<std::vector<float>>& audio, std::uint32_t offset, std::uint32_t frames,
                            const std::vector<ParamEvent>& events)
{
    std::vector<std::vector<float>> input;
    std::vector<float*> inputPointers, outputPointers;

    // Copies frames [offset, offset + frames) of each channel into separate input buffers, while
    // the outputs point into `audio` at `offset`. With offset 256 and 128 frames, the plug-in
    // reads samples 256 to 383 and writes its result back over them.
    for (auto& channel : audio)
        input.emplace_back (channel.begin() + offset, channel.begin() + offset + frames);

    for (size_t channel = 0; channel < audio.size(); ++channel)
    {
        inputPointers.push_back (input[channel].data());
        outputPointers.push_back (audio[channel].data() + offset);
    }

    clap_audio_buffer in {};
    in.data32 = inputPointers.data();
    in.channel_count = (std::uint32_t) audio.size();
    // Copies the channel count and the zeroed latency and constant-mask fields, so both buffers
    // describe the same single port.
    clap_audio_buffer out = in;
    out.data32 = outputPointers.data();

    const auto clapEvents = toClapEvents (events);
    InputEvents eventContext { &clapEvents };
    const clap_input_events inEvents { &eventContext, InputEvents::size, InputEvents::get };
    const clap_output_events outEvents { nullptr, acceptOutputEvent };

    clap_process block {};
    // A steady time of -1 tells the plug-in that no sample clock is available.
    block.steady_time = -1;
    block.frames_count = frames;
    block.audio_inputs = &in;
    block.audio_outputs = &out;
    block.audio_inputs_count = 1;
    block.audio_outputs_count = 1;
    block.in_events = &inEvents;
    block.out_events = &outEvents;

    onAudioThread = true;
    clap_process_status status = CLAP_PROCESS_ERROR;

    {
        // The counting scope covers only the `process` call, not building the buffers and events.
        const ScopedAllocationCount allocations;
        status = plugin->process (plugin, &block);

        // The CLAP wrapper formats a one-time diagnostic on the first block that the library ever
        // processes (its FIXME macro builds the text even where it prints nothing): that one block
        // is not counted. Every later block of every instance is.
        static bool firstBlockOfTheLibrary = true;

        if (! std::exchange (firstBlockOfTheLibrary, false))
            allocationsWhileProcessing += allocations.allocations();
    }

    onAudioThread = false;
    runMainThreadCallback();
    // Continue, sleep and tail statuses all count as success; only `CLAP_PROCESS_ERROR` fails.
    return status != CLAP_PROCESS_ERROR;
}

void HostedPlugin::flush (const std::vector<ParamEvent>& events)
{
    const auto clapEvents = toClapEvents (events);
    InputEvents eventContext { &clapEvents };
    const clap_input_events inEvents { &eventContext, InputEvents::size, InputEvents::get };
    const clap_output_events outEvents { nullptr, acceptOutputEvent };
    // Called with `onAudioThread` false, so it is a main-thread flush in the thread check's eyes.
    params->flush (plugin, &inEvents, &outEvents);
    runMainThreadCallback();
}

bool HostedPlugin::value (clap_id id, double& result) const { return params->get_value (plugin, id, &result); }

bool HostedPlugin::valueToText (clap_id id, double value, std::string& text) const
{
    // Zero-filled, so the text is terminated even when the plug-in writes nothing past its own
    // terminator.
    char buffer[256] {};

    if (! params->value_to_text (plugin, id, value, buffer, sizeof (buffer)))
        return false;

    text = buffer;
    return true;
}

bool HostedPlugin::textToValue (clap_id id, const std::string& text, double& result) const
{
    return params->text_to_value (plugin, id, text.c_str(), &result);
}

bool HostedPlugin::saveState (std::vector<std::uint8_t>& block) const
{
    // Cleared so that the block holds this save alone.
    block.clear();
    OutputStream context { &block };
    const clap_ostream stream { &context, OutputStream::write };
    return state->save (plugin, &stream);
}

bool HostedPlugin::loadState (const std::vector<std::uint8_t>& block) const
{
    // A fresh context starts reading at position 0 on each load.
    InputStream context { &block };
    const clap_istream stream { &context, InputStream::read };
    return state->load (plugin, &stream);
}

// Moves the reports out and leaves the list empty for the next batch.
std::vector<std::string> HostedPlugin::takeReports() { return std::exchange (reports, {}); }

void HostedPlugin::runMainThreadCallback()
{
    // Serves at most one callback per call; a request made during `on_main_thread` stays pending
    // until the next call.
    if (std::exchange (callbackRequested, false))
        plugin->on_main_thread (plugin);
}

//==============================================================================
HostedPlugin& HostedPlugin::from (const clap_host* clapHost) { return *static_cast<HostedPlugin*> (clapHost->host_data); }

// Only records the request; the callback runs later from `runMainThreadCallback`, never inside the
// plug-in's own call.
void HostedPlugin::requestCallback (const clap_host* clapHost) { from (clapHost).callbackRequested = true; }

// The tables are shared by every instance; the capture-free lambdas convert to the C function
// pointers CLAP expects and find their instance through `from`.
const void* HostedPlugin::getExtension (const clap_host*, const char* id)
{
    static const clap_host_log log {
        [] (const clap_host* clapHost, clap_log_severity severity, const char* message)
        {
            // Messages below warning severity are dropped.
            if (severity >= CLAP_LOG_WARNING)
                from (clapHost).reports.emplace_back (message);
        }
    };

    static const clap_host_thread_check threadCheck {
        [] (const clap_host* clapHost)
        {
            auto& self = from (clapHost);
            // Reports the main thread only on the creating thread while no audio-thread call is
            // under way.
            return std::this_thread::get_id() == self.mainThread && ! self.onAudioThread;
        },
        [] (const clap_host* clapHost) { return from (clapHost).onAudioThread; }
    };

    static const clap_host_params params { [] (const clap_host*, clap_param_rescan_flags) {},
                                           [] (const clap_host*, clap_id, clap_param_clear_flags) {},
                                           [] (const clap_host*) {} };
    static const clap_host_state state { [] (const clap_host*) {} };
    // Answers that no rescan flag is supported, and ignores rescans.
    static const clap_host_audio_ports audioPorts { [] (const clap_host*, std::uint32_t) { return false; },
                                                    [] (const clap_host*, std::uint32_t) {} };
    static const clap_host_preset_load presetLoad {
        [] (const clap_host* clapHost, std::uint32_t, const char*, const char*, std::int32_t, const char* message)
        { from (clapHost).presetLoadErrors.emplace_back (message != nullptr ? message : ""); },
        [] (const clap_host* clapHost, std::uint32_t, const char*, const char* loadKey)
        { from (clapHost).loadedPresets.emplace_back (loadKey != nullptr ? loadKey : ""); }
    };
    static const clap_host_latency latency { [] (const clap_host*) {} };
    static const clap_host_tail tail { [] (const clap_host*) {} };

    const std::pair<const char*, const void*> extensions[] {
        { CLAP_EXT_LOG, &log },       { CLAP_EXT_THREAD_CHECK, &threadCheck }, { CLAP_EXT_PARAMS, &params },
        { CLAP_EXT_STATE, &state },   { CLAP_EXT_AUDIO_PORTS, &audioPorts },   { CLAP_EXT_LATENCY, &latency },
        { CLAP_EXT_TAIL, &tail },     { CLAP_EXT_PRESET_LOAD, &presetLoad },
    };

    // Compares ids by string content; an unknown extension id gets null.
    for (const auto& [name, extension] : extensions)
        if (std::strcmp (name, id) == 0)
            return extension;

    return nullptr;
}
} // namespace tarnwell::claphost
