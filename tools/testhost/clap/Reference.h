#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The processor driven directly, for the CLAP host: it writes a job that tarnwell_testhost_reference
// reads (the format of ../ReferenceJob.cpp), runs the renderer and reads back what it rendered and
// saved. Written without the framework, which only the plug-in may bring into this process.
namespace tarnwell::claphost
{
using Signal = std::vector<std::vector<float>>; // planar

struct ReferenceChange
{
    int sample;
    std::string id;
    float value; // in the parameter's own units
};

struct ReferenceRun
{
    double sampleRate = 48000.0;
    int blockSize = 512;
    std::vector<ReferenceChange> changes;
    std::vector<std::uint8_t> stateIn; // restored before preparing, when not empty
};

struct ReferenceResult
{
    Signal output;
    std::vector<std::uint8_t> stateOut;
};

class ReferenceRenderer
{
public:
    ReferenceRenderer (std::string rendererPath, std::string scratchFolder);

    // Empty error when it rendered.
    std::string render (const ReferenceRun& run, const Signal& input, ReferenceResult& result) const;

private:
    std::string renderer, scratch;
};
} // namespace tarnwell::claphost
