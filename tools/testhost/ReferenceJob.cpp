/*
 * Stores a ReferenceJob as an XML element REFERENCEJOB with one CHANGE child per parameter change,
 * and an audio signal as a raw binary file; each writer has a reader that restores exactly what it
 * wrote. Floating-point fields go through the bit-pattern helpers in both directions, so writeJob
 * and readJob must change together. readJob validates rates and sizes only after filling the job,
 * so a failed read can leave the job partly overwritten.
 */
#include "ReferenceJob.h"

#include <cstring>

namespace tarnwell::testhost
{
namespace
{
// Values travel as their bit patterns so that no decimal round trip can change them.
juce::String floatBits (float value)
{
    juce::uint32 bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    // Widened to 64 bits so that patterns with the top bit set stay positive: -1.0f, bits
    // 0xBF800000, is written as 3212836864.
    return juce::String ((juce::int64) bits);
}

float floatFromBits (const juce::String& text)
{
    // Keeps the low 32 bits; a missing attribute reads as 0, which is 0.0f.
    const auto bits = (juce::uint32) text.getLargeIntValue();
    float value = 0.0f;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

juce::String doubleBits (double value)
{
    juce::int64 bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    // The signed 64-bit text reads back through getLargeIntValue unchanged, negative patterns
    // included.
    return juce::String (bits);
}

double doubleFromBits (const juce::String& text)
{
    const auto bits = text.getLargeIntValue();
    double value = 0.0;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}
// An empty path gives the default File, so a reader that compares with juce::File() can tell the
// optional state file was left out.
juce::File optionalFile (const juce::String& path) { return path.isEmpty() ? juce::File() : juce::File (path); }
} // namespace

juce::Result writeJob (const ReferenceJob& job, const juce::File& file)
{
    juce::XmlElement root ("REFERENCEJOB");
    root.setAttribute ("sampleRate", doubleBits (job.sampleRate));
    root.setAttribute ("blockSize", job.blockSize);
    root.setAttribute ("preparedBlockSize", job.preparedBlockSize);
    root.setAttribute ("input", job.input.getFullPathName());
    root.setAttribute ("output", job.output.getFullPathName());
    root.setAttribute ("stateIn", job.stateIn.getFullPathName());
    root.setAttribute ("stateOut", job.stateOut.getFullPathName());

    for (const auto& change : job.changes)
    {
        auto* element = root.createNewChildElement ("CHANGE");
        element->setAttribute ("sample", change.sample);
        element->setAttribute ("id", change.id);
        element->setAttribute ("value", floatBits (change.value));
    }

    if (! root.writeTo (file))
        return juce::Result::fail ("cannot write " + file.getFullPathName());

    return juce::Result::ok();
}

juce::Result readJob (const juce::File& file, ReferenceJob& job)
{
    const auto root = juce::parseXMLIfTagMatches (file, "REFERENCEJOB");

    if (root == nullptr)
        return juce::Result::fail ("not a reference job: " + file.getFullPathName());

    job.sampleRate = doubleFromBits (root->getStringAttribute ("sampleRate"));
    job.blockSize = root->getIntAttribute ("blockSize");
    job.preparedBlockSize = root->getIntAttribute ("preparedBlockSize");
    job.input = juce::File (root->getStringAttribute ("input"));
    job.output = juce::File (root->getStringAttribute ("output"));
    job.stateIn = optionalFile (root->getStringAttribute ("stateIn"));
    job.stateOut = optionalFile (root->getStringAttribute ("stateOut"));
    job.changes.clear();

    // Changes are read back in document order, the order writeJob wrote them.
    for (auto* element : root->getChildWithTagNameIterator ("CHANGE"))
        job.changes.push_back ({ element->getIntAttribute ("sample"),
                                 element->getStringAttribute ("id"),
                                 floatFromBits (element->getStringAttribute ("value")) });

    // A zero block size would stop a render loop that steps by blockSize from ever advancing, so
    // it is refused here.
    if (job.sampleRate <= 0.0 || job.blockSize <= 0 || job.preparedBlockSize <= 0)
        return juce::Result::fail ("bad sample rate or block size in " + file.getFullPathName());

    return juce::Result::ok();
}

juce::Result writeSignal (const juce::AudioBuffer<float>& signal, const juce::File& file)
{
    // FileOutputStream appends to an existing file, so the old file is removed first.
    file.deleteFile();
    juce::FileOutputStream stream (file);

    if (! stream.openedOk())
        return juce::Result::fail ("cannot write " + file.getFullPathName());

    stream.writeInt (signal.getNumChannels());
    stream.writeInt (signal.getNumSamples());

    for (int channel = 0; channel < signal.getNumChannels(); ++channel)
        stream.write (signal.getReadPointer (channel), sizeof (float) * (size_t) signal.getNumSamples());

    // getStatus reports any error from the writes above.
    stream.flush();
    return stream.getStatus();
}

juce::Result readSignal (const juce::File& file, juce::AudioBuffer<float>& signal)
{
    juce::FileInputStream stream (file);

    if (! stream.openedOk())
        return juce::Result::fail ("cannot read " + file.getFullPathName());

    const auto numChannels = stream.readInt();
    const auto numSamples = stream.readInt();

    // The header is two 4-byte ints, so 2 channels of 480 samples must total 8 + 2 × 480 × 4 =
    // 3848 bytes; anything else, or more than 64 channels, is rejected before allocating.
    if (numChannels <= 0 || numChannels > 64 || numSamples < 0
        || stream.getTotalLength() != 8 + (juce::int64) numChannels * numSamples * (juce::int64) sizeof (float))
        return juce::Result::fail ("not a signal file: " + file.getFullPathName());

    signal.setSize (numChannels, numSamples);

    for (int channel = 0; channel < numChannels; ++channel)
        stream.read (signal.getWritePointer (channel), (int) sizeof (float) * numSamples);

    return juce::Result::ok();
}
} // namespace tarnwell::testhost
