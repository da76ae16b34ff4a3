#include "update_server.h"

#include <httplib.h>
#include <stdexcept>

namespace mondrivak::test {

UpdateServer::UpdateServer()
    : m_server(std::make_unique<httplib::Server>()) {
    m_server->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        const QString path = QString::fromStdString(request.path);
        Answer answer;
        {
            std::unique_lock lock(m_mutex);
            ++m_counts[path];
            for (const auto& [name, value] : request.headers)
                m_headers[{path, QByteArray::fromStdString(name).toLower()}] =
                    QByteArray::fromStdString(value);
            const auto found = m_answers.find(path);
            if (found == m_answers.end()) {
                response.status = 404;
                return;
            }
            answer = found->second;
            if (answer.hold)
                m_released.wait(lock, [this] { return m_release; });
        }
        response.status = answer.status;
        if (!answer.location.isEmpty())
            response.set_header("Location", answer.location.toStdString());
        response.set_header("Set-Cookie", "session=secret; Path=/");
        const std::string type = answer.contentType.toStdString();
        if (answer.chunked) {
            auto body = std::make_shared<std::string>(answer.body.toStdString());
            response.set_chunked_content_provider(
                type, [body](size_t offset, httplib::DataSink& sink) {
                    if (offset >= body->size()) {
                        sink.done();
                        return true;
                    }
                    const size_t length = std::min<size_t>(4096, body->size() - offset);
                    sink.write(body->data() + offset, length);
                    return true;
                });
            return;
        }
        if (!answer.body.isEmpty())
            response.set_content(answer.body.toStdString(), type);
    });
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        throw std::runtime_error("no loopback port");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
}

UpdateServer::~UpdateServer() {
    release();
    m_server->stop();
    m_thread.join();
}

QString UpdateServer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

void UpdateServer::answer(const QString& path, Answer answer) {
    std::lock_guard lock(m_mutex);
    m_answers[path] = std::move(answer);
}

void UpdateServer::release() {
    {
        std::lock_guard lock(m_mutex);
        m_release = true;
    }
    m_released.notify_all();
}

int UpdateServer::requestCount(const QString& path) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_counts.find(path);
    return found == m_counts.end() ? 0 : found->second;
}

QByteArray UpdateServer::lastHeader(const QString& path, const QByteArray& name) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_headers.find({path, name.toLower()});
    return found == m_headers.end() ? QByteArray() : found->second;
}

} // namespace mondrivak::test
