// The development portal: a stand-in for the community portal's addon API on loopback, for
// trying the companion locally and for tests.

#include "dev_portal_server.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <pthread.h>
#include <string>
#include <thread>

namespace {

constexpr int defaultPort = 3000;

void printUsage() {
    std::cout << "usage: mondrivak-dev-portal [--port N]\n"
                 "  --port N   listen on 127.0.0.1:N (default 3000); 0 picks a free port.\n"
                 "The bound port is printed as the first line of the output.\n";
}

// The port from the arguments; -1 when they are wrong, -2 for --help.
int portFromArguments(int argc, char** argv) {
    int port = defaultPort;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        std::string value;
        if (argument == "--help" || argument == "-h")
            return -2;
        if (argument == "--port" && i + 1 < argc)
            value = argv[++i];
        else if (argument.rfind("--port=", 0) == 0)
            value = argument.substr(7);
        else
            return -1;
        char* end = nullptr;
        const long parsed = std::strtol(value.c_str(), &end, 10);
        if (value.empty() || *end != '\0' || parsed < 0 || parsed > 65535)
            return -1;
        port = int(parsed);
    }
    return port;
}

} // namespace

int main(int argc, char** argv) {
    const int port = portFromArguments(argc, argv);
    if (port == -2) {
        printUsage();
        return 0;
    }
    if (port < 0) {
        printUsage();
        return 2;
    }

    // Termination signals are taken by one thread, which stops the server in an orderly way;
    // every other thread inherits the blocked mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    devportal::DevPortalServer server;
    const int bound = server.bind(port);
    if (bound < 0) {
        std::cerr << "mondrivak-dev-portal: cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    std::cout << bound << std::endl;

    std::thread signalWaiter([&server, stopSignals] {
        int received = 0;
        sigwait(&stopSignals, &received);
        server.stop();
    });

    const bool served = server.listen();
    // Wakes the waiter when serving ended on its own.
    pthread_kill(signalWaiter.native_handle(), SIGTERM);
    signalWaiter.join();
    return served ? 0 : 1;
}
