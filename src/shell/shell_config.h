#pragma once

#include "config/app_context.h"
#include "config/file_scope_setup.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace mondrivak {

// One file of the page as the program serves it.
struct PageFile {
    QByteArray mimeType;
    QByteArray content;
};

// How long the window stays hidden before its process ends: a quick reopen is instant, an idle
// program is small.
inline constexpr int windowGracePeriodMs = 60000;

// How long a start that would leave the window hidden waits for a notification area: at log-in
// the desktop's panel may come up after the program.
inline constexpr qint64 notificationAreaWaitMs = 10000;

// What the shell works with, taken from the application context once it has been built.
struct ShellConfig {
    // The whole context, kept for the parts that the shell hands on (access, updates).
    std::shared_ptr<const AppContext> context;

    QString productName;
    // The portal's origin, which the portal client talks to.
    QString portalBaseUrl;
    QString version;
    QString applicationId;

    QString windowLabel;
    QString windowTitle;
    QSize windowSize;
    // The page's path among the page files ("/index.html").
    QString pagePath;

    // The window process's executable, beside the program's own.
    QString windowProgram;
    int windowGraceMs = windowGracePeriodMs;
    // How long a start that would leave the window hidden waits for a notification area.
    qint64 notificationWaitMs = notificationAreaWaitMs;

    // The default window icon; a null image when it could not be loaded.
    QImage icon;
    // The page files by path, HTML with its content-security policy in place; absent for a
    // path the page does not have.
    std::function<std::optional<PageFile>(const QString& path)> pageFile;
};

ShellConfig shellConfigFrom(std::shared_ptr<const AppContext> context);

} // namespace mondrivak
