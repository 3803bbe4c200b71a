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

bool tarvo::test::hasViewableWindowOfProcess (long pid)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    const Atom pidAtom = XInternAtom (display, "_NET_WM_PID", True);
    bool found = false;
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (pidAtom != None && XQueryTree (display, DefaultRootWindow (display), &rootReturn, &parent, &children, &count))
    {
        for (unsigned int i = 0; i < count && ! found; ++i)
        {
            XWindowAttributes attributes;
            found = XGetWindowAttributes (display, children[i], &attributes) && attributes.map_state == IsViewable &&
                    windowPid (display, children[i], pidAtom) == pid;
        }
        if (children != nullptr)
            XFree (children);
    }

    XCloseDisplay (display);
    return found;
}
