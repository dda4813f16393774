/*
 * Asks a top-level X window, found by its exact title, to close the way a window manager's close
 * button does, with a WM_PROTOCOLS client message that carries WM_DELETE_WINDOW. findTopLevel
 * looks only at the root window's direct children, and the first one whose name matches wins.
 */
#include "Driver.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

namespace tarnwell::standalone
{
namespace
{
    using Display = std::unique_ptr<::Display, decltype (&XCloseDisplay)>;

    // A null pointer means no display could be opened; unique_ptr never calls the deleter on null.
    Display openDisplay() { return { XOpenDisplay (nullptr), &XCloseDisplay }; }

    Window findTopLevel (::Display& display, const juce::String& title)
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        Window found = 0;

        if (XQueryTree (&display, DefaultRootWindow (&display), &root, &parent, &children, &count) == 0)
            return 0;

        for (unsigned int index = 0; index < count && found == 0; ++index)
        {
            // The framework writes the title as UTF-8 text, which XFetchName does not return.
            XTextProperty name {};

            if (XGetWMName (&display, children[index], &name) != 0 && name.value != nullptr)
            {
                // The length comes from nitems, so the text need not end in a null byte.
                if (title == juce::String::fromUTF8 (reinterpret_cast<const char*> (name.value), (int) name.nitems))
                    found = children[index];
                XFree (name.value);
            }
        }

        XFree (children);
        return found;
    }
}

juce::Result closeWindow (const juce::String& title)
{
    auto display = openDisplay();

    if (display == nullptr)
        return juce::Result::fail ("no X display");

    const auto window = findTopLevel (*display, title);

    if (window == 0)
        return juce::Result::fail ("no window titled \"" + title + "\"");

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display.get(), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (display.get(), "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;

    XSendEvent (display.get(), window, False, NoEventMask, &event);
    // XSync pushes the request to the server before the display closes on return.
    XSync (display.get(), False);
    return juce::Result::ok();
}

} // namespace tarnwell::standalone
