/*
 * Opens a display connection and maps a black window on it. Without a display, window stays 0,
 * isOpen() is false and the other methods do nothing.
 */
#include "realtime/X11HostWindow.h"

#include <X11/Xlib.h>

namespace tarvo::test
{
X11HostWindow::X11HostWindow (int width, int height) : display (XOpenDisplay (nullptr))
{
    if (display == nullptr)
        return;

    window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, (unsigned) width, (unsigned) height, 0,
                                  BlackPixel (display, DefaultScreen (display)),
                                  BlackPixel (display, DefaultScreen (display)));
    XMapWindow (display, window);
    // The plug-in's own connection must find the window there when it embeds its editor.
    XSync (display, False);
}

X11HostWindow::~X11HostWindow()
{
    if (display == nullptr)
        return;

    // The window goes before the connection it was created on.
    if (window != 0)
        XDestroyWindow (display, window);
    XCloseDisplay (display);
}

void X11HostWindow::resize (int width, int height)
{
    // X refuses a width or height of 0, and a negative one would turn into a huge unsigned number.
    if (window == 0 || width <= 0 || height <= 0)
        return;

    XResizeWindow (display, window, (unsigned) width, (unsigned) height);
    XSync (display, False);
}

}   // namespace tarvo::test
