/*
 * Runs the window process without hooks and returns its exit status.
 */
#include "shell/window/window_process.h"

int main(int argc, char** argv) {
    return mondrivak::runWindowProcess(argc, argv);
}
