#include "WindowManagerAtoms.h"

#include <cstdlib>
#include <initializer_list>

#if defined(__linux__)
 #include <X11/Xlib.h>

bool createWindowManagerAtoms()
{
    static auto* const display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    // The atoms that the framework looks up only if they exist.
    for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                              "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
        XInternAtom (display, name, False);

    XSync (display, False);
    return true;
}

bool hasDesktop()
{
    return std::getenv ("DISPLAY") != nullptr && createWindowManagerAtoms();
}
#else
bool createWindowManagerAtoms()
{
    return true; // other systems have no such gap
}

bool hasDesktop()
{
    return true;
}
#endif
