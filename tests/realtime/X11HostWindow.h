#pragma once

struct _XDisplay;

namespace tarvo::test
{
/** A top-level X window of the test's own, on a display connection of its own, for a plug-in's editor to be
    embedded in as a host embeds it. Compiled on its own: Xlib's macros clash with JUCE names. */
class X11HostWindow
{
public:
    X11HostWindow (int width, int height);
    ~X11HostWindow();

    X11HostWindow (const X11HostWindow&) = delete;
    X11HostWindow& operator= (const X11HostWindow&) = delete;

    bool isOpen() const noexcept { return window != 0; }
    /** The X window id, which VST3 and LV2 pass to the plug-in as a pointer-sized value. */
    unsigned long getId() const noexcept { return window; }
    void resize (int width, int height);

private:
    _XDisplay* display = nullptr;
    unsigned long window = 0;
};

}   // namespace tarvo::test
