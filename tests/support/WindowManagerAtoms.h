#pragma once

// On a bare X server (a virtual display without a window manager) the window manager's atoms
// (WM_PROTOCOLS, WM_DELETE_WINDOW, ...) do not exist. The framework looks them up once, when it
// first opens the display; without them its windows send requests that the server refuses, and
// it ignores a request to close. Creates them on the display that DISPLAY names and keeps the
// connection open, since the server forgets its atoms when its last client leaves (unless it was
// started with -noreset). False when there is no display.
bool createWindowManagerAtoms();

// True when the editor can open a window here: on Linux when DISPLAY names a display, which then
// has the window manager's atoms; Windows and macOS always have a desktop.
bool hasDesktop();
