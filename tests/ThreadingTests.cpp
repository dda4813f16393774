// Run these under ThreadSanitizer (scripts/test.sh does): they are only as good as the race
// detector watching them.

#include "FrameworkCompat.h"
#include "support/TestHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

TEST (Threading, AutomationAndStateChangesWhileTheAudioThreadProcesses)
{
    TestHost host (2, 48000.0, 256);
    std::atomic<bool> running { true };

    juce::MemoryBlock savedState;
    host.processor.getStateInformation (savedState);

    // One thread changes parameters (automation and restores), as hosts do from their own
    // threads; another saves the state; the audio thread processes meanwhile.
    std::thread automation ([&]
    {
        SignalSource source (17u);

        for (int round = 0; round < 3000; ++round)
        {
            for (const auto& id : parameterIDs())
                host.processor.apvts.getParameter (id)->setValueNotifyingHost (source.uniform (0.0f, 1.0f));

            if (round % 100 == 0)
                host.processor.setStateInformation (savedState.getData(), (int) savedState.getSize());
        }

        running = false;
    });

    std::thread saving ([&]
    {
        while (running)
        {
            juce::MemoryBlock block;
            host.processor.getStateInformation (block);
            std::this_thread::yield();
        }
    });

    juce::AudioBuffer<float> buffer (2, 256);
    SignalSource signal (5u);
    bool allWithinBounds = true;

    while (running)
    {
        signal.fillNoise (buffer, 1.0f);
        host.process (buffer);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                allWithinBounds = allWithinBounds && std::abs (buffer.getSample (channel, i)) <= tarnwell::outputTrim;
    }

    automation.join();
    saving.join();
    EXPECT_TRUE (allWithinBounds);

    // Whatever happened meanwhile, the next block starts from the parameters' last values.
    host.process (buffer);
    const auto& engine = host.processor.engine;
    EXPECT_EQ (engine.smoothedBeauty.getTargetValue(), host.get (beautyID));
    EXPECT_EQ (engine.smoothedBeautyType.getTargetValue(), host.get (beautyTypeID));
    EXPECT_EQ (engine.smoothedBeautyFilter.getTargetValue(), host.get (beautyFilterID));
    EXPECT_EQ (engine.smoothedBeast.getTargetValue(), host.get (beastID));
    EXPECT_EQ (engine.smoothedBeastType.getTargetValue(), host.get (beastTypeID));
    EXPECT_EQ (engine.smoothedBeastFilter.getTargetValue(), host.get (beastFilterID));
    EXPECT_EQ (engine.smoothedOutput.getTargetValue(), host.get (outputID));
}

// An LV2 host destroys the plug-in on a thread of its own, while the framework's LV2 client runs
// the plug-in's timers (the parameter tree's among them) on a message thread inside the plug-in.
// The processor is destroyed only while that thread is between two messages, and holds it there
// until it is gone: a timer that fired meanwhile would read freed memory.
TEST (Threading, AnLv2HostDestroysThePlugInWhileItsMessageThreadRuns)
{
    if (! TARNWELL_BUILDS_LV2)
        GTEST_SKIP() << "this build makes no LV2 plug-in (nor can its message queue move to another thread, under Windows)";

    auto& messageManager = *juce::MessageManager::getInstance();
    std::atomic<bool> stopped { false };

    // The plug-in's own message thread, as the framework's LV2 client runs one.
    std::thread messageThread ([&]
    {
        messageManager.setCurrentThreadAsMessageThread();

        while (! stopped)
        {
            tarnwell::deliverWaitingMessages();
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
    auto processor = std::make_unique<OrvaneAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    // A message that keeps the message thread busy until released, as a timer's callback would.
    std::atomic<bool> inside { false }, released { false };
    juce::MessageManager::callAsync ([&]
    {
        inside = true;

        while (! released)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        inside = false;
    });

    for (int wait = 0; wait < 60000 && ! inside; ++wait)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    ASSERT_TRUE (inside) << "the message thread never ran the message";

    std::atomic<bool> destroyed { false };
    std::thread host ([&]
    {
        processor.reset();
        destroyed = true;
    });

    // While the message runs, the destruction waits; given time to finish, it would have.
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    EXPECT_FALSE (destroyed) << "the processor was destroyed while its message thread was inside a message";

    released = true;
    host.join();
    EXPECT_TRUE (destroyed);

    stopped = true;
    messageThread.join();
    messageManager.setCurrentThreadAsMessageThread();
}
