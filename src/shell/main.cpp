/*
 * Passes the command line to app_main and returns its exit status.
 */
#include "shell/app_main.h"

int main(int argc, char** argv) {
    return mondrivak::app_main(argc, argv);
}
