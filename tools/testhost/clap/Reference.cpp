/*
 * Produces a reference rendering by handing a job to an external renderer through files in the
 * scratch folder. `render` writes an XML job that gives the sample rate, block size, file paths
 * and timed parameter changes, plus the input signal and an optional state block. It then runs the
 * renderer, prefixed by any emulator command from the environment, and reads the rendered signal
 * and the saved state back. Every value in the job is written in text form: floating-point values
 * are written as the decimal form of their bit patterns, so no precision is lost.
 */
#include "Reference.h"

#include "HostPlatform.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace tarnwell::claphost
{
namespace
{
// Values travel as their bit patterns, as the renderer reads them.
std::string floatBits (float value)
{
    std::uint32_t bits = 0;
    // Example: 1.0f has the bit pattern 0x3F800000, written as 1065353216.
    std::memcpy (&bits, &value, sizeof (bits));
    return std::to_string (bits);
}

std::string doubleBits (double value)
{
    std::int64_t bits = 0;
    // Stored in a signed integer, so a negative double gives a negative decimal.
    std::memcpy (&bits, &value, sizeof (bits));
    return std::to_string (bits);
}

std::string xmlEscaped (const std::string& text)
{
    std::string result;

    // Works byte by byte; the bytes of multi-byte UTF-8 characters match no case and pass through
    // unchanged.
    for (const auto c : text)
    {
        switch (c)
        {
            case '&': result += "&amp;"; break;
            case '<': result += "&lt;"; break;
            case '>': result += "&gt;"; break;
            case '"': result += "&quot;"; break;
            default: result += c; break;
        }
    }

    return result;
}

bool writeBytes (const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    // Truncates, so a shorter job never keeps a tail from an earlier one.
    std::ofstream file (testhost::platform::pathFromUtf8 (path), std::ios::binary | std::ios::trunc);
    file.write (reinterpret_cast<const char*> (bytes.data()), (std::streamsize) bytes.size());
    return file.good();
}

bool readBytes (const std::string& path, std::vector<std::uint8_t>& bytes)
{
    std::ifstream file (testhost::platform::pathFromUtf8 (path), std::ios::binary);
    bytes.assign (std::istreambuf_iterator<char> (file), {});
    // A missing file fails because it never opened; an empty but existing file succeeds with no
    // bytes.
    return ! file.bad() && file.is_open();
}

// The renderer's signal file: channel and frame counts as little-endian 32-bit integers, then the
// channels one after another as floats in the machine's order.
void appendInt (std::vector<std::uint8_t>& bytes, std::uint32_t value)
{
    // Least significant byte first: 0x0102 becomes 02 01 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back ((std::uint8_t) (value >> shift));
}

std::uint32_t intAt (const std::vector<std::uint8_t>& bytes, size_t offset)
{
    std::uint32_t value = 0;

    for (int shift = 0; shift < 32; shift += 8)
        value |= (std::uint32_t) bytes[offset + (size_t) shift / 8] << shift;

    return value;
}

std::vector<std::uint8_t> signalFile (const Signal& signal)
{
    std::vector<std::uint8_t> bytes;
    appendInt (bytes, (std::uint32_t) signal.size());
    // The header takes the frame count from the first channel while each channel writes its own
    // length, so the file is consistent only when all channels are equally long.
    appendInt (bytes, (std::uint32_t) signal.front().size());

    for (const auto& channel : signal)
    {
        const auto* first = reinterpret_cast<const std::uint8_t*> (channel.data());
        bytes.insert (bytes.end(), first, first + channel.size() * sizeof (float));
    }

    return bytes;
}

bool signalFromFile (const std::vector<std::uint8_t>& bytes, Signal& signal)
{
    if (bytes.size() < 8)
        return false;

    const auto channels = intAt (bytes, 0), frames = intAt (bytes, 4);

    // The size must match the header exactly; for example, 2 channels of 512 frames need 8 + 4096
    // bytes. A file with more than 64 channels is rejected.
    if (channels == 0 || channels > 64 || bytes.size() != 8 + (size_t) channels * frames * sizeof (float))
        return false;

    signal.assign (channels, std::vector<float> (frames));

    for (size_t channel = 0; channel < channels; ++channel)
        std::memcpy (signal[channel].data(), bytes.data() + 8 + channel * frames * sizeof (float), frames * sizeof (float));

    return true;
}
} // namespace

ReferenceRenderer::ReferenceRenderer (std::string rendererPath, std::string scratchFolder)
    : renderer (std::move (rendererPath)), scratch (std::move (scratchFolder))
{
}

std::string ReferenceRenderer::render (const ReferenceRun& run, const Signal& input, ReferenceResult& result) const
{
    // Builds each scratch path through the platform's path conversion, so non-ASCII folder names
    // survive.
    const auto inScratch = [this] (const char* name)
    { return testhost::platform::utf8FromPath (testhost::platform::pathFromUtf8 (scratch) / name); };
    const auto inputPath = inScratch ("reference-in.raw"), outputPath = inScratch ("reference-out.raw");
    // An empty state gives an empty `stateIn` attribute, and no state file is written.
    const auto stateInPath = run.stateIn.empty() ? std::string() : inScratch ("reference-state-in.bin");
    const auto stateOutPath = inScratch ("reference-state-out.bin"), jobPath = inScratch ("reference-job.xml");
    std::error_code ignored;
    // Removes earlier outputs, so leftovers from a previous run cannot pass for this run's
    // results; errors such as an absent file are ignored.
    std::filesystem::remove (testhost::platform::pathFromUtf8 (outputPath), ignored);
    std::filesystem::remove (testhost::platform::pathFromUtf8 (stateOutPath), ignored);

    std::ostringstream job;
    job << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<REFERENCEJOB sampleRate=\"" << doubleBits (run.sampleRate)
        << "\" blockSize=\"" << run.blockSize << "\" preparedBlockSize=\"" << run.blockSize << "\" input=\""
        << xmlEscaped (inputPath) << "\" output=\"" << xmlEscaped (outputPath) << "\" stateIn=\"" << xmlEscaped (stateInPath)
        << "\" stateOut=\"" << xmlEscaped (stateOutPath) << "\">\n";

    for (const auto& change : run.changes)
        job << "  <CHANGE sample=\"" << change.sample << "\" id=\"" << xmlEscaped (change.id) << "\" value=\""
            << floatBits (change.value) << "\"/>\n";

    job << "</REFERENCEJOB>\n";
    const auto jobText = job.str();

    // Stops at the first write that fails; the state file is written only when there is a state to
    // restore.
    if (! writeBytes (jobPath, { jobText.begin(), jobText.end() }) || ! writeBytes (inputPath, signalFile (input))
        || (! stateInPath.empty() && ! writeBytes (stateInPath, run.stateIn)))
        return "cannot write the reference job in " + scratch;

    // In a cross build the renderer runs through the emulator that TARNWELL_EMULATOR names.
    std::vector<std::string> words;
    // Splits the variable at whitespace, so `emu -L /root` runs as emu, -L, /root, then the
    // renderer and the job path; when it is unset, the renderer runs directly.
    std::istringstream emulator (std::getenv ("TARNWELL_EMULATOR") != nullptr ? std::getenv ("TARNWELL_EMULATOR") : "");

    for (std::string word; emulator >> word;)
        words.push_back (word);

    words.push_back (renderer);
    words.push_back (jobPath);

    // Any nonzero exit status counts as failure.
    if (testhost::platform::runAndWait (words) != 0)
        return "the reference renderer " + renderer + " failed";

    std::vector<std::uint8_t> outputFile;

    if (! readBytes (outputPath, outputFile) || ! signalFromFile (outputFile, result.output))
        return "the reference renderer wrote no signal";

    // A missing state file is an error too: the job always names a state output.
    if (! readBytes (stateOutPath, result.stateOut))
        return "the reference renderer saved no state";

    // An empty string means success.
    return {};
}
} // namespace tarnwell::claphost
