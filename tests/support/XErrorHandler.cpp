/*
 * Installs process-wide Xlib handlers that return silently, so a protocol error does not end the
 * process.
 */
#include "support/XErrorHandler.h"

#include <X11/Xlib.h>

namespace
{
int ignoreXError (Display*, XErrorEvent*) { return 0; }
int ignoreXIOError (Display*) { return 0; }
}   // namespace

void tarvo::test::installTolerantXErrorHandler()
{
    XSetErrorHandler (ignoreXError);
    XSetIOErrorHandler (ignoreXIOError);
}
