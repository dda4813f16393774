// Measures the engine against the literal chain (every filter redesigned with allocations before
// every sample): stereo, 48 kHz, blocks of 512, in three situations. Prints ns per channel-sample,
// the speed-up, and whether both gave the same bits; once with the build of the engine's passes
// that this processor runs (AVX2 on x86 processors that have it), and once with the plain build
// that every other processor runs, ARM ones among them.

#include "support/LiteralTarnWell.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int channels = 2;

using Settings = LiteralTarnWell::Settings;

struct Case
{
    const char* name;
    Settings settings;
    bool automateCutoffs;
};

// Automated cutoffs get new targets every 64 frames, so their ramps never come to rest.
template <typename Processor, typename SetTargets>
double run (Processor& processor, SetTargets setTargets, const Case& c, const std::vector<float>& input,
            std::vector<float>& output, int blocks)
{
    juce::ScopedNoDenormals noDenormals; // as in the host's audio callback
    juce::AudioBuffer<float> buffer (channels, blockSize);
    std::mt19937 random (42);
    std::uniform_real_distribution<float> beautyCutoff (300.0f, 9000.0f), beastCutoff (600.0f, 7000.0f);

    processor.prepare (sampleRate);
    setTargets (c.settings);

    // Let the preparation's ramps settle, as they would in a session.
    for (int i = 0; i < 8; ++i)
    {
        buffer.clear();
        processor.process (buffer.getArrayOfWritePointers(), channels, blockSize);
    }

    output.resize ((size_t) blocks * channels * blockSize);
    const auto start = std::chrono::steady_clock::now();

    for (int block = 0; block < blocks; ++block)
    {
        for (int ch = 0; ch < channels; ++ch)
            std::memcpy (buffer.getWritePointer (ch), input.data() + (size_t) (block * channels + ch) * blockSize, sizeof (float) * blockSize);

        if (c.automateCutoffs)
        {
            for (int offset = 0; offset < blockSize; offset += 64)
            {
                auto settings = c.settings;
                settings[2] = (float) (int) beautyCutoff (random);
                settings[5] = (float) (int) beastCutoff (random);
                setTargets (settings);

                float* chunk[channels];
                for (int ch = 0; ch < channels; ++ch)
                    chunk[ch] = buffer.getWritePointer (ch) + offset;

                processor.process (chunk, channels, 64);
            }
        }
        else
        {
            processor.process (buffer.getArrayOfWritePointers(), channels, blockSize);
        }

        for (int ch = 0; ch < channels; ++ch)
            std::memcpy (output.data() + (size_t) (block * channels + ch) * blockSize, buffer.getReadPointer (ch), sizeof (float) * blockSize);
    }

    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / ((double) blocks * blockSize * channels);
}

template <typename Processor, typename SetTargets>
double timeOnce (SetTargets setTargets, const Case& c, const std::vector<float>& input, std::vector<float>& output, int blocks)
{
    auto processor = std::make_unique<Processor>();
    return run (*processor, [&] (const Settings& s) { setTargets (*processor, s); }, c, input, output, blocks);
}
} // namespace

// An argument runs only the cases whose names contain it, for profiling one of them.
int main (int argc, char** argv)
{
    const std::string only = argc > 1 ? argv[1] : "";

    const Case cases[] = {
        { "defaults", { 0.0f, 0.0f, 10000.0f, 0.0f, 0.0f, 8000.0f, 0.0f }, false },
        { "all engaged, steady", { 60.0f, 2.0f, 3000.0f, 45.0f, 3.0f, 2500.0f, -6.0f }, false },
        { "both cutoffs automated", { 60.0f, 2.0f, 3000.0f, 45.0f, 3.0f, 2500.0f, -6.0f }, true },
    };

    constexpr int repeats = 7;
    constexpr int literalBlocks = 200;   // about 2 s of stereo audio
    constexpr int engineBlocks = 2000;   // about 21 s of stereo audio

    std::vector<float> input ((size_t) engineBlocks * channels * blockSize);
    std::mt19937 random (7);
    std::normal_distribution<float> noise (0.0f, 0.3f);
    for (auto& x : input)
        x = noise (random);

    std::printf ("Stereo, 48 kHz, blocks of %d; ns per channel-sample (best of 7)\n\n", blockSize);
    const bool avx2 = tarnwell::useAvx2Passes;
    std::printf ("%-24s %-6s %10s %10s %10s %10s\n", "case", "passes", "literal", "engine", "speed-up", "identical");

    for (const auto& c : cases)
    {
        if (std::string (c.name).find (only) == std::string::npos)
            continue;

        std::vector<float> literalOutput, engineOutput, plainOutput;
        double literalNs = 1.0e30, engineNs = 1.0e30, plainNs = 1.0e30;
        const auto timeEngine = [&] (std::vector<float>& output)
        {
            return timeOnce<TarnWell<float>> ([] (TarnWell<float>& p, const Settings& s) { setEngineTargets (p, s); },
                                              c, input, output, engineBlocks);
        };

        // Alternating runs, best of each: other work on the machine then weighs on all alike.
        for (int repeat = 0; repeat < repeats; ++repeat)
        {
            literalNs = std::min (literalNs, timeOnce<LiteralTarnWell> ([] (LiteralTarnWell& p, const Settings& s) { p.setTargets (s); },
                                                                        c, input, literalOutput, literalBlocks));
            engineNs = std::min (engineNs, timeEngine (engineOutput));

            if (avx2)
            {
                tarnwell::useAvx2Passes = false;
                plainNs = std::min (plainNs, timeEngine (plainOutput));
                tarnwell::useAvx2Passes = true;
            }
        }

        const auto compared = literalOutput.size();
        const auto sameAsLiteral = [&] (const std::vector<float>& output)
        {
            return std::memcmp (literalOutput.data(), output.data(), compared * sizeof (float)) == 0 ? "yes" : "NO";
        };

        std::printf ("%-24s %-6s %10.1f %10.2f %9.1fx %10s\n", c.name, avx2 ? "AVX2" : "plain",
                     literalNs, engineNs, literalNs / engineNs, sameAsLiteral (engineOutput));

        if (avx2)
            std::printf ("%-24s %-6s %10s %10.2f %9.1fx %10s\n", "", "plain", "", plainNs, literalNs / plainNs, sameAsLiteral (plainOutput));
    }

    return 0;
}
