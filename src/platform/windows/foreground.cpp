/*
 * Passes the foreground right on by process id; for a pipe the server's id is looked up first, and
 * a failed lookup hands nothing on.
 */
#include "platform/windows/foreground.h"

#include <windows.h>

namespace mondrivak::platform {

void handForegroundTo(unsigned long processId) {
    AllowSetForegroundWindow(processId);
}

void handForegroundToPipeServer(void* pipe) {
    ULONG server = 0;
    if (GetNamedPipeServerProcessId(pipe, &server))
        handForegroundTo(server);
}

} // namespace mondrivak::platform
