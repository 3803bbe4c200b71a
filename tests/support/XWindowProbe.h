#pragma once

namespace tarvo::test
{
/** True when the X display named by DISPLAY shows a top-level window of the process (JUCE sets
    _NET_WM_PID on its windows). Compiled on its own: Xlib's macros clash with JUCE names. */
bool hasViewableWindowOfProcess (long pid);

/** The width of the icon that the process's viewable top-level window offers task bars (_NET_WM_ICON),
    0 when it has none. */
int windowIconWidth (long pid);

/** How many pixels of the top rows of the process's viewable top-level window have the colour (0xRRGGBB),
    as the X server shows them; -1 when there is no such window or its pixels cannot be read. */
int countTopPixelsOfColour (long pid, unsigned int rgb, int rows);
}   // namespace tarvo::test
