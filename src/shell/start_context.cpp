/*
 * Builds the application context on a separate thread, turns it into the shell's config and gives
 * Qt the program's name and version. A context that cannot be built ends in `endFatal`.
 */
#include "shell/start_context.h"

#include "config/app_context.h"
#include "config/embedded_assets.h"
#include "shell/context_thread.h"
#include "shell/exit_status.h"
#include "shell/fatal.h"
#include "shell/texts.h"

#include <QCoreApplication>
#include <cstdio>

namespace mondrivak {

namespace {

AppContext buildContextOnItsThread() {
    try {
        auto [context, error] =
            runOnThreadFor<AppContext>(QStringLiteral("app-context"), contextStackSize,
                                       [] { return build_app_context(compiledPageTable()); });
        // A missing context counts as a failure even without an error, so the report may be made
        // from an empty one.
        if (error || !context) {
            // The thread's own report first, then the program's line.
            const QByteArray report =
                fatalReport(QStringLiteral("application context"), error).toUtf8() + '\n';
            std::fwrite(report.constData(), 1, std::size_t(report.size()), stderr);
            // Control must not come back from this call: the move below dereferences the context.
            endFatal(shellTexts::contextFailed);
        }
        return std::move(*context);
    } catch (const ThreadStartError& e) {
        endFatal(shellTexts::threadFailed(contextStackSize) + QStringLiteral(": ") +
                 QString::fromUtf8(e.what()));
    }
}

} // namespace

ShellConfig startConfig(const std::function<void(ShellConfig&)>& adjust) {
    ShellConfig config =
        shellConfigFrom(std::make_shared<const AppContext>(buildContextOnItsThread()));
    // Runs before Qt is told the name and version, so changes to either reach it; an empty
    // function is skipped, since calling it would throw.
    if (adjust)
        adjust(config);
    QCoreApplication::setApplicationName(config.productName);
    QCoreApplication::setApplicationVersion(config.version);
    return config;
}

} // namespace mondrivak
