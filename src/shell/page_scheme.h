#pragma once

#include "shell/shell_config.h"

#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

namespace mondrivak {

// The program's own origin: the page is served from memory at "mondrivak://app/…".
inline const QByteArray pageScheme = QByteArrayLiteral("mondrivak");
inline const QString pageHost = QStringLiteral("app");

// Must run before the application object exists.
void registerPageScheme();

QUrl pageUrl(const QString& path);
// True for a URL of the program's own origin.
bool isPageOrigin(const QUrl& url);

// Serves the page files to the web view.
class PageSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    PageSchemeHandler(std::function<std::optional<PageFile>(const QString&)> files,
                      QObject* parent = nullptr);

    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    std::function<std::optional<PageFile>(const QString&)> m_files;
};

} // namespace mondrivak
