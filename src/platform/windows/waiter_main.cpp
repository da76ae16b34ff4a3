// The update's waiter (install_waiter.h), a program of the GUI subsystem: it opens no window and
// no console.
#include "platform/windows/install_waiter.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    return int(mondrivak::platform::runWaiter(GetCommandLineW()));
}
