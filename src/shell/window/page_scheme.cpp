/*
 * Makes the page's own scheme known to the web engine and answers its requests from a lookup
 * function, so the page loads without a server.
 */
#include "shell/window/page_scheme.h"

#include "config/page_origin.h"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace mondrivak {

void registerPageScheme() {
    QWebEngineUrlScheme scheme(pageScheme().toLatin1());
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Secure gives the page the standing of an https origin; CorsEnabled lets the scheme take part
    // in cross-origin requests.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

PageSchemeHandler::PageSchemeHandler(std::function<std::optional<PageFile>(const QString&)> files,
                                     QObject* parent)
    : QWebEngineUrlSchemeHandler(parent)
    , m_files(std::move(files)) {}

void PageSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    // Method and origin are checked before the lookup, so a refused request never reaches it.
    if (job->requestMethod() != "GET" || !isOwnPageUrl(url)) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const auto file = m_files ? m_files(url.path()) : std::nullopt;
    if (!file) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The engine reads the body after this method returns, so the buffer belongs to the job and
    // lives as long as it.
    auto* body = new QBuffer(job);
    body->setData(file->content);
    body->open(QIODevice::ReadOnly);
    job->reply(file->mimeType, body);
}

} // namespace mondrivak
