/*
 * Gives the page an address scheme of its own and answers its requests from a lookup function. The
 * scheme is registered first; the web view then asks for addresses in the form that pageUrl
 * builds, and the handler serves only those that isPageOrigin accepts.
 */
#include "shell/page_scheme.h"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace mondrivak {

void registerPageScheme() {
    QWebEngineUrlScheme scheme(pageScheme);
    // Addresses of this syntax have a host but no port or user part, the form that isPageOrigin
    // checks.
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

QUrl pageUrl(const QString& path) {
    QUrl url;
    url.setScheme(QString::fromLatin1(pageScheme));
    url.setHost(pageHost);
    // Both "index.html" and "/index.html" give the path "/index.html".
    url.setPath(path.startsWith(u'/') ? path : u'/' + path);
    return url;
}

bool isPageOrigin(const QUrl& url) {
    return url.scheme() == QLatin1String(pageScheme) && url.host() == pageHost &&
           url.port() == -1 && url.userInfo().isEmpty();
}

PageSchemeHandler::PageSchemeHandler(std::function<std::optional<PageFile>(const QString&)> files,
                                     QObject* parent)
    : QWebEngineUrlSchemeHandler(parent)
    , m_files(std::move(files)) {}

void PageSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    if (job->requestMethod() != "GET" || !isPageOrigin(url)) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    // A handler made without a lookup function answers as if no file existed.
    const auto file = m_files ? m_files(url.path()) : std::nullopt;
    if (!file) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The job reads the buffer after this method has returned, so the buffer belongs to the job
    // and goes with it.
    auto* body = new QBuffer(job);
    body->setData(file->content);
    body->open(QIODevice::ReadOnly);
    job->reply(file->mimeType, body);
}

} // namespace mondrivak
