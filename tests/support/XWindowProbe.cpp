/*
 * Looks at another process's window through the X server alone. Each probe opens its own display
 * connection, has findWindow match the process id against the top-level windows, reads what it
 * needs and closes the connection. A probe that finds no display or window returns a fallback
 * value instead of failing.
 */
#include "support/XWindowProbe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
long windowPid (Display* display, Window window, Atom pidAtom)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    // Stays -1 when the property is absent or malformed, which no real process id equals.
    long pid = -1;
    // The length of 1 counts 32-bit units, but Xlib hands format 32 items back as C longs, hence
    // the read through unsigned long.
    if (XGetWindowProperty (display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &remaining,
                            &data) == Success &&
        data != nullptr && format == 32 && count == 1)
        pid = static_cast<long> (*reinterpret_cast<unsigned long*> (data));

    // Xlib can allocate data even when the checks above reject it, so it is freed on its own
    // condition.
    if (data != nullptr)
        XFree (data);
    return pid;
}
}   // namespace

namespace
{
/** The first viewable top-level window of the process, or 0. */
Window findWindow (Display* display, long pid)
{
    // True means look up only: None says that no client has ever made this atom, so no window can
    // carry it.
    const Atom pidAtom = XInternAtom (display, "_NET_WM_PID", True);
    Window found = 0, rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // Only direct children of the root are listed, which is where windows sit when no window
    // manager reparents them.
    if (pidAtom != None && XQueryTree (display, DefaultRootWindow (display), &rootReturn, &parent, &children, &count))
    {
        for (unsigned int i = 0; i < count && found == 0; ++i)
        {
            XWindowAttributes attributes;
            // A window destroyed since the query makes this call return 0 and is skipped, provided
            // the X error handler returns.
            if (XGetWindowAttributes (display, children[i], &attributes) && attributes.map_state == IsViewable &&
                windowPid (display, children[i], pidAtom) == pid)
                found = children[i];
        }
        if (children != nullptr)
            XFree (children);
    }
    return found;
}
}   // namespace

bool tarvo::test::hasViewableWindowOfProcess (long pid)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    const bool found = findWindow (display, pid) != 0;
    XCloseDisplay (display);
    return found;
}

int tarvo::test::windowIconWidth (long pid)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return 0;

    int width = 0;
    const Window window = findWindow (display, pid);
    const Atom iconAtom = XInternAtom (display, "_NET_WM_ICON", True);
    if (window != 0 && iconAtom != None)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        // Icon data starts with width and height, then the pixels; two items are enough, and a 48
        // x 48 icon gives 48.
        if (XGetWindowProperty (display, window, iconAtom, 0, 2, False, XA_CARDINAL, &type, &format, &count, &remaining,
                                &data) == Success &&
            data != nullptr && format == 32 && count == 2)
            width = static_cast<int> (*reinterpret_cast<unsigned long*> (data));
        if (data != nullptr)
            XFree (data);
    }

    XCloseDisplay (display);
    return width;
}

int tarvo::test::countTopPixelsOfColour (long pid, unsigned int rgb, int rows)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return -1;

    int count = -1;
    XWindowAttributes attributes;
    const Window window = findWindow (display, pid);
    if (window != 0 && XGetWindowAttributes (display, window, &attributes) && attributes.width > 0 &&
        attributes.height > 0)
    {
        // XGetImage fails for an area reaching outside the window, so 50 rows of a window 30 high
        // become 30.
        const auto height = static_cast<unsigned int> (rows < attributes.height ? rows : attributes.height);
        if (XImage* image = XGetImage (display, window, 0, 0, static_cast<unsigned int> (attributes.width), height,
                                       AllPlanes, ZPixmap))
        {
            // From here 0 means that the pixels were read and none matched, unlike -1.
            count = 0;
            for (int y = 0; y < static_cast<int> (height); ++y)
                for (int x = 0; x < attributes.width; ++x)
                {
                    const auto pixel = XGetPixel (image, x, y);
                    // The masks drop any bits above the colour, so 0xFF336699 compares as
                    // 0x336699. This relies on red, green and blue lying at bits 16, 8 and 0.
                    const auto value = static_cast<unsigned int> (((pixel & image->red_mask) >> 16) << 16 |
                                                                  ((pixel & image->green_mask) >> 8) << 8 |
                                                                  (pixel & image->blue_mask));
                    count += value == rgb ? 1 : 0;
                }
            XDestroyImage (image);
        }
    }

    XCloseDisplay (display);
    return count;
}
