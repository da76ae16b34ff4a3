/*
 * Copies what the shell needs out of the application context into a flat config, and keeps the
 * context itself alive for page lookups and later use.
 */
#include "shell/shell_config.h"

#include "config/build_settings.h"
#include "config/page_server.h"

#include <QCoreApplication>
#include <cmath>

namespace mondrivak {

ShellConfig shellConfigFrom(std::shared_ptr<const AppContext> context) {
    ShellConfig config;
    config.productName = context->identity.productName;
    config.portalBaseUrl = compiledBuildSettings().portalBaseUrl;
    config.version = context->identity.version;
    config.applicationId = context->identity.applicationIdentifier;
    config.windowLabel = context->window.label;
    config.windowTitle = context->window.title;
    // Rounds to the nearest pixel: a width of 799.6 gives 800, where a bare int conversion would
    // cut it to 799.
    config.windowSize =
        QSize(int(std::lround(context->window.width)), int(std::lround(context->window.height)));
    const QString page = context->window.page;
    // `index.html` becomes `/index.html`, and an empty page becomes `/`.
    config.pagePath = page.startsWith(u'/') ? page : u'/' + page;
    if (context->defaultWindowIcon)
        config.icon = *context->defaultWindowIcon;
#ifdef Q_OS_WIN
    config.windowProgram =
        QCoreApplication::applicationDirPath() + QStringLiteral("/mondrivak-companion-window.exe");
#else
    config.windowProgram =
        QCoreApplication::applicationDirPath() + QStringLiteral("/mondrivak-companion-window");
#endif
    // The lookup holds its own reference to the context, so it works even in a copy that outlives
    // this config.
    config.pageFile = [context](const QString& path) -> std::optional<PageFile> {
        auto answer = answerPageRequest(context->pages, context->security, path);
        if (!answer)
            return std::nullopt;
        return PageFile{answer->contentType, answer->body};
    };
    // Moved last, because the parameter is null afterwards and the lines above read through it.
    config.context = std::move(context);
    return config;
}

} // namespace mondrivak
