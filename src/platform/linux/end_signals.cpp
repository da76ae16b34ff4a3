/*
 * Turns an end signal into an ordinary call on the event loop. The handler only writes a byte to a
 * pipe, as little else is allowed inside one; the notifier on the read end drains it and runs the
 * callback. The notifier carries the whole watch, and its destruction undoes it.
 */
#include "platform/linux/end_signals.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace mondrivak::platform {

namespace {

constexpr int endSignals[] = {SIGTERM, SIGINT};

// The pipe's write end, for the handler; -1 while nothing watches.
volatile sig_atomic_t writeEnd = -1;

void onSignal(int) {
    const int savedErrno = errno;
    const char byte = 0;
    // A full pipe already holds a request, and the loop reads them all at once.
    [[maybe_unused]] const ssize_t written = ::write(writeEnd, &byte, 1);
    // The write may change errno, which the interrupted code may be about to read.
    errno = savedErrno;
}

void handleWith(void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal : endSignals)
        ::sigaction(signal, &action, nullptr);
}

} // namespace

void watchEndSignals(QObject* context, std::function<void()> end) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [readEnd = fds[0], end = std::move(end)] {
                         char bytes[64];
                         while (::read(readEnd, bytes, sizeof bytes) > 0) {
                         }
                         end();
                     });
    QObject::connect(notifier, &QObject::destroyed, [readEnd = fds[0], writeFd = fds[1]] {
        // Default handling comes back first, so a late signal does not reach the handler with a
        // closed descriptor.
        handleWith(SIG_DFL);
        writeEnd = -1;
        ::close(readEnd);
        ::close(writeFd);
    });
    // Set before the handlers, so that the first signal already finds the pipe.
    writeEnd = fds[1];
    handleWith(onSignal);
}

} // namespace mondrivak::platform
