// The smallest plug-in on the framework's own parameter state: four parameters in an
// AudioProcessorValueTreeState, its state the tree's XML, a gain in the audio path. pluginval runs
// on its LV2 bundle to tell the framework's own behaviour from the plug-in's.

#include <juce_audio_processors/juce_audio_processors.h>

// Both buses are stereo and enabled by default. The tree is built here after the base class, with
// no undo manager and the type "STATE", so the parameters from createLayout belong to this
// processor from construction on.
class MinimalProcessor final : public juce::AudioProcessor
{
public:
    MinimalProcessor()
        : AudioProcessor (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                           .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
          state (*this, nullptr, "STATE", createLayout())
    {
    }

    const juce::String getName() const override { return "Minimal"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        // The raw value is the plain value, which here equals the normalised one because the range
        // is 0 to 1. At the default 0.5 every sample of every channel is halved: 0.8 becomes 0.4.
        buffer.applyGain (state.getRawParameterValue ("gain")->load());
    }

    using AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return new juce::GenericAudioProcessorEditor (*this); }
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override
    {
        // copyState returns a copy of the tree. When no XML comes of it, destData is left as the
        // caller gave it.
        if (auto xml = state.copyState().createXml())
            copyXmlToBinary (*xml, destData);
    }

    void setStateInformation (const void* data, int sizeInBytes) override
    {
        // Data that getXmlFromBinary cannot read leaves the current parameter values in place
        // rather than resetting them.
        if (auto xml = getXmlFromBinary (data, sizeInBytes))
            state.replaceState (juce::ValueTree::fromXml (*xml));
    }

private:
    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;

        // Each ID doubles as the parameter's name, with version hint 1, range 0 to 1 and default
        // 0.5. Only "gain" is read in the audio path; the other three appear only in the state and
        // in the generic editor.
        for (auto id : { "gain", "a", "b", "c" })
            layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, id,
                                                                     juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f));

        return layout;
    }

    juce::AudioProcessorValueTreeState state;
};

// The framework's plug-in wrappers create the processor through this function, and the caller owns
// the returned object.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MinimalProcessor();
}
