// Loads a built .clap through the plain CLAP C interface and checks it against the processor driven
// directly (tarnwell_testhost_reference), bit for bit where sound and state are concerned.
//   tarnwell_claphost <file.clap> --reference <tarnwell_testhost_reference> [--only check,...]
// Exit code 0 when every check passed, 1 when one failed, 2 for a usage error.

#include "AllocationCounter.h"
#include "ClapHost.h"
#include "ExpectedParameters.h"
#include "FactoryPresets.h"
#include "HostPlatform.h"
#include "Reference.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <limits>
#include <random>
#include <set>
#include <sstream>
#include <utility>

namespace
{
using namespace tarnwell::claphost;
using tarnwell::testhost::ExpectedParameter;
using tarnwell::testhost::expectedParameters;

constexpr const char* clapId = "audio.orvane.tarnwelltubesaturation";
// Used three ways: to create each instance, as the id the descriptor must report, and as the
// plug-in id that preset discovery must attach to every preset, in the form "clap:" followed by
// this id.
constexpr float outputCeiling = 0.8709636f;
constexpr double pi = 3.14159265358979323846;

// The checks name only the seven parameters; any other name is a fault in the checks themselves.
const ExpectedParameter& expected (const std::string& id)
{
    // Returns the entry from the shared parameter table, so the checks and the reference use the
    // same ids and CLAP ids.
    if (const auto* wanted = tarnwell::testhost::findExpectedParameter (id.c_str()))
        return *wanted;

    // There is no entry to return by reference, so an unknown name stops the whole run instead of
    // counting as one failed check.
    std::cerr << "no expected parameter " << id << "\n";
    std::abort();
}

// The same number; NaN is the same as nothing.
bool same (float a, float b) { return ! std::isnan (a) && ! std::isnan (b) && ! (a < b) && ! (b < a); }

// Nine significant digits are enough for any float to print in a way that reads back exactly, so
// two samples that differ only in their last bit still print differently in a failure message.
std::string number (double value)
{
    std::ostringstream text;
    text.precision (9);
    text << value;
    return text.str();
}

// State shared by every check: the loaded library, the reference renderer and a failure count that
// main reads and resets to zero after each check. The two references must outlive the context.
struct Context
{
    const ClapLibrary& library;
    const ReferenceRenderer& reference;
    int failures = 0;

    void fail (const std::string& message)
    {
        // Failures are only counted and printed here; whether a check passed is decided by main
        // from this count.
        ++failures;
        std::cout << "    FAIL " << message << std::endl;
    }

    // A new instance, or nullptr after a failure.
    std::unique_ptr<HostedPlugin> create()
    {
        auto plugin = std::make_unique<HostedPlugin> (library, clapId);

        // All three extensions are required because the checks dereference params, state and
        // audioPorts without testing them again.
        if (! plugin->created() || plugin->params == nullptr || plugin->state == nullptr || plugin->audioPorts == nullptr)
        {
            fail (std::string ("cannot create ") + clapId + " with the params, state and audio-ports extensions");
            return nullptr;
        }

        return plugin;
    }

    // What the plug-in logged (with maximal checking: any misuse of the CLAP calls) fails the check.
    void expectNoReports (HostedPlugin& plugin)
    {
        // Each report becomes a failure of its own, so a check that otherwise passes still fails
        // if the plug-in logged anything.
        for (const auto& report : plugin.takeReports())
            fail ("the plug-in reports: " + report);
    }
};

// Noise with a low tone under it, so that the tone filters and curves have something to shape.
Signal makeTestSignal (int frames, double sampleRate, unsigned seed)
{
    // The generator is seeded, so the same seed gives the same signal to the CLAP run and to the
    // reference run. compareWithReference uses seed 99 and checkState uses seed 7.
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> noise (-0.3f, 0.3f);
    Signal signal (2, std::vector<float> ((size_t) frames));

    // Channel 0 carries 110 Hz and channel 1 carries 220 Hz, each at amplitude 0.6, plus noise in
    // ±0.3. Peaks can reach 0.9, above outputCeiling, so the ceiling test does not pass merely
    // because the input is small.
    for (size_t channel = 0; channel < 2; ++channel)
        for (size_t i = 0; i < (size_t) frames; ++i)
            signal[channel][i] = (float) (0.6 * std::sin (2.0 * pi * 110.0 * (double) (channel + 1) * (double) i / sampleRate))
                               + noise (random);

    return signal;
}

// A row of the reference table: settings, blocks, and value events at any sample. Events with a NaN
// value go to the plug-in only: the processor driven directly never sees them.
struct Row
{
    // Used as the prefix of every failure message for the row.
    const char* name;
    double sampleRate;
    int blockSize;
    int frames;
    // Sample positions count from the start of the whole run, not from the start of a block.
    std::vector<ReferenceChange> changes;
};

// Runs the input through a new instance in blocks, each with the events that fall in it; saves the
// state at the end.
bool renderThroughClap (Context& context, const Row& row, Signal& audio, std::vector<std::uint8_t>& state)
{
    // Each row gets a fresh instance, so nothing from an earlier row carries into its sound or
    // state.
    auto plugin = context.create();

    if (plugin == nullptr)
        return false;

    if (! plugin->start (row.sampleRate, (std::uint32_t) row.blockSize))
    {
        context.fail (std::string (row.name) + ": activate or start_processing failed");
        return false;
    }

    // The last block may be shorter. With 12000 frames and blocks of 512, there are 23 full blocks
    // (11776 frames), then one block of 224.
    for (int start = 0; start < row.frames; start += row.blockSize)
    {
        const auto length = std::min (row.blockSize, row.frames - start);
        std::vector<ParamEvent> events;

        // Each event's time becomes an offset inside its block. A change at sample 777 with blocks
        // of 512 lands in the block starting at 512, at offset 265. Events keep the row's order,
        // and NaN events are sent too. A change at or beyond the row's frame count is never sent.
        for (const auto& change : row.changes)
            if (change.sample >= start && change.sample < start + length)
                events.push_back ({ (std::uint32_t) (change.sample - start), expected (change.id).clapId, change.value });

        // The whole signal is passed with the block's start and length. The processed sound ends
        // up back in audio, which compareWithReference reads afterwards.
        if (! plugin->process (audio, (std::uint32_t) start, (std::uint32_t) length, events))
        {
            context.fail (std::string (row.name) + ": process failed");
            return false;
        }
    }

    // The audio thread's rule holds for the CLAP too: no heap allocation, events inside blocks included.
    if (ScopedAllocationCount::isAvailable() && plugin->allocationsWhileProcessing != 0)
        context.fail (std::string (row.name) + ": " + std::to_string (plugin->allocationsWhileProcessing)
                      + " heap allocations while processing");

    // Processing is stopped before the state is saved, so the state reflects the values left by
    // the last block.
    plugin->stop();
    const auto saved = plugin->saveState (state);
    // Reports are drained even when saving failed, so their messages still appear.
    context.expectNoReports (*plugin);
    return saved;
}

// Renders the row through the .clap and directly, and compares sound and saved state to the bit.
void compareWithReference (Context& context, const Row& row)
{
    const std::string where = std::string (row.name) + ": ";
    // Seed 99, the same for every row, so the two sides get identical input.
    const auto input = makeTestSignal (row.frames, row.sampleRate, 99);

    ReferenceRun run;
    run.sampleRate = row.sampleRate;
    run.blockSize = row.blockSize;

    // The reference gets only the real values. Equal output therefore demands that the plug-in
    // ignore every NaN it receives.
    for (const auto& change : row.changes)
        if (! std::isnan (change.value))
            run.changes.push_back (change);

    ReferenceResult expectedResult;

    // The renderer reports success with an empty error text.
    if (const auto error = context.reference.render (run, input, expectedResult); ! error.empty())
    {
        context.fail (where + error);
        return;
    }

    // The copy is processed in place; input stays untouched for the "changed" count below.
    auto actual = input;
    std::vector<std::uint8_t> state;

    if (! renderThroughClap (context, row, actual, state))
        return;

    int mismatches = 0, changed = 0, overCeiling = 0;
    std::string firstMismatch;

    for (size_t channel = 0; channel < actual.size(); ++channel)
        for (size_t i = 0; i < actual[channel].size(); ++i)
        {
            const auto a = actual[channel][i], e = expectedResult.output[channel][i];

            // memcmp compares bit patterns, so +0 and -0, or two NaNs, count as different, which a
            // float == would treat otherwise. The post-increment keeps only the first mismatch's
            // position while every mismatch is counted.
            if (std::memcmp (&a, &e, sizeof (float)) != 0 && mismatches++ == 0)
                firstMismatch = "channel " + std::to_string (channel) + ", sample " + std::to_string (i) + ": " + number (a)
                              + " through CLAP, " + number (e) + " directly";

            // Counts samples whose bits differ from the input. A total of zero means the plug-in
            // left the sound untouched.
            changed += std::memcmp (&a, &input[channel][i], sizeof (float)) != 0 ? 1 : 0;
            // Written as the negation of <= so that a NaN also counts, besides infinities and
            // magnitudes over the ceiling.
            overCeiling += ! (std::abs (a) <= outputCeiling) ? 1 : 0;
        }

    if (mismatches > 0)
        context.fail (where + std::to_string (mismatches) + " samples differ; first at " + firstMismatch);

    // Equal but untouched would mean neither side ran the plug-in.
    if (changed == 0)
        context.fail (where + "the output equals the input");

    if (overCeiling > 0)
        context.fail (where + std::to_string (overCeiling) + " samples not finite or above the ceiling");

    // The byte vectors must be equal in length and in every byte.
    if (state != expectedResult.stateOut)
        context.fail (where + "the CLAP state (" + std::to_string (state.size()) + " bytes) differs from the processor's own ("
                      + std::to_string (expectedResult.stateOut.size()) + " bytes)");
}

//==============================================================================
void checkDescriptor (Context& context)
{
    const auto* factory = context.library.factory();

    // The short-circuit keeps a null factory from being called; more or fewer than one plug-in
    // stops the check here.
    if (factory == nullptr || factory->get_plugin_count (factory) != 1)
    {
        context.fail ("the plug-in factory does not offer exactly one plug-in");
        return;
    }

    const auto* descriptor = factory->get_plugin_descriptor (factory, 0);

    // The expected version comes from the build's TARNWELL_EXPECTED_VERSION macro, so the check
    // follows the version being built.
    const std::pair<const char*, const char*> fields[] {
        { descriptor->id, clapId },
        { descriptor->name, "Tarn Well Tube Saturation" },
        { descriptor->vendor, "Orvane" },
        { descriptor->url, "https://orvane.audio" },
        { descriptor->version, TARNWELL_EXPECTED_VERSION },
    };

    // A missing field counts as a failure and prints as "(null)" instead of being passed to
    // strcmp.
    for (const auto& [actual, wanted] : fields)
        if (actual == nullptr || std::strcmp (actual, wanted) != 0)
            context.fail (std::string ("descriptor says \"") + (actual != nullptr ? actual : "(null)") + "\", expected \"" + wanted
                          + "\"");

    std::set<std::string> features;

    // The feature list ends at a null entry. Collecting it into a set makes order and duplicates
    // irrelevant; only the set of names must match.
    for (auto* feature = descriptor->features; feature != nullptr && *feature != nullptr; ++feature)
        features.insert (*feature);

    // No "mono": the extension offers CLAP hosts the default stereo ports only.
    if (features != std::set<std::string> { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_DISTORTION, CLAP_PLUGIN_FEATURE_STEREO })
        context.fail ("the features are not exactly audio-effect, distortion, stereo");
}

void checkPorts (Context& context)
{
    auto plugin = context.create();

    if (plugin == nullptr)
        return;

    // Runs once for the input side, then once for the output side; a failure on one side does not
    // skip the other.
    for (const auto isInput : { true, false })
    {
        const std::string side = isInput ? "input" : "output";

        if (plugin->audioPorts->count (plugin->plugin, isInput) != 1)
        {
            context.fail ("not one " + side + " port");
            continue;
        }

        // Zero-initialised, so port_type stays null if get leaves it unfilled, and the null test
        // catches that before strcmp.
        clap_audio_port_info info {};

        if (! plugin->audioPorts->get (plugin->plugin, 0, isInput, &info) || info.channel_count != 2 || info.port_type == nullptr
            || std::strcmp (info.port_type, CLAP_PORT_STEREO) != 0 || (info.flags & CLAP_AUDIO_PORT_IS_MAIN) == 0)
            context.fail ("the " + side + " port is not a stereo main port of two channels");
    }

    // The note-ports extension may be absent; if present, it must report no ports in either
    // direction.
    const auto* notePorts = static_cast<const clap_plugin_note_ports*> (plugin->plugin->get_extension (plugin->plugin, CLAP_EXT_NOTE_PORTS));

    if (notePorts != nullptr && (notePorts->count (plugin->plugin, true) != 0 || notePorts->count (plugin->plugin, false) != 0))
        context.fail ("note ports offered");

    context.expectNoReports (*plugin);
}

void checkParameters (Context& context)
{
    auto plugin = context.create();

    if (plugin == nullptr)
        return;

    const auto count = plugin->params->count (plugin->plugin);

    // A wrong count is reported, but the loop still checks the indexes both sides share, and the
    // min keeps it inside both the plug-in's list and the table.
    if (count != std::size (expectedParameters))
        context.fail (std::to_string (count) + " parameters, expected " + std::to_string (std::size (expectedParameters)));

    for (std::uint32_t index = 0; index < std::min<std::uint32_t> (count, (std::uint32_t) std::size (expectedParameters)); ++index)
    {
        const auto& wanted = expectedParameters[index];
        const std::string where = std::string ("parameter ") + std::to_string (index) + " (" + wanted.id + "): ";
        clap_param_info info {};

        // Order matters: index i must carry the i-th expected id. A wrong id skips the rest of
        // that parameter's checks.
        if (! plugin->params->get_info (plugin->plugin, index, &info) || info.id != wanted.clapId)
        {
            context.fail (where + "id " + std::to_string (info.id) + ", expected " + std::to_string (wanted.clapId));
            continue;
        }

        if (std::strcmp (info.name, wanted.name) != 0)
            context.fail (where + "name \"" + info.name + "\"");

        if ((info.flags & CLAP_PARAM_IS_AUTOMATABLE) == 0)
            context.fail (where + "not automatable");

        // Hosts show and automate the parameter in its own units.
        if (! same ((float) info.min_value, wanted.start) || ! same ((float) info.max_value, wanted.end)
            || ! same ((float) info.default_value, wanted.defaultValue))
            context.fail (where + "range " + number (info.min_value) + " to " + number (info.max_value) + ", default "
                          + number (info.default_value));

        double value = 0.0;

        // A fresh instance must already sit at the default before any event or flush.
        if (! plugin->value (info.id, value) || ! same ((float) value, wanted.defaultValue))
            context.fail (where + "a new instance starts at " + number (value));

        // Three probes per parameter, at the start, end and default of its range, each against the
        // table's text.
        for (const auto& [at, text] : { std::pair<float, const char*> { wanted.start, wanted.textAtStart },
                                        { wanted.end, wanted.textAtEnd },
                                        { wanted.defaultValue, wanted.textAtDefault } })
        {
            std::string actual;

            if (! plugin->valueToText (info.id, at, actual) || actual != text)
                context.fail (where + "text at " + number (at) + " is \"" + actual + "\", expected \"" + text + "\"");
        }
    }

    // The plug-in's own texts both ways: the middle of a cutoff knob, letters for the curves, the
    // output's two decimals, and what a user types into the host.
    struct TextCase
    {
        const char* id;
        const char* text;
        float value;
        bool readsBack; // value to text gives the text again
    };

    // Cases with readsBack false are inputs that are only parsed. "off" in lower case is expected
    // to give 200, unlike "OFF", which gives 10000. "c" is expected to give 0, unlike "C", which
    // gives 2. "-50" is expected to give -36, and "33.333" to give 33.33. Printing those values
    // would not give the typed text back.
    const TextCase textCases[] {
        { "beautyFilter", "2650 Hz", 2650.0f, true }, { "beastFilter", "2375 Hz", 2375.0f, true },
        { "beautyFilter", "OFF", 10000.0f, true },    { "beautyFilter", "off", 200.0f, false },
        { "beautyType", "C", 2.0f, true },            { "beautyType", "c", 0.0f, false },
        { "beastType", "Z", 4.0f, true },             { "output", "-12.50", -12.5f, true },
        { "output", "-50", -36.0f, false },           { "beauty", "33.333", 33.33f, false },
    };

    for (const auto& textCase : textCases)
    {
        const auto& wanted = expected (textCase.id);
        const std::string where = std::string (textCase.id) + ", \"" + textCase.text + "\": ";
        double value = 0.0;

        // Parsing is allowed a tolerance of 1e-4, while the text printed back must match exactly.
        if (! plugin->textToValue (wanted.clapId, textCase.text, value) || std::abs (value - textCase.value) > 1.0e-4)
            context.fail (where + "the text gives " + number (value) + ", expected " + number (textCase.value));

        std::string text;

        if (textCase.readsBack && (! plugin->valueToText (wanted.clapId, textCase.value, text) || text != textCase.text))
            context.fail (where + number (textCase.value) + " reads \"" + text + "\"");
    }

    context.expectNoReports (*plugin);
}

void checkAgainstReference (Context& context)
{
    // The rows cover 44.1, 48 and 96 kHz and blocks from 1 to 1024 frames; the row with blocks of
    // 1 makes 3000 process calls. In "changes between blocks", 4096 and 8192 are multiples of 256,
    // so they fall at offset 0. In "changes inside blocks", 100 and 101 are adjacent samples and
    // 777 holds two changes. 1023 is the last sample of the second block, at offset 511. 11999 is
    // the last sample of the run, at offset 223 of the final short block.
    const Row rows[] {
        { "defaults", 48000.0, 512, 12000, {} },
        { "Beauty B through the middle of its filter", 44100.0, 64, 12000,
          { { 0, "beauty", 60.0f }, { 0, "beautyType", 1.0f }, { 0, "beautyFilter", 2650.0f } } },
        { "Beast Z, low filter, output -6", 96000.0, 1024, 16000,
          { { 0, "beast", 80.0f }, { 0, "beastType", 4.0f }, { 0, "beastFilter", 1220.0f }, { 0, "output", -6.0f } } },
        { "everything at its extreme, blocks of 1", 48000.0, 1, 3000,
          { { 0, "beauty", 100.0f }, { 0, "beautyType", 4.0f }, { 0, "beautyFilter", 200.0f }, { 0, "beast", 100.0f },
            { 0, "beastType", 2.0f }, { 0, "beastFilter", 500.0f }, { 0, "output", -36.0f } } },
        { "changes between blocks", 48000.0, 256, 12288,
          { { 0, "beauty", 25.0f }, { 0, "beautyType", 3.0f }, { 4096, "beast", 50.0f }, { 4096, "output", -12.5f },
            { 8192, "beautyFilter", 700.0f }, { 8192, "beastType", 1.0f }, { 8192, "beauty", 0.0f } } },
        { "changes inside blocks, at the sample", 48000.0, 512, 12000,
          { { 0, "beauty", 40.0f }, { 100, "beautyType", 2.0f }, { 101, "beast", 30.0f }, { 777, "beastFilter", 900.0f },
            { 777, "output", -3.0f }, { 1023, "beauty", 80.0f }, { 5000, "beautyFilter", 1500.0f }, { 5000, "beastType", 4.0f },
            { 5003, "beauty", 10.0f }, { 11999, "output", -20.0f } } },
    };

    // Every row runs even after a failure, so one report can list all rows that differ.
    for (const auto& row : rows)
        compareWithReference (context, row);
}

// A host's NaN, at block starts and inside blocks: the sound is what it would be without it, and so
// is the saved state.
void checkNaN (Context& context)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    // Some parameters get values at sample 0 and the others keep their defaults, so NaN reaches
    // both set and untouched parameters.
    std::vector<ReferenceChange> changes { { 0, "beauty", 50.0f }, { 0, "beautyType", 2.0f }, { 0, "beast", 40.0f },
                                           { 0, "beautyFilter", 3000.0f }, { 0, "output", -6.0f } };

    // Every parameter gets a NaN at 1024, the start of a 512-frame block, and at 1500, offset 476
    // inside that block.
    for (const auto& wanted : expectedParameters)
    {
        changes.push_back ({ 1024, wanted.id, nan });
        changes.push_back ({ 1500, wanted.id, nan });
    }

    // Because the reference never sees the NaNs, equal output and equal state show that they
    // changed neither the sound nor the stored values.
    compareWithReference (context, { "NaN for every parameter", 48000.0, 512, 6000, changes });
}

void checkState (Context& context)
{
    // The values are exactly representable in binary, such as 37.5 and 62.25, so a float round
    // trip through the state cannot alter them.
    const std::vector<ReferenceChange> saved { { 0, "beauty", 37.5f },  { 0, "beautyType", 2.0f },  { 0, "beautyFilter", 2650.0f },
                                               { 0, "beast", 62.25f },  { 0, "beastType", 3.0f },   { 0, "beastFilter", 1220.0f },
                                               { 0, "output", -12.5f } };
    // The signal matters only for the final sound comparison; this first render is used for its
    // saved state.
    const auto input = makeTestSignal (4800, 48000.0, 7);

    // The processor's own state, as the VST3 and LV2 builds save it, with the values above.
    ReferenceRun run;
    run.changes = saved;
    ReferenceResult direct;

    if (const auto error = context.reference.render (run, input, direct); ! error.empty())
    {
        context.fail (error);
        return;
    }

    // The CLAP takes the values outside processing, through flush, and saves them as the processor does.
    std::vector<std::uint8_t> clapState;

    // If creation fails, clapState stays empty and the last part of the check, which needs it, is
    // skipped.
    if (auto plugin = context.create())
    {
        // All events sit at offset 0, but they go through flush, not through processing.
        std::vector<ParamEvent> events;

        for (const auto& change : saved)
            events.push_back ({ 0, expected (change.id).clapId, change.value });

        plugin->flush (events);

        if (! plugin->saveState (clapState) || clapState != direct.stateOut)
            context.fail ("the CLAP's state after flushing the values differs from the processor's own");

        context.expectNoReports (*plugin);
    }

    // The processor's state restores into a new CLAP instance: the values and their texts, the same
    // state saved again, and the same sound as the processor restored from it.
    auto restored = context.create();

    if (restored == nullptr)
        return;

    // A refusal is reported, but the value and re-save checks still run, so they show what the
    // instance holds.
    if (! restored->loadState (direct.stateOut))
        context.fail ("the CLAP refuses the processor's state");

    for (const auto& change : saved)
    {
        const auto& wanted = expected (change.id);
        double value = 0.0;

        // Each restored value must equal the saved one at float precision.
        if (! restored->value (wanted.clapId, value) || ! same ((float) value, change.value))
            context.fail (std::string (change.id) + " restored as " + number (value) + ", saved as " + number (change.value));
    }

    std::vector<std::uint8_t> savedAgain;

    // savedAgain is reused below; saveState is expected to fill it afresh each time.
    if (! restored->saveState (savedAgain) || savedAgain != direct.stateOut)
        context.fail ("saving the restored instance gives another state");

    // A block with another root element, as from another plug-in, changes nothing.
    const std::string foreignXml = "<OTHER value=\"1\"/>";
    // The block is built as a four-character tag, one length byte (18 for this text) followed by
    // three zero bytes, then the text and a terminating zero.
    const auto foreignBlock = std::string ("VC2!") + (char) foreignXml.size() + std::string (3, '\0') + foreignXml + '\0';
    const std::vector<std::uint8_t> foreign (foreignBlock.begin(), foreignBlock.end());
    // The result is ignored: refusing the block and accepting it without change both pass, as long
    // as the state saved afterwards is unchanged.
    restored->loadState (foreign);

    if (! restored->saveState (savedAgain) || savedAgain != direct.stateOut)
        context.fail ("a foreign state block changed the state");

    // Empty when creation or the save after flushing failed; then there is no CLAP state to give
    // the reference.
    if (clapState.empty())
        return;

    ReferenceRun restoredRun;
    // The reference starts from the CLAP's own saved state, with no value changes, so any
    // difference comes from how the state is read.
    restoredRun.stateIn = clapState;
    ReferenceResult directFromState;

    if (const auto error = context.reference.render (restoredRun, input, directFromState); ! error.empty())
    {
        context.fail (error);
        return;
    }

    auto actual = input;
    // The return of start is not tested here. 4800 frames give nine blocks of 512 and one of 192.
    restored->start (48000.0, 512);

    for (std::uint32_t start = 0; start < 4800; start += 512)
        restored->process (actual, start, std::min<std::uint32_t> (512, 4800 - start), {});

    // This compares with float ==, not bit for bit like compareWithReference.
    if (actual != directFromState.output)
        context.fail ("the restored CLAP sounds other than the processor restored from the CLAP's state");

    // The reference, after loading the CLAP's state, must save back exactly the state it produces
    // by itself.
    if (directFromState.stateOut != direct.stateOut)
        context.fail ("the processor saves the CLAP's state back otherwise");

    restored->stop();
    context.expectNoReports (*restored);
}

// What a host's preset browser learns from the .clap's preset-discovery factory.
struct DiscoveredPreset
{
    std::string name, loadKey, description;
    // Each entry has the form abi, a colon, then id, so the whole list can be compared with one
    // expected vector.
    std::vector<std::string> pluginIds; // "abi:id"
    std::uint32_t flags = 0;
};

// Collects what the indexer and metadata callbacks declare. Both callback tables point their data
// at one Discovery, which lives only as long as discoverPresets runs.
struct Discovery
{
    std::vector<clap_preset_discovery_location> locations;
    std::vector<std::string> locationNames;
    std::vector<DiscoveredPreset> presets;

    // Turns the opaque data pointer the callbacks receive back into the Discovery it was set to.
    static Discovery& from (const void* data) { return *static_cast<Discovery*> (const_cast<void*> (data)); }
};

// Crawls every location of every provider, as an indexer does; empty after a failure.
std::vector<DiscoveredPreset> discoverPresets (Context& context)
{
    const auto* factory = context.library.presetDiscoveryFactory();

    // Anything other than exactly one provider stops discovery, and the caller then sees an empty
    // list.
    if (factory == nullptr || factory->count (factory) != 1)
    {
        context.fail ("no preset-discovery factory with one provider");
        return {};
    }

    Discovery discovery;
    // Zero-initialised so that any callback not set below stays null.
    clap_preset_discovery_indexer indexer {};
    indexer.clap_version = CLAP_VERSION;
    indexer.name = "Tarn Well Test Host";
    indexer.indexer_data = &discovery;
    // File types and soundpacks are accepted and then dropped; only locations and presets are
    // checked.
    indexer.declare_filetype = [] (const clap_preset_discovery_indexer*, const clap_preset_discovery_filetype*) { return true; };
    indexer.declare_location = [] (const clap_preset_discovery_indexer* self, const clap_preset_discovery_location* location)
    {
        auto& found = Discovery::from (self->indexer_data);
        // The struct is copied as is, but the name goes into a string of its own, because the copy
        // only holds the provider's pointers.
        found.locations.push_back (*location);
        found.locationNames.emplace_back (location->name != nullptr ? location->name : "");
        return true;
    };
    indexer.declare_soundpack = [] (const clap_preset_discovery_indexer*, const clap_preset_discovery_soundpack*) { return true; };
    indexer.get_extension = [] (const clap_preset_discovery_indexer*, const char*) -> const void* { return nullptr; };

    const auto* descriptor = factory->get_descriptor (factory, 0);
    // The provider is bound to this indexer when it is created. The location checks below assume
    // its declarations happen during init.
    const auto* provider = descriptor != nullptr ? factory->create (factory, &indexer, descriptor->id) : nullptr;

    if (provider == nullptr || ! provider->init (provider))
    {
        context.fail ("the preset provider cannot be created or initialised");

        // A provider that was created but failed init is still destroyed.
        if (provider != nullptr)
            provider->destroy (provider);

        return {};
    }

    // The factory presets live in the plug-in: one location of the plug-in kind, factory content.
    if (discovery.locations.size() != 1 || discovery.locations[0].kind != CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN
        || discovery.locations[0].location != nullptr || discovery.locations[0].flags != CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT)
        context.fail ("the provider does not declare one location of factory presets inside the plug-in");

    clap_preset_discovery_metadata_receiver receiver {};
    receiver.receiver_data = &discovery;
    receiver.on_error = [] (const clap_preset_discovery_metadata_receiver*, std::int32_t, const char*) {};
    receiver.begin_preset = [] (const clap_preset_discovery_metadata_receiver* self, const char* name, const char* loadKey)
    {
        // Each preset starts a new entry. The plug-in id, flags and description callbacks below
        // write to the last entry, so they rely on begin_preset coming first.
        Discovery::from (self->receiver_data).presets.push_back ({ name != nullptr ? name : "", loadKey != nullptr ? loadKey : "", {}, {}, 0 });
        return true;
    };
    receiver.add_plugin_id = [] (const clap_preset_discovery_metadata_receiver* self, const clap_universal_plugin_id* id)
    { Discovery::from (self->receiver_data).presets.back().pluginIds.push_back (std::string (id->abi) + ":" + id->id); };
    receiver.set_soundpack_id = [] (const clap_preset_discovery_metadata_receiver*, const char*) {};
    receiver.set_flags = [] (const clap_preset_discovery_metadata_receiver* self, std::uint32_t flags)
    { Discovery::from (self->receiver_data).presets.back().flags = flags; };
    receiver.add_creator = [] (const clap_preset_discovery_metadata_receiver*, const char*) {};
    receiver.set_description = [] (const clap_preset_discovery_metadata_receiver* self, const char* description)
    { Discovery::from (self->receiver_data).presets.back().description = description; };
    receiver.set_timestamps = [] (const clap_preset_discovery_metadata_receiver*, clap_timestamp, clap_timestamp) {};
    receiver.add_feature = [] (const clap_preset_discovery_metadata_receiver*, const char*) {};
    receiver.add_extra_info = [] (const clap_preset_discovery_metadata_receiver*, const char*, const char*) {};

    // One metadata pass per declared location. A failing pass is reported, and the presets
    // gathered so far are kept.
    for (size_t index = 0; index < discovery.locations.size(); ++index)
        if (! provider->get_metadata (provider, discovery.locations[index].kind, discovery.locations[index].location, &receiver))
            context.fail ("the provider cannot list the presets of \"" + discovery.locationNames[index] + "\"");

    // The presets were already copied into strings, so destroying the provider leaves the returned
    // list intact.
    provider->destroy (provider);
    return discovery.presets;
}

// The seven values of a plug-in, compared with a preset's.
void expectPresetValues (Context& context, HostedPlugin& plugin, const FactoryPreset& preset, const std::string& how)
{
    // Values come in the order of expectedParameters, so value i is compared with parameter i.
    const auto values = preset.values();

    for (size_t index = 0; index < values.size(); ++index)
    {
        double value = 0.0;

        if (! plugin.value (expectedParameters[index].clapId, value) || ! same ((float) value, values[index]))
            context.fail (std::string (preset.name) + " " + how + ": " + expectedParameters[index].id + " is " + number (value)
                          + ", the preset holds " + number (values[index]));
    }
}

// Every factory preset, as the processor saves it, loaded into the CLAP through its state; and the
// same presets as a CLAP host's browser finds them (preset discovery) and loads them (preset-load).
void checkPresets (Context& context)
{
    // The reference is used here only for the state it saves, so a single silent frame is enough
    // input.
    const Signal oneSample (2, std::vector<float> (1, 0.0f));
    const auto discovered = discoverPresets (context);

    // A count mismatch is reported, but the loop goes on. Entries are matched by index, so
    // discovery must list presets in the order of factoryPresets.
    if (discovered.size() != std::size (factoryPresets))
        context.fail ("preset discovery lists " + std::to_string (discovered.size()) + " presets, not "
                      + std::to_string (std::size (factoryPresets)));

    for (size_t presetIndex = 0; presetIndex < std::size (factoryPresets); ++presetIndex)
    {
        const auto& preset = factoryPresets[presetIndex];
        ReferenceRun run;
        const auto values = preset.values();

        for (size_t index = 0; index < values.size(); ++index)
            run.changes.push_back ({ 0, expectedParameters[index].id, values[index] });

        ReferenceResult direct;

        if (const auto error = context.reference.render (run, oneSample, direct); ! error.empty())
        {
            context.fail (std::string (preset.name) + ": " + error);
            continue;
        }

        auto plugin = context.create();

        // Failing to create an instance ends the whole check, since every later step needs one.
        if (plugin == nullptr)
            return;

        if (! plugin->loadState (direct.stateOut))
            context.fail (std::string (preset.name) + ": the state is refused");

        expectPresetValues (context, *plugin, preset, "through the state");
        context.expectNoReports (*plugin);

        // Presets beyond what discovery listed get only the state check.
        if (presetIndex >= discovered.size())
            continue;

        // The browser's entry: the preset's name, its id as the key to load it by, this plug-in, factory content.
        const auto& entry = discovered[presetIndex];

        // The load key must be the preset's id, not its name. The plug-in ids must be exactly this
        // one plug-in.
        if (entry.name != preset.name || entry.loadKey != preset.id || entry.description != preset.description
            || entry.pluginIds != std::vector<std::string> { std::string ("clap:") + clapId }
            || entry.flags != CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT)
            context.fail (std::string (preset.name) + ": preset discovery lists \"" + entry.name + "\", key \"" + entry.loadKey
                          + "\", flags " + std::to_string (entry.flags));

        auto browsed = context.create();

        if (browsed == nullptr)
            return;

        std::vector<std::uint8_t> state;

        // Besides from_location returning true, the host's record of loaded presets must hold
        // exactly this key. Only then is the saved state compared with the processor's state for
        // that preset.
        if (browsed->presetLoad == nullptr
            || ! browsed->presetLoad->from_location (browsed->plugin, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, entry.loadKey.c_str())
            || browsed->loadedPresets != std::vector<std::string> { entry.loadKey })
            context.fail (std::string (preset.name) + ": preset-load does not load \"" + entry.loadKey + "\"");
        else if (! browsed->saveState (state) || state != direct.stateOut)
            context.fail (std::string (preset.name) + ": the state after preset-load differs from the processor's with the preset");

        expectPresetValues (context, *browsed, preset, "through preset-load");
        context.expectNoReports (*browsed);
    }

    // A key that names no preset (one of another plug-in, or a preset's name instead of its id) is
    // refused with a message to the host, and changes nothing.
    for (const auto* key : { "no-such-preset", "Tube Glow", "" })
    {
        // A fresh instance per key, so each refusal is judged against defaults no earlier key
        // touched.
        auto plugin = context.create();

        if (plugin == nullptr || plugin->presetLoad == nullptr)
            return;

        std::vector<std::uint8_t> before, after;
        plugin->saveState (before);

        // from_location must return false, exactly one error must reach the host, and nothing may
        // be recorded as loaded.
        if (plugin->presetLoad->from_location (plugin->plugin, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, key)
            || plugin->presetLoadErrors.size() != 1 || ! plugin->loadedPresets.empty())
            context.fail (std::string ("preset-load of \"") + key + "\" is not refused with one message");

        if (! plugin->saveState (after) || after != before)
            context.fail (std::string ("a refused preset-load of \"") + key + "\" changed the state");

        context.expectNoReports (*plugin);
    }
}

// The name is what --only selects and what the PASS or FAIL line prints.
struct Check
{
    const char* name;
    void (*run) (Context&);
};

// Checks run in this order; any check left out by --only is skipped but does not change the order
// of the rest.
constexpr Check checks[] {
    { "descriptor", checkDescriptor }, { "ports", checkPorts }, { "parameters", checkParameters },
    { "reference", checkAgainstReference }, { "nan", checkNaN }, { "state", checkState },
    { "presets", checkPresets },
};

// A new folder of the host's own in the system's temporary folder, or an empty path.
std::filesystem::path makeScratchFolder()
{
    // Any filesystem error, from finding the temporary folder or from creating a folder, ends the
    // loop and yields an empty path.
    std::error_code error;
    const auto temporary = std::filesystem::temp_directory_path (error);
    std::random_device seed;
    std::mt19937 random (seed());

    for (int attempt = 0; ! error && attempt < 100; ++attempt)
    {
        std::ostringstream name;
        name << "tarnwell-claphost-" << std::hex << random();

        // create_directory returns false for a name that already exists, so a collision with an
        // existing folder simply moves on to the next random name. The loop gives up after 100
        // attempts.
        if (std::filesystem::create_directory (temporary / name.str(), error))
            return temporary / name.str();
    }

    return {};
}

// Lists the valid check names after the usage line; exit code 2 separates usage errors from failed
// checks.
int usage()
{
    std::cerr << "usage: tarnwell_claphost <file.clap> --reference <tarnwell_testhost_reference> [--only check,...]\nchecks:";

    for (const auto& check : checks)
        std::cerr << " " << check.name;

    std::cerr << "\n";
    return 2;
}
} // namespace

int main (int argc, char* argv[])
{
    const auto args = tarnwell::testhost::platform::commandLineArguments (argc, argv);

    // The positions are fixed: args[1] is the .clap, args[2] must be "--reference", and args[3] is
    // the renderer.
    if (args.size() < 4 || args[2] != "--reference")
        return usage();

    const auto& clapFile = args[1];
    const auto& renderer = args[3];
    std::set<std::string> only;

    // Only "--only" options may follow, each with a comma list; several of them add up. Any
    // unknown name, an empty one from "a,,b" included, is a usage error.
    for (size_t i = 4; i < args.size(); ++i)
    {
        if (args[i] != "--only" || i + 1 >= args.size())
            return usage();

        std::istringstream names (args[++i]);

        for (std::string name; std::getline (names, name, ',');)
        {
            if (std::none_of (std::begin (checks), std::end (checks), [&] (const Check& check) { return name == check.name; }))
                return usage();

            only.insert (name);
        }
    }

    // A missing renderer returns 1, not 2: the command line was well formed, but the run cannot
    // happen.
    if (! std::filesystem::is_regular_file (tarnwell::testhost::platform::pathFromUtf8 (renderer)))
    {
        std::cerr << "no reference renderer at " << renderer << "\n";
        return 1;
    }

    // The scratch folder is handed to the reference renderer and removed at the end, whatever
    // happened.
    const auto scratch = makeScratchFolder();

    if (scratch.empty())
    {
        std::cerr << "cannot create a scratch folder\n";
        return 1;
    }

    std::string error;
    std::cout << "Loading " << clapFile << std::endl;
    auto library = ClapLibrary::load (clapFile, error);
    int passed = 0, failed = 0;

    // A library that fails to load counts as one failed check, and the run still reaches the
    // cleanup and the summary.
    if (library == nullptr)
    {
        std::cout << "FAIL load: " << error << std::endl;
        ++failed;
    }
    else
    {
        ReferenceRenderer reference (renderer, tarnwell::testhost::platform::utf8FromPath (scratch));
        Context context { *library, reference };

        for (const auto& check : checks)
        {
            // With no --only given, every check runs.
            if (! only.empty() && only.count (check.name) == 0)
                continue;

            const auto started = std::chrono::steady_clock::now();
            check.run (context);
            const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - started;
            // std::exchange reads the failure count and resets it to zero, so each check is judged
            // on its own failures.
            const auto ok = std::exchange (context.failures, 0) == 0;
            (ok ? passed : failed) += 1;
            std::cout << (ok ? "PASS " : "FAIL ") << check.name << " (" << std::fixed << std::setprecision (1) << seconds.count()
                      << " s)" << std::endl;
        }
    }

    std::error_code ignored;
    // Removal errors are ignored so that they cannot change the exit code.
    std::filesystem::remove_all (scratch, ignored);
    std::cout << passed << " passed, " << failed << " failed" << std::endl;
    // Exit 0 only when no check failed and the library loaded.
    return failed == 0 ? 0 : 1;
}
