/*
 * Runs an httplib server on a loopback port in its own thread and answers each GET from a table of
 * scripted answers keyed by path. The handler counts the request and records its headers before it
 * looks up the answer, so paths without one are counted too. One mutex guards answers, counts,
 * headers and the release flag, since the test's thread uses them while a handler runs. A held
 * answer blocks its handler on the condition variable until release().
 */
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
            // The answer is copied under the lock and sent without it, so a test can replace it
            // meanwhile.
            answer = found->second;
            if (answer.hold)
                m_released.wait(lock, [this] { return m_release; });
        }
        response.status = answer.status;
        if (!answer.location.isEmpty())
            response.set_header("Location", answer.location.toStdString());
        response.set_header("Set-Cookie", "session=secret; Path=/");
        const std::string type = answer.contentType.toStdString();
        // What is sent, piece by piece: the body, or bytes made for the offset.
        const auto body = std::make_shared<std::string>(answer.body.toStdString());
        const std::size_t size =
            answer.generated >= 0 ? std::size_t(answer.generated) : body->size();
        // The provider runs after this handler has returned, so it shares ownership of the body
        // instead of pointing into the stack.
        const auto send = [body, generated = answer.generated >= 0](
                              std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            if (!generated)
                return sink.write(body->data() + offset, length);
            std::string piece(length, '\0');
            // Each byte follows from its absolute offset, so the content does not depend on how it
            // is cut: offset 251 gives 0 again.
            for (std::size_t i = 0; i < length; ++i)
                piece[i] = char((offset + i) % 251);
            return sink.write(piece.data(), length);
        };
        if (answer.chunked) {
            response.set_chunked_content_provider(
                type, [size, send](std::size_t offset, httplib::DataSink& sink) {
                    // For 10000 bytes the pieces are 4096, 4096 and 1808; the call at offset 10000
                    // ends the body.
                    if (offset >= size) {
                        sink.done();
                        return true;
                    }
                    return send(offset, std::min<std::size_t>(4096, size - offset), sink);
                });
            return;
        }
        if (size > 0) {
            response.set_content_provider(
                size, type,
                [send](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    return send(offset, std::min<std::size_t>(64 * 1024, length), sink);
                });
        }
    });
    // Binding comes before the thread starts, so url() has its port once the constructor returns.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        throw std::runtime_error("no loopback port");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // A server stopped before it listens would listen for ever, and its thread never ends.
    while (!m_server->is_running())
        std::this_thread::yield();
}

UpdateServer::~UpdateServer() {
    // A handler still held would keep join() waiting, so it is released first.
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
        // The flag stays set: after the first release, later held answers go out at once.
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
