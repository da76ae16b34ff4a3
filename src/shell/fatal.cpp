#include "shell/fatal.h"

#include "shell/exit_status.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace mondrivak {

namespace {

QString describe(const std::exception_ptr& error) {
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

} // namespace

void endFatal(const QString& report) {
    const QByteArray line = report.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
    std::fflush(stderr);
    std::_Exit(EXIT_FATAL);
}

QString fatalReport(const QString& prefix, const std::exception_ptr& error) {
    const QString text = describe(error);
    return text.isEmpty() ? prefix : prefix + QStringLiteral(": ") + text;
}

void installFatalHandlers() {
    std::set_terminate(onTerminate);
}

} // namespace mondrivak
