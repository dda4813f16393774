/*
 * Checks how the processor saves and restores its seven parameters through getStateInformation and
 * setStateInformation. Small helpers wrap the two calls, cut the XML text out of a saved block,
 * and read or set every parameter, so that each test can compare whole arrays of values or whole
 * blocks byte for byte. The tests cover the default document, round trips into the same processor
 * and a fresh one, and partial and foreign documents. They also cover clamping and stepping of
 * restored values, blocks that must be ignored, and how restored values reach the engine's
 * smoothers before and after preparation.
 */
#include "support/StateBlocks.h"
#include "support/TestHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

namespace
{
// Returns the block exactly as a host would store it, header included, so tests can compare saved
// blocks byte for byte.
juce::MemoryBlock saveState (OrvaneAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// Passes the whole block, header and trailing zero included, with the size cast to the int that
// setStateInformation takes.
void restoreState (OrvaneAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

juce::String documentOf (const juce::MemoryBlock& block)
{
    // Skips the 8-byte header (4 magic bytes, then a 4-byte length) and drops the trailing zero
    // byte, hence size minus 9: a 100-byte block gives 91 bytes of text.
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
}

// Reads the seven raw values in parameterIDs() order, so two snapshots compare with one array
// equality.
std::array<float, 7> valuesOf (OrvaneAudioProcessor& processor)
{
    std::array<float, 7> values {};
    for (int i = 0; i < 7; ++i)
        values[(size_t) i] = processor.apvts.getRawParameterValue (parameterIDs()[i])->load();
    return values;
}

// Moves all seven parameters away from their defaults, so values brought back by a restore can be
// told apart from a fresh processor's.
void setEveryParameter (OrvaneAudioProcessor& processor)
{
    setParameter (processor, beautyID, 42.5f);
    setParameter (processor, beautyTypeID, 3.0f);
    setParameter (processor, beautyFilterID, 1234.0f);
    setParameter (processor, beastID, 77.77f);
    setParameter (processor, beastTypeID, 1.0f);
    setParameter (processor, beastFilterID, 2222.0f);
    setParameter (processor, outputID, -12.5f);
}

float valueOf (OrvaneAudioProcessor& processor, const juce::String& id)
{
    return processor.apvts.getRawParameterValue (id)->load();
}
} // namespace

TEST (StatePersistence, ANewProcessorWritesTheFrameworksEnvelopeAroundItsParameterTree)
{
    OrvaneAudioProcessor processor;
    const auto block = saveState (processor);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());

    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    // The length field counts only the document bytes, without the 8-byte header and the trailing
    // zero.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    // The expected children run in alphabetical order of id, each at its default value.
    EXPECT_EQ (documentOf (block),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS>"
               "<PARAM id=\"beast\" value=\"0.0\"/><PARAM id=\"beastFilter\" value=\"8000.0\"/>"
               "<PARAM id=\"beastType\" value=\"0.0\"/><PARAM id=\"beauty\" value=\"0.0\"/>"
               "<PARAM id=\"beautyFilter\" value=\"10000.0\"/><PARAM id=\"beautyType\" value=\"0.0\"/>"
               "<PARAM id=\"output\" value=\"0.0\"/></PARAMETERS>");
}

TEST (StatePersistence, SavedSettingsComeBackInThisAndInAFreshProcessor)
{
    OrvaneAudioProcessor processor;
    setEveryParameter (processor);
    const auto saved = saveState (processor);
    const auto savedValues = valuesOf (processor);

    // Moving every parameter to the start of its range first makes sure that the restore, not
    // leftover values, brings the saved ones back.
    for (const auto& id : parameterIDs())
        setParameter (processor, id, processor.apvts.getParameter (id)->getNormalisableRange().start);

    restoreState (processor, saved);
    EXPECT_EQ (valuesOf (processor), savedValues);
    // Saving again must reproduce the block byte for byte, so the round trip loses nothing.
    EXPECT_EQ (saveState (processor), saved);

    // A fresh processor has never held these values, so this checks that the block alone carries
    // them.
    OrvaneAudioProcessor fresh;
    restoreState (fresh, saved);
    EXPECT_EQ (valuesOf (fresh), savedValues);
    EXPECT_EQ (saveState (fresh), saved);
}

TEST (StatePersistence, ADocumentNamingOneParameterLeavesTheOthersWhereTheyAre)
{
    OrvaneAudioProcessor processor;
    setEveryParameter (processor);
    auto expected = valuesOf (processor);
    expected[0] = 40.0f;

    restoreState (processor, blockWith ("<PARAMETERS><PARAM id=\"beauty\" value=\"40\"/></PARAMETERS>"));
    EXPECT_EQ (valuesOf (processor), expected);

    // Even after a document that names one parameter, the saved tree still holds a child for every
    // id, so the next save stays complete.
    const auto tree = juce::ValueTree::fromXml (documentOf (saveState (processor)));
    for (const auto& id : parameterIDs())
        EXPECT_TRUE (tree.getChildWithProperty ("id", id).isValid()) << id;

    // No children at all changes nothing, and the tree gets a child for each parameter again.
    restoreState (processor, blockWith ("<PARAMETERS/>"));
    EXPECT_EQ (valuesOf (processor), expected);
    EXPECT_EQ (juce::ValueTree::fromXml (documentOf (saveState (processor))).getNumChildren(), 7);
}

TEST (StatePersistence, RestoredValuesAreClampedAndPlacedOnTheirStep)
{
    struct Case { const char* name; const char* child; juce::String id; float expected; };
    // Each case restores one child into a processor set by setEveryParameter. 20000 clamps to the
    // cutoff's top of 10000, 2.6 lands on the nearer step 3, and -50 clamps to -36. Text with no
    // number and a missing value give 200 and 0 rather than keeping 1234 and 42.5. 33.333 lands on
    // 33.33, and of two children with one id the later one sets the value.
    const Case cases[] = {
        { "cutoff above its range", "<PARAM id=\"beautyFilter\" value=\"20000\"/>", beautyFilterID, 10000.0f },
        { "curve between two", "<PARAM id=\"beastType\" value=\"2.6\"/>", beastTypeID, 3.0f },
        { "output below its range", "<PARAM id=\"output\" value=\"-50\"/>", outputID, -36.0f },
        { "cutoff without a number", "<PARAM id=\"beautyFilter\" value=\"warm\"/>", beautyFilterID, 200.0f },
        { "amount without a value", "<PARAM id=\"beauty\"/>", beautyID, 0.0f },
        { "amount between steps", "<PARAM id=\"beast\" value=\"33.333\"/>", beastID, 33.33f },
        { "later duplicate wins", "<PARAM id=\"beauty\" value=\"10\"/><PARAM id=\"beauty\" value=\"90\"/>", beautyID, 90.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new processor for each case, so no case sees what an earlier one restored.
        OrvaneAudioProcessor processor;
        setEveryParameter (processor);
        restoreState (processor, blockWith (juce::String ("<PARAMETERS>") + c.child + "</PARAMETERS>"));
        // EXPECT_FLOAT_EQ allows a few units in the last place, since stepped values such as 33.33
        // are not exact in float.
        EXPECT_FLOAT_EQ (valueOf (processor, c.id), c.expected);
    }
}

TEST (StatePersistence, ForeignContentSurvivesAndTheRootKeepsItsCapitals)
{
    OrvaneAudioProcessor processor;
    // The root is in lower case and carries an attribute, one child has an extra attribute, and
    // there is a child for an unknown id and an element that is not a PARAM.
    restoreState (processor, blockWith ("<parameters extra=\"1\"><PARAM id=\"beauty\" value=\"25\" note=\"kept\"/>"
                                        "<PARAM id=\"chorus\" value=\"3\"/><OTHER/></parameters>"));
    EXPECT_EQ (valueOf (processor, beautyID), 25.0f);

    const auto saved = documentOf (saveState (processor));
    // The saved document keeps the root name as restored, in lower case, along with all the
    // foreign content, so a restore does not drop what it does not use.
    EXPECT_TRUE (saved.contains ("<parameters extra=\"1\">"));
    EXPECT_TRUE (saved.contains ("note=\"kept\""));
    EXPECT_TRUE (saved.contains ("<PARAM id=\"chorus\" value=\"3\"/>"));
    EXPECT_TRUE (saved.contains ("<OTHER/>"));

    // The next restore compares against the name the tree now has, still ignoring case.
    restoreState (processor, blockWith ("<PARAMETERS><PARAM id=\"beauty\" value=\"60\"/></PARAMETERS>"));
    EXPECT_EQ (valueOf (processor, beautyID), 60.0f);
}

TEST (StatePersistence, ALengthFieldBeyondTheDataStillReadsACompleteDocument)
{
    OrvaneAudioProcessor processor;
    // The length field is set far beyond the bytes that follow, yet the document is still read in
    // full.
    restoreState (processor, blockWith ("<PARAMETERS><PARAM id=\"beast\" value=\"12\"/></PARAMETERS>", 100000));
    EXPECT_EQ (valueOf (processor, beastID), 12.0f);
}

TEST (StatePersistence, UnusableBlocksChangeNothing)
{
    const juce::String good = "<PARAMETERS><PARAM id=\"beauty\" value=\"99\"/></PARAMETERS>";
    auto wrongMagic = blockWith (good);
    // Only the first magic byte is changed, leaving the rest of the block as it was.
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    auto cutShort = blockWith (good);
    // 30 bytes keep the 8-byte header and end the document partway through.
    cutShort.setSize (30);

    // Bytes that are not UTF-8 inside the document: the framework's reader would run past its end.
    auto invalidText = blockWith ("<PARAMETERS><PARAM id=\"beauty\" value=\"99\"/></PARAMETERS>");
    // Byte 30 lies inside the document text, past the 8-byte header.
    static_cast<unsigned char*> (invalidText.getData())[30] = 0xff;

    struct Case { const char* name; juce::MemoryBlock block; };
    const Case cases[] = {
        { "empty", juce::MemoryBlock() },
        { "eight bytes", juce::MemoryBlock ("VC2!\x05\0\0\0", 8) },
        { "wrong magic number", wrongMagic },
        { "length field zero", blockWith (good, 0) },
        { "negative length field", blockWith (good, -5) },
        { "cut inside the document", cutShort },
        { "not XML", blockWith ("beauty=99") },
        { "text that is not UTF-8", invalidText },
        // The framework's reader never returns from this one.
        { "an instruction before text inside the document",
          blockWith ("<?xml version=\"1.0\"?><PARAMETERS><?x?>text<PARAM id=\"beauty\" value=\"99\"/></PARAMETERS>") },
        { "an attribute given twice", blockWith ("<PARAMETERS><PARAM id=\"beauty\" value=\"40\" value=\"99\"/></PARAMETERS>") },
        { "foreign root element", blockWith ("<STATE><PARAM id=\"beauty\" value=\"99\"/></STATE>") },
        { "unrelated binary", juce::MemoryBlock ("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b", 11) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case gets a prepared host and processes one block first, so the engine has already
        // taken the set values and any change from the restore would show in its smoothers.
        TestHost host (2, 44100.0, 64);
        setEveryParameter (host.processor);
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        host.process (buffer);

        const auto before = saveState (host.processor);
        const auto valuesBefore = valuesOf (host.processor);
        // The smoother's target shows whether a restore reached the engine, beyond the parameter
        // values themselves.
        const auto beautyTarget = host.processor.engine.smoothedBeauty.getTargetValue();

        restoreState (host.processor, c.block);
        // Processing after the restore gives the engine its chance to pick up any change before
        // the checks.
        host.process (buffer);

        EXPECT_EQ (valuesOf (host.processor), valuesBefore);
        // The saved block must equal the earlier one byte for byte, so no content from the ignored
        // block slipped into the tree.
        EXPECT_EQ (saveState (host.processor), before);
        EXPECT_EQ (host.processor.engine.smoothedBeauty.getTargetValue(), beautyTarget);
    }
}

TEST (StatePersistence, RestoredValuesReachTheEngineLikeAnyOtherChange)
{
    OrvaneAudioProcessor source;
    setEveryParameter (source);
    const auto saved = saveState (source);

    // Before the first preparation the engine takes them at once...
    OrvaneAudioProcessor processor;
    restoreState (processor, saved);
    // A buffer with no samples lets processBlock take in the parameters without producing audio.
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    processor.processBlock (empty, midi);
    // The current values, not just the targets, already equal the restored ones, so there was no
    // glide.
    EXPECT_EQ (processor.engine.smoothedBeast.getCurrentValue(), 77.77f);
    EXPECT_EQ (processor.engine.smoothedBeautyFilter.getCurrentValue(), 1234.0f);

    // ...afterwards it glides to them.
    TestHost host (2, 48000.0, 64);
    restoreState (host.processor, saved);
    host.processor.processBlock (empty, midi);
    EXPECT_EQ (host.processor.engine.smoothedOutput.getTargetValue(), -12.5f);
    // Once prepared, the output smoother has the new target but is still moving toward it.
    EXPECT_TRUE (host.processor.engine.smoothedOutput.isSmoothing());
}
