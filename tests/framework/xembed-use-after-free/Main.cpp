// Minimal reproduction of a use-after-free in JUCE's Linux XEmbedComponent (JUCE 7.0.5 and 8.0.12).
//
// XEmbedComponent::Pimpl::handleX11Event, on a ConfigureNotify for the client window with
// allowResize == false, posts  MessageManager::callAsync ([this] { componentMovedOrResized (...); })
// without guarding against the Pimpl's deletion. Delete the component after that X event was
// handled but before the posted message is delivered, and the message reads the freed Pimpl.
//
//   xvfb-run -a ./xembed_uaf               -> ASan: heap-use-after-free (the fault)
//   xvfb-run -a ./xembed_uaf --workaround  -> delivers every waiting message before the delete: clean
#include <juce_gui_extra/juce_gui_extra.h>
#include <X11/Xlib.h>
#include <unistd.h>
#include <cstdio>

namespace juce
{
    // Linux run loop (juce_linux_Messaging.cpp): one call polls every registered fd once, then runs,
    // in fd order, the callback of each fd that was ready at that poll. The message queue's socket is
    // created (MessageManager) before the X connection (XWindowSystem), so its fd is lower and its
    // callback runs before the X one; a message posted from the X fd's callback waits for a later call.
   #if JUCE_MAJOR_VERSION >= 8
    namespace detail { bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages); }
    using detail::dispatchNextMessageOnSystemQueue;   // JUCE 8 moved it into juce::detail
   #else
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
   #endif
}

static int drainAllWaitingMessages()
{
    int n = 0;
    while (juce::dispatchNextMessageOnSystemQueue (true))
        ++n;
    return n;
}

// A JUCEApplication, so that JUCE treats this as a standalone app (XInitThreads, its X error handlers).
struct ReproApp : juce::JUCEApplication
{
    const juce::String getApplicationName() override    { return "xembed_uaf"; }
    const juce::String getApplicationVersion() override { return "1.0"; }
    void shutdown() override {}

    void initialise (const juce::String& commandLine) override
    {
        setApplicationReturnValue (run (commandLine.contains ("--workaround")));
        quit();
    }

    static int run (bool workaround)
    {
        auto* mm = juce::MessageManager::getInstance();

        // 1. A plain client window, created on a connection of our own.
        Display* dpy = XOpenDisplay (nullptr);
        if (dpy == nullptr) { std::fprintf (stderr, "no X display\n"); return 2; }
        const Window client = XCreateSimpleWindow (dpy, DefaultRootWindow (dpy), 0, 0, 200, 150, 0, 0, 0);
        XSync (dpy, False);

        // 2. Embed it: client-initiated constructor, allowForeignWidgetToResizeComponent = false.
        auto window = std::make_unique<juce::DocumentWindow> ("host", juce::Colours::grey,
                                                              juce::DocumentWindow::allButtons);
        window->setUsingNativeTitleBar (true);
        window->setContentOwned (new juce::XEmbedComponent ((unsigned long) client, true, false), false);
        window->setContentComponentSize (300, 200);
        window->setVisible (true);
        mm->runDispatchLoopUntil (500);

        // Nothing may wait at the next poll except what our resize causes.
        drainAllWaitingMessages();

        // 3. The client resizes itself; JUCE's connection (StructureNotifyMask on the client) gets a
        //    ConfigureNotify for it.
        XResizeWindow (dpy, client, 120, 90);
        XSync (dpy, False);
        usleep (100 * 1000);

        // 4. One pass of the run loop: the X fd's callback reads the ConfigureNotify and
        //    handleX11Event posts callAsync ([this] {...}); that message is not delivered by this pass.
        const bool handled = juce::dispatchNextMessageOnSystemQueue (true);
        std::fprintf (stderr, "X events dispatched in one pass: %s\n", handled ? "yes" : "no");

        if (workaround)
        {
            // The posted message must be waiting here, or this run did not take the faulty path.
            const int batches = drainAllWaitingMessages();
            std::fprintf (stderr, "workaround: delivered %d waiting message batch(es) before the delete\n", batches);
            if (batches == 0)
                return 3;
        }

        // Delete the window, and with it the XEmbedComponent and its Pimpl.
        window.reset();
        std::fprintf (stderr, "window deleted\n");

        // 5. Deliver the posted message: without the workaround it runs on the freed Pimpl.
        mm->runDispatchLoopUntil (200);

        std::fprintf (stderr, "finished without a fault\n");
        XDestroyWindow (dpy, client);
        XCloseDisplay (dpy);
        return 0;
    }
};

START_JUCE_APPLICATION (ReproApp)
