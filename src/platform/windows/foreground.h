#pragma once

namespace mondrivak::platform {

// Windows brings a window to the front only for a process that holds the foreground right: the
// one the user's last input went to, or one that it started. Any other only makes its taskbar
// button flash. A process that holds the right hands it on with these before it asks another
// process to show its window; without the right, nothing changes.

// Hands the right to the process `processId`.
void handForegroundTo(unsigned long processId);
// Hands the right to the process at the server end of the connected named pipe `pipe`.
void handForegroundToPipeServer(void* pipe);

} // namespace mondrivak::platform
