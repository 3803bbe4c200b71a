#pragma once

namespace tarvo::test
{
// JUCE installs its forgiving X error handler only for a JUCEApplication; a console test would be
// ended by the first BadAtom from a window without a window manager.
void installTolerantXErrorHandler();
}   // namespace tarvo::test
