/*
 * Turns an uncaught exception or a fatal Qt message into one report line on the error stream and
 * an immediate end with exitFatal. installFatalHandlers routes both here, endFatal writes the
 * report and endNow does the ending. Other Qt messages go on to the handler that was installed
 * before.
 */
#include "shell/fatal.h"

#include "shell/exit_status.h"
#include "shell/texts.h"

#include <QtMessageHandler>
#include <cstdio>
#include <cstdlib>
#include <exception>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace mondrivak {

namespace {

QString describe(const std::exception_ptr& error) {
    // std::terminate can run with no exception in flight, for example when a joinable std::thread
    // is destroyed; the report is then the prefix alone.
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

[[noreturn]] void onTerminate() {
    endFatal(fatalReport(QStringLiteral("fatal error"), std::current_exception()));
}

QtMessageHandler passOn = nullptr;

// Qt ends the process with its own abort after a fatal message (no display to connect to, for
// one); the program ends with its report and exitFatal instead.
void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        passOn(type, context, message);
        return;
    }
    // Keeping the first line of the message alone makes the report one line.
    endFatal(shellTexts::runFailed + QStringLiteral(": ") + message.section(u'\n', 0, 0));
}

} // namespace

void endNow(int status) {
    // The endings below need not flush the C streams, so buffered output would be lost without
    // this.
    std::fflush(nullptr);
#ifdef Q_OS_WIN
    TerminateProcess(GetCurrentProcess(), UINT(status));
#endif
    std::_Exit(status);
}

void endFatal(const QString& report) {
    const QByteArray line = report.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
    endNow(exitFatal);
}

QString fatalReport(const QString& prefix, const std::exception_ptr& error) {
    const QString text = describe(error);
    return text.isEmpty() ? prefix : prefix + QStringLiteral(": ") + text;
}

void installFatalHandlers() {
    std::set_terminate(onTerminate);
    passOn = qInstallMessageHandler(onMessage);
}

} // namespace mondrivak
