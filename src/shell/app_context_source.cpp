/*
 * Fills a ShellConfig from compiled-in values alone, with an icon painted in memory and a single
 * built-in page, so that no file is read.
 */
#include "shell/app_context_source.h"

#include <QPainter>

namespace mondrivak {

ShellConfig buildShellContext() {
    ShellConfig config;
    config.productName = QStringLiteral("Mondrivak Companion");
    config.version = QStringLiteral(MONDRIVAK_VERSION);
    config.applicationId = QStringLiteral(MONDRIVAK_APP_ID);
    config.windowTitle = config.productName;
    // A QImage can be painted away from the main thread, which Qt does not generally allow for a
    // QPixmap.
    QImage icon(32, 32, QImage::Format_RGBA8888);
    icon.fill(QColor(0x2b, 0x5d, 0x8c));
    config.icon = icon;
    config.pageFile = [](const QString& path) -> std::optional<PageFile> {
        // The match is exact: "/" gives nullopt just as an unknown path does.
        if (path != QStringLiteral("/index.html"))
            return std::nullopt;
        return PageFile{QByteArrayLiteral("text/html"),
                        QByteArrayLiteral("<!doctype html><html><head><meta charset=\"utf-8\">"
                                          "<title>Mondrivak Companion</title></head>"
                                          "<body>Mondrivak Companion</body></html>")};
    };
    return config;
}

} // namespace mondrivak
