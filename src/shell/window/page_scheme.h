#pragma once

#include "shell/shell_config.h"

#include <QWebEngineUrlSchemeHandler>

namespace mondrivak {

// Registers the page's own scheme (pageScheme() of the configuration, host syntax). Must run
// before the application object exists.
void registerPageScheme();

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
