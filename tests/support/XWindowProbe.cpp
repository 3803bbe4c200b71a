#include "support/XWindowProbe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace
{
long windowPid (Display* display, Window window, Atom pidAtom)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty (display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &remaining,
                            &data) == Success &&
        data != nullptr && format == 32 && count == 1)
        pid = static_cast<long> (*reinterpret_cast<unsigned long*> (data));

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
    const Atom pidAtom = XInternAtom (display, "_NET_WM_PID", True);
    Window found = 0, rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (pidAtom != None && XQueryTree (display, DefaultRootWindow (display), &rootReturn, &parent, &children, &count))
    {
        for (unsigned int i = 0; i < count && found == 0; ++i)
        {
            XWindowAttributes attributes;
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
