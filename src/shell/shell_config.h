#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>

namespace mondrivak {

// One file of the page as the program serves it.
struct PageFile {
    QByteArray mimeType;
    QByteArray content;
};

// What the shell starts with, taken from the application context.
struct ShellConfig {
    QString productName;
    QString version;
    QString applicationId;

    QString windowLabel = QStringLiteral("main");
    QString windowTitle;
    QSize windowSize{420, 560};
    // The page's path among the page files ("/index.html").
    QString pagePath = QStringLiteral("/index.html");

    // The default window icon; a null image when it could not be loaded.
    QImage icon;
    // The page files by path ("/index.html"), HTML with its content-security policy in place;
    // absent for a path the page does not have.
    std::function<std::optional<PageFile>(const QString& path)> pageFile;
};

} // namespace mondrivak
